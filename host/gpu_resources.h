#pragma once
// Everything the demo draws with, owned in one place: the window and its
// OpenGL context (window.h), the quad, the programs, the render targets and (for
// pictures that do not go to a window) an offscreen screen picture. The demo
// and the capture tool both use it; they differ in where the context comes
// from (the demo's window, or one the caller made current and hands over),
// where the last pass draws (the window or the offscreen picture) and what
// drives the clock.
//
// Creation and release are explicit and follow the demo's order:
//   open_window -> create_quad -> build_programs -> (the caller opens the
//   soundtrack) -> create_targets -> set_pass_state -> frames ...
//   release_targets -> (the caller releases the soundtrack) ->
//   release_programs_and_quad -> close_window

#include "mesh.h"
#include "pass_chain.h"
#include "render_target.h"
#include "shader_texts.h"
#include "window.h"

namespace vesk {

// The texture unit the offscreen screen picture stays bound to (after the
// render targets' units 0..3).
constexpr int kScreenPictureUnit = 4;

class GpuResources {
public:
    GpuResources() = default;
    GpuResources(const GpuResources&) = delete;
    GpuResources& operator=(const GpuResources&) = delete;

    // The demo's window (DemoWindow::open), or the context the caller made
    // current (DemoWindow::adopt_current_context, which the caller keeps owning
    // and releases after release()).
    WindowStatus open_window(WindowKind kind, int width = kFrameWidth, int height = kFrameHeight)
    {
        return window_.open(kind, width, height);
    }
    WindowStatus adopt_current_context() { return window_.adopt_current_context(); }

    // The quad mesh with its texture-coordinate stream, loaded and uploaded.
    void create_quad();
    // Builds every program in creation order (the demo, at start-up).
    void build_programs();
    // Builds the one program `name` unless it is built already (for callers
    // that build only what they draw).
    void ensure_program(ProgramName name);

    // Puts `program` in the place of `name`'s program and deletes the one
    // it replaces (the live mode's rebuilt shaders).
    void replace_program(ProgramName name, unsigned int program);

    // Render targets A..D on units 0..3. False after "ERROR::FB".
    bool create_targets();
    // An offscreen RGBA8 picture of the frame's size that on-screen passes
    // draw into instead of the window; sets the viewport to the frame. It is a
    // texture, bound to kScreenPictureUnit, so that it can also be shown
    // scaled (Letterbox).
    bool create_offscreen_screen();

    // Sets the state every pass starts from; call before the first frame.
    //  - the screen framebuffer bound (the window's, or the offscreen picture),
    //  - depth test, scissor test, blending and face culling off,
    //  - texture unit 0 active; the target textures stay bound to units 0..3,
    //  - the clear colour of the clearing passes.
    // The quad's vertex array stays bound from create_quad on (it is the only
    // one). Offscreen passes switch the framebuffer and the depth test and the
    // on-screen pass of every multi-pass scene puts both back, so this holds
    // again at the start of every frame.
    void set_pass_state() const;

    // Deletes the targets' framebuffers and the offscreen picture; the target
    // textures go with the context.
    void release_targets();
    // Deletes the programs (last to first) and the quad's buffers.
    void release_programs_and_quad();
    // Ends the window system, which destroys the window and its context.
    // An adopted context is left to its owner.
    void close_window() { window_.close(); }
    // All of the above, in order, for what exists.
    void release();

    GLFWwindow* window() const { return window_.handle(); }
    PassResources pass_resources() const { return {programs_, targets_, &quad_, screen_framebuffer_}; }
    const RenderTarget& target(int index) const { return targets_[index]; }
    unsigned int screen_framebuffer() const { return screen_framebuffer_; }
    unsigned int screen_texture() const { return screen_texture_; }
    const Mesh& quad() const { return quad_; }

private:
    DemoWindow window_;
    Mesh quad_;
    unsigned int programs_[kProgramCount] = {};
    RenderTarget targets_[kTargetCount];
    unsigned int screen_framebuffer_ = 0;  // 0: the window
    unsigned int screen_texture_ = 0;
};

}  // namespace vesk
