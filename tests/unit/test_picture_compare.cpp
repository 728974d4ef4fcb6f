// The rule the golden pictures are compared by (support/picture_compare.h),
// on synthetic pictures: scattered single pixels pass however far off they
// are, a cluster fails however small it is beside the picture, and the
// message names the densest block.

#include "picture_compare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace {

using vesk::Image;
using vesk::testing::compare_pictures;
using vesk::testing::DriftRule;

constexpr int kWidth = 1920, kHeight = 1080;  // a whole frame: 1,036 differing pixels allowed
// The golden pictures' rule for traced passes: 2/255, 0.05 % but at least 32
// pixels, 8 a block; and the same at 4/255. The clusters below are far fewer
// pixels than the share allows: only the block rule can fail them.
constexpr DriftRule kTraced{.tolerance = 2, .max_share = 0.0005, .min_allowed = 32, .max_per_block = 8};
constexpr DriftRule kLoose{.tolerance = 4, .max_share = 0.0005, .min_allowed = 32, .max_per_block = 8};

// A picture with some structure: diagonal ramps in red, flat green and blue.
Image base_picture()
{
    Image image{kWidth, kHeight, std::vector<std::uint8_t>(3 * kWidth * kHeight)};
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            std::uint8_t* p = &image.rgb[3 * (y * kWidth + x)];
            p[0] = std::uint8_t(40 + (x + y) / 16 % 200);
            p[1] = 90;
            p[2] = 200;
        }
    return image;
}

void add(Image& image, int x, int y, int channel, int amount)
{
    std::uint8_t& v = image.rgb[3 * (y * kWidth + x) + channel];
    v = std::uint8_t(std::clamp(int(v) + amount, 0, 255));
}

void patch(Image& image, int x0, int y0, int size, int amount)
{
    for (int y = y0; y < y0 + size; ++y)
        for (int x = x0; x < x0 + size; ++x)
            add(image, x, y, 1, amount);
}

// `count` single pixels off by `amount`, 11 pixels apart along rows 5 apart.
void scatter(Image& image, int count, int amount)
{
    for (int i = 0; i < count; ++i)
        add(image, (7 + 11 * i) % kWidth, 3 + 5 * ((7 + 11 * i) / kWidth), i % 3, i % 2 ? amount : -amount);
}

struct Case {
    const char* what;
    std::function<void(Image&)> change;
    DriftRule rule;
    bool passes;
    const char* in_message;  // a part of the message, or ""
};

const Case kCases[] = {
    {"unchanged", [](Image&) {}, vesk::testing::kIdentical, true, "0 of 2073600 pixels"},
    {"one pixel one unit off, where nothing may differ", [](Image& i) { add(i, 200, 100, 2, -1); },
     vesk::testing::kIdentical, false, "at (193, 93) from the picture's top-left, holds 1 of them (0 allowed)"},
    {"within the tolerance everywhere",
     [](Image& i) {
         for (std::uint8_t& v : i.rgb)
             v = std::uint8_t(v + 2);
     },
     kTraced, true, ""},
    {"1,000 scattered single pixels far off", [](Image& i) { scatter(i, 1000, 120); }, kTraced, true,
     "1000 of 2073600 pixels differ by more than 2/255 (largest 120/255; 1036 allowed)"},
    {"1,100 scattered single pixels: too many", [](Image& i) { scatter(i, 1100, 120); }, kTraced, false,
     "1100 of 2073600 pixels"},
    {"a 24x24 patch at +15", [](Image& i) { patch(i, 100, 40, 24, 15); }, kTraced, false,
     "the worst 8x8 block, at (100, 40) from the picture's top-left, holds 64 of them (8 allowed)"},
    {"a dense 8x8 cluster just beyond the tolerance", [](Image& i) { patch(i, 30, 90, 8, 3); }, kTraced, false,
     "at (30, 90) from the picture's top-left, holds 64"},
    {"a 3x3 cluster", [](Image& i) { patch(i, 250, 120, 3, -60); }, kTraced, false, "holds 9 of them"},
    {"the 8x8 cluster within a looser tolerance", [](Image& i) { patch(i, 30, 90, 8, 3); }, kLoose, true, ""},
    {"a 24x24 patch at +15 under the looser tolerance", [](Image& i) { patch(i, 100, 40, 24, 15); }, kLoose, false,
     "more than 4/255"},
};

TEST(PictureCompare, ScatteredPixelsPassAndClustersFail)
{
    const Image stored = base_picture();
    for (const Case& c : kCases) {
        Image rendered = stored;
        c.change(rendered);
        const auto comparison = compare_pictures(stored, rendered, c.rule);
        EXPECT_EQ(comparison.passes, c.passes) << c.what << ": " << comparison.message;
        EXPECT_NE(comparison.message.find(c.in_message), std::string::npos)
            << c.what << ": \"" << c.in_message << "\" in \"" << comparison.message << "\"";
    }
}

TEST(PictureCompare, TheMapMarksTheDifferingPixels)
{
    const Image stored = base_picture();
    Image rendered = stored;
    patch(rendered, 10, 20, 3, 9);
    const auto comparison = compare_pictures(stored, rendered, kTraced);
    ASSERT_EQ(comparison.map.width, kWidth);
    long white = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const bool inside = x >= 10 && x < 13 && y >= 20 && y < 23;
            EXPECT_EQ(comparison.map.at(x, y)[0], inside ? 255 : 0) << x << ", " << y;
            white += comparison.map.at(x, y)[0] == 255;
        }
    EXPECT_EQ(white, 9);
}

TEST(PictureCompare, PicturesOfOtherSizesDiffer)
{
    const Image stored = base_picture();
    const Image smaller{kWidth, kHeight - 1, std::vector<std::uint8_t>(3 * kWidth * (kHeight - 1))};
    const auto comparison = compare_pictures(stored, smaller, kTraced);
    EXPECT_FALSE(comparison.passes);
    EXPECT_EQ(comparison.message, "sizes differ: expected 1920x1080, got 1920x1079");
}

}  // namespace
