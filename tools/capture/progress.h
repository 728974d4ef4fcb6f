#pragma once
// Progress of a long render on standard error: on a terminal one line that
// is redrawn in place (a bar, frames done, frames per second, time left);
// otherwise a plain line every few seconds.

#include <chrono>

namespace vesk {

class Progress {
public:
    // `total` frames are to be rendered from now on.
    void start(long total);
    void frame_done();
    // Ends the line on a terminal.
    void finish();

    double seconds() const;
    long done() const { return done_; }
    double frames_per_second() const;

private:
    void show(bool force);

    using Clock = std::chrono::steady_clock;
    long total_ = 0;
    long done_ = 0;
    bool terminal_ = false;
    Clock::time_point start_, shown_;
};

}  // namespace vesk
