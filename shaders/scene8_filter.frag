#version 330 core
// Scene 8, last pass: the textured cube (render target B) put on the window
// through the coarse display filter with a weak glow. Every pixel of every
// frame is filtered; the picture does not depend on time.
#include "lib/interface.glsl"
#include "lib/display_filter.glsl"

uniform sampler2D iChannel0;

const float GLOW_STRENGTH = 0.075;

void main()
{
    fragColor = displayFilter(iChannel0, gl_FragCoord.xy, iResolution, GLOW_STRENGTH);
}
