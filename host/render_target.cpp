/*
 * Creates the offscreen colour targets, each with its texture bound to its own unit, and later
 * deletes their framebuffers. The batch function creates them in unit order and stops at the first
 * failure, so later entries keep whatever ids they had.
 */
#include "render_target.h"

#include "startup_faults.h"

#include "gl_api.h"

#include <cstdio>

namespace vesk {

bool create_render_target(int unit, RenderTarget& out)
{
    out.unit = unit;
    glGenFramebuffers(1, &out.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, out.framebuffer);

    // The unit must be active before the bind: glBindTexture acts on the active unit, and that
    // binding is left in place.
    glActiveTexture(GL_TEXTURE0 + unit);
    glGenTextures(1, &out.texture);
    glBindTexture(GL_TEXTURE_2D, out.texture);
    // The fault spoils only unit 2, so two targets exist before the batch call stops.
    const int width = startup_fault("target") && unit == 2 ? 0 : kFrameWidth;  // an empty image: incomplete
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, kFrameHeight, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, out.texture, 0);

    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        std::puts("ERROR::FB");
        std::fflush(stdout);
        return false;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return true;
}

bool create_render_targets(RenderTarget (&targets)[kTargetCount])
{
    for (int unit = 0; unit < kTargetCount; ++unit)
        if (!create_render_target(unit, targets[unit]))
            return false;
    glActiveTexture(GL_TEXTURE0);
    return true;
}

void delete_framebuffer(RenderTarget& target)
{
    if (target.framebuffer != 0)
        glDeleteFramebuffers(1, &target.framebuffer);
    // With the id zeroed, a second call deletes nothing.
    target.framebuffer = 0;
}

}  // namespace vesk
