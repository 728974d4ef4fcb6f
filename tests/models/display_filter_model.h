#pragma once
// CPU twin of the coarse colour display filter (shaders/lib/display_filter.glsl)
// at 1920 x 1080: cell snap, three horizontally offset channel reads of the
// source picture, lift, three-column mask, glow towards white around
// (540, 960), vignette and the power 1/2.2. Pixels are given by their index
// (px, py) from the lower-left corner; the filter sees their centres.

#include "glsl_math.h"
#include "scene_render.h"
#include "texture_read.h"

#include <array>
#include <cmath>

namespace vesk::display_filter {

using vesk::testing::Vec3d;
using vesk::texture::Wrap;

constexpr int kWidth = vesk::kFrameWidth;
constexpr int kHeight = vesk::kFrameHeight;

constexpr double kCellWidth = 0.00625;     // of the texture width: 12 px
constexpr double kCellHeight = 0.01;       // of the texture height: 10.8 px
constexpr double kChannelOffset = 0.0075;  // of the texture width: 14.4 px
constexpr double kLift = 0.05;
constexpr double kMaskDimming = 0.125;

// Lower-left corner of the cell holding pixel (px, py), as a texture
// coordinate: every pixel of a cell reads there.
inline std::array<double, 2> cell_corner(int px, int py)
{
    double x = (px + 0.5) / kWidth, y = (py + 0.5) / kHeight;
    x -= glsl::mod(x, kCellWidth);
    y -= glsl::mod(y, kCellHeight);
    return {x, y};
}

// The channel pixel column px keeps: 0 red, 1 green, 2 blue.
inline int mask_channel(int px)
{
    const double m = glsl::mod(px + 0.5, 3.0);
    return m < 1.0 ? 0 : (m > 2.0 ? 2 : 1);
}

inline double diagonal()
{
    return std::hypot(double(kWidth), double(kHeight));
}

// Weight of the glow towards white at the frame point (fx, fy), before the
// pass's glow strength: 1 at (540, 960).
inline double glow(double fx, double fy)
{
    const double g = 1.0 - std::hypot(fx - kHeight / 2.0, fy - kWidth / 2.0) / diagonal();
    return glsl::smoothstep(0.0, 1.0, g * g);
}

// Vignette factor at the frame point (fx, fy): 1 at the centre, 1/2 at the corners.
inline double vignette(double fx, double fy)
{
    return glsl::smoothstep(0.0, 1.0, 1.0 - std::hypot(fx - kWidth / 2.0, fy - kHeight / 2.0) / diagonal());
}

// The three channel reads of pixel (px, py): red left of the cell corner,
// green at it, blue right of it.
inline Vec3d reads(const vesk::testing::Shot& source, int px, int py, Wrap wrap = Wrap::ClampToEdge)
{
    const auto n = cell_corner(px, py);
    return {vesk::texture::linear(source, n[0] - kChannelOffset, n[1], 0, wrap),
            vesk::texture::linear(source, n[0], n[1], 1, wrap),
            vesk::texture::linear(source, n[0] + kChannelOffset, n[1], 2, wrap)};
}

// The filter's output at pixel (px, py) for the channel reads `c`, with the
// pass's glow strength.
inline Vec3d filter_from_reads(Vec3d c, int px, int py, double glow_strength)
{
    const double fx = px + 0.5, fy = py + 0.5;
    const int keep = mask_channel(px);
    const double w = glow(fx, fy) * glow_strength, v = vignette(fx, fy);
    for (int ch = 0; ch < 3; ++ch) {
        c[ch] = glsl::clamp(c[ch] + kLift, 0.0, 1.0);
        if (ch != keep)
            c[ch] *= kMaskDimming;
        c[ch] = (c[ch] + (1.0 - c[ch]) * w) * v;
        c[ch] = std::pow(c[ch], 1.0 / 2.2);
    }
    return c;
}

// The filter's output at pixel (px, py) reading the captured source picture.
inline Vec3d filter(const vesk::testing::Shot& source, int px, int py, double glow_strength,
                    Wrap wrap = Wrap::ClampToEdge)
{
    return filter_from_reads(reads(source, px, py, wrap), px, py, glow_strength);
}

}  // namespace vesk::display_filter
