// Scene 1, first pass: the woven line pattern drawn into render target A.
// The pictures rendered by the driver are compared pixel by pixel with a CPU
// reference written from the drawing rules (warp, dashes, rows, patterns,
// weaving, ring background, power 0.45). Pixels that lie within a small
// margin of one of the rules' thresholds are left out: there float and double
// arithmetic may legitimately fall on different sides.
#include "models/glsl_math.h"
#include "scene_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>

using namespace vesk::testing;

namespace {

constexpr int kWidth = vesk::kFrameWidth;
constexpr int kHeight = vesk::kFrameHeight;
constexpr int kScene = 1;
constexpr int kPassLines = 1;

// Where a reference pixel's colour comes from.
enum class Source {
    // Part of a ring band that has not been filled in yet; the reference gives this only before 3
    // s.
    RingBlack,
    RingDark,   // grey 0.25
    RingLight,  // grey 0.5
    Outline,
    Pattern1,  // a pattern of layer 1 (horizontal lines)
    Pattern2,  // a pattern of layer 2 (vertical lines)
};

struct Layer {
    std::array<double, 3> rgb{0, 0, 0};
    int line = 0;  // 0 none, -1 top, -2 middle, -3 bottom
};

struct RefPixel {
    std::array<double, 3> rgb{};  // before the power step
    Source source = Source::RingBlack;
    bool bothLayersDraw = false;
    bool layersDiffer = false;  // both draw and their colours differ
    // compareFrame skips the pixel when this falls below kMargin, so every comparison that shapes
    // the colour has to feed it.
    double margin = 1e9;        // nearest approach to a threshold
};

// Computes one pixel at a time: pixel() warps the coordinate, asks layer() for both line layers,
// weaves them and falls back to the rings. The helpers it calls all lower the shared margin_, so a
// result is complete only once pixel() returns.
class LinesReference {
public:
    // layer1Always draws layer 1 before 3 s as well, which gives the picture a frame at 0 s must
    // not look like.
    LinesReference(double t, bool layer1Always = false) : t_(t), layer1Always_(layer1Always) {}

    RefPixel pixel(int px, int py)
    {
        // Without this reset a close call at one pixel would stay in the minimum and exclude all
        // later pixels too.
        margin_ = 1e9;
        const double fx = px + 0.5, fy = py + 0.5;
        double u = fx / kWidth;
        const double v = fy / kHeight;
        // Brings u to the same scale as v and shifts it, so u is 0.5 at x = 1012.5: 1012.5 / 1080
        // + 0.5625 - 1 = 0.5. At the left edge u is negative, about -0.44.
        u = u * kWidth / kHeight + double(kHeight) / kWidth - 1.0;

        // Each of the eight phases drifts with time: su and sv are multiplied by t and added to u
        // and v, wu and wv then weight the two sums.
        const double su[8] = {0.0375, 0.0865, 0.0674, 0.0393, 0.0975, 0.0265, 0.0474, 0.0853};
        const double wu[8] = {1.836, 1.586, 1.546, 1.234, 1.136, 1.386, 1.846, 1.328};
        const double sv[8] = {0.844, 0.936, 0.894, 0.174, 0.444, 0.936, 0.294, 0.347};
        const double wv[8] = {1.854, 1.134, 2.353, 1.634, 1.354, 2.634, 2.853, 1.152};
        double ph[8];
        for (int i = 0; i < 8; ++i)
            ph[i] = (u + t_ * su[i]) * wu[i] + (v + t_ * sv[i]) * wv[i];
        // Four sines times 0.125 move each coordinate by at most 0.5. Phases 2 and 6 enter both
        // axes.
        const double uw = u + 0.125 * (std::sin(ph[0] - ph[6]) + std::sin(ph[1]) + std::sin(ph[2]) - std::sin(ph[3]));
        const double vw = v + 0.125 * (std::sin(ph[4] - ph[2]) + std::sin(ph[5]) + std::sin(ph[6]) - std::sin(ph[7]));

        Layer a;
        if (t_ >= 3.0 || layer1Always_)
            a = layer(uw, vw, 1);
        // The swapped arguments make the same row logic run along v and stack across u, which
        // turns the lines vertical.
        const Layer b = layer(vw, uw, 2);

        RefPixel out;
        out.bothLayersDraw = a.line != 0 && b.line != 0;
        out.layersDiffer = out.bothLayersDraw && a.rgb != b.rgb;
        const Layer* shown = nullptr;
        if (a.line == 0)
            shown = b.line == 0 ? nullptr : &b;
        else if (b.line == 0)
            shown = &a;
        else {
            // Where both layers draw, layer 2 lies on top if both lines are outer or both are
            // middle; otherwise layer 1 does. Lines -1 and -3 show layer 2, lines -2 and -1 show
            // layer 1, so the layers pass over and under each other.
            const bool outerA = a.line != -2, outerB = b.line != -2;
            shown = outerA == outerB ? &b : &a;
        }
        if (shown != nullptr) {
            out.rgb = shown->rgb;
            // The exact comparison works because the outline colour is copied from the same
            // literals and never calculated.
            if (shown->rgb == std::array<double, 3>{0.001, 0, 0})
                out.source = Source::Outline;
            else
                out.source = shown == &a ? Source::Pattern1 : Source::Pattern2;
        } else {
            // Ring background on the unwarped coordinate.
            const double cx = (u - 0.5) * 2.0, cy = (v - 0.5) * 2.0;
            // Adding t to twice the radius makes the rings shrink towards the centre, by 0.5
            // radius units per second.
            const double q = mod(2.0 * std::sqrt(cx * cx + cy * cy) + t_, 1.0);
            // Reaches 0.5, the full width of a band, at 3 s. At 1.5 s it is 0.25, so the first
            // half of each band is grey and the rest black.
            const double fill = t_ / 6.0;
            if (less(q, 0.5)) {
                // The time test comes first, so from 3 s on the fill threshold no longer counts
                // towards the margin.
                const bool black = t_ < 3.0 && greater(q, fill);
                out.rgb = black ? std::array<double, 3>{0, 0, 0} : std::array<double, 3>{0.25, 0.25, 0.25};
                out.source = black ? Source::RingBlack : Source::RingDark;
            } else {
                const bool black = t_ < 3.0 && greater(q - 0.5, fill);
                out.rgb = black ? std::array<double, 3>{0, 0, 0} : std::array<double, 3>{0.5, 0.5, 0.5};
                out.source = black ? Source::RingBlack : Source::RingLight;
            }
        }
        out.margin = margin_;
        return out;
    }

private:
    // Comparisons and floored modulos that note how close they come to
    // deciding the other way.
    bool less(double a, double b)
    {
        // Only comparisons that are really evaluated lower the margin; those cut off by && or ||
        // leave no trace.
        margin_ = std::min(margin_, std::abs(a - b));
        return a < b;
    }
    // Strict like the > operator: equal values give false, and the margin becomes 0.
    bool greater(double a, double b) { return !less(a, b) && a != b; }
    double mod(double x, double y)
    {
        // The wrap is a threshold as well, since a tiny change in x can move the result from just
        // below y to 0. The distance to either end therefore counts.
        const double r = vesk::glsl::mod(x, y);
        margin_ = std::min(margin_, std::min(r, y - r));
        return r;
    }

    // At most one of the two is set; neither means a gap.
    struct Dash {
        bool on, edge;
    };
    // A dash fills the part of the period above the threshold, with an edge strip 0.025 wide at
    // both ends. For period 11.917 and threshold 4.75, q = 5 is on, 4.73 is edge and 2 is gap.
    Dash dash(double s, double period, double threshold)
    {
        const double q = mod(s, period);
        const bool on = greater(q, threshold);
        // The second strip sits just after the wrap, at the start of the next period, and closes
        // the dash that has just ended.
        const bool edge = !on && (greater(q, threshold - 0.025) || less(q, 0.025));
        return {on, edge};
    }

    // Undoes the final power of 0.45 in advance, so the given numbers come out as the displayed
    // values: 0.5234 is still 0.5234 after expected8.
    static std::array<double, 3> raised(double r, double g, double b)
    {
        return {std::pow(r, 1 / 0.45), std::pow(g, 1 / 0.45), std::pow(b, 1 / 0.45)};
    }

    // a runs along the line, b across it, and y is b scaled to row units. Called only where the
    // dash is on.
    std::array<double, 3> pattern(int layer, int line, double a, double b, double y)
    {
        const std::array<double, 3> white{1, 1, 1};
        const double t = t_;
        if (layer == 1) {
            if (line == -3) {
                // Five cells per unit of a, moving with time. cy runs from 0 at y = -0.5 to 1 at y
                // = -0.9, the bounds of the bottom pattern row.
                const double cx = mod((a + 0.5 * t) * 5.0, 1.0), cy = (y + 0.5) / -0.4;
                // One white disc in the second half of each cell, centred at cx = 0.75; the first
                // half stays plain.
                if (greater(cx, 0.5) && less(std::hypot((cx - 0.5) * 2.0 - 0.5, cy - 0.5), 0.45))
                    return white;
                return {0, 0.8, 0.2};
            }
            if (line == -2)
                return greater(mod((a + 0.25 * y + 0.25 * t) * 5.0, 1.0), 0.5) ? white
                                                                               : std::array<double, 3>{1, 0, 0.5};
            // Maps the top pattern row, y from 0.7 to 1.3, to 0 to 1 and splits it into three
            // stripes.
            const double f = (y - 0.7) / 0.6;
            if (less(f, 0.3333))
                return raised(0.1193532, 0.2796942, 0.5234431);
            if (less(f, 0.6666))
                return white;
            return raised(0.6782566, 0.1155721, 0.1470329);
        }
        if (line == -3) {
            const double cx = mod((a + 0.5 * t) * 5.0, 1.0), cy = (y + 0.5) / -0.4;
            // The wave stays between 0.25 and 0.75, so the white band of ±0.2 around it never
            // touches the row's bounds.
            const double w = 0.25 * std::sin(6.28318530718 * cx) + 0.5;
            return less(std::abs(w - cy), 0.2) ? white : std::array<double, 3>{0, 0.5, 1};
        }
        if (line == -2) {
            const std::array<double, 3> purple{0.5, 0, 1};
            // 0.1 is the middle of the row from -0.2 to 0.4. The sign of b changes there, so the
            // stripes lean opposite ways in the two halves.
            if (less(y, 0.1))
                return greater(mod((0.5 * a + b + 0.25 * t) * 5.0, 1.0), 0.5) ? purple : white;
            return greater(mod((0.5 * a - b - 0.25 + 0.25 * t) * 5.0, 1.0), 0.5) ? purple : white;
        }
        return greater(mod((a + 0.25 * t) * 5.0, 1.0), 0.5) ? std::array<double, 3>{1, 0, 0} : white;
    }

    Layer layer(double a, double b, int layerIndex)
    {
        // The factor on b - 0.5 varies between 3 and 5 with a and time, so the lines swell and
        // thin along their length.
        const double y = (b - 0.5) * 2.0 * (2.0 + 0.5 * std::sin(t_ + a));
        const double s = a + 0.25 * t_;
        const bool first = layerIndex == 1;
        // All three dashes are evaluated whichever row the pixel is in. A near threshold of an
        // unused dash can thus exclude a pixel, which costs samples but never correctness.
        const Dash top = first ? dash(s, 11.917, 4.75) : dash(s, 10.617, 3.767);
        const Dash middle = first ? dash(s, 6.817, 2.5) : dash(s, 8.7285, 4.8915);
        const Dash bottom = first ? dash(s, 7.962, 3.5) : dash(s, 9.918, 3.8825);
        const std::array<double, 3> outline{0.001, 0, 0};

        // Row bounds from the bottom; each row includes its lower bound.
        const double bounds[] = {-1.0, -0.9, -0.5, -0.4, -0.3, -0.2, 0.4, 0.5, 0.6, 0.7, 1.3, 1.4};
        int row = 0;
        // The size test must come first, or bounds[12] would be read. For y = 0 six bounds are
        // passed and 0.4 stops the loop, giving row 6, the middle pattern.
        while (row < 12 && !less(y, bounds[row]))
            ++row;
        // row 0: below -1; row k: [bounds[k-1], bounds[k]); row 12: 1.4 and above.
        auto outlineRow = [&](Dash d, int line) { return (d.on || d.edge) ? Layer{outline, line} : Layer{}; };
        auto patternRow = [&](Dash d, int line) {
            // Edge strips take the outline colour inside the pattern row too, which closes the
            // frame at the ends of a dash.
            if (d.edge)
                return Layer{outline, line};
            if (d.on)
                return Layer{pattern(layerIndex, line, a, b, y), line};
            return Layer{};
        };
        // Rows 4 and 8 are the gaps between the three lines, rows 0 and 12 lie outside them; these
        // let the other layer or the rings show.
        switch (row) {
        case 1: return outlineRow(bottom, -3);
        case 2: return patternRow(bottom, -3);
        case 3: return outlineRow(bottom, -3);
        case 5: return outlineRow(middle, -2);
        case 6: return patternRow(middle, -2);
        case 7: return outlineRow(middle, -2);
        case 9: return outlineRow(top, -1);
        case 10: return patternRow(top, -1);
        case 11: return outlineRow(top, -1);
        default: return Layer{};
        }
    }

    double t_;
    bool layer1Always_;
    double margin_ = 1e9;
};

// Applies the power step the pass ends with: grey 0.25 becomes 137 and 0.5 becomes 187.
std::array<int, 3> expected8(const RefPixel& p)
{
    return {to8(std::pow(p.rgb[0], 0.45)), to8(std::pow(p.rgb[1], 0.45)), to8(std::pow(p.rgb[2], 0.45))};
}

// Pixels decided far enough from every threshold to be compared.
constexpr double kMargin = 2e-3;
// Channel tolerance: the power step in float against double, and rounding.
constexpr int kTolerance = 2;

struct Comparison {
    int compared = 0;
    int mismatches = 0;
    // Counts compared pixels only, not those skipped for their margin.
    std::map<Source, int> sources;
    int wovenConflicts = 0;  // compared pixels where both layers draw different colours
    std::string firstMismatch;
};

Comparison compareFrame(const Shot& shot, double t, int step)
{
    LinesReference reference(t);
    Comparison c;
    for (int py = 0; py < kHeight; py += step) {
        // The start column shifts by one from each sampled row to the next, so with step 3 the
        // samples cover every column instead of every third.
        for (int px = (py / step) % step; px < kWidth; px += step) {
            const RefPixel p = reference.pixel(px, py);
            if (p.margin < kMargin)
                continue;
            ++c.compared;
            ++c.sources[p.source];
            if (p.layersDiffer)
                ++c.wovenConflicts;
            const std::array<int, 3> want = expected8(p);
            const Rgb got = shot.frag(px, py);
            bool ok = true;
            for (int ch = 0; ch < 3; ++ch)
                ok = ok && std::abs(got[ch] - want[ch]) <= kTolerance;
            if (!ok) {
                if (c.mismatches == 0)
                    c.firstMismatch = "pixel (" + std::to_string(px) + ", " + std::to_string(py) + "): got (" +
                                      std::to_string(got[0]) + ", " + std::to_string(got[1]) + ", " +
                                      std::to_string(got[2]) + "), want (" + std::to_string(want[0]) + ", " +
                                      std::to_string(want[1]) + ", " + std::to_string(want[2]) + ")";
                ++c.mismatches;
            }
        }
    }
    return c;
}

class LinesFrame : public ::testing::TestWithParam<double> {};

// Whole frames at several times agree with the reference wherever the rules
// decide clearly; every kind of pixel occurs among the compared ones.
TEST_P(LinesFrame, MatchesReference)
{
    const double t = GetParam();
    // The listed times are exact in float, so driver and reference work with the same t.
    const Shot shot = render(kScene, static_cast<float>(t), {}, kPassLines);
    save_png(shot, "scene1_lines_t" + std::to_string(static_cast<int>(t * 10)));
    // Not const, because operator[] on the map inserts a zero for a source that never occurred.
    Comparison c = compareFrame(shot, t, 3);
    EXPECT_EQ(c.mismatches, 0) << "of " << c.compared << " compared pixels; first: " << c.firstMismatch;
    // One pixel in nine is sampled, 230400 at 1920 x 1080, and at least 70 percent of them must
    // have been compared.
    EXPECT_GT(c.compared, kWidth * kHeight / 9 * 7 / 10) << "too few pixels far from thresholds";
    if (t >= 3.0) {
        EXPECT_EQ(c.sources[Source::RingBlack], 0) << "from 3 s on the ring bands are complete";
        EXPECT_GT(c.sources[Source::RingDark], 1000);
        EXPECT_GT(c.sources[Source::RingLight], 1000);
    } else {
        EXPECT_EQ(c.sources[Source::Pattern1], 0);
        EXPECT_GT(c.sources[Source::RingBlack], 1000);
    }
    if (t == 20.0) {
        // A busy frame: both layers' patterns, outlines and crossings.
        EXPECT_GT(c.sources[Source::Pattern1], 1000);
        EXPECT_GT(c.sources[Source::Pattern2], 1000);
        EXPECT_GT(c.sources[Source::Outline], 1000);
        EXPECT_GT(c.wovenConflicts, 100) << "the frame should show crossings of the two layers";
    }
}

INSTANTIATE_TEST_SUITE_P(Times, LinesFrame, ::testing::Values(0.0, 1.5, 3.0, 12.5, 20.0, 40.0),
                         [](const ::testing::TestParamInfo<double>& info) {
                             // Times 100 keeps 1.5 and 12.5 distinct without a dot, which a test
                             // name may not contain.
                             return "t" + std::to_string(static_cast<int>(info.param * 100));
                         });

// At 0 s the ring background is black except exactly at a band's start, and
// layer 1 is absent: the picture is not what it would be with layer 1 drawn.
TEST(Lines, AtZeroRingsAreBlackAndLayerOneIsAbsent)
{
    const Shot shot = render(kScene, 0.0f, {}, kPassLines);
    LinesReference withLayer1(0.0, true);
    int black = 0, ringGrey = 0, layer1WouldShow = 0, layer1Shown = 0;
    for (int py = 0; py < kHeight; py += 4) {
        for (int px = 0; px < kWidth; px += 4) {
            const RefPixel p = withLayer1.pixel(px, py);
            const Rgb got = shot.frag(px, py);
            if (got == Rgb{0, 0, 0})
                ++black;
            // The two ring greys, 0.25 and 0.5, after the power step.
            if (got == Rgb{137, 137, 137} || got == Rgb{187, 187, 187})
                ++ringGrey;
            if (p.margin >= kMargin && p.source == Source::Pattern1) {
                ++layer1WouldShow;
                const std::array<int, 3> want = expected8(p);
                if (std::abs(got[0] - want[0]) <= kTolerance && std::abs(got[1] - want[1]) <= kTolerance &&
                    std::abs(got[2] - want[2]) <= kTolerance)
                    ++layer1Shown;
            }
        }
    }
    // Guards the next check, which would mean little if layer 1 covered hardly anything.
    EXPECT_GT(layer1WouldShow, 1000);
    // A few matches are allowed because both layers use white, so layer 2 can show the expected
    // colour by chance.
    EXPECT_LT(layer1Shown, layer1WouldShow / 20) << "layer 1 patterns drawn at 0 s";
    EXPECT_GT(black, (kWidth / 4) * (kHeight / 4) / 2) << "the ring background should be mostly black";
    EXPECT_LT(ringGrey, 50) << "only pixels exactly at a band start may be grey";
}

// Outline pixels are (0.001, 0, 0) before the power step, 0.0447 red after
// it, and they are never replaced by the ring background.
TEST(Lines, OutlinePixelsStayNearlyBlackRed)
{
    const double t = 20.0;
    const Shot shot = render(kScene, static_cast<float>(t), {}, kPassLines);
    LinesReference reference(t);
    const int outlineRed = to8(std::pow(0.001, 0.45));
    ASSERT_EQ(outlineRed, 11);  // 0.0447 * 255
    int outlines = 0;
    for (int py = 0; py < kHeight; py += 2) {
        for (int px = 0; px < kWidth; px += 2) {
            const RefPixel p = reference.pixel(px, py);
            if (p.margin < kMargin || p.source != Source::Outline)
                continue;
            ++outlines;
            const Rgb got = shot.frag(px, py);
            ASSERT_NEAR(got[0], outlineRed, 1) << "pixel " << px << ", " << py;
            // Zero stays zero through the power step, so green and blue need no tolerance.
            ASSERT_EQ(got[1], 0);
            ASSERT_EQ(got[2], 0);
        }
    }
    // Makes sure the loop really checked outlines and did not skip them all.
    EXPECT_GT(outlines, 5000);
}

}  // namespace
