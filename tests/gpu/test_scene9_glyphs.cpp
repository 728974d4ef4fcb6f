// The glyph texture scene 9 paints into render target B before the credits:
// the font's bit patterns, the cell layout and the exact black and white the
// credits pass depends on.

#include "scene_render.h"
#include "test_scene9_font.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace vesk::testing;

namespace {

constexpr int kCellsPerRow = 1920 / 8;
constexpr int kCellRows = 1080 / 8;
const Rgb kWhite{255, 255, 255};
const Rgb kBlack{0, 0, 0};

// The texture does not depend on time; one full-frame render serves all tests.
const Shot& glyph_texture()
{
    static const Shot shot = [] {
        Shot s = render(9, 1.0f, {}, 1);
        save_png(s, "scene9_glyph_texture");
        return s;
    }();
    return shot;
}

// Pixel (column, row) of the cell with index `cell` in cell row `cell_row`,
// with the glyph row counted from the top as in the font's drawings.
Rgb cell_pixel(int cell, int column, int row, int cell_row = 0)
{
    return glyph_texture().frag(8 * cell + column, 8 * cell_row + 7 - row);
}

// Glyphs whose words are fixed: the first word holds rows 4 to 7, the second
// rows 0 to 3; row r is the byte at bit 8 * (r % 4), column c its bit c; a
// set bit is background.
struct FixedGlyph {
    int glyph;
    const char* name;
    std::uint32_t lower_rows;
    std::uint32_t upper_rows;
};

// clang-format off
const FixedGlyph kFixedGlyphs[] = {
    {0, "space", 0xFFFFFFFFu, 0xFFFFFFFFu},
    {1, "exclamation mark", 0xF3FFF3F3u, 0xF3F3FFFFu},
    {14, "full stop", 0xFFE7E7FFu, 0xFFFFFFFFu},
    {16, "digit zero", 0xFFC39999u, 0x9999C3FFu},
    {33, "capital A", 0xFF999981u, 0x9999C3FFu},
};
// clang-format on

bool word_ink(const FixedGlyph& glyph, int row, int column)
{
    const std::uint32_t word = row < 4 ? glyph.upper_rows : glyph.lower_rows;
    return ((word >> (8 * (row % 4) + column)) & 1u) == 0u;
}

TEST(GlyphTexture, FixedGlyphsFollowTheirWords)
{
    for (const FixedGlyph& glyph : kFixedGlyphs) {
        for (int row = 0; row < 8; ++row) {
            for (int column = 0; column < 8; ++column) {
                const Rgb expected = word_ink(glyph, row, column) ? kBlack : kWhite;
                // The same glyph in its first and second appearance along the
                // bottom cell row, and in the top cell row.
                EXPECT_EQ(cell_pixel(glyph.glyph, column, row), expected)
                    << glyph.name << " row " << row << " column " << column;
                EXPECT_EQ(cell_pixel(glyph.glyph + 95, column, row), expected)
                    << glyph.name << " (second copy) row " << row << " column " << column;
                EXPECT_EQ(cell_pixel(glyph.glyph, column, row, kCellRows - 1), expected)
                    << glyph.name << " (top cell row) row " << row << " column " << column;
            }
        }
    }
}

TEST(GlyphTexture, FontSourceAgreesWithFixedGlyphs)
{
    for (const FixedGlyph& glyph : kFixedGlyphs)
        for (int row = 0; row < 8; ++row)
            for (int column = 0; column < 8; ++column)
                EXPECT_EQ(scene9::font().ink(glyph.glyph, row, column), word_ink(glyph, row, column))
                    << glyph.name << " row " << row << " column " << column;
}

TEST(GlyphTexture, EveryGlyphMatchesTheFontSource)
{
    for (int glyph = 0; glyph < scene9::kGlyphCount; ++glyph) {
        for (int row = 0; row < 8; ++row) {
            for (int column = 0; column < 8; ++column) {
                const Rgb expected = scene9::font().ink(glyph, row, column) ? kBlack : kWhite;
                ASSERT_EQ(cell_pixel(glyph, column, row), expected)
                    << "character '" << static_cast<char>(glyph + scene9::kFirstCode) << "' row " << row << " column "
                    << column;
            }
        }
    }
}

TEST(GlyphTexture, ColumnSevenOfRowsThreeAndSevenIsBackground)
{
    for (int glyph = 0; glyph < scene9::kGlyphCount; ++glyph) {
        EXPECT_EQ(cell_pixel(glyph, 7, 3), kWhite) << "glyph " << glyph;
        EXPECT_EQ(cell_pixel(glyph, 7, 7), kWhite) << "glyph " << glyph;
    }
}

// Hand-read pixels that pin the orientation: texture row y = 0 is the glyphs'
// bottom row, y = 7 their top row, x grows to the right within a cell.
TEST(GlyphTexture, GlyphsStandUpright)
{
    struct Case {
        int glyph;
        int x;  // within the cell
        int y;  // texture row, from the bottom
        bool ink;
    };
    // clang-format off
    const Case cases[] = {
        {1, 2, 0, true},    // the exclamation mark's dot sits on the bottom row
        {1, 3, 0, true},
        {1, 2, 1, false},   // with a gap above it
        {1, 2, 2, true},    // and its bar above the gap
        {1, 2, 5, true},
        {1, 2, 6, false},
        {14, 3, 1, true},   // the full stop, two rows above the bottom
        {14, 4, 2, true},
        {14, 3, 3, false},
        {14, 3, 0, false},
        {33, 2, 6, true},   // the capital A's pointed top: ink in columns 2 to 5 only
        {33, 1, 6, false},
        {33, 1, 3, true},   // its cross bar
        {33, 3, 3, true},
        {33, 3, 2, false},  // open below the cross bar
        {33, 3, 7, false},  // empty top row
        {16, 3, 7, false},
        {16, 3, 6, true},
        {16, 3, 1, true},
        {16, 3, 0, false},  // empty bottom row
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(glyph_texture().frag(8 * c.glyph + c.x, c.y), c.ink ? kBlack : kWhite)
            << "glyph " << c.glyph << " x " << c.x << " y " << c.y;
}

TEST(GlyphTexture, CellLayoutRepeatsEveryNinetyFiveCells)
{
    const Shot& shot = glyph_texture();
    // Cell 0, the space, is white in every cell row.
    for (int y = 0; y < 1080; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(shot.frag(x, y), kWhite) << "x " << x << " y " << y;
    // Cells 95 and up repeat the sequence from cell 0; cell 239 holds glyph 49.
    for (int cell = 95; cell < kCellsPerRow; ++cell)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(shot.frag(8 * cell + x, y), shot.frag(8 * (cell % 95) + x, y))
                    << "cell " << cell << " x " << x << " y " << y;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(shot.frag(8 * 239 + x, y), shot.frag(8 * 49 + x, y)) << "x " << x << " y " << y;
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 8; ++column)
            EXPECT_EQ(cell_pixel(239, column, row), scene9::font().ink(49, row, column) ? kBlack : kWhite)
                << "row " << row << " column " << column;
}

TEST(GlyphTexture, EveryCellRowIsAlike)
{
    const Shot& shot = glyph_texture();
    for (int y = 8; y < 1080; ++y)
        for (int x = 0; x < 1920; ++x)
            ASSERT_EQ(shot.frag(x, y), shot.frag(x, y % 8)) << "x " << x << " y " << y;
}

TEST(GlyphTexture, OnlyExactBlackAndWhite)
{
    const Shot& shot = glyph_texture();
    for (int y = 0; y < shot.image.height; ++y) {
        for (int x = 0; x < shot.image.width; ++x) {
            const Rgb c = shot.at(x, y);
            ASSERT_TRUE(c == kWhite || c == kBlack)
                << "x " << x << " y " << y << ": " << c[0] << ", " << c[1] << ", " << c[2];
        }
    }
}

}  // namespace
