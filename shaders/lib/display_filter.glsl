// Coarse colour display filter: redraws a finished picture as if shown on a
// display with large cells, horizontally offset colour channels, a lift, a
// three-column sub-pixel mask, a glow towards white around a fixed point, a
// vignette and the power 1/2.2.
//
// Interface for an including pass:
//   - include "lib/interface.glsl" first (iResolution is not read here: the
//     resolution is a parameter, pass iResolution);
//   - call  vec4 displayFilter(sampler2D source, vec2 fragCoord, vec3 resolution,
//                              float glowStrength)
//     with the pixel-centre coordinate (gl_FragCoord.xy), the source picture
//     (a clamp-to-edge, linearly filtered render target) and the pass's glow
//     strength (e.g. 0.2075 in scene 1 pass B, 0.075 in scene 8). It returns
//     the finished colour with alpha 1 (already raised to 1/2.2).
//   - nothing has to be defined before the include; the constants below are
//     the same for every pass that uses the filter.
#ifndef LIB_DISPLAY_FILTER_GLSL
#define LIB_DISPLAY_FILTER_GLSL

const float DISPLAY_CELL_WIDTH = 0.00625;     // of the texture width: 12 px
const float DISPLAY_CELL_HEIGHT = 0.01;       // of the texture height: 10.8 px
const float DISPLAY_CHANNEL_OFFSET = 0.0075;  // of the texture width: 14.4 px
const float DISPLAY_LIFT = 0.05;
const float DISPLAY_MASK_DIMMING = 0.125;
const float DISPLAY_GAMMA = 1.0 / 2.2;

vec4 displayFilter(sampler2D source, vec2 fragCoord, vec3 resolution, float glowStrength)
{
    // Cell snap: every pixel of a cell reads at the cell's lower-left corner.
    vec2 n = fragCoord / resolution.xy;
    n.x -= mod(n.x, DISPLAY_CELL_WIDTH);
    n.y -= mod(n.y, DISPLAY_CELL_HEIGHT);

    // Channels read at horizontally offset places, at the source's one level:
    // a pass may call this where neighbouring pixels took different branches
    // (scene 1's outside its circle), where implicit derivatives are undefined.
    vec3 color = vec3(textureLod(source, n - vec2(DISPLAY_CHANNEL_OFFSET, 0.0), 0.0).r,
                      textureLod(source, n, 0.0).g,
                      textureLod(source, n + vec2(DISPLAY_CHANNEL_OFFSET, 0.0), 0.0).b);

    color = clamp(color + DISPLAY_LIFT, 0.0, 1.0);

    // Sub-pixel mask by pixel column: red, green, blue columns.
    float m = mod(fragCoord.x, 3.0);
    if (m < 1.0)
        color.gb *= DISPLAY_MASK_DIMMING;
    else if (m > 2.0)
        color.rg *= DISPLAY_MASK_DIMMING;
    else
        color.rb *= DISPLAY_MASK_DIMMING;

    float diagonal = length(resolution.xy);

    // Glow towards white; the glow point takes the resolution's components
    // in swapped order, (540, 960) at 1920 x 1080.
    float glow = 1.0 - length(fragCoord - vec2(resolution.y, resolution.x) * 0.5) / diagonal;
    glow = smoothstep(0.0, 1.0, glow * glow);
    color = mix(color, vec3(1.0), glow * glowStrength);

    // Vignette around the screen centre.
    float falloff = 1.0 - length(fragCoord - resolution.xy * 0.5) / diagonal;
    color *= smoothstep(0.0, 1.0, falloff);

    return vec4(pow(color, vec3(DISPLAY_GAMMA)), 1.0);
}

#endif  // LIB_DISPLAY_FILTER_GLSL
