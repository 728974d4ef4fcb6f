/*
 * Turns argv into a cxxopts::ParseResult in two passes: normalise checks the words against the
 * declared options and rewrites them in one plain form, and only then does cxxopts parse the
 * result. OptionNames links the two: it is built from the help details of cxxopts::Options, so
 * that every alias leads to one name and one rule about values. A problem comes back as a
 * non-empty string and stops the work at the first bad argument. The remaining functions check
 * parsed results, numbers and output paths, and no state is shared between calls.
 */
#include "command_line.h"

#include <cctype>
#include <cmath>
#include <exception>
#include <vector>

namespace vesk {
namespace {

enum class Takes {
    Nothing,        // a flag
    Value,          // always a value
    OptionalValue,  // a value, or cxxopts's implicit one when none is given
};

struct Known {
    std::string name;  // the first long name: what cxxopts is given
    Takes takes = Takes::Nothing;
    std::string value;  // what the value is, for "needs a value (...)"
};

// The option's description without a last remark in parentheses.
std::string value_description(const std::string& description)
{
    std::string text = description;
    const size_t remark = text.rfind(" (");
    if (!text.empty() && text.back() == ')' && remark != std::string::npos)
        text.erase(remark);
    return text;
}

// What `options` declares, by every name an option has ("start", "h",
// "help").
class OptionNames {
public:
    explicit OptionNames(const cxxopts::Options& options)
    {
        for (const std::string& group : options.groups())
            for (const cxxopts::HelpOptionDetails& option : options.group_help(group).options) {
                Known known;
                known.name = !option.l.empty() ? option.l.front() : option.s;
                // A bool option has an implicit value in cxxopts too, so is_boolean must be asked
                // first; otherwise flags would count as taking an optional value.
                known.takes = option.is_boolean     ? Takes::Nothing
                              : option.has_implicit ? Takes::OptionalValue
                                                    : Takes::Value;
                known.value = value_description(cxxopts::toUTF8String(option.desc));
                for (const std::string& name : option.l)
                    names_.push_back({name, known});
                if (!option.s.empty())
                    names_.push_back({option.s, known});
            }
    }

    // Takes the name without dashes. The pointer leads into names_, so it is valid only while this
    // object lives; null means no such option.
    const Known* find(const std::string& name) const
    {
        for (const auto& [given, known] : names_)
            if (given == name)
                return &known;
        return nullptr;
    }

private:
    std::vector<std::pair<std::string, Known>> names_;
};

// `text` cut to its first 60 bytes (and "...") when longer.
std::string shortened(const std::string& text)
{
    constexpr size_t kShown = 60;
    if (text.size() <= kShown)
        return text;
    // text[cut] is the first byte left out. If it continues a character, the cut moves back to
    // where that character starts: with a two-byte character at bytes 59 and 60, 59 bytes are
    // kept.
    size_t cut = kShown;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80)
        --cut;  // not inside a UTF-8 character
    return text.substr(0, cut) + "...";
}

// The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative there and
// count as control characters.
bool holds_control_character(const std::string& text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return true;
    return false;
}

// Empty when `value` may be the value of `option`; else why not.
std::string value_problem(const std::string& option, const std::string& value)
{
    if (value.size() > kLongestArgument)
        return option + "'s value is " + std::to_string(value.size()) + " bytes long, at most " +
               std::to_string(kLongestArgument);
    if (holds_control_character(value))
        return option + "'s value holds a control character";
    return "";
}

// Reads argv into words cxxopts parses without fault: "--name=VALUE" for an
// option whose value may be left out, "--name" "VALUE" for one that needs
// it (so that cxxopts's regular expression never reads the value), "--name"
// for a flag. Empty, or the message for the first bad argument.
std::string normalise(const cxxopts::Options& options, int argc, const char* const* argv,
                      std::vector<std::string>& words)
{
    const OptionNames known_names(options);
    const std::string help_hint = " (see " + options.program() + " --help)";
    words.assign(1, argc > 0 ? argv[0] : options.program());
    for (int k = 1; k < argc; ++k) {
        const std::string word = argv[k];
        const bool long_form = word.size() > 2 && word.compare(0, 2, "--") == 0;
        // A lone "-" or "--" is neither form and ends as an unexpected argument. After one dash
        // the whole rest is the name: "-ab" is looked up as "ab", not as two flags.
        const bool short_form = !long_form && word.size() >= 2 && word[0] == '-' && word[1] != '-';
        const size_t equals = long_form ? word.find('=') : std::string::npos;
        // For "--fps=30" equals is 5, so substr(2, 3) gives "fps"; without '=' the length npos
        // takes the whole rest.
        const std::string name = long_form    ? word.substr(2, equals == std::string::npos ? equals : equals - 2)
                                 : short_form ? word.substr(1)
                                              : std::string();
        const Known* known = long_form || short_form ? known_names.find(name) : nullptr;
        const std::string shown = (long_form ? "--" : "-") + name;

        if (known == nullptr) {
            if (word.size() > kLongestArgument)
                return "an argument " + std::to_string(word.size()) + " bytes long is too long, at most " +
                       std::to_string(kLongestArgument);
            if (holds_control_character(word))
                return "an argument holds a control character";
            if (long_form || short_form)
                return "unknown option " + shortened(shown) + help_hint;
            return "unexpected argument " + quoted(word) + help_hint;
        }
        const std::string option = "--" + known->name;
        if (equals != std::string::npos) {
            const std::string value = word.substr(equals + 1);
            if (known->takes == Takes::Nothing)
                return option + " takes no value";
            if (std::string problem = value_problem(option, value); !problem.empty())
                return problem;
            // cxxopts uses the implicit value unless the word itself holds '=', so a separate
            // value would be left over as a stray. An option that needs a value takes the next
            // word whatever it begins with, so "--name=--x" works when split.
            if (known->takes == Takes::OptionalValue) {
                words.push_back(option + "=" + value);
            } else {
                words.push_back(option);
                words.push_back(value);
            }
            continue;
        }
        const bool next = k + 1 < argc;
        const std::string following = next ? argv[k + 1] : "";
        switch (known->takes) {
        case Takes::Nothing: words.push_back(option); break;
        // Only "--" marks the next word as an option, so "-5" is accepted as a value.
        case Takes::Value:
            if (!next || following.compare(0, 2, "--") == 0)
                return option + " needs a value" + (known->value.empty() ? "" : " (" + known->value + ")");
            if (std::string problem = value_problem(option, following); !problem.empty())
                return problem;
            words.push_back(option);
            words.push_back(following);
            ++k;
            break;
        case Takes::OptionalValue:
            // A negative value needs '=' here, because "-5" is left for the next round. So is an
            // empty word, which is then refused as unexpected.
            if (next && !following.empty() && following[0] != '-') {
                if (std::string problem = value_problem(option, following); !problem.empty())
                    return problem;
                words.push_back(option + "=" + following);
                ++k;
            } else {
                words.push_back(option);
            }
            break;
        }
    }
    return "";
}

}  // namespace

// `args` is assigned only when the parse succeeds; otherwise it keeps what it held.
std::string parse_arguments(cxxopts::Options& options, int argc, const char* const* argv, cxxopts::ParseResult& args)
{
    std::vector<std::string> words;
    if (std::string problem = normalise(options, argc, argv, words); !problem.empty())
        return problem;
    // These point into the strings of `words`, which must stay unchanged until the parse is over.
    std::vector<const char*> pointers;
    for (const std::string& word : words)
        pointers.push_back(word.c_str());
    try {
        args = options.parse(static_cast<int>(pointers.size()), pointers.data());
    } catch (const std::exception& error) {
        return error.what();  // not reached: every word was checked above
    }
    return "";
}

// normalise lets repeats through, so they are found here. It has already replaced aliases by the
// first long name, so "-h --help" counts "help" twice.
std::string stray_or_repeated(const cxxopts::ParseResult& args)
{
    if (!args.unmatched().empty())
        return "unexpected argument " + quoted(args.unmatched().front());
    for (const cxxopts::KeyValue& given : args.arguments())
        if (args.count(given.key()) > 1)
            return "--" + given.key() + " is given more than once";
    return "";
}

// Use `value` only when the result is true: "12s" stores 12 before the length check refuses it.
// Text out of range, such as "1e999", makes stod throw and gives false, while "0x10" is read as
// 16.
bool parse_number(const std::string& text, double& value)
{
    // std::stod skips leading white space; a number here is the whole text.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front())))
        return false;
    size_t used = 0;
    try {
        value = std::stod(text, &used);
    } catch (const std::exception&) {
        return false;
    }
    return used == text.size() && std::isfinite(value);
}

std::string quoted(const std::string& text)
{
    std::string result(1, '\'');
    result += shortened(text);
    result += '\'';
    return result;
}

std::string output_path_problem(const std::string& path, std::size_t added)
{
    if (path.empty())
        return "the path is empty";
    // One byte is kept for the terminating zero: with `added` 15 the path may have 4095 - 15 =
    // 4080 bytes. `added` must not exceed kLongestFileName, or the subtraction for the last part
    // would wrap.
    if (path.size() + added > kLongestArgument - 1)
        return "the path is " + std::to_string(path.size()) + " bytes long, at most " +
               std::to_string(kLongestArgument - 1 - added) + (added > 0 ? " here" : "");
#ifdef _WIN32
    const char* const separators = "/\\";
#else
    const char* const separators = "/";
#endif
    size_t start = 0;
    // Empty parts, as in "a//b" or after a final separator, have length 0 and pass. After the last
    // part start is path.size() + 1, which ends the loop.
    while (start <= path.size()) {
        size_t end = path.find_first_of(separators, start);
        if (end == std::string::npos)
            end = path.size();
        const bool last = end == path.size();
        const size_t longest = kLongestFileName - (last ? added : 0);
        if (end - start > longest)
            return std::string(last ? "the file name" : "a folder name") + " is " + std::to_string(end - start) +
                   " bytes long, at most " + std::to_string(longest) + (last && added > 0 ? " here" : "");
        start = end + 1;
    }
    return "";
}

}  // namespace vesk
