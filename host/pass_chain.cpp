#include "pass_chain.h"

#include "mesh.h"

#include "gl_api.h"

#include <algorithm>

namespace vesk {
namespace {

using P = ProgramName;
using K = PassKind;

constexpr int kFilterReach = 32;  // cell snap (12 px) + channel offset (14.4 px) + filtering

// clang-format off
constexpr Pass kScene1[] = {
    {.program = P::scene1_lines, .kind = K::Offscreen, .target = kTargetA},
    {.program = P::scene1_filter, .kind = K::Offscreen, .target = kTargetB,
     .samplers = {{"iChannel0", kTargetA}}, .input_reach = kFilterReach},
    {.program = P::scene1_logo, .kind = K::OnScreen, .samplers = {{"iChannel0", kTargetB}}},
};
constexpr Pass kScene2[] = {{.program = P::scene2_lattice, .kind = K::Plain}};
constexpr Pass kScene3[] = {{.program = P::scene3_cross_cubes, .kind = K::Plain}};
constexpr Pass kScene4[] = {{.program = P::scene4_butterflies, .kind = K::Plain}};
constexpr Pass kScene5[] = {{.program = P::scene5_sliced_logo, .kind = K::Plain}};
constexpr Pass kScene6[] = {{.program = P::scene6_jelly_cubes, .kind = K::Plain}};
constexpr Pass kScene7[] = {{.program = P::scene7_rings, .kind = K::Plain}};
constexpr Pass kScene8[] = {
    {.program = P::scene8_waves_red, .kind = K::Offscreen, .target = kTargetA},
    {.program = P::scene8_waves_blue, .kind = K::Offscreen, .target = kTargetC},
    {.program = P::scene8_waves_purple, .kind = K::Offscreen, .target = kTargetD},
    {.program = P::scene8_cube, .kind = K::Offscreen, .target = kTargetB,
     .samplers = {{"iChannelC0", kTargetA}, {"iChannelC1", kTargetC}, {"iChannelC2", kTargetD}},
     .input_reach = -1},
    {.program = P::scene8_filter, .kind = K::OnScreen, .samplers = {{"iChannel0", kTargetB}},
     .input_reach = kFilterReach},
};
constexpr Pass kScene9[] = {
    {.program = P::scene9_glyphs, .kind = K::Offscreen, .target = kTargetB},
    {.program = P::scene9_credits, .kind = K::OnScreen, .samplers = {{"iChannel0", kTargetB}},
     .input_reach = -1},
};

#define VESK_CHAIN(passes) SceneChain{passes, static_cast<int>(sizeof(passes) / sizeof(passes[0]))}
constexpr SceneChain kChains[] = {
    VESK_CHAIN(kScene1), VESK_CHAIN(kScene2), VESK_CHAIN(kScene3), VESK_CHAIN(kScene4), VESK_CHAIN(kScene5),
    VESK_CHAIN(kScene6), VESK_CHAIN(kScene7), VESK_CHAIN(kScene8), VESK_CHAIN(kScene9),
};
// clang-format on
#undef VESK_CHAIN

constexpr int longest_chain()
{
    int longest = 0;
    for (const SceneChain& chain : kChains)
        longest = std::max(longest, chain.count);
    return longest;
}
// The most passes any scene runs: the size of per-pass scratch arrays.
constexpr int kLongestChain = longest_chain();

const float kResolution[3] = {static_cast<float>(kFrameWidth), static_cast<float>(kFrameHeight), 0.0f};

int pass_count(const SceneChain& chain, int pass_limit)
{
    return pass_limit <= 0 ? chain.count : std::min(pass_limit, chain.count);
}

FrameRect grow(const FrameRect& rect, int reach)
{
    if (reach < 0)
        return {0, 0, kFrameWidth, kFrameHeight};
    const int x0 = std::max(0, rect.x - reach), y0 = std::max(0, rect.y - reach);
    const int x1 = std::min(kFrameWidth, rect.x + rect.width + reach);
    const int y1 = std::min(kFrameHeight, rect.y + rect.height + reach);
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

const SceneChain& scene_chain(int scene)
{
    return kChains[scene - 1];
}

void render_pass(const Pass& pass, const PassResources& resources, float time)
{
    // A Plain pass binds nothing and sets no state: it draws with what start-up
    // and the last on-screen pass left (the screen bound, depth test off). That
    // is deliberate, as are the two odd-looking calls below.
    if (pass.kind == PassKind::Offscreen) {
        glBindFramebuffer(GL_FRAMEBUFFER, resources.targets[pass.target].framebuffer);
        // Deliberate: the targets have no depth buffer, so this changes no
        // pixel; it is the state the on-screen pass turns off again.
        glEnable(GL_DEPTH_TEST);
        glClearColor(kClearColor[0], kClearColor[1], kClearColor[2], kClearColor[3]);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    } else if (pass.kind == PassKind::OnScreen) {
        glBindFramebuffer(GL_FRAMEBUFFER, resources.screen_framebuffer);
        glClearColor(kClearColor[0], kClearColor[1], kClearColor[2], kClearColor[3]);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDisable(GL_DEPTH_TEST);
    }
    const GLuint program = resources.programs[static_cast<int>(pass.program)];
    glUseProgram(program);
    // Deliberate: every uniform's location is looked up by name at each set,
    // not cached.
    for (const SamplerUnit& sampler : pass.samplers)
        if (sampler.name != nullptr)
            glUniform1i(glGetUniformLocation(program, sampler.name), sampler.unit);
    glUniform3fv(glGetUniformLocation(program, "iResolution"), 1, kResolution);
    glUniform1f(glGetUniformLocation(program, "iTime"), time);
    resources.mesh->draw();
}

void render_scene(int scene, const PassResources& resources, float time)
{
    const SceneChain& chain = scene_chain(scene);
    for (int p = 0; p < chain.count; ++p)
        render_pass(chain.passes[p], resources, time);
}

void render_scene_region(int scene, const PassResources& resources, float time, int pass_limit,
                         const FrameRect& region)
{
    const SceneChain& chain = scene_chain(scene);
    const int count = pass_count(chain, pass_limit);
    // Walk back from the last pass: a pass must cover what the pass after it
    // reads. (Chains are short and fixed; this is not a frame-loop path.)
    FrameRect areas[kLongestChain];
    areas[count - 1] = region;
    for (int p = count - 2; p >= 0; --p)
        areas[p] = grow(areas[p + 1], chain.passes[p + 1].input_reach);

    glEnable(GL_SCISSOR_TEST);
    for (int p = 0; p < count; ++p) {
        glScissor(areas[p].x, areas[p].y, areas[p].width, areas[p].height);
        render_pass(chain.passes[p], resources, time);
    }
    glDisable(GL_SCISSOR_TEST);
}

}  // namespace vesk
