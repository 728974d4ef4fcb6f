#include "hidden_window.h"

#include <GLFW/glfw3.h>

namespace vesk {

WindowStatus HiddenWindow::open()
{
    close();
    window_system_ = glfwInit();
    if (!window_system_)
        return WindowStatus::NoWindowSystem;
    // The demo's context hints (its window's 4 samples included, although
    // nothing here draws into the window).
    glfwWindowHint(GLFW_SAMPLES, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 5);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    window_ = glfwCreateWindow(kFrameWidth, kFrameHeight, "Vesk Design", nullptr, nullptr);
    if (window_ == nullptr) {
        close();
        return WindowStatus::NoWindow;
    }
    glfwMakeContextCurrent(window_);
    return WindowStatus::Ready;
}

void HiddenWindow::close()
{
    if (window_system_)
        glfwTerminate();
    window_system_ = false;
    window_ = nullptr;
}

}  // namespace vesk
