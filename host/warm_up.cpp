#include "warm_up.h"

#include "letterbox.h"

#include <GL/glew.h>

namespace vesk {

void warm_up_passes(const PassResources& resources, const Letterbox* letterbox, int first, int last)
{
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 1, 1);
    // In timeline order: the plain passes (scenes 2 to 7) draw into the
    // screen with depth testing off, left so by start-up or by scene 1's
    // on-screen pass, exactly as in their frames.
    for (int scene = first; scene <= last; ++scene) {
        const SceneChain& chain = scene_chain(scene);
        for (int p = 0; p < chain.count; ++p)
            render_pass(chain.passes[p], resources, 0.0f);
    }
    if (letterbox != nullptr)
        letterbox->draw();
    glDisable(GL_SCISSOR_TEST);
    glFinish();
}

}  // namespace vesk
