/*
 * Builds GL programs from shader texts and translates the line numbers in driver logs back to
 * places in the source files. A log is mapped line by line: find_reference parses the start of the
 * line, and map_log_lines looks the number up in the resolved text's line table. The table for an
 * ES text has to come from es_lines, because the inserted lines shift the numbers. The compiling
 * functions need a current context, while the mapping is plain string work.
 */
#include "live_program.h"

#include "gl_api.h"
#include "shader_program.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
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
    // Nine digits at most keep the value at 999999999 or less, so a 32-bit int cannot overflow.
    // The cast matters because std::isdigit is undefined for negative char values.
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

// In "ERROR: 0:42: msg" the prefix moves begin to 7 and the span is "0:42". In "0:12(5)" the span
// ends before "(5)", so the column survives the mapping, while in "0(12)" the closing parenthesis
// belongs to the span. On false, `found` may be partly filled.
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
        // GL ignores a delete of 0, so this needs no test for whether a program was made.
        glDeleteProgram(made.program);
    }
    return build;
}

bool compile_es_fragment(const std::string& es_text, std::string& log)
{
    const GLuint shader = glCreateShader(GL_FRAGMENT_SHADER);
    const char* text = es_text.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // The length is 0 when the driver has no log, so at least one byte is allocated. The resize
    // below cuts the text at its terminating NUL.
    std::string driver_log(static_cast<size_t>(std::max(length, 1)), '\0');
    glGetShaderInfoLog(shader, length, nullptr, driver_log.data());
    driver_log.resize(std::min(driver_log.find('\0'), driver_log.size()));
    glDeleteShader(shader);
    log.clear();
    append_log(driver_log, log);
    return compiled == GL_TRUE;
}

bool compiles_es_shaders()
{
    std::string log;
    return compile_es_fragment(
        "#version 300 es\nprecision highp float;\nout vec4 color;\n"
        "void main() { color = vec4(1.0); }\n",
        log);
}

ResolvedProgram es_lines(const ResolvedProgram& resolved, const std::string& es_text)
{
    // The ES text is the desktop text with lines put in after its first.
    const auto count = [](const std::string& text) { return std::count(text.begin(), text.end(), '\n'); };
    const std::ptrdiff_t added = count(es_text) - count(resolved.text);
    ResolvedProgram es;
    es.files = resolved.files;
    if (resolved.lines.empty())
        return es;
    es.lines.push_back(resolved.lines[0]);
    es.lines.insert(es.lines.end(), static_cast<size_t>(std::max<std::ptrdiff_t>(added, 0)), resolved.lines[0]);
    es.lines.insert(es.lines.end(), resolved.lines.begin() + 1, resolved.lines.end());
    return es;
}

std::string map_log_lines(const std::string& log, const ResolvedProgram& resolved,
                          const std::filesystem::path& shader_dir)
{
    std::istringstream lines(log);
    std::string mapped;
    for (std::string line; std::getline(lines, line);) {
        LineReference reference;
        // Log lines count from 1 and the table from 0; a number outside the table leaves the line
        // as the driver wrote it.
        if (find_reference(line, reference) && reference.line >= 1 &&
            reference.line <= static_cast<int>(resolved.lines.size())) {
            const SourceLine& origin = resolved.lines[static_cast<size_t>(reference.line - 1)];
            const std::filesystem::path& file = resolved.files[static_cast<size_t>(origin.file)];
            // lexically_relative gives an empty path when it cannot relate the two, such as one
            // absolute and one relative; the file's own path is used then.
            const std::string name = file.lexically_relative(shader_dir).generic_string();
            line.replace(reference.begin, reference.end - reference.begin,
                         (name.empty() ? file.generic_string() : name) + ":" + std::to_string(origin.line));
        }
        mapped += line + "\n";
    }
    return mapped;
}

}  // namespace vesk
