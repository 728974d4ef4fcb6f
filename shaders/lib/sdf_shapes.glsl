// Signed distances (or distance bounds) of basic shapes centred at the origin:
//   float sdfBox(vec3 p, vec3 b)            box with half-extents b
//   float sdfCube(vec3 p, float edge)       cube of full edge length edge
//   float sdfCappedCylinder(vec3 p, float h, float r)
//       cylinder around the y axis with half-height h and radius r
//   float sdfEllipsoid(vec3 p, vec3 r)
//       distance bound of an ellipsoid with radii r; at its exact centre the
//       bound divides zero by zero, a large value (1e10) stands in there
//   float sdfInfiniteCross(vec3 p, float s)
//       union of three infinite square bars of half-width s along the axes
// Nothing has to be defined before the include.
#ifndef LIB_SDF_SHAPES_GLSL
#define LIB_SDF_SHAPES_GLSL

float sdfBox(vec3 p, vec3 b)
{
    vec3 q = abs(p) - b;
    return length(max(q, 0.0)) + min(max(q.x, max(q.y, q.z)), 0.0);
}

float sdfCube(vec3 p, float edge)
{
    return sdfBox(p, vec3(0.5 * edge));
}

float sdfCappedCylinder(vec3 p, float h, float r)
{
    vec2 d = vec2(length(p.xz) - r, abs(p.y) - h);
    return min(max(d.x, d.y), 0.0) + length(max(d, 0.0));
}

float sdfEllipsoid(vec3 p, vec3 r)
{
    // Multiplied by the reciprocal radii rather than divided by the radii:
    // with constant radii the reciprocals are constants too, and a division
    // costs the software driver several multiplications.
    vec3 inverse = 1.0 / r;
    float k0 = length(p * inverse);
    float k1 = length(p * (inverse * inverse));
    return k1 > 0.0 ? k0 * (k0 - 1.0) / k1 : 1e10;
}

float sdfInfiniteCross(vec3 p, float s)
{
    vec3 a = abs(p);
    vec3 b = max(a, a.yzx);
    return min(b.x, min(b.y, b.z)) - s;
}

#endif  // LIB_SDF_SHAPES_GLSL
