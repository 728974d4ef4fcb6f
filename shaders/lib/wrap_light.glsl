// Wrapped (half-Lambert) lighting from a fixed direction:
//   float wrapLight(vec3 n)
//       0.5 * dot(n, light) + 0.5 for the unit light direction along
//       (1, 2, 3): 1 facing the light, 0 facing away.
// Nothing has to be defined before the include.
#ifndef LIB_WRAP_LIGHT_GLSL
#define LIB_WRAP_LIGHT_GLSL

float wrapLight(vec3 n)
{
    return 0.5 * dot(n, normalize(vec3(1.0, 2.0, 3.0))) + 0.5;
}

#endif  // LIB_WRAP_LIGHT_GLSL
