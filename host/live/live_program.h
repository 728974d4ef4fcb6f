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

// The driver's log with every reference to a line of the fragment text
// ("0:LINE(COL)" as Mesa writes it, "0(LINE)" and "ERROR: 0:LINE:" as other
// drivers do, at the start of a log line) replaced by the file and line it
// came from, the file named relative to `shader_dir` ("lib/fades.glsl:12(5)").
// Lines that name no line of the text stay as they are.
std::string map_log_lines(const std::string& log, const ResolvedProgram& resolved,
                          const std::filesystem::path& shader_dir);

}  // namespace vesk
