#pragma once
// The picture on a window that is not 1920x1080. The scenes are computed
// exactly as on a 1920x1080 screen, into the offscreen screen picture
// (GpuResources::create_offscreen_screen), and one more pass scales that
// picture into the window: centred, 16:9 kept, black bars where the window's
// aspect differs. A 1920x1080 full screen never uses it: the scenes draw
// straight into the window there.

#include "gpu_resources.h"

namespace vesk {

class Mesh;

// A rectangle of the window, lower-left origin, in framebuffer pixels.
struct WindowRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Where the picture lies in a window of this size: as large as fits with a
// 16:9 aspect (sides rounded to whole pixels), centred.
WindowRect letterbox_rect(int window_width, int window_height);

// Whether the demo's window needs the letterbox, and the window size it
// starts with.
struct LetterboxChoice {
    bool letterboxed = false;
    int window_width = 0;
    int window_height = 0;
};
// A normal window always is letterboxed (it may be resized); a full screen
// is when its framebuffer or the primary monitor's current video mode
// (mode_width x mode_height; 0 x 0 when unknown) is not 1920x1080. A window
// manager may give the full-screen window the monitor's mode only after
// start-up, so the mode decides the size.
LetterboxChoice choose_letterbox(WindowKind kind, int framebuffer_width, int framebuffer_height, int mode_width,
                                 int mode_height);
// The same for the demo's open window (GpuResources::window()).
LetterboxChoice choose_letterbox(const GpuResources& gpu, WindowKind kind);

class Letterbox {
public:
    Letterbox() = default;
    Letterbox(const Letterbox&) = delete;
    Letterbox& operator=(const Letterbox&) = delete;

    // Builds the pass's program and sets how the picture is filtered. Needs
    // the quad and the offscreen screen picture of `gpu`.
    void create(const GpuResources& gpu, int window_width, int window_height);
    // The window's framebuffer has this size now.
    void resize(int window_width, int window_height);
    // Draws the finished picture into the window, then puts back the state
    // every pass starts from (the screen picture bound, the frame's viewport,
    // the passes' clear colour). Allocates nothing.
    void draw() const;
    // Deletes the program.
    void release();

private:
    unsigned int program_ = 0;
    unsigned int screen_framebuffer_ = 0;
    const Mesh* quad_ = nullptr;
    int window_width_ = 0;
    int window_height_ = 0;
    WindowRect rect_;
};

}  // namespace vesk
