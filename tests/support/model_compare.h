#pragma once
// Comparing a CPU model of a scene with the pictures the driver renders: the
// 8-bit pixel of a model colour, the difference of two pixels and its
// message, the strips of the frame a test renders, and the choice of pixels
// stable enough to compare a double-precision model with the driver's
// single-precision arithmetic.

#include "models/glsl_math.h"
#include "scene_render.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace vesk::testing {

// The 8-bit pixel a model colour is stored as.
inline Rgb rgb8(Vec3d c)
{
    return {to8(c.x), to8(c.y), to8(c.z)};
}

// The 8-bit pixel of a model colour raised to `exponent`, a negative channel
// taken as 0.
inline Rgb rgb8(Vec3d c, double exponent)
{
    auto raised = [&](double v) { return std::pow(std::max(v, 0.0), exponent); };
    return rgb8(Vec3d(raised(c.x), raised(c.y), raised(c.z)));
}

// The largest difference of the three channels.
inline int max_diff(const Rgb& a, const Rgb& b)
{
    return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
}

inline std::string describe(int px, int py, const Rgb& got, const Rgb& want)
{
    char text[160];
    std::snprintf(text, sizeof text, "pixel (%d, %d): rendered (%d, %d, %d), model (%d, %d, %d)", px, py, got[0],
                  got[1], got[2], want[0], want[1], want[2]);
    return text;
}

// A strip of the frame starting at `row`, rendered across the whole frame
// width at `time`, as the parameter of the tests comparing strips with a model.
struct StripCase {
    float time;
    int row;
};

// Evaluates `model(fx, fy)` at the centre of pixel (px, py) into `out`, and
// tells whether the pixel is stable: the values at four points 0.2 pixel
// diagonally around the centre must each be `alike(near, centre)`.
template <class Model, class Evaluate, class Alike>
bool stable_pixel(const Evaluate& model, int px, int py, Model& out, const Alike& alike)
{
    out = model(px + 0.5, py + 0.5);
    const double offsets[4][2] = {{-0.2, -0.2}, {0.2, -0.2}, {-0.2, 0.2}, {0.2, 0.2}};
    for (const auto& o : offsets)
        if (!alike(model(px + 0.5 + o[0], py + 0.5 + o[1]), out))
            return false;
    return true;
}

}  // namespace vesk::testing
