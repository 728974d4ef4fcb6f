// The command line's checks that both programs share (common/command_line):
// every argument read before cxxopts sees it, with one-line messages in the
// program's words, the numbers and the paths of files to write.

#include "command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A program with each kind of option: flags (one with a one-letter name), a
// value, a value that may be left out, a value with a remark in its
// description.
cxxopts::Options example_options()
{
    // The expected messages below quote these strings: the name "example" returns in "(see example
    // --help)", and a description in "--start needs a value (seconds, 0 to 3600)". Of the
    // description of --fps, the remark "(default 60)" is not expected in the message. A change of
    // wording here needs the same change in the cases.
    cxxopts::Options options("example");
    // clang-format off
    options.add_options()
        ("stats", "")
        ("h,help", "")
        ("start", "seconds, 0 to 3600", cxxopts::value<std::string>())
        ("o,output", "PNG file to write", cxxopts::value<std::string>())
        ("fps", "frames per second (default 60)", cxxopts::value<std::string>())
        ("window", "WxH", cxxopts::value<std::string>()->implicit_value("1280x720"));
    // clang-format on
    return options;
}

// An empty error means that both checks passed; the tests read args only after asserting that.
struct Parsed {
    std::string error;
    cxxopts::ParseResult args;
};

// Chains the two checks as one result: the parsed arguments are examined for strays and repeats
// only when parsing itself reported nothing, so error holds the first failure.
Parsed parse(const std::vector<std::string>& arguments)
{
    // Entry 0 takes the program's name as in main(), so the arguments proper start at index 1 and
    // {"--start", "5"} gives a count of 3.
    std::vector<const char*> argv{"example"};
    // Taken by reference because argv keeps the c_str() pointers: a copy would die at the end of
    // each turn and leave them dangling.
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    cxxopts::Options options = example_options();
    Parsed parsed;
    parsed.error = vesk::parse_arguments(options, static_cast<int>(argv.size()), argv.data(), parsed.args);
    if (parsed.error.empty())
        parsed.error = vesk::stray_or_repeated(parsed.args);
    return parsed;
}

// Labels a case in a failure; each argument is cut to 40 bytes so that the 40000-byte ones do not
// flood the output.
std::string joined(const std::vector<std::string>& arguments)
{
    std::string text;
    for (const std::string& argument : arguments)
        text += (text.empty() ? "" : " ") + argument.substr(0, 40);
    return text;
}

TEST(CommandLine, BadArgumentsAreNamedInOneLine)
{
    // The reported length counts the value alone when the option is known: "--start=" plus these
    // digits is 40000, not 40008. Behind a bare "--" the whole argument counts, hence 40002.
    const std::string long_value(40000, '9');
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // Options are named by their long form even when given as -o. An option after --start is not
    // swallowed as its value, and an unexpected argument is quoted up to 60 bytes, then "...".
    const Case cases[] = {
        {{"--start"}, "--start needs a value (seconds, 0 to 3600)"},
        {{"--start", "--stats"}, "--start needs a value (seconds, 0 to 3600)"},
        {{"-o"}, "--output needs a value (PNG file to write)"},
        {{"--fps"}, "--fps needs a value (frames per second)"},
        {{"--stats=abc"}, "--stats takes no value"},
        {{"--stats=1"}, "--stats takes no value"},
        {{"--help=yes"}, "--help takes no value"},
        {{"--frob"}, "unknown option --frob (see example --help)"},
        {{"--frob=1"}, "unknown option --frob (see example --help)"},
        {{"-x"}, "unknown option -x (see example --help)"},
        {{"-ho"}, "unknown option -ho (see example --help)"},
        {{"61"}, "unexpected argument '61' (see example --help)"},
        {{"--"}, "unexpected argument '--' (see example --help)"},
        {{"--stats", "--stats"}, "--stats is given more than once"},
        {{"--start=" + long_value}, "--start's value is 40000 bytes long, at most 4096"},
        {{"--start", long_value}, "--start's value is 40000 bytes long, at most 4096"},
        {{"--window", long_value}, "--window's value is 40000 bytes long, at most 4096"},
        {{"-o", std::string(4097, 'a')}, "--output's value is 4097 bytes long, at most 4096"},
        {{long_value}, "an argument 40000 bytes long is too long, at most 4096"},
        {{"--" + long_value}, "an argument 40002 bytes long is too long, at most 4096"},
        {{"--window", "1280x720\n"}, "--window's value holds a control character"},
        {{"--window=1280x720\n"}, "--window's value holds a control character"},
        {{"--start", "5\t"}, "--start's value holds a control character"},
        {{"-o", "a\x1b[2Jb.png"}, "--output's value holds a control character"},
        {{"x\ny"}, "an argument holds a control character"},
        {{std::string(70, 'b')}, "unexpected argument '" + std::string(60, 'b') + "...' (see example --help)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.arguments));
        EXPECT_EQ(parse(c.arguments).error, c.message);
    }
}

TEST(CommandLine, ValuesAreReadAsGiven)
{
    // Exactly at the limit, so it must pass; as "--start=" plus 4096 digits the argument is 4104
    // bytes long and still passes, since only the value counts.
    const std::string longest(4096, '7');
    struct Case {
        std::vector<std::string> arguments;
        const char* option;
        std::string value;
    };
    // The edges of what counts as a value: "-5" and a lone "-" do, "--stats" does not, so --window
    // before it falls back to its implicit 1280x720. "--start=" gives an empty value, not a
    // missing one, and "--output=a=b" splits at the first '=' only.
    const Case cases[] = {
        {{"--start", "5"}, "start", "5"},
        {{"--start=5"}, "start", "5"},
        {{"--start", "-5"}, "start", "-5"},  // a negative number is a value
        {{"--start="}, "start", ""},
        {{"--start", longest}, "start", longest},
        {{"--start=" + longest}, "start", longest},
        {{"-o", "out.png"}, "output", "out.png"},
        {{"--output", "-"}, "output", "-"},
        {{"--output=a=b"}, "output", "a=b"},
        {{"--output", "Männer.png"}, "output", "Männer.png"},
        {{"--window"}, "window", "1280x720"},
        {{"--window", "960x540"}, "window", "960x540"},
        {{"--window=960x540"}, "window", "960x540"},
        {{"--window", longest}, "window", longest},
        {{"--window", "--stats"}, "window", "1280x720"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.arguments));
        const Parsed parsed = parse(c.arguments);
        ASSERT_EQ(parsed.error, "");
        // Stops before as() would be called on an option that was not given.
        ASSERT_EQ(parsed.args.count(c.option), 1u);
        EXPECT_EQ(parsed.args[c.option].as<std::string>(), c.value);
    }
    // The implicit value must not use up the flag behind it: --stats still counts once, and -h
    // counts under its long name.
    const Parsed flags = parse({"--window", "--stats", "-h"});
    ASSERT_EQ(flags.error, "");
    EXPECT_EQ(flags.args.count("stats"), 1u);
    EXPECT_EQ(flags.args.count("help"), 1u);
    EXPECT_EQ(flags.args["window"].as<std::string>(), "1280x720");
}

TEST(CommandLine, ANumberIsTheWholeText)
{
    struct Case {
        const char* text;
        bool number;
        double value;
    };
    // Blanks on either side, trailing letters, nan and inf are refused, and so is 1e400, which
    // lies beyond the largest double (about 1.8e308).
    const Case cases[] = {
        {"150", true, 150.0}, {"-0.5", true, -0.5}, {"1e3", true, 1000.0}, {"", false, 0.0},
        {" 5", false, 0.0},   {"5 ", false, 0.0},   {"\t5", false, 0.0},   {"12s", false, 0.0},
        {"nan", false, 0.0},  {"inf", false, 0.0},  {"1e400", false, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "'");
        double value = 0.0;
        EXPECT_EQ(vesk::parse_number(c.text, value), c.number);
        // For a refused text only the return value is checked, not what is left in value. The
        // accepted numbers are exact in binary, so plain equality holds.
        if (c.number) {
            EXPECT_EQ(value, c.value);
        }
    }
}

TEST(CommandLine, AFileToWriteFitsThePathLimits)
{
    const std::string name255(255, 'n');
    struct Case {
        std::string path;
        // Bytes to keep free behind the path: with 13, the file name's limit falls from 255 to 242
        // and the whole path's from 4095 to 4082, and the message then ends in "here". A folder
        // name keeps its 255.
        std::size_t added;
        std::string problem;
    };
    // Most limits are tried on both sides, such as 242 and 243 bytes for the name. Paths made of
    // slashes alone have no long name in them, so only the total length can fail them.
    const Case cases[] = {
        {"out.png", 13, ""},
        {"", 13, "the path is empty"},
        {"/tmp/" + std::string(242, 'n'), 13, ""},
        {"/tmp/" + std::string(243, 'n'), 13, "the file name is 243 bytes long, at most 242 here"},
        {name255, 0, ""},
        {name255 + "n", 0, "the file name is 256 bytes long, at most 255"},
        {name255 + "n/out.png", 13, "a folder name is 256 bytes long, at most 255"},
        {"a/" + name255 + "/b", 0, ""},
        {std::string(4095, '/'), 0, ""},
        {std::string(4096, '/'), 0, "the path is 4096 bytes long, at most 4095"},
        {std::string(4090, '/'), 13, "the path is 4090 bytes long, at most 4082 here"},
    };
    for (const Case& c : cases) {
        // The size is added because neighbouring cases share their first 40 bytes and differ only
        // in length.
        SCOPED_TRACE(c.path.substr(0, 40) + "... (" + std::to_string(c.path.size()) + " bytes)");
        EXPECT_EQ(vesk::output_path_problem(c.path, c.added), c.problem);
    }
}

}  // namespace
