/*
 * Tracks how far a long render has come and prints it to standard error. start() sets the counts
 * and the clock and has to come before frame_done(), which passes each frame to show(); that drops
 * updates arriving too soon, except the first and the last. finish() ends the terminal's line.
 */
#include "progress.h"

#include <cstdio>
#include <string>

#include <unistd.h>

namespace vesk {
namespace {

constexpr double kTerminalInterval = 0.25;  // seconds between redraws of the bar
constexpr double kPlainInterval = 5.0;      // seconds between plain lines

}  // namespace

void Progress::start(long total, long to_render)
{
    total_ = total;
    // With 100 frames of which 40 are to render, 60 count as kept: the bar starts at 60 %, but the
    // rate counts only new frames.
    kept_ = total - to_render;
    done_ = kept_;
    terminal_ = isatty(2) != 0;
    start_ = shown_ = Clock::now();
    show(true);
}

double Progress::seconds() const
{
    return std::chrono::duration<double>(Clock::now() - start_).count();
}

double Progress::frames_per_second() const
{
    const double elapsed = seconds();
    return elapsed > 0.0 ? rendered() / elapsed : 0.0;
}

void Progress::frame_done()
{
    ++done_;
    show(done_ == total_);
}

void Progress::finish()
{
    if (terminal_ && total_ > 0)
        std::fputc('\n', stderr);
    total_ = 0;
}

void Progress::show(bool force)
{
    const Clock::time_point now = Clock::now();
    const double since = std::chrono::duration<double>(now - shown_).count();
    if (!force && since < (terminal_ ? kTerminalInterval : kPlainInterval))
        return;
    shown_ = now;
    const double rate = frames_per_second();
    // With 30 frames left at 2 fps this gives "0:00:15"; before the first new frame there is no
    // rate to divide by.
    const std::string left = rendered() > 0 && rate > 0.0 ? clock_text((total_ - done_) / rate) : "?";
    const int percent = total_ > 0 ? static_cast<int>(100 * done_ / total_) : 100;
    if (terminal_) {
        constexpr int kWidth = 30;
        std::string bar(kWidth, '.');
        for (int i = 0; i < kWidth * percent / 100; ++i)
            bar[i] = '#';
        std::fprintf(stderr, "\r[%s] %ld/%ld frames  %.2f fps  %s left ", bar.c_str(), done_, total_, rate,
                     left.c_str());
    } else {
        std::fprintf(stderr, "vesk-capture: %ld/%ld frames (%d %%), %.2f fps, %s left\n", done_, total_, percent,
                     rate, left.c_str());
    }
    std::fflush(stderr);
}

}  // namespace vesk
