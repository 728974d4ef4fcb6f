#version 330 core
// Scene 1, second pass: the woven pattern of the first pass (render target A)
// through the coarse display filter, with an unfiltered circle that opens from
// 15 s; from 35 s on the picture is copied unchanged.
#include "lib/interface.glsl"
#include "lib/display_filter.glsl"

uniform sampler2D iChannel0;

const float GLOW_STRENGTH = 0.2075;
const float REVEAL_START = 15.0;
const float REVEAL_SPEED = 0.2;
const float COPY_START = 35.0;

void main()
{
    float t = iTime;
    vec2 fragCoord = gl_FragCoord.xy;
    vec2 n = fragCoord / iResolution.xy;

    // The first pass's picture is already power-corrected: copy it as it is.
    if (t > COPY_START) {
        fragColor = texture(iChannel0, n);
        return;
    }

    if (t > REVEAL_START) {
        // Centred as the first pass's ring background.
        vec2 c = vec2((n.x * iResolution.x / iResolution.y + iResolution.y / iResolution.x - 1.0 - 0.5) * 2.0,
                      (n.y - 0.5) * 2.0);
        // Inside the circle only: control flow that differs between
        // neighbouring pixels, where implicit derivatives are undefined, so
        // the level is given (the target has one).
        if (length(c) < (t - REVEAL_START) * REVEAL_SPEED) {
            fragColor = textureLod(iChannel0, n, 0.0);
            return;
        }
    }

    fragColor = displayFilter(iChannel0, fragCoord, iResolution, GLOW_STRENGTH);
}
