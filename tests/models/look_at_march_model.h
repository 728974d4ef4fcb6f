#pragma once
// CPU twin of the shader library's look-at march helpers, shared by the
// marched scenes whose camera circles the origin (the lattice and the
// butterflies): the camera looking at the origin, the surface normal, the
// wrapped light and the distance fog. The scenes' own distance fields and
// colours stay with their tests.

#include "glsl_math.h"
#include "render_target.h"

#include <algorithm>
#include <cmath>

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

// Surface normal from one-sided differences of `distance` towards negative
// x, y and z, 0.001 apart.
template <class Distance>
Vec3d scene_normal(const Distance& distance, Vec3d p)
{
    const double d = distance(p);
    return normalize(Vec3d{d - distance(p - Vec3d{0.001, 0, 0}), d - distance(p - Vec3d{0, 0.001, 0}),
                           d - distance(p - Vec3d{0, 0, 0.001})});
}

// Wrapped (half-Lambert) term of the fixed light direction (1, 2, 3).
inline double wrap_light(Vec3d n)
{
    return 0.5 * dot(n, normalize(Vec3d{1, 2, 3})) + 0.5;
}

// Distance fog factor, never below 0.02.
inline double fog_factor(double dist)
{
    return std::clamp(std::exp(-0.00008 * dist * dist), 0.02, 1.0);
}

}  // namespace vesk::testing
