// The demo: one full-screen window on the primary monitor, the soundtrack,
// and the nine scenes in step with the music.

#include "frame_loop.h"
#include "mesh.h"
#include "pass_chain.h"
#include "render_target.h"
#include "shader_program.h"
#include "shader_texts.h"
#include "soundtrack_player.h"
#include "timeline.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <cstdint>
#include <string>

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
    const vesk::PassResources& resources_;
};

}  // namespace

int main()
{
    using namespace vesk;

    const std::string vertex_text = shader_texts::vertex();
    const std::string quad_text = shader_texts::quad_obj();
    std::string fragment_texts[kProgramCount];
    for (int k = 0; k < kProgramCount; ++k)
        fragment_texts[k] = shader_texts::fragments[k].text;

    if (!glfwInit())
        return -1;
    glfwWindowHint(GLFW_SAMPLES, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 5);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    g_window = glfwCreateWindow(kFrameWidth, kFrameHeight, "Vesk Design", monitor, nullptr);
    if (g_window == nullptr) {
        glfwTerminate();
        return -1;
    }
    const GLFWvidmode* mode = glfwGetVideoMode(monitor);
    glfwSetWindowMonitor(g_window, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
    glfwMakeContextCurrent(g_window);
    glfwSwapInterval(1);
    glewExperimental = GL_TRUE;
    if (glewInit() != GLEW_OK)
        return -1;
    glfwSetInputMode(g_window, GLFW_STICKY_KEYS, GLFW_TRUE);
    glfwSetInputMode(g_window, GLFW_CURSOR, GLFW_CURSOR_HIDDEN);

    Mesh quad;
    quad.has_texcoords = true;
    quad.load_from_memory(quad_text);
    quad.upload();

    GLuint programs[kProgramCount];
    for (int k = 0; k < kProgramCount; ++k)
        programs[k] = build_program(vertex_text, fragment_texts[k]);

    SoundtrackPlayer player;
    player.open("Vesk.vhs");
    const std::int64_t duration = player.duration();

    SteadyClock clock;
    Timeline timeline;
    timeline.start(clock);

    RenderTarget targets[kTargetCount];
    if (!create_render_targets(targets)) {
        player.release();
        for (int k = kProgramCount - 1; k >= 0; --k)
            glDeleteProgram(programs[k]);
        quad.release();
        return 0;
    }

    // Input that arrived while starting up (Escape held during loading) is
    // delivered here, so it is seen before the first frame.
    glfwPollEvents();
    const PassResources resources{programs, targets, &quad, 0};
    DemoHost host(player, resources);
    run_frame_loop(host, timeline, clock, duration);

    for (RenderTarget& target : targets)
        delete_framebuffer(target);
    player.stop();
    player.release();
    for (int k = kProgramCount - 1; k >= 0; --k)
        glDeleteProgram(programs[k]);
    quad.release();
    glfwTerminate();
    return 0;
}
