// The tests' process runner (tests/support/child_process.h), on the shell
// and the system's small programs: what the child is given (arguments,
// environment, working directory, streams, limits, processors, a process
// group), how its end is reported, and that waiting, freezing and ending it
// never depend on how fast the machine is.

#include "child_process.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vesk::testing::ChildProcess;
using vesk::testing::ChildSetup;

constexpr auto kDeadline = 30s;

// The state letter of `pid` in /proc ('R', 'S', 'T' stopped, 'Z' ended but
// not reaped), or 0 when there is no such process.
char state_of(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return 0;
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : 0;
}

bool alive(pid_t pid)
{
    const char state = state_of(pid);
    return state != 0 && state != 'Z';
}

// Polls `holds` until it is true or the deadline passes.
template <typename Condition>
bool eventually(Condition holds)
{
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (!holds()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// The number a program wrote into `file`, once it has written a whole line.
pid_t pid_written_to(const fs::path& file)
{
    std::string text;
    eventually([&] {
        text = vesk::testing::read_text(file);
        return !text.empty() && text.back() == '\n';
    });
    return text.empty() ? 0 : std::stoi(text);
}

using ChildProcessTest = vesk::testing::TempFolderTest;

TEST_F(ChildProcessTest, TheChildGetsItsArgumentsEnvironmentAndWorkingDirectory)
{
    setenv("VESK_CHILD_KEPT", "from the test", 1);
    setenv("VESK_CHILD_REPLACED", "from the test", 1);
    setenv("VESK_CHILD_REMOVED", "from the test", 1);
    fs::create_directories(folder_ / "work here");
    ChildProcess run({"/bin/sh", "-c",
                      "printf '%s|%s|%s|%s|%s|%s' \"$1\" \"$#\" \"$VESK_CHILD_KEPT\" \"$VESK_CHILD_REPLACED\" "
                      "\"${VESK_CHILD_REMOVED-unset}\" \"$(pwd -P)\"",
                      "sh", "one argument, with spaces"},
                     {.environment = {{"VESK_CHILD_REPLACED", "first"}, {"VESK_CHILD_REPLACED", "for the child"}},
                      .unset_environment = {"VESK_CHILD_REMOVED"},
                      .working_directory = folder_ / "work here"});
    ASSERT_TRUE(run.started()) << run.err();
    EXPECT_EQ(run.wait(kDeadline), std::optional<int>(0)) << run.err();
    EXPECT_EQ(run.out(), "one argument, with spaces|1|from the test|for the child|unset|" +
                             fs::canonical(folder_ / "work here").string());
    EXPECT_EQ(run.err(), "");
    unsetenv("VESK_CHILD_KEPT");
    unsetenv("VESK_CHILD_REPLACED");
    unsetenv("VESK_CHILD_REMOVED");
}

TEST_F(ChildProcessTest, TheStreamsComeFromAndGoToTheFilesGivenOrOnesOfItsOwn)
{
    std::ofstream(folder_ / "input.txt") << "read from the file\n";
    {
        ChildProcess run({"/bin/sh", "-c", "cat; echo to-error >&2"},
                         {.stdin_file = folder_ / "input.txt", .stderr_file = folder_ / "errors.txt"});
        ASSERT_EQ(run.wait(kDeadline), std::optional<int>(0)) << run.err();
        EXPECT_EQ(run.out(), "read from the file\n");
        EXPECT_EQ(vesk::testing::read_text(folder_ / "errors.txt"), "to-error\n");
        EXPECT_EQ(run.err(), "to-error\n");
    }
    fs::path kept;
    {
        // Without a file given: standard input is /dev/null, and the output
        // is kept until the object goes.
        ChildProcess run({"/bin/sh", "-c", "cat; echo done"});
        ASSERT_EQ(run.wait(kDeadline), std::optional<int>(0)) << run.err();
        EXPECT_EQ(run.out(), "done\n");
        kept = run.out_file();
        EXPECT_TRUE(fs::exists(kept));
    }
    EXPECT_FALSE(fs::exists(kept)) << "the kept output outlives the process object";
}

TEST_F(ChildProcessTest, TheStatusIsTheExitCodeOrMinusTheSignal)
{
    struct Case {
        const char* script;
        int status;
    };
    const Case cases[] = {
        {"exit 0", 0},
        {"exit 3", 3},
        {"kill -TERM $$", -SIGTERM},
        {"kill -KILL $$", -SIGKILL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ChildProcess run({"/bin/sh", "-c", c.script});
        EXPECT_EQ(run.wait(), c.status);
        EXPECT_EQ(run.wait(0ms), std::optional<int>(c.status)) << "the status stays";
        EXPECT_FALSE(run.running());
    }
}

TEST_F(ChildProcessTest, AProgramThatCannotStartEndsWith127AndSaysWhy)
{
    struct Case {
        std::vector<std::string> command;
        ChildSetup setup;
        std::string says;
    };
    const Case cases[] = {
        {{(folder_ / "no such program").string()}, {}, "No such file or directory"},
        {{folder_.string()}, {}, "Permission denied"},  // a folder
        {{"/bin/true"}, {.working_directory = folder_ / "missing"}, "No such file or directory"},
        {{"/bin/true"}, {.stdin_file = folder_ / "missing.txt"}, "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command[0]);
        ChildProcess run(c.command, c.setup);
        EXPECT_FALSE(run.started());
        EXPECT_EQ(run.wait(kDeadline), std::optional<int>(127));
        const std::string err = run.err();
        EXPECT_NE(err.find("cannot run " + c.command[0] + ": " + c.says), std::string::npos) << err;
    }
}

// The child waits for a file that only the test makes: it provably runs on
// until then, however slow or fast the machine is.
TEST_F(ChildProcessTest, AWaitWithADeadlineReturnsNothingWhileTheChildRunsOn)
{
    const fs::path released = folder_ / "released";
    ChildProcess run(
        {"/bin/sh", "-c", "while [ ! -e \"$1\" ]; do sleep 0.02; done; exit 5", "sh", released.string()});
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(run.wait(200ms), std::nullopt);
    EXPECT_GE(std::chrono::steady_clock::now() - asked, 200ms) << "the wait returned before its deadline";
    EXPECT_TRUE(run.running());
    std::ofstream(released).close();
    EXPECT_EQ(run.wait(kDeadline), std::optional<int>(5));
    EXPECT_GE(run.ended(), asked);
    EXPECT_LE(run.ended(), std::chrono::steady_clock::now());
}

TEST_F(ChildProcessTest, PauseFreezesTheChildUntilResumed)
{
    ChildProcess run({"/bin/sh", "-c", "while :; do sleep 0.02; done"});
    ASSERT_TRUE(run.pause());
    EXPECT_EQ(state_of(run.pid()), 'T');
    run.resume();
    EXPECT_TRUE(eventually([&] { return state_of(run.pid()) != 'T'; }));
    EXPECT_TRUE(run.running());
    // A stopped child still takes the end signal.
    ASSERT_TRUE(run.pause());
    EXPECT_EQ(run.end(), -SIGKILL);
    EXPECT_FALSE(run.pause()) << "an ended child cannot be paused";
}

TEST_F(ChildProcessTest, TheEndSignalIsWhatTheDestructorSends)
{
    // The shell reports the signal it was ended by, then ends with 0.
    const fs::path report = folder_ / "report";
    const fs::path ready = folder_ / "ready";
    {
        ChildProcess run(
            {"/bin/sh", "-c", "trap 'echo TERM > \"$1\"; exit 0' TERM; touch \"$2\"; while :; do sleep 0.02; done",
             "sh", report.string(), ready.string()},
            {.end_signal = SIGTERM});
        ASSERT_TRUE(eventually([&] { return fs::exists(ready); })) << run.err();
    }
    EXPECT_EQ(vesk::testing::read_text(report), "TERM\n") << "the child was not asked to end with SIGTERM";
}

// A shell that starts a grandchild: with a group of its own, the whole tree
// goes with the child; without, the grandchild outlives it.
TEST_F(ChildProcessTest, WithItsOwnProcessGroupTheWholeTreeEnds)
{
    for (const bool own_group : {true, false}) {
        SCOPED_TRACE(own_group ? "own group" : "the test's group");
        const fs::path written = folder_ / (own_group ? "own" : "shared");
        pid_t grandchild = 0;
        {
            ChildProcess run({"/bin/sh", "-c", "sleep 1000 & echo $! > \"$1\"; wait", "sh", written.string()},
                             {.own_process_group = own_group});
            grandchild = pid_written_to(written);
            ASSERT_GT(grandchild, 0) << run.err();
            EXPECT_EQ(getpgid(run.pid()) == run.pid(), own_group);
            EXPECT_EQ(getpgid(grandchild) == getpgid(getpid()), !own_group);
        }
        if (own_group) {
            EXPECT_TRUE(eventually([&] { return !alive(grandchild); })) << "the grandchild outlived its group";
        } else {
            EXPECT_TRUE(alive(grandchild)) << "without a group, only the child was ended";
        }
        if (alive(grandchild))
            kill(grandchild, SIGKILL);
    }
}

TEST_F(ChildProcessTest, AFileSizeLimitMakesWritesPastItFail)
{
    ChildProcess run({"/bin/sh", "-c", "head -c 5000 /dev/zero > big"},
                     {.working_directory = folder_, .limits = {{RLIMIT_FSIZE, 1000}}});
    const int status = run.wait();
    EXPECT_GT(status, 0) << "the write past the limit did not fail";
    EXPECT_NE(run.err().find("File too large"), std::string::npos) << run.err();
    EXPECT_EQ(fs::file_size(folder_ / "big"), 1000u);
}

TEST_F(ChildProcessTest, TheChildRunsOnTheProcessorsGiven)
{
    const std::vector<int> all = vesk::testing::allowed_cpus();
    ASSERT_FALSE(all.empty());
    ChildProcess run({"/bin/grep", "Cpus_allowed_list", "/proc/self/status"}, {.cpus = {all.back()}});
    ASSERT_EQ(run.wait(kDeadline), std::optional<int>(0)) << run.err();
    EXPECT_EQ(run.out(), "Cpus_allowed_list:\t" + std::to_string(all.back()) + "\n");
}

// A process of the test's (forked here) starts a child that is to get
// SIGTERM when that process dies, and then dies without ending it.
TEST_F(ChildProcessTest, TheParentDeathSignalEndsTheChildWithTheTestsProcess)
{
    const fs::path written = folder_ / "child";
    const pid_t middle = fork();
    if (middle == 0) {
        ChildProcess* run = new ChildProcess(
            {"/bin/sh", "-c", "echo $$ > \"$1\"; while :; do sleep 0.02; done", "sh", written.string()},
            {.parent_death_signal = SIGTERM});
        pid_written_to(written);
        _exit(run->started() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(middle, &status, 0), middle);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const pid_t child = pid_written_to(written);
    ASSERT_GT(child, 0);
    EXPECT_TRUE(eventually([&] { return !alive(child); })) << "the child outlived the process that started it";
    if (alive(child))
        kill(child, SIGKILL);
}

}  // namespace
