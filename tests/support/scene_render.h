#pragma once
// Renders the demo's scenes for tests through the capture tool's code path,
// on the real OpenGL driver. One context per test program, made on first use
// (on the current X display, or a private Xvfb when there is none).

#include "frame_capture.h"

#include <array>
#include <string>

namespace vesk::testing {

using Rgb = std::array<int, 3>;

// A rendered rectangle of the frame.
struct Shot {
    Image image;
    FrameRect region;  // where the image lies in the frame

    // The pixel whose gl_FragCoord is (px + 0.5, py + 0.5): frame coordinates
    // from the lower-left corner, as the shaders see them.
    Rgb frag(int px, int py) const;
    // The pixel at (x, y) of the image, from its top-left corner.
    Rgb at(int x, int y) const;
};

// The shared capture context of this test program.
FrameCapture& capture();

// Renders scene `scene` at scene time `time`; `pass` 0 is the screen picture,
// K the target pass K drew into.
Shot render(int scene, float time, FrameRect region = {}, int pass = 0);

// The region holding frame pixels (px0..px1, py0..py1), inclusive, given in
// shader coordinates (from the lower-left corner).
FrameRect frag_region(int px0, int py0, int px1, int py1);

// 8-bit value a shader output v is stored as.
int to8(double v);

// Writes the shot as build/test-output/<name>.png to be looked at.
void save_png(const Shot& shot, const std::string& name);

}  // namespace vesk::testing
