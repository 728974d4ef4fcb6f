// The demo on screens of any size, read back from the X server: the picture
// is computed as at 1920x1080 and shown whole, scaled to fit, centred, with
// black bars where the aspect differs; in a normal window it follows the
// window's size.

#include "demo_screen.h"
#include "letterbox.h"
#include "temp_folder.h"
#include "wav_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace vesk::testing;
using std::chrono::milliseconds;

// Scene 7 is cheap to render; 152 s into the music it is 2 s into its time.
constexpr const char* kStart = "152";
constexpr int kScene = 7;
constexpr int kSceneTimeMs = 2000;
constexpr double kSoundtrackSeconds = 170.0;

// Where the shown frame's time is searched: a region in the middle of the
// frame, full of the rings' edges, which move by a pixel or so per
// millisecond.
constexpr vesk::FrameRect kProbe = vesk::FrameRect::from_top_left(900, 480, 120, 120);

// The driver filters with fixed-point weights and rounds once more; the
// test's exact weights can differ from it by a unit at a hard edge.
constexpr int kTolerance = 2;

int ms_since(SteadyTime::time_point since)
{
    return static_cast<int>(std::chrono::duration_cast<milliseconds>(SteadyTime::now() - since).count());
}

class AnyMonitorTest : public TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        write_test_wav((folder_ / "Vesk.vhs").string(), kSoundtrackSeconds);
    }

    // Checks one read-back picture: black outside `picture`, and inside it
    // scene 7 at some time from `first_ms` to `last_ms`, scaled. Returns
    // that time.
    std::optional<int> check_picture(const vesk::Image& shown, const PixelRect& picture, int first_ms, int last_ms,
                                     const std::string& name)
    {
        save_png(Shot{shown, {}}, name);
        EXPECT_EQ(lit_pixels_outside(shown, picture), 0) << "the bars are black";
        const std::optional<int> ms = find_shown_time(kScene, shown, picture, kProbe, first_ms, last_ms, kTolerance);
        if (!ms) {
            ADD_FAILURE() << "no picture of scene " << kScene << " from " << first_ms << " to " << last_ms
                          << " ms matches the screen (see test-output/" << name << ".png)";
            return ms;
        }
        const Shot frame = render(kScene, static_cast<float>(*ms) * 0.001f);
        const ScaledDifference difference = compare_scaled(shown, picture, frame, kTolerance);
        EXPECT_EQ(difference.compared, static_cast<long>(picture.width) * picture.height)
            << "every pixel of the picture's rectangle shows the frame";
        EXPECT_EQ(difference.mismatches, 0) << "at " << *ms << " ms; largest difference " << difference.largest;
        return ms;
    }
};

// The start-up decision alone, for what Xvfb cannot show: a full-screen
// window that the window manager gives the monitor's mode only later.
TEST(LetterboxChoice, FollowsTheMonitorModeOnAFullScreenAndTheFramebufferInAWindow)
{
    using vesk::WindowKind;
    struct Case {
        WindowKind kind;
        int framebuffer_width, framebuffer_height;
        int mode_width, mode_height;  // 0 x 0: unknown
        bool letterboxed;
        int width, height;
    };
    const Case cases[] = {
        {WindowKind::FullScreen, 1920, 1080, 1920, 1080, false, 1920, 1080},  // straight into the window
        {WindowKind::FullScreen, 1920, 1080, 0, 0, false, 1920, 1080},
        {WindowKind::FullScreen, 1920, 1080, 2560, 1440, true, 2560, 1440},  // the window grows to the mode later
        {WindowKind::FullScreen, 1280, 720, 1280, 720, true, 1280, 720},
        {WindowKind::FullScreen, 1280, 720, 0, 0, true, 1280, 720},
        {WindowKind::Windowed, 1920, 1080, 1920, 1080, true, 1920, 1080},  // a window may be resized
        {WindowKind::Windowed, 1280, 720, 2560, 1440, true, 1280, 720},    // a window keeps its own size
    };
    for (const Case& c : cases) {
        const vesk::LetterboxChoice choice =
            vesk::choose_letterbox(c.kind, c.framebuffer_width, c.framebuffer_height, c.mode_width, c.mode_height);
        SCOPED_TRACE(std::to_string(c.framebuffer_width) + "x" + std::to_string(c.framebuffer_height) + " mode " +
                     std::to_string(c.mode_width) + "x" + std::to_string(c.mode_height));
        EXPECT_EQ(choice.letterboxed, c.letterboxed);
        if (c.letterboxed) {
            EXPECT_EQ(std::make_pair(choice.window_width, choice.window_height), std::make_pair(c.width, c.height));
        }
    }
}

TEST_F(AnyMonitorTest, FullScreenShowsTheWholeFrameScaledCentredWithBlackBars)
{
    struct Case {
        int width;
        int height;
        PixelRect picture;  // where the frame must lie on the screen
    };
    const Case cases[] = {
        {1920, 1080, {0, 0, 1920, 1080}},  // drawn straight into the window
        {1280, 720, {0, 0, 1280, 720}},     {2560, 1440, {0, 0, 2560, 1440}},
        {1920, 1200, {0, 60, 1920, 1080}},   // 16:10: bars above and below
        {3440, 1440, {440, 0, 2560, 1440}},  // ultrawide: bars left and right
    };
    for (const Case& c : cases) {
        const std::string name = "any_monitor_" + std::to_string(c.width) + "x" + std::to_string(c.height);
        SCOPED_TRACE(name);
        vesk::VirtualDisplay server;
        std::string error;
        ASSERT_TRUE(server.launch(c.width, c.height, error)) << error;
        XClient x(server.name());
        ASSERT_NE(x.display(), nullptr);

        const auto launched = SteadyTime::now();
        DemoProcess run(folder_, {"--start", kStart}, server.name());
        const Window window = x.wait_for_window(run);
        ASSERT_NE(window, 0u) << run.err();
        ASSERT_TRUE(x.wait_for_first_frame(run, x.root(), c.picture)) << run.err();
        run.pause();
        EXPECT_EQ(x.size(window), std::make_pair(c.width, c.height)) << "the window covers the screen";
        const int elapsed = ms_since(launched);
        const vesk::Image shown = x.grab(x.root(), {0, 0, c.width, c.height});
        run.resume();
        x.press_escape(window);
        const std::optional<int> status = run.wait(std::chrono::seconds(60));
        EXPECT_EQ(status, std::optional<int>(0)) << "Escape ends the run";

        check_picture(shown, c.picture, kSceneTimeMs - 2, kSceneTimeMs + elapsed, name);
    }
}

TEST_F(AnyMonitorTest, AWindowKeepsTheWholeFrameLetterboxedAsItsSizeChanges)
{
    vesk::VirtualDisplay server;
    std::string error;
    ASSERT_TRUE(server.launch(1920, 1080, error)) << error;
    XClient x(server.name());
    ASSERT_NE(x.display(), nullptr);

    const auto launched = SteadyTime::now();
    DemoProcess run(folder_, {"--window", "--start", kStart}, server.name());
    const Window window = x.wait_for_window(run);
    ASSERT_NE(window, 0u) << run.err();
    ASSERT_EQ(x.size(window), std::make_pair(1280, 720)) << "--window without a size";

    struct Step {
        int width;
        int height;
        PixelRect picture;
    };
    const Step steps[] = {
        {1280, 720, {0, 0, 1280, 720}},   // as opened: 16:9, no bars
        {1200, 360, {280, 0, 640, 360}},  // wide: bars left and right
        {800, 600, {0, 75, 800, 450}},    // tall: bars above and below
    };
    int first_ms = kSceneTimeMs - 2;
    for (const Step& step : steps) {
        const std::string name =
            "any_monitor_window_" + std::to_string(step.width) + "x" + std::to_string(step.height);
        SCOPED_TRACE(name);
        if (x.size(window) != std::make_pair(step.width, step.height)) {
            XResizeWindow(x.display(), window, step.width, step.height);
            XSync(x.display(), False);
        }
        // The first frame drawn at the new size: the picture's rectangle lit,
        // everything around it black.
        const PixelRect all{0, 0, step.width, step.height};
        const auto deadline = SteadyTime::now() + std::chrono::seconds(60);
        bool redrawn = false;
        while (!redrawn && SteadyTime::now() < deadline && run.running()) {
            if (x.size(window) == std::make_pair(step.width, step.height) &&
                x.wait_for_first_frame(run, window, step.picture))
                redrawn = lit_pixels_outside(x.grab(window, all), step.picture) == 0;
            if (!redrawn)
                std::this_thread::sleep_for(milliseconds(20));
        }
        ASSERT_TRUE(redrawn) << "the window was not redrawn at its new size";
        // The frame shown was begun no sooner than the last one looked at,
        // and before this pause: its clock, 2 s at the start, runs on in
        // real time (paused or not) from after the launch.
        run.pause();
        const int elapsed = ms_since(launched);
        const vesk::Image shown = x.grab(window, all);
        run.resume();
        const std::optional<int> ms = check_picture(shown, step.picture, first_ms, kSceneTimeMs + elapsed, name);
        ASSERT_TRUE(ms);
        first_ms = *ms;
    }
    x.press_escape(window);
    EXPECT_EQ(run.wait(std::chrono::seconds(60)), std::optional<int>(0)) << "Escape ends the run";
}

}  // namespace
