#version 330 core
// Scene 5: the light-blue block-letter logo with two moving slits cut
// through it, in front of a grey background whose warped dark magenta band
// opens over the scene. Past 15 s (not reached in normal playback) the
// background alternates with a rotating yellow ray pattern, the eye jumps
// towards the word and the picture flashes.
#include "lib/interface.glsl"
#include "lib/precise_trig.glsl"

#define COLOR1 vec3(0.0, 0.216, 0.23)
#define COLOR2 vec3(0.0, 0.686, 0.937)
#define EPSILON 0.001
#define MAX_REFLECTION_DEPTH 5
#define VIGNETTE_FALLOFF 1.0
#define FOG_STEP 1
#include "lib/raymarch.glsl"
#include "lib/logo.glsl"
#include "lib/background_warp.glsl"

const float SCENE_LENGTH = 15.0;
const float FINAL_EXPONENT = 0.345;
const float FLASH_EXPONENT = 0.145;
const vec3 BACKGROUND_GREY = vec3(0.25, 0.25, 0.25);
const vec3 BAND_COLOR = vec3(0.25, 0.025, 0.25);

float sceneSDF(vec3 p, out int renderGroup, out float renderGroupRatio, bool ignoreRefractiveObjects)
{
    // The word has one material: no group, ratio 0 (material 2 alone).
    renderGroup = -1;
    renderGroupRatio = 0.0;
    return cutterSlabsSDF(logoSDF(p), p, iTime);
}

vec3 getLight2Pos()
{
    return vec3(-14.0, 14.0, -4.0);
}

// The band lo <= v < hi of the warped coordinate, zero wide at 0 s and
// spanning 0.333..0.666 at 15 s.
vec3 mapCoordToColor(vec2 w)
{
    float lo = mix(0.5, 0.333, iTime / SCENE_LENGTH);
    float hi = mix(0.5, 0.666, iTime / SCENE_LENGTH);
    if (w.y >= lo && w.y < hi)
        return BAND_COLOR;
    return BACKGROUND_GREY;
}

// Eight yellow and eight black sectors of 22.5 degrees around a centre that
// circles the lower-left corner of the screen.
vec3 rayPattern(vec2 fragCoord, float t)
{
    vec2 uv = fragCoord / iResolution.xy;
    float x = uv.x * preciseCos(t) + uv.y * preciseSin(t) - 0.5;
    float y = -uv.x * preciseSin(t) + uv.y * preciseCos(t) - 0.5;
    float k = mod(atan(y, x), PI_BY_4) / PI_BY_2;
    float value = k <= 0.25 ? 1.0 : 0.0;
    return vec3(value, value, 0.0);
}

vec4 getBackground(vec2 fragCoord)
{
    float t = iTime;
    if (t > SCENE_LENGTH && mod(t, 3.0) <= 1.5)
        return vec4(rayPattern(fragCoord, t), 1.0);
    return vec4(mapCoordToColor(warpBackgroundCoord(fragCoord)), 1.0);
}

void main()
{
    float t = iTime;
    vec2 fragCoord = gl_FragCoord.xy;
    bool late = t > SCENE_LENGTH;
    // Past 15 s: a jump towards the word for 0.2 s every 0.6 s.
    float eyeZ = late && mod(t, 0.6) < 0.2 ? -4.0 : -8.0;
    vec3 eye = vec3(4.0, preciseSin(2.2 * (t + 5.0 * PI_BY_2)) + 1.5, eyeZ);
    vec4 color = render(rayDirection(FOV, iResolution.xy, fragCoord), eye, fragCoord);
#ifdef ENABLE_GAMMA_CORRECTION
    // Past 15 s: a bright flash for 0.1 s every 0.6 s.
    float exponent = late && mod(t, 0.6) < 0.1 ? FLASH_EXPONENT : FINAL_EXPONENT;
    color.rgb = pow(color.rgb, vec3(exponent));
#endif
    fragColor = color;
}
