// Stored pictures of every scene (tests/gpu/golden_pictures.h), rendered from the
// shaders before any work on their speed. A change meant to keep the
// pictures must keep these:
//  - flat passes: identical;
//  - ray-traced passes: the drift of an equal computation reordered, and no
//    more. Float rounding flips a few chaotic pixels, one here and one there,
//    on edges, reflections and miss boundaries; a fault that changes the
//    picture (a moved highlight, a lost stroke of a letter, a wrong patch)
//    changes a dense cluster of them. kTracedDrift below says how few and how
//    scattered the flipped pixels must be.
// A failure names the densest 8x8 block of differing pixels and writes the
// rendered picture and a map of the differing pixels (white) to
// build/test-output/.
//
// To store the pictures anew, only when a picture is meant to change:
// scripts/update-golden.sh.

#include "golden_pictures.h"
#include "picture_compare.h"
#include "png_read.h"
#include "scene_render.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using vesk::Image;
using vesk::golden::Golden;
using vesk::golden::Kind;
using vesk::golden::name_of;
using vesk::testing::DriftRule;

// Pixels beyond 2/255 in any channel: at most 0.05 % of the compared pixels
// (1,036 of a whole frame), or 32 in a small region, and at most 8 in any
// 8x8 block. Measured with today's shaders on this driver against these
// pictures, the drift of the speed work: scene 4 at 12 s has 120 such pixels
// of a whole frame (0.006 %), scene 3 at 7 s 81, scene 4 at 2 s 17 of its
// 240x136 region (0.052 %: a region over edges is lumpier than a whole
// frame); all other traced pictures 0 to 4. The densest 8x8 block holds 5,
// single pixels strewn along an edge (two at most side by side). 8 allows
// that with a margin, and is one row of a block: a wrong patch, a lost
// stroke or a moved highlight fills whole blocks (64).
constexpr DriftRule kTracedDrift{.tolerance = 2, .max_share = 0.0005, .min_allowed = 32, .max_per_block = 8};

fs::path stored_path(const Golden& g)
{
    return fs::path(VESK_GOLDEN_DIR) / (name_of(g) + ".png");
}

class GoldenPictures : public ::testing::TestWithParam<Golden> {};

TEST_P(GoldenPictures, MatchTheStoredPicture)
{
    const Golden& g = GetParam();
    const Image stored = vesk::testing::read_png(stored_path(g).string());
    ASSERT_GT(stored.width, 0) << "missing: " << stored_path(g);
    const vesk::testing::Shot shot = vesk::testing::render(g.scene, g.time, g.region, g.pass);

    const DriftRule& rule = g.kind == Kind::Traced ? kTracedDrift : vesk::testing::kIdentical;
    const vesk::testing::PictureComparison comparison = vesk::testing::compare_pictures(stored, shot.image, rule);
    EXPECT_TRUE(comparison.passes) << comparison.message << "; the picture's top-left is frame pixel (" << g.region.x
                                   << ", " << g.region.top() << ") from the top-left";
    if (g.kind == Kind::Traced)
        std::printf("%s: %s\n", name_of(g).c_str(), comparison.message.c_str());
    if (comparison.differing > 0) {
        vesk::testing::save_png(shot, "golden_" + name_of(g) + "_rendered");
        vesk::testing::save_png({comparison.map, g.region}, "golden_" + name_of(g) + "_differences");
    }
}

INSTANTIATE_TEST_SUITE_P(EveryScene, GoldenPictures, ::testing::ValuesIn(vesk::golden::kGoldens),
                         [](const ::testing::TestParamInfo<Golden>& info) {
                             std::string name = name_of(info.param);
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

}  // namespace
