#pragma once
#include <string>

namespace vesk {

// What the driver made of a vertex and a fragment text: the program (made
// and linked whatever the compilers said), whether it works, and the
// driver's three logs. The one place that compiles and links; the demo's
// build_program and the live mode's builder (live/live_program.h) each
// decide what to do with the result. Needs a current context with the
// loader initialized.
struct ProgramBuild {
    unsigned int program = 0;
    bool compiled = false;  // both shaders compiled
    bool linked = false;
    // The logs, each up to its first NUL; "" where the driver wrote none.
    std::string vertex_log;
    std::string fragment_log;
    std::string link_log;
};
ProgramBuild compile_and_link(const std::string& vertex_text, const std::string& fragment_text);

// Compiles a vertex and a fragment shader text and links them into a program.
// Every non-empty compile or link log is printed to standard output; nothing
// stops on a failure: the program id comes back whatever the driver said.
// Needs a current context with the loader initialized.
unsigned int build_program(const std::string& vertex_text, const std::string& fragment_text);

}  // namespace vesk
