#pragma once
// CPU model of scene 8 for its tests: the wave-layer band value and colour
// ramp, the camera and the spinning cube's ray cast. Written from the
// rendering rules in double precision, independently of the shader texts.
// Texture reads and the display filter are in models/.

#include "models/glsl_math.h"
#include "render_target.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vesk::scene8 {

constexpr int kWidth = vesk::kFrameWidth;
constexpr int kHeight = vesk::kFrameHeight;

// The scene's number, and its pass that draws the spinning cube into render
// target B (passes 1 to 3 draw the wave layers into A, C and D).
constexpr int kScene = 8;
constexpr int kCubePass = 4;

using Vec3 = vesk::testing::Vec3d;

// The scene clock both scene-8 shaders run on.
inline double shifted_clock(float scene_time)
{
    return static_cast<double>(scene_time + 51.4f);  // the shaders add in single precision
}

// ---------------------------------------------------------------------------
// Wave layers

struct Palette {
    Vec3 dark, base, highlight;
};

// Layer 0 red (target A), 1 blue (target C), 2 purple-green (target D).
inline const Palette& palette(int layer)
{
    static const Palette palettes[3] = {
        {{0.5, 0.0, 0.0}, {1.0, 0.0, 0.0}, {1.0, 1.0, 0.0}},
        {{0.0, 0.0, 0.5}, {0.0, 0.0, 1.0}, {1.0, 1.0, 1.0}},
        {{0.2, 0.025, 0.125}, {0.4, 0.05, 0.25}, {0.0, 0.6, 0.24}},
    };
    return palettes[layer];
}

// Band value f at the pixel centre (px + 0.5, py + 0.5): 1 on the crest line.
inline double band_value(int px, int py, float scene_time)
{
    const double t = shifted_clock(scene_time);
    const double x = (px + 0.5) / kWidth;
    double y = (py + 0.5) / kHeight;
    y += 0.5 * std::sin(3.0 * (x + 2.0 * t));
    return 1.0 - 2.0 * std::abs(y - 0.5);
}

// Raw (unclamped) ramp colour of band value f.
inline Vec3 ramp(double f, const Palette& p)
{
    Vec3 c;
    for (int i = 0; i < 3; ++i) {
        if (f < 0.5)
            c[i] = 2.0 * (p.dark[i] + (p.base[i] - p.dark[i]) * (2.0 * f));
        else
            c[i] = 1.25 * (p.base[i] + (p.highlight[i] - p.base[i]) * (2.0 * f - 1.0));
    }
    return c;
}

// Height (0..1 of the target) of the crest line at horizontal position x.
inline double crest_height(double x, float scene_time)
{
    return 0.5 - 0.5 * std::sin(3.0 * x + 6.0 * shifted_clock(scene_time));
}

// ---------------------------------------------------------------------------
// Camera and cube

struct Camera {
    Vec3 origin, right, up, forward;
};

inline Camera camera_at(const Vec3& origin)
{
    Camera c;
    c.origin = origin;
    c.forward = normalize(-origin);
    c.right = normalize(cross(c.forward, Vec3{0.0, 1.0, 0.0}));
    c.up = normalize(cross(c.right, c.forward));
    return c;
}

// The orbiting camera: azimuth 0.4 t, distance 1.35 + 0.5 cos(0.5 t), height 0.
inline Vec3 camera_origin(float scene_time)
{
    const double t = shifted_clock(scene_time);
    const double azimuth = 0.4 * t, distance = 1.35 + 0.5 * std::cos(0.5 * t);
    return {distance * std::cos(azimuth), 0.0, distance * std::sin(azimuth)};
}

// Ray direction through the frame point (fx, fy) (pixel centres at +0.5).
inline Vec3 ray_direction(const Camera& c, double fx, double fy)
{
    const double px = (2.0 * fx - kWidth) / kHeight, py = (2.0 * fy - kHeight) / kHeight;
    return normalize(c.right * px + c.up * py + c.forward * 2.0);
}

// Box-to-world rotation of the cube: angle t about (1, 1, 0)/sqrt 2, turning
// the other way round from the usual right-handed sense (about z by +90
// degrees it would take x to -y). Rows of the matrix applied to column vectors.
using Mat3 = std::array<Vec3, 3>;

inline Mat3 cube_rotation(float scene_time)
{
    const double t = shifted_clock(scene_time);
    const double a = 1.0 / std::sqrt(2.0);
    const Vec3 axis{a, a, 0.0};
    const double s = std::sin(t), c = std::cos(t), k = 1.0 - c;
    const double x = axis[0], y = axis[1], z = axis[2];
    return {{{x * x * k + c, x * y * k + z * s, x * z * k - y * s},
             {y * x * k - z * s, y * y * k + c, y * z * k + x * s},
             {z * x * k + y * s, z * y * k - x * s, z * z * k + c}}};
}

inline Vec3 apply(const Mat3& m, const Vec3& v)
{
    return {dot(m[0], v), dot(m[1], v), dot(m[2], v)};
}
inline Vec3 apply_transposed(const Mat3& m, const Vec3& v)
{
    return {m[0][0] * v[0] + m[1][0] * v[1] + m[2][0] * v[2], m[0][1] * v[0] + m[1][1] * v[1] + m[2][1] * v[2],
            m[0][2] * v[0] + m[1][2] * v[1] + m[2][2] * v[2]};
}

// What one ray sees: which face pair it enters (0 = x faces, 1 = y, 2 = z;
// -1 for a miss) and where, in box space.
struct CubeHit {
    int axis = -1;
    Vec3 point{};
};

inline CubeHit cast(const Camera& cam, const Mat3& boxToWorld, double fx, double fy)
{
    const Vec3 rd = ray_direction(cam, fx, fy);
    const Vec3 o = apply_transposed(boxToWorld, cam.origin);  // a rotation's inverse
    const Vec3 d = apply_transposed(boxToWorld, rd);
    double near = -1e300, far = 1e300;
    int axis = -1;
    for (int i = 0; i < 3; ++i) {
        const double t1 = (-0.5 - o[i]) / d[i], t2 = (0.5 - o[i]) / d[i];
        const double lo = std::min(t1, t2), hi = std::max(t1, t2);
        if (lo > near) {
            near = lo;
            axis = i;
        }
        far = std::min(far, hi);
    }
    CubeHit hit;
    if (near > far || far < 0.0 || near <= 0.0 || near >= 10000.0)
        return hit;
    hit.axis = axis;
    hit.point = o + d * near;
    return hit;
}

// Texture coordinate of a box-space point on the faces of `axis`.
inline std::array<double, 2> face_uv(int axis, const Vec3& q)
{
    switch (axis) {
    case 0: return {q[1] + 0.5, q[2] + 0.5};
    case 1: return {q[2] + 0.5, q[0] + 0.5};
    default: return {q[0] + 0.5, q[1] + 0.5};
    }
}

// The pixel (px, py) is "stable" when the rays through points two pixels
// around its centre all see the same face pair (or all miss): float rounding
// in the driver then cannot change what the pixel shows.
inline bool stable_hit(const Camera& cam, const Mat3& m, int px, int py, CubeHit& centre)
{
    centre = cast(cam, m, px + 0.5, py + 0.5);
    for (int dy = -2; dy <= 2; dy += 2)
        for (int dx = -2; dx <= 2; dx += 2)
            if (cast(cam, m, px + 0.5 + dx, py + 0.5 + dy).axis != centre.axis)
                return false;
    return true;
}

}  // namespace vesk::scene8
