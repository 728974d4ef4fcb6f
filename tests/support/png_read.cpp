/*
 * Decodes a PNG with stb_image, whose implementation is compiled here, and copies the pixels into
 * an Image.
 */
#include "png_read.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

namespace vesk::testing {

Image read_png(const std::string& path, int* channels)
{
    Image image;
    int in_file = 0;
    // The 3 forces RGB output; in_file still gets the file's own count, such as 4 for RGBA.
    unsigned char* data = stbi_load(path.c_str(), &image.width, &image.height, &in_file, 3);
    if (channels != nullptr)
        *channels = data != nullptr ? in_file : 0;
    if (data == nullptr) {
        // A failed decode may already have written a size.
        image.width = image.height = 0;
        return image;
    }
    image.rgb.assign(data, data + static_cast<size_t>(image.width) * image.height * 3);
    stbi_image_free(data);
    return image;
}

}  // namespace vesk::testing
