#pragma once
// Where `vesk --live` reads its shaders when no SHADER_DIR is given: the
// first of these folders that holds a programs.txt file,
//   shaders/ in the working directory (a copy someone works on),
//   <the executable's folder>/../shaders (the source tree, for a build
//     folder inside it, as build/vesk is),
//   <the executable's folder>/../share/vesk-design/shaders (an installed
//     copy: bin/vesk beside share/).
// Nothing of the machine the program was built on is compiled in, so a
// released program finds the folder it carries.

#include <filesystem>

namespace vesk {

// The first folder of the list above for the working directory
// `working_directory` and the executable `executable` (both absolute, as
// the system gives them), lexically normal ("/src/build/../shaders" as
// "/src/shaders"); an empty path when none holds a programs.txt. An empty
// `executable` (the system could not say where it is) leaves only the
// working directory's folder to look at.
std::filesystem::path find_shader_folder(const std::filesystem::path& working_directory,
                                         const std::filesystem::path& executable);

}  // namespace vesk
