// No undefined operation is reached in any pass: in the checked build
// (VESK_SHADER_CHECKS=ON, shaders/CMakeLists.txt) every program is its
// checked variant, which paints pure magenta each pixel where a divisor or
// a vector to normalize is zero, pow, sqrt, inversesqrt, log or log2 meet an
// argument outside their domain, texelFetch reads outside its texture, or a
// checked result or the colour is NaN or infinite (add_shader_checks in
// common/shader_source.h); nothing else comes out magenta there. Every pass
// of every scene, at times spread over its stretch of the soundtrack and at
// the times where an undefined operation was once reached, whole frames:
// none may hold a magenta pixel. A failure names the first few and writes
// the picture to build/test-output/.
//
// CTest label "checks"; in any other build the test is disabled.

#include "pass_chain.h"
#include "scene_render.h"
#include "timeline.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Case {
    int scene;
    float time;
};

std::vector<Case> every_case()
{
    std::vector<Case> cases;
    // Six times a scene, from its first frames to its last.
    for (int scene = 1; scene <= vesk::kSceneCount; ++scene) {
        const vesk::SceneStretch stretch = vesk::scene_stretch(scene);
        for (double share : {0.01, 0.2, 0.4, 0.6, 0.8, 0.99}) {
            const vesk::ScenePoint point = vesk::scene_at(stretch.start + share * stretch.length());
            cases.push_back({point.scene, static_cast<float>(point.time)});
        }
    }
    // Where the cube's slab test divided by zero, the view vector of a
    // reflection was zero (scene 1 at 39.25 s) and the lattice's rays start
    // half-way between cells (t = 0).
    // clang-format off
    const Case known[] = {{8, 6.875f}, {8, 11.875f}, {8, 13.0f}, {8, 14.99f}, {1, 39.25f}, {2, 0.0f}};
    // clang-format on
    cases.insert(cases.end(), std::begin(known), std::end(known));
    return cases;
}

class CheckedPasses : public ::testing::TestWithParam<Case> {};

TEST_P(CheckedPasses, FlagNoPixel)
{
    const Case& c = GetParam();
    const vesk::SceneChain& chain = vesk::scene_chain(c.scene);
    // Pass 0 is the screen picture (the last pass); K the target of pass K.
    std::vector<int> passes{0};
    for (int k = 1; k <= chain.count; ++k)
        if (chain.passes[k - 1].kind == vesk::PassKind::Offscreen)
            passes.push_back(k);
    for (int pass : passes) {
        const vesk::testing::Shot shot = vesk::testing::render(c.scene, c.time, {}, pass);
        ASSERT_GT(shot.image.width, 0);
        long flagged = 0;
        std::string first;
        for (int y = 0; y < shot.image.height; ++y)
            for (int x = 0; x < shot.image.width; ++x) {
                const std::uint8_t* rgb = &shot.image.rgb[3 * (size_t(y) * shot.image.width + x)];
                if (rgb[0] == 255 && rgb[1] == 0 && rgb[2] == 255 && ++flagged <= 5)
                    first += " (" + std::to_string(x) + ", " + std::to_string(y) + ")";
            }
        EXPECT_EQ(flagged, 0) << "scene " << c.scene << " at " << c.time << " s, pass " << pass << ": " << flagged
                              << " pixels meet an undefined operation, first at" << first << " from the top-left";
        if (flagged > 0) {
            char name[96];
            std::snprintf(name, sizeof name, "checks_scene%d_t%.3f_pass%d", c.scene, c.time, pass);
            vesk::testing::save_png(shot, name);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryPass, CheckedPasses, ::testing::ValuesIn(every_case()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name = "Scene" + std::to_string(info.param.scene) + "_t" +
                                                std::to_string(static_cast<int>(info.param.time * 1000.0f)) + "ms";
                             for (char& ch : name)
                                 if (ch == '-')
                                     ch = 'm';
                             return name + "_" + std::to_string(info.index);
                         });

}  // namespace
