#pragma once
// Before the first frame, every pass of every scene is drawn once with its
// own pass procedure into its real destination, limited to one pixel by the
// scissor. Drivers compile a program's machine code for the state it is
// drawn with (framebuffer format, samples, depth test) at its first draw;
// done here, that work happens at start-up instead of at each scene change,
// in the middle of the music.
//
// Uses only what start-up made (the programs, the quad, the render targets,
// the screen and the letterbox's pass where there is one); creates, binds
// and unbinds no texture. Afterwards the state is what the frame loop
// expects on entry (the screen bound, depth and scissor tests off, unit 0
// active, the passes' clear colour), and the first frame covers every pixel
// it touched.

#include "pass_chain.h"
#include "timeline.h"

namespace vesk {

class Letterbox;

// Warms the passes of scenes first..last (every scene by default), then the
// letterbox's pass unless `letterbox` is null, and waits until the driver has
// finished. Expects the state the frame loop starts from, and leaves it so.
void warm_up_passes(const PassResources& resources, const Letterbox* letterbox, int first = 1,
                    int last = kSceneCount);

}  // namespace vesk
