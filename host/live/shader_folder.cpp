/*
 * Finds the shader folder by testing a few fixed places in order, the working directory first and
 * then two beside the executable's folder, and returns an empty path when none holds a program
 * list.
 */
#include "shader_folder.h"

#include <system_error>

namespace vesk {
namespace {

bool holds_program_list(const std::filesystem::path& folder)
{
    // The error_code overload does not throw on a file system error; such a folder simply does not
    // match.
    std::error_code ignored;
    return std::filesystem::is_regular_file(folder / "programs.txt", ignored);
}

}  // namespace

std::filesystem::path find_shader_folder(const std::filesystem::path& working_directory,
                                         const std::filesystem::path& executable)
{
    const std::filesystem::path here = (working_directory / "shaders").lexically_normal();
    if (holds_program_list(here))
        return here;
    if (executable.empty())
        return {};
    // For bin/demo this gives bin/.., which lexically_normal removes from the text of the path
    // without following links.
    const std::filesystem::path up = executable.parent_path() / "..";
    for (const std::filesystem::path& candidate : {up / "shaders", up / "share" / "vesk-design" / "shaders"}) {
        const std::filesystem::path folder = candidate.lexically_normal();
        if (holds_program_list(folder))
            return folder;
    }
    return {};
}

}  // namespace vesk
