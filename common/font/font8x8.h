#pragma once
// The demo's 8x8 font (common/font/glyphs.txt) as bit rows, for text drawn
// on the CPU.

#include <cstdint>

namespace vesk {

struct Font8x8 {
    // rows[c][y]: row y (0 at the top) of character c, bit 7 - x set where
    // column x has ink. Codes without a glyph are blank.
    std::uint8_t rows[128][8] = {};

    bool ink(unsigned char c, int x, int y) const { return c < 128 && (rows[c][y] & (0x80 >> x)) != 0; }
};

// The font, read from the glyph text compiled in, once.
const Font8x8& font8x8();

}  // namespace vesk
