// Rotations of points:
//   vec3 rotate(vec3 pos, float x, float y, float z)
//       the point expressed in a frame turned by the three angles (radians),
//       z first; a shape evaluated at rotate(p, x, y, z) stands turned by
//       Rz(z)*Ry(y)*Rx(x).
//   vec3 rotateBySines(vec3 pos, vec3 s, vec3 c)
//       the same turn with the angles' sines s and cosines c already taken
//       (s = sin(vec3(x, y, z)), c = cos(vec3(x, y, z))): for angles that do
//       not change from point to point.
//   vec2 rotate2D(vec2 e, float a)
//       the pair (e.x, e.y) turned counter-clockwise by a: the point itself
//       turns, the opposite sense of rotate()'s frame turn.
//   vec2 rotate2DBySines(vec2 e, vec2 cs)
//       the same turn with cs = vec2(cos(a), sin(a)) already taken.
// Nothing has to be defined before the include.
#ifndef LIB_ROTATION_GLSL
#define LIB_ROTATION_GLSL

#include "lib/precise_trig.glsl"

vec3 rotateBySines(vec3 pos, vec3 s, vec3 c)
{
    vec3 p1 = vec3(c.z * pos.x + s.z * pos.y, -s.z * pos.x + c.z * pos.y, pos.z);
    vec3 p2 = vec3(c.y * p1.x - s.y * p1.z, p1.y, s.y * p1.x + c.y * p1.z);
    return vec3(p2.x, c.x * p2.y + s.x * p2.z, -s.x * p2.y + c.x * p2.z);
}

vec3 rotate(vec3 pos, float x, float y, float z)
{
    vec3 angles = vec3(x, y, z);
    return rotateBySines(pos, preciseSin(angles), preciseCos(angles));
}

vec2 rotate2DBySines(vec2 e, vec2 cs)
{
    return vec2(e.x * cs.x - e.y * cs.y, e.x * cs.y + e.y * cs.x);
}

vec2 rotate2D(vec2 e, float a)
{
    return rotate2DBySines(e, vec2(preciseCos(a), preciseSin(a)));
}

#endif  // LIB_ROTATION_GLSL
