#include "frame_loop.h"

#include "timeline.h"

namespace vesk {

long run_frame_loop(FrameLoopHost& host, Timeline& timeline, Clock& clock, std::int64_t duration)
{
    long frames = 0;
    if (host.escape_pressed())
        return frames;
    for (;;) {
        if (host.close_requested())
            break;
        const Timeline::Frame frame = timeline.begin_frame(host.position(), duration, clock);
        if (frame.leave)
            break;
        host.render(frame.scene, frame.time);
        ++frames;
        host.present();
        if (timeline.music_due(frame.time))
            host.play_music();
        if (host.escape_pressed())
            break;
    }
    return frames;
}

}  // namespace vesk
