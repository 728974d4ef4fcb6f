#pragma once
#include "image.h"
#include "output_file.h"

#include <string>

namespace vesk {

// Encodes `image` as an RGB PNG into `out`. False when encoding or a write
// failed (out.commit() then reports why).
bool write_png(OutputFile& out, const Image& image);

// Writes `image` as the PNG file `path`, in full or not at all.
bool write_png(const std::string& path, const Image& image);

}  // namespace vesk
