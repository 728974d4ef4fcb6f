#include "frame_capture.h"

#include "shader_program.h"
#include "shader_texts.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <algorithm>

namespace vesk {

bool FrameCapture::create(std::string& error)
{
    glfw_ready_ = glfwInit();
    if (!glfw_ready_) {
        if (!display_.start(error))
            return false;
        glfw_ready_ = glfwInit();
        if (!glfw_ready_) {
            error = "cannot initialize the window system";
            return false;
        }
    }
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 5);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    window_ = glfwCreateWindow(kFrameWidth, kFrameHeight, "Vesk Design capture", nullptr, nullptr);
    if (window_ == nullptr) {
        error = "cannot create an OpenGL 4.5 core context";
        return false;
    }
    glfwMakeContextCurrent(window_);
    glewExperimental = GL_TRUE;
    if (glewInit() != GLEW_OK) {
        error = "cannot load the OpenGL entry points";
        return false;
    }

    mesh_.has_texcoords = true;
    mesh_.load_from_memory(shader_texts::quad_obj());
    mesh_.upload();

    if (!create_render_targets(targets_)) {
        error = "a render target is incomplete";
        return false;
    }

    // The screen picture: an RGBA8 framebuffer of the frame's size.
    glGenRenderbuffers(1, &screen_renderbuffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, screen_renderbuffer_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kFrameWidth, kFrameHeight);
    glGenFramebuffers(1, &screen_framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, screen_framebuffer_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, screen_renderbuffer_);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        error = "the capture framebuffer is incomplete";
        return false;
    }
    glViewport(0, 0, kFrameWidth, kFrameHeight);
    return true;
}

void FrameCapture::release()
{
    if (window_ != nullptr) {
        for (unsigned int& program : programs_) {
            if (program != 0)
                glDeleteProgram(program);
            program = 0;
        }
        for (RenderTarget& target : targets_)
            delete_framebuffer(target);
        if (screen_framebuffer_ != 0)
            glDeleteFramebuffers(1, &screen_framebuffer_);
        if (screen_renderbuffer_ != 0)
            glDeleteRenderbuffers(1, &screen_renderbuffer_);
        screen_framebuffer_ = screen_renderbuffer_ = 0;
        mesh_.release();
        glfwDestroyWindow(window_);
        window_ = nullptr;
    }
    if (glfw_ready_)
        glfwTerminate();
    glfw_ready_ = false;
    display_.stop();
}

void FrameCapture::build_programs(int scene)
{
    const SceneChain& chain = scene_chain(scene);
    for (int p = 0; p < chain.count; ++p) {
        unsigned int& program = programs_[chain.passes[p].program - 1];
        if (program == 0)
            program = build_program(shader_texts::vertex(), shader_texts::fragments[chain.passes[p].program - 1].text);
    }
}

Image FrameCapture::capture(int scene, float time, int pass, const CaptureRegion& region)
{
    build_programs(scene);
    const SceneChain& chain = scene_chain(scene);
    const int last = pass <= 0 || pass > chain.count ? chain.count : pass;

    // The state the demo keeps between frames: the screen bound, depth test
    // off, texture unit 0 active.
    glBindFramebuffer(GL_FRAMEBUFFER, screen_framebuffer_);
    glDisable(GL_DEPTH_TEST);
    glActiveTexture(GL_TEXTURE0);

    const FrameRect rect{region.x, kFrameHeight - region.y - region.height, region.width, region.height};
    const PassResources resources{programs_, targets_, &mesh_, screen_framebuffer_};
    render_scene_region(scene, resources, time, last, rect);

    const int target = chain.passes[last - 1].target;
    glBindFramebuffer(GL_FRAMEBUFFER, target == kScreen ? screen_framebuffer_ : targets_[target].framebuffer);
    Image image;
    image.width = region.width;
    image.height = region.height;
    std::vector<std::uint8_t> rows(static_cast<size_t>(region.width) * region.height * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(rect.x, rect.y, rect.width, rect.height, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
    glBindFramebuffer(GL_FRAMEBUFFER, screen_framebuffer_);

    // OpenGL returns the bottom row first.
    image.rgb.resize(rows.size());
    const size_t stride = static_cast<size_t>(region.width) * 3;
    for (int y = 0; y < region.height; ++y)
        std::copy_n(&rows[(region.height - 1 - y) * stride], stride, &image.rgb[y * stride]);
    return image;
}

}  // namespace vesk
