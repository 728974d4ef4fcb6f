// The demo's window in the browser: the page's canvas (Module.canvas) with a
// WebGL 2 context, which is OpenGL ES 3.0, through Emscripten's GLFW layer.
// The entry points are linked in; there is nothing to load. The page paces
// the frames (one per animation frame) and owns full screen and the keys.

#include "window.h"

#include <GLFW/glfw3.h>

namespace vesk {

void hint_demo_context()
{
    glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_ES_API);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    // An opaque canvas: the page behind it never shows through.
    glfwWindowHint(GLFW_ALPHA_BITS, 0);
}

// The canvas at width x height; `kind` makes no difference (the page decides
// full screen).
WindowStatus DemoWindow::open(WindowKind, int width, int height)
{
    window_system_ = glfwInit();
    if (!window_system_)
        return WindowStatus::NoWindowSystem;
    hint_demo_context();
    window_ = glfwCreateWindow(width, height, "Vesk Design", nullptr, nullptr);
    if (window_ == nullptr) {
        close();
        return WindowStatus::NoWindow;
    }
    glfwMakeContextCurrent(window_);
    loaded_ = true;
    return WindowStatus::Ready;
}

WindowStatus DemoWindow::adopt_current_context()
{
    loaded_ = true;
    return WindowStatus::Ready;
}

}  // namespace vesk
