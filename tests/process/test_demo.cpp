// The demo binary itself, run on a private X display: how it ends and what it
// prints.

#include "demo_screen.h"
#include "display_suite_test.h"
#include "wav_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr auto kStartTimeout = vesk::testing::kDemoStartTimeout;

using vesk::testing::DemoProcess;
using Environment = std::vector<std::pair<std::string, std::string>>;

using vesk::testing::DisplaySuiteTest;

// One run of the demo in its own working directory, on the suite's display.
class DemoRun : public DemoProcess {
public:
    explicit DemoRun(const fs::path& folder, const Environment& environment = {}, const char* binary = VESK_BINARY)
        : DemoProcess(folder, {}, DisplaySuiteTest::display_name(), binary, environment)
    {
    }
};

class DemoTest : public DisplaySuiteTest {
protected:
    // The demo's window once it is on screen, or 0 if the run ended before.
    Window wait_for_window(DemoProcess& run) { return x_->wait_for_window(run); }
    // Whether the run has shown a frame in its window (false if it ended, or
    // showed none, before the start-up's deadline).
    bool wait_for_first_frame(DemoProcess& run, Window window)
    {
        const auto [width, height] = x_->size(window);
        return x_->wait_for_first_frame(run, window, {0, 0, width, height});
    }
    void press_escape(Window window) { x_->press_escape(window); }
    void request_close(Window window) { x_->request_close(window); }
};

TEST_F(DemoTest, EndsWithZeroWhenTheSoundtrackEnds)
{
    vesk::testing::write_test_wav((folder_ / "Vesk.vhs").string(), 2.0);
    DemoRun run(folder_);
    const std::optional<int> status = run.wait(kStartTimeout + std::chrono::seconds(30));
    ASSERT_TRUE(status) << "still running long after a 2-second soundtrack";
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(run.out(), "") << "a normal run prints nothing";
}

TEST_F(DemoTest, WithoutTheSoundtrackRunsOnUntilEscape)
{
    DemoRun run(folder_);
    const Window window = wait_for_window(run);
    ASSERT_NE(window, 0u) << run.err();
    ASSERT_TRUE(wait_for_first_frame(run, window)) << run.err();
    // In its frame loop, with no music to end it: it runs on.
    std::this_thread::sleep_for(std::chrono::seconds(4));
    ASSERT_TRUE(run.running()) << "without a soundtrack the demo shows scene 1 until told to stop";
    press_escape(window);
    const std::optional<int> status = run.wait(std::chrono::seconds(60));
    ASSERT_TRUE(status) << "Escape did not end the run";
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(run.out(), "");
}

// Escape pressed before the first frame: the frame loop is not entered. The
// demo is stopped the moment its window shows, with its start-up (every
// program compiled, every pass warmed up) still ahead of it; the key goes
// into its queue while it stands, and then it goes on. Its --stats report
// counts the frames it showed: none.
TEST_F(DemoTest, EscapeDuringStartUpEndsTheRunWithZero)
{
    DemoProcess run(folder_, {"--stats"}, display_name());
    const Window window = x_->wait_for_window(run, std::chrono::milliseconds(1));
    ASSERT_NE(window, 0u) << run.err();
    run.pause();
    press_escape(window);
    run.resume();
    const std::optional<int> status = run.wait(kStartTimeout);
    ASSERT_TRUE(status) << "Escape pressed while starting up did not end the run";
    EXPECT_EQ(*status, 0);
    const std::string out = run.out();
    EXPECT_NE(out.find("\nframes: 0;"), std::string::npos) << "frames were shown after Escape in start-up:\n" << out;
}

// The signals that end a run as Escape does.
constexpr int kStopSignals[] = {SIGINT, SIGTERM};

// Whether process `pid` still catches `number` (its handler is in place),
// from the mask of caught signals in /proc/PID/status.
bool catches(pid_t pid, int number)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (number - 1) & 1) != 0;
    return false;
}

// Ctrl-C (SIGINT) or SIGTERM in the middle of a run, the plain demo's and
// the live mode's: the run ends as with Escape, its report printed, status
// 0. Without a soundtrack nothing else would end it.
TEST_F(DemoTest, ASignalEndsTheRunAsEscapeDoesWithItsReport)
{
    struct Case {
        const char* mode;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {"the demo", {"--stats", "--start", "190"}},
        {"the live mode", {"--live", VESK_SHADER_SOURCE_DIR, "--stats"}},
    };
    for (const Case& c : cases)
        for (const int signal_number : kStopSignals) {
            SCOPED_TRACE(std::string(c.mode) + ", " + strsignal(signal_number));
            DemoProcess run(folder_, c.arguments, display_name());
            const Window window = wait_for_window(run);
            ASSERT_NE(window, 0u) << run.err();
            ASSERT_TRUE(wait_for_first_frame(run, window)) << run.err();
            run.signal(signal_number);
            const std::optional<int> status = run.wait(std::chrono::seconds(60));
            ASSERT_TRUE(status) << "the signal did not end the run";
            EXPECT_EQ(*status, 0);
            const std::string out = run.out();
            EXPECT_NE(out.find("scene  frames  median ms"), std::string::npos) << out;
            EXPECT_EQ(out.find("\nframes: 0;"), std::string::npos) << "the report shows no frames:\n" << out;
            EXPECT_NE(out.find("\nsound: "), std::string::npos) << out;
            EXPECT_EQ(run.err(), "");
        }
}

// A second signal ends the process at once, by that signal. The demo
// writes its report into a pipe that is already full, so that, the first
// signal taken (its handler gives way to the default action), it cannot
// end before the test lets it: the second signal finds it still there.
TEST_F(DemoTest, ASecondSignalEndsTheProcessAtOnce)
{
    for (const int first : kStopSignals) {
        SCOPED_TRACE(strsignal(first));
        // The run's standard output, stdout.txt in its folder, is that pipe.
        const fs::path folder = folder_ / std::to_string(first);
        fs::create_directory(folder);
        const fs::path pipe = folder / "stdout.txt";
        ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
        const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        const int filler = open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
        ASSERT_GE(filler, 0);
        const std::string block(4096, 'x');
        while (write(filler, block.data(), block.size()) > 0) {
        }
        ASSERT_EQ(errno, EAGAIN) << "the pipe is not full";
        close(filler);

        DemoProcess run(folder, {"--stats"}, display_name());
        const Window window = wait_for_window(run);
        ASSERT_NE(window, 0u) << run.err();
        ASSERT_TRUE(wait_for_first_frame(run, window)) << run.err();
        run.signal(first);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while ((catches(run.pid(), SIGINT) || catches(run.pid(), SIGTERM)) && run.running() &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(run.running()) << "the first signal ended the process";
        ASSERT_FALSE(catches(run.pid(), SIGINT) || catches(run.pid(), SIGTERM)) << "the first signal was not taken";
        run.signal(SIGINT);
        const std::optional<int> status = run.wait(std::chrono::seconds(60));
        close(reader);
        ASSERT_TRUE(status) << "the second signal did not end the process";
        EXPECT_EQ(*status, -SIGINT);
    }
}

// A signal during start-up, before the first frame: the frame loop is not
// entered, and the run ends as with Escape there. The demo is stopped the
// moment its window shows, its programs not yet compiled; the signal waits
// while it stands, and then it goes on.
TEST_F(DemoTest, ASignalDuringStartUpEndsTheRunBeforeItsFirstFrame)
{
    for (const int signal_number : kStopSignals) {
        SCOPED_TRACE(strsignal(signal_number));
        DemoProcess run(folder_, {"--stats"}, display_name());
        const Window window = x_->wait_for_window(run, std::chrono::milliseconds(1));
        ASSERT_NE(window, 0u) << run.err();
        run.pause();
        run.signal(signal_number);
        run.resume();
        const std::optional<int> status = run.wait(kStartTimeout);
        ASSERT_TRUE(status) << "a signal while starting up did not end the run";
        EXPECT_EQ(*status, 0);
        const std::string out = run.out();
        EXPECT_NE(out.find("\nframes: 0;"), std::string::npos) << "frames were shown after the signal:\n" << out;
    }
}

// --stats with a start at or past the music's end: nothing is played, and
// the report says so in a line instead of an empty table.
TEST_F(DemoTest, AStartPastTheEndReportsNothingToPlay)
{
    vesk::testing::write_test_wav((folder_ / "Vesk.vhs").string(), 2.0);
    DemoProcess run(folder_, {"--stats", "--start", "5"}, display_name());
    const std::optional<int> status = run.wait(kStartTimeout);
    ASSERT_TRUE(status) << "still running";
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(run.out(), "nothing to play: --start is past the music's end\n");
    EXPECT_EQ(run.err(), "");
}

TEST_F(DemoTest, ClosingTheWindowEndsTheRunWithZero)
{
    DemoRun run(folder_);
    const Window window = wait_for_window(run);
    ASSERT_NE(window, 0u) << run.err();
    ASSERT_TRUE(wait_for_first_frame(run, window)) << run.err();
    request_close(window);
    const std::optional<int> status = run.wait(std::chrono::seconds(60));
    ASSERT_TRUE(status) << "closing the window did not end the run";
    EXPECT_EQ(*status, 0);
}

TEST_F(DemoTest, WithoutAnOpenGL45CoreContextExitsWithMinusOneAndPrintsNothing)
{
    DemoRun run(folder_, {{"MESA_GL_VERSION_OVERRIDE", "4.1"}});
    const std::optional<int> status = run.wait(std::chrono::seconds(60));
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 255);
    EXPECT_EQ(run.out(), "");
    EXPECT_EQ(run.err(), "");
}

TEST_F(DemoTest, AFifoNamedLikeTheSoundtrackDoesNotHoldUpTheStart)
{
    ASSERT_EQ(mkfifo((folder_ / "Vesk.vhs").c_str(), 0600), 0);
    DemoRun run(folder_);
    const Window window = wait_for_window(run);
    ASSERT_NE(window, 0u) << run.err();
    // The player opens the soundtrack in start-up, before the first frame.
    const bool drawn = wait_for_first_frame(run, window);
    if (!drawn) {
        // A reader blocked on the FIFO would wait for ever: give it a writer.
        const int writer = open((folder_ / "Vesk.vhs").c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            close(writer);
    }
    ASSERT_TRUE(drawn) << "no frame: the start waited for the FIFO\n" << run.err();
    press_escape(window);
    const std::optional<int> status = run.wait(std::chrono::seconds(60));
    ASSERT_TRUE(status) << "Escape did not end the run";
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(run.out(), "");
}

// Start-up failures, provoked in a test build of the demo (see
// host/startup_faults.h). The shipped demo's start-up has no such switch.
TEST_F(DemoTest, StartUpFailuresArePrintedAndTheRunEndsWithZero)
{
    struct Case {
        const char* fault;
        bool soundtrack;      // a 2-second soundtrack, so that the run ends by itself
        const char* printed;  // standard output starts with this
        bool whole_output;    // ... and is exactly this
    };
    const Case cases[] = {
        {"shader", true, "Error when compiling fragment shader: ", false},
        {"model", true, "Can not open model\n", true},
        {"target", false, "ERROR::FB\n", true},  // ends at once, without a soundtrack too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        const fs::path folder = folder_ / c.fault;
        fs::create_directory(folder);
        if (c.soundtrack)
            vesk::testing::write_test_wav((folder / "Vesk.vhs").string(), 2.0);
        DemoRun run(folder, {{"VESK_FAULT", c.fault}}, VESK_FAULTS_BINARY);
        const std::optional<int> status = run.wait(kStartTimeout + std::chrono::seconds(30));
        ASSERT_TRUE(status) << "the run did not end by itself";
        EXPECT_EQ(*status, 0);
        const std::string out = run.out();
        if (c.whole_output)
            EXPECT_EQ(out, c.printed);
        else
            EXPECT_EQ(out.rfind(c.printed, 0), 0u) << out;
        EXPECT_EQ(run.err(), "");
    }
}

}  // namespace
