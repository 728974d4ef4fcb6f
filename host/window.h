#pragma once
// The demo's window and its OpenGL context, or a context someone else made
// current and hands over (the capture tool's). What differs per platform
// (platform/desktop/window_desktop.cpp: GLFW and GLEW; platform/web/
// window_web.cpp: the page's canvas with WebGL 2) opens it; closing it is
// shared (window.cpp).

struct GLFWwindow;

namespace vesk {

enum class WindowKind {
    FullScreen,  // the demo: the primary monitor at its current video mode
    Windowed,    // the demo with --window: a normal, resizable window
};

enum class WindowStatus {
    Ready,
    NoWindowSystem,  // glfwInit failed (for example no display)
    NoWindow,        // no window with an OpenGL 4.5 core context (the window system is terminated)
    NoLoader,        // GLEW could not load the entry points
};

// Sets the GLFW window hints of the demo's context (4 samples, OpenGL 4.5
// core profile) for the next window created; a caller that makes its own
// window for DemoWindow::adopt_current_context() asks for the same.
void hint_demo_context();

class DemoWindow {
public:
    DemoWindow() = default;
    DemoWindow(const DemoWindow&) = delete;
    DemoWindow& operator=(const DemoWindow&) = delete;

    // Starts the window system and opens the window with the demo's hints
    // (4 samples, OpenGL 4.5 core), makes its context current with a swap
    // interval of 1, loads the entry points and sets the input modes (sticky
    // keys; the cursor hidden except in a normal window). A Windowed window
    // opens at width x height. Prints nothing.
    WindowStatus open(WindowKind kind, int width, int height);
    // Instead of open(): takes the OpenGL 4.5 core context that the caller
    // made current on this thread (and keeps owning, releasing it after
    // close()) and loads the entry points on it. Ready or NoLoader.
    WindowStatus adopt_current_context();
    // Ends the window system, which destroys the window and its context. An
    // adopted context is left to its owner. Safe to call again.
    void close();

    GLFWwindow* handle() const { return window_; }
    // The entry points are loaded on a current context.
    bool loaded() const { return loaded_; }

private:
    GLFWwindow* window_ = nullptr;
    bool window_system_ = false;
    bool loaded_ = false;
};

}  // namespace vesk
