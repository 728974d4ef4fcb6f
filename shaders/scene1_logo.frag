#version 330 core
// Scene 1, on-screen pass: the filtered picture of the second pass (render
// target B) with the traced block-letter logo in front of it from 30 s,
// revealed from the bottom up, cut by moving slits from 35 s; fade from white
// over the first 3 s and to white over the last 5 s.
#include "lib/interface.glsl"
#include "lib/precise_trig.glsl"

#define COLOR1 vec3(0.0, 0.216, 0.23)
#define COLOR2 vec3(1.0, 119.0 / 255.0, 34.0 / 255.0)
#define EPSILON 0.001
#define MAX_REFLECTION_DEPTH 5
#define VIGNETTE_FALLOFF 1.0
#define FOG_STEP 0
#define PRIMARY_MISS_MARKER 1
#include "lib/raymarch.glsl"
#include "lib/logo.glsl"
#include "lib/fades.glsl"

uniform sampler2D iChannel0;

const float TRACE_START = 30.0;
const float SLABS_START = 35.0;
const float REVEAL_SPEED = 0.8;
const float FADE_IN_DURATION = 3.0;
const float FADE_OUT_START = 55.0;
const float FADE_OUT_DURATION = 5.0;
const float FINAL_EXPONENT = 0.345;

float sceneSDF(vec3 p, out int renderGroup, out float renderGroupRatio, bool ignoreRefractiveObjects)
{
    renderGroup = -1;
    renderGroupRatio = 0.0;
    float t = iTime;
    float d = logoSDF(p);
    if (t > SLABS_START)
        d = cutterSlabsSDF(d, p, t);
    // The reveal slab rises and uncovers the word from the bottom.
    float reveal = sdfBox(p - vec3(0.0, REVEAL_SPEED * (t - TRACE_START), 0.0), vec3(10.0, 2.0, 1.0));
    return differenceSDF(d, reveal);
}

vec3 getLight2Pos()
{
    return vec3(14.0, 14.0, -4.0);
}

void main()
{
    float t = iTime;
    vec2 fragCoord = gl_FragCoord.xy;
    vec4 color = texture(iChannel0, fragCoord / iResolution.xy);

    if (t > TRACE_START) {
        float f = t + 5.0 * PI_BY_2;
        vec3 eye = vec3(8.0 * preciseSin(0.3 * f), preciseSin(2.2 * f) + 1.5, -8.0);
        vec4 traced = render(rayDirection(FOV, iResolution.xy, fragCoord), eye, fragCoord);
        // Only the exact miss marker shows the background picture.
        if (traced != vec4(0.0)) {
#ifdef ENABLE_GAMMA_CORRECTION
            traced.rgb = pow(traced.rgb, vec3(FINAL_EXPONENT));
#endif
            color = traced;
        }
    }

    color.rgb = fadeFrom(vec3(1.0), color.rgb, t, FADE_IN_DURATION);
    color.rgb = fadeTo(color.rgb, vec3(1.0), t, FADE_OUT_START, FADE_OUT_DURATION);

    fragColor = vec4(color.rgb, 1.0);
}
