// The soundtrack player on this platform's media framework: what it opens,
// playing to the end, and seeking (--start's, and the live mode's
// transport's).

#include "manual_clock.h"
#include "player_watch.h"
#include "soundtrack_player.h"
#include "temp_folder.h"
#include "virtual_display.h"
#include "wav_fixture.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// Last: Xlib's macros would clash with the headers above.
#include <X11/Xlib.h>

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;
using vesk::testing::kPositionAheadOfWallTime;
using vesk::testing::PlayerReading;
using vesk::testing::ticks;
using vesk::testing::wait_for_position_past;
using vesk::testing::write_test_wav;

using SoundtrackPlayerTest = vesk::testing::TempFolderTest;

TEST_F(SoundtrackPlayerTest, AMissingFileLeavesThePlayerEmptyAndQuiet)
{
    fs::current_path(folder_);
    vesk::SoundtrackPlayer player;
    testing::internal::CaptureStdout();
    player.open("Vesk.vhs");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(player.loaded());
    EXPECT_EQ(player.position(), -1);
    EXPECT_EQ(player.duration(), 0);
    player.play();  // nothing to play
    player.stop();
    EXPECT_EQ(player.position(), -1);
}

TEST_F(SoundtrackPlayerTest, AFileThatIsNoSoundIsNotLoaded)
{
    fs::current_path(folder_);
    {
        std::ofstream("Vesk.vhs") << "not a sound file at all";
    }
    vesk::SoundtrackPlayer player;
    player.open("Vesk.vhs");
    EXPECT_FALSE(player.loaded());
    EXPECT_EQ(player.position(), -1);
    EXPECT_EQ(player.duration(), 0);
}

// A FIFO's open waits for a writer, and a socket or device never gives a
// sound file: none of them may hold up the start, and none is loaded.
TEST_F(SoundtrackPlayerTest, AnythingButARegularFileIsNotLoadedAndDoesNotBlock)
{
    fs::current_path(folder_);
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, "socket");
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    fs::create_symlink("fifo", "link-to-fifo");
    fs::create_symlink("/dev/zero", "link-to-device");

    for (const char* name : {"fifo", "link-to-fifo", "socket", "link-to-device"}) {
        SCOPED_TRACE(name);
        vesk::SoundtrackPlayer player;
        std::future<void> opened = std::async(std::launch::async, [&] { player.open(name); });
        if (opened.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "open() blocked";
            // Give a blocked FIFO reader its writer, so that the test ends.
            const int writer = ::open("fifo", O_WRONLY | O_NONBLOCK);
            opened.wait();
            if (writer >= 0)
                close(writer);
        }
        EXPECT_FALSE(player.loaded());
        EXPECT_EQ(player.position(), -1);
        EXPECT_EQ(player.duration(), 0);
    }
    close(listener);
}

TEST_F(SoundtrackPlayerTest, ReleaseOnAFreshPlayerAndTwiceIsHarmless)
{
    vesk::SoundtrackPlayer player;
    player.release();
    player.release();
    EXPECT_FALSE(player.loaded());
    EXPECT_EQ(player.position(), -1);
}

// The file is opened by its relative name from a working directory whose
// name holds a space, '#' and '%' (the test folder's name).
TEST_F(SoundtrackPlayerTest, OpensByRelativeNameAndPlaysToTheEnd)
{
    fs::current_path(folder_);
    vesk::testing::write_test_wav("Vesk.vhs", 1.5);
    vesk::SoundtrackPlayer player;
    player.open("Vesk.vhs");
    ASSERT_TRUE(player.loaded());
    // 1.5 s in 100-ns units; the container's length is exact to the sample.
    EXPECT_NEAR(player.duration(), 15'000'000, 1000);
    player.stop();  // stopping before playing changes nothing
    EXPECT_EQ(player.position(), 0);

    const auto played = std::chrono::steady_clock::now();
    player.play();
    const vesk::testing::PlayerReading moving = vesk::testing::wait_for_position_past(player, 1'000'000, played);
    EXPECT_GT(moving.position, 1'000'000) << "the music's clock runs once playing, with or without an audio output";
    EXPECT_LE(moving.position, moving.elapsed + vesk::testing::kPositionAheadOfWallTime)
        << "in real time: no further than the wall time since play()";

    // Played out: the position reaches the duration, which ends the demo.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (player.position() < player.duration() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GE(player.position(), player.duration());

    player.stop();
    player.release();
    EXPECT_FALSE(player.loaded());
    EXPECT_EQ(player.position(), -1);
    EXPECT_NEAR(player.duration(), 15'000'000, 1000) << "release keeps the duration";
}

TEST_F(SoundtrackPlayerTest, OpeningAgainReplacesTheSoundtrack)
{
    fs::current_path(folder_);
    vesk::testing::write_test_wav("short.wav", 0.5);
    vesk::testing::write_test_wav("Vesk.vhs", 1.0);
    vesk::SoundtrackPlayer player;
    player.open("short.wav");
    ASSERT_TRUE(player.loaded());
    player.open("Vesk.vhs");
    ASSERT_TRUE(player.loaded());
    EXPECT_NEAR(player.duration(), 10'000'000, 1000);
}

// Seeks: --start moves the music before it plays, and the live mode's
// transport while it plays, while paused and after the end.
class SoundtrackSeekTest : public vesk::testing::TempFolderTest {
protected:
    // Once `player` plays on from `from`, which it was set to at `since`:
    // its position, after it has passed `from` + `ahead`, is no further on
    // than the wall time since then allows.
    static void expect_playing_on(vesk::SoundtrackPlayer& player, double from, double ahead,
                                  std::chrono::steady_clock::time_point since, const char* what)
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

    const auto played = std::chrono::steady_clock::now();
    player.play();
    expect_playing_on(player, 61.0, 0.1, played, "playback goes on from the place sought");
}

// The live mode's transport: a seek while playing, a pause that holds the
// position, and play() going on from there.
TEST_F(SoundtrackSeekTest, WhilePlayingASeekMovesThePositionAndPauseHoldsIt)
{
    vesk::SoundtrackPlayer player;
    ASSERT_NO_FATAL_FAILURE(open(player, 70.0));
    const auto played = std::chrono::steady_clock::now();
    player.play();
    ASSERT_GT(wait_for_position_past(player, ticks(0.1), played).position, ticks(0.1));

    const auto sought = std::chrono::steady_clock::now();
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
    const auto resumed = std::chrono::steady_clock::now();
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
    const auto sought = std::chrono::steady_clock::now();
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

// The live mode's slower speeds: the position advances at the rate taken,
// against the wall clock (within a wide margin for a loaded machine), a seek
// and a pause keep the rate, and a rate of 1 brings back full speed.
class SoundtrackRateTest : public SoundtrackSeekTest, public ::testing::WithParamInterface<double> {};

TEST_P(SoundtrackRateTest, ThePositionAdvancesAtTheRateThroughSeeksAndPausesUntilSetBack)
{
    const double rate = GetParam();
    vesk::SoundtrackPlayer player;
    ASSERT_NO_FATAL_FAILURE(open(player, 70.0));
    player.play();
    ASSERT_TRUE(player.set_rate(rate)) << "output " << static_cast<int>(player.output());
    const auto span = ticks(1.5 * rate);
    EXPECT_NEAR(vesk::testing::measured_rate(player, span), rate, 0.4 * rate) << "after set_rate";

    player.seek(ticks(40.0));
    EXPECT_NEAR(static_cast<double>(player.position()), static_cast<double>(ticks(40.0)),
                static_cast<double>(ticks(0.1)));
    EXPECT_NEAR(vesk::testing::measured_rate(player, span), rate, 0.4 * rate) << "a seek keeps the rate";

    player.pause();
    player.play();
    EXPECT_NEAR(vesk::testing::measured_rate(player, span), rate, 0.4 * rate) << "pause and play keep the rate";

    EXPECT_TRUE(player.set_rate(1.0));
    EXPECT_NEAR(vesk::testing::measured_rate(player, ticks(1.5)), 1.0, 0.4) << "full speed again";
}

INSTANTIATE_TEST_SUITE_P(Rates, SoundtrackRateTest, ::testing::Values(0.5, 0.25),
                         [](const ::testing::TestParamInfo<double>& info) {
                             return info.param == 0.5 ? std::string("Half") : std::string("Quarter");
                         });

TEST_F(SoundtrackPlayerTest, ARateWithoutASoundtrackIsNotTaken)
{
    vesk::SoundtrackPlayer player;
    EXPECT_FALSE(player.set_rate(0.5));
    EXPECT_EQ(player.position(), -1);
}

// Writes a one-second AVI with a moving test picture and a tone.
void write_test_video(const std::string& path)
{
    gst_init(nullptr, nullptr);
    const std::string description =
        "videotestsrc num-buffers=30 ! video/x-raw,format=I420,width=64,height=48,framerate=30/1 ! avimux name=mux"
        " ! filesink location=\"" +
        path +
        "\" audiotestsrc num-buffers=43 ! audioconvert"
        " ! audio/x-raw,format=S16LE,rate=44100,channels=2 ! mux.";
    GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
    ASSERT_NE(pipeline, nullptr);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* done = gst_bus_timed_pop_filtered(bus, 10 * GST_SECOND,
                                                  static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(GST_MESSAGE_TYPE(done), GST_MESSAGE_EOS);
    gst_message_unref(done);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
}

unsigned int count_top_level_windows(Display* display)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
    if (children)
        XFree(children);
    return count;
}

// A soundtrack file that also carries video plays its sound only: no picture
// and no window of its own.
TEST_F(SoundtrackPlayerTest, AVideoStreamInTheFileOpensNoWindow)
{
    vesk::VirtualDisplay display;
    std::string error;
    ASSERT_TRUE(display.start(error)) << error;
    Display* x = XOpenDisplay(nullptr);
    ASSERT_NE(x, nullptr);
    const unsigned int windows_before = count_top_level_windows(x);

    fs::current_path(folder_);
    write_test_video("Vesk.vhs");
    vesk::SoundtrackPlayer player;
    player.open("Vesk.vhs");
    ASSERT_TRUE(player.loaded());
    EXPECT_NEAR(player.duration(), 10'000'000, 400'000);
    player.play();
    // A tenth of a second played: three pictures of the video would have
    // been shown by now, in a window of their own.
    const vesk::testing::PlayerReading played =
        vesk::testing::wait_for_position_past(player, 1'000'000, std::chrono::steady_clock::now());
    EXPECT_GT(played.position, 1'000'000);
    XSync(x, False);
    EXPECT_EQ(count_top_level_windows(x), windows_before);
    player.release();
    XCloseDisplay(x);
}

}  // namespace
