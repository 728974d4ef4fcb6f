#pragma once
// The demo's 8x8 font as drawn in common/font/glyphs.txt ('#' ink, '.'
// background, eight rows per glyph from the top), read by the scene-9 tests
// as the independent record of what every glyph should look like.

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace scene9 {

constexpr int kFirstCode = 32;
constexpr int kGlyphCount = 95;

struct Font {
    std::array<std::array<std::string, 8>, kGlyphCount> rows;

    // Glyph g (character code g + 32), row counted from the top, column from
    // the left.
    bool ink(int glyph, int row, int column) const { return rows[glyph][row][column] == '#'; }
};

// Reads the font source; `error` says what is wrong when it returns false.
inline bool load_font(Font& font, std::string& error)
{
    std::ifstream source(VESK_FONT_SOURCE);
    if (!source) {
        error = "cannot open " VESK_FONT_SOURCE;
        return false;
    }
    std::array<int, kGlyphCount> row_counts{};
    int glyph = -1;
    std::string line;
    while (std::getline(source, line)) {
        if (line.empty() || (glyph < 0 && line[0] == '#'))
            continue;
        if (line[0] == '@') {
            const int code = std::stoi(line.substr(1));
            glyph = code - kFirstCode;
            if (glyph < 0 || glyph >= kGlyphCount) {
                error = "glyph code out of range: " + line;
                return false;
            }
            continue;
        }
        if (glyph < 0 || line.size() != 8 || line.find_first_not_of("#.") != std::string::npos ||
            row_counts[glyph] >= 8) {
            error = "bad pixel row: " + line;
            return false;
        }
        font.rows[glyph][row_counts[glyph]++] = line;
    }
    for (int g = 0; g < kGlyphCount; ++g) {
        if (row_counts[g] != 8) {
            error = "glyph " + std::to_string(g + kFirstCode) + " has " + std::to_string(row_counts[g]) + " rows";
            return false;
        }
    }
    return true;
}

// The font, loaded once per test program.
inline const Font& font()
{
    static const Font loaded = [] {
        Font f;
        std::string error;
        if (!load_font(f, error)) {
            std::fprintf(stderr, "font source: %s\n", error.c_str());
            std::abort();
        }
        return f;
    }();
    return loaded;
}

}  // namespace scene9
