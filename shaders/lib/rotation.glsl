// Rotations of points:
//   vec3 rotate(vec3 pos, float x, float y, float z)
//       the point expressed in a frame turned by the three angles (radians),
//       z first; a shape evaluated at rotate(p, x, y, z) stands turned by
//       Rz(z)*Ry(y)*Rx(x).
//   vec2 rotate2D(vec2 e, float a)
//       the pair (e.x, e.y) turned counter-clockwise by a: the point itself
//       turns, the opposite sense of rotate()'s frame turn.
// Nothing has to be defined before the include.
#ifndef LIB_ROTATION_GLSL
#define LIB_ROTATION_GLSL

vec3 rotate(vec3 pos, float x, float y, float z)
{
    float sx = sin(x), cx = cos(x);
    float sy = sin(y), cy = cos(y);
    float sz = sin(z), cz = cos(z);
    vec3 p1 = vec3(cz * pos.x + sz * pos.y, -sz * pos.x + cz * pos.y, pos.z);
    vec3 p2 = vec3(cy * p1.x - sy * p1.z, p1.y, sy * p1.x + cy * p1.z);
    return vec3(p2.x, cx * p2.y + sx * p2.z, -sx * p2.y + cx * p2.z);
}

vec2 rotate2D(vec2 e, float a)
{
    float c = cos(a);
    float s = sin(a);
    return vec2(e.x * c - e.y * s, e.x * s + e.y * c);
}

#endif  // LIB_ROTATION_GLSL
