/*
 * Turns a vertex and a fragment text into a linked OpenGL program and gathers what the driver said
 * on the way. Each step stores its log and its status separately, and no failure cuts the sequence
 * short. build_program keeps only the program id and prints the logs, so its caller learns of a
 * failure from the output alone.
 */
#include "shader_program.h"

#include "gl_api.h"

#include <cstdio>

namespace vesk {
namespace {

// The info log of a shader or a program, up to its first NUL.
template <typename GetValue, typename GetLog>
std::string info_log(GLuint object, GetValue get_value, GetLog get_log)
{
    GLint length = 0;
    get_value(object, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0)
        return "";
    // The length GL reports counts the closing NUL: a log "ok" gives 3, and the resize below trims
    // it to 2 characters. A lone NUL becomes "", which print_log skips.
    std::string log(static_cast<size_t>(length), '\0');
    get_log(object, length, nullptr, log.data());
    log.resize(log.find('\0') == std::string::npos ? log.size() : log.find('\0'));
    return log;
}

// Compiles `text` into `shader`; true when it compiled.
bool compile(GLuint shader, const std::string& text, std::string& log)
{
    const char* source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    log = info_log(shader, glGetShaderiv, glGetShaderInfoLog);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    return compiled == GL_TRUE;
}

void print_log(const char* format, const std::string& log)
{
    if (!log.empty())
        std::printf(format, log.c_str());
}

}  // namespace

ProgramBuild compile_and_link(const std::string& vertex_text, const std::string& fragment_text)
{
    ProgramBuild build;
    const GLuint vertex = glCreateShader(GL_VERTEX_SHADER);
    const GLuint fragment = glCreateShader(GL_FRAGMENT_SHADER);
    // Two separate calls, not one && expression, so a broken vertex text still leaves the fragment
    // log filled.
    const bool vertex_compiled = compile(vertex, vertex_text, build.vertex_log);
    const bool fragment_compiled = compile(fragment, fragment_text, build.fragment_log);
    build.compiled = vertex_compiled && fragment_compiled;

    build.program = glCreateProgram();
    glAttachShader(build.program, vertex);
    glAttachShader(build.program, fragment);
    glLinkProgram(build.program);
    build.link_log = info_log(build.program, glGetProgramiv, glGetProgramInfoLog);
    GLint linked = GL_FALSE;
    glGetProgramiv(build.program, GL_LINK_STATUS, &linked);
    build.linked = linked == GL_TRUE;

    // The shaders are still attached, so GL only marks them here and frees them along with the
    // program.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    return build;
}

unsigned int build_program(const std::string& vertex_text, const std::string& fragment_text)
{
    const ProgramBuild build = compile_and_link(vertex_text, fragment_text);
    print_log("Error when compiling vertex shader: %s\n", build.vertex_log);
    print_log("Error when compiling fragment shader: %s\n", build.fragment_log);
    print_log("Error when linking %s\n", build.link_log);
    return build.program;
}

}  // namespace vesk
