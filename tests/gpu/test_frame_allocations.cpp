// Nothing on the frame path allocates once a scene has drawn its first frame:
// FrameCapture::render_screen (the export's and the benchmark's render call,
// through the demo's pass chains) on the real driver, and the demo's frame
// loop with the timeline and the frame-time report, also when a fast display
// or a long run without music shows more frames than the report stores. The
// live mode's frames are checked in test_live_frame_allocations. The
// allocations are counted by allocation_count.h.

#include "allocation_count.h"
#include "frame_loop.h"
#include "frame_stats.h"
#include "scene_render.h"
#include "timeline.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

using vesk::testing::Allocations;
using vesk::testing::allocations_so_far;

class FrameAllocations : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!vesk::testing::kAllocationsCounted)
            GTEST_SKIP() << "allocations are counted only with glibc's allocator and without a sanitizer";
    }
};

TEST_F(FrameAllocations, TheCountersSeeAllocationsOfEveryKind)
{
    vesk::testing::expect_every_kind_counted();
}

TEST_F(FrameAllocations, RenderScreenAllocatesNothingAfterASceneFirstFrame)
{
    constexpr int kFrames = 3;
    vesk::FrameCapture& capture = vesk::testing::capture();
    for (int scene = 1; scene <= vesk::kSceneCount; ++scene) {
        SCOPED_TRACE("scene " + std::to_string(scene));
        const vesk::SceneStretch stretch = vesk::scene_stretch(scene);
        vesk::ScenePoint points[kFrames];
        for (int i = 0; i < kFrames; ++i)
            points[i] = vesk::scene_at(stretch.start + (i + 0.5) / kFrames * stretch.length());
        capture.prepare(scene);
        capture.render_screen(scene, points[0].time);  // the driver sets itself up for the scene's draws
        glFinish();

        const Allocations before = allocations_so_far();
        for (const vesk::ScenePoint& point : points) {
            capture.render_screen(point.scene, point.time);
            glFinish();
        }
        const Allocations made = allocations_so_far() - before;
        EXPECT_EQ(made.news, 0);
        EXPECT_EQ(made.own_mallocs, 0);
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        // The driver's own use of malloc is its affair; shown for the record.
        RecordProperty("driver_mallocs_scene" + std::to_string(scene), std::to_string(made.all_mallocs));
        std::printf("scene %d: %ld mallocs by the driver in %d frames\n", scene, made.all_mallocs, kFrames);
    }
}

// A window, soundtrack and clock whose every call is a few arithmetic steps:
// a display of `hz` frames a second, a soundtrack that moves on by one
// refresh a frame (or none at all: no position, and Escape after `frames`
// frames), and a clock that moves on by the refresh's milliseconds.
class ScriptedHost final : public vesk::FrameLoopHost {
public:
    ScriptedHost(int hz, bool music, long frames)
        : step_(vesk::kTicksPerSecond / hz), position_(music ? 0 : -1), escape_after_(music ? -1 : frames)
    {
    }
    bool close_requested() override { return false; }
    bool escape_pressed() override { return presents_ == escape_after_; }
    std::int64_t position() override { return position_; }
    void play_music() override { ++music_started_; }
    void render(int scene, float) override { ++frames_in_scene_[scene - 1]; }
    void present() override
    {
        ++presents_;
        if (position_ >= 0)
            position_ += step_;
    }

    std::int64_t step() const { return step_; }
    long frames_in_scene(int scene) const { return frames_in_scene_[scene - 1]; }
    int music_started() const { return music_started_; }

private:
    std::int64_t step_;
    std::int64_t position_;
    long escape_after_;
    long presents_ = 0;
    long frames_in_scene_[vesk::kSceneCount] = {};
    int music_started_ = 0;
};

class RefreshClock final : public vesk::Clock {
public:
    explicit RefreshClock(int hz) : step_ms_(1000 / hz) {}
    std::int32_t now_ms() override { return now_ += step_ms_; }

private:
    std::int32_t step_ms_;
    std::int32_t now_ = 0;
};

// The loop as the demo runs it, with and without the frame-time report. The
// report's storage is made before the loop as the demo makes it, for the
// music, or for a run without music; a run on a fast display, or a long one
// without music, may show more frames than it holds: those are counted, not
// stored, and the report says so.
struct LoopCase {
    const char* name;
    int hz;
    bool stats;
    bool music;             // the production's soundtrack; without it, Escape ends the run
    double silent_seconds;  // without music: the run's length
    bool stored_whole;      // every frame is in the report's figures
};

class FrameLoopAllocations : public FrameAllocations, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(FrameLoopAllocations, TheFrameLoopAllocatesNothingAndTheReportCountsEveryFrame)
{
    const LoopCase& c = GetParam();
    const auto duration =
        c.music ? static_cast<std::int64_t>(vesk::kSoundtrackSeconds * vesk::kTicksPerSecond) : std::int64_t{0};
    const long silent_frames = static_cast<long>(c.silent_seconds * c.hz);
    ScriptedHost host(c.hz, c.music, silent_frames);
    RefreshClock clock(c.hz);
    vesk::Timeline timeline;
    timeline.start(clock);
    vesk::FrameStats stats;
    stats.create(vesk::frame_capacity_for(duration), std::chrono::steady_clock::now());

    const Allocations before = allocations_so_far();
    const long frames = vesk::run_frame_loop(host, timeline, clock, duration, c.stats ? &stats : nullptr);
    const Allocations made = allocations_so_far() - before;

    EXPECT_EQ(made.news, 0);
    EXPECT_EQ(made.all_mallocs, 0);
    // It did run through every scene, or for the whole silent run.
    if (c.music) {
        EXPECT_EQ(frames, (duration + host.step() - 1) / host.step());
        for (int scene = 1; scene <= vesk::kSceneCount; ++scene)
            EXPECT_GT(host.frames_in_scene(scene), 0) << "scene " << scene;
        EXPECT_EQ(host.music_started(), 1);
    } else {
        EXPECT_EQ(frames, silent_frames);
        EXPECT_EQ(host.frames_in_scene(1), frames);
    }
    if (!c.stats) {
        EXPECT_EQ(stats.frames(), 0);
        return;
    }

    // The report counts every frame, and its figures hold the ones stored:
    // all of them, or the first ones (the scenes follow each other in
    // order), the rest only counted.
    EXPECT_EQ(stats.frames(), frames);
    if (c.stored_whole)
        EXPECT_EQ(stats.unstored(), 0);
    else
        EXPECT_GT(stats.unstored(), 0) << "the run was expected to outgrow the report's storage";
    long first_frames = frames - stats.unstored();
    for (int scene = 1; scene <= vesk::kSceneCount; ++scene) {
        const long in_figures = std::min(host.frames_in_scene(scene), first_frames);
        EXPECT_EQ(stats.scene(scene).frames, in_figures) << "scene " << scene;
        first_frames -= in_figures;
    }
    EXPECT_EQ(first_frames, 0);

    const std::string report = vesk::stats_report(stats, {.sound = "none"});
    EXPECT_NE(report.find("\nframes: " + std::to_string(frames) + ";"), std::string::npos) << report;
    const std::string unstored_line =
        "(the last " + std::to_string(stats.unstored()) + " frames are counted but not in the figures)";
    EXPECT_EQ(report.find(unstored_line) != std::string::npos, !c.stored_whole) << report;
}

const LoopCase kLoopCases[] = {
    {"Plain", 60, false, true, 0.0, true},
    {"WithStats", 60, true, true, 0.0, true},
    {"WithStatsOnA144HzDisplay", 144, true, true, 0.0, true},
    {"WithStatsOnA360HzDisplay", 360, true, true, 0.0, false},
    {"WithStatsTenMinutesWithoutMusicAt144Hz", 144, true, false, 600.0, true},
    {"WithStatsAnHourWithoutMusic", 60, true, false, 3600.0, false},
};

INSTANTIATE_TEST_SUITE_P(Runs, FrameLoopAllocations, ::testing::ValuesIn(kLoopCases),
                         [](const ::testing::TestParamInfo<LoopCase>& info) { return std::string(info.param.name); });

}  // namespace
