#pragma once
// Reading PNG files back in tests (stb_image, compiled once here).

#include "frame_capture.h"

#include <string>

namespace vesk::testing {

// The picture in `path` as RGB8, top row first; width 0 when it cannot be
// read. `channels`, when given, receives the file's own channel count.
Image read_png(const std::string& path, int* channels = nullptr);

}  // namespace vesk::testing
