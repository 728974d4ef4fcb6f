// The demo binary itself, run on a private X display: how it ends and what it
// prints.

#include "demo_screen.h"
#include "display_suite_test.h"
#include "wav_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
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
