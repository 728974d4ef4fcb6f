/*
 * Ends GLFW once, guarded by window_system_, and forgets the window handle.
 */
#include "window.h"

#include <GLFW/glfw3.h>

namespace vesk {

void DemoWindow::close()
{
    if (window_system_)
        glfwTerminate();
    window_system_ = false;
    window_ = nullptr;
    loaded_ = false;
}

}  // namespace vesk
