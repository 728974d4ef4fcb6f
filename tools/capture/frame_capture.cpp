/*
 * Finds an OpenGL context that needs no visible window, draws scenes into offscreen framebuffers
 * with it, and copies finished pixels into memory. create() comes first: it makes the context
 * current and then builds the quad and targets that drawing relies on. Each drawing call first
 * builds the programs its scene lacks and sets the pass state, so scenes can be drawn in any
 * order. release() takes everything down in the reverse direction, resources before context.
 */
#include "frame_capture.h"

#include "warm_up.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace vesk {

// After a failure, whatever was already made stays until release() or the destructor removes it.
bool FrameCapture::create(std::string& error, ContextSource source)
{
    return make_context(source, error) && create_resources(error);
}

// Tries the sources in turn for as long as the status is NoWindowSystem. Any other result ends the
// search, so a display that opens but yields no context (NoWindow) is reported as an error and
// does not lead on to EGL or Xvfb.
bool FrameCapture::make_context(ContextSource source, std::string& error)
{
    // Reads DISPLAY anew at each call, so the description written after display_.start() shows the
    // value in force by then. An unset variable becomes an empty string, as std::string cannot be
    // built from null.
    const auto display_name = [] {
        const char* name = std::getenv("DISPLAY");
        return std::string(name != nullptr ? name : "");
    };
    WindowStatus status = WindowStatus::NoWindowSystem;
    if (source == ContextSource::Automatic || source == ContextSource::Display) {
        status = window_.open();
        context_description_ = "the X display " + display_name();
    }
    if (status == WindowStatus::NoWindowSystem &&
        (source == ContextSource::Automatic || source == ContextSource::Egl)) {
        if (headless_.create()) {
            status = WindowStatus::Ready;
            context_description_ = headless_.description();
        } else if (source == ContextSource::Egl) {
            error = "EGL cannot create an OpenGL 4.5 core context";
            return false;
        }
        // Otherwise: on to a private display.
    }
    if (status == WindowStatus::NoWindowSystem &&
        (source == ContextSource::Automatic || source == ContextSource::Xvfb)) {
        if (!display_.start(error))
            return false;
        status = window_.open();
        context_description_ = "a private Xvfb (" + display_name() + ")";
    }
    // Needs the context to be current, and can itself turn Ready into a failure, hence the second
    // test of the status below.
    if (status == WindowStatus::Ready)
        status = gpu_.adopt_current_context();
    if (status == WindowStatus::Ready) {
        // Which implementation renders: the environment can choose another
        // driver than the usual one (Zink, softpipe), and a driver that cannot
        // be loaded falls back on llvmpipe without a word.
        const auto text = [](GLenum name) {
            const GLubyte* value = glGetString(name);
            return value != nullptr ? std::string(reinterpret_cast<const char*>(value)) : std::string("unknown");
        };
        renderer_description_ = text(GL_RENDERER) + ", OpenGL " + text(GL_VERSION);
    }
    switch (status) {
    case WindowStatus::Ready: return true;
    case WindowStatus::NoWindowSystem: error = "cannot initialize the window system"; return false;
    case WindowStatus::NoWindow: error = "cannot create an OpenGL 4.5 core context"; return false;
    case WindowStatus::NoLoader: error = "cannot load the OpenGL entry points"; return false;
    }
    return false;
}

bool FrameCapture::create_resources(std::string& error)
{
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
    // The resources go while their context is still current.
    gpu_.release();
    // The window closes before the display stops, because it may live on the private Xvfb.
    window_.close();
    headless_.release();
    display_.stop();
}

void FrameCapture::prepare(int scene)
{
    const SceneChain& chain = scene_chain(scene);
    for (int p = 0; p < chain.count; ++p)
        gpu_.ensure_program(chain.passes[p].program);
}

void FrameCapture::warm_up(int scene)
{
    prepare(scene);
    gpu_.set_pass_state();
    warm_up_passes(gpu_.pass_resources(), nullptr, scene, scene);
}

void FrameCapture::render_screen(int scene, float time)
{
    prepare(scene);
    gpu_.set_pass_state();
    render_scene_region(scene, gpu_.pass_resources(), time, scene_chain(scene).count, FrameRect{});
}

Image FrameCapture::capture(int scene, float time, int pass, const FrameRect& region)
{
    prepare(scene);
    const SceneChain& chain = scene_chain(scene);
    // Passes count from 1, and a number outside the chain means all of it: in a chain of 4, both 0
    // and 5 give 4, while 2 stops after the second pass.
    const int last = pass <= 0 || pass > chain.count ? chain.count : pass;

    gpu_.set_pass_state();
    render_scene_region(scene, gpu_.pass_resources(), time, last, region);

    // The picture to read is in the target of the last pass drawn. kScreen stands for the
    // offscreen screen picture, which has a framebuffer of its own.
    const int target = chain.passes[last - 1].target;
    glBindFramebuffer(GL_FRAMEBUFFER,
                      target == kScreen ? gpu_.screen_framebuffer() : gpu_.target(target).framebuffer);
    Image image;
    image.width = region.width;
    image.height = region.height;
    std::vector<std::uint8_t> rows(static_cast<size_t>(region.width) * region.height * 3);
    // Rows must be packed without padding to match the buffer's size. At OpenGL's default
    // alignment of 4, a region 5 pixels wide would take 16 bytes a row instead of 15 and run past
    // the end.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(region.x, region.y, region.width, region.height, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
    glBindFramebuffer(GL_FRAMEBUFFER, gpu_.screen_framebuffer());

    // OpenGL returns the bottom row first.
    image.rgb.resize(rows.size());
    const size_t stride = static_cast<size_t>(region.width) * 3;
    // With a height of 3, row 0 of the image comes from row 2 of what was read.
    for (int y = 0; y < region.height; ++y)
        std::copy_n(&rows[(region.height - 1 - y) * stride], stride, &image.rgb[y * stride]);
    return image;
}

}  // namespace vesk
