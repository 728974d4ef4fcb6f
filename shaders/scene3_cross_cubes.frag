#version 330 core
// Scene 3: two jelly cubes, green and pink, fused by a smooth union and
// tumbling while the cross-shaped holes through them close; a flowing grey
// background behind, cubic fog, a wide vignette.
#include "lib/interface.glsl"
#include "lib/precise_trig.glsl"

#define COLOR1 vec3(0.0, 1.0, 0.5)
#define COLOR2 (vec3(1.0) - COLOR1)
#define RAISE_COLORS 0
#define EPSILON 0.01
#define MAX_REFLECTION_DEPTH 3
#define VIGNETTE_FALLOFF 0.725
#define LIGHT1_INTENSITY vec3(0.4)
#define LIGHT2_INTENSITY vec3(0.4)
#define FOG_STEP 1
#include "lib/raymarch.glsl"
#include "lib/background_warp.glsl"

const float FINAL_EXPONENT = 0.4;

// The jelly's strength, sin(iTime): main() takes it once.
float jellyWeight = 0.0;

float sceneSDF(vec3 p, out int renderGroup, out float renderGroupRatio, bool ignoreRefractiveObjects)
{
#ifdef ENABLE_JELLY
    // The rotation phases vary along x + y with a strength that swells and fades.
    float tau = mix(iTime, iTime + p.y + p.x, jellyWeight);
#else
    float tau = iTime;
#endif
    const float timeFactor = 0.1;
    const float flexiness = 0.05;
    const float cubeHoleSize = 1.0;
    float cubeHoleFactor = max(0.0, 1.6 - 0.1 * iTime);
    float holeSize = cubeHoleSize * cubeHoleFactor;
    const vec3 halfEdge = vec3(1.25);
    float t = timeFactor * iTime;

    vec3 p1 = rotate(p - vec3(-0.65, 0.5, 0.0),
                     5.746 * preciseSin(t - 0.358 * flexiness * tau),
                     20.375 * preciseSin(t - 0.285 * flexiness * tau),
                     11.334 * preciseSin(t - 0.302 * flexiness * tau));
    float cubeA = differenceSDF(sdfBox(p1, halfEdge), sdfInfiniteCross(p1, holeSize));

    vec3 p2 = rotate(p - vec3(0.65, 0.5, 0.0),
                     10.464 * preciseCos(t - 0.135 * flexiness * tau),
                     20.757 * preciseCos(t - 0.465 * flexiness * tau),
                     5.384 * preciseCos(t - 0.262 * flexiness * tau));
    float cubeB = differenceSDF(sdfBox(p2, halfEdge), sdfInfiniteCross(p2, holeSize));

    return smoothUnionSDF_RG(cubeA, 1, cubeB, 2, 4.0, renderGroup, renderGroupRatio);
}

vec3 getLight2Pos()
{
    return vec3(-14.0, 14.0, -4.0);
}

// Grey from the warped height: 0.05 at the bottom of its range, 0.55 at the top.
vec3 mapCoordToColor(vec2 w)
{
    if (w.y > -2.0)
        return vec3((w.y + 0.7) * 0.25);
    return vec3(0.0);
}

vec4 getBackground(vec2 fragCoord)
{
    return vec4(mapCoordToColor(warpBackgroundCoord(fragCoord)), 1.0);
}

void main()
{
    float t = iTime;
    jellyWeight = preciseSin(iTime);
    vec2 fragCoord = gl_FragCoord.xy;
    vec3 eye = vec3(10.0 * preciseSin(0.5 * t), preciseSin(0.2 * t) + 1.5, 10.0 * preciseCos(0.5 * t));
    vec4 color = render(rayDirection(FOV, iResolution.xy, fragCoord), eye, fragCoord);
#ifdef ENABLE_GAMMA_CORRECTION
    color.rgb = pow(color.rgb, vec3(FINAL_EXPONENT));
#endif
    fragColor = color;
}
