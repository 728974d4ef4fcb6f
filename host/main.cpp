// The demo: one full-screen window on the primary monitor, the soundtrack,
// and the nine scenes in step with the music. Options (--help) start it
// further into the music or in a normal window.

#include "frame_loop.h"
#include "frame_stats.h"
#include "gpu_resources.h"
#include "letterbox.h"
#include "live_mode.h"
#include "options.h"
#include "soundtrack_player.h"
#include "timeline.h"
#include "warm_up.h"

#include <GLFW/glfw3.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

GLFWwindow* g_window = nullptr;

class DemoHost final : public vesk::FrameLoopHost {
public:
    // `letterbox` is null when the scenes draw straight into the window.
    DemoHost(vesk::SoundtrackPlayer& player, const vesk::PassResources& resources, const vesk::Letterbox* letterbox)
        : player_(player), resources_(resources), letterbox_(letterbox)
    {
    }
    bool close_requested() override { return glfwWindowShouldClose(g_window); }
    bool escape_pressed() override { return glfwGetKey(g_window, GLFW_KEY_ESCAPE) == GLFW_PRESS; }
    std::int64_t position() override { return player_.position(); }
    void play_music() override { player_.play(); }
    void render(int scene, float time) override
    {
        vesk::render_scene(scene, resources_, time);
        if (letterbox_ != nullptr)
            letterbox_->draw();
    }
    void present() override
    {
        glfwSwapBuffers(g_window);
        glfwPollEvents();
    }

private:
    vesk::SoundtrackPlayer& player_;
    const vesk::PassResources resources_;
    const vesk::Letterbox* letterbox_;
};

void follow_framebuffer_size(GLFWwindow* window, int width, int height)
{
    static_cast<vesk::Letterbox*>(glfwGetWindowUserPointer(window))->resize(width, height);
}

// The report's line on the sound output.
std::string describe_sound(const vesk::SoundtrackPlayer& player)
{
    switch (player.output()) {
    case vesk::SoundOutput::Device:
        return "the audio device (" + player.output_name() + ")";
    case vesk::SoundOutput::SilentClock:
        return "none: no audio output could start, the music's clock ran silently";
    case vesk::SoundOutput::NotLoaded:
        break;
    }
    return "none: no soundtrack was loaded";
}

// The primary monitor's refresh rate, 60 Hz where none is reported.
double refresh_rate()
{
    const GLFWvidmode* mode = glfwGetVideoMode(glfwGetPrimaryMonitor());
    return mode != nullptr && mode->refreshRate > 0 ? mode->refreshRate : 60.0;
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace vesk;
    const auto process_start = std::chrono::steady_clock::now();

    DemoOptions options;
    const std::string problem = parse_demo_options(argc, argv, options);
    if (!problem.empty()) {
        std::fprintf(stderr, "vesk: %s (see --help)\n", problem.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(demo_help().c_str(), stdout);
        return 0;
    }

    // --live: the shader folder is read before anything opens.
    LiveMode live;
    if (options.live) {
        std::string error;
        if (!live.open(options.shader_dir, error)) {
            std::fprintf(stderr, "vesk: --live: %s\n", error.c_str());
            return 2;
        }
    }

    GpuResources gpu;
    const WindowKind kind = options.windowed ? WindowKind::Windowed : WindowKind::FullScreen;
    if (gpu.open_window(kind, options.window_width, options.window_height) != WindowStatus::Ready)
        return -1;
    g_window = gpu.window();
    gpu.create_quad();
    if (options.live)
        live.build_programs(gpu);
    else
        gpu.build_programs();

    SoundtrackPlayer player;
    player.open("Vesk.vhs");
    const std::int64_t duration = player.duration();

    // --start moves the music before it plays, and the timeline with it. A
    // start at or past the end leaves nothing to play. Without music the
    // timeline has no position to follow and starts as always.
    bool music_over = false;
    bool resume = false;
    if (options.start_given && player.loaded()) {
        const auto position = static_cast<std::int64_t>(std::llround(options.start_seconds * kTicksPerSecond));
        music_over = position >= duration;
        if (!music_over) {
            player.seek(position);
            resume = true;
        }
    }

    SteadyClock steady;
    Clock& clock = options.live ? live.clock() : steady;
    Timeline timeline;
    if (resume)
        timeline.start_at(clock, options.start_seconds);
    else
        timeline.start(clock);

    // On a window that is not 1920x1080 the scenes draw into an offscreen
    // 1920x1080 picture, which is then shown scaled (letterbox.h); the size
    // callback follows the window from then on. On a 1920x1080 screen they
    // draw straight into the window, as always.
    const LetterboxChoice screen = choose_letterbox(gpu, kind);
    const bool letterboxed = screen.letterboxed;

    bool targets_ready = gpu.create_targets();
    if (targets_ready && letterboxed && !gpu.create_offscreen_screen()) {
        std::puts("ERROR::FB");
        std::fflush(stdout);
        targets_ready = false;
    }
    if (!targets_ready) {
        // "ERROR::FB" was printed. The targets made so far and the window
        // are left to the end of the process.
        player.release();
        gpu.release_programs_and_quad();
        return 0;
    }
    Letterbox letterbox;
    if (letterboxed) {
        letterbox.create(gpu, screen.window_width, screen.window_height);
        glfwSetWindowUserPointer(g_window, &letterbox);
        glfwSetFramebufferSizeCallback(g_window, follow_framebuffer_size);
    }
    gpu.set_pass_state();
    const auto warm_up_start = std::chrono::steady_clock::now();
    warm_up_passes(gpu.pass_resources(), letterboxed ? &letterbox : nullptr);
    const std::chrono::duration<double, std::milli> warm_up = std::chrono::steady_clock::now() - warm_up_start;

    // Input that arrived while starting up (Escape held during loading) is
    // delivered here, so it is seen before the first frame.
    glfwPollEvents();
    DemoHost host(player, gpu.pass_resources(), letterboxed ? &letterbox : nullptr);
    FrameStats stats;
    if (options.stats)
        stats.create(frame_capacity_for(duration), process_start);
    FrameStats* recorded = options.stats ? &stats : nullptr;
    if (!music_over && options.live)
        live.run(host, timeline, player, gpu, options.start_given ? options.start_seconds : -1.0, recorded);
    else if (!music_over)
        run_frame_loop(host, timeline, clock, duration, recorded);
    if (options.stats)
        std::fputs(stats_report(stats, {warm_up.count(), refresh_rate(), describe_sound(player)}).c_str(), stdout);

    live.release();
    gpu.release_targets();
    letterbox.release();
    player.stop();
    player.release();
    gpu.release_programs_and_quad();
    gpu.close_window();
    return 0;
}
