#pragma once
// An OpenGL 4.5 core context without a window or a window system, for tools
// on machines without a display (Linux, through EGL). It prefers a GPU: an
// EGL device that is not Mesa's software device; without one it uses Mesa's
// surfaceless platform, which renders on the CPU (llvmpipe). The context
// has no default framebuffer: everything draws into framebuffer objects.

#include <string>

namespace vesk {

class HeadlessContext {
public:
    HeadlessContext() = default;
    ~HeadlessContext() { release(); }
    HeadlessContext(const HeadlessContext&) = delete;
    HeadlessContext& operator=(const HeadlessContext&) = delete;

    // Creates the context and makes it current on the calling thread. False
    // where EGL offers no OpenGL 4.5 core context (and always on Windows).
    bool create();
    // Destroys the context (and every object in it) and ends EGL's use of
    // the display.
    void release();

    // How the context was made, for people: "EGL on the GPU device
    // /dev/dri/renderD128" or "EGL on Mesa's surfaceless platform".
    const std::string& description() const { return description_; }

private:
    void* display_ = nullptr;  // EGLDisplay
    void* context_ = nullptr;  // EGLContext
    std::string description_;
};

}  // namespace vesk
