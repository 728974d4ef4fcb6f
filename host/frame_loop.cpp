/*
 * Drives the demo frame by frame through FrameLoopHost: begin() once, then step() until it returns
 * false. A process-wide flag lets a signal handler end the run between frames.
 */
#include "frame_loop.h"

#include "frame_stats.h"
#include "timeline.h"

#include <atomic>
#include <chrono>

namespace vesk {
namespace {

std::atomic<bool> g_stop_from_outside{false};
// An atomic built on a lock could deadlock when the signal interrupts the thread holding that
// lock.
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

}  // namespace

void request_stop_from_outside() noexcept
{
    g_stop_from_outside.store(true);
}

bool stop_requested_from_outside() noexcept
{
    return g_stop_from_outside.load();
}

FrameLoop::FrameLoop(FrameLoopHost& host, Timeline& timeline, Clock& clock, std::int64_t duration, FrameStats* stats)
    : host_(host), timeline_(timeline), clock_(clock), duration_(duration), stats_(stats)
{
}

bool FrameLoop::begin()
{
    if (host_.escape_pressed() || stop_requested_from_outside())
        return false;
    // Restarts the frame clock, so that the first frame's time does not include start-up.
    if (stats_ != nullptr)
        stats_->loop_started(std::chrono::steady_clock::now());
    return true;
}

bool FrameLoop::step()
{
    if (host_.close_requested())
        return false;
    const Timeline::Frame frame = timeline_.begin_frame(host_.position(), duration_, clock_);
    if (frame.leave)
        return false;
    host_.render(frame.scene, frame.time);
    ++frames_;
    host_.present();
    if (stats_ != nullptr)
        stats_->frame_shown(frame.scene, std::chrono::steady_clock::now());
    // Comes after present(), so the frame the music is due with is swapped before the sound
    // starts.
    if (timeline_.music_due(frame.time))
        host_.play_music();
    // DemoFrameHost polls events in present(), so a key pressed during this frame is seen here,
    // before another is drawn.
    return !host_.escape_pressed() && !stop_requested_from_outside();
}

long run_frame_loop(FrameLoopHost& host, Timeline& timeline, Clock& clock, std::int64_t duration, FrameStats* stats)
{
    FrameLoop loop(host, timeline, clock, duration, stats);
    if (loop.begin())
        while (loop.step()) {
        }
    return loop.frames();
}

}  // namespace vesk
