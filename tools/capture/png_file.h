#pragma once
#include "frame_capture.h"

#include <string>

namespace vesk {

// Writes `image` as an RGB PNG. False when the file could not be written.
bool write_png(const std::string& path, const Image& image);

}  // namespace vesk
