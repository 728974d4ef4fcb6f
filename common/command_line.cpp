#include "command_line.h"

#include <cmath>
#include <exception>

namespace vesk {

std::string parse_arguments(cxxopts::Options& options, int argc, const char* const* argv, cxxopts::ParseResult& args)
{
    try {
        args = options.parse(argc, argv);
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

std::string stray_or_repeated(const cxxopts::ParseResult& args)
{
    if (!args.unmatched().empty())
        return "unexpected argument '" + args.unmatched().front() + "'";
    for (const cxxopts::KeyValue& given : args.arguments())
        if (args.count(given.key()) > 1)
            return "--" + given.key() + " is given more than once";
    return "";
}

bool parse_number(const std::string& text, double& value)
{
    size_t used = 0;
    try {
        value = std::stod(text, &used);
    } catch (const std::exception&) {
        return false;
    }
    return !text.empty() && used == text.size() && std::isfinite(value);
}

}  // namespace vesk
