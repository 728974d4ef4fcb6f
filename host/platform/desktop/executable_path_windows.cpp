// The executable's path on Windows: GetModuleFileNameW for the process's own
// module, asked again with a larger buffer while the name does not fit.

#include "executable_path.h"

#include <windows.h>

#include <string>

namespace vesk {

std::filesystem::path executable_path()
{
    // 32767 wide characters is the longest path Windows has.
    for (DWORD size = MAX_PATH; size <= 32768; size *= 2) {
        std::wstring name(size, L'\0');
        const DWORD length = GetModuleFileNameW(nullptr, name.data(), size);
        if (length == 0)
            return {};
        if (length < size) {
            name.resize(length);
            return std::filesystem::path(name);
        }
    }
    return {};
}

}  // namespace vesk
