#pragma once
// Everything the demo draws with, owned in one place: the window and its
// OpenGL context, the quad, the programs, the render targets and (for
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

struct GLFWwindow;

namespace vesk {

enum class WindowKind {
    FullScreen,  // the demo: the primary monitor at its current video mode
    Windowed,    // the demo with --window: a normal, resizable window
};

// The texture unit the offscreen screen picture stays bound to (after the
// render targets' units 0..3).
constexpr int kScreenPictureUnit = 4;

enum class WindowStatus {
    Ready,
    NoWindowSystem,  // glfwInit failed (for example no display)
    NoWindow,        // no window with an OpenGL 4.5 core context (the window system is terminated)
    NoLoader,        // GLEW could not load the entry points
};

// Sets the GLFW window hints of the demo's context (4 samples, OpenGL 4.5
// core profile) for the next window created; a caller that makes its own
// window for adopt_current_context() asks for the same.
void hint_demo_context();

class GpuResources {
public:
    GpuResources() = default;
    GpuResources(const GpuResources&) = delete;
    GpuResources& operator=(const GpuResources&) = delete;

    // Starts the window system and opens the window with the demo's hints
    // (4 samples, OpenGL 4.5 core), makes its context current with a swap
    // interval of 1, loads the entry points and sets the input modes (sticky
    // keys; the cursor hidden except in a normal window). A Windowed window
    // opens at width x height. Prints nothing.
    WindowStatus open_window(WindowKind kind, int width = kFrameWidth, int height = kFrameHeight);
    // Instead of open_window: takes the OpenGL 4.5 core context that the
    // caller made current on this thread (and keeps owning, releasing it
    // after release()) and loads the entry points on it. Ready or NoLoader.
    WindowStatus adopt_current_context();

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
    void close_window();
    // All of the above, in order, for what exists.
    void release();

    GLFWwindow* window() const { return window_; }
    PassResources pass_resources() const { return {programs_, targets_, &quad_, screen_framebuffer_}; }
    const RenderTarget& target(int index) const { return targets_[index]; }
    unsigned int screen_framebuffer() const { return screen_framebuffer_; }
    unsigned int screen_texture() const { return screen_texture_; }
    const Mesh& quad() const { return quad_; }

private:
    GLFWwindow* window_ = nullptr;
    bool window_system_ = false;
    bool loaded_ = false;  // the entry points are loaded on a current context
    Mesh quad_;
    unsigned int programs_[kProgramCount] = {};
    RenderTarget targets_[kTargetCount];
    unsigned int screen_framebuffer_ = 0;   // 0: the window
    unsigned int screen_texture_ = 0;
};

}  // namespace vesk
