/*
 * Lists the places where the music may lie and picks the first that is a regular file, with the
 * install folder fixed per platform at compile time.
 */
#include "soundtrack_file.h"

#include <system_error>

namespace vesk {
namespace {

#ifdef _WIN32
constexpr const char* kInstalledMusicFolders[] = {"."};
#else
constexpr const char* kInstalledMusicFolders[] = {"../share/vesk-design"};
#endif

}  // namespace

std::span<const char* const> installed_music_folders()
{
    return kInstalledMusicFolders;
}

std::vector<std::filesystem::path> soundtrack_places(const std::filesystem::path& executable,
                                                     std::span<const char* const> folders)
{
    std::vector<std::filesystem::path> places{kSoundtrackName};
    // An empty executable path has an empty parent, so without this test the folders would be
    // taken from the working directory. With /usr/bin/vesk, "../share/vesk-design" gives
    // /usr/share/vesk-design/Vesk.vhs.
    if (!executable.empty())
        for (const char* folder : folders)
            places.push_back((executable.parent_path() / folder / kSoundtrackName).lexically_normal());
    return places;
}

std::filesystem::path find_soundtrack(const std::filesystem::path& executable, std::span<const char* const> folders)
{
    for (const std::filesystem::path& place : soundtrack_places(executable, folders)) {
        // With an error_code the test does not throw: a place that cannot be examined counts as
        // not found.
        std::error_code ignored;
        if (std::filesystem::is_regular_file(place, ignored))
            return place;
    }
    return kSoundtrackName;
}

}  // namespace vesk
