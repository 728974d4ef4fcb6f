#version 330 core
// Scene 2: a lattice of blue mirror cubes that zooms without end. A centre
// cube sits inside four shells of 26 cubes, each shell three times the size
// of the one inside it. The cluster grows threefold every 4 seconds and then
// starts over from a configuration that looks the same, while the camera
// circles it. Each ray follows up to three mirror bounces; the first hit's
// distance sets a strong fog, and rays that miss everything are black.
#include "lib/interface.glsl"
#include "lib/precise_trig.glsl"
#include "lib/sdf_shapes.glsl"

const int MAX_STEPS = 100;              // iterations of one march
const float MAX_DIST = 400.0;           // a march past this has escaped
const float SURF_DIST = 0.001;          // a march stops below this bound
const int ZOOM_LAYERS = 4;              // shells around the centre cube
const vec3 BG_COLOR = vec3(0.0);        // pixels whose first ray escapes
const vec3 BASE_COLOR = vec3(0.3, 0.6, 1.0);
const int CUBE_OFFSET_COUNT = 26;       // cubes of one shell: the 3x3x3 fold without its centre
const float EPSILON = 0.0025;           // every march result is shortened by this
const int MAX_REFLECTION_DEPTH = 3;     // bounces after the first hit

// The centre cube's edge, and each shell's cube edge, cell pitch and the
// pitch's reciprocal: they depend on the zoom phase alone, and setShells()
// works them out once.
float centreEdge = 1.0;
float shellEdge[ZOOM_LAYERS];
float shellPitch[ZOOM_LAYERS];
float shellInversePitch[ZOOM_LAYERS];

// Folds space onto the 3x3x3 block of cells of the given pitch around the
// origin; points outside the block are measured from its nearest outer cell.
// A point half-way between two cells (every pixel's ray starts on one at
// t = 0) folds into either with the same distance, the fold being symmetric;
// roundEven, not round, makes the choice the same on every implementation.
vec3 foldClamped(vec3 p, float pitch, float inversePitch)
{
    return p - pitch * clamp(roundEven(p * inversePitch), -1.0, 1.0);
}

// Shell j: CUBE_OFFSET_COUNT cubes of edge `edge` on a pitch that opens with
// the zoom phase, (1 + k + j) edges; the cube of the centre cell is cut away
// by a 10 % larger one. Each shell's cubes are three times the size of the
// one inside it, the first shell's as large as the centre cube.
void setShells(float k)
{
    centreEdge = mix(1.0, 3.0, k);
    float edge = centreEdge;
    for (int j = 0; j < ZOOM_LAYERS; ++j) {
        shellEdge[j] = edge;
        shellPitch[j] = (1.0 + k + float(j)) * edge;
        shellInversePitch[j] = 1.0 / shellPitch[j];
        edge *= 3.0;
    }
}

float sdShell(vec3 p, int j)
{
    float edge = shellEdge[j];
    return max(sdfCube(foldClamped(p, shellPitch[j], shellInversePitch[j]), edge), -sdfCube(p, 1.1 * edge));
}

float sceneDistance(vec3 p)
{
    float d = sdfCube(p, centreEdge);
    for (int j = 0; j < ZOOM_LAYERS; ++j)
        d = min(d, sdShell(p, j));
    return d;
}

#include "lib/origin_camera_ray.glsl"
#include "lib/scene_normal.glsl"
#include "lib/wrap_light.glsl"
#include "lib/fog_factor.glsl"

// Distance along the ray to the surface; the last step is included, and a
// march that runs out of iterations returns the distance it reached.
float march(vec3 origin, vec3 dir)
{
    float dist = 0.0;
    for (int i = 0; i < MAX_STEPS; ++i) {
        float h = sceneDistance(origin + dist * dir);
        dist += h;
        if (dist > MAX_DIST || abs(h) < SURF_DIST)
            break;
    }
    return dist;
}

void main()
{
    float tau = 0.25 * iTime;
    float m = mod(tau, 1.0);
    // Zoom phase k of this frame, 0 to 1 over each 4-second cycle.
    setShells((2.0 * m * m + 3.0 * m) / 5.0);

    // The camera circles the z axis at a third of the zoom's turn rate.
    float angle = tau / 1.5;
    float c = preciseCos(angle);
    float s = preciseSin(angle);
    vec3 eye = vec3(9.0 * c - 6.0 * s, 9.0 * s + 6.0 * c, -3.0);

    vec3 origin = eye;
    vec3 dir = originCameraRay(eye, 1.0, gl_FragCoord.xy);
    vec3 col = vec3(0.0);
    float firstHit = 0.0;
    for (int pass = 0; pass <= MAX_REFLECTION_DEPTH; ++pass) {
        float dist = march(origin, dir) - EPSILON;
        if (pass == 0)
            firstHit = dist;
        if (dist > MAX_DIST - EPSILON) {
            if (pass == 0) {
                fragColor = vec4(BG_COLOR, 1.0);
                return;
            }
            break;   // an escaped bounce adds nothing
        }
        vec3 hit = origin + dist * dir;
        vec3 n = sceneNormal(hit);
        vec3 shade = wrapLight(n) * BASE_COLOR;
        col = pass == 0 ? shade : (10.0 * col + shade) / 11.0;
        origin = hit;
        dir = reflect(dir, n);
    }

    col *= clamp(exp(-0.0008 * firstHit * firstHit * firstHit), 0.02, 1.0);
    col *= fogFactor(firstHit);
    col *= 2.5;
    col = pow(col, vec3(0.4545));
    fragColor = vec4(col, 1.0);
}
