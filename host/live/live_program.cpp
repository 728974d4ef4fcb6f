#include "live_program.h"

#include "gl_api.h"
#include "shader_program.h"

#include <cctype>
#include <sstream>

namespace vesk {
namespace {

// Appends one of the driver's logs, ending it with a newline.
void append_log(const std::string& text, std::string& log)
{
    log += text;
    if (!log.empty() && log.back() != '\n')
        log += '\n';
}

// Reads the digits at `at`; false when there are none.
bool read_number(const std::string& text, size_t& at, int& number)
{
    const size_t start = at;
    number = 0;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) && at - start < 9)
        number = number * 10 + (text[at++] - '0');
    return at > start;
}

// Where a log line names a line of the text: [begin, end) spans "0:LINE" or
// "0(LINE)", whose LINE is `line`.
struct LineReference {
    size_t begin = 0;
    size_t end = 0;
    int line = 0;
    bool parenthesized = false;
};

bool find_reference(const std::string& text, LineReference& found)
{
    size_t at = 0;
    for (const char* prefix : {"ERROR: ", "WARNING: "})
        if (text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0)
            at = std::char_traits<char>::length(prefix);
    found.begin = at;
    int source = 0;
    if (!read_number(text, at, source) || at >= text.size())
        return false;
    if (text[at] == ':') {
        ++at;
        if (!read_number(text, at, found.line))
            return false;
    } else if (text[at] == '(') {
        ++at;
        if (!read_number(text, at, found.line) || at >= text.size() || text[at] != ')')
            return false;
        ++at;
        found.parenthesized = true;
    } else {
        return false;
    }
    found.end = at;
    return true;
}

}  // namespace

LiveBuild build_live_program(const std::string& vertex_text, const std::string& fragment_text)
{
    const ProgramBuild made = compile_and_link(vertex_text, fragment_text);
    LiveBuild build;
    append_log(made.vertex_log, build.log);
    append_log(made.fragment_log, build.log);
    // A program whose shaders did not compile cannot link; the linker's
    // saying so would only repeat the compiler.
    if (made.compiled)
        append_log(made.link_log, build.log);
    if (made.compiled && made.linked) {
        build.program = made.program;
    } else {
        glDeleteProgram(made.program);
    }
    return build;
}

std::string map_log_lines(const std::string& log, const ResolvedProgram& resolved,
                          const std::filesystem::path& shader_dir)
{
    std::istringstream lines(log);
    std::string mapped;
    for (std::string line; std::getline(lines, line);) {
        LineReference reference;
        if (find_reference(line, reference) && reference.line >= 1 &&
            reference.line <= static_cast<int>(resolved.lines.size())) {
            const SourceLine& origin = resolved.lines[static_cast<size_t>(reference.line - 1)];
            const std::filesystem::path& file = resolved.files[static_cast<size_t>(origin.file)];
            const std::string name = file.lexically_relative(shader_dir).generic_string();
            line.replace(reference.begin, reference.end - reference.begin,
                         (name.empty() ? file.generic_string() : name) + ":" + std::to_string(origin.line));
        }
        mapped += line + "\n";
    }
    return mapped;
}

}  // namespace vesk
