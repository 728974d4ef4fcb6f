// The closing credits: the ring background, the bobbing text read from the
// glyph texture, the white-in and the fade to black. Expected pictures come
// from a small reference of the scene's geometry written here, compared with
// the picture the demo renders.

#include "models/glsl_math.h"
#include "scene_render.h"
#include "test_scene9_font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

using namespace vesk::testing;
using vesk::FrameRect;

namespace {

// The credit lines from top to bottom, as they should read on screen.
const std::string kLines[7] = {
    "VESK",
    "",
    "Code      The Vesk Team",
    "Graphics  The Vesk Team",
    "Music     The Vesk Team",
    "",
    "Thank you for watching",
};

// Ring geometry: bands 270 px wide around a point 67.5 px left of the
// screen at mid-height, drifting outwards at 54 px/s; the inner half of each
// band is grey.
constexpr double kRingCentreX = -67.5;
constexpr double kRingCentreY = 540.0;
constexpr double kRingPeriod = 270.0;
constexpr double kRingSpeed = 54.0;
constexpr double kGrey = 0.85;

// Text: 4 screen pixels per glyph pixel, lines 32 px tall from 710 px on,
// line n's bottom edge at 32 * (20 - n) before the wave moves it.
constexpr int kScale = 4;
constexpr double kTextLeft = 710.0;

// Distance from a band's inner edge as a fraction of the period, in [0, 1).
double ring_phase(double x, double y, double t)
{
    const double d = std::hypot(x - kRingCentreX, y - kRingCentreY);
    const double v = (d - kRingSpeed * t) / kRingPeriod;
    return vesk::glsl::fract(v);
}

// How far a value is from the nearest point where the picture jumps; pixels
// closer than this to an edge are left out because single-precision shader
// arithmetic may put them on either side.
constexpr double kEdgeMargin = 1e-4;

std::optional<double> background(double x, double y, double t)
{
    const double pos = ring_phase(x, y, t);
    if (pos < kEdgeMargin || pos > 1.0 - kEdgeMargin || std::abs(pos - 0.5) < kEdgeMargin)
        return std::nullopt;
    if (pos >= 0.5)
        return 1.0;
    // During the first second the grey grows out of the band's inner edge.
    const double grey_reach = 0.5 * t;
    if (t < 3.0 && std::abs(pos - grey_reach) < kEdgeMargin)
        return std::nullopt;
    return (t < 3.0 && grey_reach < pos) ? 1.0 : kGrey;
}

// Glyph code of line n's cell; -1 past the end of the text.
int glyph_code(int line, int cell)
{
    const std::string& text = kLines[line];
    return cell < static_cast<int>(text.size()) ? text[cell] - scene9::kFirstCode : -1;
}

// Whether glyph ink lands on the pixel centre (x, y); nothing when the text
// edge passes too close to it to call.
std::optional<bool> ink(double x, double y, double t)
{
    const double gx = (x - kTextLeft) / kScale;
    const double gy = (y + 30.0 * std::sin(-3.0 * t + 0.001 * x)) / kScale;
    const double fy = vesk::glsl::fract(gy);
    if (fy < 1e-3 || fy > 1.0 - 1e-3)
        return std::nullopt;
    const int px = static_cast<int>(std::floor(gx));
    const int py = static_cast<int>(std::floor(gy));
    for (int line = 0; line < 7; ++line) {
        const int bottom = 8 * (20 - line);
        if (py < bottom || py >= bottom + 8 || px < 0 || px >= 400)
            continue;
        const int code = glyph_code(line, px / 8);
        return code >= 0 && scene9::font().ink(code, 7 - (py - bottom), px % 8);
    }
    return false;
}

// The expected colour value at pixel (px, py); nothing near an edge.
std::optional<double> expected_value(int px, int py, double t)
{
    const double x = px + 0.5, y = py + 0.5;
    const std::optional<bool> on_ink = ink(x, y, t);
    if (!on_ink)
        return std::nullopt;
    double value = 0.0;
    if (!*on_ink) {
        const std::optional<double> ring = background(x, y, t);
        if (!ring)
            return std::nullopt;
        value = *ring;
    }
    if (t < 2.0)
        value = 1.0 + (value - 1.0) * t / 2.0;
    if (t > 10.0)
        value = value * (1.0 - (t - 10.0) / 5.0);
    return value;
}

struct Comparison {
    int compared = 0;
    int ink_compared = 0;
    int mismatches = 0;
    std::string first_mismatch;
};

// Compares every pixel of the shot that is not on an edge with the reference.
// One 8-bit unit of tolerance covers the float mixing and 8-bit rounding.
Comparison compare(const Shot& shot, double t)
{
    Comparison result;
    const FrameRect& r = shot.region;
    for (int row = 0; row < r.height; ++row) {
        const int py = 1079 - (r.top() + row);
        for (int column = 0; column < r.width; ++column) {
            const int px = r.x + column;
            const std::optional<double> value = expected_value(px, py, t);
            if (!value)
                continue;
            ++result.compared;
            const double x = px + 0.5, y = py + 0.5;
            if (ink(x, y, t).value_or(false))
                ++result.ink_compared;
            const int want = to8(*value);
            const Rgb got = shot.at(column, row);
            for (int channel = 0; channel < 3; ++channel) {
                if (std::abs(got[channel] - want) > 1) {
                    if (result.mismatches++ == 0)
                        result.first_mismatch = "pixel (" + std::to_string(px) + ", " + std::to_string(py) +
                                                ") channel " + std::to_string(channel) + ": got " +
                                                std::to_string(got[channel]) + ", want " + std::to_string(want);
                    break;
                }
            }
        }
    }
    return result;
}

std::string time_name(float t)
{
    return std::to_string(static_cast<int>(std::lround(t * 1000.0f))) + "ms";
}

// The block of text with all the room the wave gives it, and a strip of rings
// left of it.
const FrameRect kTextRegion = frag_region(0, 400, 1919, 719);

TEST(Credits, PictureMatchesReferenceThroughTheScene)
{
    // White-in with the grey bands growing, full strength, and the fade.
    for (float t : {0.5f, 0.8f, 1.5f, 2.0f, 3.3f, 5.0f, 7.9f, 10.0f, 12.0f, 14.5f}) {
        const Shot shot = render(9, t, kTextRegion);
        save_png(shot, "scene9_credits_text_" + time_name(t));
        const Comparison c = compare(shot, t);
        EXPECT_EQ(c.mismatches, 0) << "t = " << t << ": " << c.mismatches << " pixels differ, first "
                                   << c.first_mismatch;
        // Nearly every pixel is away from an edge, and the text is on screen.
        EXPECT_GT(c.compared, kTextRegion.width * kTextRegion.height * 9 / 10) << "t = " << t;
        EXPECT_GT(c.ink_compared, 5000) << "t = " << t;
    }
}

TEST(Credits, FullFrameAtFullStrength)
{
    const float t = 6.0f;
    const Shot shot = render(9, t);
    save_png(shot, "scene9_credits_full");
    const Comparison c = compare(shot, t);
    EXPECT_EQ(c.mismatches, 0) << c.mismatches << " pixels differ, first " << c.first_mismatch;
    EXPECT_GT(c.compared, 1920 * 1080 * 9 / 10);
}

// Along the text-free part of the middle row, the colour changes exactly where
// the band edges lie: every 135 px from the ring centre, moved out by the drift.
TEST(Credits, RingEdgesAlongTheMiddleRow)
{
    for (float t : {2.0f, 3.0f, 5.0f, 8.5f}) {
        const int row = 540;  // centres at y = 540.5, half a pixel above the ring centre
        const Shot shot = render(9, t, frag_region(0, row, 699, row));
        std::vector<double> expected_edges;
        for (int k = -10; k < 20; ++k) {
            const double edge = kRingCentreX + 135.0 * k + kRingSpeed * t;
            if (edge > 1.0 && edge < 699.0)
                expected_edges.push_back(edge);
        }
        std::vector<int> edges;  // a change between pixels px - 1 and px lies at x = px
        for (int px = 1; px < 700; ++px)
            if (shot.frag(px, row) != shot.frag(px - 1, row))
                edges.push_back(px);
        ASSERT_EQ(edges.size(), expected_edges.size()) << "t = " << t;
        for (size_t i = 0; i < edges.size(); ++i)
            EXPECT_NEAR(edges[i], expected_edges[i], 1.0) << "t = " << t << " edge " << i;
        // Just outside a band's inner edge it is grey, just outside its middle white.
        for (double edge : expected_edges) {
            const int inside = static_cast<int>(std::floor(edge)) + 2;
            if (inside >= 700)
                continue;
            const double phase = ring_phase(inside + 0.5, row + 0.5, t);
            const int want = phase < 0.5 ? to8(kGrey) : 255;
            EXPECT_EQ(shot.frag(inside, row)[0], want) << "t = " << t << " x " << inside;
        }
    }
}

TEST(Credits, WhiteAtTheStart)
{
    // The first frame may come with a slightly negative time.
    for (float t : {-0.001f, 0.0f}) {
        const Shot shot = render(9, t);
        for (int y = 0; y < shot.image.height; ++y)
            for (int x = 0; x < shot.image.width; ++x)
                ASSERT_EQ(shot.at(x, y), (Rgb{255, 255, 255})) << "t = " << t << " x " << x << " y " << y;
    }
}

TEST(Credits, BlackFromFifteenSeconds)
{
    for (float t : {15.0f, 15.5f, 40.0f}) {
        const Shot shot = render(9, t);
        for (int y = 0; y < shot.image.height; ++y)
            for (int x = 0; x < shot.image.width; ++x)
                ASSERT_EQ(shot.at(x, y), (Rgb{0, 0, 0})) << "t = " << t << " x " << x << " y " << y;
    }
}

// The first glyph of the top line, the V of VESK, rides the wave: its top
// ink row moves with 30 * sin(0.001 x - 3 t), down while the sine is positive.
TEST(Credits, TextBobsWithTheWave)
{
    const int x = 715;  // through the V's left stroke: glyph column 1, screen x 714 to 717
    for (float t : {2.0f, 2.5f, 3.0f, 3.5f, 4.0f}) {
        const Shot shot = render(9, t, frag_region(x, 560, x, 719));
        // Line 0's top glyph row is glyph-pixel row 167; the V's left stroke
        // is ink from its top row, glyph row 1 (pixel row 166) down.
        const double top = 4.0 * 167.0 - 30.0 * std::sin(-3.0 * t + 0.001 * (x + 0.5));
        int highest_ink = -1;
        for (int py = 719; py >= 560; --py) {
            if (shot.frag(x, py)[0] == 0) {
                highest_ink = py;
                break;
            }
        }
        ASSERT_GE(highest_ink, 0) << "t = " << t;
        // The top edge of the ink lies at y = top: the highest ink pixel
        // centre is the last one below it.
        EXPECT_NEAR(highest_ink + 0.5, top - 0.5, 0.51) << "t = " << t;
    }
}

}  // namespace
