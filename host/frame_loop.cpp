#include "frame_loop.h"

#include "frame_stats.h"
#include "timeline.h"

#include <chrono>

namespace vesk {

long run_frame_loop(FrameLoopHost& host, Timeline& timeline, Clock& clock, std::int64_t duration,
                    FrameStats* stats)
{
    long frames = 0;
    if (host.escape_pressed())
        return frames;
    if (stats != nullptr)
        stats->loop_started(std::chrono::steady_clock::now());
    for (;;) {
        if (host.close_requested())
            break;
        const Timeline::Frame frame = timeline.begin_frame(host.position(), duration, clock);
        if (frame.leave)
            break;
        host.render(frame.scene, frame.time);
        ++frames;
        host.present();
        if (stats != nullptr)
            stats->frame_shown(frame.scene, std::chrono::steady_clock::now());
        if (timeline.music_due(frame.time))
            host.play_music();
        if (host.escape_pressed())
            break;
    }
    return frames;
}

}  // namespace vesk
