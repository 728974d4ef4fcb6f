#pragma once
#include "frame_geometry.h"

namespace vesk {

// Render targets A, B, C, D live on texture units 0, 1, 2, 3.
constexpr int kTargetCount = 4;

// A framebuffer with one 1920x1080 RGB8 colour texture (linear filtering,
// clamp to edge, no depth or stencil). The texture stays bound to `unit` for
// the whole run, so a pass reads the target by setting a sampler to `unit`.
struct RenderTarget {
    unsigned int framebuffer = 0;
    unsigned int texture = 0;
    int unit = 0;
};

// Creates a target on texture unit `unit` and leaves that unit active. On an
// incomplete framebuffer prints "ERROR::FB" and returns false; `out` then
// holds the incomplete objects, which are left alone.
bool create_render_target(int unit, RenderTarget& out);

// Creates targets A, B, C, D on units 0..3 in that order, stopping at the
// first incomplete one, then makes unit 0 the active unit again. Returns
// false after an incomplete target.
bool create_render_targets(RenderTarget (&targets)[kTargetCount]);

// Deletes the framebuffer; the texture goes with the context.
void delete_framebuffer(RenderTarget& target);

}  // namespace vesk
