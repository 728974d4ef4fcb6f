// Stored pictures of every scene, rendered from the shaders before any work
// on their speed. A change meant to keep the pictures must keep these:
//  - passes that trace rays (scene 1's logo over the filtered screen, scenes
//    2 to 6): at least 99.5 % of the pixels within 2/255 in every channel,
//    because float rounding in a reordered but equal computation can flip a
//    few chaotic pixels at reflection and miss boundaries;
//  - flat passes (scene 1's first two passes, scenes 7, 8 and 9): identical.
// A failure writes the rendered picture and a map of the differing pixels to
// build/test-output/ (white: beyond the tolerance).
//
// To store the pictures anew (only when a picture is meant to change):
//   VESK_UPDATE_GOLDEN=1 build/test_golden_pictures

#include "png_file.h"
#include "png_read.h"
#include "scene_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vesk::FrameRect;
using vesk::Image;

enum class Kind { Traced, Flat };

struct Golden {
    int scene;
    float time;
    int pass;  // 0: the screen picture
    FrameRect region;
    Kind kind;
};

constexpr FrameRect kWhole{};
// 240x136 regions: the middle of the frame and one towards its top-left.
constexpr FrameRect kMiddle = FrameRect::from_top_left(840, 472, 240, 136);
constexpr FrameRect kUpperLeft = FrameRect::from_top_left(560, 300, 240, 136);
constexpr FrameRect kWide = FrameRect::from_top_left(720, 405, 480, 270);

constexpr Kind T = Kind::Traced, F = Kind::Flat;

// A whole frame of every ray-traced scene and of the flat ones that are cheap
// to store; regions at other times, chosen where the scenes change (fades,
// the lens narrowing, scene 5's late pattern, scene 6 before its clock's zero).
const Golden kGoldens[] = {
    {1, 20.0f, 1, kWhole, F},     {1, 20.0f, 2, kWhole, F},     {1, 3.0f, 0, kMiddle, T},
    {1, 45.0f, 0, kWhole, T},     {1, 58.0f, 0, kMiddle, T},
    {2, 1.0f, 0, kMiddle, T},     {2, 7.0f, 0, kWhole, T},      {2, 13.0f, 0, kUpperLeft, T},
    {3, 1.0f, 0, kUpperLeft, T},  {3, 7.0f, 0, kWhole, T},      {3, 13.0f, 0, kMiddle, T},
    {4, 2.0f, 0, kMiddle, T},     {4, 12.0f, 0, kWhole, T},     {4, 25.0f, 0, kUpperLeft, T},
    {4, 36.0f, 0, kMiddle, T},
    {5, 1.0f, 0, kMiddle, T},     {5, 7.0f, 0, kWhole, T},      {5, 16.3f, 0, kUpperLeft, T},
    {6, -3.0f, 0, kMiddle, T},    {6, 3.0f, 0, kWhole, T},      {6, 9.0f, 0, kUpperLeft, T},
    {7, 2.0f, 0, kWide, F},       {7, 13.0f, 0, kWide, F},
    {8, 6.0f, 1, kWide, F},       {8, 6.0f, 2, kWide, F},       {8, 6.0f, 3, kWide, F},
    {8, 6.0f, 4, kWide, F},       {8, 6.0f, 0, kWhole, F},      {8, 13.0f, 0, kMiddle, F},
    {9, 10.0f, 1, kWhole, F},     {9, 10.0f, 0, kWhole, F},     {9, 2.0f, 0, kWide, F},
    {9, 16.0f, 0, kWide, F},
};

std::string name_of(const Golden& g)
{
    char text[96];
    std::snprintf(text, sizeof text, "scene%d_t%.1f_pass%d_%dx%d_at%d,%d", g.scene, g.time, g.pass,
                  g.region.width, g.region.height, g.region.x, g.region.top());
    return text;
}

fs::path stored_path(const Golden& g)
{
    return fs::path(VESK_GOLDEN_DIR) / (name_of(g) + ".png");
}

class GoldenPictures : public ::testing::TestWithParam<Golden> {};

TEST_P(GoldenPictures, MatchTheStoredPicture)
{
    const Golden& g = GetParam();
    const vesk::testing::Shot shot = vesk::testing::render(g.scene, g.time, g.region, g.pass);
    if (std::getenv("VESK_UPDATE_GOLDEN") != nullptr) {
        ASSERT_TRUE(vesk::write_png(stored_path(g).string(), shot.image));
        GTEST_SKIP() << "stored " << stored_path(g);
    }

    const Image stored = vesk::testing::read_png(stored_path(g).string());
    ASSERT_EQ(stored.width, g.region.width) << "missing or wrong size: " << stored_path(g);
    ASSERT_EQ(stored.height, g.region.height);

    const int tolerance = g.kind == Kind::Traced ? 2 : 0;
    Image map{stored.width, stored.height, std::vector<std::uint8_t>(stored.rgb.size(), 0)};
    long beyond = 0;
    int worst = 0;
    for (size_t i = 0; i < stored.rgb.size(); i += 3) {
        int difference = 0;
        for (size_t c = 0; c < 3; ++c)
            difference = std::max(difference, std::abs(int(stored.rgb[i + c]) - int(shot.image.rgb[i + c])));
        worst = std::max(worst, difference);
        if (difference > tolerance) {
            ++beyond;
            map.rgb[i] = map.rgb[i + 1] = map.rgb[i + 2] = 255;
        }
    }
    const long pixels = long(stored.width) * stored.height;
    const long allowed = g.kind == Kind::Traced ? pixels / 200 : 0;  // 0.5 % of the pixels
    EXPECT_LE(beyond, allowed) << beyond << " of " << pixels << " pixels differ by more than " << tolerance
                               << " (worst " << worst << ")";
    if (beyond > 0) {
        vesk::testing::save_png(shot, "golden_" + name_of(g) + "_rendered");
        vesk::testing::save_png({map, g.region}, "golden_" + name_of(g) + "_differences");
    }
}

INSTANTIATE_TEST_SUITE_P(EveryScene, GoldenPictures, ::testing::ValuesIn(kGoldens),
                         [](const ::testing::TestParamInfo<Golden>& info) {
                             std::string name = name_of(info.param);
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

}  // namespace
