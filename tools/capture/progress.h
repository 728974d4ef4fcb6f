#pragma once
// Progress of a long render on standard error: on a terminal one line that
// is redrawn in place (a bar, frames done, frames per second, time left);
// otherwise a plain line every few seconds.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

namespace vesk {

// A span of time for people, h:mm:ss ("0:01:05"); negative spans count as 0.
inline std::string clock_text(double seconds)
{
    const long whole = std::lround(std::max(seconds, 0.0));
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
    return text;
}

class Progress {
public:
    // Of `total` frames, the last `to_render` are to be rendered from now
    // on; the others (kept from an earlier run) count as done.
    void start(long total, long to_render);
    void frame_done();
    // Ends the line on a terminal.
    void finish();

    double seconds() const;
    long done() const { return done_; }
    // Frames rendered since start().
    long rendered() const { return done_ - kept_; }
    // Frames rendered per second since start().
    double frames_per_second() const;

private:
    void show(bool force);

    using Clock = std::chrono::steady_clock;
    long total_ = 0;
    long done_ = 0;
    long kept_ = 0;
    bool terminal_ = false;
    Clock::time_point start_, shown_;
};

}  // namespace vesk
