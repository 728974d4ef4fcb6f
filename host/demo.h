#pragma once
// The demo from start-up to shutdown, for every entry point: the desktop's
// main() runs its frames in a loop, the browser's calls step() once per
// animation frame. Everything is created in open() and released in close();
// nothing is allocated per frame.
//
//   open -> begin_run -> step ... -> end_run -> (begin_run again: the
//   browser's next click) -> close

#include "frame_loop.h"
#include "frame_stats.h"
#include "gpu_resources.h"
#include "letterbox.h"
#include "demo_options.h"
#include "soundtrack_player.h"
#include "timeline.h"

#include <chrono>
#include <cstdint>
#include <optional>

namespace vesk {

// What a live run (live_mode.h) changes in start-up: where the programs
// come from and the clock the timeline reads.
class DemoVariant {
public:
    virtual ~DemoVariant() = default;
    // Builds every program, in place of GpuResources::build_programs.
    virtual void build_programs(GpuResources& gpu) = 0;
    virtual Clock& clock() = 0;
};

enum class DemoStatus {
    Ready,
    NoWindow,       // no window, context or entry points: the demo ends with status -1
    TargetsFailed,  // "ERROR::FB" was printed: the demo ends with status 0
};

// What the frame loop drives, over the demo's window, soundtrack and
// renderer.
class DemoFrameHost final : public FrameLoopHost {
public:
    DemoFrameHost(GLFWwindow* window, SoundtrackPlayer& player, const PassResources& resources,
                  const Letterbox* letterbox);
    // The window closes at the start of the next frame (the page's Escape).
    void request_stop() { stop_requested_ = true; }
    void clear_stop() { stop_requested_ = false; }

    bool close_requested() override;
    bool escape_pressed() override;
    std::int64_t position() override { return player_.position(); }
    void play_music() override { player_.play(); }
    void render(int scene, float time) override;
    void present() override;

private:
    GLFWwindow* window_;
    SoundtrackPlayer& player_;
    const PassResources resources_;
    const Letterbox* letterbox_;
    bool stop_requested_ = false;
};

class Demo {
public:
    Demo() = default;
    Demo(const Demo&) = delete;
    Demo& operator=(const Demo&) = delete;
    ~Demo() { close(); }

    // Start-up in the demo's order: the window (full screen, or a normal
    // window of the options' size), the quad, the programs, the soundtrack
    // `music`, the render targets, the letterbox where the window is not
    // 1920x1080 (always for a normal window, which may be resized), and the
    // passes' warm-up. On NoWindow or TargetsFailed what was made is
    // released and the caller ends. With `variant`, its programs and clock.
    DemoStatus open(const DemoOptions& options, const char* music,
                    std::chrono::steady_clock::time_point process_start, DemoVariant* variant = nullptr);

    // Starts a run: the music moves to --start, the timeline starts there,
    // the stats (with --stats) are made. False when there is nothing to play
    // (a start at or past the music's end, or Escape already down).
    bool begin_run();
    // The part of begin_run() before the frame loop, for a caller that runs
    // the frames itself (the live mode): false when a start at or past the
    // music's end leaves nothing to play.
    bool start_timeline();
    // One frame; false when the run is over (music ended, window closed,
    // Escape, request_stop()).
    bool step();
    // Ends the page's run at the next frame.
    void request_stop();
    // The end of a run: the report (with --stats) on standard output, or
    // "nothing to play" for a start at or past the music's end; the music
    // stopped.
    void end_run();
    // Draws, outside any run, the frame shown at soundtrack position
    // `seconds` (a still: the scene and scene time the timeline gives there).
    void draw_at(double seconds);
    // The window's framebuffer has this size now (the letterbox follows).
    void resize(int width, int height);

    // Releases everything in the demo's order; safe to call again.
    void close();

    bool letterboxed() const { return letterboxed_; }
    SoundtrackPlayer& player() { return player_; }
    GpuResources& gpu() { return gpu_; }
    Timeline& timeline() { return timeline_; }
    FrameLoopHost& frame_host() { return *host_; }
    // Where the frames are recorded: null without --stats.
    FrameStats* stats() { return options_.stats ? &stats_ : nullptr; }

private:
    DemoOptions options_;
    std::chrono::steady_clock::time_point process_start_{};
    GpuResources gpu_;
    SoundtrackPlayer player_;
    std::int64_t duration_ = 0;
    bool letterboxed_ = false;
    Letterbox letterbox_;
    double warm_up_ms_ = 0.0;
    SteadyClock steady_;
    Clock* clock_ = &steady_;
    Timeline timeline_;
    FrameStats stats_;
    std::optional<DemoFrameHost> host_;
    std::optional<FrameLoop> loop_;
    bool opened_ = false;
    int runs_ = 0;
    bool nothing_to_play_ = false;  // the last run's --start was at or past the end
};

}  // namespace vesk
