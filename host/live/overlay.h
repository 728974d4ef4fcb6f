#pragma once
// The live mode's status line: one line of text in the demo's 8x8 font at
// the top of the window, over the finished picture (after the letterbox),
// on a black band. The text is drawn into a small texture on the CPU and
// shown with the letterbox's program, twice the size on a window at least
// 1920 pixels wide. Also measures each frame's GPU time with timer queries,
// read a frame later so that nothing waits for the driver.
//
// Made only in live mode; nothing allocates per frame.

#include <cstdint>

namespace vesk {

class Mesh;

class Overlay {
public:
    static constexpr int kColumns = 120;  // characters in the line

    Overlay() = default;
    Overlay(const Overlay&) = delete;
    Overlay& operator=(const Overlay&) = delete;

    // Needs the quad; the text's texture stays bound to `unit`.
    void create(const Mesh& quad, int unit);
    void release();

    // Around the frame's drawing, for its GPU time.
    void begin_gpu_timer();
    void end_gpu_timer();
    // The last GPU time read back, in milliseconds; negative when there is
    // none (no timer queries, or none finished yet).
    double gpu_ms() const { return gpu_ms_; }

    // Sets the line (cut at kColumns characters).
    void set_text(const char* text);
    // Draws the line at the top of a window of this size, then binds
    // `screen_framebuffer` again with the frame's viewport.
    void draw(int window_width, int window_height, unsigned int screen_framebuffer) const;

private:
    unsigned int program_ = 0;
    unsigned int texture_ = 0;
    const Mesh* quad_ = nullptr;
    unsigned int queries_[2] = {};
    int query_ = 0;  // the one the current frame uses
    bool query_started_[2] = {};
    bool timing_ = false;  // a query runs for the current frame
    double gpu_ms_ = -1.0;
    std::uint8_t pixels_[8 * kColumns * 8] = {};
};

}  // namespace vesk
