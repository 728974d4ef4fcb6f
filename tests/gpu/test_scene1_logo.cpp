// Scene 1, on-screen pass: the second pass's picture, the fades from and to
// white, and the traced logo in front of it from 30 s with its reveal slab
// and the slits from 35 s. Traced pixels are rendered in small regions; the
// camera path is reproduced here to find where a given point of the word
// lands on screen.
#include "scene_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

using namespace vesk::testing;

namespace {

constexpr int kScene = 1;
constexpr int kPassFilter = 2;
constexpr int kWidth = vesk::kFrameWidth;
constexpr int kHeight = vesk::kFrameHeight;
const double kPi = std::acos(-1.0);

struct V3 {
    double x, y, z;
};
V3 operator-(V3 a, V3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
double dot(V3 a, V3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
V3 normalize(V3 a)
{
    const double l = std::sqrt(dot(a, a));
    return {a.x / l, a.y / l, a.z / l};
}
V3 cross(V3 a, V3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The camera: it circles at z = -8 and always looks at the origin.
V3 eyeAt(double t)
{
    const double f = t + 5.0 * kPi / 2.0;
    return {8.0 * std::sin(0.3 * f), std::sin(2.2 * f) + 1.5, -8.0};
}

// The pixel (lower-left origin) whose centre looks at world point p.
std::array<int, 2> project(double t, V3 p)
{
    const V3 eye = eyeAt(t);
    const V3 f = normalize(V3{0, 0, 0} - eye);
    const V3 s = normalize(cross(f, V3{0, 1, 0}));
    const V3 u = cross(s, f);
    const V3 v = p - eye;
    const double depth = dot(v, f);
    const double zTerm = kHeight / std::tan(kPi / 6.0);  // FOV 60, full height
    const double fx = kWidth / 2.0 + dot(v, s) / depth * zTerm;
    const double fy = kHeight / 2.0 + dot(v, u) / depth * zTerm;
    return {static_cast<int>(std::floor(fx)), static_cast<int>(std::floor(fy))};
}

// Points on the front faces (z = -0.375) of the word's strokes: the E's stem
// runs along x = 1, from y -1.625 to 1.625.
constexpr double kFront = -0.375;

// A traced logo pixel: orange material only. Before the power 0.345 every
// traced colour is a * (1, 0.183848, 0.011361) + b * (1, 1, 1) (lit orange
// plus white highlights, times shadow, occlusion and vignette factors), so
// green follows from red and blue. Where red is clipped at 255 only the
// order of green and blue is left to check.
bool looksOrange(const Rgb& c)
{
    if (c[0] < 60 || c[0] - c[2] < 40)
        return false;
    if (c[0] == 255)
        return c[1] >= c[2];
    auto linear = [](int v) { return std::pow(v / 255.0, 1.0 / 0.345); };
    const double r = linear(c[0]), b = linear(c[2]);
    const double a = (r - b) / (1.0 - 0.011361), w = r - a;
    const double g = 0.183848 * a + w;
    return std::abs(to8(std::pow(g, 0.345)) - c[1]) <= 3;
}

std::string text(const Rgb& c)
{
    return "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + ")";
}

// The pixel of pass C and of pass B that look at world point p at time t.
struct PixelPair {
    Rgb logo, filtered;
};
PixelPair lookAt(float t, V3 p)
{
    const auto px = project(t, p);
    const auto region = frag_region(px[0], px[1], px[0], px[1]);
    return {render(kScene, t, region).frag(px[0], px[1]), render(kScene, t, region, kPassFilter).frag(px[0], px[1])};
}

// Fade from white over the first 3 s: pure white at 0 s (and on a first
// frame with a slightly negative time), half way at 1.5 s; before 30 s the
// rest is the second pass's picture unchanged.
TEST(Logo, FadesInFromWhite)
{
    for (const float t : {0.0f, -0.001f}) {
        const Shot shot = render(kScene, t);
        EXPECT_TRUE(
            std::all_of(shot.image.rgb.begin(), shot.image.rgb.end(), [](std::uint8_t v) { return v == 255; }))
            << "t = " << t;
    }
    const Shot half = render(kScene, 1.5f);
    const Shot filtered = render(kScene, 1.5f, {}, kPassFilter);
    int mismatches = 0;
    for (size_t i = 0; i < half.image.rgb.size(); i += 7)
        mismatches += std::abs(half.image.rgb[i] - to8(0.5 + 0.5 * filtered.image.rgb[i] / 255.0)) > 1;
    EXPECT_EQ(mismatches, 0);
    for (const float t : {3.0f, 20.0f, 30.0f}) {
        const Shot shot = render(kScene, t);
        const Shot source = render(kScene, t, {}, kPassFilter);
        EXPECT_TRUE(shot.image.rgb == source.image.rgb) << "t = " << t;
    }
}

// Fade to white over the last 5 s, white at 60 s, traced pixels included.
TEST(Logo, FadesOutToWhite)
{
    const auto centre = project(60.0, V3{1.0, 0.0, kFront});
    const vesk::FrameRect regions[] = {frag_region(centre[0] - 20, centre[1] - 20, centre[0] + 20, centre[1] + 20),
                                       frag_region(0, 0, 30, 30)};
    for (const auto& region : regions) {
        const Shot white = render(kScene, 60.0f, region);
        EXPECT_TRUE(
            std::all_of(white.image.rgb.begin(), white.image.rgb.end(), [](std::uint8_t v) { return v == 255; }));
    }
    // At 57.5 s the background corner is half way to white.
    const Shot half = render(kScene, 57.5f, regions[1]);
    const Shot source = render(kScene, 57.5f, regions[1], kPassFilter);
    for (size_t i = 0; i < half.image.rgb.size(); ++i)
        ASSERT_NEAR(half.image.rgb[i], to8(0.5 + 0.5 * source.image.rgb[i] / 255.0), 1) << "byte " << i;
}

// At exactly 30 s nothing is traced; just after, the word is traced but the
// reveal slab (y from -2 to 2) hides all of it, so the picture over the word
// is the second pass's picture exactly.
TEST(Logo, HiddenByTheRevealSlabJustAfter30Seconds)
{
    const float t = 30.02f;
    // Points on the front faces of all four letters: hidden just after 30 s,
    // shown once the slab has passed (34.9 s).
    const V3 points[] = {{1.0, -1.4, kFront},     {1.0, -0.5, kFront},      {1.0, 0.5, kFront},
                         {1.0, 1.4, kFront},      {2.875, 1.0, kFront},     {1.375, -0.3, kFront},
                         {-0.625, 1.625, kFront}, {-0.625, -1.625, kFront}, {-1.625, 1.0, kFront},
                         {-1.625, -1.2, kFront}};
    for (const V3& p : points) {
        SCOPED_TRACE("point " + std::to_string(p.x) + ", " + std::to_string(p.y));
        const auto px = project(t, p);
        const auto region = frag_region(px[0] - 4, px[1] - 4, px[0] + 4, px[1] + 4);
        EXPECT_TRUE(render(kScene, t, region).image.rgb == render(kScene, t, region, kPassFilter).image.rgb);
        const PixelPair later = lookAt(34.9f, p);
        EXPECT_TRUE(looksOrange(later.logo)) << text(later.logo);
    }
}

// The reveal slab's lower face rises at 0.8 units per second from y = -2 at
// 30 s: a point of the E's stem shows orange once the face has passed it and
// the second pass's picture before.
TEST(Logo, RevealFromTheBottomUp)
{
    struct Case {
        float time;
        double y;
    };
    const Case cases[] = {{31.0f, -1.4}, {31.0f, -1.0}, {32.5f, -0.3}, {32.5f, 0.3},
                          {34.0f, 1.0},  {34.0f, 1.4},  {34.9f, 1.45}};
    for (const Case& c : cases) {
        const double face = 0.8 * (c.time - 30.0) - 2.0;
        ASSERT_GT(std::abs(face - c.y), 0.15);
        const PixelPair p = lookAt(c.time, V3{1.0, c.y, kFront});
        const bool revealed = c.y < face;
        SCOPED_TRACE("t = " + std::to_string(c.time) + ", y = " + std::to_string(c.y) + ": " + text(p.logo));
        if (revealed) {
            EXPECT_TRUE(looksOrange(p.logo));
            EXPECT_NE(p.logo, p.filtered);
        } else {
            EXPECT_EQ(p.logo, p.filtered);
        }
    }
}

// Slab 1 stands at x = 1 (through the E's stem) at 43.142857 s, and the ray
// to the stem's centre stays inside the slit through the word's depth: the
// background shows there. At 42.5 s the slabs are elsewhere and the stem is
// orange at the same point.
TEST(Logo, SlitsCutThroughTheWordAfter35Seconds)
{
    const PixelPair before = lookAt(42.5f, V3{1.0, 0.0, kFront});
    EXPECT_TRUE(looksOrange(before.logo)) << text(before.logo);
    const PixelPair cut = lookAt(43.142857f, V3{1.0, 0.0, kFront});
    EXPECT_EQ(cut.logo, cut.filtered) << text(cut.logo);
    // Above and below the slit (which leans by 0.5 rad) the stem is intact.
    const PixelPair beside = lookAt(43.142857f, V3{1.0, 1.3, kFront});
    EXPECT_TRUE(looksOrange(beside.logo)) << text(beside.logo);
}

// Logo pixels are lit with the orange material only (never the teal material
// 1, whose blend ratio is 0 on the logo), and every pixel is either such a
// logo pixel or the second pass's picture exactly.
TEST(Logo, LogoPixelsAreOrange)
{
    const float t = 44.5f;  // camera nearly in front of the word
    const auto a = project(t, V3{1.7, -0.5, kFront});
    const auto b = project(t, V3{-2.2, 0.9, kFront});
    const auto region = frag_region(a[0], a[1], b[0], b[1]);
    const Shot shot = render(kScene, t, region);
    const Shot source = render(kScene, t, region, kPassFilter);
    save_png(shot, "scene1_logo_t445");
    int logo = 0, background = 0, other = 0;
    std::string firstOther;
    for (int y = 0; y < shot.image.height; ++y) {
        for (int x = 0; x < shot.image.width; ++x) {
            const Rgb c = shot.at(x, y);
            if (c == source.at(x, y)) {
                ++background;
            } else if (looksOrange(c) || (c[0] == c[1] && c[1] == c[2])) {
                ++logo;  // orange, or a pure white highlight
            } else if (c[0] >= 60 && c[0] - c[2] >= 40) {
                if (other++ == 0)
                    firstOther = text(c) + " at " + std::to_string(x) + ", " + std::to_string(y);
            }
        }
    }
    EXPECT_EQ(other, 0) << firstOther;
    EXPECT_GT(logo, shot.image.width * shot.image.height / 4);
    EXPECT_GT(background, 100);
}

}  // namespace
