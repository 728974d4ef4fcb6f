// --sheet: every scene at a few characteristic moments, as labelled
// thumbnails (scene number and soundtrack time) in one PNG.

#include "font8x8.h"
#include "jobs.h"
#include "timeline.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

namespace vesk {
namespace {

// Where in each scene's stretch of the soundtrack its thumbnails are taken.
constexpr double kMoments[] = {0.1, 0.4, 0.7};
// Must divide 1920 and 1080 without a remainder, or the thumbnails would leave out a strip along
// two of the frame's edges.
constexpr int kShrink = 8;  // thumbnails are 1920x1080 / 8 = 240x135
constexpr int kThumbWidth = kFrameWidth / kShrink;
constexpr int kThumbHeight = kFrameHeight / kShrink;
constexpr int kGap = 8;           // around and between thumbnails
constexpr int kLabelHeight = 14;  // the label's strip under each thumbnail
constexpr std::uint8_t kBackground = 24;
constexpr std::uint8_t kInk = 224;

// Writes only the glyphs' set pixels, so the background stays visible around them. Nothing is
// clipped: the caller keeps the text inside the sheet. Characters are 8 pixels apart, so 30 of
// them span a 240-pixel thumbnail.
void draw_text(Image& sheet, int left, int top, const std::string& text)
{
    const Font8x8& font = font8x8();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                if (font.ink(c, x, y)) {
                    std::uint8_t* pixel = &sheet.rgb[3 * (static_cast<std::size_t>(top + y) * sheet.width + left +
                                                          static_cast<int>(i) * 8 + x)];
                    pixel[0] = pixel[1] = pixel[2] = kInk;
                }
    }
}

// The frame shrunk by kShrink, each thumbnail pixel the mean of its block.
void paste_thumbnail(Image& sheet, int left, int top, const Image& frame)
{
    for (int ty = 0; ty < kThumbHeight; ++ty)
        for (int tx = 0; tx < kThumbWidth; ++tx)
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int y = 0; y < kShrink; ++y)
                    for (int x = 0; x < kShrink; ++x)
                        sum += frame.at(tx * kShrink + x, ty * kShrink + y)[c];
                // Adding half of the block's 64 pixels rounds the mean to the nearest value. An
                // all-white block gives (16320 + 32) / 64 = 255, which still fits the byte.
                sheet.rgb[3 * (static_cast<std::size_t>(top + ty) * sheet.width + left + tx) + c] =
                    static_cast<std::uint8_t>((sum + kShrink * kShrink / 2) / (kShrink * kShrink));
            }
}

}  // namespace

int write_contact_sheet(const SheetJob& job, const Command& command)
{
    return write_rendered_png(job.output, "sheet", command, [&](FrameCapture& capture) {
        constexpr int kMomentCount = static_cast<int>(std::size(kMoments));
        constexpr int kCount = kSceneCount * kMomentCount;
        // More columns than thumbnails would only widen the sheet with background. The number must
        // be at least 1, since the row count divides by it.
        const int columns = std::min(job.columns, kCount);
        // Rounds up so that a partly filled last row counts: 27 thumbnails in 6 columns take (27 +
        // 5) / 6 = 5 rows.
        const int rows = (kCount + columns - 1) / columns;
        Image sheet;
        sheet.width = kGap + columns * (kThumbWidth + kGap);
        sheet.height = kGap + rows * (kThumbHeight + kLabelHeight + kGap);
        sheet.rgb.assign(static_cast<std::size_t>(sheet.width) * sheet.height * 3, kBackground);

        for (int k = 0; k < kCount; ++k) {
            // A scene's moments come one after another before the next scene starts: with three
            // moments, k = 4 is scene 1 + 4 / 3 = 2 at moment 4 % 3 = 1, so 0.4 of the way through
            // its stretch.
            const int scene = 1 + k / kMomentCount;
            const SceneStretch stretch = scene_stretch(scene);
            const double at = stretch.start + stretch.length() * kMoments[k % kMomentCount];
            const ScenePoint point = scene_at(at);
            if (command.verbose)
                note("scene " + std::to_string(point.scene) + " at " + std::to_string(at) + " s");
            // paste_thumbnail reads all 1920x1080 pixels, so the region has to be the whole frame.
            const Image frame = capture.capture(point.scene, point.time, 0, FrameRect{});
            const int left = kGap + (k % columns) * (kThumbWidth + kGap);
            const int top = kGap + (k / columns) * (kThumbHeight + kLabelHeight + kGap);
            paste_thumbnail(sheet, left, top, frame);
            char label[40];
            std::snprintf(label, sizeof label, "scene %d  %.1f s", point.scene, at);
            // The 8-pixel glyphs start 4 pixels below the thumbnail, which leaves 2 pixels free at
            // the bottom of the 14-pixel strip.
            draw_text(sheet, left, top + kThumbHeight + (kLabelHeight - 8) / 2 + 1, label);
        }
        return sheet;
    });
}

}  // namespace vesk
