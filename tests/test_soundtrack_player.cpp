// The soundtrack player on this platform's media framework.

#include "soundtrack_player.h"
#include "timeline.h"
#include "wav_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Gives each test an empty folder of its own and puts the working directory back afterwards. SetUp
// does not enter the folder; a test that opens files by relative name does so itself.
class SoundtrackPlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test runs going on at the same time apart. The "%20" would turn
        // into a space if the path were ever decoded as a URL, and the file would then not be
        // found.
        folder_ = fs::temp_directory_path() / ("vesk player " + std::to_string(getpid()) + " #1 %20");
        fs::create_directories(folder_);
        previous_ = fs::current_path();
    }
    void TearDown() override
    {
        // Leave the folder before deleting it: otherwise the process would stand in a removed
        // directory, and the next SetUp could not read its current path.
        fs::current_path(previous_);
        fs::remove_all(folder_);
    }
    fs::path folder_;
    fs::path previous_;
};

TEST_F(SoundtrackPlayerTest, AMissingFileLeavesThePlayerEmptyAndQuiet)
{
    fs::current_path(folder_);
    vesk::SoundtrackPlayer player;
    testing::internal::CaptureStdout();
    player.open("Vesk.vhs");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(player.loaded());
    // -1 means no soundtrack, as distinct from 0, a loaded one standing at its start.
    EXPECT_EQ(player.position(), -1);
    EXPECT_EQ(player.duration(), 0);
    player.play();  // nothing to play
    player.stop();
    EXPECT_EQ(player.position(), -1);
}

TEST_F(SoundtrackPlayerTest, AFileThatIsNoSoundIsNotLoaded)
{
    fs::current_path(folder_);
    { std::ofstream("Vesk.vhs") << "not a sound file at all"; }
    vesk::SoundtrackPlayer player;
    player.open("Vesk.vhs");
    EXPECT_FALSE(player.loaded());
    EXPECT_EQ(player.position(), -1);
    EXPECT_EQ(player.duration(), 0);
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
// name holds a space, '#' and '%'.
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

    player.play();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::int64_t moving = player.position();
    // The sleep of 500 ms is 5,000,000 units; asking for more than 1,000,000 (0.1 s) leaves about
    // 0.4 s for playback to start.
    EXPECT_GT(moving, 1'000'000) << "the music's clock runs once playing, with or without an audio output";
    EXPECT_LT(moving, player.duration());

    // Played out: the position reaches the duration, which ends the demo.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // If the position stalls, the deadline ends the loop and the check below fails instead of the
    // test hanging.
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
    // 1.0 s is 10,000,000 units and short.wav would give about 5,000,000, so the tolerance of 1000
    // (0.1 ms) tells which file is loaded.
    EXPECT_NEAR(player.duration(), 10'000'000, 1000);
}

}  // namespace
