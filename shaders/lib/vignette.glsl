// Radial vignette:
//   float vignette(vec2 fragCoord, vec3 resolution, float falloff)
//       1 / (1 + r^2)^2, where r is the distance from the screen centre in
//       units of half the frame height, times falloff: 1 at the centre,
//       darker outwards (0.25 at the top edge for falloff 1). Multiply the
//       colour by it.
// Nothing has to be defined before the include (the resolution is a
// parameter: pass iResolution).
#ifndef LIB_VIGNETTE_GLSL
#define LIB_VIGNETTE_GLSL

float vignette(vec2 fragCoord, vec3 resolution, float falloff)
{
    vec2 uv = fragCoord / resolution.xy;
    vec2 q = (uv - 0.5) * vec2(resolution.x / resolution.y, 1.0) * 2.0;
    float r = length(q) * falloff;
    float w = r * r + 1.0;
    return 1.0 / (w * w);
}

#endif  // LIB_VIGNETTE_GLSL
