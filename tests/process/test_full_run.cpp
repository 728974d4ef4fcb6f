// The demo played from start to end with the generated soundtrack, unattended,
// on a private X display and under a tracer that records its OpenGL calls.
// The run must end by itself with status 0 and print nothing; the trace must
// show every pass of every scene warmed up before the first frame, every
// scene, in order, and each frame drawing its scene's programs in
// the order of the scene's pass chain, all with one scene time that starts
// afresh on the scene's first frame. Each scene is on screen for its stretch
// of the music: not longer, and not shorter than the stretch less the time
// of a frame at either end, as the frames of this very run measure it.
//
// This takes as long as the music (198 s) plus start-up: CTest label "long".

#include "demo_screen.h"
#include "gl_trace.h"
#include "temp_folder.h"
#include "timeline.h"
#include "virtual_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using vesk::kSceneCount;

// Each scene's programs in pass order, as program numbers: program n is the
// n-th program the demo creates (the order of shaders/programs.txt).
const std::array<std::vector<int>, kSceneCount> kScenePrograms = {{
    {1, 2, 3},  // scene 1: lines -> A, filter A -> B, logo over B -> window
    {5},        // scene 2: the lattice (program 5: scene 3's is built first)
    {4},        // scene 3
    {6},
    {7},
    {8},
    {9},                   // scenes 4 to 7
    {10, 11, 12, 13, 14},  // scene 8: three wave layers, the cube, the filter
    {15, 16},              // scene 9: glyphs -> B, credits -> window
}};
// Each scene's share of the music in seconds, and its scene time on its first
// frame (scene 6's clock starts five seconds behind).
constexpr double kMusicSeconds = vesk::kSoundtrackSeconds;

// How long scene s (0-based) is on screen, from the timeline's table, and
// its clock on its first frame: zero, but for scene 6's, which starts five
// seconds below.
double scene_seconds(int s)
{
    return vesk::scene_stretch(s + 1).length();
}
double first_time(int s)
{
    return s + 1 == 6 ? -5.0 : 0.0;
}

// Scene times are taken from a millisecond clock read twice on a scene's
// first frame (a tick between the readings gives -0.001); the windows are
// measured on the music's clock, which starts with a little latency.
constexpr double kFirstTimeTolerance = 0.1;
constexpr double kWindowTolerance = 3.0;
// Two readings of the millisecond clock each lose up to a tick.
constexpr double kClockTicks = 0.002;
// The frames at a scene's two ends are not timed, only the others are: on a
// loaded machine they may take longer than any timed frame of their scenes
// (in a traced run on two shared cores, scene 3's last and scene 4's last
// came to 0.1 s more than the two scenes' longest timed frames, 5.5 and
// 3.8 s).
constexpr double kUntimedFrameFactor = 1.25;

using Frame = vesk::testing::TracedFrame;

// The scene (1 to 9) whose pass chain `programs` is, or 0.
int scene_of(const std::vector<int>& programs)
{
    for (int s = 0; s < kSceneCount; ++s)
        if (programs == kScenePrograms[s])
            return s + 1;
    return 0;
}

std::string describe(const std::vector<int>& programs)
{
    std::ostringstream text;
    for (int p : programs)
        text << p << ' ';
    return text.str();
}

// What a run's frames say about one scene, in its scene time.
struct SceneSpan {
    int frames = 0;
    double first = 0;         // the time of its first frame
    double last = 0;          // ... and of its last
    double longest_step = 0;  // the longest time from one of its frames to the next
};

struct RunFrames {
    std::array<SceneSpan, kSceneCount> scenes{};
    // The music is told to play after the first presented frame with a
    // positive scene time: between that frame's scene-1 time and the next's.
    double music_told_after = 0;
    double music_told_before = 0;
    std::string faults;  // frames that break the order of scenes, passes or times
};

// Reads the frames in order: every frame draws one scene's pass chain with one
// scene time, scenes only follow each other, a scene's clock starts where its
// table entry says and then runs on.
RunFrames summarize(const std::vector<Frame>& frames)
{
    RunFrames run;
    std::ostringstream faults;
    int scene = 0;
    bool music_told = false;
    for (size_t f = 0; f < frames.size(); ++f) {
        const Frame& frame = frames[f];
        const int s = scene_of(frame.programs);
        if (s == 0) {
            faults << "frame " << f << " installs the programs " << describe(frame.programs) << "\n";
            continue;
        }
        if (s < scene) {
            faults << "frame " << f << " goes back from scene " << scene << " to scene " << s << "\n";
            continue;
        }
        const double time = frame.times[0];
        for (float t : frame.times)
            if (!(t == frame.times[0]))
                faults << "frame " << f << ": a pass gets " << t << " instead of the frame's " << time << "\n";
        SceneSpan& span = run.scenes[s - 1];
        if (s != scene) {
            if (time > first_time(s - 1) || time < first_time(s - 1) - kFirstTimeTolerance)
                faults << "the first frame of scene " << s << " has the time " << time << "\n";
            span.first = time;
        } else {
            if (!(time > span.last))
                faults << "frame " << f << ": the scene time does not run on (" << span.last << ", " << time << ")\n";
            span.longest_step = std::max(span.longest_step, time - span.last);
        }
        if (s == 1 && f >= 1 && !music_told && frames[f - 1].times[0] > 0) {
            music_told = true;
            run.music_told_after = frames[f - 1].times[0];
            run.music_told_before = time;
        }
        scene = s;
        ++span.frames;
        span.last = time;
    }
    run.faults = faults.str();
    return run;
}

// How long scene s (0-based) was on screen by its own clock, from the moment
// its stretch of the music began, and how long it should have been at least.
// Scene 1's stretch begins when the music is told to play; a later scene's
// when the music enters its window, which its first frame sees within the
// previous scene's last frame. The music leaves the window within the
// scene's own last frame. Neither frame is timed on one clock, so each is
// allowed the longest frame its scene took in the run and a quarter more.
struct SceneBound {
    double shown = 0;
    double length = 0;     // its stretch of the music
    double allowance = 0;  // the frames at its ends
    double margin() const { return shown - (length - allowance); }
};

SceneBound lower_bound(const RunFrames& run, int s)
{
    const SceneSpan& span = run.scenes[s];
    SceneBound bound;
    bound.length = scene_seconds(s);
    if (s == 0) {
        bound.shown = span.last - run.music_told_after;
        bound.allowance = kUntimedFrameFactor * span.longest_step + kClockTicks;
    } else {
        bound.shown = span.last - span.first;
        bound.allowance = kUntimedFrameFactor * (span.longest_step + run.scenes[s - 1].longest_step) + kClockTicks;
    }
    return bound;
}

// Frames of scene `scene` (1-based) every `step` seconds of its time from
// `first` up to `last`.
void add_frames(std::vector<Frame>& frames, int scene, double first, double last, double step)
{
    const std::vector<int>& programs = kScenePrograms[scene - 1];
    for (int i = 0; first + i * step <= last + 1e-9; ++i)
        frames.push_back({programs, std::vector<float>(programs.size(), static_cast<float>(first + i * step)),
                          std::vector<bool>(programs.size(), true)});
}

// A run as the frame loop makes it, a frame every 0.1 s: scene 1 from 0 s
// of its clock, the music told to play after its frame at 0.1 s and starting
// 50 ms later; each later scene entered on the frame that finds the music
// in its window, the frame before the one that finds the music past it its
// last. `cut` seconds are missing from the end of scene `short_scene`.
std::vector<Frame> regular_run(int short_scene, double cut)
{
    constexpr double kStep = 0.1;
    std::vector<Frame> frames;
    for (int s = 0; s < kSceneCount; ++s) {
        const double music_enters = s == 0 ? 0.15 : first_time(s);
        const double music_leaves = music_enters + scene_seconds(s) - (s + 1 == short_scene ? cut : 0.0);
        add_frames(frames, s + 1, first_time(s), music_leaves - kStep / 2, kStep);
    }
    return frames;
}

TEST(SceneSpans, AFullRunMeetsEveryBoundAndASceneCutShortBySecondsFailsItsOwn)
{
    const RunFrames full = summarize(regular_run(0, 0));
    EXPECT_EQ(full.faults, "");
    EXPECT_NEAR(full.music_told_after, 0.1, 1e-6);
    for (int s = 0; s < kSceneCount; ++s) {
        const SceneBound bound = lower_bound(full, s);
        EXPECT_NEAR(bound.allowance, s == 0 ? 0.127 : 0.252, 1e-5) << "scene " << s + 1;
        EXPECT_GE(bound.margin(), 0) << "scene " << s + 1;
    }
    for (int scene : {1, 4, 6, 9}) {
        for (double cut : {0.3, 1.5}) {
            SCOPED_TRACE("scene " + std::to_string(scene) + " cut by " + std::to_string(cut) + " s");
            const RunFrames run = summarize(regular_run(scene, cut));
            EXPECT_EQ(run.faults, "");
            for (int s = 0; s < kSceneCount; ++s)
                EXPECT_EQ(lower_bound(run, s).margin() < 0, s + 1 == scene) << "scene " << s + 1;
        }
    }
}

TEST(SceneSpans, FramesOutOfOrderAreFaults)
{
    std::vector<Frame> frames = regular_run(0, 0);
    frames[300].times[1] += 0.5f;                  // one pass of a frame of scene 1 with a time of its own
    frames[1000].times[0] = frames[999].times[0];  // a scene time that stands still (scene 4)
    std::swap(frames[1100], frames[1700]);         // a frame of scene 8 amid scene 4's
    frames[1900].programs = {9, 9};                // no scene's chain
    const std::string faults = summarize(frames).faults;
    for (const char* fault : {"frame 300: a pass gets", "frame 1000: the scene time does not run on",
                              "frame 1101 goes back from scene 8 to scene 4", "frame 1900 installs the programs 9 9"})
        EXPECT_NE(faults.find(fault), std::string::npos) << fault << " in:\n" << faults;
}

class FullRunTest : public vesk::testing::TempFolderTest {
protected:
    static void SetUpTestSuite()
    {
        display_ = new vesk::VirtualDisplay;
        std::string error;
        ASSERT_TRUE(display_->start(error)) << error;
    }
    static void TearDownTestSuite() { delete display_; }

    static vesk::VirtualDisplay* display_;
};

vesk::VirtualDisplay* FullRunTest::display_ = nullptr;

TEST_F(FullRunTest, PlaysEveryScenePassByPassAndEndsWithTheMusic)
{
    ASSERT_TRUE(fs::exists(VESK_APITRACE)) << VESK_APITRACE << " is missing (scripts/install-deps.sh installs it)";
    ASSERT_TRUE(fs::exists(VESK_SOUNDTRACK));
    fs::create_symlink(VESK_SOUNDTRACK, folder_ / "Vesk.vhs");
    const fs::path trace_file = folder_ / "demo.trace";

    const auto started = std::chrono::steady_clock::now();
    vesk::testing::DemoProcess run(folder_, {"trace", "--output=" + trace_file.string(), VESK_BINARY},
                                   std::getenv("DISPLAY"), VESK_APITRACE);
    // The music's length, plus start-up (compiling every program on a
    // software rasterizer) and the slowest frames.
    const std::optional<int> status = run.wait(std::chrono::seconds(static_cast<int>(kMusicSeconds)) + 600s);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_TRUE(status) << "still running " << seconds << " s after the start";
    EXPECT_EQ(*status, 0) << run.err();
    EXPECT_EQ(run.out(), "") << "a normal run prints nothing";

    std::string error;
    const vesk::testing::GlTrace trace = vesk::testing::read_gl_trace(VESK_APITRACE, trace_file, error);
    ASSERT_EQ(error, "");
    EXPECT_EQ(trace.programs_created, 16);
    // Before the first frame every scene's passes were drawn once, in the
    // timeline's order, so that no program meets the driver's compiler in
    // the middle of the music.
    std::vector<int> every_pass;
    for (const std::vector<int>& programs : kScenePrograms)
        every_pass.insert(every_pass.end(), programs.begin(), programs.end());
    EXPECT_TRUE(trace.warmed_up) << "no warm-up before the first frame";
    EXPECT_EQ(describe(trace.warm_up.programs), describe(every_pass)) << "the warm-up's passes";
    EXPECT_EQ(trace.warm_up.drawn, std::vector<bool>(every_pass.size(), true)) << "every warm-up pass draws";
    EXPECT_EQ(trace.uses_after_last_frame, 0) << "programs installed after the last presented frame";
    ASSERT_FALSE(trace.frames.empty());

    const RunFrames frames = summarize(trace.frames);
    EXPECT_EQ(frames.faults, "");
    std::printf("%zu frames in %.0f s; the music told to play at scene 1's %.3f to %.3f s\n", trace.frames.size(),
                seconds, frames.music_told_after, frames.music_told_before);
    std::printf("scene  frames  longest frame s  shown s  stretch s  allowance s  margin s\n");
    for (int s = 0; s < kSceneCount; ++s) {
        const SceneSpan& span = frames.scenes[s];
        EXPECT_GT(span.frames, 0) << "scene " << s + 1 << " never shown";
        // A scene is left when the music leaves its window; scene 1's clock
        // runs ahead of the music by the frames drawn before it started.
        const double limit = scene_seconds(s) + first_time(s) + (s == 0 ? frames.music_told_before : 0);
        EXPECT_LE(span.last, limit + kWindowTolerance) << "scene " << s + 1 << " outlasts its window";
        // ... and not before: scene 9 lasts until the music's end.
        const SceneBound bound = lower_bound(frames, s);
        EXPECT_GE(bound.margin(), 0) << "scene " << s + 1 << " is shown for " << bound.shown << " s of its "
                                     << bound.length << " s, " << bound.allowance
                                     << " s allowed for the frames at its ends";
        std::printf("%5d  %6d  %15.3f  %7.3f  %9.3f  %11.3f  %8.3f\n", s + 1, span.frames, span.longest_step,
                    bound.shown, bound.length, bound.allowance, bound.margin());
    }
}

}  // namespace
