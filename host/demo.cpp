#include "demo.h"

#include "warm_up.h"

#include <GLFW/glfw3.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace vesk {
namespace {

void follow_framebuffer_size(GLFWwindow* window, int width, int height)
{
    static_cast<Demo*>(glfwGetWindowUserPointer(window))->resize(width, height);
}

// The primary monitor's refresh rate, 60 Hz where none is reported.
double refresh_rate()
{
    const GLFWvidmode* mode = glfwGetVideoMode(glfwGetPrimaryMonitor());
    return mode != nullptr && mode->refreshRate > 0 ? mode->refreshRate : 60.0;
}

}  // namespace

DemoFrameHost::DemoFrameHost(GLFWwindow* window, SoundtrackPlayer& player, const PassResources& resources,
                             const Letterbox* letterbox)
    : window_(window), player_(player), resources_(resources), letterbox_(letterbox)
{
}

bool DemoFrameHost::close_requested()
{
    return stop_requested_ || glfwWindowShouldClose(window_);
}

bool DemoFrameHost::escape_pressed()
{
    return glfwGetKey(window_, GLFW_KEY_ESCAPE) == GLFW_PRESS;
}

void DemoFrameHost::render(int scene, float time)
{
    render_scene(scene, resources_, time);
    if (letterbox_ != nullptr)
        letterbox_->draw();
}

void DemoFrameHost::present()
{
    glfwSwapBuffers(window_);
    glfwPollEvents();
}

DemoStatus Demo::open(const DemoOptions& options, const char* music,
                      std::chrono::steady_clock::time_point process_start, DemoVariant* variant)
{
    options_ = options;
    process_start_ = process_start;
    clock_ = variant != nullptr ? &variant->clock() : &steady_;
    const WindowKind kind = options.windowed ? WindowKind::Windowed : WindowKind::FullScreen;
    if (gpu_.open_window(kind, options.window_width, options.window_height) != WindowStatus::Ready)
        return DemoStatus::NoWindow;
    opened_ = true;
    gpu_.create_quad();
    if (variant != nullptr)
        variant->build_programs(gpu_);
    else
        gpu_.build_programs();

    player_.open(music);
    duration_ = player_.duration();

    // On a window that is not 1920x1080 the scenes draw into an offscreen
    // 1920x1080 picture, which is then shown scaled (letterbox.h); the size
    // callback follows the window from then on. On a 1920x1080 screen they
    // draw straight into the window, as always.
    const LetterboxChoice screen = choose_letterbox(gpu_, kind);
    letterboxed_ = screen.letterboxed;

    bool targets_ready = gpu_.create_targets();
    if (targets_ready && letterboxed_ && !gpu_.create_offscreen_screen()) {
        std::puts("ERROR::FB");
        std::fflush(stdout);
        targets_ready = false;
    }
    if (!targets_ready) {
        // "ERROR::FB" was printed. The targets made so far and the window
        // are left to the end of the process.
        player_.release();
        gpu_.release_programs_and_quad();
        opened_ = false;
        return DemoStatus::TargetsFailed;
    }
    if (letterboxed_) {
        letterbox_.create(gpu_, screen.window_width, screen.window_height);
        glfwSetWindowUserPointer(gpu_.window(), this);
        glfwSetFramebufferSizeCallback(gpu_.window(), follow_framebuffer_size);
    }
    gpu_.set_pass_state();
    const auto warm_up_start = std::chrono::steady_clock::now();
    const int first = options_.warm_up_scene > 0 ? options_.warm_up_scene : 1;
    const int last = options_.warm_up_scene > 0 ? options_.warm_up_scene : kSceneCount;
    warm_up_passes(gpu_.pass_resources(), letterboxed_ ? &letterbox_ : nullptr, first, last);
    warm_up_ms_ = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - warm_up_start).count();

    // Input that arrived while starting up (Escape held during loading) is
    // delivered here, so it is seen before the first frame.
    glfwPollEvents();
    host_.emplace(gpu_.window(), player_, gpu_.pass_resources(), letterboxed_ ? &letterbox_ : nullptr);
    return DemoStatus::Ready;
}

bool Demo::start_timeline()
{
    // --start moves the music before it plays, and the timeline with it. A
    // start at or past the end leaves nothing to play. Without music the
    // timeline has no position to follow and starts as always.
    bool resume = false;
    nothing_to_play_ = false;
    if (options_.start_given && player_.loaded()) {
        const auto position = static_cast<std::int64_t>(std::llround(options_.start_seconds * kTicksPerSecond));
        if (position >= duration_) {
            nothing_to_play_ = true;
            return false;
        }
        player_.seek(position);
        resume = true;
    } else if (runs_ > 0 && player_.loaded()) {
        player_.seek(0);  // a run after another starts from the beginning again
    }
    ++runs_;
    if (resume)
        timeline_.start_at(*clock_, options_.start_seconds);
    else
        timeline_.start(*clock_);
    host_->clear_stop();
    if (options_.stats)
        stats_.create(frame_capacity_for(duration_), process_start_);
    return true;
}

bool Demo::begin_run()
{
    if (!start_timeline())
        return false;
    loop_.emplace(*host_, timeline_, *clock_, duration_, stats());
    return loop_->begin();
}

bool Demo::step()
{
    return loop_->step();
}

void Demo::request_stop()
{
    if (host_)
        host_->request_stop();
}

void Demo::end_run()
{
    if (options_.stats && nothing_to_play_)
        std::puts("nothing to play: --start is past the music's end");
    else if (options_.stats)
        std::fputs(stats_report(stats_, {warm_up_ms_, refresh_rate(), describe_sound(player_)}).c_str(), stdout);
    player_.stop();
}

void Demo::draw_at(double seconds)
{
    const ScenePoint point = scene_at(seconds);
    host_->render(point.scene, point.time);
}

void Demo::resize(int width, int height)
{
    if (letterboxed_)
        letterbox_.resize(width, height);
}

void Demo::close()
{
    if (!opened_)
        return;
    opened_ = false;
    loop_.reset();
    host_.reset();
    gpu_.release_targets();
    letterbox_.release();
    player_.stop();
    player_.release();
    gpu_.release_programs_and_quad();
    gpu_.close_window();
}

}  // namespace vesk
