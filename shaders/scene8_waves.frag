#version 330 core
// Scene 8 wave layer: a horizontal band of colour riding a travelling sine
// wave, bright along the crest line and fading to black away from it. The
// same body is built three times; WAVE_PALETTE picks the layer's colours:
//   0 red and yellow (render target A), 1 blue and white (render target C),
//   2 purple and green (render target D).
// Raw colours run above 1 and below 0: the 8-bit target clamps them, and the
// picture relies on that clamp.
#include "lib/interface.glsl"
#include "lib/precise_trig.glsl"
#include "lib/scene8_clock.glsl"

// In every palette base is exactly twice dark.
#if WAVE_PALETTE == 0
const vec3 PALETTE_DARK = vec3(0.5, 0.0, 0.0);
const vec3 PALETTE_BASE = vec3(1.0, 0.0, 0.0);
const vec3 PALETTE_HIGHLIGHT = vec3(1.0, 1.0, 0.0);
#elif WAVE_PALETTE == 1
const vec3 PALETTE_DARK = vec3(0.0, 0.0, 0.5);
const vec3 PALETTE_BASE = vec3(0.0, 0.0, 1.0);
const vec3 PALETTE_HIGHLIGHT = vec3(1.0, 1.0, 1.0);
#elif WAVE_PALETTE == 2
const vec3 PALETTE_DARK = vec3(0.2, 0.025, 0.125);
const vec3 PALETTE_BASE = vec3(0.4, 0.05, 0.25);
const vec3 PALETTE_HIGHLIGHT = vec3(0.0, 0.6, 0.24);
#else
#error "WAVE_PALETTE must be 0, 1 or 2"
#endif

// Two-segment ramp over the band value f (1 on the crest line). Below 0.5 the
// mix is deliberately unclamped: it extrapolates past dark and reaches zero at
// f = -0.5, negative below.
vec3 toColor(float f, vec3 dark, vec3 base, vec3 highlight)
{
    if (f < 0.5)
        return 2.0 * mix(dark, base, 2.0 * f);
    return 1.25 * mix(base, highlight, 2.0 * f - 1.0);
}

vec3 toColor(float f)
{
    return toColor(f, PALETTE_DARK, PALETTE_BASE, PALETTE_HIGHLIGHT);
}

void mainImage(out vec4 color, in vec2 fragCoord)
{
    float t = scene8Clock();
    vec2 w = fragCoord / iResolution.xy;
    w.y += 0.5 * preciseSin(3.0 * (w.x + 2.0 * t));
    float f = 1.0 - 2.0 * abs(w.y - 0.5);
    color = vec4(toColor(f), 1.0);
}

void main()
{
    mainImage(fragColor, gl_FragCoord.xy);
}
