#pragma once
// An invisible 1920x1080 GLFW window on the X display in DISPLAY, only there
// to carry an OpenGL 4.5 core context for the capture tool: everything is
// drawn into framebuffer objects, nothing is ever shown.

#include "gpu_resources.h"

struct GLFWwindow;

namespace vesk {

class HiddenWindow {
public:
    HiddenWindow() = default;
    ~HiddenWindow() { close(); }
    HiddenWindow(const HiddenWindow&) = delete;
    HiddenWindow& operator=(const HiddenWindow&) = delete;

    // Starts the window system, opens the window and makes its context
    // current on the calling thread. Ready, NoWindowSystem (no display) or
    // NoWindow (no OpenGL 4.5 core context; the window system is ended).
    WindowStatus open();
    // Ends the window system, which destroys the window and its context.
    void close();

private:
    GLFWwindow* window_ = nullptr;
    bool window_system_ = false;
};

}  // namespace vesk
