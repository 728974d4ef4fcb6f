#pragma once
// The frames a video export of a span of the soundtrack shows: frame n of
// the span from `from` to `to` at `fps` frames per second shows position
// from + n / fps, with the scene and scene time the timeline gives there (as
// --at does). The export renders them; --bench --from/--to/--fps times them.

#include "timeline.h"

#include <cmath>

namespace vesk {

struct FrameSpan {
    double from = 0.0;  // soundtrack seconds
    double to = kSoundtrackSeconds;
    int fps = 60;

    // Every frame that starts before `to` (a last frame cut short counts).
    long frames() const { return static_cast<long>(std::ceil((to - from) * fps - 1e-6)); }
    ScenePoint frame(long n) const { return scene_at(from + static_cast<double>(n) / fps); }
};

}  // namespace vesk
