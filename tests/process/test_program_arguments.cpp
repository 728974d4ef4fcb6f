// --version and --help of the demo, the capture tool and the synth, and the
// synth refusing any other argument that starts with '-' (it once took
// "--version" for the name of the file to write). Each run has no X display:
// none of these may open a window.

#include "child_process.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vesk::testing::ChildProcess;

// The version and help tests build the expected first line from `name`, while `path` is only used
// to start the binary.
struct Program {
    const char* name;  // as it prints itself
    const char* path;
};

// The version and help tests loop over this table, so a row added here is held to both.
const Program kPrograms[] = {
    {"vesk", VESK_BINARY},
    {"vesk-capture", VESK_CAPTURE_BINARY},
    {"vesk-synth", VESK_SYNTH_BINARY},
};

class ProgramArgumentsTest : public vesk::testing::TempFolderTest {
protected:
    struct Outcome {
        int status = -1;
        std::string out;
        std::string err;
    };

    // Runs `program` with `arguments` in the test's folder, without a display.
    Outcome run(const char* program, const std::vector<std::string>& arguments)
    {
        std::vector<std::string> command = {program};
        command.insert(command.end(), arguments.begin(), arguments.end());
        // With both display variables unset, a run cannot reach the desktop the tests are started
        // from. The working directory makes a file written under a relative name land where
        // folder_is_empty() looks.
        ChildProcess child(command,
                           {.unset_environment = {"DISPLAY", "WAYLAND_DISPLAY"}, .working_directory = folder_});
        const std::optional<int> status = child.wait(std::chrono::seconds(60));
        // A run with no status after 60 s yields -1000, which equals neither the 0 nor the 2 the
        // tests expect, so the status check fails instead of reading an empty optional.
        return {status ? *status : -1000, child.out(), child.err()};
    }

    // Holds only while a test puts nothing of its own in the folder. The runs of one test share
    // it, so a file left by one also fails the checks after it.
    bool folder_is_empty() const { return fs::is_empty(folder_); }
};

TEST_F(ProgramArgumentsTest, VersionPrintsTheNameAndTheVersionAlone)
{
    for (const Program& program : kPrograms) {
        SCOPED_TRACE(program.name);
        const Outcome outcome = run(program.path, {"--version"});
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.out, std::string(program.name) + " " + VESK_VERSION + "\n");
        EXPECT_EQ(outcome.err, "");
        EXPECT_TRUE(folder_is_empty()) << "--version wrote a file";
    }
}

TEST_F(ProgramArgumentsTest, HelpStartsWithTheVersionAndNamesTheVersionOption)
{
    for (const Program& program : kPrograms) {
        for (const char* help : {"--help", "-h"}) {
            SCOPED_TRACE(std::string(program.name) + " " + help);
            const Outcome outcome = run(program.path, {help});
            EXPECT_EQ(outcome.status, 0);
            const std::string first_line = std::string(program.name) + " " + VESK_VERSION + "\n";
            // rfind with position 0 can match only at the very start, so this is a prefix test.
            EXPECT_EQ(outcome.out.rfind(first_line, 0), 0u) << outcome.out;
            EXPECT_NE(outcome.out.find("--version"), std::string::npos) << outcome.out;
            EXPECT_NE(outcome.out.find("--help"), std::string::npos) << outcome.out;
            EXPECT_GT(outcome.out.size(), first_line.size() + 100) << "more than the version: " << outcome.out;
            EXPECT_EQ(outcome.err, "");
            EXPECT_TRUE(folder_is_empty()) << "--help wrote a file";
        }
    }
}

TEST_F(ProgramArgumentsTest, SynthRefusesOtherDashArgumentsAndWritesNothing)
{
    // The last two cases hold a usable file name too: neither a path before the bad argument nor a
    // "--" before the path may lead to a written file.
    const std::vector<std::vector<std::string>> cases = {
        {"--versoin"}, {"-v"}, {"-"}, {"--output=music.wav"}, {"music.wav", "--quiet"}, {"--", "music.wav"},
    };
    for (const std::vector<std::string>& arguments : cases) {
        SCOPED_TRACE(arguments.front() + (arguments.size() > 1 ? " " + arguments.back() : ""));
        const Outcome outcome = run(VESK_SYNTH_BINARY, arguments);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err.rfind("vesk-synth: ", 0), 0u) << outcome.err;
        // Must come before the newline check: on empty text find gives npos and size() - 1 wraps
        // to the same value, so that check would pass.
        ASSERT_FALSE(outcome.err.empty());
        EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << "exactly one line: " << outcome.err;
        EXPECT_TRUE(folder_is_empty()) << "a refused argument wrote a file";
    }
}

TEST_F(ProgramArgumentsTest, SynthStillTakesMoreThanOnePathAsAnError)
{
    // Neither name starts with '-', so it is the number of paths that is refused here.
    const Outcome outcome = run(VESK_SYNTH_BINARY, {"one.wav", "two.wav"});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_NE(outcome.err.find("usage: vesk-synth"), std::string::npos) << outcome.err;
    EXPECT_TRUE(folder_is_empty());
}

}  // namespace
