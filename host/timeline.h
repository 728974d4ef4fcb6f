#pragma once
// The scene timeline: which scene a soundtrack position shows, each scene's
// clock, and when the music is told to play. The scene table itself is in
// scenes.h, shared with the soundtrack generator.
#include "scenes.h"

#include <cstdint>

namespace vesk {

// The scene whose window contains `position`, compared in single precision
// (so 599,999,968 already counts as 60 s and selects scene 2).
int select_scene(std::int64_t position);

// Scene k's (1..9) stretch of the soundtrack in seconds: from its start (0
// for scene 1) up to the next scene's start (the soundtrack's end for scene 9).
struct SceneStretch {
    double start;
    double end;
    double length() const { return end - start; }
};
SceneStretch scene_stretch(int scene);

// Scene and scene time shown at soundtrack time `seconds`, as if every scene
// had been entered exactly at its start. Any value is accepted: positions
// beyond a billion seconds either way count as that bound, and NaN as 0.
struct ScenePoint {
    int scene;
    float time;
};
ScenePoint scene_at(double seconds);

// A monotonic millisecond clock of real time since process start.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::int32_t now_ms() = 0;
};

// The process clock.
class SteadyClock final : public Clock {
public:
    std::int32_t now_ms() override;
};

// The timeline's state for one run: which scenes were entered, the scene
// clock and whether the music was started.
class Timeline {
public:
    struct Frame {
        bool leave;  // the soundtrack has ended: draw nothing more
        int scene;   // 1..9
        float time;  // scene time in seconds (iTime)
    };

    // Start of the run: clears every flag and starts the scene clock.
    void start(Clock& clock);
    // Start of a run that begins `seconds` into the soundtrack (the music
    // was moved there): as start(), and if the first frame shows the scene
    // scene_at(seconds) names, its clock starts where it would stand at that
    // position (scene 6 keeps its lead). The music is then due after the
    // first frame, whatever its scene time.
    void start_at(Clock& clock, double seconds);

    // Picks this frame's scene from the position and the duration, resetting
    // the scene clock on the scene's first frame.
    Frame begin_frame(std::int64_t position, std::int64_t duration, Clock& clock);

    // After a frame was presented: true exactly once, on the first frame whose
    // scene time was above zero; the caller then tells the music to play.
    bool music_due(float scene_time);

private:
    std::int32_t clock_start_ = 0;
    bool entered_[kSceneCount] = {};
    bool music_started_ = false;
    // Set by start_at() for the first frame only: the scene it starts in and
    // how far into its time that scene is entered.
    int resume_scene_ = 0;
    std::int32_t resume_ms_ = 0;
    bool music_on_first_frame_ = false;
};

}  // namespace vesk
