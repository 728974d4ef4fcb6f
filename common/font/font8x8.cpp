/*
 * Parses the compiled-in glyph text on the first call of font8x8() and keeps the result for the
 * life of the program; '@' lines choose a character code and the picture lines after them fill its
 * rows.
 */
#include "font8x8.h"

#include "font_glyphs.h"

#include <cstdlib>
#include <sstream>
#include <string>

namespace vesk {
namespace {

Font8x8 read_font()
{
    Font8x8 font;
    std::istringstream text(kGlyphsText);
    std::string line;
    int code = -1, row = 0;
    while (std::getline(text, line)) {
        if (!line.empty() && line[0] == '@') {
            code = std::atoi(line.c_str() + 1);
            row = 0;
        } else if (code >= 0 && code < 128 && row < 8 && line.size() >= 8 && line.find_first_not_of("#.") >= 8) {
            // Column 0 is the top bit: ".#....#." becomes 0x42.
            for (int x = 0; x < 8; ++x)
                if (line[x] == '#')
                    font.rows[code][row] |= static_cast<std::uint8_t>(0x80 >> x);
            ++row;
        }
    }
    return font;
}

}  // namespace

const Font8x8& font8x8()
{
    static const Font8x8 font = read_font();
    return font;
}

}  // namespace vesk
