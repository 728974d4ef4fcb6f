#include "scene_render.h"

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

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
    const int y = (kFrameHeight - 1 - py) - region.y;
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) {
        ADD_FAILURE() << "pixel (" << px << ", " << py << ") lies outside the rendered region";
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

Shot render(int scene, float time, CaptureRegion region, int pass)
{
    return Shot{capture().capture(scene, time, pass, region), region};
}

CaptureRegion frag_region(int px0, int py0, int px1, int py1)
{
    return CaptureRegion{px0, kFrameHeight - 1 - py1, px1 - px0 + 1, py1 - py0 + 1};
}

int to8(double v)
{
    return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
}

void save_png(const Shot& shot, const std::string& name)
{
    const std::filesystem::path folder = VESK_TEST_OUTPUT_DIR;
    std::filesystem::create_directories(folder);
    const std::string path = (folder / (name + ".png")).string();
    stbi_write_png(path.c_str(), shot.image.width, shot.image.height, 3, shot.image.rgb.data(), shot.image.width * 3);
}

}  // namespace vesk::testing
