#pragma once
// What the tests of the marched scenes 2 and 4 share around their
// double-precision models: the look-at camera, the comparison of a model
// colour with a rendered pixel, the strips of the frame they render, and the
// choice of pixels stable enough to compare with the driver's
// single-precision march.

#include "render_target.h"
#include "scene_render.h"
#include "vec3.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace vesk::testing {

// The camera at `eye` looking at the origin, with the world's y axis up.
struct LookAtCamera {
    Vec3d forward, right, up;

    explicit LookAtCamera(Vec3d eye)
        : forward(normalize(Vec3d{0, 0, 0} - eye)), right(normalize(cross(Vec3d{0, 1, 0}, forward))),
          up(cross(forward, right))
    {
    }

    // Direction (not normalized) through the frame point (fx, fy), from the
    // lower-left corner, whose offsets from the frame's centre are measured
    // in frame heights; `lens` weights the forward axis against them.
    Vec3d through(double fx, double fy, double lens = 1.0) const
    {
        const double ux = (fx - 0.5 * kFrameWidth) / kFrameHeight;
        const double uy = (fy - 0.5 * kFrameHeight) / kFrameHeight;
        return lens * forward + ux * right + uy * up;
    }
};

// The 8-bit pixel a model colour is stored as.
inline Rgb rgb8(Vec3d c) { return {to8(c.x), to8(c.y), to8(c.z)}; }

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
