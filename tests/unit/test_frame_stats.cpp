// The figures of the frame-time report, from scripted swap times.

#include "frame_stats.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using vesk::FrameStats;
using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;

struct Shown {
    int scene;
    double ms;  // time since the previous swap
};

// Feeds the frames with their times to a FrameStats whose process started
// `startup_ms` before the loop.
FrameStats run(const std::vector<Shown>& frames, std::size_t capacity = 1000, double startup_ms = 0.0)
{
    const Clock::time_point process_start{};
    Clock::time_point now = process_start + microseconds(static_cast<long>(startup_ms * 1000.0));
    FrameStats stats;
    stats.create(capacity, process_start);
    stats.loop_started(now);
    for (const Shown& frame : frames) {
        now += microseconds(static_cast<long>(frame.ms * 1000.0));
        stats.frame_shown(frame.scene, now);
    }
    return stats;
}

TEST(FrameStats, MedianMaximumAndFramesOverEachLimitPerScene)
{
    // Scene 7: 16.0, 16.6, 16.7, 40 ms: median 16.65 of the two middle ones,
    // 16.7 and 40 over 1/60 s (16.67 ms), only 40 over 1/30 s (33.3 ms).
    // Scene 8: 10, 50, 20: median 20.
    const FrameStats stats = run({{7, 16.0}, {7, 16.6}, {7, 16.7}, {7, 40.0}, {8, 10.0}, {8, 50.0}, {8, 20.0}});
    const FrameStats::SceneFigures seven = stats.scene(7);
    EXPECT_EQ(seven.frames, 4);
    EXPECT_NEAR(seven.median_ms, 16.65, 1e-3);
    EXPECT_NEAR(seven.max_ms, 40.0, 1e-3);
    EXPECT_EQ(seven.over_60, 2);
    EXPECT_EQ(seven.over_30, 1);
    const FrameStats::SceneFigures eight = stats.scene(8);
    EXPECT_EQ(eight.frames, 3);
    EXPECT_NEAR(eight.median_ms, 20.0, 1e-3);
    EXPECT_EQ(eight.over_60, 2);
    EXPECT_EQ(eight.over_30, 1);
    EXPECT_EQ(stats.scene(1).frames, 0);
    EXPECT_EQ(stats.frames(), 7);
}

TEST(FrameStats, AMissedRefreshIsLongerThanOneAndAHalfPeriods)
{
    // At 60 Hz the limit is 25 ms; at 144 Hz 10.4 ms.
    const FrameStats stats = run({{1, 16.7}, {1, 24.9}, {1, 25.2}, {1, 33.4}, {1, 10.0}, {1, 10.5}});
    EXPECT_EQ(stats.missed_refreshes(60.0), 2);
    EXPECT_EQ(stats.missed_refreshes(144.0), 5);
}

TEST(FrameStats, StartUpCountsFromTheProcessStartToTheFirstSwap)
{
    // 900 ms of start-up, then a first frame of 20 ms.
    const FrameStats stats = run({{1, 20.0}, {1, 16.0}}, 1000, 900.0);
    EXPECT_NEAR(stats.startup_ms(), 920.0, 1e-3);
    EXPECT_NEAR(stats.scene(1).max_ms, 20.0, 1e-3);
}

TEST(FrameStats, FramesBeyondTheStorageAreCountedNotStored)
{
    const FrameStats stats = run({{2, 10.0}, {2, 30.0}, {2, 500.0}}, 2);
    EXPECT_EQ(stats.frames(), 3);
    EXPECT_EQ(stats.unstored(), 1);
    EXPECT_EQ(stats.scene(2).frames, 2);
    EXPECT_NEAR(stats.scene(2).max_ms, 30.0, 1e-3);
}

TEST(FrameStats, TheReportHasARowPerSceneShownAndTheRunsFigures)
{
    const FrameStats stats = run({{8, 16.0}, {8, 18.0}, {8, 40.0}, {9, 16.5}}, 1000, 1200.0);
    const std::string report =
        vesk::stats_report(stats, {.warm_up_ms = 700.0, .refresh_hz = 60.0, .sound = "the audio device (pulsesink)"});
    EXPECT_NE(report.find("\n    8       3       18.0    40.0            2            1\n"), std::string::npos)
        << report;
    EXPECT_NE(report.find("\n    9       1       16.5    16.5            0            0\n"), std::string::npos)
        << report;
    EXPECT_EQ(report.find("\n    1 "), std::string::npos) << report;
    EXPECT_NE(report.find("start-up to the first frame: 1216 ms, of which warm-up 700 ms"), std::string::npos)
        << report;
    EXPECT_NE(report.find("display: 60 Hz; frames that missed the refresh (over 25.0 ms): 1"), std::string::npos)
        << report;
    EXPECT_NE(report.find("sound: the audio device (pulsesink)\n"), std::string::npos) << report;
}

// The sound line for each way the music went: the report is what tells an
// organiser that the output failed mid-run, and when.
TEST(FrameStats, TheSoundLineSaysWhichOutputPlayedAndWhenItFailed)
{
    using vesk::SoundOutput;
    struct Case {
        vesk::SoundFacts facts;
        const char* line;
    };
    const Case cases[] = {
        {{SoundOutput::Device, "pulsesink", -1, ""}, "the audio device (pulsesink)"},
        {{SoundOutput::Failed, "pulsesink", 1'532'460'000, "pa_stream_writable_size() failed: Connection terminated"},
         "the audio device (pulsesink) until 153.2 s, then the silent clock: pa_stream_writable_size() failed: "
         "Connection terminated"},
        {{SoundOutput::Failed, "DirectShow's default audio renderer", 36'000'000, ""},
         "the audio device (DirectShow's default audio renderer) until 3.6 s, then the silent clock: the output "
         "failed"},
        {{SoundOutput::SilentClock, "", -1, ""}, "none: no audio output could start, the music's clock ran silently"},
        {{SoundOutput::SilentClock, "", -1, "the audio output did not answer within 3 s"},
         "none: no audio output could start (the audio output did not answer within 3 s), the music's clock ran "
         "silently"},
        {{SoundOutput::NotLoaded, "", -1, ""}, "none: no soundtrack was loaded"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vesk::describe_sound(c.facts), c.line);
}

// The player's own account, unloaded: what the report says without music.
TEST(FrameStats, AnUnloadedPlayerReportsNoSoundtrack)
{
    const vesk::SoundtrackPlayer player;
    EXPECT_EQ(vesk::describe_sound(player), "none: no soundtrack was loaded");
}

}  // namespace
