// Distance fog:
//   float fogFactor(float dist)
//       exp(-0.00008 * dist^2), never below 0.02; multiply the colour by it.
// Nothing has to be defined before the include.
#ifndef LIB_FOG_FACTOR_GLSL
#define LIB_FOG_FACTOR_GLSL

float fogFactor(float dist)
{
    return clamp(exp(-0.00008 * dist * dist), 0.02, 1.0);
}

#endif  // LIB_FOG_FACTOR_GLSL
