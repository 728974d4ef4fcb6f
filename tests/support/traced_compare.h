#pragma once
// Comparing the ray-marching model (models/raymarch_model.h) with the pixels
// the driver renders: the prediction of one pixel, with whether it is stable
// enough to compare, and the comparison of a grid of rendered pixels with
// the prediction that the traced-scene tests share.

#include "model_compare.h"
#include "models/raymarch_model.h"
#include "scene_render.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace vesk::testing {

// Prediction of one pixel's 8-bit output (the traced colour raised to
// `exponent`). `stable` says whether the double trace at the pixel centre,
// the float trace there and double traces a few hundredths of a pixel away
// all agree within one unit: only then is the pixel a fair comparison for
// the driver's float arithmetic.
struct TracedPrediction {
    Rgb rgb{};
    bool stable = false;
    bool primaryHit = false;
    int hits = 0;
};

inline TracedPrediction predict_traced_pixel(const raymarch::TracedScene<double>& sceneD,
                                             const raymarch::TracedScene<float>& sceneF, Vec3d eye, int px, int py,
                                             double exponent)
{
    const raymarch::Tracer<double> tracerD(sceneD);
    const raymarch::Tracer<float> tracerF(sceneF);
    const double fx = px + 0.5, fy = py + 0.5;
    const raymarch::Trace<double> centre = tracerD.render(eye, fx, fy);
    TracedPrediction out;
    out.rgb = rgb8(centre.color, exponent);
    out.primaryHit = centre.primaryHit;
    out.hits = centre.hits;

    auto agrees = [&](Vec3d c, bool hit) {
        return max_diff(rgb8(c, exponent), out.rgb) <= 1 && hit == centre.primaryHit;
    };
    const raymarch::Trace<float> single =
        tracerF.render(Vec3<float>(float(eye.x), float(eye.y), float(eye.z)), float(fx), float(fy));
    if (!agrees(Vec3d(single.color.x, single.color.y, single.color.z), single.primaryHit))
        return out;
    for (const auto& d : {std::array<double, 2>{0.03, 0.03}, std::array<double, 2>{-0.03, -0.03},
                          std::array<double, 2>{0.03, -0.03}}) {
        const raymarch::Trace<double> near = tracerD.render(eye, fx + d[0], fy + d[1]);
        if (!agrees(near.color, near.primaryHit))
            return out;
    }
    out.stable = true;
    return out;
}

// Pixels of the frame: columns from `columns.from` below `columns.below` in
// steps of `columns.step`, and rows likewise.
struct PixelGrid {
    struct Steps {
        int from, below, step;
    };
    Steps columns, rows;
};

// What the comparison of the traced pixels at one time counted.
struct TracedComparison {
    double time = 0;
    int compared = 0;  // stable pixels rendered and compared
    int hits = 0;      // of those, the ones whose primary ray hit
    int bounced = 0;   // of those, the ones with a reflected hit as well
};

// Renders every stable pixel of `grid` in scene `scene` at each of `times`
// and expects every channel within 2 units of the prediction, the traced
// colour raised to `exponent`. `sceneD` and `sceneF` build the traced scene
// at a time in double and in float, `eyeAt` gives the camera position. The
// counts of each time are returned for the test to judge whether the grid
// reached what it should.
inline std::vector<TracedComparison> compare_traced_pixels(
    int scene, const std::vector<double>& times, const PixelGrid& grid, double exponent,
    const std::function<raymarch::TracedScene<double>(double)>& sceneD,
    const std::function<raymarch::TracedScene<float>(float)>& sceneF, const std::function<Vec3d(double)>& eyeAt)
{
    std::vector<TracedComparison> counts;
    for (double time : times) {
        const float t = float(time);
        const raymarch::TracedScene<double> tracedD = sceneD(t);
        const raymarch::TracedScene<float> tracedF = sceneF(t);
        const Vec3d eye = eyeAt(t);
        TracedComparison count;
        count.time = time;
        for (int py = grid.rows.from; py < grid.rows.below; py += grid.rows.step) {
            for (int px = grid.columns.from; px < grid.columns.below; px += grid.columns.step) {
                const TracedPrediction want = predict_traced_pixel(tracedD, tracedF, eye, px, py, exponent);
                if (!want.stable)
                    continue;
                ++count.compared;
                count.hits += want.primaryHit;
                count.bounced += want.hits > 1;
                const Rgb got = render(scene, t, frag_region(px, py, px, py)).frag(px, py);
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(got[c], want.rgb[c], 2)
                        << "t=" << time << " pixel (" << px << ", " << py << ") channel " << c;
            }
        }
        std::printf("t=%.1f: %d pixels compared, %d on an object, %d with a reflected hit\n", time, count.compared,
                    count.hits, count.bounced);
        counts.push_back(count);
    }
    return counts;
}

}  // namespace vesk::testing
