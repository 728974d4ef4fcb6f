#pragma once
// Where the demo finds its music, "Vesk.vhs", wherever it was started from:
// in the working directory first (a folder holding the file plays it, as
// always), else in the copy installed with the program, found from the
// executable's own folder so that an installed tree can be moved:
//   Linux    <exe folder>/../share/vesk-design/Vesk.vhs  (the package's layout)
//   Windows  <exe folder>/Vesk.vhs                       (the zip's layout)
// When none of them holds the file the demo gets the working directory's
// name, and plays scene 1 silently until Escape, as without a soundtrack.

#include <filesystem>
#include <span>
#include <vector>

namespace vesk {

// The soundtrack's file name.
inline constexpr char kSoundtrackName[] = "Vesk.vhs";

// The folders, relative to the executable's own, that the installed music
// may lie in on this platform, in the order they are tried.
std::span<const char* const> installed_music_folders();

// The places tried, in order: `kSoundtrackName` as a relative path (the
// working directory's), then each of `folders` from the folder of
// `executable` (none when `executable` is empty).
std::vector<std::filesystem::path> soundtrack_places(const std::filesystem::path& executable,
                                                     std::span<const char* const> folders);

// The first place of soundtrack_places() that is a regular file, looked up
// from the working directory; the relative `kSoundtrackName` when none is.
std::filesystem::path find_soundtrack(const std::filesystem::path& executable,
                                      std::span<const char* const> folders = installed_music_folders());

}  // namespace vesk
