// The demo's window and OpenGL 4.5 core context on the desktop (Linux and
// Windows): GLFW for the window, GLEW for the entry points.

#include "window.h"

#include "frame_geometry.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

namespace vesk {

void hint_demo_context()
{
    glfwWindowHint(GLFW_SAMPLES, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 5);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
}

WindowStatus DemoWindow::open(WindowKind kind, int width, int height)
{
    window_system_ = glfwInit();
    if (!window_system_)
        return WindowStatus::NoWindowSystem;
    hint_demo_context();
    GLFWmonitor* monitor = kind == WindowKind::FullScreen ? glfwGetPrimaryMonitor() : nullptr;
    const bool sized = kind == WindowKind::Windowed;
    window_ =
        glfwCreateWindow(sized ? width : kFrameWidth, sized ? height : kFrameHeight, "Vesk Design", monitor, nullptr);
    if (window_ == nullptr) {
        close();
        return WindowStatus::NoWindow;
    }
    if (monitor != nullptr) {
        const GLFWvidmode* mode = glfwGetVideoMode(monitor);
        glfwSetWindowMonitor(window_, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
    }
    glfwMakeContextCurrent(window_);
    glfwSwapInterval(1);
    glewExperimental = GL_TRUE;
    if (glewInit() != GLEW_OK)
        return WindowStatus::NoLoader;
    loaded_ = true;
    glfwSetInputMode(window_, GLFW_STICKY_KEYS, GLFW_TRUE);
    if (kind != WindowKind::Windowed)
        glfwSetInputMode(window_, GLFW_CURSOR, GLFW_CURSOR_HIDDEN);
    return WindowStatus::Ready;
}

WindowStatus DemoWindow::adopt_current_context()
{
    glewExperimental = GL_TRUE;
    // glewInit loads the OpenGL entry points and then looks for GLX, which a
    // context without a window system (EGL) does not have: "no GLX display"
    // after the entry points were loaded is success here.
    const GLenum status = glewInit();
    if (status != GLEW_OK && status != GLEW_ERROR_NO_GLX_DISPLAY)
        return WindowStatus::NoLoader;
    loaded_ = true;
    return WindowStatus::Ready;
}

}  // namespace vesk
