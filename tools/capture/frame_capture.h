#pragma once
#include "mesh.h"
#include "pass_chain.h"
#include "render_target.h"
#include "virtual_display.h"

#include <cstdint>
#include <string>
#include <vector>

struct GLFWwindow;

namespace vesk {

// An RGB8 picture, top row first (as a person sees the screen).
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    const std::uint8_t* at(int x, int y) const { return &rgb[3 * (static_cast<size_t>(y) * width + x)]; }
};

// A rectangle of the 1920x1080 frame, origin at its top-left corner.
struct CaptureRegion {
    int x = 0;
    int y = 0;
    int width = kFrameWidth;
    int height = kFrameHeight;
};

// Renders scenes without showing anything: the demo's own pass chains,
// programs, render targets and uniforms, with the picture meant for the
// screen drawn into an offscreen framebuffer instead. Uses the current X
// display, or starts a private one when there is none.
class FrameCapture {
public:
    FrameCapture() = default;
    ~FrameCapture() { release(); }
    FrameCapture(const FrameCapture&) = delete;
    FrameCapture& operator=(const FrameCapture&) = delete;

    bool create(std::string& error);
    void release();

    // Renders `scene` (1..9) at scene time `time` and returns `region` of
    // the picture that pass `pass` (1..chain length) drew, or of the screen
    // picture when `pass` is 0. Programs are built on first use.
    Image capture(int scene, float time, int pass, const CaptureRegion& region);

private:
    void build_programs(int scene);

    VirtualDisplay display_;
    GLFWwindow* window_ = nullptr;
    bool glfw_ready_ = false;
    Mesh mesh_;
    unsigned int programs_[kProgramCount] = {};
    RenderTarget targets_[kTargetCount];
    unsigned int screen_framebuffer_ = 0;
    unsigned int screen_renderbuffer_ = 0;
};

}  // namespace vesk
