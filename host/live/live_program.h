#pragma once
// The live mode's program builder, over the demo's own compile and link
// (compile_and_link, shader_program.h). Unlike build_program, whose messages
// and behaviour are the demo's, it prints nothing and says whether the
// program works: the caller keeps the last good program when a new text
// fails, and prints the driver's log with its line numbers mapped back to
// the files the text was made of.

#include "shader_source.h"

#include <filesystem>
#include <string>

namespace vesk {

struct LiveBuild {
    unsigned int program = 0;  // the linked program; 0 when it failed (nothing is left over then)
    std::string log;           // the driver's vertex, fragment and link logs, in that order, each
                               // ending with a newline (the link log only when both compiled)
};

// Compiles both texts and links them. Needs a current context.
LiveBuild build_live_program(const std::string& vertex_text, const std::string& fragment_text);

// Compiles `es_text`, an OpenGL ES 3.00 fragment shader (the browser's
// half of a program, to_glsl_es), in the current desktop context, which
// takes "#version 300 es" where the driver has ARB_ES3_compatibility. True
// when it compiles; `log` is the driver's log, ending with a newline.
bool compile_es_fragment(const std::string& es_text, std::string& log);

// Whether the current context compiles OpenGL ES 3.00 shaders at all: a
// small shader that any such driver takes.
bool compiles_es_shaders();

// `resolved`'s line origins for the OpenGL ES text `es_text` made of it by
// to_glsl_es, which puts lines after the first: a log of the ES text maps
// back through the result with map_log_lines.
ResolvedProgram es_lines(const ResolvedProgram& resolved, const std::string& es_text);

// The driver's log with every reference to a line of the fragment text
// ("0:LINE(COL)" as Mesa writes it, "0(LINE)" and "ERROR: 0:LINE:" as other
// drivers do, at the start of a log line) replaced by the file and line it
// came from, the file named relative to `shader_dir` ("lib/fades.glsl:12(5)").
// Lines that name no line of the text stay as they are.
std::string map_log_lines(const std::string& log, const ResolvedProgram& resolved,
                          const std::filesystem::path& shader_dir);

}  // namespace vesk
