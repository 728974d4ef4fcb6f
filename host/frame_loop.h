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

// Runs frames until the window is closed, Escape is pressed or the soundtrack
// position reaches `duration`. Escape already down before the first frame
// skips the loop. Returns the number of frames drawn. With `stats`, each
// frame's time on screen is recorded there after its swap.
long run_frame_loop(FrameLoopHost& host, Timeline& timeline, Clock& clock, std::int64_t duration,
                    FrameStats* stats = nullptr);

}  // namespace vesk
