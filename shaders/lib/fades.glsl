// Fades of a whole picture over time:
//   vec3 fadeFrom(vec3 start, vec3 color, float t, float duration)
//       before t = duration: the mix from the colour start (at t = 0) to
//       color; from then on color itself.
//   vec3 fadeTo(vec3 color, vec3 end, float t, float begin, float duration)
//       after t = begin: the mix from color to the colour end, reached at
//       t = begin + duration (no clamp past it); until then color itself.
// E.g. fadeFrom(vec3(1.0), col, iTime, 3.0) rises out of white over 3 s.
// Nothing has to be defined before the include.
#ifndef LIB_FADES_GLSL
#define LIB_FADES_GLSL

vec3 fadeFrom(vec3 start, vec3 color, float t, float duration)
{
    if (t < duration)
        return mix(start, color, t / duration);
    return color;
}

vec3 fadeTo(vec3 color, vec3 end, float t, float begin, float duration)
{
    if (t > begin)
        return mix(color, end, (t - begin) / duration);
    return color;
}

#endif  // LIB_FADES_GLSL
