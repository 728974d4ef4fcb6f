// Scene 3: two jelly cubes with closing cross holes over a flowing grey
// background. Pictures are rendered by the driver and compared with a CPU
// reference of the background, the vignette and the whole trace.
#include "models/raymarch_model.h"
#include "scene_render.h"
#include "traced_compare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace vesk::testing;
namespace ref = vesk::raymarch;

namespace {

constexpr int kScene = 3;
constexpr double kExponent = 0.4;
constexpr double kFalloff = 0.725;

template <class T>
T backgroundGrey(T fx, T fy, T t)
{
    const auto w = ref::warpedCoord(fx, fy, t);
    return (w[1] + T(0.7)) * T(0.25);
}

template <class T>
T crossDistance(Vec3<T> p, T s)
{
    const Vec3<T> a = abs3(p);
    const T bx = std::max(a.x, a.y), by = std::max(a.y, a.z), bz = std::max(a.z, a.x);
    return std::min(bx, std::min(by, bz)) - s;
}

// The two carved cubes, fused by the reporting smooth union.
template <class T>
T cubesDistance(Vec3<T> p, T time, int& group, T& ratio)
{
    const T tau = time + std::sin(time) * (p.x + p.y);
    const T s = std::max(T(0), T(1.6) - T(0.1) * time);
    const T t = T(0.1) * time;
    const Vec3<T> half(T(1.25));
    const Vec3<T> p1 =
        ref::rotate(p - Vec3<T>(T(-0.65), T(0.5), T(0)), T(5.746) * std::sin(t - T(0.0179) * tau),
                    T(20.375) * std::sin(t - T(0.01425) * tau), T(11.334) * std::sin(t - T(0.0151) * tau));
    const Vec3<T> p2 =
        ref::rotate(p - Vec3<T>(T(0.65), T(0.5), T(0)), T(10.464) * std::cos(t - T(0.00675) * tau),
                    T(20.757) * std::cos(t - T(0.02325) * tau), T(5.384) * std::cos(t - T(0.0131) * tau));
    const T a = std::max(ref::sdfBox(p1, half), -crossDistance(p1, s));
    const T b = std::max(ref::sdfBox(p2, half), -crossDistance(p2, s));
    return ref::smoothUnionRG(a, 1, b, 2, T(4), group, ratio);
}

template <class T>
ref::TracedScene<T> makeScene(T time)
{
    ref::TracedScene<T> scene;
    scene.sdf = [time](Vec3<T> p, int& group, T& ratio) { return cubesDistance(p, time, group, ratio); };
    scene.epsilon = T(0.01);
    scene.maxReflectionDepth = 3;
    scene.vignetteFalloff = T(kFalloff);
    scene.lightIntensity = T(0.4);
    scene.color1 = Vec3<T>(0, 1, T(0.5));
    scene.color2 = Vec3<T>(1, 0, T(0.5));
    scene.light2 = Vec3<T>(-14, 14, -4);
    scene.fog = true;
    scene.background = [time](T fx, T fy) { return Vec3<T>(backgroundGrey(fx, fy, time)); };
    return scene;
}

Vec3d eyeAt(double t)
{
    return {10.0 * std::sin(0.5 * t), std::sin(0.2 * t) + 1.5, 10.0 * std::cos(0.5 * t)};
}

// 8-bit output of a background pixel at time t.
int expectedBackground(int px, int py, double t)
{
    const double fx = px + 0.5, fy = py + 0.5;
    return to8(std::pow(backgroundGrey(fx, fy, t) * ref::vignette(fx, fy, kFalloff), kExponent));
}

}  // namespace

// At 0 s the hole is wider than the cubes: no ray reaches the surface and
// the whole frame is the warped grey background times the vignette, raised
// to 0.4; the grey before vignette and exponent stays within 0.05..0.55.
TEST(Scene3, ShowsOnlyTheBackgroundAtStart)
{
    const Shot shot = render(kScene, 0.0f);
    save_png(shot, "scene3_t0");
    int mismatches = 0;
    double lowest = 1.0, highest = 0.0;
    for (int py = 0; py < ref::kHeight; ++py) {
        for (int px = 0; px < ref::kWidth; ++px) {
            const Rgb got = shot.frag(px, py);
            const int want = expectedBackground(px, py, 0.0);
            const bool grey = got[0] == got[1] && got[1] == got[2];
            if (!grey || std::abs(got[0] - want) > 1) {
                if (++mismatches <= 10)
                    ADD_FAILURE() << "pixel (" << px << ", " << py << "): got " << got[0] << "," << got[1] << ","
                                  << got[2] << " want grey " << want;
                continue;
            }
            // Undo exponent and vignette; half a unit of quantisation either way.
            const double vig = ref::vignette(px + 0.5, py + 0.5, kFalloff);
            const double lo = std::pow(std::max(got[0] - 0.5, 0.0) / 255.0, 1.0 / kExponent) / vig;
            const double hi = std::pow((got[0] + 0.5) / 255.0, 1.0 / kExponent) / vig;
            lowest = std::min(lowest, hi);
            highest = std::max(highest, lo);
        }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GE(lowest, 0.05);
    EXPECT_LE(highest, 0.55);
}

// The vignette with falloff 0.725: 1 at the centre, about 0.430 at the middle
// of the top and bottom edges, 0.141 at the middle of the sides and 0.098 in
// the corners. Checked where the picture is background (at 0 s), against the
// reference grey, with the rendered value divided back to the factor.
TEST(Scene3, VignetteFalloff)
{
    struct Case {
        double u, v;         // place on the screen, 0..1
        double statedValue;  // vignette factor there
    };
    const Case cases[] = {
        {0.5, 0.5, 1.0},   {0.5, 0.0, 0.430}, {0.5, 1.0, 0.430}, {0.0, 0.5, 0.141},
        {1.0, 0.5, 0.141}, {0.0, 0.0, 0.098}, {1.0, 1.0, 0.098}, {0.0, 1.0, 0.098},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(ref::vignette(c.u * ref::kWidth, c.v * ref::kHeight, kFalloff), c.statedValue, 0.0005);

        const int px = std::min(int(c.u * ref::kWidth), ref::kWidth - 1);
        const int py = std::min(int(c.v * ref::kHeight), ref::kHeight - 1);
        const Shot shot = render(kScene, 0.0f, frag_region(px, py, px, py));
        const Rgb got = shot.frag(px, py);
        const double grey = backgroundGrey(px + 0.5, py + 0.5, 0.0);
        const double vig = ref::vignette(px + 0.5, py + 0.5, kFalloff);
        EXPECT_NEAR(got[0], expectedBackground(px, py, 0.0), 1) << "at " << px << ", " << py;
        // The factor recovered from the picture; the tolerance is the effect of
        // half an 8-bit unit through the inverse power.
        const double recovered = std::pow(got[0] / 255.0, 1.0 / kExponent) / grey;
        const double slack =
            (std::pow((got[0] + 0.5) / 255.0, 1.0 / kExponent) - std::pow((got[0] - 0.5) / 255.0, 1.0 / kExponent)) /
            grey;
        EXPECT_NEAR(recovered, vig, slack) << "at " << px << ", " << py;
    }
}

// Traced pixels against the CPU reference of the whole trace (cubes, jelly
// rotation, hole width, camera orbit, two materials blended by the union's
// ratio, lights of intensity 0.4, occlusion, shadows, three reflections, fog,
// vignette, exponent 0.4), at times across the scene: blend surfaces only
// (before 3.5 s), just before and after the edges appear, thick edges, and
// the nearly closed holes. Pixels on a coarse grid over the middle of the
// frame; the few whose prediction is sensitive to rounding are skipped.
TEST(Scene3, TracedPixelsMatchReference)
{
    const PixelGrid grid{{560, 1400, 47}, {140, 1000, 43}};
    for (const TracedComparison& count : compare_traced_pixels(
             kScene, {2.0, 3.4, 3.6, 7.0, 11.0, 14.9}, grid, kExponent, makeScene<double>, makeScene<float>, eyeAt)) {
        // The grid must actually reach the cubes for the comparison to mean something.
        EXPECT_GT(count.compared, 200) << "t=" << count.time;
        EXPECT_GT(count.hits, count.time < 3.5 ? 0 : 20) << "t=" << count.time;
        if (count.time > 3.5) {
            EXPECT_GT(count.bounced, 0) << "t=" << count.time;
        }
    }
}
