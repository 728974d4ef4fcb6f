// The demo when its sound server fails: a private PulseAudio server
// (sound_server.h) killed while the music plays, or frozen before the demo
// starts. The run must go on to the music's end by itself, silently, with
// nothing printed but the --stats report, which says that the sound failed;
// and the window must answer Escape while the server does not answer.

#include "display_suite_test.h"
#include "sound_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include <signal.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using vesk::testing::ChildProcess;
using vesk::testing::DemoProcess;
using vesk::testing::SoundServer;

constexpr double kMusicSeconds = 198.0;

// The report's line on the sound output, after "sound: "; empty without one.
std::string sound_line(const std::string& report)
{
    const std::size_t at = report.find("\nsound: ");
    if (at == std::string::npos)
        return "";
    const std::size_t from = at + 8;
    return report.substr(from, report.find('\n', from) - from);
}

// True once a client of `server` plays into its sink (a stream that is not
// corked), before `deadline`.
bool wait_until_played_into(const SoundServer& server, DemoProcess& run, Clock::time_point deadline)
{
    while (Clock::now() < deadline && run.running()) {
        ChildProcess list({VESK_PACTL, "list", "sink-inputs"},
                          {.environment = server.client_environment(), .stdout_file = {}, .stderr_file = {}});
        if (list.wait(20s) == 0 && list.out().find("Corked: no") != std::string::npos)
            return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

struct Death {
    const char* name;
    int signal;
};

void PrintTo(const Death& value, std::ostream* out)
{
    *out << value.name;
}

class SoundServerDiesTest : public vesk::testing::DisplaySuiteTest, public ::testing::WithParamInterface<Death> {};

TEST_P(SoundServerDiesTest, TheRunEndsByItselfAtTheMusicsEndAndTheReportSaysTheSoundFailed)
{
    SoundServer server(VESK_PULSEAUDIO);
    ASSERT_TRUE(server.ready()) << "the sound server did not start:\n" << server.log();
    fs::create_symlink(VESK_SOUNDTRACK, folder_ / "Vesk.vhs");
    DemoProcess run(folder_, {"--stats", "--start", "190"}, display_name(), VESK_BINARY, server.client_environment());
    ASSERT_TRUE(wait_until_played_into(server, run, Clock::now() + vesk::testing::kDemoStartTimeout))
        << "the music never played into the server:\n"
        << run.err();
    // Into the music a little, as a server that dies mid-run would find it
    // (the null sink's clock starts a moment after the stream); nothing
    // below depends on how far.
    std::this_thread::sleep_for(2s);
    const auto died = Clock::now();
    server.end_with(GetParam().signal);

    const std::optional<int> status = run.wait(60s);
    ASSERT_TRUE(status) << "still running a minute after the server died, with 8 s of music left";
    const double after_death = std::chrono::duration<double>(run.ended() - died).count();
    EXPECT_EQ(*status, 0) << run.err();
    EXPECT_EQ(run.err(), "");

    std::printf("%s", run.out().c_str());
    const std::string line = sound_line(run.out());
    std::smatch m;
    ASSERT_TRUE(std::regex_match(
        line, m, std::regex(R"(the audio device \(pulsesink\) until ([\d.]+) s, then the silent clock: .+)")))
        << line;
    const double failed_at = std::stod(m[1]);
    EXPECT_GE(failed_at, 190.0);
    EXPECT_LT(failed_at, kMusicSeconds);
    // The silent clock went on from there in real time: the rest of the music
    // took its time (less a tenth of a second for the report's rounding).
    EXPECT_GE(after_death, kMusicSeconds - failed_at - 0.1) << "the run ended before the music's end";
    EXPECT_NE(run.out().find("\n    9 "), std::string::npos) << "scene 9 was shown";
}

INSTANTIATE_TEST_SUITE_P(Signals, SoundServerDiesTest,
                         ::testing::Values(Death{"SIGKILL", SIGKILL}, Death{"SIGTERM", SIGTERM}),
                         [](const ::testing::TestParamInfo<Death>& info) { return std::string(info.param.name); });

using FrozenSoundServerTest = vesk::testing::DisplaySuiteTest;

// A server that takes connections and answers none held the start for a
// minute, the window black and deaf to Escape: now the demo waits a few
// seconds for the sound at most.
TEST_F(FrozenSoundServerTest, TheWindowAnswersEscapeWithinAFewSeconds)
{
    SoundServer server(VESK_PULSEAUDIO);
    ASSERT_TRUE(server.ready()) << "the sound server did not start:\n" << server.log();
    ASSERT_TRUE(server.freeze());
    fs::create_symlink(VESK_SOUNDTRACK, folder_ / "Vesk.vhs");
    DemoProcess run(folder_, {}, display_name(), VESK_BINARY, server.client_environment());
    const Window window = x_->wait_for_window(run);
    ASSERT_NE(window, 0u) << run.err();
    const auto shown = Clock::now();
    // Escape, again and again, until the demo has ended: a press that comes
    // while the start-up is busy may be over before the frame loop looks.
    // The last presses may find the window gone, which the X server reports
    // as an error that is of no matter here.
    const XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const auto deadline = shown + 30s;
    while (run.running() && Clock::now() < deadline) {
        x_->press_escape(window);
        std::this_thread::sleep_for(100ms);
    }
    XSync(x_->display(), False);
    XSetErrorHandler(previous);
    const std::optional<int> status = run.wait(0ms);
    ASSERT_TRUE(status) << "still running 30 s after its window showed, Escape pressed all along";
    EXPECT_EQ(*status, 0) << run.err();
    std::printf("ended %.1f s after its window showed\n", std::chrono::duration<double>(run.ended() - shown).count());
}

TEST_F(FrozenSoundServerTest, WithStatsTheRunPlaysToTheEndSilently)
{
    SoundServer server(VESK_PULSEAUDIO);
    ASSERT_TRUE(server.ready()) << "the sound server did not start:\n" << server.log();
    ASSERT_TRUE(server.freeze());
    fs::create_symlink(VESK_SOUNDTRACK, folder_ / "Vesk.vhs");
    DemoProcess run(folder_, {"--stats", "--start", "194"}, display_name(), VESK_BINARY, server.client_environment());
    const std::optional<int> status = run.wait(vesk::testing::kDemoStartTimeout);
    ASSERT_TRUE(status) << "still running";
    EXPECT_EQ(*status, 0) << run.err();
    EXPECT_EQ(run.err(), "");
    std::printf("%s", run.out().c_str());
    EXPECT_EQ(sound_line(run.out()),
              "none: no audio output could start (the audio output did not answer within 3 s), the music's clock "
              "ran silently");
    EXPECT_NE(run.out().find("\n    9 "), std::string::npos) << "scene 9 was shown";
}

}  // namespace
