#pragma once
// CPU reference of scene 8 for its tests: the wave-layer band value and
// colour ramp, the camera and the spinning cube's ray cast, linear texture
// sampling of a captured target, and the display filter. Written from the
// rendering rules in double precision, independently of the shader texts.

#include "scene_render.h"
#include "vec3.h"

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
// Linear texture reads of a captured 1920x1080 target (clamp to edge), at a
// texture coordinate with v from the bottom, as values in 0..1.

inline double texel(const vesk::testing::Shot& shot, int i, int j, int channel)
{
    i = std::clamp(i, 0, kWidth - 1);
    j = std::clamp(j, 0, kHeight - 1);
    return shot.frag(i, j)[channel] / 255.0;
}

inline Vec3 sample(const vesk::testing::Shot& shot, double u, double v)
{
    const double s = u * kWidth - 0.5, t = v * kHeight - 0.5;
    const double i0 = std::floor(s), j0 = std::floor(t);
    const double a = s - i0, b = t - j0;
    const int i = static_cast<int>(i0), j = static_cast<int>(j0);
    Vec3 c;
    for (int ch = 0; ch < 3; ++ch)
        c[ch] = (1 - a) * (1 - b) * texel(shot, i, j, ch) + a * (1 - b) * texel(shot, i + 1, j, ch) +
                (1 - a) * b * texel(shot, i, j + 1, ch) + a * b * texel(shot, i + 1, j + 1, ch);
    return c;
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

inline Vec3 apply(const Mat3& m, const Vec3& v) { return {dot(m[0], v), dot(m[1], v), dot(m[2], v)}; }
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

// ---------------------------------------------------------------------------
// Display filter

// Column mask channel of pixel column px: 0 red, 1 green, 2 blue.
inline int mask_channel(int px)
{
    const double m = std::fmod(px + 0.5, 3.0);
    return m < 1.0 ? 0 : (m > 2.0 ? 2 : 1);
}

// Output of the display filter with glow strength `glow` at pixel (px, py)
// for a source whose three reads (red, green, blue) are `source`.
inline Vec3 filter_from_reads(const Vec3& source, int px, int py, double glow)
{
    const double fx = px + 0.5, fy = py + 0.5;
    Vec3 c;
    for (int i = 0; i < 3; ++i)
        c[i] = std::clamp(source[i] + 0.05, 0.0, 1.0);
    const int own = mask_channel(px);
    for (int i = 0; i < 3; ++i)
        if (i != own)
            c[i] *= 0.125;
    const double diagonal = std::hypot(double(kWidth), double(kHeight));
    auto smooth = [](double x) {
        x = std::clamp(x, 0.0, 1.0);
        return x * x * (3.0 - 2.0 * x);
    };
    double g = 1.0 - std::hypot(fx - kHeight / 2.0, fy - kWidth / 2.0) / diagonal;
    g = smooth(g * g);
    for (int i = 0; i < 3; ++i)
        c[i] += (1.0 - c[i]) * g * glow;
    const double f = 1.0 - std::hypot(fx - kWidth / 2.0, fy - kHeight / 2.0) / diagonal;
    for (int i = 0; i < 3; ++i)
        c[i] = std::pow(c[i] * smooth(f), 1.0 / 2.2);
    return c;
}

// Lower-left corner of the cell holding pixel (px, py), as a texture coordinate.
inline std::array<double, 2> cell_corner(int px, int py)
{
    double x = (px + 0.5) / kWidth, y = (py + 0.5) / kHeight;
    x -= x - 0.00625 * std::floor(x / 0.00625);
    y -= y - 0.01 * std::floor(y / 0.01);
    return {x, y};
}

// The display filter at (px, py) reading the captured source picture.
inline Vec3 filter(const vesk::testing::Shot& source, int px, int py, double glow)
{
    const auto n = cell_corner(px, py);
    const Vec3 reads{sample(source, n[0] - 0.0075, n[1])[0], sample(source, n[0], n[1])[1],
                     sample(source, n[0] + 0.0075, n[1])[2]};
    return filter_from_reads(reads, px, py, glow);
}

}  // namespace vesk::scene8
