// The command lines of both programs, run as processes: what a person reads
// after a bad argument (one line in the program's words, status 2, before
// anything opens) and --help, which fits a terminal of 80 columns.

#include "child_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using vesk::testing::ChildProcess;

struct Outcome {
    // Placeholder until run() fills in all three fields; -1 matches neither status the tests
    // accept, 0 or 2.
    int status = -1;
    std::string out;
    std::string err;
};

// The program with `arguments`, without a display: a window or a context
// opened by mistake fails at once instead of rendering.
Outcome run(const char* program, const std::vector<std::string>& arguments)
{
    std::vector<std::string> command{program};
    command.insert(command.end(), arguments.begin(), arguments.end());
    ChildProcess child(command, {.unset_environment = {"DISPLAY", "WAYLAND_DISPLAY"}});
    // The wait comes before the two output reads below, so the text compared is what the child had
    // written by the end of the wait, at most 60 seconds.
    const std::optional<int> status = child.wait(std::chrono::seconds(60));
    // When wait() yields no status, -1000 stands in for it. No test expects that value, so such a
    // run fails the status check instead of stopping the test, and the captured text is still
    // compared.
    return {status.value_or(-1000), child.out(), child.err()};
}

// The arguments as one line for the failure trace, each with a space before it so that the result
// can follow the program's name directly. Only the trace is shortened: run() gets the arguments
// whole.
std::string shown(const std::vector<std::string>& arguments)
{
    std::string text;
    // An argument of 40 bytes stays whole, while one of 41 becomes its first 40 and three dots.
    // This keeps the 40000-byte cases from flooding a failure report. The parentheses are needed
    // because + binds tighter than ?:.
    for (const std::string& argument : arguments)
        text += " " + (argument.size() > 40 ? argument.substr(0, 40) + "..." : argument);
    return text;
}

TEST(CommandLines, BadArgumentsGetOneLineInTheProgramsWords)
{
    // The lengths built here reappear in the expected messages, so change them together: "/" +
    // huge is 40001 bytes, and huge_path is 5 + 40000 + 4 = 40009. long_name is 259 bytes, well
    // under the 4096 allowed for a value, so the limit it meets is the one on the file name, 250 +
    // 4 = 254 bytes against 242.
    const std::string huge(40000, '9');
    const std::string huge_path = "/tmp/" + std::string(40000, 'p') + ".png";
    const std::string long_name = "/tmp/" + std::string(250, 'n') + ".png";
    struct Case {
        const char* program;
        std::vector<std::string> arguments;
        // Compared exactly, final newline included, so a second line or a changed word fails the
        // case.
        std::string message;  // the whole of standard error
    };
    // The joined (--start=V) and separate (--start V) spellings must give the same message, and -o
    // is reported as --output. Values with control characters are not quoted back, unlike those
    // with stray spaces. In the escape case, \x1b ends at the bracket because that is no hex
    // digit.
    const Case cases[] = {
        {VESK_BINARY, {"--start"}, "vesk: --start needs a value (seconds, 0 to 3600)\n"},
        {VESK_BINARY, {"--start", "--stats"}, "vesk: --start needs a value (seconds, 0 to 3600)\n"},
        {VESK_BINARY, {"--stats=abc"}, "vesk: --stats takes no value\n"},
        {VESK_BINARY, {"--stats=1"}, "vesk: --stats takes no value\n"},
        {VESK_BINARY, {"--frob"}, "vesk: unknown option --frob (see vesk --help)\n"},
        {VESK_BINARY, {"61"}, "vesk: unexpected argument '61' (see vesk --help)\n"},
        {VESK_BINARY, {"--start", "abc"}, "vesk: --start needs a number of seconds, not 'abc'\n"},
        {VESK_BINARY, {"--start", " 5"}, "vesk: --start needs a number of seconds, not ' 5'\n"},
        {VESK_BINARY, {"--start", "5 "}, "vesk: --start needs a number of seconds, not '5 '\n"},
        {VESK_BINARY, {"--start=" + huge}, "vesk: --start's value is 40000 bytes long, at most 4096\n"},
        {VESK_BINARY, {"--start", huge}, "vesk: --start's value is 40000 bytes long, at most 4096\n"},
        {VESK_BINARY, {"--live", "/" + huge}, "vesk: --live's value is 40001 bytes long, at most 4096\n"},
        {VESK_BINARY, {huge}, "vesk: an argument 40000 bytes long is too long, at most 4096\n"},
        {VESK_BINARY, {"--window", "1280x720\n"}, "vesk: --window's value holds a control character\n"},
        {VESK_BINARY,
         {"--window= 1280x720"},
         "vesk: --window needs WxH, each side 1 to 16384 pixels, not ' 1280x720'\n"},
        {VESK_CAPTURE_BINARY, {"--frob"}, "vesk-capture: unknown option --frob (see vesk-capture --help)\n"},
        {VESK_CAPTURE_BINARY, {"--scene"}, "vesk-capture: --scene needs a value (scene 1 to 9)\n"},
        {VESK_CAPTURE_BINARY, {"--bench", "--json=1"}, "vesk-capture: --json takes no value\n"},
        {VESK_CAPTURE_BINARY, {"--bench", "--frames", " 2"}, "vesk-capture: --frames needs a number, not ' 2'\n"},
        {VESK_CAPTURE_BINARY, {"--bench", "--frames", "2 "}, "vesk-capture: --frames needs a number, not '2 '\n"},
        {VESK_CAPTURE_BINARY,
         {"--output=" + huge_path},
         "vesk-capture: --output's value is 40009 bytes long, at most 4096\n"},
        {VESK_CAPTURE_BINARY,
         {"--video", huge_path},
         "vesk-capture: --video's value is 40009 bytes long, at most 4096\n"},
        {VESK_CAPTURE_BINARY,
         {"--scene", "7", "--time", "1", "-o", long_name},
         "vesk-capture: --output: the file name is 254 bytes long, at most 242 here\n"},
        {VESK_CAPTURE_BINARY,
         {"--sheet", "/tmp/" + std::string(256, 'd') + "/sheet.png"},
         "vesk-capture: --sheet: a folder name is 256 bytes long, at most 255\n"},
        {VESK_CAPTURE_BINARY, {"--sheet", ""}, "vesk-capture: --sheet: the path is empty\n"},
        {VESK_CAPTURE_BINARY,
         {"--scene", "1", "--time", "1", "-o", ""},
         "vesk-capture: --output: the path is empty\n"},
        {VESK_CAPTURE_BINARY, {"-o", "a\x1b[2Jb.png"}, "vesk-capture: --output's value holds a control character\n"},
        {VESK_CAPTURE_BINARY,
         {},
         "vesk-capture: give the output file with -o, --video or --sheet, or --bench (see vesk-capture --help)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + shown(c.arguments));
        const Outcome result = run(c.program, c.arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, c.message);
        EXPECT_EQ(result.out, "");
    }
}

TEST(CommandLines, HelpFitsEightyColumns)
{
    for (const char* program : {VESK_BINARY, VESK_CAPTURE_BINARY}) {
        SCOPED_TRACE(program);
        const Outcome result = run(program, {"--help"});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        // Without a minimum length, empty help would pass the loop below, which would have no
        // lines to check.
        EXPECT_GT(result.out.size(), 200u);
        std::istringstream lines(result.out);
        std::string line;
        // getline drops the newline, so a line of exactly 80 passes and one of 81 fails. size()
        // counts bytes, which equal columns only for plain ASCII text.
        while (std::getline(lines, line))
            EXPECT_LE(line.size(), 80u) << line;
    }
}

}  // namespace
