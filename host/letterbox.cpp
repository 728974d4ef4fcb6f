#include "letterbox.h"

#include "gpu_resources.h"
#include "shader_program.h"

#include "gl_api.h"
#include <GLFW/glfw3.h>

#include <algorithm>

namespace vesk {

WindowRect letterbox_rect(int window_width, int window_height)
{
    window_width = std::max(window_width, 0);
    window_height = std::max(window_height, 0);
    WindowRect rect;
    // Whole-number arithmetic: w * 1080 <= h * 1920 means the width limits.
    if (static_cast<long long>(window_width) * kFrameHeight <= static_cast<long long>(window_height) * kFrameWidth) {
        rect.width = window_width;
        rect.height = static_cast<int>((2LL * window_width * kFrameHeight + kFrameWidth) / (2LL * kFrameWidth));
    } else {
        rect.height = window_height;
        rect.width = static_cast<int>((2LL * window_height * kFrameWidth + kFrameHeight) / (2LL * kFrameHeight));
    }
    rect.width = std::min(rect.width, window_width);
    rect.height = std::min(rect.height, window_height);
    rect.x = (window_width - rect.width) / 2;
    rect.y = (window_height - rect.height) / 2;
    return rect;
}

LetterboxChoice choose_letterbox(WindowKind kind, int framebuffer_width, int framebuffer_height, int mode_width,
                                 int mode_height)
{
    LetterboxChoice choice{
        kind == WindowKind::Windowed || framebuffer_width != kFrameWidth || framebuffer_height != kFrameHeight,
        framebuffer_width, framebuffer_height};
    const bool mode_known = mode_width > 0 && mode_height > 0;
    if (kind == WindowKind::FullScreen && mode_known && (mode_width != kFrameWidth || mode_height != kFrameHeight))
        choice = {true, mode_width, mode_height};
    return choice;
}

LetterboxChoice choose_letterbox(const GpuResources& gpu, WindowKind kind)
{
    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(gpu.window(), &width, &height);
    int mode_width = 0;
    int mode_height = 0;
    if (kind == WindowKind::FullScreen)
        if (const GLFWvidmode* mode = glfwGetVideoMode(glfwGetPrimaryMonitor())) {
            mode_width = mode->width;
            mode_height = mode->height;
        }
    return choose_letterbox(kind, width, height, mode_width, mode_height);
}

void Letterbox::create(const GpuResources& gpu, int window_width, int window_height)
{
    program_ = build_program(shader_texts::vertex(), shader_texts::letterbox());
    glUseProgram(program_);
    glUniform1i(glGetUniformLocation(program_, "picture"), kScreenPictureUnit);
    glUseProgram(0);
    screen_framebuffer_ = gpu.screen_framebuffer();
    quad_ = &gpu.quad();

    // Linear filtering. It costs one filtered fetch per window pixel, so the
    // pass is nearly free even on a 4K screen, and it keeps the picture
    // smooth at the usual factors that are not whole numbers (2/3 on 720p,
    // 4/3 on 1440p). Nearest would repeat or drop whole rows and columns
    // unevenly there, which beats visibly against the scenes' fine line
    // patterns and the display filter's cells; a wider kernel (bicubic,
    // Lanczos) would be a little sharper but costs many fetches a pixel and
    // rings around the hard edges of the text and the filter cells. At a
    // factor of 1 (a 1920x1200 screen) every fetch lands on a texel centre
    // and the picture is copied unchanged. Below half size (small windows
    // only) linear filtering skips texels; mipmaps would cure that at the
    // cost of rebuilding them every frame. Clamping keeps the edge texels
    // from blending with anything beyond the picture.
    // The picture stays bound to its unit; unit 0 is active again afterwards.
    glActiveTexture(GL_TEXTURE0 + kScreenPictureUnit);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glActiveTexture(GL_TEXTURE0);
    resize(window_width, window_height);
}

void Letterbox::resize(int window_width, int window_height)
{
    window_width_ = window_width;
    window_height_ = window_height;
    rect_ = letterbox_rect(window_width, window_height);
}

void Letterbox::draw() const
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, window_width_, window_height_);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (rect_.width > 0 && rect_.height > 0) {
        glViewport(rect_.x, rect_.y, rect_.width, rect_.height);
        glUseProgram(program_);
        quad_->draw();
    }
    glBindFramebuffer(GL_FRAMEBUFFER, screen_framebuffer_);
    glViewport(0, 0, kFrameWidth, kFrameHeight);
    glClearColor(kClearColor[0], kClearColor[1], kClearColor[2], kClearColor[3]);
}

void Letterbox::release()
{
    if (program_ != 0)
        glDeleteProgram(program_);
    program_ = 0;
}

}  // namespace vesk
