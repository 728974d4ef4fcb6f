// The demo's options, on the demo run as a process: --start (the music
// sought, the scene there shown from the first frame with its clock where it
// would stand, and a start at or past the end), --help, and what bad values
// of --start, --window and --live do. The timeline's and the player's parts
// of --start are tested on their own (tests/unit: test_timeline,
// test_soundtrack_player).

#include "demo_screen.h"
#include "temp_folder.h"
#include "wav_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace vesk::testing;
using std::chrono::milliseconds;
using std::chrono::seconds;

// The demo binary. Runs that must end before a window opens get no X
// display at all: a window would fail there with status 255.
class PlaybackOptionsTest : public TempFolderTest {};

TEST_F(PlaybackOptionsTest, BadArgumentsGiveOneLineOnStandardErrorAndStatusTwo)
{
    const std::vector<std::vector<std::string>> cases = {
        {"--start"},
        {"--start", "abc"},
        {"--start", "12s"},
        {"--start", "-1"},
        {"--start", "nan"},
        {"--start", "inf"},
        {"--start", "3601"},
        {"--start", "5", "--start", "6"},
        {"--window=0x720"},
        {"--window", "1280"},
        {"--window=widexhigh"},
        {"--window=1280x720x3"},
        {"--window=99999x100"},
        {"--fullscreen"},
        {"61"},
        {"--live", "no such folder"},
        {"--live", "--live"},
    };
    for (const std::vector<std::string>& arguments : cases) {
        std::string joined;
        for (const std::string& argument : arguments)
            joined += argument + " ";
        SCOPED_TRACE(joined);
        DemoProcess run(folder_, arguments, "");
        const std::optional<int> status = run.wait(seconds(60));
        ASSERT_TRUE(status);
        EXPECT_EQ(*status, 2);
        EXPECT_EQ(run.out(), "");
        const std::string err = run.err();
        EXPECT_EQ(err.rfind("vesk: ", 0), 0u) << err;
        ASSERT_FALSE(err.empty());
        EXPECT_EQ(err.find('\n'), err.size() - 1) << "exactly one line: " << err;
    }
}

TEST_F(PlaybackOptionsTest, HelpListsTheOptionsAndTheKeys)
{
    DemoProcess run(folder_, {"--help"}, "");
    const std::optional<int> status = run.wait(seconds(60));
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0);
    const std::string out = run.out();
    for (const char* word :
         {"--start", "--window", "WxH", "--live", "SHADER_DIR", "--help", "Escape", "Space", "Page Up", "Home"})
        EXPECT_NE(out.find(word), std::string::npos) << word << " in:\n" << out;
    EXPECT_EQ(run.err(), "");
}

TEST_F(PlaybackOptionsTest, StartAt61ShowsScene2FromItsFirstFramesAndPlaysTheMusicFromThere)
{
    // The music ends two seconds after the start, so the run ends soon after
    // its first frame; played from the beginning it would last a minute.
    write_test_wav((folder_ / "Vesk.vhs").string(), 63.0);
    vesk::VirtualDisplay server;
    std::string error;
    ASSERT_TRUE(server.launch(vesk::kFrameWidth, vesk::kFrameHeight, error)) << error;
    XClient x(server.name());
    ASSERT_NE(x.display(), nullptr);

    const PixelRect screen{0, 0, vesk::kFrameWidth, vesk::kFrameHeight};
    const auto launched = SteadyTime::now();
    DemoProcess run(folder_, {"--start", "61"}, server.name());
    const Window window = x.wait_for_window(run);
    ASSERT_NE(window, 0u) << run.err();
    ASSERT_TRUE(x.wait_for_first_frame(run, x.root(), screen)) << run.err();
    run.pause();
    const int elapsed =
        static_cast<int>(std::chrono::duration_cast<milliseconds>(SteadyTime::now() - launched).count());
    const vesk::Image shown = x.grab(x.root(), screen);
    run.resume();
    const auto resumed = SteadyTime::now();
    save_png(Shot{shown, {}}, "start_at_61");

    // Scene 2's lattice, its clock a second in when the first frame was
    // drawn: found first in a small region, then checked in two others.
    constexpr int kTolerance = 2;  // the window and the capture compute the same pixels
    const vesk::FrameRect probe = vesk::FrameRect::from_top_left(900, 480, 64, 64);
    const std::optional<int> ms = find_shown_time(2, shown, screen, probe, 999, 1000 + elapsed, kTolerance);
    ASSERT_TRUE(ms) << "the screen shows no picture of scene 2 from 1 s into its clock on";
    for (const vesk::FrameRect region :
         {vesk::FrameRect::from_top_left(100, 100, 64, 64), vesk::FrameRect::from_top_left(1700, 900, 64, 64)}) {
        const ScaledDifference difference =
            compare_scaled(shown, screen, render(2, static_cast<float>(*ms) * 0.001f, region), kTolerance);
        EXPECT_EQ(difference.compared, 64 * 64);
        EXPECT_EQ(difference.mismatches, 0) << "largest difference " << difference.largest;
    }

    const std::optional<int> status = run.wait(seconds(40));
    ASSERT_TRUE(status) << "still running "
                        << std::chrono::duration_cast<seconds>(SteadyTime::now() - resumed).count()
                        << " s after the first frame of a start two seconds before the music's end";
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(run.out(), "");
}

TEST_F(PlaybackOptionsTest, AStartAtOrPastTheEndEndsAtOnceWithZero)
{
    // Played from the beginning instead, this soundtrack would last minutes.
    write_test_wav((folder_ / "Vesk.vhs").string(), 200.0);
    vesk::VirtualDisplay server;
    std::string error;
    ASSERT_TRUE(server.launch(vesk::kFrameWidth, vesk::kFrameHeight, error)) << error;
    XClient x(server.name());
    ASSERT_NE(x.display(), nullptr);
    const PixelRect band{0, vesk::kFrameHeight / 2 - 2, vesk::kFrameWidth, 4};

    for (const char* start : {"200", "250.5"}) {
        SCOPED_TRACE(start);
        DemoProcess run(folder_, {"--start", start}, server.name());
        // Until it ends, no frame may appear (the screen stays black).
        const auto deadline = SteadyTime::now() + seconds(120);
        bool drawn = false;
        while (run.running() && SteadyTime::now() < deadline) {
            for (const std::uint8_t value : x.grab(x.root(), band).rgb)
                drawn = drawn || value != 0;
            std::this_thread::sleep_for(milliseconds(20));
        }
        const std::optional<int> status = run.wait(milliseconds(0));
        ASSERT_TRUE(status) << "still running two minutes after it was started";
        EXPECT_EQ(*status, 0);
        EXPECT_FALSE(drawn) << "a frame was drawn";
        EXPECT_EQ(run.out(), "");
        EXPECT_EQ(run.err(), "");
    }
}

}  // namespace
