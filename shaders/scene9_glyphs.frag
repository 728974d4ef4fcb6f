#version 330 core
// Glyph texture: paints the demo's 8x8 bitmap font as a row of glyph cells,
// black ink on white, for the credits pass to read single glyphs from. Cell k
// of every cell row holds glyph k mod 95 (character code + 32); the glyph's
// top row is the cell's top row, so the characters stand upright with the
// texture's origin at the bottom left.
#include "lib/interface.glsl"

const int GLYPH_COUNT = 95;

// Two words per glyph: the first holds glyph rows 4 to 7, the second rows 0
// to 3. Row r is the byte at bit 8 * (r mod 4), column c bit c of that byte
// (bit 0 is the leftmost pixel); a set bit is background, a clear bit ink.
// BEGIN FONT TABLE (made by common/font/make_table.py from common/font/glyphs.txt)
const uint FONT_TABLE[190] = uint[190](
    0xFFFFFFFFu, 0xFFFFFFFFu, //  32 space
    0xF3FFF3F3u, 0xF3F3FFFFu, //  33 !
    0xFFFFFFFFu, 0x999999FFu, //  34 "
    0xFFDB81DBu, 0xDB81DBFFu, //  35 #
    0xFFE7C19Fu, 0xC3F983E7u, //  36 $
    0xFF9C99F3u, 0xE7CC9CFFu, //  37 %
    0xFF93C991u, 0xE3C9E3FFu, //  38 &
    0xFFFFFFFFu, 0xF3E7E7FFu, //  39 '
    0xFFCFE7E7u, 0xE7E7CFFFu, //  40 (
    0xFFF3E7E7u, 0xE7E7F3FFu, //  41 )
    0xFFDBE781u, 0xE7DBFFFFu, //  42 *
    0xFFE7E781u, 0xE7E7FFFFu, //  43 +
    0xF3E7E7FFu, 0xFFFFFFFFu, //  44 ,
    0xFFFFFF81u, 0xFFFFFFFFu, //  45 -
    0xFFE7E7FFu, 0xFFFFFFFFu, //  46 .
    0xFFFCF9F3u, 0xE7CF9FFFu, //  47 /
    0xFFC39999u, 0x9999C3FFu, //  48 0
    0xFF81E7E7u, 0xE7E3E7FFu, //  49 1
    0xFF81F3E7u, 0xCF99C3FFu, //  50 2
    0xFFC3999Fu, 0xC799C3FFu, //  51 3
    0xFF9F8199u, 0x93878FFFu, //  52 4
    0xFFC3999Fu, 0xC1F981FFu, //  53 5
    0xFFC39999u, 0xC1F9C3FFu, //  54 6
    0xFFF3F3E7u, 0xCF9F81FFu, //  55 7
    0xFFC39999u, 0xC399C3FFu, //  56 8
    0xFFC39F83u, 0x9999C3FFu, //  57 9
    0xFFE7E7FFu, 0xE7E7FFFFu, //  58 :
    0xF3E7E7FFu, 0xE7E7FFFFu, //  59 ;
    0xFF9FE7F9u, 0xF9E79FFFu, //  60 <
    0xFFFF81FFu, 0x81FFFFFFu, //  61 =
    0xFFF9E79Fu, 0x9FE7F9FFu, //  62 >
    0xE7FFE7CFu, 0x99C3FFFFu, //  63 ?
    0xFFC3F989u, 0x8999C3FFu, //  64 @
    0xFF999981u, 0x9999C3FFu, //  65 A
    0xFFC19999u, 0xC199C1FFu, //  66 B
    0xFFC399F9u, 0xF999C3FFu, //  67 C
    0xFFE1C999u, 0x99C9E1FFu, //  68 D
    0xFF81F9F9u, 0xC1F981FFu, //  69 E
    0xFFF9F9F9u, 0xC1F981FFu, //  70 F
    0xFF839989u, 0xF999C3FFu, //  71 G
    0xFF999999u, 0x819999FFu, //  72 H
    0xFFC3E7E7u, 0xE7E7C3FFu, //  73 I
    0xFFC3999Fu, 0x9F9F87FFu, //  74 J
    0xFF99C9E1u, 0xE1C999FFu, //  75 K
    0xFF81F9F9u, 0xF9F9F9FFu, //  76 L
    0xFF9C9C94u, 0x80889CFFu, //  77 M
    0xFF999989u, 0x819199FFu, //  78 N
    0xFFC39999u, 0x9999C3FFu, //  79 O
    0xFFF9F9C1u, 0x9999C1FFu, //  80 P
    0xFF93C999u, 0x9999C3FFu, //  81 Q
    0xFF99C9C1u, 0x9999C1FFu, //  82 R
    0xFFC399CFu, 0xF399C3FFu, //  83 S
    0xFFE7E7E7u, 0xE7E781FFu, //  84 T
    0xFFC39999u, 0x999999FFu, //  85 U
    0xFFE7C399u, 0x999999FFu, //  86 V
    0xFF9C8880u, 0x949C9CFFu, //  87 W
    0xFF9999C3u, 0xC39999FFu, //  88 X
    0xFFE7E7E7u, 0xC39999FFu, //  89 Y
    0xFF81F3E7u, 0xCF9F81FFu, //  90 Z
    0xFFC3F3F3u, 0xF3F3C3FFu, //  91 [
    0xFF9FCFE7u, 0xF3F9FCFFu, //  92 backslash
    0xFFC3CFCFu, 0xCFCFC3FFu, //  93 ]
    0xFFFFFFFFu, 0x99C3E7FFu, //  94 ^
    0x80FFFFFFu, 0xFFFFFFFFu, //  95 _
    0xFFFFFFFFu, 0xFFE7F3FFu, //  96 `
    0xFF83999Fu, 0xC1FFFFFFu, //  97 a
    0xFFC19999u, 0xC1F9F9FFu, //  98 b
    0xFF83F9F9u, 0x83FFFFFFu, //  99 c
    0xFF839999u, 0x839F9FFFu, // 100 d
    0xFF83F981u, 0xC3FFFFFFu, // 101 e
    0xFFF3F3F3u, 0xC1F3C7FFu, // 102 f
    0xC19F8399u, 0x83FFFFFFu, // 103 g
    0xFF999999u, 0xC1F9F9FFu, // 104 h
    0xFFC3E7E7u, 0xE3FFE7FFu, // 105 i
    0xC3999F9Fu, 0x8FFF9FFFu, // 106 j
    0xFF99C9E1u, 0xC9F9F9FFu, // 107 k
    0xFFC3E7E7u, 0xE7E7E3FFu, // 108 l
    0xFF949494u, 0xC0FFFFFFu, // 109 m
    0xFF999999u, 0xC1FFFFFFu, // 110 n
    0xFFC39999u, 0xC3FFFFFFu, // 111 o
    0xF9F9C199u, 0xC1FFFFFFu, // 112 p
    0x9F9F8399u, 0x83FFFFFFu, // 113 q
    0xFFF9F999u, 0xC1FFFFFFu, // 114 r
    0xFFC18FF1u, 0x83FFFFFFu, // 115 s
    0xFFC7F3F3u, 0xC1F3F3FFu, // 116 t
    0xFF839999u, 0x99FFFFFFu, // 117 u
    0xFFE7C399u, 0x99FFFFFFu, // 118 v
    0xFFC99494u, 0x94FFFFFFu, // 119 w
    0xFF99C3C3u, 0x99FFFFFFu, // 120 x
    0xC19F8399u, 0x99FFFFFFu, // 121 y
    0xFF81F3CFu, 0x81FFFFFFu, // 122 z
    0xFF8FE7E7u, 0xF1E7E78Fu, // 123 {
    0xE7E7E7E7u, 0xE7E7E7FFu, // 124 |
    0xFFF1E7E7u, 0x8FE7E7F1u, // 125 }
    0xFFFFFF89u, 0x91FFFFFFu  // 126 ~
);
// END FONT TABLE

void main()
{
    ivec2 pixel = ivec2(floor(gl_FragCoord.xy));

    int glyphsPerRow = int(floor(iResolution.x)) / 8;
    int glyphRows = (GLYPH_COUNT + glyphsPerRow - 1) / glyphsPerRow;
    int cellX = (pixel.x / 8) % glyphsPerRow;
    int cellY = (pixel.y / 8) % glyphRows;
    int glyph = (cellY * glyphsPerRow + cellX) % GLYPH_COUNT;

    // Position in the cell; cellPixel.y = 0 is the glyph's bottom row (row 7).
    ivec2 cellPixel = pixel % 8;
    int word = 2 * glyph + (pixel.y / 4) % 2;
    int bit = ((7 - cellPixel.y) % 4) * 8 + cellPixel.x;

    bool background = ((FONT_TABLE[word] >> uint(bit)) & 1u) != 0u;
    fragColor = background ? vec4(1.0) : vec4(0.0, 0.0, 0.0, 1.0);
}
