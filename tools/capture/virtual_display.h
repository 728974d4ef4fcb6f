#pragma once
#include <string>

namespace vesk {

// A private X server (Xvfb, 1920x1080x24) for machines without a display.
// start() launches it and points DISPLAY at it; stop() ends it.
class VirtualDisplay {
public:
    VirtualDisplay() = default;
    ~VirtualDisplay() { stop(); }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool start(std::string& error);
    void stop();
    bool running() const { return pid_ > 0; }

private:
    int pid_ = -1;
};

}  // namespace vesk
