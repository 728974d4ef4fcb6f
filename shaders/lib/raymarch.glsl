// Ray-marching framework: sphere-traced distance fields lit with two blended
// Phong materials, ambient occlusion, shadow rays, a reflection loop,
// optional fog and a vignette. It includes the helpers a pass's sceneSDF
// builds on: lib/pi.glsl, lib/rotation.glsl, lib/sdf_booleans.glsl,
// lib/sdf_shapes.glsl (and lib/vignette.glsl for its own vignette).
//
// Interface for an including pass. Include "lib/interface.glsl" first. Then,
// BEFORE including this file, #define what differs from the defaults:
//   COLOR1, COLOR2           required: the material colour triples (vec3
//                            expressions, e.g. vec3(1.0, 119.0/255.0, 34.0/255.0))
//   RAISE_COLORS             1 (default): materials use COLORk raised to 1/0.45;
//                            0: materials use the triples as they are
//   EPSILON                  default 0.001
//   MAX_REFLECTION_DEPTH     default 5 (highest pass index of the loop)
//   VIGNETTE_FALLOFF         default 1.0
//   LIGHT1_INTENSITY         default vec3(1.0)
//   LIGHT2_INTENSITY         default vec3(1.0)
//   FOG_STEP                 1 (default): render() has the fog step; 0: absent
//                            (independent of ENABLE_FOG, which stays defined)
//   PRIMARY_MISS_MARKER      0 (default): a pass-0 miss returns getBackground()
//                            times the vignette; 1: it returns vec4(0) at once,
//                            without vignette (getBackground is then not used)
//   CUSTOM_OPTIONS           define it to supply your own ENABLE_* block
//                            instead of the standard one below
// AFTER the include (or before it, the prototypes are declared here), the pass
// defines:
//   float sceneSDF(vec3 p, out int renderGroup, out float renderGroupRatio,
//                  bool ignoreRefractiveObjects);
//   vec3 getLight2Pos();
//   vec4 getBackground(vec2 fragCoord);   // only when PRIMARY_MISS_MARKER is 0
// and its main(), which calls
//   render(rayDirection(FOV, iResolution.xy, gl_FragCoord.xy), eye, gl_FragCoord.xy)
// and applies its own power step (under ENABLE_GAMMA_CORRECTION).

#ifndef LIB_RAYMARCH_GLSL
#define LIB_RAYMARCH_GLSL

#include "lib/precise_trig.glsl"

// ---- Compile-time options -------------------------------------------------
#ifndef CUSTOM_OPTIONS
#define ENABLE_GAMMA_CORRECTION
#define ENABLE_JELLY
#define ENABLE_REFLECTION
// #define ENABLE_REFRACTION  (not available: no pass is ever refractive)
#define ENABLE_FOG
#define ENABLE_AO
#define ENABLE_SHADOW
#define ENABLE_VIGNETTE
#endif

#ifndef VIGNETTE_FALLOFF
#define VIGNETTE_FALLOFF 1.0
#endif
#ifndef EPSILON
#define EPSILON 0.001
#endif
#ifndef MAX_REFLECTION_DEPTH
#define MAX_REFLECTION_DEPTH 5
#endif
#ifndef LIGHT1_INTENSITY
#define LIGHT1_INTENSITY vec3(1.0)
#endif
#ifndef LIGHT2_INTENSITY
#define LIGHT2_INTENSITY vec3(1.0)
#endif
#ifndef RAISE_COLORS
#define RAISE_COLORS 1
#endif
#ifndef FOG_STEP
#define FOG_STEP 1
#endif
#ifndef PRIMARY_MISS_MARKER
#define PRIMARY_MISS_MARKER 0
#endif

// ---- Constants --------------------------------------------------------------
const float MIN_DIST = 0.0;
const float MAX_DIST = 50.0;
const int MAX_MARCHING_STEPS = 200;
const float MARCHING_STEP_RATIO = 0.65;
const float FOV = 60.0;
const float SHADOW_STRENGTH = 0.8;
const float AO_FALLOFF_DIST = 1.0;
#include "lib/pi.glsl"

#if RAISE_COLORS
const vec3 color1 = pow(COLOR1, vec3(1.0 / 0.45));
const vec3 color2 = pow(COLOR2, vec3(1.0 / 0.45));
#else
const vec3 color1 = COLOR1;
const vec3 color2 = COLOR2;
#endif

const vec3 light1Intensity = LIGHT1_INTENSITY;
const vec3 light2Intensity = LIGHT2_INTENSITY;
const vec3 ambientLight = vec3(0.5);

// ---- What the pass supplies ---------------------------------------------------
float sceneSDF(vec3 p, out int renderGroup, out float renderGroupRatio, bool ignoreRefractiveObjects);
vec3 getLight2Pos();
#if !PRIMARY_MISS_MARKER
vec4 getBackground(vec2 fragCoord);
#endif

// ---- Helpers ---------------------------------------------------------------
#include "lib/rotation.glsl"
#include "lib/sdf_booleans.glsl"
#include "lib/sdf_shapes.glsl"
#include "lib/vignette.glsl"

// ---- Marching and lighting ------------------------------------------------
float shortestDistanceToSurface(vec3 ori, vec3 dir, float start, float end,
                                out int renderGroup, out float renderGroupRatio,
                                bool ignoreRefractiveObjects)
{
    float depth = start * MARCHING_STEP_RATIO;
    renderGroup = -1;
    renderGroupRatio = 0.0;
    for (int i = 0; i < MAX_MARCHING_STEPS; ++i) {
        float d = sceneSDF(ori + depth * dir, renderGroup, renderGroupRatio, ignoreRefractiveObjects);
        if (d < EPSILON)
            return depth;
        depth += d * MARCHING_STEP_RATIO;
        if (depth >= end)
            return end;
    }
    return end;
}

// A march whose group and ratio nobody reads (shadow and occlusion rays).
float shortestDistanceToSurface(vec3 ori, vec3 dir, float start, float end)
{
    int group;
    float ratio;
    return shortestDistanceToSurface(ori, dir, start, end, group, ratio, false);
}

float sceneDistance(vec3 p)
{
    int group;
    float ratio;
    return sceneSDF(p, group, ratio, false);
}

// One-sided differences, four evaluations.
vec3 estimateNormal(vec3 p)
{
    float d0 = sceneDistance(p);
    return normalize(vec3(sceneDistance(p + vec3(EPSILON, 0.0, 0.0)) - d0,
                          sceneDistance(p + vec3(0.0, EPSILON, 0.0)) - d0,
                          sceneDistance(p + vec3(0.0, 0.0, EPSILON)) - d0));
}

vec3 getLight1Pos()
{
    return vec3(8.0, 14.0, 18.0);
}

// With the surface normal N at p already known.
vec3 phongContribForLight(vec3 k_d, vec3 k_s, float alpha, vec3 p, vec3 N, vec3 eye,
                          vec3 lightPos, vec3 lightIntensity)
{
    vec3 L = normalize(lightPos - p);
    // The eye at the point itself (a reflected ray whose march stopped at
    // once) has no direction; normalize of a zero vector is undefined, so
    // the normal stands in for it.
    vec3 toEye = eye - p;
    vec3 V = dot(toEye, toEye) > 0.0 ? normalize(toEye) : N;
    vec3 R = normalize(reflect(-L, N));
    float dotLN = dot(L, N);
    float dotRV = dot(R, V);
    if (dotLN < 0.0)
        return vec3(0.0);
    if (dotRV < 0.0)
        return lightIntensity * (k_d * dotLN);
    return lightIntensity * (k_d * dotLN + k_s * pow(dotRV, alpha));
}

vec3 phongContribForLight(vec3 k_d, vec3 k_s, float alpha, vec3 p, vec3 eye,
                          vec3 lightPos, vec3 lightIntensity)
{
    return phongContribForLight(k_d, k_s, alpha, p, estimateNormal(p), eye, lightPos, lightIntensity);
}

vec3 phongIllumination(vec3 k_a, vec3 k_d, vec3 k_s, float alpha, vec3 p, vec3 N, vec3 eye)
{
    vec3 color = ambientLight * k_a;
    color += phongContribForLight(k_d, k_s, alpha, p, N, eye, getLight1Pos(), light1Intensity);
    color += phongContribForLight(k_d, k_s, alpha, p, N, eye, getLight2Pos(), light2Intensity);
    return color;
}

vec3 phongIllumination(vec3 k_a, vec3 k_d, vec3 k_s, float alpha, vec3 p, vec3 eye)
{
    return phongIllumination(k_a, k_d, k_s, alpha, p, estimateNormal(p), eye);
}

// ---- Camera -------------------------------------------------------------------
// Columns s, u, -f.
mat3 viewMatrix(vec3 eye, vec3 center, vec3 up)
{
    vec3 f = normalize(center - eye);
    vec3 s = normalize(cross(f, up));
    vec3 u = cross(s, f);
    return mat3(s, u, -f);
}

// The z term uses the full height, so FOV 60 gives a vertical field of 32.2 degrees.
vec3 rayDirection(float fieldOfView, vec2 size, vec2 fragCoord)
{
    vec2 xy = fragCoord - size / 2.0;
    float z = size.y / preciseTan(radians(fieldOfView) / 2.0);
    return normalize(vec3(xy, -z));
}

// ---- The trace ----------------------------------------------------------------
vec4 render(vec3 viewDir, vec3 eye, vec2 fragCoord)
{
    vec3 worldDir = viewMatrix(eye, vec3(0.0), vec3(0.0, 1.0, 0.0)) * viewDir;
    vec4 fragColor = vec4(0.0, 0.0, 0.0, 1.0);
    vec3 color = vec3(0.0);
    int passCount = 0;
    bool reflective = true;
    bool refractive = false;
#ifdef ENABLE_VIGNETTE
    float vignetteFactor = vignette(fragCoord, iResolution, VIGNETTE_FALLOFF);
#else
    float vignetteFactor = 1.0;
#endif

    while ((reflective || refractive) && passCount <= MAX_REFLECTION_DEPTH) {
        int renderGroup = -1;
        float renderGroupRatio = 0.0;
        float dist = shortestDistanceToSurface(eye, worldDir, MIN_DIST, MAX_DIST,
                                               renderGroup, renderGroupRatio, refractive);

        if (dist > MAX_DIST - EPSILON) {
            if (passCount == 0) {
#if PRIMARY_MISS_MARKER
                return vec4(0.0);
#else
                fragColor = getBackground(fragCoord);
#endif
            } else {
                fragColor = vec4(color, 1.0);
            }
            return fragColor * vignetteFactor;
        }

        refractive = false;
        dist -= EPSILON;
        vec3 p = eye + dist * worldDir;
        vec3 n = estimateNormal(p);

        vec3 c1 = phongIllumination(0.5 * color1, color1, vec3(1.0), 1000.0, p, n, eye);
        vec3 c2 = phongIllumination(0.5 * color2, color2, vec3(1.0), 20.0, p, n, eye);
#ifdef ENABLE_REFLECTION
        reflective = true;
#else
        reflective = false;
#endif
        vec3 blendedColor = c1 * renderGroupRatio + c2 * (1.0 - renderGroupRatio);

        if (passCount == 0)
            color = blendedColor;
        else
            color = 0.75 * color + 0.25 * blendedColor;

#if defined(ENABLE_FOG) && FOG_STEP
        color *= exp(-0.0008 * dist * dist * dist);
#endif

#ifdef ENABLE_AO
        if (passCount == 0) {
            float a = shortestDistanceToSurface(p, n, MIN_DIST, AO_FALLOFF_DIST);
            if (a < AO_FALLOFF_DIST - EPSILON)
                color *= smoothstep(0.0, 1.0, a / (AO_FALLOFF_DIST - EPSILON));
        }
#endif

#ifdef ENABLE_SHADOW
        // A shadow ray only asks whether something lies closer than the
        // light. The march's depth only grows, so once it passes the light
        // (or MAX_DIST) any later hit could not count: it stops there.
        vec3 toLight1 = getLight1Pos() - p;
        float len1 = length(toLight1);
        if (shortestDistanceToSurface(p, toLight1 / len1, MIN_DIST, min(len1, MAX_DIST)) < len1)
            color *= SHADOW_STRENGTH;
        vec3 toLight2 = getLight2Pos() - p;
        float len2 = length(toLight2);
        if (shortestDistanceToSurface(p, toLight2 / len2, MIN_DIST, min(len2, MAX_DIST)) < len2)
            color *= SHADOW_STRENGTH;
#endif

        eye = p;
        worldDir = reflect(worldDir, n);
        passCount += 1;
    }

    return vec4(color * vignetteFactor, 1.0);
}

#endif  // LIB_RAYMARCH_GLSL
