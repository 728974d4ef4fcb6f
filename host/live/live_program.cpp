#include "live_program.h"

#include <GL/glew.h>

#include <cctype>
#include <sstream>

namespace vesk {
namespace {

template <typename GetValue, typename GetLog>
void append_log(GLuint object, GetValue get_value, GetLog get_log, std::string& log)
{
    GLint length = 0;
    get_value(object, GL_INFO_LOG_LENGTH, &length);
    if (length <= 1)
        return;
    std::string text(static_cast<size_t>(length), '\0');
    get_log(object, length, nullptr, text.data());
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
    log += text;
    if (!log.empty() && log.back() != '\n')
        log += '\n';
}

bool compile(GLuint shader, const std::string& text, std::string& log)
{
    const char* source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    append_log(shader, glGetShaderiv, glGetShaderInfoLog, log);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    return compiled == GL_TRUE;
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
    LiveBuild build;
    const GLuint vertex = glCreateShader(GL_VERTEX_SHADER);
    const GLuint fragment = glCreateShader(GL_FRAGMENT_SHADER);
    const bool compiled = compile(vertex, vertex_text, build.log) && compile(fragment, fragment_text, build.log);
    GLuint program = 0;
    if (compiled) {
        program = glCreateProgram();
        glAttachShader(program, vertex);
        glAttachShader(program, fragment);
        glLinkProgram(program);
        append_log(program, glGetProgramiv, glGetProgramInfoLog, build.log);
        GLint linked = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (linked != GL_TRUE) {
            glDeleteProgram(program);
            program = 0;
        }
    }
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    build.program = program;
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
