// The executable's path on Linux: the kernel's link /proc/self/exe, which
// names the file itself (links resolved) however the program was started.

#include "executable_path.h"

#include <system_error>

namespace vesk {

std::filesystem::path executable_path()
{
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : path;
}

}  // namespace vesk
