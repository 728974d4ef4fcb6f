/*
 * Renders scene rectangles through one capture context, created on first use, and keeps each
 * region beside its image so that shader coordinates can be mapped back to pixels.
 */
#include "scene_render.h"

#include "png_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace vesk::testing {

Rgb Shot::at(int x, int y) const
{
    const std::uint8_t* p = image.at(x, y);
    return {p[0], p[1], p[2]};
}

Rgb Shot::frag(int px, int py) const
{
    const int x = px - region.x;
    // Image rows run downwards but py runs upwards: with region.y 10 and height 4, py 13 is row 0
    // and py 10 is row 3.
    const int y = region.y + region.height - 1 - py;
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) {
        ADD_FAILURE() << "pixel (" << px << ", " << py << ") lies outside the rendered region";
        // ADD_FAILURE lets the test run on, so this returns a colour no 8-bit pixel can have.
        return {-1, -1, -1};
    }
    return at(x, y);
}

FrameCapture& capture()
{
    static std::unique_ptr<FrameCapture> context;
    if (!context) {
        context = std::make_unique<FrameCapture>();
        std::string error;
        if (!context->create(error)) {
            std::fprintf(stderr, "cannot create the capture context: %s\n", error.c_str());
            std::abort();
        }
    }
    return *context;
}

Shot render(int scene, float time, FrameRect region, int pass)
{
    return Shot{capture().capture(scene, time, pass, region), region};
}

FrameRect frag_region(int px0, int py0, int px1, int py1)
{
    // Both ends are included: px0 = px1 = 7 gives width 1.
    return FrameRect{px0, py0, px1 - px0 + 1, py1 - py0 + 1};
}

int to8(double v)
{
    // Halves round away from zero: 0.5 becomes 127.5, then 128.
    return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
}

void save_png(const Shot& shot, const std::string& name)
{
    const std::filesystem::path folder = VESK_TEST_OUTPUT_DIR;
    std::filesystem::create_directories(folder);
    const std::string path = (folder / (name + ".png")).string();
    write_png(path, shot.image);
}

}  // namespace vesk::testing
