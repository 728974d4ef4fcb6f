#pragma once
#include <cstdint>

namespace vesk {

class Clock;
class FrameStats;
class Timeline;

// What the frame loop drives: the window, the soundtrack and the renderer.
class FrameLoopHost {
public:
    virtual ~FrameLoopHost() = default;
    virtual bool close_requested() = 0;
    virtual bool escape_pressed() = 0;
    virtual std::int64_t position() = 0;
    virtual void play_music() = 0;
    virtual void render(int scene, float time) = 0;
    // Swap buffers (paced by the vertical blank), then poll events.
    virtual void present() = 0;
};

// The frame loop, one frame at a time: a desktop runs it to the end in
// run_frame_loop(); a host that is called back once per frame (a browser's
// animation frames) calls step() from its callback.
class FrameLoop {
public:
    // With `stats`, each frame's time on screen is recorded there after its
    // swap.
    FrameLoop(FrameLoopHost& host, Timeline& timeline, Clock& clock, std::int64_t duration,
              FrameStats* stats = nullptr);

    // Before the first frame: false when Escape is already down (or a stop
    // was asked from outside), and then no frame may be run.
    bool begin();
    // Runs one frame: leaves (false, nothing drawn) when the window is closed
    // or the soundtrack position has reached the duration; otherwise draws,
    // presents, starts the music when due, and is false when Escape is down
    // or a stop was asked from outside.
    bool step();
    // Frames drawn so far.
    long frames() const { return frames_; }

private:
    FrameLoopHost& host_;
    Timeline& timeline_;
    Clock& clock_;
    std::int64_t duration_;
    FrameStats* stats_;
    long frames_ = 0;
};

// A stop asked from outside the window (Ctrl-C, SIGTERM, the console's
// close: stop_signals.h), which the frame loop takes as Escape: no frame
// after the one being drawn. Sets a flag and nothing else, so a signal
// handler may call it; the flag stays set for the rest of the process.
void request_stop_from_outside() noexcept;
bool stop_requested_from_outside() noexcept;

// Runs frames until the window is closed, Escape is pressed or the soundtrack
// position reaches `duration`. Escape already down before the first frame
// skips the loop. Returns the number of frames drawn.
long run_frame_loop(FrameLoopHost& host, Timeline& timeline, Clock& clock, std::int64_t duration,
                    FrameStats* stats = nullptr);

}  // namespace vesk
