#pragma once
// What the demo's command line and the tools' check alike, on top of
// cxxopts: the parse itself, arguments that are no option, options given
// twice, numbers written in full, and the paths of files to write.
//
// Every argument is checked here before cxxopts sees it, against the
// options the cxxopts::Options declares, and every message is one line in
// the program's own words ("--start needs a value (seconds, 0 to 3600)"):
//   - no argument is longer than kLongestArgument bytes (cxxopts's regular
//     expression recurses once per character and would overflow the stack
//     on a value of some ten thousand), and none holds a control character
//     (a message never shows one);
//   - "--name=VALUE" and "--name VALUE" for an option that takes a value,
//     "-x VALUE" for one with a one-letter name; a value given apart is the
//     next argument unless it starts with "--". An option whose value may
//     be left out (cxxopts's implicit value) takes the next argument only
//     when it does not start with '-';
//   - a flag takes no value ("--stats=1" is refused);
//   - no option the program does not know, and no argument that is no
//     option: those messages point to PROGRAM --help.
// The message for a missing value describes the value with the option's
// description in `options`, without a last remark in parentheses
// ("frames per second (default 60)" -> "--fps needs a value (frames per
// second)").

#include <cxxopts.hpp>

#include <cstddef>
#include <string>

namespace vesk {

// The longest argument a program takes, in bytes: a path may be as long
// (PATH_MAX, with its terminating zero), any other value is far shorter.
inline constexpr std::size_t kLongestArgument = 4096;
// The longest name of one file or folder (NAME_MAX).
inline constexpr std::size_t kLongestFileName = 255;

// Parses argv with `options` into `args`. Returns an empty string, or a
// one-line message saying what is wrong with the first bad argument.
std::string parse_arguments(cxxopts::Options& options, int argc, const char* const* argv, cxxopts::ParseResult& args);

// An empty string when every argument was an option and none was given
// more than once; else "unexpected argument 'X'" or "--X is given more than
// once", for the first such argument.
std::string stray_or_repeated(const cxxopts::ParseResult& args);

// The whole of `text` as a finite number; false for "", "12s", " 5", "5 ",
// "nan", "inf" and anything else that is not one.
bool parse_number(const std::string& text, double& value);

// `text` in single quotes for a message, shortened to its first 60 bytes
// (and "...") when longer.
std::string quoted(const std::string& text);

// Empty when `path` can name a file to write, with up to `added` bytes
// added to its last part (a temporary file beside it, "NAME.part-PID");
// else why not, in a few words to follow "--option: " ("the file name is
// 300 bytes long, at most 240 here"): a part longer than kLongestFileName,
// or the whole longer than kLongestArgument - 1 (PATH_MAX).
std::string output_path_problem(const std::string& path, std::size_t added);

}  // namespace vesk
