#pragma once
// Comparing a rendered picture with a stored one under a rule shaped like the
// drift that float reordering causes in an equal computation: a few single
// pixels, scattered, on edges, reflections and miss boundaries. Such drift
// passes; a local fault (a moved highlight, a lost stroke, a wrong patch)
// makes a dense cluster of differing pixels and fails, however small the
// cluster is beside the whole picture.

#include "frame_capture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace vesk::testing {

// The side of the square blocks in which differing pixels must stay few.
constexpr int kDriftBlock = 8;

struct DriftRule {
    int tolerance = 0;       // a pixel differs when a channel differs by more than this (of 255)
    double max_share = 0.0;  // the differing pixels' share of the compared pixels, at most,
    long min_allowed = 0;    // but never fewer than this many
    int max_per_block = 0;   // differing pixels in any kDriftBlock x kDriftBlock block, at most
};

// Pictures that must be identical.
constexpr DriftRule kIdentical{};

// A picture from another shader compiler (another OpenGL implementation, a
// browser's WebGL) against the desktop's: the golden pictures' rule for
// ray-traced passes, at 4/255.
constexpr DriftRule kOtherCompilerDrift{.tolerance = 4, .max_share = 0.0005, .min_allowed = 32, .max_per_block = 8};

struct PictureComparison {
    bool passes = false;
    long pixels = 0;      // compared
    long differing = 0;   // beyond the tolerance
    long allowed = 0;     // differing pixels the share allows
    int largest = 0;      // largest channel difference
    int worst_block = 0;  // most differing pixels in one block
    int worst_x = 0;      // that block's top-left corner, from the picture's top-left
    int worst_y = 0;
    Image map;            // white where a pixel differs, black elsewhere
    std::string message;  // why it fails, or a summary when it passes
};

// Compares `actual` with `expected` under `rule`. Blocks are all the
// kDriftBlock-square windows of the picture, at every position, so that a
// cluster cannot hide by straddling the lines of a fixed grid; a picture
// smaller than a block is one block.
inline PictureComparison compare_pictures(const Image& expected, const Image& actual, const DriftRule& rule)
{
    PictureComparison result;
    if (expected.width != actual.width || expected.height != actual.height ||
        expected.rgb.size() != actual.rgb.size()) {
        char text[128];
        std::snprintf(text, sizeof text, "sizes differ: expected %dx%d, got %dx%d", expected.width, expected.height,
                      actual.width, actual.height);
        result.message = text;
        return result;
    }
    const int w = expected.width, h = expected.height;
    result.pixels = long(w) * h;
    result.allowed = std::max(rule.min_allowed, static_cast<long>(double(result.pixels) * rule.max_share));
    result.map = Image{w, h, std::vector<std::uint8_t>(expected.rgb.size(), 0)};

    // Summed-area table of the differing pixels: sums[(y + 1) * (w + 1) + x + 1]
    // counts those in rows 0..y and columns 0..x.
    std::vector<int> sums(size_t(w + 1) * (h + 1), 0);
    for (int y = 0; y < h; ++y) {
        int row = 0;
        for (int x = 0; x < w; ++x) {
            const size_t i = 3 * (size_t(y) * w + x);
            int difference = 0;
            for (size_t c = 0; c < 3; ++c)
                difference = std::max(difference, std::abs(int(expected.rgb[i + c]) - int(actual.rgb[i + c])));
            result.largest = std::max(result.largest, difference);
            if (difference > rule.tolerance) {
                ++row;
                ++result.differing;
                result.map.rgb[i] = result.map.rgb[i + 1] = result.map.rgb[i + 2] = 255;
            }
            sums[size_t(y + 1) * (w + 1) + x + 1] = sums[size_t(y) * (w + 1) + x + 1] + row;
        }
    }
    const int bw = std::min(kDriftBlock, w), bh = std::min(kDriftBlock, h);
    for (int y = 0; y + bh <= h; ++y)
        for (int x = 0; x + bw <= w; ++x) {
            const auto at = [&](int sx, int sy) { return sums[size_t(sy) * (w + 1) + sx]; };
            const int count = at(x + bw, y + bh) - at(x, y + bh) - at(x + bw, y) + at(x, y);
            if (count > result.worst_block) {
                result.worst_block = count;
                result.worst_x = x;
                result.worst_y = y;
            }
        }

    result.passes = result.differing <= result.allowed && result.worst_block <= rule.max_per_block;
    char text[320];
    std::snprintf(text, sizeof text,
                  "%ld of %ld pixels differ by more than %d/255 (largest %d/255; %ld allowed); the worst %dx%d "
                  "block, at (%d, %d) from the picture's top-left, holds %d of them (%d allowed)",
                  result.differing, result.pixels, rule.tolerance, result.largest, result.allowed, bw, bh,
                  result.worst_x, result.worst_y, result.worst_block, rule.max_per_block);
    result.message = text;
    return result;
}

}  // namespace vesk::testing
