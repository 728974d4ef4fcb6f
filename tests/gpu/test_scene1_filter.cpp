// Scene 1, second pass: the first pass's picture through the coarse display
// filter, with the unfiltered circle opening from 15 s and the plain copy
// after 35 s. The source picture is the first pass's 8-bit output, rendered
// at the same time; the expected filter output is computed from it on the CPU
// (cell snap, offset reads with linear filtering and clamp to edge, lift,
// column mask, glow, vignette, power 1/2.2).
#include "models/display_filter_model.h"
#include "scene_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

using namespace vesk::testing;

namespace {

constexpr int kWidth = vesk::kFrameWidth;
constexpr int kHeight = vesk::kFrameHeight;
constexpr int kScene = 1;
constexpr int kPassLines = 1;
constexpr int kPassFilter = 2;
constexpr double kGlow = 0.2075;
// Linear filtering weights and the power step in float on the driver against
// double here: a couple of 8-bit steps.
constexpr int kTolerance = 2;

namespace df = vesk::display_filter;
using vesk::texture::Wrap;

// The weight of white in the glow of this pass.
double glowWeight(double fx, double fy)
{
    return df::glow(fx, fy) * kGlow;
}

std::array<int, 3> expectedFiltered(const Shot& source, int px, int py, Wrap wrap = Wrap::ClampToEdge)
{
    const Vec3d c = df::filter(source, px, py, kGlow, wrap);
    return {to8(c[0]), to8(c[1]), to8(c[2])};
}

bool near(const Rgb& got, const std::array<int, 3>& want, int tolerance = kTolerance)
{
    for (int ch = 0; ch < 3; ++ch)
        if (std::abs(got[ch] - want[ch]) > tolerance)
            return false;
    return true;
}

std::string describe(int px, int py, const Rgb& got, const std::array<int, 3>& want)
{
    return "pixel (" + std::to_string(px) + ", " + std::to_string(py) + "): got (" + std::to_string(got[0]) + ", " +
           std::to_string(got[1]) + ", " + std::to_string(got[2]) + "), want (" + std::to_string(want[0]) + ", " +
           std::to_string(want[1]) + ", " + std::to_string(want[2]) + ")";
}

// Length of the reveal circle's coordinate at a pixel (centre at pixel
// (1012.5, 540), half the screen height is 1).
double revealRadius(int px, int py)
{
    const double nx = (px + 0.5) / kWidth, ny = (py + 0.5) / kHeight;
    const double x = (nx * kWidth / kHeight + double(kHeight) / kWidth - 1.0 - 0.5) * 2.0;
    const double y = (ny - 0.5) * 2.0;
    return std::hypot(x, y);
}

struct FilterFrame {
    float time;
    int step;
};

class FilteredFrame : public ::testing::TestWithParam<FilterFrame> {};

// Before 15 s every pixel is filtered: whole frames against the reference,
// including the edge columns where the offset reads clamp.
TEST_P(FilteredFrame, MatchesReference)
{
    const FilterFrame f = GetParam();
    const Shot source = render(kScene, f.time, {}, kPassLines);
    const Shot shot = render(kScene, f.time, {}, kPassFilter);
    save_png(shot, "scene1_filter_t" + std::to_string(static_cast<int>(f.time * 10)));
    int compared = 0, mismatches = 0;
    std::string first;
    auto check = [&](int px, int py) {
        const std::array<int, 3> want = expectedFiltered(source, px, py);
        const Rgb got = shot.frag(px, py);
        ++compared;
        if (!near(got, want)) {
            if (mismatches++ == 0)
                first = describe(px, py, got, want);
        }
    };
    for (int py = 0; py < kHeight; py += f.step)
        for (int px = (py / f.step) % f.step; px < kWidth; px += f.step)
            check(px, py);
    for (int py = 0; py < kHeight; py += 3)
        for (int px : {0, 1, 2, 5, 11, 12, 13, 1907, 1908, 1914, 1917, 1918, 1919})
            check(px, py);
    EXPECT_EQ(mismatches, 0) << "of " << compared << "; first: " << first;
}

INSTANTIATE_TEST_SUITE_P(Times, FilteredFrame, ::testing::Values(FilterFrame{0.0f, 3}, FilterFrame{10.0f, 3}),
                         [](const ::testing::TestParamInfo<FilterFrame>& info) {
                             return "t" + std::to_string(static_cast<int>(info.param.time));
                         });

// Where all three reads see black: 0.05 in the column's own channel and
// 0.00625 in the other two, then glow, vignette and power. Checked at the
// corners (vignette 0.5), at the glow point (540, 960) (mix weight 0.2075),
// at the screen centre (vignette 1) and towards the lower right corner
// (almost no glow).
TEST(Filter, BlackSourceGivesLiftedMaskedColumns)
{
    const Shot source = render(kScene, 0.0f, {}, kPassLines);
    const Shot shot = render(kScene, 0.0f, {}, kPassFilter);

    EXPECT_NEAR(df::vignette(0.0, 0.0), 0.5, 1e-9);
    EXPECT_NEAR(glowWeight(540.0, 960.0), kGlow, 1e-12);
    EXPECT_LT(glowWeight(1920.0, 0.0), 0.01 * kGlow);

    struct Probe {
        int px, py;
        double vignette;  // expected vignette factor, approximately
    };
    const Probe probes[] = {{0, 0, 0.5},       {1919, 0, 0.5},  {0, 1079, 0.5},   {1919, 1079, 0.5},
                            {540, 960, 0.821}, {959, 539, 1.0}, {1800, 60, 0.591}};
    int checked = 0;
    for (const Probe& p : probes) {
        // Search a few pixels around for one whose reads are black.
        for (int dy = 0; dy < 12; ++dy) {
            const int py = std::clamp(p.py + (p.py > 540 ? -dy : dy), 0, kHeight - 1);
            const Vec3d r = df::reads(source, p.px, py);
            if (r[0] != 0.0 || r[1] != 0.0 || r[2] != 0.0)
                continue;
            const double fx = p.px + 0.5, fy = py + 0.5;
            const double v = df::vignette(fx, fy), w = glowWeight(fx, fy);
            EXPECT_NEAR(v, p.vignette, 0.02);
            const int keep = df::mask_channel(p.px);
            const Rgb got = shot.frag(p.px, py);
            for (int ch = 0; ch < 3; ++ch) {
                const double lifted = ch == keep ? 0.05 : 0.00625;
                const double want = std::pow((lifted + (1 - lifted) * w) * v, 1 / 2.2);
                EXPECT_NEAR(got[ch], to8(want), 1) << "pixel " << p.px << ", " << py << " channel " << ch;
            }
            // What the picture says about the vignette and glow: the kept
            // channel's value before the power step.
            const double own = std::pow(got[keep] / 255.0, 2.2);
            EXPECT_NEAR(own, (0.05 + 0.95 * w) * v, 0.012 * v);
            ++checked;
            break;
        }
    }
    EXPECT_GE(checked, 6) << "too few probe pixels with a black source";
}

// The offset reads clamp at the texture's left and right edges: the edge
// columns match the clamping reference, and a repeating one would differ.
TEST(Filter, OffsetReadsClampAtTheEdges)
{
    const float t = 20.0f;
    const Shot source = render(kScene, t, {}, kPassLines);
    const Shot shot = render(kScene, t, {}, kPassFilter);
    int clampMatches = 0, repeatDiffers = 0, checked = 0;
    for (int py = 0; py < kHeight; py += 2) {
        for (int px : {0, 3, 6, 9, 1910, 1913, 1916, 1919}) {
            const Rgb got = shot.frag(px, py);
            ++checked;
            if (near(got, expectedFiltered(source, px, py, Wrap::ClampToEdge)))
                ++clampMatches;
            if (!near(got, expectedFiltered(source, px, py, Wrap::Repeat)))
                ++repeatDiffers;
        }
    }
    EXPECT_EQ(clampMatches, checked);
    EXPECT_GT(repeatDiffers, checked / 20) << "the frame does not tell clamping from repeating";
}

// The reveal circle: at exactly 15 s it has radius 0 and everything is
// filtered; later, pixels clearly inside show the source unchanged and
// pixels clearly outside are filtered.
TEST(Filter, CircleRevealsTheUnfilteredPicture)
{
    struct Case {
        float time;
        double radius;
    };
    for (const Case c : {Case{15.0f, 0.0}, Case{15.5f, 0.1}, Case{20.0f, 1.0}, Case{25.0f, 2.0}}) {
        SCOPED_TRACE("t = " + std::to_string(c.time));
        const Shot source = render(kScene, c.time, {}, kPassLines);
        const Shot shot = render(kScene, c.time, {}, kPassFilter);
        int inside = 0, outside = 0, insideOk = 0, outsideOk = 0;
        for (int py = 0; py < kHeight; py += 7) {
            for (int px = 0; px < kWidth; px += 7) {
                const double r = revealRadius(px, py);
                const Rgb got = shot.frag(px, py);
                if (r < c.radius - 1e-3) {
                    ++inside;
                    insideOk += got == source.frag(px, py);
                } else if (r > c.radius + 1e-3) {
                    ++outside;
                    outsideOk += near(got, expectedFiltered(source, px, py));
                }
            }
        }
        EXPECT_EQ(insideOk, inside);
        EXPECT_EQ(outsideOk, outside);
        if (c.radius > 0) {
            EXPECT_GT(inside, 0);
        }
    }
}

// The circle is centred on pixel (1012.5, 540): at 15.25 s (radius 0.05,
// 27 pixels) the pixels 20 pixels from that point are unfiltered in every
// direction and those 34 pixels away are filtered.
TEST(Filter, CircleCentre)
{
    const float t = 15.25f;
    const vesk::FrameRect region = frag_region(960, 490, 1065, 590);
    const Shot source = render(kScene, t, region, kPassLines);
    const Shot shot = render(kScene, t, region, kPassFilter);
    for (const auto& d : {std::array<int, 2>{20, 0}, {-21, 0}, {0, 20}, {0, -20}, {14, 14}, {-14, -14}}) {
        const int px = 1012 + d[0], py = 540 + d[1];
        EXPECT_EQ(shot.frag(px, py), source.frag(px, py)) << "pixel " << px << ", " << py;
    }
    int filtered = 0;
    for (const auto& d : {std::array<int, 2>{34, 0}, {-35, 0}, {0, 34}, {0, -35}}) {
        const int px = 1012 + d[0], py = 540 + d[1];
        filtered += shot.frag(px, py) != source.frag(px, py);
    }
    EXPECT_EQ(filtered, 4);
}

// After 35 s the pass copies the source exactly (no filter, no power step).
TEST(Filter, CopiesTheSourceAfter35Seconds)
{
    for (const float t : {35.01f, 42.0f, 59.9f}) {
        const Shot source = render(kScene, t, {}, kPassLines);
        const Shot shot = render(kScene, t, {}, kPassFilter);
        EXPECT_TRUE(shot.image.rgb == source.image.rgb) << "t = " << t;
    }
}

}  // namespace
