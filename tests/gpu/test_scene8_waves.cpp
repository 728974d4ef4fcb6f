// Scene 8 wave layers, read back from the render targets the first three
// passes draw into: A (red), C (blue) and D (purple-green).

#include "scene_render.h"
#include "test_scene8_waves_cube_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace vesk::testing;
namespace s8 = vesk::scene8;

const char* const kLayerNames[3] = {"red", "blue", "purple_green"};

// Pass 1 draws the red layer into A, pass 2 the blue one into C, pass 3 the
// purple-green one into D.
Shot render_layer(int layer, float time)
{
    return render(s8::kScene, time, {}, layer + 1);
}

// Stored colours at telling band values, one column per layer.
struct TableRow {
    const char* label;
    double f_min, f_max;  // band values that count as this row
    s8::Vec3 stored[3];   // red, blue, purple-green layer
};

// Each window is narrow enough that the colour changes by well under one
// 8-bit step across it, so a pixel inside shows the row's colour.
const TableRow kTable[] = {
    {"crest", 0.9992, 1.0, {{1, 1, 0}, {1, 1, 1}, {0, 0.75, 0.3}}},
    {"0.9", 0.8996, 0.9004, {{1, 1, 0}, {1, 1, 1}, {0.1, 0.6125, 0.3025}}},
    {"0.75", 0.7496, 0.7504, {{1, 0.625, 0}, {0.625, 0.625, 1}, {0.25, 0.40625, 0.30625}}},
    {"0.5 (upper segment)", 0.5, 0.5006, {{1, 0, 0}, {0, 0, 1}, {0.5, 0.0625, 0.3125}}},
    {"just below 0.5", 0.4994, 0.49998, {{1, 0, 0}, {0, 0, 1}, {0.8, 0.1, 0.5}}},
    {"0.25", 0.2496, 0.2504, {{1, 0, 0}, {0, 0, 1}, {0.6, 0.075, 0.375}}},
    {"0", -0.0004, 0.0004, {{1, 0, 0}, {0, 0, 1}, {0.4, 0.05, 0.25}}},
    {"-0.25", -0.2504, -0.2496, {{0.5, 0, 0}, {0, 0, 0.5}, {0.2, 0.025, 0.125}}},
    {"-0.5", -0.5006, -0.4998, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
    {"-0.75", -0.7504, -0.7496, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
};

class WaveLayerAtTime : public ::testing::TestWithParam<float> {
protected:
    static void SetUpTestSuite()
    {
        for (float time : {0.0f, 7.25f})
            for (int layer = 0; layer < 3; ++layer)
                shots()[key(time, layer)] = render_layer(layer, time);
    }
    static std::map<std::string, Shot>& shots()
    {
        static std::map<std::string, Shot> cache;
        return cache;
    }
    static std::string key(float time, int layer) { return std::to_string(time) + kLayerNames[layer]; }
    static const Shot& shot(float time, int layer) { return shots().at(key(time, layer)); }
};

TEST_P(WaveLayerAtTime, StoresTheColourTableAtTellingBandValues)
{
    const float time = GetParam();
    for (const TableRow& row : kTable) {
        int found = 0;
        for (int py = 0; py < s8::kHeight; ++py)
            for (int px = 0; px < s8::kWidth; px += 7) {
                const double f = s8::band_value(px, py, time);
                if (f < row.f_min || f > row.f_max)
                    continue;
                ++found;
                for (int layer = 0; layer < 3; ++layer) {
                    const Rgb got = shot(time, layer).frag(px, py);
                    for (int ch = 0; ch < 3; ++ch)
                        ASSERT_NEAR(got[ch], to8(row.stored[layer][ch]), 1)
                            << kLayerNames[layer] << " layer, f " << row.label << " (" << f << ") at pixel (" << px
                            << ", " << py << "), channel " << ch;
                }
            }
        EXPECT_GT(found, 20) << "too few pixels with f " << row.label << " at time " << time;
    }
}

// Every pixel against the ramp of its band value, clamped as the 8-bit
// target stores it. Pixels within 1e-4 of the purple-green step are left
// out: single-precision rounding in the driver may put them on either side.
TEST_P(WaveLayerAtTime, EveryPixelIsTheClampedRampOfItsBandValue)
{
    const float time = GetParam();
    for (int layer = 0; layer < 3; ++layer) {
        const Shot& layer_shot = shot(time, layer);
        int mismatches = 0;
        for (int py = 0; py < s8::kHeight; ++py)
            for (int px = 0; px < s8::kWidth; ++px) {
                const double f = s8::band_value(px, py, time);
                if (std::abs(f - 0.5) < 1e-4)
                    continue;
                const s8::Vec3 raw = s8::ramp(f, s8::palette(layer));
                const Rgb got = layer_shot.frag(px, py);
                for (int ch = 0; ch < 3; ++ch)
                    if (std::abs(got[ch] - to8(raw[ch])) > 1 && ++mismatches <= 5)
                        ADD_FAILURE() << kLayerNames[layer] << " layer at (" << px << ", " << py << ") f " << f
                                      << " channel " << ch << ": " << got[ch] << " vs " << to8(raw[ch]);
            }
        EXPECT_EQ(mismatches, 0) << kLayerNames[layer] << " layer";
    }
}

// Where f crosses 0.5 between two neighbouring pixels of a column, the
// purple-green layer drops from the outer colour (base * 2) to 1.25 * base;
// the red and blue layers show no step because the target clamps.
TEST_P(WaveLayerAtTime, PurpleGreenStepsDownOnTheCrestSideOfHalf)
{
    const float time = GetParam();
    const Shot& purple = shot(time, 2);
    const Shot& red = shot(time, 0);
    const Shot& blue = shot(time, 1);
    int steps = 0;
    for (int px = 3; px < s8::kWidth; px += 37)
        for (int py = 0; py + 1 < s8::kHeight; ++py) {
            const double f0 = s8::band_value(px, py, time), f1 = s8::band_value(px, py + 1, time);
            if ((f0 < 0.5) == (f1 < 0.5) || std::abs(f0 - 0.5) < 1e-4 || std::abs(f1 - 0.5) < 1e-4)
                continue;
            ++steps;
            const int outer = f0 < 0.5 ? py : py + 1, inner = f0 < 0.5 ? py + 1 : py;
            const Rgb out = purple.frag(px, outer), in = purple.frag(px, inner);
            // The outer side is within 0.002 of f = 0.5, the crest side as well.
            EXPECT_NEAR(out[0], to8(0.8), 2) << "column " << px;
            EXPECT_NEAR(out[2], to8(0.5), 2) << "column " << px;
            EXPECT_NEAR(in[0], to8(0.5), 2) << "column " << px;
            EXPECT_NEAR(in[2], to8(0.3125), 2) << "column " << px;
            EXPECT_GT(out[0] - in[0], 70) << "column " << px;
            // Green in the red layer (and red and green in the blue one) only
            // starts to rise on the crest side: at most one step apart.
            for (int ch = 0; ch < 3; ++ch) {
                EXPECT_NEAR(red.frag(px, outer)[ch], red.frag(px, inner)[ch], 1) << "column " << px;
                EXPECT_NEAR(blue.frag(px, outer)[ch], blue.frag(px, inner)[ch], 1) << "column " << px;
            }
        }
    EXPECT_GT(steps, 40);
}

INSTANTIATE_TEST_SUITE_P(SceneTimes, WaveLayerAtTime, ::testing::Values(0.0f, 7.25f),
                         [](const ::testing::TestParamInfo<float>& info) {
                             return "t" + std::to_string(static_cast<int>(info.param * 100));
                         });

// The crest line of a column, found from the picture alone: the red layer's
// green channel is 255 on the run of pixels within 0.05 of the crest (f >=
// 0.9); the run's centre is the crest, to within half a pixel.
bool crest_inside(int px, float time)
{
    const double c = s8::crest_height((px + 0.5) / s8::kWidth, time);
    return c > 0.06 && c < 0.94;
}

double measured_crest(const Shot& red, int px)
{
    int first = -1, last = -1;
    for (int py = 0; py < s8::kHeight; ++py)
        if (red.frag(px, py)[1] == 255) {
            if (first < 0)
                first = py;
            last = py;
        }
    EXPECT_GT(first, 0) << "crest run missing or cut by the bottom edge in column " << px;
    EXPECT_LT(last, s8::kHeight - 1) << "crest run cut by the top edge in column " << px;
    EXPECT_GT(last - first, 100) << "crest run too short in column " << px;
    return ((first + last) / 2.0 + 0.5) / s8::kHeight;
}

TEST(WaveLayerCrest, MeetsTheLeftEdgeAtAQuarterAndTheRightEdgeAtTwoThirdsAtSceneStart)
{
    const Shot red = render_layer(0, 0.0f);
    vesk::testing::save_png(red, "scene8_red_layer_t0");
    // The edge columns' centres lie half a pixel inside the frame, where the
    // crest is about 0.0004 away from its height on the edge itself.
    EXPECT_NEAR(measured_crest(red, 0), 0.2499, 0.0012);
    EXPECT_NEAR(measured_crest(red, s8::kWidth - 1), 0.6865, 0.0012);
    // And along the width it follows 0.5 - 0.5 sin(3x + 6t), in the columns
    // where the crest run is not cut by the frame.
    for (int px = 0; px < s8::kWidth; px += 64)
        if (crest_inside(px, 0.0f)) {
            EXPECT_NEAR(measured_crest(red, px), s8::crest_height((px + 0.5) / s8::kWidth, 0.0f), 1.0 / s8::kHeight)
                << "column " << px;
        }
}

// The wave travels towards -x by two target widths a second: a quarter
// second later the crest stands where it was half a width further right.
TEST(WaveLayerCrest, TravelsLeftTwoWidthsPerSecond)
{
    const Shot before = render_layer(0, 1.0f);
    const Shot after = render_layer(0, 1.25f);
    int compared = 0;
    for (int px = 0; px < s8::kWidth / 2; px += 96) {
        if (!crest_inside(px, 1.25f))
            continue;
        ++compared;
        EXPECT_NEAR(measured_crest(after, px), measured_crest(before, px + s8::kWidth / 2), 1.5 / s8::kHeight)
            << "column " << px;
    }
    EXPECT_GT(compared, 4);
}

}  // namespace
