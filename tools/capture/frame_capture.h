#pragma once
#include "frame_geometry.h"
#include "gpu_resources.h"
#include "headless_context.h"
#include "hidden_window.h"
#include "image.h"
#include "virtual_display.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vesk {

// Where the OpenGL context comes from.
enum class ContextSource {
    Automatic,  // the X display in DISPLAY; without one EGL; where EGL cannot, a private Xvfb
    Display,    // only the X display in DISPLAY
    Egl,        // only EGL (a GPU device, else Mesa's surfaceless platform)
    Xvfb,       // always a private Xvfb
};

// Renders scenes without showing anything: the demo's own resources, pass
// chains and uniforms, with the picture meant for the screen drawn into an
// offscreen framebuffer instead. The context is the tool's own (a hidden
// window or an EGL context), handed over to the resources once current.
class FrameCapture {
public:
    FrameCapture() = default;
    ~FrameCapture() { release(); }
    FrameCapture(const FrameCapture&) = delete;
    FrameCapture& operator=(const FrameCapture&) = delete;

    bool create(std::string& error, ContextSource source = ContextSource::Automatic);
    void release();
    // Which context create() made, for people ("the X display :0", "EGL on
    // Mesa's surfaceless platform", "a private Xvfb (:3)").
    const std::string& context_description() const { return context_description_; }
    // The driver's GL_RENDERER and GL_VERSION ("llvmpipe (LLVM 15.0.6, 256
    // bits), OpenGL 4.5 (Core Profile) Mesa 22.3.6"), once create() made the
    // context.
    const std::string& renderer_description() const { return renderer_description_; }

    // Renders the whole screen picture of `scene` at scene time `time` into
    // screen_framebuffer(), the same pixels capture() returns. Programs are
    // built on first use (or ahead, by prepare()).
    void render_screen(int scene, float time);
    // Builds the programs `scene` uses that are not built yet: only what is
    // drawn is built (building all of them on a software driver is slow).
    void prepare(int scene);
    // prepare(), then draws each of the scene's passes once, a pixel of it,
    // so that the driver has compiled them for these targets before the
    // first frame is timed or encoded.
    void warm_up(int scene);
    unsigned int screen_framebuffer() const { return gpu_.screen_framebuffer(); }

    // Renders `scene` (1..9) at scene time `time` and returns `region` of
    // the picture that pass `pass` (1..chain length) drew, or of the screen
    // picture when `pass` is 0. Programs are built on first use.
    Image capture(int scene, float time, int pass, const FrameRect& region);

private:
    // Makes the context `source` asks for current and hands it to the
    // resources; context_description() then says which one it is.
    bool make_context(ContextSource source, std::string& error);
    // The quad, the render targets and the offscreen screen picture.
    bool create_resources(std::string& error);

    VirtualDisplay display_;
    HiddenWindow window_;
    HeadlessContext headless_;
    GpuResources gpu_;
    std::string context_description_;
    std::string renderer_description_;
};

}  // namespace vesk
