#version 330 core
// Scene 8 textured cube: ray-casts a cube of edge 1 spinning about a tilted
// axis at the origin, seen by a camera circling it in the plane y = 0 while
// moving in and out. Each pair of opposite faces shows one wave layer painted
// earlier in the frame; rays that miss the cube are black. No lighting.
#include "lib/interface.glsl"
#include "lib/precise_trig.glsl"
#include "lib/scene8_clock.glsl"

uniform sampler2D iChannelC0;  // red wave layer (render target A): the x faces
uniform sampler2D iChannelC1;  // blue wave layer (render target C): the y faces
uniform sampler2D iChannelC2;  // purple-green wave layer (render target D): the z faces

const float MAX_DIST = 10000.0;
const float FOCAL_LENGTH = 2.0;
const vec3 BOX_HALF_EXTENT = vec3(0.5);
const float MIN_DIRECTION = 1e-20;  // smallest ray direction component in the slab test
const vec3 SPIN_AXIS = normalize(vec3(1.0, 1.0, 0.0));

// Rotation by -angle about the unit axis (the transpose of the usual
// rotation by +angle): about z by 90 degrees it takes (1, 0, 0) to (0, -1, 0).
mat4 rotationAxisAngle(vec3 axis, float angle)
{
    float s = preciseSin(angle);
    float c = preciseCos(angle);
    float k = 1.0 - c;
    // mat4() takes columns; these are the matrix's rows, hence the transpose.
    return transpose(mat4(
        axis.x * axis.x * k + c, axis.x * axis.y * k + axis.z * s, axis.x * axis.z * k - axis.y * s, 0.0,
        axis.y * axis.x * k - axis.z * s, axis.y * axis.y * k + c, axis.y * axis.z * k + axis.x * s, 0.0,
        axis.z * axis.x * k + axis.y * s, axis.z * axis.y * k - axis.x * s, axis.z * axis.z * k + c, 0.0,
        0.0, 0.0, 0.0, 1.0));
}

// Slab test of a ray against a box given by its transforms and half-extents.
// Returns (entry distance, entry normal in world space), or vec4(-1) on a
// miss. Where two or three slabs tie for the entry, their normals add up.
vec4 boxIntersect(vec3 ro, vec3 rd, mat4 worldToBox, mat4 boxToWorld, vec3 halfExtent)
{
    vec3 o = (worldToBox * vec4(ro, 1.0)).xyz;
    vec3 d = (worldToBox * vec4(rd, 0.0)).xyz;

    // A zero component would make its reciprocal infinite and a slab
    // distance below infinity minus infinity; min and max of NaN are
    // undefined, so hit or miss would be arbitrary. A tiny component of the
    // same sign in its place keeps every distance finite (the reciprocal,
    // 1e20, puts that slab's bounds far beyond the scene) and the test exact.
    vec3 nonZeroD = mix(d, mix(vec3(MIN_DIRECTION), vec3(-MIN_DIRECTION), lessThan(d, vec3(0.0))),
                        lessThan(abs(d), vec3(MIN_DIRECTION)));
    vec3 m = 1.0 / nonZeroD;
    vec3 n = m * o;
    vec3 k = abs(m) * halfExtent;
    vec3 t1 = -n - k;
    vec3 t2 = -n + k;
    float tN = max(max(t1.x, t1.y), t1.z);
    float tF = min(min(t2.x, t2.y), t2.z);
    if (tN > tF || tF < 0.0)
        return vec4(-1.0);

    // step(a, b) is 1 where b >= a: an axis is an entry axis when its t1 is
    // at least both others.
    vec3 normal = -sign(d) * step(t1.yzx, t1.xyz) * step(t1.zxy, t1.xyz);
    return vec4(tN, (boxToWorld * vec4(normal, 0.0)).xyz);
}

// Colour of the box-space point q on the faces with box-space normal g: each
// face pair shows its layer, weighted by the normal's component.
vec3 faceColor(vec3 q, vec3 g)
{
    return abs(g.x) * texture(iChannelC0, q.yz + 0.5).rgb
         + abs(g.y) * texture(iChannelC1, q.zx + 0.5).rgb
         + abs(g.z) * texture(iChannelC2, q.xy + 0.5).rgb;
}

void mainImage(out vec4 color, in vec2 fragCoord)
{
    float t = scene8Clock();
    vec2 p = (2.0 * fragCoord - iResolution.xy) / iResolution.y;

    // Camera circling the origin in the plane y = 0, breathing in and out.
    float azimuth = 0.4 * t;
    float camDistance = 1.35 + 0.5 * preciseCos(0.5 * t);
    vec3 ro = vec3(camDistance * preciseCos(azimuth), 0.0, camDistance * preciseSin(azimuth));
    vec3 forward = normalize(-ro);
    vec3 right = normalize(cross(forward, vec3(0.0, 1.0, 0.0)));
    vec3 up = normalize(cross(right, forward));
    vec3 rd = normalize(p.x * right + p.y * up + FOCAL_LENGTH * forward);

    mat4 boxToWorld = rotationAxisAngle(SPIN_AXIS, t);
    mat4 worldToBox = inverse(boxToWorld);

    float dist = MAX_DIST;
    vec3 normal = vec3(0.0);
    vec4 hit = boxIntersect(ro, rd, worldToBox, boxToWorld, BOX_HALF_EXTENT);
    if (hit.x > 0.0 && hit.x < MAX_DIST) {
        dist = hit.x;
        normal = hit.yzw;
    }

    // A miss keeps a zero normal and so comes out black.
    vec3 q = (worldToBox * vec4(ro + dist * rd, 1.0)).xyz;
    vec3 g = (worldToBox * vec4(normal, 0.0)).xyz;
    color = vec4(faceColor(q, g), 1.0);
}

void main()
{
    mainImage(fragColor, gl_FragCoord.xy);
}
