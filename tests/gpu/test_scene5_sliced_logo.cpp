// Scene 5: the light-blue logo cut by two moving slits, in front of the grey
// background whose warped magenta band opens; past 15 s the background
// alternates with a ray pattern, the eye jumps closer and the picture
// flashes. The letter shapes are the logo library's own business; these
// tests check what follows from the scene's rules whatever the letters are:
// the background (reference of the warp, band, pattern, vignette and
// exponent), the single material, and the slits, through which the
// background must show where a ray crosses the word's whole depth inside a
// slab.
#include "model_compare.h"
#include "scene_render.h"
#include "models/logo_model.h"
#include "models/raymarch_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

using namespace vesk::testing;
namespace ref = vesk::raymarch;
namespace glsl = vesk::glsl;

namespace {

constexpr int kScene = 5;
constexpr double kPi = 3.14159265358979323846;
constexpr double kHalfDepth = 0.375;  // the word's extrusion: z from -0.375 to 0.375
constexpr double kSlabTilt = 0.5;
constexpr double kSlabHalfWidth = 0.3;

bool late(double t)
{
    return t > 15.0;
}

double exponentAt(double t)
{
    return late(t) && glsl::mod(t, 0.6) < 0.1 ? 0.145 : 0.345;
}

Vec3d eyeAt(double t)
{
    const double z = late(t) && glsl::mod(t, 0.6) < 0.2 ? -4.0 : -8.0;
    return {4.0, std::sin(2.2 * (t + 5.0 * kPi / 2.0)) + 1.5, z};
}

// Background colour of a primary miss before the vignette, or nothing where
// the pixel lies so close to an edge of the band or of a pattern sector that
// float rounding may put it on either side.
std::optional<Vec3d> background(int px, int py, double t)
{
    const double fx = px + 0.5, fy = py + 0.5;
    if (late(t) && glsl::mod(t, 3.0) <= 1.5) {
        const double u = fx / ref::kWidth, v = fy / ref::kHeight;
        const double x = u * std::cos(t) + v * std::sin(t) - 0.5;
        const double y = -u * std::sin(t) + v * std::cos(t) - 0.5;
        const double m = glsl::mod(std::atan2(y, x), kPi / 4);
        if (x * x + y * y < 1e-6 || m < 1e-4 || std::abs(m - kPi / 8) < 1e-4 || kPi / 4 - m < 1e-4)
            return std::nullopt;
        const double value = m / (kPi / 2) <= 0.25 ? 1.0 : 0.0;
        return Vec3d(value, value, 0.0);
    }
    const double w = ref::warpedCoord(fx, fy, t)[1];
    const double lo = 0.5 + (0.333 - 0.5) * t / 15.0;
    const double hi = 0.5 + (0.666 - 0.5) * t / 15.0;
    if (std::abs(w - lo) < 1e-4 || std::abs(w - hi) < 1e-4)
        return std::nullopt;
    if (lo <= w && w < hi)
        return Vec3d(0.25, 0.025, 0.25);
    return Vec3d(0.25);
}

std::optional<Rgb> expectedBackground(int px, int py, double t)
{
    const auto bg = background(px, py, t);
    if (!bg)
        return std::nullopt;
    return rgb8(*bg * ref::vignette(px + 0.5, py + 0.5, 1.0), exponentAt(t));
}

bool near(const Rgb& a, const Rgb& b, int tolerance = 1)
{
    return max_diff(a, b) <= tolerance;
}

// Light-blue material check of a pixel that is not background. Every lit
// colour of the one material is (W, W + 0.432789 A, W + 0.865365 A) before
// the power step (white highlights W, coloured part A), so blue over red is
// twice green over red. Returns whether the pixel fits that, and in
// `discriminating` whether it would have told the dark teal of the other
// material (ratio 1.15) apart.
bool fitsLightBlue(const Rgb& p, double exponent, bool& discriminating)
{
    discriminating = false;
    if (!(p[2] + 1 >= p[1] && p[1] + 1 >= p[0]))
        return false;
    // Linear intervals for one unit of driver rounding either way.
    auto lin = [&](int v) { return std::pow(std::clamp(v, 0, 255) / 255.0, 1.0 / exponent); };
    if (p[2] >= 254)
        return true;  // clamped: the ratio cannot be read
    const double numLo = lin(p[2] - 1) - lin(p[0] + 1), numHi = lin(p[2] + 1) - lin(p[0] - 1);
    const double denLo = lin(p[1] - 1) - lin(p[0] + 1), denHi = lin(p[1] + 1) - lin(p[0] - 1);
    if (denLo <= 0)
        return true;  // too dark or too white to read the ratio
    const double lo = numLo / denHi, hi = numHi / denLo;
    discriminating = !(lo <= 1.15 && 1.15 <= hi);
    return lo <= 2.0 && 2.0 <= hi;
}

// Whether the ray of a pixel passes through a box that holds the whole word
// (which spans about 5.5 x 3.7 units around the origin, 0.75 deep) with a
// generous margin. A ray that misses it can only show the background.
bool mayMeetWord(const Vec3d& eye, int px, int py)
{
    const Vec3d dir = ref::worldRay(eye, px + 0.5, py + 0.5);
    const double lo[3] = {-3.5, -2.2, -0.4}, hi[3] = {3.5, 2.2, 0.4};
    const double o[3] = {eye.x, eye.y, eye.z}, d[3] = {dir.x, dir.y, dir.z};
    double enter = 0.0, leave = 1e9;
    for (int i = 0; i < 3; ++i) {
        const double a = (lo[i] - o[i]) / d[i], b = (hi[i] - o[i]) / d[i];
        enter = std::max(enter, std::min(a, b));
        leave = std::min(leave, std::max(a, b));
    }
    return enter <= leave;
}

// Strips along the frame's edges, where the word is not (or rarely) seen.
std::vector<vesk::FrameRect> edgeStrips()
{
    using vesk::FrameRect;
    return {FrameRect::from_top_left(0, 0, ref::kWidth, 64), FrameRect::from_top_left(0, 1016, ref::kWidth, 64),
            FrameRect::from_top_left(0, 64, 200, 952), FrameRect::from_top_left(1720, 64, 200, 952)};
}

}  // namespace

// At 0 s the band has no width: the background is uniform grey 0.25 under
// the vignette, raised to 0.345; 0.6199 at the screen centre (a gap between
// letters there).
TEST(Scene5, UniformGreyAtStart)
{
    const Shot centre = render(kScene, 0.0f, frag_region(959, 539, 960, 540));
    const int want = to8(std::pow(0.25, 0.345));
    EXPECT_NEAR(want, to8(0.6199), 0);
    for (const Rgb& p : {centre.frag(959, 539), centre.frag(960, 540)})
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(p[c], want, 1);

    // Beyond the word (strips along the edges, pixels whose rays miss the
    // word's box) every pixel is the grey.
    const Vec3d eye = eyeAt(0.0);
    int compared = 0;
    for (const auto& strip : edgeStrips()) {
        const Shot shot = render(kScene, 0.0f, strip);
        for (int y = 0; y < shot.image.height; ++y)
            for (int x = 0; x < shot.image.width; ++x) {
                const int px = strip.x + x, py = ref::kHeight - 1 - (strip.top() + y);
                if (mayMeetWord(eye, px, py))
                    continue;
                ++compared;
                const int grey = to8(std::pow(0.25 * ref::vignette(px + 0.5, py + 0.5, 1.0), 0.345));
                ASSERT_TRUE(near(shot.at(x, y), Rgb{grey, grey, grey})) << "pixel (" << px << ", " << py << ")";
            }
    }
    EXPECT_GT(compared, 200000);
}

// The background beyond the word at several times against the reference:
// the opening band (lo <= v < hi of the warped coordinate), and past 15 s the
// alternation with the ray pattern, the flash exponent and the eye's jump.
// Pixels of strips along the edges whose rays miss the word's box.
TEST(Scene5, BackgroundOverTime)
{
    struct Case {
        double t;
        const char* what;
        int minimum;  // pixels the strips must leave to compare
    };
    const Case cases[] = {
        {4.0, "band opening", 200000},
        {9.0, "band opening", 200000},
        {14.9, "band nearly open", 200000},
        {16.45, "ray pattern", 200000},
        {16.25, "ray pattern, flash, eye close", 20000},
        {16.35, "ray pattern, eye close", 20000},
        {17.1, "band after 15 s", 200000},
    };
    for (const Case& c : cases) {
        const Vec3d eye = eyeAt(c.t);
        int compared = 0, mismatches = 0, band = 0, grey = 0, yellow = 0, black = 0;
        for (const auto& strip : edgeStrips()) {
            const Shot shot = render(kScene, float(c.t), strip);
            for (int y = 0; y < shot.image.height; ++y)
                for (int x = 0; x < shot.image.width; ++x) {
                    const int px = strip.x + x, py = ref::kHeight - 1 - (strip.top() + y);
                    if (mayMeetWord(eye, px, py))
                        continue;
                    const auto bg = background(px, py, c.t);
                    if (!bg)
                        continue;
                    ++compared;
                    band += bg->y == 0.025;
                    grey += bg->x == 0.25 && bg->y == 0.25;
                    yellow += bg->x == 1.0;
                    black += bg->x == 0.0;
                    const Rgb want = *expectedBackground(px, py, c.t), got = shot.at(x, y);
                    if (!near(got, want) && ++mismatches <= 5)
                        ADD_FAILURE() << c.what << " t=" << c.t << " pixel (" << px << ", " << py << "): got "
                                      << got[0] << "," << got[1] << "," << got[2] << " want " << want[0] << ","
                                      << want[1] << "," << want[2];
                }
        }
        EXPECT_EQ(mismatches, 0) << c.what;
        EXPECT_GT(compared, c.minimum) << c.what;
        // Each case must show both of its colours somewhere in the strips.
        if (late(c.t) && glsl::mod(c.t, 3.0) <= 1.5) {
            EXPECT_GT(yellow, 1000) << c.what;
            EXPECT_GT(black, 1000) << c.what;
        } else {
            EXPECT_GT(band, 1000) << c.what;
            EXPECT_GT(grey, 1000) << c.what;
        }
    }
}

// The colour of a pixel if it shows the front face of a letter (the plane
// z = -0.375, facing the eye). There the estimated normal is (0, 0, -1);
// light 1 lies behind the word (no direct light, and its shadow ray runs
// into the letter: factor 0.8); light 2 lies in front and its shadow ray
// leaves the word; nothing stands in front to occlude; the reflected ray
// escapes, so the colour is that of the first hit: ambient plus light 2's
// diffuse and specular terms of the light-blue material, fog at the hit
// distance, the shadow factor and the vignette, raised to the exponent.
std::optional<Rgb> frontFaceColour(const Vec3d& eye, int px, int py, double exponent)
{
    using V = Vec3d;
    const V dir = ref::worldRay(eye, px + 0.5, py + 0.5);
    const double s = (-kHalfDepth - eye.z) / dir.z;
    if (s <= 0)
        return std::nullopt;
    const double dist = s - 0.001;  // backed off by the hit threshold
    const V p = eye + dir * dist;
    const V n(0, 0, -1);
    const double raise = 1.0 / 0.45;
    const V c2(0.0, std::pow(0.686, raise), std::pow(0.937, raise));
    const V L = normalize(V(-14, 14, -4) - p);
    const V R = normalize(reflect(-L, n));
    const V view = normalize(eye - p);
    const double ln = dot(L, n), rv = dot(R, view);
    V colour = c2 * 0.25 + c2 * ln + V(rv >= 0 ? std::pow(rv, 20.0) : 0.0);
    colour = colour * (std::exp(-0.0008 * dist * dist * dist) * 0.8 * ref::vignette(px + 0.5, py + 0.5, 1.0));
    return rgb8(colour, exponent);
}

// Calls `visit(px, row, got)` for every pixel of five rows across the word,
// rendered across the whole frame width at `t`, that does not show the
// background (nor is too close to a band edge to tell), and returns how
// many it visited.
template <class Visit>
int visitLogoPixels(float t, const Visit& visit)
{
    int logo = 0;
    for (int row : {250, 420, 540, 660, 830}) {
        const Shot shot = render(kScene, t, frag_region(0, row, ref::kWidth - 1, row));
        for (int px = 0; px < ref::kWidth; ++px) {
            const Rgb got = shot.frag(px, row);
            const auto bg = expectedBackground(px, row, t);
            if (!bg || near(got, *bg))
                continue;
            ++logo;
            visit(px, row, got);
        }
    }
    return logo;
}

// The lit word as seen from the eye: many pixels of rows across the word
// show letter front faces, whose colour follows from the eye position, the
// light-blue material, the lights, the fog, the vignette and the exponent.
// Predicted from the right eye they match; predicted from the eye at the
// other depth (-8 instead of -4 or the reverse) hardly any do. Covers the
// eye's path and its jump past 15 s, the material, the fog and the flash
// exponent.
TEST(Scene5, FrontFacesLitFromTheEye)
{
    const double times[] = {0.0, 5.0, 11.0, 16.25, 16.35, 19.45};
    for (double time : times) {
        const float t = float(time);
        const Vec3d eye = eyeAt(t);
        const Vec3d otherEye(eye.x, eye.y, eye.z == -8.0 ? -4.0 : -8.0);
        int matches = 0, otherMatches = 0, roughly = 0;
        const int logo = visitLogoPixels(t, [&](int px, int row, const Rgb& got) {
            const auto want = frontFaceColour(eye, px, row, exponentAt(t));
            const auto other = frontFaceColour(otherEye, px, row, exponentAt(t));
            matches += want && near(got, *want, 1);
            roughly += want && near(got, *want, 5);
            otherMatches += other && near(got, *other, 1);
        });
        std::printf(
            "t=%.2f: %d logo pixels, %d match the front-face colour (%d within 5 units, %d from the other "
            "eye)\n",
            time, logo, matches, roughly, otherMatches);
        EXPECT_GT(matches, 300) << "t=" << time;
        // Pixels close to the prediction are front faces; nearly all of them
        // must match it to a unit (a colour, fog or exponent off by a few
        // percent leaves most of them a few units away).
        EXPECT_GT(matches, 0.85 * roughly) << "t=" << time;
        EXPECT_LT(otherMatches * 10, matches) << "t=" << time;
    }
}

// The slits: where a ray crosses the word's whole depth inside a slab, it
// meets no letter and shows the background exactly; a little beyond the slab
// the same rows do cross letters. Horizontal strips across each slab in the
// word, at times with one or both slabs inside it, including late times
// with the eye jumped close (which moves where the slit is seen).
TEST(Scene5, SlitsShowTheBackground)
{
    // (With the eye jumped close the view is too oblique to see through a
    // slit 0.6 wide and 0.75 deep, so the late cases here have the eye far.)
    const double times[] = {1.4286, 3.0, 7.5, 13.5, 17.1, 19.45};
    const Vec3d normal(std::cos(kSlabTilt), std::sin(kSlabTilt), 0.0);
    for (double time : times) {
        const float t = float(time);
        const Vec3d eye = eyeAt(t);
        for (int slab : {1, 2}) {
            const double xc = vesk::logo::cutter_slab_centre(slab, t);
            if (std::abs(xc) > 3.0)
                continue;  // not in the word at this time
            const Vec3d centre(xc, 0.0, 0.0);
            int through = 0, beside = 0, besideLogo = 0;
            for (double yw = -1.6; yw <= 1.61; yw += 0.4) {
                const auto hit = ref::project(eye, Vec3d(xc - yw * std::tan(kSlabTilt), yw, -kHalfDepth));
                const int row = int(std::floor(hit[1])), col = int(std::floor(hit[0]));
                if (row < 0 || row >= ref::kHeight)
                    continue;
                const int x0 = std::max(col - 150, 0), x1 = std::min(col + 150, ref::kWidth - 1);
                const Shot shot = render(kScene, t, frag_region(x0, row, x1, row));
                for (int px = x0; px <= x1; ++px) {
                    const Vec3d dir = ref::worldRay(eye, px + 0.5, row + 0.5);
                    auto offsetAt = [&](double z, double& y) {
                        const Vec3d p = eye + dir * ((z - eye.z) / dir.z);
                        y = p.y;
                        return dot(normal, p - centre);
                    };
                    double y0, y1;
                    const double o0 = offsetAt(-kHalfDepth, y0), o1 = offsetAt(kHalfDepth, y1);
                    const Rgb got = shot.frag(px, row);
                    if (std::max(std::abs(o0), std::abs(o1)) < kSlabHalfWidth - 0.02) {
                        const auto want = expectedBackground(px, row, t);
                        if (!want)
                            continue;
                        ++through;
                        EXPECT_TRUE(near(got, *want))
                            << "t=" << time << " slab " << slab << " pixel (" << px << ", " << row << "): got "
                            << got[0] << "," << got[1] << "," << got[2] << " want " << (*want)[0] << "," << (*want)[1]
                            << "," << (*want)[2];
                    } else if (std::min(std::abs(o0), std::abs(o1)) > kSlabHalfWidth + 0.05 &&
                               std::max(std::abs(y0), std::abs(y1)) < 1.7) {
                        ++beside;
                        const auto want = expectedBackground(px, row, t);
                        besideLogo += !want || !near(got, *want);
                    }
                }
            }
            std::printf("t=%.4f slab %d at x=%.3f: %d pixels through the slit, %d of %d beside it on letters\n", time,
                        slab, xc, through, besideLogo, beside);
            EXPECT_GT(through, 100) << "t=" << time << " slab " << slab;
            EXPECT_GT(besideLogo, 100) << "t=" << time << " slab " << slab;
        }
    }
}

// The word is lit with the light-blue material alone (the logo reports a
// blend ratio of 0): every pixel of rows across the word is either the
// background or a colour of that material.
TEST(Scene5, LogoShowsOnlyTheLightBlueMaterial)
{
    for (double time : {0.0, 5.0, 11.0}) {
        const float t = float(time);
        int discriminating = 0;
        const int logo = visitLogoPixels(t, [&](int px, int row, const Rgb& got) {
            bool tells = false;
            EXPECT_TRUE(fitsLightBlue(got, exponentAt(t), tells))
                << "t=" << time << " pixel (" << px << ", " << row << "): " << got[0] << "," << got[1] << ","
                << got[2];
            discriminating += tells;
        });
        std::printf("t=%.1f: %d logo pixels, %d of them telling the materials apart\n", time, logo, discriminating);
        EXPECT_GT(discriminating, 500) << "t=" << time;
    }
}
