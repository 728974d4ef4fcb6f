#version 330 core
// Closing credits: seven lines of black bitmap text, bobbing on a slow wave,
// over grey and white rings that expand from a point beside the left edge of
// the screen. Glyphs are read from the glyph texture the first pass painted
// (iChannel0): glyph g of the font sits in cell g of its bottom cell row.
// The picture rises out of white over 2 s and fades to black from 10 s to 15 s.
#include "lib/interface.glsl"
#include "lib/precise_trig.glsl"
#include "lib/fades.glsl"

uniform sampler2D iChannel0;

// Glyph codes: the character's code minus 32. 0 is the space, -1 no glyph.
const int _A = 33, _B = 34, _C = 35, _D = 36, _E = 37, _F = 38, _G = 39,
          _H = 40, _I = 41, _J = 42, _K = 43, _L = 44, _M = 45, _N = 46,
          _O = 47, _P = 48, _Q = 49, _R = 50, _S = 51, _T = 52, _U = 53,
          _V = 54, _W = 55, _X = 56, _Y = 57, _Z = 58;
const int _a = 65, _b = 66, _c = 67, _d = 68, _e = 69, _f = 70, _g = 71,
          _h = 72, _i = 73, _j = 74, _k = 75, _l = 76, _m = 77, _n = 78,
          _o = 79, _p = 80, _q = 81, _r = 82, _s = 83, _t = 84, _u = 85,
          _v = 86, _w = 87, _x = 88, _y = 89, _z = 90;
const int _0 = 16, _1 = 17, _2 = 18, _3 = 19, _4 = 20, _5 = 21, _6 = 22,
          _7 = 23, _8 = 24, _9 = 25;

#define STRLEN 50
#define String int[STRLEN]

const int SlugWidth = STRLEN * 10;

// The credit lines, top to bottom: text from the first entry on, then -1 up
// to the end of the line.

// "VESK"
const String LINE_00 = String(
    _V, _E, _S, _K, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);

const String LINE_01 = String(
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);

// "Code      The Vesk Team"
const String LINE_02 = String(
    _C, _o, _d, _e, 0, 0, 0, 0, 0, 0,
    _T, _h, _e, 0, _V, _e, _s, _k, 0, _T,
    _e, _a, _m, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);

// "Graphics  The Vesk Team"
const String LINE_03 = String(
    _G, _r, _a, _p, _h, _i, _c, _s, 0, 0,
    _T, _h, _e, 0, _V, _e, _s, _k, 0, _T,
    _e, _a, _m, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);

// "Music     The Vesk Team"
const String LINE_04 = String(
    _M, _u, _s, _i, _c, 0, 0, 0, 0, 0,
    _T, _h, _e, 0, _V, _e, _s, _k, 0, _T,
    _e, _a, _m, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);

const String LINE_05 = String(
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);

// "Thank you for watching"
const String LINE_06 = String(
    _T, _h, _a, _n, _k, 0, _y, _o, _u, 0,
    _f, _o, _r, 0, _w, _a, _t, _c, _h, _i,
    _n, _g, -1, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);

// The glyph texture's colour at position p (in glyph pixels) inside the line
// whose lower-left glyph-pixel corner is LowerLeft, with alpha 1; (0, 0, 0, 0)
// outside the line's cells and in cells without a glyph.
vec4 Print(vec2 p, ivec2 LowerLeft, String line)
{
    ivec2 Area = ivec2(STRLEN * 8, 8);
    ivec2 Pixel = ivec2(floor(p)) - LowerLeft;
    if (Pixel.x >= 0 && Pixel.y >= 0 && Pixel.x < Area.x && Pixel.y < Area.y) {
        int GlyphsPerRow = int(floor(iResolution.x)) / 8;
        int GlyphIndex = line[Pixel.x / 8];
        if (GlyphIndex >= 0) {
            ivec2 Glyph = ivec2(GlyphIndex % GlyphsPerRow, GlyphIndex / GlyphsPerRow);
            // The texel itself, unfiltered: a filtered read at its centre
            // is exact on some drivers only (others weigh the neighbours
            // in with fixed-point weights, and the ink test below needs
            // exact black).
            return vec4(texelFetch(iChannel0, Glyph * 8 + Pixel % 8, 0).rgb, 1.0);
        }
    }
    return vec4(0.0);
}

// The rings: bands 270 pixels wide around a point 67.5 pixels left of the
// screen at mid-height, drifting outwards; the inner half of each band grey,
// the outer half white. During the first second the grey grows out of each
// band's inner edge.
vec4 getBackground(vec2 fragCoord, float time)
{
    const float fadeInTime = 1.0;
    const vec4 white = vec4(1.0);
    const vec4 grey = vec4(0.85, 0.85, 0.85, 1.0);

    vec2 w = fragCoord / iResolution.xy;
    w.x = w.x * iResolution.x / iResolution.y + iResolution.y / iResolution.x;
    w = (w - 0.5) * 2.0;

    float pos = mod(length(2.0 * w) - 0.2 * time, 1.0);
    if (pos < 0.5) {
        if (time < 3.0)
            return 0.5 * time / fadeInTime < pos ? white : grey;
        return grey;
    }
    return white;
}

// Adds the line to the text and moves the cursor one line down.
#define PRINT(line) Text += Print(textPos / Scale, ivec2(0, Cursor * 8), line); Cursor -= 1;

void main()
{
    const float whiteInDuration = 2.0;
    const float whiteOutStart = 10.0;
    const float whiteOutDuration = 5.0;

    vec2 fragCoord = gl_FragCoord.xy;
    float Scale = max(round(iResolution.x / float(SlugWidth)), 1.0);

    // The text bobs on a slow wave and is centred horizontally.
    vec2 textPos = fragCoord;
    textPos.y += 30.0 * preciseSin(-3.0 * iTime + 0.001 * fragCoord.x);
    textPos.x -= iResolution.x / 2.0 - float(SlugWidth) / 2.0;

    vec4 Text = vec4(0.0);
    int Cursor = 20;
    PRINT(LINE_00)
    PRINT(LINE_01)
    PRINT(LINE_02)
    PRINT(LINE_03)
    PRINT(LINE_04)
    PRINT(LINE_05)
    PRINT(LINE_06)

    vec3 colour = getBackground(fragCoord, iTime).rgb;
    // Only exact black from the glyph texture is ink.
    if (Text.a == 1.0 && Text.rgb == vec3(0.0))
        colour = vec3(0.0);

    colour = fadeFrom(vec3(1.0), colour, iTime, whiteInDuration);
    colour = fadeTo(colour, vec3(0.0), iTime, whiteOutStart, whiteOutDuration);

    fragColor = vec4(colour, 1.0);
}
