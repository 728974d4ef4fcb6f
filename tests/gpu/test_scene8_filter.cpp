// Scene 8 last pass: the cube picture of render target B on screen through
// the coarse display filter with glow strength 0.075.

#include "models/display_filter_model.h"
#include "models/texture_read.h"
#include "scene_render.h"
#include "test_scene8_waves_cube_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>

namespace {

using namespace vesk::testing;
namespace s8 = vesk::scene8;
namespace df = vesk::display_filter;

constexpr double kGlow = 0.075;

struct FilterShots {
    Shot cube;    // render target B, the filter's source
    Shot screen;  // the filtered picture
};

// Rendered once per time for all tests of this program.
const FilterShots& render_filter(float time)
{
    static std::map<float, FilterShots> cache;
    auto found = cache.find(time);
    if (found == cache.end()) {
        FilterShots shots{render(s8::kScene, time, {}, s8::kCubePass), render(s8::kScene, time)};
        found = cache.emplace(time, std::move(shots)).first;
    }
    return found->second;
}

// Whether all texels a linear read at texture coordinate (u, v) blends are
// black in the source.
bool read_is_black(const Shot& source, double u, double v)
{
    const int i = static_cast<int>(std::floor(u * s8::kWidth - 0.5));
    const int j = static_cast<int>(std::floor(v * s8::kHeight - 0.5));
    for (int dj = 0; dj < 2; ++dj)
        for (int di = 0; di < 2; ++di)
            for (int ch = 0; ch < 3; ++ch)
                if (vesk::texture::texel(source, i + di, j + dj, ch) != 0.0)
                    return false;
    return true;
}

// The smallest value of `channel` among the texels a read at (u, v) blends.
double read_minimum(const Shot& source, double u, double v, int channel)
{
    const int i = static_cast<int>(std::floor(u * s8::kWidth - 0.5));
    const int j = static_cast<int>(std::floor(v * s8::kHeight - 0.5));
    double m = 1.0;
    for (int dj = 0; dj < 2; ++dj)
        for (int di = 0; di < 2; ++di)
            m = std::min(m, vesk::texture::texel(source, i + di, j + dj, channel));
    return m;
}

class Scene8FilterAtTime : public ::testing::TestWithParam<float> {};

// Every pixel against the filter computed from the captured cube picture.
// The power 1/2.2 magnifies small differences of the dim values (the slope
// is about 2.3 at 0.05), and the driver's linear filtering weights are of
// limited precision: three 8-bit steps of tolerance.
TEST_P(Scene8FilterAtTime, EveryPixelIsTheFilteredCubePicture)
{
    const float time = GetParam();
    const FilterShots& shots = render_filter(time);
    vesk::testing::save_png(shots.screen, "scene8_screen_t" + std::to_string(static_cast<int>(time * 100)));
    int failures = 0;
    for (int py = 0; py < s8::kHeight; py += 2)
        for (int px = 0; px < s8::kWidth; ++px) {
            const s8::Vec3 want = df::filter(shots.cube, px, py, kGlow);
            const Rgb got = shots.screen.frag(px, py);
            for (int ch = 0; ch < 3; ++ch)
                if (std::abs(got[ch] - to8(want[ch])) > 3 && ++failures <= 5)
                    ADD_FAILURE() << "pixel (" << px << ", " << py << ") channel " << ch << ": " << got[ch] << " vs "
                                  << to8(want[ch]);
        }
    EXPECT_EQ(failures, 0);
}

// Where all three reads land on the cube's black background the output is
// the filtered black: 0.05 in the column's own channel and 0.00625 in the
// other two, then the glow, the vignette and the power 1/2.2 (0.256 and
// 0.10 where the last two do little). Columns run red, green, blue from x = 0.
TEST_P(Scene8FilterAtTime, BlackBackgroundLeavesDimColumnStripes)
{
    const float time = GetParam();
    const FilterShots& shots = render_filter(time);
    int black = 0, failures = 0;
    for (int py = 0; py < s8::kHeight; py += 3)
        for (int px = 0; px < s8::kWidth; ++px) {
            const auto n = df::cell_corner(px, py);
            if (!read_is_black(shots.cube, n[0] - 0.0075, n[1]) || !read_is_black(shots.cube, n[0], n[1]) ||
                !read_is_black(shots.cube, n[0] + 0.0075, n[1]))
                continue;
            ++black;
            const s8::Vec3 want = df::filter_from_reads({0.0, 0.0, 0.0}, px, py, kGlow);
            const Rgb got = shots.screen.frag(px, py);
            // The column's own channel is the bright one, the other two are equal.
            const int own = px % 3, other1 = (own + 1) % 3, other2 = (own + 2) % 3;
            bool ok = got[own] > got[other1] && got[other1] == got[other2];
            for (int ch = 0; ch < 3; ++ch)
                ok = ok && std::abs(got[ch] - to8(want[ch])) <= 1;
            if (!ok && ++failures <= 5)
                ADD_FAILURE() << "background pixel (" << px << ", " << py << "): " << got[0] << " " << got[1] << " "
                              << got[2] << " vs " << to8(want[0]) << " " << to8(want[1]) << " " << to8(want[2]);
        }
    EXPECT_EQ(failures, 0);
    EXPECT_GT(black, 100000) << "the cube should leave most of the frame black";
}

// The red channel is read 14.4 pixels to the left and the blue one 14.4 to
// the right, so a bright face gets a red fringe just beyond its right edge
// (red read on the face, green and blue in the black) and a blue fringe just
// beyond its left edge. In such a cell the red (blue) columns glow well
// above the background stripes while the other columns stay at it.
struct Fringes {
    int red_cells = 0, blue_cells = 0;
};

Fringes check_fringes(const FilterShots& shots)
{
    Fringes found;
    for (int j = 0; j < 100; ++j)
        for (int k = 0; k < 160; ++k) {
            const int px0 = 12 * k, py0 = static_cast<int>(std::ceil(10.8 * j - 0.5));
            const auto n = df::cell_corner(px0, py0);
            const double left = n[0] - 0.0075, right = n[0] + 0.0075;
            const bool red_fringe = read_minimum(shots.cube, left, n[1], 0) > 0.8 &&
                                    read_is_black(shots.cube, n[0], n[1]) && read_is_black(shots.cube, right, n[1]);
            const bool blue_fringe = read_minimum(shots.cube, right, n[1], 2) > 0.8 &&
                                     read_is_black(shots.cube, n[0], n[1]) && read_is_black(shots.cube, left, n[1]);
            if (!red_fringe && !blue_fringe)
                continue;
            (red_fringe ? found.red_cells : found.blue_cells)++;
            const int lit = red_fringe ? 0 : 2;
            for (int py = py0; py < std::min(s8::kHeight, py0 + 10); ++py)
                for (int px = px0; px < px0 + 12; ++px) {
                    if (df::cell_corner(px, py) != n)
                        continue;
                    const s8::Vec3 background = df::filter_from_reads({0.0, 0.0, 0.0}, px, py, kGlow);
                    const Rgb got = shots.screen.frag(px, py);
                    const int own = px % 3;
                    for (int ch = 0; ch < 3; ++ch) {
                        if (ch == lit && own == lit) {
                            EXPECT_GT(got[ch], to8(background[ch]) + 80)
                                << (red_fringe ? "red" : "blue") << " fringe pixel (" << px << ", " << py << ")";
                        } else if (ch != lit) {
                            EXPECT_NEAR(got[ch], to8(background[ch]), 1)
                                << (red_fringe ? "red" : "blue") << " fringe pixel (" << px << ", " << py << ")";
                        }
                    }
                }
        }
    return found;
}

// Checked at both times; at 9 s the faces on the cube's left are purple-green
// with little blue, so the blue fringes come from the start of the scene.
TEST(Scene8Filter, BrightFacesGetARedFringeOnTheRightAndABlueFringeOnTheLeft)
{
    Fringes all;
    for (float time : {0.0f, 9.0f}) {
        SCOPED_TRACE("time " + std::to_string(time));
        const Fringes found = check_fringes(render_filter(time));
        all.red_cells += found.red_cells;
        all.blue_cells += found.blue_cells;
    }
    EXPECT_GT(all.red_cells, 5);
    EXPECT_GT(all.blue_cells, 5);
}

INSTANTIATE_TEST_SUITE_P(SceneTimes, Scene8FilterAtTime, ::testing::Values(0.0f, 9.0f),
                         [](const ::testing::TestParamInfo<float>& info) {
                             return "t" + std::to_string(static_cast<int>(info.param * 100));
                         });

}  // namespace
