// The demo's options: --start (the music sought, the timeline entering the
// scene there with its clock where it would stand), --help, and what bad
// arguments do. The timeline and the player are tested on their own too.

#include "demo_screen.h"
#include "manual_clock.h"
#include "player_watch.h"
#include "soundtrack_player.h"
#include "temp_folder.h"
#include "timeline.h"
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

TEST(TimelineStartAt, TheFirstFrameShowsTheSceneThereWithItsClockWhereItWouldStand)
{
    struct Case {
        double seconds;
        int scene;
        float time;  // scene time of the first frame
    };
    const Case cases[] = {
        {30.0, 1, 30.0f},
        {60.0, 2, 0.0f},
        {61.0, 2, 1.0f},
        {136.0, 6, -4.0f},   // scene 6's clock runs five seconds behind its start
        {152.25, 7, 2.25f},
        {185.5, 9, 5.5f},
    };
    constexpr std::int64_t kDuration = ticks(198.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        ManualClock clock;
        vesk::Timeline timeline;
        timeline.start_at(clock, c.seconds);
        clock.advance(700);  // start-up goes on after the music was sought
        const vesk::Timeline::Frame first = timeline.begin_frame(ticks(c.seconds), kDuration, clock);
        ASSERT_FALSE(first.leave);
        EXPECT_EQ(first.scene, c.scene);
        EXPECT_NEAR(first.time, c.time, 0.0005f);
        EXPECT_TRUE(timeline.music_due(first.time)) << "the music plays from the first frame on, whatever its time";

        clock.advance(250);
        const vesk::Timeline::Frame second = timeline.begin_frame(ticks(c.seconds + 0.25), kDuration, clock);
        EXPECT_EQ(second.scene, c.scene);
        EXPECT_NEAR(second.time, c.time + 0.25f, 0.0005f) << "the scene clock runs on in real time";
        EXPECT_FALSE(timeline.music_due(second.time)) << "the music is started once";

        // The next scene is entered as always: its clock starts at zero (or
        // five seconds below for scene 6).
        if (c.scene < vesk::kSceneCount) {
            clock.advance(40);
            const vesk::Timeline::Frame next = timeline.begin_frame(vesk::kScenes[c.scene].start, kDuration, clock);
            EXPECT_EQ(next.scene, c.scene + 1);
            EXPECT_NEAR(next.time, -vesk::kScenes[c.scene].clock_lead_ms * 0.001f, 0.0005f);
        }
    }
}

// The start applies to the first frame only: if that frame shows another
// scene (the music could not be moved), the run goes on as a normal one.
TEST(TimelineStartAt, AFirstFrameInAnotherSceneStartsAsUsual)
{
    ManualClock clock;
    vesk::Timeline timeline;
    timeline.start_at(clock, 61.0);
    const vesk::Timeline::Frame first = timeline.begin_frame(0, ticks(198.0), clock);
    EXPECT_EQ(first.scene, 1);
    EXPECT_EQ(first.time, 0.0f);
    clock.advance(30'000);
    const vesk::Timeline::Frame later = timeline.begin_frame(ticks(61.0), ticks(198.0), clock);
    EXPECT_EQ(later.scene, 2);
    EXPECT_EQ(later.time, 0.0f) << "scene 2 entered later starts its clock at zero";
}

class SoundtrackSeekTest : public TempFolderTest {
protected:
    // Once `player` plays on from `from`, which it was set to at `since`:
    // its position, after it has passed `from` + `ahead`, is no further on
    // than the wall time since then allows.
    static void expect_playing_on(vesk::SoundtrackPlayer& player, double from, double ahead,
                                  SteadyTime::time_point since, const char* what)
    {
        const PlayerReading reading = wait_for_position_past(player, ticks(from + ahead), since);
        EXPECT_GT(reading.position, ticks(from + ahead)) << what;
        EXPECT_LE(reading.position, ticks(from) + reading.elapsed + kPositionAheadOfWallTime)
            << what << ": in real time, " << reading.elapsed / 10'000 << " ms after it was set";
    }

    // Opens a test soundtrack of `seconds` from the test's folder.
    void open(vesk::SoundtrackPlayer& player, double seconds)
    {
        fs::current_path(folder_);
        write_test_wav("Vesk.vhs", seconds);
        player.open("Vesk.vhs");
        ASSERT_TRUE(player.loaded());
    }
};

TEST_F(SoundtrackSeekTest, ThePositionMovesBeforePlayAndPlaybackGoesOnFromThere)
{
    vesk::SoundtrackPlayer player;
    ASSERT_NO_FATAL_FAILURE(open(player, 70.0));
    ASSERT_EQ(player.position(), 0);

    player.seek(ticks(61.0));
    const std::int64_t sought = player.position();
    EXPECT_NEAR(static_cast<double>(sought), static_cast<double>(ticks(61.0)), static_cast<double>(ticks(0.001)))
        << "position() reports the new place before playing";
    std::this_thread::sleep_for(milliseconds(300));
    EXPECT_EQ(player.position(), sought) << "not playing yet";

    const auto played = SteadyTime::now();
    player.play();
    expect_playing_on(player, 61.0, 0.1, played, "playback goes on from the place sought");
}

// The live mode's transport: a seek while playing, a pause that holds the
// position, and play() going on from there.
TEST_F(SoundtrackSeekTest, WhilePlayingASeekMovesThePositionAndPauseHoldsIt)
{
    vesk::SoundtrackPlayer player;
    ASSERT_NO_FATAL_FAILURE(open(player, 70.0));
    const auto played = SteadyTime::now();
    player.play();
    ASSERT_GT(wait_for_position_past(player, ticks(0.1), played).position, ticks(0.1));

    const auto sought = SteadyTime::now();
    player.seek(ticks(40.0));
    expect_playing_on(player, 40.0, 0.1, sought, "playback goes on from the new place");

    player.pause();
    const std::int64_t paused = player.position();
    std::this_thread::sleep_for(milliseconds(400));
    EXPECT_NEAR(static_cast<double>(player.position()), static_cast<double>(paused), static_cast<double>(ticks(0.01)))
        << "paused, the position holds";

    player.seek(ticks(10.0));
    EXPECT_NEAR(static_cast<double>(player.position()), static_cast<double>(ticks(10.0)),
                static_cast<double>(ticks(0.001)))
        << "a seek while paused";
    std::this_thread::sleep_for(milliseconds(300));
    EXPECT_NEAR(static_cast<double>(player.position()), static_cast<double>(ticks(10.0)),
                static_cast<double>(ticks(0.001)))
        << "still paused after the seek";
    const auto resumed = SteadyTime::now();
    player.play();
    expect_playing_on(player, 10.0, 0.2, resumed, "play() goes on from there");
}

// Past the end the stream has ended; a seek back plays it again.
TEST_F(SoundtrackSeekTest, ASeekAfterTheEndPlaysAgain)
{
    vesk::SoundtrackPlayer player;
    ASSERT_NO_FATAL_FAILURE(open(player, 1.0));
    player.play();
    const auto deadline = std::chrono::steady_clock::now() + seconds(10);
    while (player.position() < player.duration() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(milliseconds(50));
    ASSERT_EQ(player.position(), player.duration());
    const auto sought = SteadyTime::now();
    player.seek(ticks(0.2));
    expect_playing_on(player, 0.2, 0.0, sought, "played again from the place sought");
}

TEST_F(SoundtrackSeekTest, SeekingWithoutASoundtrackDoesNothing)
{
    fs::current_path(folder_);
    vesk::SoundtrackPlayer player;
    player.open("Vesk.vhs");
    ASSERT_FALSE(player.loaded());
    player.seek(ticks(61.0));
    EXPECT_EQ(player.position(), -1);
}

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
    for (const char* word : {"--start", "--window", "WxH", "--live", "SHADER_DIR", "--help", "Escape", "Space",
                             "Page Up", "Home"})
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
    const int elapsed = static_cast<int>(std::chrono::duration_cast<milliseconds>(SteadyTime::now() - launched).count());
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
    for (const vesk::FrameRect region : {vesk::FrameRect::from_top_left(100, 100, 64, 64),
                                         vesk::FrameRect::from_top_left(1700, 900, 64, 64)}) {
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
