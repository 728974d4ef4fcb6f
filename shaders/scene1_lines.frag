#version 330 core
// Scene 1, first pass: two layers of three dashed, patterned lines (one layer
// horizontal, one vertical) woven over and under each other on moving grey
// rings, the whole picture bent by a sine warp. Drawn into render target A,
// already raised to the power 0.45.
#include "lib/interface.glsl"
#include "lib/precise_trig.glsl"

// Line numbers, carried in the fourth component of a layer's result.
const float LINE_NR_NONE = 0.0;
const float LINE_NR_TOP = -1.0;
const float LINE_NR_MIDDLE = -2.0;
const float LINE_NR_BOTTOM = -3.0;

const float PI_2 = 6.28318530718;

const vec3 OUTLINE_COLOR = vec3(0.001, 0.0, 0.0);  // almost black, never exactly
const vec3 WHITE = vec3(1.0);
const float EDGE_MARK = 0.025;
const float LAYER1_START = 3.0;
const float RING_FILL_DURATION = 3.0;

const vec4 EMPTY = vec4(0.0, 0.0, 0.0, LINE_NR_NONE);

// Dash state of one line at position s along it: x = on, y = at an edge mark.
bvec2 dash(float s, float period, float threshold)
{
    float q = mod(s, period);
    bool on = q > threshold;
    bool edge = !on && (q > threshold - EDGE_MARK || q < EDGE_MARK);
    return bvec2(on, edge);
}

// A row that is all outline where the line is on or at an edge mark.
vec4 outlineRow(bvec2 d, float lineNr)
{
    return (d.x || d.y) ? vec4(OUTLINE_COLOR, lineNr) : EMPTY;
}

// A row that shows the line's pattern where it is on, outline at edge marks.
vec4 patternRow(bvec2 d, vec3 pattern, float lineNr)
{
    if (d.y)
        return vec4(OUTLINE_COLOR, lineNr);
    if (d.x)
        return vec4(pattern, lineNr);
    return EMPTY;
}

vec3 layer1Bottom(float a, float y, float t)
{
    vec2 cell = vec2(mod((a + 0.5 * t) * 5.0, 1.0), (y + 0.5) / -0.4);
    if (cell.x > 0.5 && distance(vec2((cell.x - 0.5) * 2.0, cell.y), vec2(0.5)) < 0.45)
        return WHITE;
    return vec3(0.0, 0.8, 0.2);
}

vec3 layer1Middle(float a, float y, float t)
{
    return mod((a + 0.25 * y + 0.25 * t) * 5.0, 1.0) > 0.5 ? WHITE : vec3(1.0, 0.0, 0.5);
}

vec3 layer1Top(float y)
{
    float f = (y - 0.7) / 0.6;
    if (f < 0.3333)
        return pow(vec3(0.1193532, 0.2796942, 0.5234431), vec3(1.0 / 0.45));
    if (f < 0.6666)
        return WHITE;
    return pow(vec3(0.6782566, 0.1155721, 0.1470329), vec3(1.0 / 0.45));
}

vec3 layer2Bottom(float a, float y, float t)
{
    vec2 cell = vec2(mod((a + 0.5 * t) * 5.0, 1.0), (y + 0.5) / -0.4);
    float w = 0.25 * preciseSin(PI_2 * cell.x) + 0.5;
    return abs(w - cell.y) < 0.2 ? WHITE : vec3(0.0, 0.5, 1.0);
}

vec3 layer2Middle(float a, float b, float y, float t)
{
    vec3 purple = vec3(0.5, 0.0, 1.0);
    if (y < 0.1)
        return mod((0.5 * a + b + 0.25 * t) * 5.0, 1.0) > 0.5 ? purple : WHITE;
    return mod((0.5 * a - b - 0.25 + 0.25 * t) * 5.0, 1.0) > 0.5 ? purple : WHITE;
}

vec3 layer2Top(float a, float t)
{
    return mod((a + 0.25 * t) * 5.0, 1.0) > 0.5 ? vec3(1.0, 0.0, 0.0) : WHITE;
}

// One layer of three lines at coord = (along, across). Layer 1 draws the
// horizontal lines, layer 2 (given swapped coordinates) the vertical ones.
vec4 lineLayer(vec2 coord, int layer, float t)
{
    float a = coord.x;
    float b = coord.y;
    float y = (b - 0.5) * 2.0 * (2.0 + 0.5 * preciseSin(t + a));
    float s = a + 0.25 * t;

    bvec2 top = layer == 1 ? dash(s, 11.917, 4.75) : dash(s, 10.617, 3.767);
    bvec2 middle = layer == 1 ? dash(s, 6.817, 2.5) : dash(s, 8.7285, 4.8915);
    bvec2 bottom = layer == 1 ? dash(s, 7.962, 3.5) : dash(s, 9.918, 3.8825);

    if (y < -1.0)
        return EMPTY;
    if (y < -0.9)
        return outlineRow(bottom, LINE_NR_BOTTOM);
    if (y < -0.5)
        return patternRow(bottom, layer == 1 ? layer1Bottom(a, y, t) : layer2Bottom(a, y, t), LINE_NR_BOTTOM);
    if (y < -0.4)
        return outlineRow(bottom, LINE_NR_BOTTOM);
    if (y < -0.3)
        return EMPTY;
    if (y < -0.2)
        return outlineRow(middle, LINE_NR_MIDDLE);
    if (y < 0.4)
        return patternRow(middle, layer == 1 ? layer1Middle(a, y, t) : layer2Middle(a, b, y, t), LINE_NR_MIDDLE);
    if (y < 0.5)
        return outlineRow(middle, LINE_NR_MIDDLE);
    if (y < 0.6)
        return EMPTY;
    if (y < 0.7)
        return outlineRow(top, LINE_NR_TOP);
    if (y < 1.3)
        return patternRow(top, layer == 1 ? layer1Top(y) : layer2Top(a, t), LINE_NR_TOP);
    if (y < 1.4)
        return outlineRow(top, LINE_NR_TOP);
    return EMPTY;
}

bool isOuterLine(float lineNr)
{
    return lineNr == LINE_NR_TOP || lineNr == LINE_NR_BOTTOM;
}

// Which layer shows where: layer 2 over layer 1 where both lines are outer
// lines or both are middle lines, layer 1 over layer 2 otherwise.
vec3 weave(vec4 layerA, vec4 layerB)
{
    if (layerA.w == LINE_NR_NONE)
        return layerB.rgb;
    if (layerB.w == LINE_NR_NONE)
        return layerA.rgb;
    bool outerA = isOuterLine(layerA.w);
    bool outerB = isOuterLine(layerB.w);
    return outerA == outerB ? layerB.rgb : layerA.rgb;
}

// Grey rings moving inwards; while t < 3 each band fills in from its start.
vec3 ringBackground(vec2 uv, float t)
{
    vec2 c = (uv - 0.5) * 2.0;
    float q = mod(2.0 * length(c) + t, 1.0);
    float fill = t / (2.0 * RING_FILL_DURATION);
    if (q < 0.5) {
        if (t < RING_FILL_DURATION && q > fill)
            return vec3(0.0);
        return vec3(0.25);
    }
    if (t < RING_FILL_DURATION && q - 0.5 > fill)
        return vec3(0.0);
    return vec3(0.5);
}

void main()
{
    float t = iTime;
    vec2 fragCoord = gl_FragCoord.xy;
    float u = fragCoord.x / iResolution.x;
    float v = fragCoord.y / iResolution.y;
    u = u * iResolution.x / iResolution.y + iResolution.y / iResolution.x - 1.0;

    float p1 = (u + t * 0.0375) * 1.836 + (v + t * 0.844) * 1.854;
    float p2 = (u + t * 0.0865) * 1.586 + (v + t * 0.936) * 1.134;
    float p3 = (u + t * 0.0674) * 1.546 + (v + t * 0.894) * 2.353;
    float p4 = (u + t * 0.0393) * 1.234 + (v + t * 0.174) * 1.634;
    float p5 = (u + t * 0.0975) * 1.136 + (v + t * 0.444) * 1.354;
    float p6 = (u + t * 0.0265) * 1.386 + (v + t * 0.936) * 2.634;
    float p7 = (u + t * 0.0474) * 1.846 + (v + t * 0.294) * 2.853;
    float p8 = (u + t * 0.0853) * 1.328 + (v + t * 0.347) * 1.152;
    vec2 warped = vec2(u + 0.125 * (preciseSin(p1 - p7) + preciseSin(p2) + preciseSin(p3) - preciseSin(p4)),
                       v + 0.125 * (preciseSin(p5 - p3) + preciseSin(p6) + preciseSin(p7) - preciseSin(p8)));

    vec4 layerA = t < LAYER1_START ? EMPTY : lineLayer(warped, 1, t);
    vec4 layerB = lineLayer(warped.yx, 2, t);
    vec3 color = weave(layerA, layerB);

    if (color == vec3(0.0))
        color = ringBackground(vec2(u, v), t);

    fragColor = vec4(pow(color, vec3(0.45)), 1.0);
}
