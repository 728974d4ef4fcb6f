// The flowing coordinate warp behind the backgrounds of scenes 3 and 5:
//   vec2 warpBackgroundCoord(vec2 fragCoord)
//       the warped (u, v) of the pixel at time iTime; the pass maps it to a
//       colour of its own.
// Include "lib/interface.glsl" first (iResolution, iTime).
#ifndef LIB_BACKGROUND_WARP_GLSL
#define LIB_BACKGROUND_WARP_GLSL

#include "lib/precise_trig.glsl"

vec2 warpBackgroundCoord(vec2 fragCoord)
{
    vec2 w = fragCoord / iResolution.xy;
    float t = iTime;
    float a1 = 5.1823 * ((w.x + 0.07365 * t) * 1.836 + (w.y + 0.8434 * t) * 0.354);
    float a2 = 4.2846 * ((w.x + 0.08635 * t) * 1.5836 + (w.y + 0.9316 * t) * 0.7354);
    float a3 = 3.3741 * ((w.x + 0.06734 * t) * 1.5436 + (w.y + 0.8904 * t) * 0.9785);
    w.x += 0.25 * (preciseSin(a1) + preciseSin(a2) + preciseSin(a3));
    w.y += 0.125 * (preciseCos(a1) + preciseCos(a2) + preciseCos(a3));
    w.x += 0.125 * preciseSin(4.7364 * (w.x + 0.335 * preciseSin(0.6345 * t)));
    w.y += 0.125 * preciseSin(9.3457 * (w.x + 0.1535 * preciseSin(0.2846 * t)));
    return w;
}

#endif  // LIB_BACKGROUND_WARP_GLSL
