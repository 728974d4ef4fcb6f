#pragma once
#include "frame_geometry.h"
#include "gpu_resources.h"
#include "virtual_display.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vesk {

// An RGB8 picture, top row first (as a person sees the screen).
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    const std::uint8_t* at(int x, int y) const { return &rgb[3 * (static_cast<size_t>(y) * width + x)]; }
};

// Renders scenes without showing anything: the demo's own resources, pass
// chains and uniforms, with the picture meant for the screen drawn into an
// offscreen framebuffer instead. Uses the current X display, or starts a
// private one when there is none.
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
    Image capture(int scene, float time, int pass, const FrameRect& region);

private:
    VirtualDisplay display_;
    GpuResources gpu_;
};

}  // namespace vesk
