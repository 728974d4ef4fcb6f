#pragma once
// CPU twin of the driver's linearly filtered texture reads, on a captured
// full-frame render target: the texel fetch with clamp-to-edge or repeat
// wrapping and the bilinear blend of the four texels around a texture
// coordinate (u from the left, v from the bottom, texel centres at +0.5).

#include "glsl_math.h"
#include "scene_render.h"

#include <algorithm>
#include <cmath>

namespace vesk::texture {

enum class Wrap { ClampToEdge, Repeat };

// Channel `channel` of texel (i, j) as a value in 0..1.
inline double texel(const vesk::testing::Shot& shot, int i, int j, int channel, Wrap wrap = Wrap::ClampToEdge)
{
    constexpr int w = vesk::kFrameWidth, h = vesk::kFrameHeight;
    if (wrap == Wrap::ClampToEdge) {
        i = std::clamp(i, 0, w - 1);
        j = std::clamp(j, 0, h - 1);
    } else {
        i = ((i % w) + w) % w;
        j = ((j % h) + h) % h;
    }
    return shot.frag(i, j)[channel] / 255.0;
}

// Linear read of one channel at texture coordinate (u, v).
inline double linear(const vesk::testing::Shot& shot, double u, double v, int channel, Wrap wrap = Wrap::ClampToEdge)
{
    const double x = u * vesk::kFrameWidth - 0.5, y = v * vesk::kFrameHeight - 0.5;
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    const double a = texel(shot, x0, y0, channel, wrap), b = texel(shot, x0 + 1, y0, channel, wrap);
    const double c = texel(shot, x0, y0 + 1, channel, wrap), d = texel(shot, x0 + 1, y0 + 1, channel, wrap);
    return (a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy;
}

// Linear read of all three channels.
inline vesk::testing::Vec3d linear_rgb(const vesk::testing::Shot& shot, double u, double v,
                                       Wrap wrap = Wrap::ClampToEdge)
{
    return {linear(shot, u, v, 0, wrap), linear(shot, u, v, 1, wrap), linear(shot, u, v, 2, wrap)};
}

}  // namespace vesk::texture
