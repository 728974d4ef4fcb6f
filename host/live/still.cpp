/*
 * Draws one scene at one moment into a temporary framebuffer, saves the pixels as a PNG and puts
 * the caller's framebuffer and viewport back. The file name and the rounded time share one
 * three-decimal format, so a picture drawn at the rounded time agrees with its name.
 */
#include "still.h"

#include "frame_geometry.h"
#include "gl_api.h"
#include "png_file.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace vesk {

std::string still_name(int scene, float time, double music)
{
    char name[96];
    std::snprintf(name, sizeof name, "vesk-scene%d-%.3fs-%.3f.png", scene, static_cast<double>(time), music);
    return name;
}

// Goes through the printed text rather than arithmetic, so the result matches the digits in the
// name: 1.23456 prints as "1.235" and comes back as 1.235f.
float still_time(float time)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(time));
    return static_cast<float>(std::strtod(text, nullptr));
}

bool write_still(int scene, float time, const PassResources& resources, const std::string& path)
{
    // The memory first, so that nothing of OpenGL's is left behind when
    // there is none.
    const size_t stride = static_cast<size_t>(kFrameWidth) * 3;
    std::vector<std::uint8_t> rows(stride * kFrameHeight);
    Image image;
    image.width = kFrameWidth;
    image.height = kFrameHeight;
    image.rgb.resize(rows.size());

    GLuint texture = 0, framebuffer = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &texture);
    glTextureStorage2D(texture, 1, GL_RGBA8, kFrameWidth, kFrameHeight);
    glCreateFramebuffers(1, &framebuffer);
    glNamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, texture, 0);
    const bool complete = glCheckNamedFramebufferStatus(framebuffer, GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete) {
        // Only the screen framebuffer differs in the copy; the intermediate targets stay shared,
        // so drawing the still overwrites their contents.
        PassResources offscreen = resources;
        offscreen.screen_framebuffer = framebuffer;
        // A scene's plain passes draw into what is bound: the still's picture.
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glViewport(0, 0, kFrameWidth, kFrameHeight);
        render_scene_region(scene, offscreen, time, scene_chain(scene).count, FrameRect{});
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        // Rows arrive without padding, 1920 * 3 = 5760 bytes each, which the row copy below counts
        // on.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kFrameWidth, kFrameHeight, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
    }
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &texture);
    // Deleting a bound framebuffer resets the binding to 0, so the caller's must be bound again.
    glBindFramebuffer(GL_FRAMEBUFFER, resources.screen_framebuffer);
    glViewport(0, 0, kFrameWidth, kFrameHeight);
    if (!complete)
        return false;
    // OpenGL returns the bottom row first.
    for (int y = 0; y < kFrameHeight; ++y)
        std::copy_n(&rows[(kFrameHeight - 1 - y) * stride], stride, &image.rgb[y * stride]);
    return write_png(path, image);
}

}  // namespace vesk
