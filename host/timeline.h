#pragma once
#include <cstdint>

namespace vesk {

constexpr int kSceneCount = 9;

// 100-nanosecond units per second (soundtrack positions and durations).
constexpr std::int64_t kTicksPerSecond = 10'000'000;

struct SceneWindow {
    std::int64_t start;         // first position of the scene (100-ns units)
    std::int32_t clock_lead_ms; // scene time starts this far below zero
};

// Scene k (1..9) is on screen from kScenes[k - 1].start up to the next
// scene's start; scene 1 also takes every position below 60 s (including -1,
// "no position"), scene 9 everything from 180 s on. The soundtrack's
// arrangement and its tests read their section boundaries from here.
inline constexpr SceneWindow kScenes[kSceneCount] = {
    {-1, 0},                  // 1: everything before 60 s
    {600'000'000, 0},         // 2
    {750'000'000, 0},         // 3
    {900'000'000, 0},         // 4
    {1'200'000'000, 0},       // 5
    {1'350'000'000, 5000},    // 6: its clock starts five seconds below zero
    {1'500'000'000, 0},       // 7
    {1'650'000'000, 0},       // 8
    {1'800'000'000, 0},       // 9: until the soundtrack ends
};

// The scene whose window contains `position`, compared in single precision
// (so 599,999,968 already counts as 60 s and selects scene 2).
int select_scene(std::int64_t position);

// Length of the generated soundtrack: the demo ends there.
constexpr double kSoundtrackSeconds = 198.0;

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
        bool leave;   // the soundtrack has ended: draw nothing more
        int scene;    // 1..9
        float time;   // scene time in seconds (iTime)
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
