// Scene 2, the zooming lattice of mirror cubes, checked on pictures rendered
// by the driver against a small double-precision model of the same ray march.
//
// The model is evaluated at the pixel centre and at four points a fraction of
// a pixel around it; only pixels whose model value is the same at all five
// (not on an edge, not grazing a corner) are compared, since there the float
// arithmetic of the driver cannot tip the result.

#include "model_compare.h"
#include "models/glsl_math.h"
#include "models/look_at_march_model.h"
#include "scene_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace vesk::testing;

namespace {

constexpr int kScene = 2;

// ---- model of the scene ----------------------------------------------------

// Solid cube of full edge e.
double cube(Vec3d p, double e)
{
    const Vec3d q{std::abs(p.x) - e / 2, std::abs(p.y) - e / 2, std::abs(p.z) - e / 2};
    const Vec3d outside{std::max(q.x, 0.0), std::max(q.y, 0.0), std::max(q.z, 0.0)};
    return length(outside) + std::min(std::max({q.x, q.y, q.z}), 0.0);
}

double fold1(double v, double s)
{
    return v - s * std::clamp(std::round(v / s), -1.0, 1.0);
}

double shell(Vec3d p, int j, double a, double k)
{
    const double s = (1 + k + j) * a;
    const Vec3d q{fold1(p.x, s), fold1(p.y, s), fold1(p.z, s)};
    return std::max(cube(q, a), -cube(p, 1.1 * a));
}

double scene(Vec3d p, double k)
{
    const double b = 1 + 2 * k;
    double d = cube(p, b);
    for (int j = 0; j < 4; ++j)
        d = std::min(d, shell(p, j, b * std::pow(3.0, j), k));
    return d;
}

double zoom_phase(double time)
{
    const double m = vesk::glsl::fract(0.25 * time);
    return (2 * m * m + 3 * m) / 5;
}

Vec3d eye_at(double time)
{
    const double a = time / 6;
    return {9 * std::cos(a) - 6 * std::sin(a), 9 * std::sin(a) + 6 * std::cos(a), -3};
}

// Distance reached; `exhausted` tells whether all 100 iterations ran.
double march(Vec3d o, Vec3d d, double k, bool& exhausted)
{
    double t = 0;
    exhausted = true;
    for (int i = 0; i < 100; ++i) {
        const double h = scene(o + t * d, k);
        t += h;
        if (t > 400 || std::abs(h) < 0.001) {
            exhausted = false;
            break;
        }
    }
    return t;
}

struct Model {
    Vec3d colour;      // output before 8-bit storage
    bool escaped;      // the first ray hit nothing
    double first_hit;  // distance of the first hit
    int bounces_hit;   // bounces (after the first hit) that hit something
    bool exhausted;    // the first march ran out of iterations (taken as a hit)
    Vec3d first_only;  // what the pixel would show without any bounce
};

Vec3d grade(Vec3d col, double D)
{
    const double cubic = std::clamp(std::exp(-0.0008 * D * D * D), 0.02, 1.0);
    const double square = fog_factor(D);
    col = (cubic * square * 2.5) * col;
    return {std::pow(col.x, 0.4545), std::pow(col.y, 0.4545), std::pow(col.z, 0.4545)};
}

// The pixel at frame position (fx, fy) (lower-left origin, centres at .5).
Model model(double time, double fx, double fy, int max_bounces = 3)
{
    const Vec3d base{0.3, 0.6, 1.0};
    const double k = zoom_phase(time);
    const Vec3d eye = eye_at(time);

    Vec3d o = eye;
    Vec3d d = normalize(LookAtCamera(eye).through(fx, fy));
    Model m{{0, 0, 0}, false, 0, 0, false, {0, 0, 0}};
    Vec3d col{0, 0, 0};
    for (int pass = 0; pass <= max_bounces; ++pass) {
        bool exhausted = false;
        const double t = march(o, d, k, exhausted) - 0.0025;
        if (pass == 0) {
            m.first_hit = t;
            m.exhausted = exhausted;
        }
        if (t > 400 - 0.0025) {
            if (pass == 0)
                m.escaped = true;
            break;
        }
        const Vec3d h = o + t * d;
        const Vec3d n = scene_normal([k](Vec3d q) { return scene(q, k); }, h);
        const double w = wrap_light(n);
        if (pass == 0) {
            col = w * base;
            m.first_only = col;
        } else {
            col = (1.0 / 11.0) * (10.0 * col + w * base);
            ++m.bounces_hit;
        }
        o = h;
        d = d - (2 * dot(d, n)) * n;
    }
    if (m.escaped)
        return m;
    m.colour = grade(col, m.first_hit);
    m.first_only = grade(m.first_only, m.first_hit);
    return m;
}

// Model value of pixel (px, py), or false when it changes within the pixel.
bool stable_model(double time, int px, int py, Model& out)
{
    return stable_pixel([time](double fx, double fy) { return model(time, fx, fy); }, px, py, out,
                        [](const Model& near, const Model& centre) {
                            return near.escaped == centre.escaped &&
                                   max_diff(rgb8(near.colour), rgb8(centre.colour)) <= 1;
                        });
}

// ---- the model against the numbers the scene is built on -------------------

TEST(Scene2Model, ZoomPhaseRestartsEveryFourSeconds)
{
    for (double start : {0.0, 4.0, 8.0, 12.0}) {
        EXPECT_NEAR(zoom_phase(start), 0.0, 1e-12) << start;
        EXPECT_NEAR(zoom_phase(start + 2.0), (2 * 0.25 + 1.5) / 5, 1e-12) << start;
        EXPECT_NEAR(zoom_phase(start + 3.9999), 1.0, 1e-3) << start;
    }
    // Slope with respect to the cycle fraction: 0.6 at the start, 1.4 at the end.
    EXPECT_NEAR(zoom_phase(0.004) / 0.001, 0.6, 1e-3);
    EXPECT_NEAR((1.0 - zoom_phase(3.996)) / 0.001, 1.4, 1e-3);
}

TEST(Scene2Model, CameraCirclesTheZAxis)
{
    for (double time : {0.0, 5.0, 15.0}) {
        const Vec3d e = eye_at(time);
        EXPECT_NEAR(std::hypot(e.x, e.y), std::sqrt(117.0), 1e-9);
        EXPECT_EQ(e.z, -3.0);
    }
    EXPECT_NEAR(std::atan2(eye_at(0).y, eye_at(0).x) * 180 / M_PI, 33.69, 0.01);
    EXPECT_NEAR(std::atan2(eye_at(15).y, eye_at(15).x) * 180 / M_PI, 176.93, 0.01);
}

TEST(Scene2Model, OuterShellIsFoldedFromItsNearestCell)
{
    // At k = 0 shell 3 has cubes of edge 27 on pitch 108; a point beyond
    // the block is measured from the outermost cube, the centre cell is empty.
    EXPECT_NEAR(shell(Vec3d{300, 0, 0}, 3, 27, 0), 300 - 108 - 13.5, 1e-9);
    EXPECT_GT(shell(Vec3d{0, 0, 0}, 3, 27, 0), 0.0);
    // At k = 0 the centre cube and shell 0 make a solid block of edge 3.
    for (Vec3d p : {Vec3d{2, 0, 0}, Vec3d{0, 1.7, 0.3}, Vec3d{1.6, 1.6, 0}})
        EXPECT_NEAR(scene(p, 0), cube(p, 3), 1e-9);
}

// ---- rendered pictures -----------------------------------------------------

class Scene2Strip : public ::testing::TestWithParam<StripCase> {};

// Every stable pixel of the strip equals the model within 2 units (the driver
// marches in single precision; 2 covers its rounding of the graded colour).
// Escaped pixels must be exactly black.
TEST_P(Scene2Strip, MatchesTheModel)
{
    const StripCase c = GetParam();
    const int rows = 2;
    const Shot shot = render(kScene, c.time, frag_region(0, c.row, 1919, c.row + rows - 1));
    save_png(shot, "scene2_strip_t" + std::to_string(c.time) + "_row" + std::to_string(c.row));

    int compared = 0, escaped = 0, tinted = 0, exhausted = 0, far = 0;
    for (int py = c.row; py < c.row + rows; ++py) {
        for (int px = (py % 2) * 3; px < 1920; px += 6) {
            Model want;
            if (!stable_model(c.time, px, py, want))
                continue;
            ++compared;
            const Rgb got = shot.frag(px, py);
            if (want.escaped) {
                ++escaped;
                EXPECT_EQ(got, (Rgb{0, 0, 0})) << "escaped " << describe(px, py, got, {0, 0, 0});
                continue;
            }
            const Rgb expected = rgb8(want.colour);
            EXPECT_LE(max_diff(got, expected), 2) << describe(px, py, got, expected);
            if (max_diff(rgb8(want.first_only), expected) > 4)
                ++tinted;
            if (want.exhausted)
                ++exhausted;
            if (want.first_hit > 300)
                ++far;
        }
    }
    std::printf(
        "t=%.3f row %d: %d pixels compared, %d escaped, %d visibly tinted by bounces, %d out of "
        "iterations, %d hit beyond 300\n",
        c.time, c.row, compared, escaped, tinted, exhausted, far);
    EXPECT_GT(compared, 2 * 320 / 2) << "too few stable pixels to judge the strip";
}

// Times: the start and the restarts of the zoom (k = 0), a cycle's middle,
// just before a restart (k near 1), late in the scene; rows at 2.5 and 10 s
// also cross the outermost shell more than 300 units away, where the fog is
// at its floor but the pixel is not yet black.
INSTANTIATE_TEST_SUITE_P(Times, Scene2Strip,
                         ::testing::Values(StripCase{0.0f, 700}, StripCase{2.0f, 300}, StripCase{2.5f, 260},
                                           StripCase{3.999f, 540}, StripCase{4.0f, 540}, StripCase{8.0f, 150},
                                           StripCase{10.0f, 20}, StripCase{12.0f, 900}, StripCase{14.9f, 420}));

// Share of the pixels of one frame row that agree within 2 units at two times.
double agreement(float time_a, float time_b, int row)
{
    const Shot a = render(kScene, time_a, frag_region(0, row, 1919, row));
    const Shot b = render(kScene, time_b, frag_region(0, row, 1919, row));
    int same = 0;
    for (int px = 0; px < 1920; ++px)
        same += max_diff(a.frag(px, row), b.frag(px, row)) <= 2 ? 1 : 0;
    return same / 1920.0;
}

// The zoom restarts at 4, 8 and 12 s from a configuration that looks the
// same: the picture 1 ms before a restart and the picture at it agree within
// 2 units at 97.7 to 99.9 % of the pixels of each row (measured); what
// differs are single pixels on silhouettes, where the structure 1 ms before
// the restart is a fraction of a pixel smaller, and a few reflections of the
// outermost shell. A zoom that jumped would change most of the picture, as
// a tenth of a second of ordinary motion does.
TEST(Scene2Zoom, RestartIsSeamless)
{
    for (float restart : {4.0f, 8.0f, 12.0f}) {
        for (int row : {200, 540, 880}) {
            const double share = agreement(restart - 0.001f, restart, row);
            std::printf("restart %.0f s, row %d: %.1f %% of the pixels agree\n", restart, row, 100 * share);
            EXPECT_GE(share, 0.97) << "restart " << restart << " s, row " << row;
        }
    }
    const double moving = agreement(3.9f, 4.0f, 540);
    std::printf("0.1 s apart, row 540: %.1f %% of the pixels agree\n", 100 * moving);
    EXPECT_LT(moving, 0.8) << "the zoom should visibly move within 0.1 s";
}

}  // namespace
