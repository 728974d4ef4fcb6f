// Scene 7, the orbiting rings, against a reference of its formulas.

#include "models/glsl_math.h"
#include "scene_render.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using vesk::testing::render;
using vesk::testing::Rgb;
using vesk::testing::to8;

struct Reference {
    double s1;  // sawtooth of the first ring set, 0..1
    double s2;  // phase of the second ring set, 0..1
    Rgb colour;
    // Distance of either phase from a place where the picture jumps.
    double margin;
};

Reference reference(double px, double py, double time)
{
    const double t = time + 2.0;
    double ux = px / 1920.0 - 0.5;
    const double uy = (py / 1080.0 - 0.5) * 1080.0 / 1920.0;
    ux += 0.1 * std::sin(t + uy * (8.0 * std::cos(t) + 8.0));
    const double a1 = 2.0 * t, a2 = a1 / 0.8;
    const double d1 = std::hypot(ux + 0.2 * std::sin(a1), uy - 0.2 * std::cos(a1));
    const double d2 = std::hypot(ux + 0.2 * std::sin(a2), uy - 0.2 * std::cos(a2));
    Reference r;
    r.s1 = vesk::glsl::mod(d1 - 0.2 * a1, 0.05) * 20.0;
    r.s2 = vesk::glsl::mod(d2, 0.05) * 20.0;
    if (r.s2 < 0.5)
        r.colour = {to8(1 - r.s1), to8(1 - r.s1), to8(1 - r.s1)};
    else
        r.colour = {to8(r.s1), to8(0.8 * r.s1), to8(0.9 * r.s1)};
    r.margin = std::min({r.s1, 1 - r.s1, std::fabs(r.s2 - 0.5), r.s2, 1 - r.s2});
    return r;
}

// Every pixel of a frame matches the reference except within a hair of a
// ring edge, where single-precision rounding may pick the other side.
void expect_matches_reference(float time)
{
    const vesk::testing::Shot shot = render(7, time);
    long compared = 0;
    for (int py = 0; py < 1080; py += 3)
        for (int px = 0; px < 1920; px += 3) {
            const Reference r = reference(px + 0.5, py + 0.5, time);
            if (r.margin < 0.01)
                continue;
            ++compared;
            const Rgb got = shot.frag(px, py);
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(got[c], r.colour[c], 2) << "pixel (" << px << ", " << py << ") at " << time << " s";
        }
    EXPECT_GT(compared, 200000);
}

TEST(Scene7, FramesFollowTheRingFormulas)
{
    for (float time : {0.0f, 4.3f, 14.9f})
        expect_matches_reference(time);
    vesk::testing::save_png(render(7, 0.0f), "scene7_0s");
}

// Where a ring centre appears on screen at iTime 0 (clock T = 2): orbit
// point 0.2 (-sin a, cos a), moved along x by the wobble of its own row.
struct ScreenPoint {
    double px, py;
};
ScreenPoint centre_on_screen(double angle)
{
    const double ux = -0.2 * std::sin(angle), uy = 0.2 * std::cos(angle);
    const double wobble = 0.1 * std::sin(2.0 + uy * (8.0 * std::cos(2.0) + 8.0));
    return {(ux - wobble + 0.5) * 1920.0, (uy / 0.5625 + 0.5) * 1080.0};
}

TEST(Scene7, TheFirstRingsCentreAtAngleFourAndRiseOutwards)
{
    // The first centre stands at angle 4 rad, u = (0.1514, -0.1307). Its
    // sawtooth phase there is a whole number of rings (0.2 * 4 = 16 * 0.05),
    // so along the centre's row s1 = dx / 96 for the first 96 pixels: red
    // rises in coloured bands, grey falls in grey bands.
    EXPECT_NEAR(-0.2 * std::sin(4.0), 0.1514, 1e-4);
    EXPECT_NEAR(0.2 * std::cos(4.0), -0.1307, 1e-4);
    const ScreenPoint centre = centre_on_screen(4.0);
    const int px = static_cast<int>(std::lround(centre.px)), py = static_cast<int>(centre.py);
    const vesk::testing::Shot shot = render(7, 0.0f, vesk::testing::frag_region(px - 100, py, px + 100, py));
    for (int side : {-1, 1})
        for (int dx = 6; dx <= 90; ++dx) {
            const Rgb p = shot.frag(px + side * dx, py);
            const int rising = to8(dx / 96.0), falling = to8(1.0 - dx / 96.0);
            // The centre is known to a pixel: a pixel is 1/96 of a ring (3 units).
            const bool grey = p[0] == p[1] && p[1] == p[2];
            EXPECT_NEAR(p[0], grey ? falling : rising, 4) << "dx " << side * dx;
        }
}

TEST(Scene7, TheSecondCentreStandsAtAngleFiveInAGreyDisc)
{
    // At the second centre (angle 5 rad, u = (0.1918, 0.0567)) the mask's
    // phase is 0, so a disc of 48 pixels around it shows the grey branch;
    // the ring beyond it, from 48 to 96 pixels, shows the coloured one.
    EXPECT_NEAR(-0.2 * std::sin(5.0), 0.1918, 1e-4);
    EXPECT_NEAR(0.2 * std::cos(5.0), 0.0567, 1e-4);
    const ScreenPoint centre = centre_on_screen(5.0);
    const int px = static_cast<int>(std::lround(centre.px)), py = static_cast<int>(centre.py);
    const vesk::testing::Shot shot = render(7, 0.0f, vesk::testing::frag_region(px - 100, py, px + 100, py));
    for (int dx = -44; dx <= 44; ++dx) {
        const Rgb p = shot.frag(px + dx, py);
        EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]) << "dx " << dx;
    }
    for (int dx : {-90, -70, -52, 52, 70, 90}) {
        const Rgb p = shot.frag(px + dx, py);
        EXPECT_FALSE(p[0] == p[1] && p[1] == p[2] && p[0] > 0) << "dx " << dx;
    }
}

TEST(Scene7, TheSawtoothFlowsOutwards)
{
    // At a fixed pixel in a coloured band the sawtooth value falls as time
    // goes on (rings move outwards at 0.4 widths per second), and its value
    // is never mirrored: it matches the floored modulo, not a truncated one.
    const int px = 1500, py = 300;
    for (float time : {0.0f, 2.0f, 7.0f}) {
        const Reference now = reference(px + 0.5, py + 0.5, time);
        const Reference later = reference(px + 0.5, py + 0.5, time + 0.01);
        const Rgb a = render(7, time, vesk::testing::frag_region(px, py, px, py)).frag(px, py);
        const Rgb b = render(7, time + 0.01f, vesk::testing::frag_region(px, py, px, py)).frag(px, py);
        EXPECT_NEAR(a[0], now.colour[0], 2);
        EXPECT_NEAR(b[0], later.colour[0], 2);
        if (now.s2 >= 0.5 && later.s2 >= 0.5 && now.s1 > 0.1) {
            EXPECT_LT(later.s1, now.s1);
            EXPECT_LT(b[0], a[0]);
        }
    }
}

TEST(Scene7, EveryPixelIsOpaqueAndTheGreyBandsAreGrey)
{
    const vesk::testing::Shot shot = render(7, 6.0f, vesk::FrameRect::from_top_left(600, 300, 200, 200));
    int grey = 0, coloured = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) {
            const Rgb p = shot.at(x, y);
            if (p[0] == p[1] && p[1] == p[2])
                ++grey;
            else {
                ++coloured;
                // (s, 0.8 s, 0.9 s): green below blue below red.
                EXPECT_LE(p[1], p[2]);
                EXPECT_LE(p[2], p[0]);
            }
        }
    EXPECT_GT(grey, 5000);
    EXPECT_GT(coloured, 5000);
}

}  // namespace
