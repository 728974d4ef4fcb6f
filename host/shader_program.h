#pragma once
#include <string>

namespace vesk {

// Compiles a vertex and a fragment shader text and links them into a program.
// Every non-empty compile or link log is printed to standard output; nothing
// stops on a failure: the program id comes back whatever the driver said.
// Needs a current context with the loader initialized.
unsigned int build_program(const std::string& vertex_text, const std::string& fragment_text);

}  // namespace vesk
