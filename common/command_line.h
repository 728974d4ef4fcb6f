#pragma once
// What the demo's command line and the tools' check alike, on top of
// cxxopts: the parse itself, arguments that are no option, options given
// twice, and numbers written in full.

#include <cxxopts.hpp>

#include <string>

namespace vesk {

// Parses argv with `options` into `args`. Returns an empty string, or the
// parser's one-line message (an unknown option, a value missing).
std::string parse_arguments(cxxopts::Options& options, int argc, const char* const* argv, cxxopts::ParseResult& args);

// An empty string when every argument was an option and none was given
// more than once; else "unexpected argument 'X'" or "--X is given more than
// once", for the first such argument.
std::string stray_or_repeated(const cxxopts::ParseResult& args);

// The whole of `text` as a finite number; false for "", "12s", "nan", "inf"
// and anything else that is not one.
bool parse_number(const std::string& text, double& value);

}  // namespace vesk
