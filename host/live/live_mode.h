#pragma once
// `vesk --live [SHADER_DIR]`: the demo in a window for the people who make
// it. The shaders come from a folder on disk and are rebuilt when saved
// (live_shaders.h), a transport pauses, seeks and loops the music with the
// scenes (transport.h), and F shows a status line (overlay.h). None of it
// exists in the default run: the demo builds its programs, runs its
// timeline and prints its messages as always unless --live is given.
//
// Keys (kKeys in live_mode.cpp): Space pause/resume; Left/Right seek 5 s
// (with Shift 1 s); , and . a frame back or on while paused; Page Up/Page
// Down the previous/next scene's start; Home the start; L loop the current
// scene; [ and ] half or double speed (1/4x to 1x); F the status line; S
// the frame as a PNG file; Escape quits.

#include "demo.h"
#include "frame_loop.h"
#include "live_shaders.h"
#include "overlay.h"
#include "timeline.h"
#include "transport.h"

#include <cstdint>
#include <string>

struct GLFWwindow;

namespace vesk {

class FrameStats;
class GpuResources;
class SoundtrackPlayer;

class LiveMode final : public DemoVariant {
public:
    LiveMode() : clock_(steady_) {}
    LiveMode(const LiveMode&) = delete;
    LiveMode& operator=(const LiveMode&) = delete;

    // Reads the program list of `shader_dir`; when it is empty, of the
    // folder find_shader_folder() finds (shader_folder.h). False, with a
    // one-line message, when it cannot or finds none.
    bool open(const std::string& shader_dir, std::string& error);
    // Builds the programs from the folder (those that fail from the texts
    // compiled in), in place of GpuResources::build_programs.
    void build_programs(GpuResources& gpu) override;
    // The clock the timeline reads: it stands still while paused.
    Clock& clock() override { return clock_; }

    // Runs the frame loop with the transport, the reloads and the status
    // line around `host`'s frames until Escape, the window's close or the
    // music's end. With `start_seconds` at 0 or more and no soundtrack,
    // the transport starts there. With `stats`, each frame's time is
    // recorded there. Returns the frames drawn.
    long run(FrameLoopHost& host, Timeline& timeline, SoundtrackPlayer& player, GpuResources& gpu,
             double start_seconds, FrameStats* stats = nullptr);
    // Deletes what run() made; needs the context.
    void release();

private:
    void poll_shaders(GpuResources& gpu);

    SteadyClock steady_;
    PausableClock clock_;
    LiveShaders shaders_;
    Overlay overlay_;
};

}  // namespace vesk
