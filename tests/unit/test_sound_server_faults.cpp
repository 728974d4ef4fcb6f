// The soundtrack player when the sound server fails: a private PulseAudio
// server (sound_server.h) that dies while the music plays, by SIGKILL or by
// SIGTERM, or that is frozen (SIGSTOP) before the player opens. The music's
// clock must go on in real time from where it was, silently, to the end,
// and the player must say that its output failed. The tests have a process
// of their own: the frozen server leaves a connection waiting in GStreamer's
// sound plugin, which the other tests of the player must not meet.

#include "player_watch.h"
#include "sound_server.h"
#include "soundtrack_player.h"
#include "temp_folder.h"
#include "wav_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <signal.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using vesk::SoundOutput;
using vesk::testing::kPositionAheadOfWallTime;
using vesk::testing::PlayerReading;
using vesk::testing::SoundServer;
using vesk::testing::wait_for_position_past;

constexpr std::int64_t kTicksPerSecond = 10'000'000;

std::int64_t ticks_since(Clock::time_point since)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - since).count() / 100;
}

// This process's environment points the player at `server` while the test
// runs, as the demo's would; the variables are restored afterwards.
class ClientOf {
public:
    explicit ClientOf(const SoundServer& server)
    {
        for (const auto& [name, value] : server.client_environment()) {
            const char* old = std::getenv(name.c_str());
            saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
            setenv(name.c_str(), value.c_str(), 1);
        }
    }
    ~ClientOf()
    {
        for (const auto& [name, value] : saved_)
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    }
    ClientOf(const ClientOf&) = delete;
    ClientOf& operator=(const ClientOf&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Polls the position until it reaches the duration; the last position read.
std::int64_t play_out(vesk::SoundtrackPlayer& player, std::chrono::seconds limit)
{
    const auto deadline = Clock::now() + limit;
    std::int64_t position = player.position();
    while (position < player.duration() && Clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
        position = player.position();
    }
    return position;
}

struct Death {
    const char* name;
    int signal;
};

void PrintTo(const Death& value, std::ostream* out)
{
    *out << value.name;
}

using SoundServerRateTest = vesk::testing::TempFolderTest;

class SoundServerDeathTest : public vesk::testing::TempFolderTest, public ::testing::WithParamInterface<Death> {};

TEST_P(SoundServerDeathTest, TheMusicsClockGoesOnSilentlyFromWhereItWasToTheEnd)
{
    SoundServer server(VESK_PULSEAUDIO);
    ASSERT_TRUE(server.ready()) << "the sound server did not start:\n" << server.log();
    const ClientOf client(server);
    fs::current_path(folder_);
    vesk::testing::write_test_wav("Vesk.vhs", 4.0);
    vesk::SoundtrackPlayer player;
    player.open("Vesk.vhs");
    ASSERT_TRUE(player.loaded());
    ASSERT_EQ(player.output(), SoundOutput::Device);
    ASSERT_EQ(player.output_name(), "pulsesink");

    player.play();
    // The null sink takes a moment to start counting.
    const PlayerReading playing = wait_for_position_past(player, kTicksPerSecond / 2, Clock::now());
    ASSERT_GT(playing.position, kTicksPerSecond / 2) << "the music did not play through the server";

    const std::int64_t reached = player.position();
    const auto died = Clock::now();
    server.end_with(GetParam().signal);

    // The player notices on the next reads of the position.
    const auto deadline = Clock::now() + 20s;
    std::int64_t first = player.position();
    while (player.output() != SoundOutput::Failed && Clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
        first = player.position();
    }
    ASSERT_EQ(player.output(), SoundOutput::Failed) << "still " << static_cast<int>(player.output()) << ", position "
                                                    << first << " (" << reached << " when the server died)";
    const auto noticed = Clock::now();
    EXPECT_FALSE(player.output_error().empty());
    EXPECT_EQ(player.output_name(), "pulsesink") << "the output that failed";
    EXPECT_GE(player.failed_at(), reached);
    EXPECT_LE(player.failed_at(), reached + ticks_since(died) + kPositionAheadOfWallTime);

    // From there on the silent clock: no jump, then real time.
    EXPECT_GE(first, player.failed_at());
    EXPECT_LE(first, player.failed_at() + ticks_since(died) + kPositionAheadOfWallTime);
    const PlayerReading on = wait_for_position_past(player, player.failed_at() + kTicksPerSecond, noticed);
    EXPECT_GT(on.position, player.failed_at() + kTicksPerSecond) << "the music's clock stood still";
    EXPECT_LE(on.position, player.failed_at() + ticks_since(died) + kPositionAheadOfWallTime)
        << "faster than real time";

    EXPECT_EQ(play_out(player, 20s), player.duration()) << "the music's end, which ends the demo";
    EXPECT_EQ(player.output(), SoundOutput::Failed);
    player.stop();
    player.release();
    EXPECT_EQ(player.output(), SoundOutput::NotLoaded);
    EXPECT_EQ(player.failed_at(), -1);
}

INSTANTIATE_TEST_SUITE_P(Signals, SoundServerDeathTest,
                         ::testing::Values(Death{"SIGKILL", SIGKILL}, Death{"SIGTERM", SIGTERM}),
                         [](const ::testing::TestParamInfo<Death>& info) { return std::string(info.param.name); });

// The live mode's half speed through a sound server: the stream plays at
// the rate, a seek keeps it, and a server killed then hands over to the
// silent clock at the same rate from where the music was.
TEST_F(SoundServerRateTest, HalfSpeedPlaysThroughTheServerAndTheSilentClockKeepsItWhenTheServerDies)
{
    SoundServer server(VESK_PULSEAUDIO);
    ASSERT_TRUE(server.ready()) << "the sound server did not start:\n" << server.log();
    const ClientOf client(server);
    fs::current_path(folder_);
    vesk::testing::write_test_wav("Vesk.vhs", 30.0);
    vesk::SoundtrackPlayer player;
    player.open("Vesk.vhs");
    ASSERT_TRUE(player.loaded());
    ASSERT_EQ(player.output(), SoundOutput::Device);

    player.play();
    ASSERT_GT(wait_for_position_past(player, kTicksPerSecond / 4, Clock::now()).position, kTicksPerSecond / 4)
        << "the music did not play through the server";
    ASSERT_TRUE(player.set_rate(0.5));
    EXPECT_NEAR(vesk::testing::measured_rate(player, kTicksPerSecond), 0.5, 0.2) << "through the server";
    player.seek(10 * kTicksPerSecond);
    EXPECT_NEAR(vesk::testing::measured_rate(player, kTicksPerSecond), 0.5, 0.2) << "a seek keeps the rate";
    ASSERT_EQ(player.output(), SoundOutput::Device);

    const std::int64_t reached = player.position();
    const auto died = Clock::now();
    server.end_with(SIGKILL);
    const auto deadline = Clock::now() + 20s;
    while (player.output() != SoundOutput::Failed && Clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
        player.position();
    }
    ASSERT_EQ(player.output(), SoundOutput::Failed);
    EXPECT_GE(player.failed_at(), reached);
    EXPECT_LE(player.failed_at(), reached + ticks_since(died) + kPositionAheadOfWallTime);
    EXPECT_NEAR(vesk::testing::measured_rate(player, kTicksPerSecond), 0.5, 0.2) << "the silent clock at half speed";
    EXPECT_TRUE(player.set_rate(1.0));
    EXPECT_NEAR(vesk::testing::measured_rate(player, kTicksPerSecond), 1.0, 0.4) << "and at full speed again";
}

// A server frozen once the player has opened answers neither play() nor
// the stream it had: play() returns within moments, the position stands
// still for a few seconds at most, and the music's clock then goes on
// silently to the end; stop() and release() do not wait for the server.
struct Freeze {
    const char* name;
    bool while_playing;  // or before play()
};

void PrintTo(const Freeze& value, std::ostream* out)
{
    *out << value.name;
}

class FrozenMidwayTest : public vesk::testing::TempFolderTest, public ::testing::WithParamInterface<Freeze> {};

TEST_P(FrozenMidwayTest, TheMusicsClockGoesOnSilentlyAfterAFewSeconds)
{
    SoundServer server(VESK_PULSEAUDIO);
    ASSERT_TRUE(server.ready()) << "the sound server did not start:\n" << server.log();
    const ClientOf client(server);
    fs::current_path(folder_);
    vesk::testing::write_test_wav("Vesk.vhs", 12.0);
    vesk::SoundtrackPlayer player;
    player.open("Vesk.vhs");
    ASSERT_TRUE(player.loaded());
    ASSERT_EQ(player.output(), SoundOutput::Device);

    if (GetParam().while_playing) {
        player.play();
        const PlayerReading playing = wait_for_position_past(player, kTicksPerSecond / 2, Clock::now());
        ASSERT_GT(playing.position, kTicksPerSecond / 2) << "the music did not play through the server";
        ASSERT_TRUE(server.freeze());
    } else {
        ASSERT_TRUE(server.freeze());
        const auto asked = Clock::now();
        player.play();
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - asked).count(), 1.0) << "play() waited";
    }
    const auto frozen = Clock::now();

    const auto deadline = Clock::now() + 30s;
    while (player.output() != SoundOutput::Failed && Clock::now() < deadline) {
        const auto asked = Clock::now();
        player.position();
        ASSERT_LT(std::chrono::duration<double>(Clock::now() - asked).count(), 0.5) << "position() waited";
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(player.output(), SoundOutput::Failed) << "the position stood still for 30 s";
    const auto noticed = Clock::now();
    EXPECT_LT(std::chrono::duration<double>(noticed - frozen).count(), 15.0);
    EXPECT_NE(player.output_error(), "");
    const PlayerReading on = wait_for_position_past(player, player.failed_at() + kTicksPerSecond, noticed);
    EXPECT_GT(on.position, player.failed_at() + kTicksPerSecond) << "the music's clock stood still";
    EXPECT_LE(on.position, player.failed_at() + on.elapsed + kPositionAheadOfWallTime) << "faster than real time";

    const auto stopping = Clock::now();
    player.stop();
    player.release();
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - stopping).count(), 5.0) << "stop() and release()";
}

INSTANTIATE_TEST_SUITE_P(Moments, FrozenMidwayTest,
                         ::testing::Values(Freeze{"WhilePlaying", true}, Freeze{"BeforePlay", false}),
                         [](const ::testing::TestParamInfo<Freeze>& info) { return std::string(info.param.name); });

// A server frozen before the player opens takes connections that nothing
// answers: the player waits a few seconds for it at most, then keeps the
// music's clock silently. The sound plugin's connection waits on in the
// background until the server is thawed at the test's end.
using FrozenSoundServerTest = vesk::testing::TempFolderTest;

TEST_F(FrozenSoundServerTest, OpeningWaitsAFewSecondsAtMostAndTheMusicPlaysSilently)
{
    SoundServer server(VESK_PULSEAUDIO);
    ASSERT_TRUE(server.ready()) << "the sound server did not start:\n" << server.log();
    const ClientOf client(server);
    fs::current_path(folder_);
    vesk::testing::write_test_wav("Vesk.vhs", 2.0);
    ASSERT_TRUE(server.freeze());

    vesk::SoundtrackPlayer player;
    const auto opening = Clock::now();
    std::future<void> opened = std::async(std::launch::async, [&] { player.open("Vesk.vhs"); });
    const bool in_time = opened.wait_for(15s) == std::future_status::ready;
    const double open_seconds = std::chrono::duration<double>(Clock::now() - opening).count();
    if (!in_time) {
        server.end_with(SIGTERM);  // thaws it too; the open then ends
        opened.wait();
        FAIL() << "open() still waited for the frozen server after " << open_seconds << " s";
    }
    std::printf("open() took %.2f s\n", open_seconds);
    ASSERT_TRUE(player.loaded());
    EXPECT_EQ(player.output(), SoundOutput::SilentClock);
    EXPECT_NE(player.output_error(), "") << "why no output started";

    const auto played = Clock::now();
    player.play();
    const PlayerReading on = wait_for_position_past(player, kTicksPerSecond / 2, played);
    EXPECT_GT(on.position, kTicksPerSecond / 2);
    EXPECT_LE(on.position, on.elapsed + kPositionAheadOfWallTime);
    EXPECT_EQ(play_out(player, 20s), player.duration());

    const auto stopping = Clock::now();
    player.stop();
    player.release();
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - stopping).count(), 5.0) << "stop() and release()";
}

}  // namespace
