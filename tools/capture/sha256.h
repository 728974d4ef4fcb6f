#pragma once
// SHA-256 of a file's bytes (Nettle's), as 64 lowercase hex digits: what
// the video export records of each finished segment, to tell a segment it
// wrote from one that was cut short, overwritten or put in its place since.

#include <cstddef>
#include <string>

namespace vesk {

// The hex digest of the file at `path`; "" when it cannot be read.
std::string sha256_of_file(const std::string& path);

// The hex digest of `size` bytes at `data`.
std::string sha256_of(const void* data, std::size_t size);

}  // namespace vesk
