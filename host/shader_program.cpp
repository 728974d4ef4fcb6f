/*
 * Compiles two shader texts and links them into a program, with the driver's info logs as the only
 * report: compile and link status is not queried, so the caller gets an id after a failed link as
 * well. One printing helper serves shaders and programs, each call passing the matching pair of GL
 * query functions.
 */
#include "shader_program.h"

#include "gl_api.h"

#include <cstdio>
#include <vector>

namespace vesk {
namespace {

template <typename GetLength, typename GetLog>
void print_log(GLuint object, const char* format, GetLength get_length, GetLog get_log)
{
    GLint length = 0;
    get_length(object, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0)
        return;
    // The extra zero byte keeps the text terminated even when the driver writes nothing.
    std::vector<char> log(static_cast<size_t>(length) + 1, '\0');
    get_log(object, length, nullptr, log.data());
    if (log[0] != '\0')
        std::printf(format, log.data());
}

void compile(GLuint shader, const std::string& text, const char* format)
{
    const char* source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    print_log(shader, format, glGetShaderiv, glGetShaderInfoLog);
}

}  // namespace

unsigned int build_program(const std::string& vertex_text, const std::string& fragment_text)
{
    const GLuint vertex = glCreateShader(GL_VERTEX_SHADER);
    const GLuint fragment = glCreateShader(GL_FRAGMENT_SHADER);
    compile(vertex, vertex_text, "Error when compiling vertex shader: %s\n");
    compile(fragment, fragment_text, "Error when compiling fragment shader: %s\n");

    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    print_log(program, "Error when linking %s\n", glGetProgramiv, glGetProgramInfoLog);

    // Deletion only flags attached shaders; GL frees them once the program goes.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    return program;
}

}  // namespace vesk
