#include "frame_capture.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdlib>

namespace vesk {

bool FrameCapture::create(std::string& error, ContextSource source)
{
    const auto display_name = [] {
        const char* name = std::getenv("DISPLAY");
        return std::string(name != nullptr ? name : "");
    };
    WindowStatus status = WindowStatus::NoWindowSystem;
    if (source == ContextSource::Automatic || source == ContextSource::Display) {
        status = gpu_.open_window(WindowKind::Hidden);
        context_description_ = "the X display " + display_name();
    }
    if (status == WindowStatus::NoWindowSystem &&
        (source == ContextSource::Automatic || source == ContextSource::Egl)) {
        status = gpu_.open_headless();
        context_description_ = gpu_.headless().description();
        if (status == WindowStatus::NoWindow && source == ContextSource::Automatic)
            status = WindowStatus::NoWindowSystem;  // fall back to a private display
        else if (status == WindowStatus::NoWindow) {
            error = "EGL cannot create an OpenGL 4.5 core context";
            return false;
        }
    }
    if (status == WindowStatus::NoWindowSystem &&
        (source == ContextSource::Automatic || source == ContextSource::Xvfb)) {
        if (!display_.start(error))
            return false;
        status = gpu_.open_window(WindowKind::Hidden);
        context_description_ = "a private Xvfb (" + display_name() + ")";
    }
    switch (status) {
    case WindowStatus::Ready:
        break;
    case WindowStatus::NoWindowSystem:
        error = "cannot initialize the window system";
        return false;
    case WindowStatus::NoWindow:
        error = "cannot create an OpenGL 4.5 core context";
        return false;
    case WindowStatus::NoLoader:
        error = "cannot load the OpenGL entry points";
        return false;
    }
    gpu_.create_quad();
    if (!gpu_.create_targets()) {
        error = "a render target is incomplete";
        return false;
    }
    if (!gpu_.create_offscreen_screen()) {
        error = "the capture framebuffer is incomplete";
        return false;
    }
    return true;
}

void FrameCapture::release()
{
    gpu_.release();
    display_.stop();
}

void FrameCapture::render_screen(int scene, float time)
{
    gpu_.build_programs_for(scene);
    gpu_.set_pass_state();
    render_scene_region(scene, gpu_.pass_resources(), time, scene_chain(scene).count, FrameRect{});
}

Image FrameCapture::capture(int scene, float time, int pass, const FrameRect& region)
{
    gpu_.build_programs_for(scene);
    const SceneChain& chain = scene_chain(scene);
    const int last = pass <= 0 || pass > chain.count ? chain.count : pass;

    gpu_.set_pass_state();
    render_scene_region(scene, gpu_.pass_resources(), time, last, region);

    const int target = chain.passes[last - 1].target;
    glBindFramebuffer(GL_FRAMEBUFFER, target == kScreen ? gpu_.screen_framebuffer() : gpu_.target(target).framebuffer);
    Image image;
    image.width = region.width;
    image.height = region.height;
    std::vector<std::uint8_t> rows(static_cast<size_t>(region.width) * region.height * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(region.x, region.y, region.width, region.height, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
    glBindFramebuffer(GL_FRAMEBUFFER, gpu_.screen_framebuffer());

    // OpenGL returns the bottom row first.
    image.rgb.resize(rows.size());
    const size_t stride = static_cast<size_t>(region.width) * 3;
    for (int y = 0; y < region.height; ++y)
        std::copy_n(&rows[(region.height - 1 - y) * stride], stride, &image.rgb[y * stride]);
    return image;
}

}  // namespace vesk
