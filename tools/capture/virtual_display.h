#pragma once
#include <string>

namespace vesk {

// A private X server (Xvfb) for machines without a display, and for tests
// that need a screen of a given size: one screen of width x height at 24
// bits with a black root window (so nothing but what clients draw is ever
// lit). It ends on stop(), with this object, or with this process, however
// the process ends.
class VirtualDisplay {
public:
    VirtualDisplay() = default;
    ~VirtualDisplay() { stop(); }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // Starts the server; false with a one-line reason when it does not come
    // up. DISPLAY is left as it is.
    bool launch(int width, int height, std::string& error);
    // Starts a 1920x1080 server and points DISPLAY at it, for this process
    // and the programs it starts.
    bool start(std::string& error);
    void stop();
    // ":N" while the server runs, else empty.
    const std::string& name() const { return name_; }

private:
    int pid_ = -1;
    std::string name_;
};

}  // namespace vesk
