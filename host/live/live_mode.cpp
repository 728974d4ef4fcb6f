#include "live_mode.h"

#include "executable_path.h"
#include "gpu_resources.h"
#include "shader_folder.h"
#include "soundtrack_player.h"
#include "still.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <system_error>

namespace vesk {
namespace {

// The offscreen picture is on unit 4 (kScreenPictureUnit); the status line's
// text on the next one.
constexpr int kOverlayUnit = kScreenPictureUnit + 1;

enum class Action {
    Pause,
    Back,
    Forward,
    BackFine,
    ForwardFine,
    FrameBack,
    FrameForward,
    PreviousScene,
    NextScene,
    Home,
    Loop,
    Slower,
    Faster,
    StatusLine,
    Still,
};

struct KeyBinding {
    int key;
    bool shift;    // only with Shift held (without: only without Shift)
    bool repeats;  // a held key acts again
    Action action;
};

constexpr KeyBinding kKeys[] = {
    {GLFW_KEY_SPACE, false, false, Action::Pause},
    {GLFW_KEY_LEFT, false, true, Action::Back},
    {GLFW_KEY_RIGHT, false, true, Action::Forward},
    {GLFW_KEY_LEFT, true, true, Action::BackFine},
    {GLFW_KEY_RIGHT, true, true, Action::ForwardFine},
    {GLFW_KEY_COMMA, false, true, Action::FrameBack},
    {GLFW_KEY_PERIOD, false, true, Action::FrameForward},
    {GLFW_KEY_PAGE_UP, false, false, Action::PreviousScene},
    {GLFW_KEY_PAGE_DOWN, false, false, Action::NextScene},
    {GLFW_KEY_HOME, false, false, Action::Home},
    {GLFW_KEY_L, false, false, Action::Loop},
    {GLFW_KEY_LEFT_BRACKET, false, false, Action::Slower},
    {GLFW_KEY_RIGHT_BRACKET, false, false, Action::Faster},
    {GLFW_KEY_F, false, false, Action::StatusLine},
    {GLFW_KEY_S, false, false, Action::Still},
};

constexpr double kSeekSeconds = 5.0;
constexpr double kFineSeekSeconds = 1.0;

// Key actions between two frames, filled by GLFW's key callback while
// events are polled and applied by run() before the next frame. A global:
// the callback is given only the window, and the window's one slot for
// user data (glfwSetWindowUserPointer) already holds the demo itself, whose
// framebuffer-size callback reads it (demo.cpp), so the live mode cannot
// put itself there. One live mode runs in a process, so one queue serves.
// At most kCapacity actions wait for a frame; on_key drops any further ones
// until the frame takes them. A person pressing keys never gets there: it
// takes a key held down, repeating 25 to 30 times a second, through a
// frame of more than a second.
struct PendingActions {
    static constexpr int kCapacity = 32;
    Action actions[kCapacity] = {};
    int count = 0;
};
PendingActions g_pending;

void on_key(GLFWwindow*, int key, int, int action, int mods)
{
    if (action == GLFW_RELEASE)
        return;
    const bool shift = (mods & GLFW_MOD_SHIFT) != 0;
    for (const KeyBinding& binding : kKeys)
        if (binding.key == key && binding.shift == shift && (action == GLFW_PRESS || binding.repeats) &&
            g_pending.count < PendingActions::kCapacity)  // full: the action is dropped
            g_pending.actions[g_pending.count++] = binding.action;
}

// The frame loop's host in live mode: the demo's own host, with the
// transport's position and music, the GPU timer and the status line.
class LiveHost final : public FrameLoopHost {
public:
    LiveHost(FrameLoopHost& demo, Transport& transport, Overlay& overlay, GpuResources& gpu)
        : demo_(demo), transport_(transport), overlay_(overlay), gpu_(gpu)
    {
    }

    bool close_requested() override { return demo_.close_requested(); }
    bool escape_pressed() override { return demo_.escape_pressed(); }
    std::int64_t position() override { return transport_.position(); }
    void play_music() override { transport_.play_music(); }
    void render(int scene, float time) override
    {
        scene_ = scene;
        time_ = time;
        overlay_.begin_gpu_timer();
        demo_.render(scene, time);
        if (status_line_)
            show_status(scene, time);
        if (status_line_ || overlay_.has_error()) {
            int width = 0, height = 0;
            glfwGetFramebufferSize(gpu_.window(), &width, &height);
            overlay_.draw(width, height, status_line_, gpu_.screen_framebuffer());
        }
        overlay_.end_gpu_timer();
    }
    void present() override
    {
        demo_.present();
        const auto now = std::chrono::steady_clock::now();
        if (last_present_ != std::chrono::steady_clock::time_point{})
            frame_ms_ = std::chrono::duration<double, std::milli>(now - last_present_).count();
        last_present_ = now;
    }

    void toggle_status_line() { status_line_ = !status_line_; }

    // The frame on screen as a PNG file in the working directory.
    void write_still()
    {
        if (scene_ == 0)
            return;  // no frame yet
        const std::string name =
            still_name(scene_, time_, static_cast<double>(transport_.position()) / kTicksPerSecond);
        // The scene clock counts whole milliseconds, which the name gives;
        // drawn at the time as the name reads, the still is the picture
        // `vesk-capture --scene N --time T` makes of it.
        bool written = false;
        try {
            written = vesk::write_still(scene_, still_time(time_), gpu_.pass_resources(), name);
        } catch (const std::exception&) {
            // No memory for the picture: said below like any other failure.
        }
        std::printf(written ? "live: wrote %s\n" : "live: could not write %s\n", name.c_str());
        std::fflush(stdout);
    }

private:
    void show_status(int scene, float time)
    {
        char line[Overlay::kColumns + 1];
        const double music = static_cast<double>(transport_.position()) / kTicksPerSecond;
        int used = std::snprintf(line, sizeof line, "scene %d  %7.3f s  music %7.3f s  frame %6.1f ms", scene,
                                 static_cast<double>(time), music, frame_ms_);
        if (overlay_.gpu_ms() >= 0.0 && used > 0 && used < static_cast<int>(sizeof line))
            used += std::snprintf(line + used, sizeof line - used, "  gpu %6.1f ms", overlay_.gpu_ms());
        if (transport_.looping() && used > 0 && used < static_cast<int>(sizeof line))
            used += std::snprintf(line + used, sizeof line - used, "  loop %.0f-%.0f s", transport_.loop().start,
                                  transport_.loop().end);
        if (transport_.speed() < 1.0 && used > 0 && used < static_cast<int>(sizeof line))
            used += std::snprintf(line + used, sizeof line - used, "  speed %.2fx%s", transport_.speed(),
                                  transport_.music_silenced() ? " (music off)" : "");
        if (transport_.paused() && used > 0 && used < static_cast<int>(sizeof line))
            std::snprintf(line + used, sizeof line - used, "  paused");
        overlay_.set_text(line);
    }

    FrameLoopHost& demo_;
    Transport& transport_;
    Overlay& overlay_;
    GpuResources& gpu_;
    bool status_line_ = false;
    int scene_ = 0;  // the frame on screen; 0 before the first
    float time_ = 0.0f;
    double frame_ms_ = 0.0;
    std::chrono::steady_clock::time_point last_present_{};
};

void apply(Action action, Transport& transport, LiveHost& host)
{
    switch (action) {
    case Action::Pause: transport.toggle_pause(); break;
    case Action::Back: transport.seek_by(-kSeekSeconds); break;
    case Action::Forward: transport.seek_by(kSeekSeconds); break;
    case Action::BackFine: transport.seek_by(-kFineSeekSeconds); break;
    case Action::ForwardFine: transport.seek_by(kFineSeekSeconds); break;
    case Action::FrameBack: transport.step_frames(-1); break;
    case Action::FrameForward: transport.step_frames(1); break;
    case Action::PreviousScene: transport.previous_scene(); break;
    case Action::NextScene: transport.next_scene(); break;
    case Action::Home: transport.seek_to(0.0); break;
    case Action::Loop: transport.toggle_loop(); break;
    case Action::Slower: transport.slower(); break;
    case Action::Faster: transport.faster(); break;
    case Action::StatusLine: host.toggle_status_line(); break;
    case Action::Still: host.write_still(); break;
    }
}

// Applies the actions that came since the last frame, in order. A still
// shows the frame on screen, so one that follows other actions waits, with
// what came after it, for the frame that shows them.
void apply_pending(Transport& transport, LiveHost& host)
{
    int done = 0;
    for (; done < g_pending.count; ++done) {
        if (g_pending.actions[done] == Action::Still && done > 0)
            break;
        apply(g_pending.actions[done], transport, host);
    }
    std::copy(g_pending.actions + done, g_pending.actions + g_pending.count, g_pending.actions);
    g_pending.count -= done;
}

}  // namespace

bool LiveMode::open(const std::string& shader_dir, std::string& error)
{
    if (!shader_dir.empty())
        return shaders_.open(std::filesystem::u8path(shader_dir), error);
    std::error_code no_working_directory;
    const std::filesystem::path folder =
        find_shader_folder(std::filesystem::current_path(no_working_directory), executable_path());
    if (folder.empty()) {
        error =
            "no shader folder (one holding programs.txt) in shaders/ here or beside vesk; "
            "give one: vesk --live SHADER_DIR";
        return false;
    }
    return shaders_.open(folder, error);
}

void LiveMode::build_programs(GpuResources& gpu)
{
    std::printf("live: shaders from %s\n", shaders_.folder().generic_string().c_str());
    std::fflush(stdout);
    shaders_.build_all(gpu);
}

long LiveMode::run(FrameLoopHost& demo, Timeline& timeline, SoundtrackPlayer& player, GpuResources& gpu,
                   double start_seconds, FrameStats* stats)
{
    overlay_.create(gpu.quad(), kOverlayUnit);
    gpu.set_pass_state();
    Transport transport(player, timeline, clock_, steady_);
    if (!player.loaded() && start_seconds >= 0.0)
        transport.seek_to(start_seconds);
    LiveHost host(demo, transport, overlay_, gpu);
    glfwSetKeyCallback(gpu.window(), on_key);
    g_pending.count = 0;

    FrameLoop loop(host, timeline, clock_, transport.duration(), stats);
    if (loop.begin()) {
        for (;;) {
            apply_pending(transport, host);
            poll_shaders(gpu);
            overlay_.set_error(shaders_.first_error().c_str());
            transport.frame_position();
            if (!loop.step())
                break;
        }
    }
    glfwSetKeyCallback(gpu.window(), nullptr);
    return loop.frames();
}

void LiveMode::poll_shaders(GpuResources& gpu)
{
    // Whatever a file turned into, the frame goes on with the programs it
    // has: nothing the reload throws (memory running out, say) ends the run.
    try {
        shaders_.poll(gpu, std::chrono::steady_clock::now());
    } catch (const std::exception& failure) {
        std::printf("live: the shaders could not be reloaded (%s); the last good programs stay\n", failure.what());
        std::fflush(stdout);
    }
}

void LiveMode::release()
{
    // Deletes only what exists: nothing when run() never ran.
    overlay_.release();
}

}  // namespace vesk
