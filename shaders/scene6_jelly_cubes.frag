#version 330 core
// Scene 6: four cubes tilted by 45 degrees in a cross, joined by smooth
// unions; the orange pair wobbles and tumbles on a 14-second cycle while the
// purple pair stays still; the colours blend where the pairs merge. Flat grey
// background. The scene clock starts at -5 s.
#include "lib/interface.glsl"
#include "lib/precise_trig.glsl"

#define COLOR1 vec3(1.0, 0.5, 0.0)
#define COLOR2 vec3(0.5, 0.0, 1.0)
#define EPSILON 0.001
#define MAX_REFLECTION_DEPTH 1
#define VIGNETTE_FALLOFF 1.0
#define FOG_STEP 1
#include "lib/raymarch.glsl"

const float FINAL_EXPONENT = 0.45;
const vec3 CUBE_HALF_EXTENTS = vec3(0.4);
const float BLEND_K = 4.0;

// Wobble strength over the 14-second cycle: full, a 1 s fade to rest, 6 s
// at rest, a 1 s fade back, 6 s full. The cycle position is the floored
// modulo, so the negative start of the clock lands at 9.
float jellyAmount(float t)
{
    float q = mod(t, 14.0);
    if (q < 1.0)
        return 1.0 - q;
    if (q < 7.0)
        return 0.0;
    if (q < 8.0)
        return q - 7.0;
    return 1.0;
}

// Jelly rotation angle sin(0.1 t - 0.05 k t) * amplitude.
float jellyAngle(float t, float k, float amplitude)
{
    return preciseSin(0.1 * t - 0.05 * k * t) * amplitude;
}

// The wobble depends on the scene time alone: main() sets it once. Cube A
// (below) and cube B (above) each move by an offset and turn by angles whose
// sines and cosines are kept.
vec3 wobbleOffsetA = vec3(0.0);
vec3 wobbleSinA = vec3(0.0);
vec3 wobbleCosA = vec3(1.0);
vec3 wobbleOffsetB = vec3(0.0);
vec3 wobbleSinB = vec3(0.0);
vec3 wobbleCosB = vec3(1.0);

void setWobble(float t)
{
    // The jelly time value (ENABLE_JELLY) is the scene time itself here.
    float tau = t;
    float J = jellyAmount(t);
    wobbleOffsetA = J * vec3(preciseSin(0.957 * t), preciseSin(0.577 * t), preciseSin(0.735 * t));
    vec3 anglesA = vec3(J * jellyAngle(tau, 0.358, 5.746),
                        J * jellyAngle(tau, 0.285, 3.375),
                        J * jellyAngle(tau, 0.302, 11.334));
    wobbleSinA = preciseSin(anglesA);
    wobbleCosA = preciseCos(anglesA);
    wobbleOffsetB = J * vec3(preciseSin(0.469 * t), preciseSin(0.367 * t), preciseSin(0.235 * t));
    vec3 anglesB = vec3(J * jellyAngle(tau, 0.637, 4.786),
                        J * jellyAngle(tau, 0.845, 3.875),
                        J * jellyAngle(tau, 0.167, 8.434));
    wobbleSinB = preciseSin(anglesB);
    wobbleCosB = preciseCos(anglesB);
}

// The cubes' fixed eighth of a turn about x, as the sines and cosines that
// rotateBySines takes: constants, which the shader compiler folds.
const vec3 CUBE_TURN_SINES = sin(vec3(PI_BY_4, 0.0, 0.0));
const vec3 CUBE_TURN_COSINES = cos(vec3(PI_BY_4, 0.0, 0.0));

float sceneSDF(vec3 p, out int renderGroup, out float renderGroupRatio, bool ignoreRefractiveObjects)
{
    vec3 a = rotateBySines(p - vec3(0.0, -1.0, 0.0), CUBE_TURN_SINES, CUBE_TURN_COSINES);
    a = rotateBySines(a + wobbleOffsetA, wobbleSinA, wobbleCosA);
    float d1 = sdfBox(a, CUBE_HALF_EXTENTS);

    vec3 b = rotateBySines(p - vec3(0.0, 1.0, 0.0), CUBE_TURN_SINES, CUBE_TURN_COSINES);
    b = rotateBySines(b + wobbleOffsetB, wobbleSinB, wobbleCosB);
    float d2 = sdfBox(b, CUBE_HALF_EXTENTS);

    float wobblingPair = smoothUnionSDF(d1, d2, BLEND_K);

    vec3 s1 = rotateBySines(p - vec3(0.0, 0.0, 1.0), CUBE_TURN_SINES, CUBE_TURN_COSINES);
    vec3 s2 = rotateBySines(p - vec3(0.0, 0.0, -1.0), CUBE_TURN_SINES, CUBE_TURN_COSINES);
    float stillPair = smoothUnionSDF(sdfBox(s1, CUBE_HALF_EXTENTS), sdfBox(s2, CUBE_HALF_EXTENTS), BLEND_K);

    return smoothUnionSDF_RG(wobblingPair, 1, stillPair, 2, BLEND_K, renderGroup, renderGroupRatio);
}

vec3 getLight2Pos()
{
    return vec3(-14.0, 14.0, -4.0);
}

vec4 getBackground(vec2 fragCoord)
{
    return vec4(0.5, 0.5, 0.5, 1.0);
}

void main()
{
    float t = iTime;
    setWobble(t);
    vec2 fragCoord = gl_FragCoord.xy;
    vec3 eye = vec3(8.0 * preciseSin(0.2 * t), preciseSin(0.2 * t) + 1.5, 8.0 * preciseCos(0.2 * t));
    vec4 color = render(rayDirection(FOV, iResolution.xy, fragCoord), eye, fragCoord);
#ifdef ENABLE_GAMMA_CORRECTION
    color.rgb = pow(color.rgb, vec3(FINAL_EXPONENT));
#endif
    fragColor = color;
}
