// Scene 6: four tilted cubes, the orange pair wobbling on a 14-second cycle,
// the purple pair still, over flat grey. Pictures rendered by the driver are
// compared with a CPU reference of the whole trace.
#include "models/raymarch_model.h"
#include "scene_render.h"
#include "traced_compare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

using namespace vesk::testing;
namespace ref = vesk::raymarch;
namespace glsl = vesk::glsl;

namespace {

constexpr int kScene = 6;
constexpr double kExponent = 0.45;
constexpr double kPi = 3.14159265358979323846;

// Wobble strength from the position in the 14-second cycle (floored modulo).
template <class T>
T jelly(T t)
{
    const T q = glsl::mod(t, T(14));
    if (q < 1)
        return 1 - q;
    if (q < 7)
        return 0;
    if (q < 8)
        return q - 7;
    return 1;
}

template <class T>
T angle(T t, T k, T amplitude)
{
    return std::sin(T(0.1) * t - T(0.05) * k * t) * amplitude;
}

template <class T>
T cubesDistance(Vec3<T> p, T t, int& group, T& ratio)
{
    const T J = jelly(t);
    const T tilt = T(kPi / 4);
    const Vec3<T> half(T(0.4));
    Vec3<T> a = ref::rotate(p - Vec3<T>(0, -1, 0), tilt, T(0), T(0));
    a = ref::rotate(a + Vec3<T>(std::sin(T(0.957) * t), std::sin(T(0.577) * t), std::sin(T(0.735) * t)) * J,
                    J * angle(t, T(0.358), T(5.746)), J * angle(t, T(0.285), T(3.375)),
                    J * angle(t, T(0.302), T(11.334)));
    Vec3<T> b = ref::rotate(p - Vec3<T>(0, 1, 0), tilt, T(0), T(0));
    b = ref::rotate(b + Vec3<T>(std::sin(T(0.469) * t), std::sin(T(0.367) * t), std::sin(T(0.235) * t)) * J,
                    J * angle(t, T(0.637), T(4.786)), J * angle(t, T(0.845), T(3.875)),
                    J * angle(t, T(0.167), T(8.434)));
    const T wobbling = ref::smoothUnion(ref::sdfBox(a, half), ref::sdfBox(b, half), T(4));
    const T still = ref::smoothUnion(ref::sdfBox(ref::rotate(p - Vec3<T>(0, 0, 1), tilt, T(0), T(0)), half),
                                     ref::sdfBox(ref::rotate(p - Vec3<T>(0, 0, -1), tilt, T(0), T(0)), half), T(4));
    return ref::smoothUnionRG(wobbling, 1, still, 2, T(4), group, ratio);
}

template <class T>
ref::TracedScene<T> makeScene(T time)
{
    ref::TracedScene<T> scene;
    scene.sdf = [time](Vec3<T> p, int& group, T& ratio) { return cubesDistance(p, time, group, ratio); };
    scene.epsilon = T(0.001);
    scene.maxReflectionDepth = 1;
    scene.vignetteFalloff = T(1);
    scene.lightIntensity = T(1);
    const T raise = T(1) / T(0.45);
    scene.color1 = Vec3<T>(1, std::pow(T(0.5), raise), 0);
    scene.color2 = Vec3<T>(std::pow(T(0.5), raise), 0, 1);
    scene.light2 = Vec3<T>(-14, 14, -4);
    scene.fog = true;
    scene.background = [](T, T) { return Vec3<T>(T(0.5)); };
    return scene;
}

Vec3d eyeAt(double t)
{
    return {8.0 * std::sin(0.2 * t), std::sin(0.2 * t) + 1.5, 8.0 * std::cos(0.2 * t)};
}

int expectedBackground(int px, int py)
{
    return to8(std::pow(0.5 * ref::vignette(px + 0.5, py + 0.5, 1.0), kExponent));
}

}  // namespace

// The jelly cycle itself: the clock starts at -5, which is position 9 of the
// cycle (full wobble), not a negative position.
TEST(Scene6, JellyCycle)
{
    struct Case {
        double t, J;
    };
    const Case cases[] = {{-5, 1},   {-0.5, 1},  {0, 1}, {0.25, 0.75}, {1, 0},     {4, 0},
                          {6.99, 0}, {7.5, 0.5}, {8, 1}, {9.9, 1},     {14.5, 0.5}};
    for (const Case& c : cases)
        EXPECT_NEAR(jelly(c.t), c.J, 1e-9) << "t=" << c.t;
}

// Away from the cubes (the outer columns) every pixel is the flat grey 0.5
// times the vignette (falloff 1), raised to 0.45.
TEST(Scene6, BackgroundIsFlatGreyUnderTheVignette)
{
    for (float t : {-5.0f, 3.0f, 9.5f}) {
        for (int x0 : {0, 1760}) {
            const Shot shot = render(kScene, t, frag_region(x0, 0, x0 + 159, ref::kHeight - 1));
            int mismatches = 0;
            for (int py = 0; py < ref::kHeight; ++py)
                for (int px = x0; px < x0 + 160; ++px) {
                    const Rgb got = shot.frag(px, py);
                    const int want = expectedBackground(px, py);
                    if (got[0] == got[1] && got[1] == got[2] && std::abs(got[0] - want) <= 1)
                        continue;
                    if (++mismatches <= 5)
                        ADD_FAILURE() << "t=" << t << " pixel (" << px << ", " << py << "): got " << got[0] << ","
                                      << got[1] << "," << got[2] << " want grey " << want;
                }
            EXPECT_EQ(mismatches, 0) << "t=" << t << " columns from " << x0;
        }
    }
}

// Where the ray through the screen centre passes between the resting cubes,
// the centre shows the background at full vignette: 0.5 raised to 0.45.
TEST(Scene6, BackgroundAtTheScreenCentre)
{
    const float t = 7.0f;  // at rest, the eye nearly on the x axis
    const TracedPrediction want =
        predict_traced_pixel(makeScene<double>(t), makeScene<float>(t), eyeAt(t), 960, 540, kExponent);
    ASSERT_TRUE(want.stable && !want.primaryHit);
    const Rgb got = render(kScene, t, frag_region(959, 539, 960, 540)).frag(960, 540);
    const int expected = to8(std::pow(0.5, kExponent));  // 0.732
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(got[c], expected, 1);
}

// Traced pixels against the reference of the whole trace, at times across
// the cycle: full wobble at the start (-5), wobble fading (0.5), at rest
// (1, 4), fading back (7.5), full wobble again (9.5). A coarse grid over the
// middle of the frame; pixels whose prediction is sensitive to rounding are
// skipped.
TEST(Scene6, TracedPixelsMatchReference)
{
    const PixelGrid grid{{500, 1420, 37}, {60, 1040, 41}};
    for (const TracedComparison& count :
         compare_traced_pixels(kScene, {-5.0, -2.5, 0.5, 1.0, 4.0, 7.5, 9.5}, grid, kExponent, makeScene<double>,
                               makeScene<float>, eyeAt)) {
        // The grid must actually reach the cubes for the comparison to mean something.
        EXPECT_GT(count.compared, 400) << "t=" << count.time;
        EXPECT_GT(count.hits, 50) << "t=" << count.time;
        EXPECT_GT(count.bounced, 0) << "t=" << count.time;
    }
}

// From 1 s to 7 s the cubes rest: the picture depends on the time only
// through the camera. The eye comes back to the same place after 10*pi
// seconds, so t = 1.5 and t = 1.5 + 10*pi (both at rest in the cycle) give
// the same picture; with the wobble on (t = -5 and -5 + 10*pi) they differ.
TEST(Scene6, AtRestOnlyTheCameraMoves)
{
    const vesk::FrameRect region = frag_region(820, 400, 1099, 679);
    const float period = float(10.0 * kPi);
    auto differing = [&](float t0) {
        const Shot a = render(kScene, t0, region), b = render(kScene, t0 + period, region);
        int count = 0, worst = 0, cube = 0;
        for (int y = 0; y < region.height; ++y)
            for (int x = 0; x < region.width; ++x) {
                const Rgb pa = a.at(x, y), pb = b.at(x, y);
                cube += !(pa[0] == pa[1] && pa[1] == pa[2]);
                for (int c = 0; c < 3; ++c) {
                    worst = std::max(worst, std::abs(pa[c] - pb[c]));
                    count += std::abs(pa[c] - pb[c]) > 2;
                }
            }
        return std::array<int, 3>{count, worst, cube};
    };
    ASSERT_NEAR(jelly(1.5 + 10.0 * kPi), 0.0, 1e-9);
    const auto still = differing(1.5f);
    std::printf("at rest: %d differing channels (worst %d), %d cube pixels\n", still[0], still[1], still[2]);
    EXPECT_GT(still[2], 5000) << "the region should show the cubes";
    // Rounding of the eye position at the later time moves a handful of
    // silhouette pixels.
    EXPECT_LT(still[0], 40) << "worst difference " << still[1];
    const auto wobbling = differing(-5.0f);
    EXPECT_GT(wobbling[0], 2000);
}
