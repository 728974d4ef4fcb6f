#pragma once
#include "frame_geometry.h"
#include "render_target.h"
#include "shader_texts.h"

namespace vesk {

class Mesh;

// Render targets A..D by their index (and texture unit), and the screen.
constexpr int kTargetA = 0, kTargetB = 1, kTargetC = 2, kTargetD = 3;
constexpr int kScreen = -1;

// What every clearing pass clears to.
constexpr float kClearColor[4] = {0.1f, 0.1f, 0.1f, 1.0f};

enum class PassKind {
    Offscreen,  // into a render target: bind, depth test on, clear, draw
    OnScreen,   // last pass of a multi-pass scene: bind the screen, clear, depth test off, draw
    Plain,      // single-pass scene: draw into whatever is bound (the screen)
};

// A sampler uniform and the texture unit (render target) it reads.
struct SamplerUnit {
    const char* name = nullptr;  // nullptr: unused slot
    int unit = 0;
};

struct Pass {
    ProgramName program;
    PassKind kind;
    int target = kScreen;          // kTargetA..kTargetD, or kScreen
    SamplerUnit samplers[3] = {};  // set before the draw, in this order
    // How far (in pixels) from its own pixel the pass reads its input
    // targets; -1 when it may read anywhere. Only region renders use it.
    int input_reach = 0;
};

struct SceneChain {
    const Pass* passes;
    int count;
};

// The pass chain of scene 1..9.
const SceneChain& scene_chain(int scene);

// What a pass draws with. `screen_framebuffer` is what the on-screen pass
// binds: 0 (the window) in the demo, an offscreen picture when capturing.
struct PassResources {
    const unsigned int* programs;  // kProgramCount ids, indexed by ProgramName
    const RenderTarget* targets;   // kTargetCount targets
    const Mesh* mesh;
    unsigned int screen_framebuffer;
};

// Runs one pass with the scene time `time`: binds, clears, installs the
// program and sets its samplers, iResolution and iTime by name, then draws.
void render_pass(const Pass& pass, const PassResources& resources, float time);

// Runs every pass of `scene`.
void render_scene(int scene, const PassResources& resources, float time);

// Runs the passes 1..pass_limit of `scene` (the whole chain when pass_limit
// is 0 or larger than the chain), but only the pixels that `region` of the
// last pass run needs: each earlier pass is clipped to the area its readers
// reach. Leaves the scissor test off.
void render_scene_region(int scene, const PassResources& resources, float time, int pass_limit,
                         const FrameRect& region);

}  // namespace vesk
