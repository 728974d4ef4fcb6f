/*
 * Ties GLFW's lifetime to one window that carries an OpenGL context: open() first closes whatever
 * was open, and a failure leaves nothing running.
 */
#include "hidden_window.h"

#include <GLFW/glfw3.h>

namespace vesk {

WindowStatus HiddenWindow::open()
{
    close();
    window_system_ = glfwInit();
    if (!window_system_)
        return WindowStatus::NoWindowSystem;
    // Hints must follow glfwInit() and precede the window they shape.
    hint_demo_context();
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
