#pragma once
// The frame every pass computes: its size and rectangles within it.

namespace vesk {

// Size of every offscreen target, of iResolution and of the picture the
// passes compute, whatever the display.
constexpr int kFrameWidth = 1920;
constexpr int kFrameHeight = 1080;

// A rectangle of the frame in OpenGL's convention: (x, y) is its lower-left
// pixel, counted from the frame's lower-left corner (as gl_FragCoord,
// glScissor and glReadPixels count). Pictures and command lines count from
// the top-left corner instead; from_top_left() and top() convert.
struct FrameRect {
    int x = 0;
    int y = 0;
    int width = kFrameWidth;
    int height = kFrameHeight;

    // The rectangle whose top-left pixel is (x, top), counted from the
    // frame's top-left corner.
    static constexpr FrameRect from_top_left(int x, int top, int width, int height)
    {
        return {x, kFrameHeight - top - height, width, height};
    }
    // Its top row, counted from the frame's top-left corner.
    constexpr int top() const { return kFrameHeight - y - height; }
};

}  // namespace vesk
