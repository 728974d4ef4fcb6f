#pragma once
// How long each shown frame stayed on screen, per scene, for the report of
// `vesk --stats`: what an organiser reads after a test run on the machine
// that will show the production.
//
// A frame's time is the steady clock's interval between two successive
// swaps (the first frame's: from the start of the frame loop to its swap).
// The storage is reserved by create(), before the first frame; recording a
// frame allocates nothing.

#include "soundtrack_player.h"
#include "timeline.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace vesk {

class FrameStats {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // Room for `capacity` frames. `process_start` is when the program began,
    // for the start-up time to the first frame.
    void create(std::size_t capacity, TimePoint process_start);

    // The frame loop starts now (the first frame's time counts from here).
    void loop_started(TimePoint now);
    // A frame of `scene` (1..9) was just swapped at `now`. Frames beyond the
    // capacity are counted, not stored. Allocates nothing.
    void frame_shown(int scene, TimePoint now);

    struct SceneFigures {
        int frames = 0;
        double median_ms = 0.0;
        double max_ms = 0.0;
        int over_60 = 0;  // frames longer than 1/60 s
        int over_30 = 0;  // frames longer than 1/30 s
    };
    SceneFigures scene(int scene) const;

    // Frames longer than 1.5 display periods at `refresh_hz`.
    long missed_refreshes(double refresh_hz) const;

    long frames() const { return static_cast<long>(count_) + unstored_; }
    long unstored() const { return unstored_; }
    // From process start to the first frame's swap; 0 before that frame.
    double startup_ms() const { return startup_ms_; }

private:
    std::vector<float> ms_;
    std::vector<unsigned char> scene_;
    std::size_t count_ = 0;
    long unstored_ = 0;
    TimePoint process_start_{};
    TimePoint last_{};
    double startup_ms_ = 0.0;
};

// Frames to reserve for a soundtrack of `duration` (100-ns units; 0 when
// none): its length at 240 frames a second; without music, ten minutes'.
std::size_t frame_capacity_for(std::int64_t duration);

// What the report says beyond the frames.
struct RunFacts {
    double warm_up_ms = 0.0;   // the programs' warm-up, part of the start-up
    double refresh_hz = 60.0;  // the display's, from the monitor's mode
    std::string sound;         // which sound output played
};

// What the report's line on the sound output tells, from the player at the
// end of the run.
struct SoundFacts {
    SoundOutput output = SoundOutput::NotLoaded;
    std::string name;             // the audio output's, when one opened
    std::int64_t failed_at = -1;  // where the music was when it failed (100-ns units)
    std::string error;            // why it failed or could not start, where known
};
SoundFacts sound_facts(const SoundtrackPlayer& player);

// The line on the sound output (RunFacts::sound): the audio device by name;
// the device until the moment it failed, then the silent clock, and why; or
// none, and why.
std::string describe_sound(const SoundFacts& facts);
inline std::string describe_sound(const SoundtrackPlayer& player)
{
    return describe_sound(sound_facts(player));
}

// The report, several lines ending in a newline: a row per scene that showed
// frames, then the whole run.
std::string stats_report(const FrameStats& stats, const RunFacts& facts);

}  // namespace vesk
