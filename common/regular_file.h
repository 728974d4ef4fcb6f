#pragma once
// Reading a file that someone else may have replaced by anything: only a
// regular file is read, up to a size, and nothing blocks or throws. A folder,
// a link that leads nowhere (or in a loop), a FIFO, a device or a file
// larger than the limit is refused with a reason a person can read.

#include <cstddef>
#include <filesystem>
#include <string>

namespace vesk {

// Reads `path` into `bytes`. False, with `why` saying what the path is
// instead, to follow "it " ("is a folder", "is not a regular file", "is
// larger than 1 MB", "cannot be opened (<the system's reason>)"), when it is not a regular file of at most
// `limit` bytes or cannot be read. The open does not wait for a writer.
bool read_regular_file(const std::filesystem::path& path, std::size_t limit, std::string& bytes, std::string& why);

}  // namespace vesk
