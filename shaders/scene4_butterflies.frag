#version 330 core
// Scene 4: two flapping butterflies, red with teal and orange with purple,
// circle each other on opposite sides of a winding flight path, each trailing
// a flat ribbon striped in its two colours. Four thin dark-blue poles twist
// slowly along the flight direction against a bright blue background. The
// camera circles with a very wide lens that narrows after 10 seconds; the
// picture fades in from white over the first 3 seconds.
#include "lib/interface.glsl"
#include "lib/precise_trig.glsl"
#include "lib/rotation.glsl"
#include "lib/sdf_shapes.glsl"
#include "lib/vignette.glsl"
#include "lib/fades.glsl"

const int MAX_STEPS = 200;              // iterations of the march
const float MAX_DIST = 150.0;           // march limit; half length of ribbons and poles
const float SURF_DIST = 0.001;          // the march stops below this bound
const float STEP_FACTOR = 0.45;         // length of the marched ray direction
const float FLUTTER_FREQ = 35.0;        // wing beat, radians per second
#define ENABLE_VIGNETTE
const float VIGNETTE_FALLOFF = 1.5;

const int BUTTERFLY_1_COLORINDEX_1 = 0;
const int BUTTERFLY_1_COLORINDEX_2 = 1;
const int BUTTERFLY_2_COLORINDEX_1 = 2;
const int BUTTERFLY_2_COLORINDEX_2 = 3;
const int BG_1_COLORINDEX = 4;

const vec3 COLOR_RED = vec3(210.0, 0.0, 70.0) / 255.0;
const vec3 COLOR_TEAL = vec3(0.0, 175.0, 210.0) / 255.0;
const vec3 COLOR_ORANGE = vec3(210.0, 140.0, 0.0) / 255.0;
const vec3 COLOR_PURPLE = vec3(128.0, 0.0, 255.0) / 255.0;
const vec3 BUTTERFLY_1_COLOR_1 = COLOR_RED;
const vec3 BUTTERFLY_1_COLOR_2 = COLOR_TEAL;
const vec3 BUTTERFLY_2_COLOR_1 = COLOR_ORANGE;
const vec3 BUTTERFLY_2_COLOR_2 = COLOR_PURPLE;
const vec3 BG_1_COLOR = vec3(0.1, 0.2, 0.5);
const vec3 BACKGROUND_COLOR = vec3(0.1, 0.2, 1.0);   // rays that hit nothing

// Flight clock: 52.4 when the scene starts, 5 units a second.
float t = 0.0;

// What does not depend on the point, set once by main() before the march.
// Wing beat: cosine and sine of the fore and hind wings' turn angles.
vec2 foreWingTurn = vec2(1.0, 0.0);
vec2 hindWingTurn = vec2(1.0, 0.0);
// The butterflies' flight frame (both share it: each one's offset from the
// point cancels out of the heading), and where the path puts their centres.
vec3 flightSide = vec3(1.0, 0.0, 0.0);
vec3 flightUp = vec3(0.0, 1.0, 0.0);
vec3 flightForward = vec3(0.0, 0.0, 1.0);
vec3 flightCentre = vec3(0.0);

// Wing outline: the wing ellipsoid with a fatter, smaller one cut out.
float sdWingRim(vec3 w, vec3 outer, vec3 hole)
{
    return max(sdfEllipsoid(w, outer), -sdfEllipsoid(w, hole));
}

// The feelers' and wings' fixed turns as (cos, sin): constants, which the
// shader compiler folds, so that no step of the march pays for them.
const vec2 FEELER_TURN = vec2(cos(-0.2), sin(-0.2));
const vec2 FORE_WING_TURN = vec2(cos(0.7), sin(0.7));
const vec2 HIND_WING_TURN = vec2(cos(-0.7), sin(-0.7));

// One butterfly in its own frame (body along z, head towards -z): the distance
// and the part hit, 0 for the frame (body, feelers, rims, spars), 1 for a wing
// patch.
vec2 butterfly(vec3 q)
{
    q.x = abs(q.x);
    vec3 m1 = q;
    m1.xy = rotate2DBySines(q.xy, foreWingTurn);
    vec3 m2 = q;
    m2.xy = rotate2DBySines(q.xy, hindWingTurn);

    float body = sdfEllipsoid(q + vec3(0.0, 0.0, 0.1), vec3(0.15, 0.15, 0.6));

    vec3 f = q;
    f.xz = rotate2DBySines(q.xz, FEELER_TURN);
    float feeler = sdfEllipsoid(f + vec3(0.1, 0.0, 1.0), vec3(0.05, 0.05, 0.5));

    vec3 w1 = m1 + vec3(-0.9, 0.0, 0.7);
    w1.xz = rotate2DBySines(w1.xz, FORE_WING_TURN);
    float foreRim = sdWingRim(w1, vec3(1.0, 0.1, 0.5), vec3(0.75, 0.375, 0.375));
    float forePatch = sdfEllipsoid(w1, vec3(0.5, 0.05, 0.25));
    vec3 s1 = m1 + vec3(-0.475, 0.0, 0.35);
    s1.xz = rotate2DBySines(s1.xz, FORE_WING_TURN);
    float foreSpar = sdfEllipsoid(s1, vec3(0.75, 0.1875, 0.075));

    vec3 w2 = m2 + vec3(-0.7, 0.0, -0.5);
    w2.xz = rotate2DBySines(w2.xz, HIND_WING_TURN);
    float hindRim = sdWingRim(w2, vec3(0.75, 0.075, 0.375), vec3(0.5625, 0.28125, 0.28125));
    float hindPatch = sdfEllipsoid(w2, vec3(0.35, 0.035, 0.175));
    vec3 s2 = m2 + vec3(-0.4, 0.0, -0.25);
    s2.xz = rotate2DBySines(s2.xz, HIND_WING_TURN);
    float hindSpar = sdfEllipsoid(s2, vec3(0.5, 0.125, 0.05));

    float frameDist = min(min(min(body, feeler), min(foreRim, foreSpar)), min(hindRim, hindSpar));
    float patchDist = min(forePatch, hindPatch);
    return frameDist < patchDist ? vec2(frameDist, 0.0) : vec2(patchDist, 1.0);
}

// Sideways offset of the winding flight path at path time lambda.
vec2 flightPath(float lambda)
{
    return vec2(preciseSin(lambda) - preciseSin(0.834 * lambda) - preciseSin(0.255 * lambda)
                    - preciseSin(0.184 * lambda) - preciseSin(1.179 * lambda) + preciseSin(0.346 * lambda),
                preciseCos(lambda) - preciseCos(0.345 * lambda) - preciseCos(0.598 * lambda)
                    - preciseCos(0.253 * lambda) - preciseCos(1.179 * lambda) + preciseCos(0.346 * lambda));
}

// The flight frame at the current flight clock: headed along the path from
// path(-t) to path(-t - 0.1) and rolled into its turns. A butterfly's centre
// is where p + path(-t - 0.1) vanishes.
void setFlightFrame()
{
    vec2 from = flightPath(-t);
    vec2 to = flightPath(-t - 0.1);
    flightCentre = vec3(to, 0.0);
    flightForward = normalize(vec3(to - from, 0.1));
    float roll = 5.0 * (from.x - to.x);
    flightSide = normalize(cross(flightForward, vec3(preciseSin(roll), preciseCos(roll), 0.0)));
    flightUp = normalize(cross(flightSide, flightForward));
}

// A butterfly flying along the path in the flight frame.
vec2 placedButterfly(vec3 p)
{
    vec3 b = p + flightCentre;
    return butterfly(vec3(dot(b, flightSide), dot(b, flightUp), dot(b, flightForward)));
}

// Ribbon trailing a butterfly: a flat band from z = 0 to 300 whose centre at
// depth z follows the path at the earlier flight time t - z.
float sdRibbon(vec3 p)
{
    return sdfBox(p - vec3(0.0, 0.0, MAX_DIST), vec3(0.2, 0.025, MAX_DIST));
}

// Distance bound and colour index of the nearest object.
vec2 sceneSDF(vec3 p)
{
    float g = p.z - t;
    vec3 helix = 2.0 * vec3(preciseSin(0.407 * g), preciseCos(0.407 * g), 0.0);
    vec3 trail = p + vec3(flightPath(g), 0.0);
    bool firstStripe = mod(p.z, 1.0) < 0.5;

    vec2 bf1 = placedButterfly(p - helix);
    float d1 = bf1.x;
    int i1 = bf1.y == 0.0 ? BUTTERFLY_1_COLORINDEX_1 : BUTTERFLY_1_COLORINDEX_2;
    float r1 = sdRibbon(trail - helix);
    if (r1 < d1) {
        d1 = r1;
        i1 = firstStripe ? BUTTERFLY_1_COLORINDEX_1 : BUTTERFLY_1_COLORINDEX_2;
    }

    vec2 bf2 = placedButterfly(p + helix);
    float d2 = bf2.x;
    int i2 = bf2.y == 0.0 ? BUTTERFLY_2_COLORINDEX_1 : BUTTERFLY_2_COLORINDEX_2;
    float r2 = sdRibbon(trail + helix);
    if (r2 < d2) {
        d2 = r2;
        i2 = firstStripe ? BUTTERFLY_2_COLORINDEX_1 : BUTTERFLY_2_COLORINDEX_2;
    }

    if (d1 < d2)
        return vec2(d1, float(i1));

    // Four poles at (+-5, +-5) sliding towards +z and twisting ever more
    // tightly. They are mirror images of each other, and the nearest is the
    // one in the point's quadrant: one box at the folded point gives the
    // same distance as the four.
    vec3 u = vec3(p.xy, p.z - 4.0 * iTime);
    u.xy = abs(rotate2D(u.xy, u.z * iTime * 0.01));
    float dB = sdfBox(u - vec3(5.0, 5.0, -75.0), vec3(0.2, 0.2, MAX_DIST));
    if (d2 < dB)
        return vec2(d2, float(i2));
    return vec2(dB, float(BG_1_COLORINDEX));
}

float sceneDistance(vec3 p)
{
    return sceneSDF(p).x;
}

#include "lib/origin_camera_ray.glsl"
#include "lib/scene_normal.glsl"
#include "lib/wrap_light.glsl"
#include "lib/fog_factor.glsl"

vec3 indexColor(int index)
{
    if (index == BUTTERFLY_1_COLORINDEX_1) return BUTTERFLY_1_COLOR_1;
    if (index == BUTTERFLY_1_COLORINDEX_2) return BUTTERFLY_1_COLOR_2;
    if (index == BUTTERFLY_2_COLORINDEX_1) return BUTTERFLY_2_COLOR_1;
    if (index == BUTTERFLY_2_COLORINDEX_2) return BUTTERFLY_2_COLOR_2;
    return BG_1_COLOR;
}

void main()
{
    t = iTime * 5.0 + 52.4;
    float beat = FLUTTER_FREQ * iTime;
    foreWingTurn = vec2(preciseCos(preciseSin(beat)), preciseSin(preciseSin(beat)));
    hindWingTurn = vec2(preciseCos(-preciseCos(beat)), preciseSin(-preciseCos(beat)));
    setFlightFrame();

    // The camera circles at radius 6 in the plane y = 0; the lens narrows
    // after 10 seconds (no upper clamp).
    float alpha = (-iTime - 34.5) * 0.1 + 1.25;
    vec3 eye = vec3(6.0 * preciseSin(alpha), 0.0, -6.0 * preciseCos(alpha));
    float zoom = iTime <= 10.0 ? 0.125 : mix(0.125, 0.25, (iTime - 10.0) / 5.0);
    vec3 dir = originCameraRay(eye, zoom, gl_FragCoord.xy) * STEP_FACTOR;

    float s = 0.0;
    int index = 0;
    for (int i = 0; i < MAX_STEPS; ++i) {
        vec2 h = sceneSDF(eye + s * dir);
        index = int(h.y);
        s += 0.6 * h.x;
        if (s > MAX_DIST || abs(h.x) < SURF_DIST)
            break;
    }

    vec3 col;
    if (s < MAX_DIST) {
        vec3 hit = eye + s * dir;
        col = indexColor(index) * wrapLight(sceneNormal(hit));
    } else {
        col = BACKGROUND_COLOR;
    }

    col = clamp(1.5 * col, 0.0, 1.0);
    col *= fogFactor(s);
#ifdef ENABLE_VIGNETTE
    col *= vignette(gl_FragCoord.xy, iResolution, VIGNETTE_FALLOFF);
#endif
    col = pow(col, vec3(0.4545));

    col = fadeFrom(vec3(1.0), col, iTime, 3.0);
    col = fadeTo(col, vec3(1.0), iTime, 35.0, 5.0);
    fragColor = vec4(col, 1.0);
}
