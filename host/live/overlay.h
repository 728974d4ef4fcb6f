#pragma once
// The live mode's lines over the picture, at the top of the window in the
// demo's 8x8 font on a black band: the status line (F) and, while a
// program's current text does not build, a red mark and the first line of
// its error, shown with the status line hidden too. The font's cells are
// 8x8 window pixels up to 2159 lines, then scaled by whole numbers
// (floor(height / 1080)); a line wider than the window wraps, so none is
// cut at the window's edge. The text is drawn into a texture on the CPU and
// shown with a small program of the overlay's own, over the finished
// picture (after the letterbox). Also measures each frame's GPU time with
// timer queries, read a frame later so that nothing waits for the driver.
//
// Made only in live mode; nothing allocates per frame.

#include <cstdint>
#include <vector>

namespace vesk {

class Mesh;

// Where the lines go in a window: cells of `scale` x `scale` pixels,
// `columns` of them to a row, `rows` rows from the top.
struct OverlayLayout {
    int scale = 1;
    int columns = 0;
    int rows = 0;
    int status_rows = 0;  // the first rows: the status line's
};

class Overlay {
public:
    static constexpr int kColumns = 120;       // characters in the status line, and in a row at most
    static constexpr int kErrorColumns = 240;  // characters of the error line
    static constexpr int kRows = 16;           // rows at most; a line beyond them ends in "..."

    // The layout of a status line of `status_length` characters (0: hidden)
    // and an error line of `error_length` (0: none, else its mark and a
    // space come first) in a window of `width` x `height` pixels.
    static OverlayLayout layout(int width, int height, int status_length, int error_length);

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

    // Sets the status line (cut at kColumns characters).
    void set_text(const char* text);
    // Sets the error line (cut at kErrorColumns characters); "" for none.
    void set_error(const char* text);
    bool has_error() const { return error_[0] != '\0'; }

    // Draws the lines at the top of a window of this size (the status line
    // only when `status_line`), then binds `screen_framebuffer` again with
    // the frame's viewport. Draws nothing when there is nothing to show.
    void draw(int window_width, int window_height, bool status_line, unsigned int screen_framebuffer);

private:
    // Draws `text` from row `row` on, `layout.columns` to a row, and returns
    // the row after it.
    int draw_text(const char* text, int row, const OverlayLayout& layout, bool mark);

    unsigned int program_ = 0;
    unsigned int texture_ = 0;
    int top_location_ = -1;
    int scale_location_ = -1;
    const Mesh* quad_ = nullptr;
    unsigned int queries_[2] = {};
    int query_ = 0;  // the one the current frame uses
    bool query_started_[2] = {};
    bool timing_ = false;  // a query runs for the current frame
    double gpu_ms_ = -1.0;
    char text_[kColumns + 1] = {};
    char error_[kErrorColumns + 1] = {};
    std::vector<std::uint8_t> pixels_;  // RGB, top row first: kRows x kColumns cells
};

}  // namespace vesk
