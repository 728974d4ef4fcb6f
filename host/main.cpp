// The demo: one full-screen window on the primary monitor, the soundtrack,
// and the nine scenes in step with the music.

#include "frame_loop.h"
#include "gpu_resources.h"
#include "soundtrack_player.h"
#include "timeline.h"

#include <GLFW/glfw3.h>

#include <cstdint>

namespace {

GLFWwindow* g_window = nullptr;

class DemoHost final : public vesk::FrameLoopHost {
public:
    DemoHost(vesk::SoundtrackPlayer& player, const vesk::PassResources& resources)
        : player_(player), resources_(resources)
    {
    }
    bool close_requested() override { return glfwWindowShouldClose(g_window); }
    bool escape_pressed() override { return glfwGetKey(g_window, GLFW_KEY_ESCAPE) == GLFW_PRESS; }
    std::int64_t position() override { return player_.position(); }
    void play_music() override { player_.play(); }
    void render(int scene, float time) override { vesk::render_scene(scene, resources_, time); }
    void present() override
    {
        glfwSwapBuffers(g_window);
        glfwPollEvents();
    }

private:
    vesk::SoundtrackPlayer& player_;
    const vesk::PassResources resources_;
};

}  // namespace

int main()
{
    using namespace vesk;

    GpuResources gpu;
    if (gpu.open_window(WindowKind::FullScreen) != WindowStatus::Ready)
        return -1;
    g_window = gpu.window();
    gpu.create_quad();
    gpu.build_programs();

    SoundtrackPlayer player;
    player.open("Vesk.vhs");
    const std::int64_t duration = player.duration();

    SteadyClock clock;
    Timeline timeline;
    timeline.start(clock);

    if (!gpu.create_targets()) {
        // "ERROR::FB" was printed. The targets made so far and the window
        // are left to the end of the process.
        player.release();
        gpu.release_programs_and_quad();
        return 0;
    }
    gpu.set_pass_state();

    // Input that arrived while starting up (Escape held during loading) is
    // delivered here, so it is seen before the first frame.
    glfwPollEvents();
    DemoHost host(player, gpu.pass_resources());
    run_frame_loop(host, timeline, clock, duration);

    gpu.release_targets();
    player.stop();
    player.release();
    gpu.release_programs_and_quad();
    gpu.close_window();
    return 0;
}
