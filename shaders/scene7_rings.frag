#version 330 core
// Orbiting rings: two sets of concentric rings whose centres circle the
// middle of the screen. The first set gives a pink sawtooth that flows
// outwards; the second cuts the screen into bands where that sawtooth shows
// inverted as grey. A horizontal sine wobble bends the whole field.
#include "lib/interface.glsl"
#include "lib/precise_trig.glsl"

const float ORBIT_RADIUS = 0.2;
const float RING_SPACING = 0.05;

// The centre of a ring set at orbit angle `angle` (0 straight above the
// middle, counter-clockwise).
vec2 orbitCentre(float angle)
{
    return ORBIT_RADIUS * vec2(-preciseSin(angle), preciseCos(angle));
}

void main()
{
    vec2 fragCoord = gl_FragCoord.xy;
    float t = iTime + 2.0;

    vec2 u;
    u.x = fragCoord.x / iResolution.x - 0.5;
    u.y = (fragCoord.y / iResolution.y - 0.5) * iResolution.y / iResolution.x;
    u.x += 0.1 * preciseSin(t + u.y * (8.0 * preciseCos(t) + 8.0));

    float angle1 = 2.0 * t;
    float shade = mod(length(u - orbitCentre(angle1)) - 0.2 * angle1, RING_SPACING) * 20.0;
    vec3 q = shade * vec3(1.0, 0.8, 0.9);

    float angle2 = angle1 / 0.8;
    float band = mod(length(u - orbitCentre(angle2)), RING_SPACING) * 20.0;

    vec3 colour = 1.0 - band > 0.5 ? vec3(1.0 - q.r) : q;
    fragColor = vec4(colour, 1.0);
}
