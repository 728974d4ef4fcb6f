// Scene 4, the butterflies with ribbon trails, checked on pictures rendered by
// the driver against a small double-precision model of the same ray march.
//
// The model is evaluated at the pixel centre and at four points a fraction of
// a pixel around it; only pixels whose model value is the same at all five
// (away from silhouettes, stripe borders and the overshoot bands of the
// background) are compared with it, since there the single-precision
// arithmetic of the driver cannot tip the result.

#include "model_compare.h"
#include "models/glsl_math.h"
#include "models/look_at_march_model.h"
#include "scene_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

using namespace vesk::testing;

namespace {

constexpr int kScene = 4;
constexpr double kWidth = vesk::kFrameWidth;
constexpr double kHeight = vesk::kFrameHeight;

// ---- model of the scene ----------------------------------------------------

// Turns (e1, e2) counter-clockwise by a.
void turn(double& e1, double& e2, double a)
{
    const double c = std::cos(a), s = std::sin(a);
    const double n1 = e1 * c - e2 * s;
    e2 = e1 * s + e2 * c;
    e1 = n1;
}

double ellipsoid(Vec3d p, Vec3d r)
{
    const double k0 = length(p / r);
    const double k1 = length(p / (r * r));
    return k1 > 0 ? k0 * (k0 - 1) / k1 : 1e10;
}

double box(Vec3d p, Vec3d h)
{
    const Vec3d q{std::abs(p.x) - h.x, std::abs(p.y) - h.y, std::abs(p.z) - h.z};
    return length(Vec3d{std::max(q.x, 0.0), std::max(q.y, 0.0), std::max(q.z, 0.0)}) +
           std::min(std::max({q.x, q.y, q.z}), 0.0);
}

enum Kind { kButterfly, kRibbon, kPole };

struct Hit {
    double d;
    int index;  // butterfly: 0 frame, 1 patch; scene: colour index 0..4
    Kind kind = kButterfly;
};

Hit butterfly(Vec3d q, double time)
{
    q.x = std::abs(q.x);
    Vec3d m1 = q, m2 = q;
    turn(m1.x, m1.y, std::sin(35 * time));
    turn(m2.x, m2.y, -std::cos(35 * time));

    const double body = ellipsoid(q + Vec3d{0, 0, 0.1}, {0.15, 0.15, 0.6});
    Vec3d f = q;
    turn(f.x, f.z, -0.2);
    const double feeler = ellipsoid(f + Vec3d{0.1, 0, 1}, {0.05, 0.05, 0.5});

    Vec3d w1 = m1 + Vec3d{-0.9, 0, 0.7};
    turn(w1.x, w1.z, 0.7);
    const double fore_rim = std::max(ellipsoid(w1, {1, 0.1, 0.5}), -ellipsoid(w1, {0.75, 0.375, 0.375}));
    const double fore_patch = ellipsoid(w1, {0.5, 0.05, 0.25});
    Vec3d s1 = m1 + Vec3d{-0.475, 0, 0.35};
    turn(s1.x, s1.z, 0.7);
    const double fore_spar = ellipsoid(s1, {0.75, 0.1875, 0.075});

    Vec3d w2 = m2 + Vec3d{-0.7, 0, -0.5};
    turn(w2.x, w2.z, -0.7);
    const double hind_rim = std::max(ellipsoid(w2, {0.75, 0.075, 0.375}), -ellipsoid(w2, {0.5625, 0.28125, 0.28125}));
    const double hind_patch = ellipsoid(w2, {0.35, 0.035, 0.175});
    Vec3d s2 = m2 + Vec3d{-0.4, 0, -0.25};
    turn(s2.x, s2.z, -0.7);
    const double hind_spar = ellipsoid(s2, {0.5, 0.125, 0.05});

    const double frame = std::min({body, feeler, fore_rim, fore_spar, hind_rim, hind_spar});
    const double patch = std::min(fore_patch, hind_patch);
    return frame < patch ? Hit{frame, 0} : Hit{patch, 1};
}

Vec3d path(double l)
{
    return {std::sin(l) - std::sin(0.834 * l) - std::sin(0.255 * l) - std::sin(0.184 * l) - std::sin(1.179 * l) +
                std::sin(0.346 * l),
            std::cos(l) - std::cos(0.345 * l) - std::cos(0.598 * l) - std::cos(0.253 * l) - std::cos(1.179 * l) +
                std::cos(0.346 * l),
            0};
}

double flight_clock(double time)
{
    return time * 5 + 52.4;
}

Hit placed(Vec3d p, double time)
{
    const double t = flight_clock(time);
    const Vec3d a = p + path(-t);
    const Vec3d b = p + path(-t - 0.1);
    const Vec3d F = normalize(b + Vec3d{0, 0, 0.1} - a);
    const double roll = 5 * (a.x - b.x);
    const Vec3d X = normalize(cross(F, Vec3d{std::sin(roll), std::cos(roll), 0}));
    const Vec3d Y = normalize(cross(X, F));
    return butterfly({dot(b, X), dot(b, Y), dot(b, F)}, time);
}

Hit scene(Vec3d p, double time)
{
    const double t = flight_clock(time);
    const double g = p.z - t;
    const Vec3d H{2 * std::sin(0.407 * g), 2 * std::cos(0.407 * g), 0};
    const bool first_stripe = vesk::glsl::mod(p.z, 1.0) < 0.5;
    const Vec3d ribbon_half{0.2, 0.025, 150};

    Hit g1 = placed(p - H, time);
    const double r1 = box(p + path(g) - H - Vec3d{0, 0, 150}, ribbon_half);
    if (r1 < g1.d)
        g1 = {r1, first_stripe ? 0 : 1, kRibbon};

    Hit g2 = placed(p + H, time);
    g2.index += 2;
    const double r2 = box(p + path(g) + H - Vec3d{0, 0, 150}, ribbon_half);
    if (r2 < g2.d)
        g2 = {r2, first_stripe ? 2 : 3, kRibbon};

    if (g1.d < g2.d)
        return g1;

    Vec3d u{p.x, p.y, p.z - 4 * time};
    turn(u.x, u.y, u.z * time * 0.01);
    double poles = 1e30;
    for (double sx : {-5.0, 5.0})
        for (double sy : {-5.0, 5.0})
            poles = std::min(poles, box(u - Vec3d{sx, sy, -75}, {0.2, 0.2, 150}));
    if (g2.d < poles)
        return g2;
    return {poles, 4, kPole};
}

Vec3d eye_at(double time)
{
    const double alpha = (-time - 34.5) * 0.1 + 1.25;
    Vec3d e{0, 0, -6};
    turn(e.x, e.z, alpha);
    return e;
}

double lens(double time)
{
    return time <= 10 ? 0.125 : 0.125 + (0.25 - 0.125) * (time - 10) / 5;
}

double vignette(double fx, double fy)
{
    const double vx = (fx / kWidth - 0.5) * (kWidth / kHeight) * 2;
    const double vy = (fy / kHeight - 0.5) * 2;
    const double r = std::hypot(vx, vy) * 1.5;
    return 1 / ((r * r + 1) * (r * r + 1));
}

const std::array<Vec3d, 5> kPalette = {Vec3d{210 / 255.0, 0, 70 / 255.0}, Vec3d{0, 175 / 255.0, 210 / 255.0},
                                       Vec3d{210 / 255.0, 140 / 255.0, 0}, Vec3d{128 / 255.0, 0, 1},
                                       Vec3d{0.1, 0.2, 0.5}};
const Vec3d kBackground{0.1, 0.2, 1.0};

// Grading of a shaded colour at march parameter s, for pixel (fx, fy).
Vec3d grade(Vec3d col, double s, double fx, double fy, double time)
{
    const double scale = fog_factor(s) * vignette(fx, fy);
    Vec3d out;
    double* o[3] = {&out.x, &out.y, &out.z};
    const double in[3] = {col.x, col.y, col.z};
    for (int i = 0; i < 3; ++i) {
        double c = std::pow(std::clamp(1.5 * in[i], 0.0, 1.0) * scale, 0.4545);
        if (time < 3)
            c = 1 + (c - 1) * time / 3;
        if (time > 35)
            c = c + (1 - c) * (time - 35) / 5;
        *o[i] = c;
    }
    return out;
}

struct Model {
    Vec3d colour;
    bool hit;
    int index;  // colour index of the last scene evaluation
    Kind kind;  // what that evaluation found nearest
    double s;   // march parameter reached
};

Model model(double time, double fx, double fy)
{
    const Vec3d eye = eye_at(time);
    const Vec3d d = 0.45 * normalize(LookAtCamera(eye).through(fx, fy, lens(time)));

    double s = 0;
    Hit last{0, 0};
    for (int i = 0; i < 200; ++i) {
        const Hit h = scene(eye + s * d, time);
        last = h;
        s += 0.6 * h.d;
        if (s > 150 || std::abs(h.d) < 0.001)
            break;
    }
    Model m{{0, 0, 0}, s < 150, last.index, last.kind, s};
    Vec3d col = kBackground;
    if (m.hit) {
        const Vec3d x = eye + s * d;
        const Vec3d n = scene_normal([time](Vec3d q) { return scene(q, time).d; }, x);
        col = wrap_light(n) * kPalette[m.index];
    }
    m.colour = grade(col, s, fx, fy, time);
    return m;
}

// Model value of pixel (px, py), or false when it changes within the pixel.
bool stable_model(double time, int px, int py, Model& out)
{
    return stable_pixel([time](double fx, double fy) { return model(time, fx, fy); }, px, py, out,
                        [](const Model& near, const Model& centre) {
                            return near.hit == centre.hit && near.index == centre.index &&
                                   max_diff(rgb8(near.colour), rgb8(centre.colour)) <= 1;
                        });
}

// ---- the model against the numbers the scene is built on -------------------

TEST(Scene4Model, CameraCirclesAtRadiusSix)
{
    const Vec3d start = eye_at(0), end = eye_at(30);
    EXPECT_NEAR(start.x, -4.851, 1e-3);
    EXPECT_NEAR(start.z, 3.531, 1e-3);
    EXPECT_NEAR(end.x, 5.301, 1e-3);
    EXPECT_NEAR(end.z, -2.811, 1e-3);
    for (double time : {0.0, 12.0, 30.0}) {
        EXPECT_EQ(eye_at(time).y, 0.0);
        EXPECT_NEAR(length(eye_at(time)), 6.0, 1e-12);
    }
}

TEST(Scene4Model, LensNarrowsAfterTenSeconds)
{
    struct Case {
        double time, factor, fov_degrees;
    };
    for (const Case c :
         {Case{0, 0.125, 151.93}, Case{10, 0.125, 151.93}, Case{15, 0.25, 126.87}, Case{30, 0.625, 77.32}}) {
        EXPECT_NEAR(lens(c.time), c.factor, 1e-12) << c.time;
        EXPECT_NEAR(2 * std::atan(0.5 / lens(c.time)) * 180 / M_PI, c.fov_degrees, 0.01) << c.time;
    }
    EXPECT_NEAR(lens(10.0001), 0.125, 1e-5);
}

TEST(Scene4Model, VignetteFalloff)
{
    struct Case {
        double fx, fy, factor;
    };
    for (const Case c : {Case{960, 540, 1.0}, Case{960, 1080, 0.0947}, Case{960, 0, 0.0947}, Case{0, 540, 0.0152},
                         Case{1920, 540, 0.0152}, Case{0, 0, 0.0093}, Case{1920, 1080, 0.0093}})
        EXPECT_NEAR(vignette(c.fx, c.fy), c.factor, 5e-5) << c.fx << ", " << c.fy;
}

TEST(Scene4Model, ButterflyBodyAndFeelersAreFrame)
{
    // The body's centre and the feeler tips at about (+-0.10, 0, -1.0) are
    // inside the frame, whatever the wings do.
    for (double time : {0.0, 0.03, 7.7}) {
        for (Vec3d q : {Vec3d{0, 0, -0.2}, Vec3d{0.1, 0, -1.0}, Vec3d{-0.1, 0, -1.0}}) {
            const Hit h = butterfly(q, time);
            EXPECT_LT(h.d, 0.0) << q.x << ", " << q.z;
            EXPECT_EQ(h.index, 0);
        }
    }
}

// ---- rendered pictures -----------------------------------------------------

// At 0 s the fade from white has not begun: every pixel is white, also on a
// first frame whose clock reads slightly below zero.
TEST(Scene4Fade, WhiteAtTheStart)
{
    for (float time : {0.0f, -0.001f}) {
        for (int row : {0, 377, 540, 1079}) {
            const Shot shot = render(kScene, time, frag_region(0, row, 1919, row));
            for (int px = 0; px < 1920; ++px)
                ASSERT_EQ(shot.frag(px, row), (Rgb{255, 255, 255})) << "t=" << time << " pixel " << px << ", " << row;
        }
    }
}

class Scene4Strip : public ::testing::TestWithParam<StripCase> {};

// Every stable pixel of a strip of the frame equals the model within 2 units
// (the driver marches in single precision; 2 covers its rounding of the
// graded colour; the largest difference measured is 1).
TEST_P(Scene4Strip, MatchesTheModel)
{
    const StripCase c = GetParam();
    const Shot shot = render(kScene, c.time, frag_region(0, c.row, 1919, c.row));
    save_png(shot, "scene4_strip_t" + std::to_string(c.time) + "_row" + std::to_string(c.row));

    int compared = 0, missed = 0, kinds[3] = {}, indices[5] = {};
    for (int px = 0; px < 1920; px += 4) {
        Model want;
        if (!stable_model(c.time, px, c.row, want))
            continue;
        ++compared;
        if (want.hit) {
            ++kinds[want.kind];
            ++indices[want.index];
        } else {
            ++missed;
        }
        const Rgb got = shot.frag(px, c.row);
        const Rgb expected = rgb8(want.colour);
        EXPECT_LE(max_diff(got, expected), 2) << describe(px, c.row, got, expected);
    }
    std::printf(
        "t=%.3f row %d: %d pixels compared: %d missed, %d butterfly, %d ribbon, %d pole; colour indices "
        "%d %d %d %d %d\n",
        c.time, c.row, compared, missed, kinds[kButterfly], kinds[kRibbon], kinds[kPole], indices[0], indices[1],
        indices[2], indices[3], indices[4]);
    EXPECT_GT(compared, 480 / 2) << "too few stable pixels to judge the strip";
}

// Times: half-way through the fade from white, near its end and at its end;
// the wide lens; just before and after 10 s, where the lens starts to narrow
// (a jump there would move every object off the model); the narrowing lens at
// 20 and 29.9 s (not clamped after 15 s); the fade to white that lies beyond
// the scene's window, at its start and half-way.
INSTANTIATE_TEST_SUITE_P(Times, Scene4Strip,
                         ::testing::Values(StripCase{1.5f, 180}, StripCase{2.9f, 520}, StripCase{3.0f, 520},
                                           StripCase{5.0f, 420}, StripCase{9.999f, 540}, StripCase{10.001f, 540},
                                           StripCase{10.0f, 1020}, StripCase{20.0f, 420}, StripCase{20.0f, 780},
                                           StripCase{29.9f, 540}, StripCase{29.9f, 780}, StripCase{35.3f, 540},
                                           StripCase{37.5f, 540}));

// A pixel whose ray hits nothing shows the background (0.1, 0.2, 1.0) graded:
// times 1.5 and clamped, times the fog at the march parameter the miss ended
// with, times the vignette, then the power 0.4545. The march leaves 150 with
// its last step, which far from everything overshoots by up to about 30, so
// the fog lies between 0.07 and 0.165 and bands the background.
TEST(Scene4Background, MissedPixelsShowTheGradedBackground)
{
    struct Case {
        int px, py;
    };
    const Case pixels[] = {{960, 540}, {960, 1079}, {960, 0},  {0, 540},    {1919, 540},
                           {0, 0},     {1919, 0},   {0, 1079}, {1919, 1079}};
    for (float time : {5.0f, 20.0f}) {
        for (const Case c : pixels) {
            const Model m = model(time, c.px + 0.5, c.py + 0.5);
            ASSERT_FALSE(m.hit) << "t=" << time << " pixel " << c.px << ", " << c.py << " should be a miss";
            ASSERT_GT(m.s, 150.0);
            const double fog = fog_factor(m.s);
            EXPECT_GT(fog, 0.06);
            EXPECT_LT(fog, 0.166);
            const double v = vignette(c.px + 0.5, c.py + 0.5);
            const Rgb want{to8(std::pow(0.15 * fog * v, 0.4545)), to8(std::pow(0.3 * fog * v, 0.4545)),
                           to8(std::pow(1.0 * fog * v, 0.4545))};
            const Rgb got = render(kScene, time, frag_region(c.px, c.py, c.px, c.py)).frag(c.px, c.py);
            EXPECT_LE(max_diff(got, want), 1)
                << "t=" << time << " s=" << m.s << " " << describe(c.px, c.py, got, want);
        }
    }
}

}  // namespace
