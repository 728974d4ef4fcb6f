/*
 * Encodes an Image as PNG through stb, which hands the bytes piece by piece to an OutputFile; the
 * version that takes a path adds the open and the commit around it.
 */
#include "png_file.h"

// The one copy of stb's PNG writer in the program.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace vesk {
namespace {

void append(void* context, void* data, int size)
{
    static_cast<OutputFile*>(context)->write(data, static_cast<std::size_t>(size));
}

}  // namespace

bool write_png(OutputFile& out, const Image& image)
{
    const int encoded =
        stbi_write_png_to_func(append, &out, image.width, image.height, 3, image.rgb.data(), image.width * 3);
    // append cannot tell stb of a failed write, so `out` is asked as well.
    return encoded != 0 && !out.failed();
}

bool write_png(const std::string& path, const Image& image)
{
    OutputFile out;
    std::string error;
    return out.open(path, error) && write_png(out, image) && out.commit(error);
}

}  // namespace vesk
