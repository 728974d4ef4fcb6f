#pragma once
// The file the running program was started from, found the desktop
// platform's way: /proc/self/exe on Linux (platform/desktop/
// executable_path_linux.cpp), GetModuleFileNameW on Windows
// (executable_path_windows.cpp). Files a program carries beside itself are
// found from there, wherever the working directory is.

#include <filesystem>

namespace vesk {

// The executable's absolute path; empty when the system cannot say.
std::filesystem::path executable_path();

}  // namespace vesk
