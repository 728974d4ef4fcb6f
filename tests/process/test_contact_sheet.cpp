// vesk-capture --sheet, run once: the labels name every scene three times in
// order, and each thumbnail is the picture of the moment its label names,
// shrunk to 240x135.

#include "capture_run.h"
#include "png_read.h"
#include "scene_render.h"
#include "temp_folder.h"
#include "timeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The sheet's geometry: thumbnails of a 1920x1080 frame shrunk 8 times, in
// rows of six (the default --columns), 8 pixels from each other and from
// the edges, each over a 14-pixel strip with its label in the 8x8 font, ink
// 224 on a background of 24.
constexpr int kShrink = 8;
constexpr int kThumbWidth = 1920 / kShrink, kThumbHeight = 1080 / kShrink;
constexpr int kGap = 8, kStrip = 14, kColumns = 6, kCount = 27;
constexpr std::uint8_t kInk = 224;

// The font's glyphs by their 64 pixels (bit 8 * row + column set for ink);
// of glyphs drawn alike, the lowest code.
std::map<std::uint64_t, char> read_font()
{
    std::map<std::uint64_t, char> glyphs;
    std::ifstream in(VESK_GLYPHS_FILE);
    std::string line;
    int code = -1, row = 0;
    std::uint64_t bits = 0;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '@') {
            code = std::stoi(line.substr(1));
            row = 0;
            bits = 0;
        } else if (code >= 0 && row < 8 && line.size() >= 8 && line.find_first_not_of("#.") >= 8) {
            for (int x = 0; x < 8; ++x)
                if (line[x] == '#')
                    bits |= std::uint64_t{1} << (8 * row + x);
            if (++row == 8)
                glyphs.emplace(bits, static_cast<char>(code));  // the font draws 0 and O alike: 0 first
        }
    }
    return glyphs;
}

// The text written in 8x8 cells from (left, top) to the thumbnail's right
// edge, '?' for a cell that is no glyph; trailing spaces dropped.
std::string read_text(const vesk::Image& sheet, int left, int top, const std::map<std::uint64_t, char>& font)
{
    std::string text;
    for (int cell = 0; cell < kThumbWidth / 8; ++cell) {
        std::uint64_t bits = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                if (sheet.at(left + 8 * cell + x, top + y)[0] == kInk)
                    bits |= std::uint64_t{1} << (8 * y + x);
        const auto found = font.find(bits);
        text += found != font.end() ? found->second : '?';
    }
    return text.erase(text.find_last_not_of(' ') + 1);
}

// The label under a thumbnail: the one row of cells in its strip that reads
// as text ("" when none does).
std::string read_label(const vesk::Image& sheet, int left, int strip_top, const std::map<std::uint64_t, char>& font)
{
    for (int top = strip_top; top + 8 <= strip_top + kStrip; ++top) {
        const std::string text = read_text(sheet, left, top, font);
        if (!text.empty() && text.find('?') == std::string::npos)
            return text;
    }
    return "";
}

// The frame shrunk by kShrink in each direction, each pixel the rounded mean
// of its block, as RGB bytes.
std::vector<std::uint8_t> shrunk(const vesk::Image& frame)
{
    std::vector<std::uint8_t> small;
    for (int ty = 0; ty < kThumbHeight; ++ty)
        for (int tx = 0; tx < kThumbWidth; ++tx)
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int y = 0; y < kShrink; ++y)
                    for (int x = 0; x < kShrink; ++x)
                        sum += frame.at(tx * kShrink + x, ty * kShrink + y)[c];
                small.push_back(static_cast<std::uint8_t>((sum + kShrink * kShrink / 2) / (kShrink * kShrink)));
            }
    return small;
}

std::vector<std::uint8_t> thumbnail_at(const vesk::Image& sheet, int left, int top)
{
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < kThumbHeight; ++y)
        for (int x = 0; x < kThumbWidth; ++x)
            pixels.insert(pixels.end(), sheet.at(left + x, top + y), sheet.at(left + x, top + y) + 3);
    return pixels;
}

// Peak signal-to-noise ratio of two pictures of the same size, in dB.
double psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    const double mse = sum / static_cast<double>(a.size());
    return mse == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

class ContactSheetTest : public vesk::testing::TempFolderTest {};

// The label gives the time to a tenth of a second, so the capture at the
// labelled time may be up to 0.05 s away from the thumbnail's own moment,
// and motion in that time would keep the shrunk pictures from matching
// exactly: the rule is a close match (above 30 dB) and far closer than any
// other thumbnail's capture (by 6 dB). Today's moments all fall on tenths,
// and every thumbnail matches its capture to the byte (99 dB printed).
TEST_F(ContactSheetTest, EveryThumbnailShowsTheMomentItsLabelNames)
{
    const fs::path sheet_file = folder_ / "sheet.png";
    const vesk::testing::ToolResult result = vesk::testing::run_capture({"--sheet", sheet_file.string()});
    ASSERT_EQ(result.status, 0) << result.err;
    const vesk::Image sheet = vesk::testing::read_png(sheet_file.string());
    const int rows = (kCount + kColumns - 1) / kColumns;
    ASSERT_EQ(sheet.width, kGap + kColumns * (kThumbWidth + kGap));
    ASSERT_EQ(sheet.height, kGap + rows * (kThumbHeight + kStrip + kGap));

    const std::map<std::uint64_t, char> font = read_font();
    ASSERT_GT(font.size(), 90u);
    struct Thumbnail {
        std::string label;
        int scene;
        double at;
        std::vector<std::uint8_t> pixels, capture;
    };
    std::vector<Thumbnail> thumbnails;
    for (int k = 0; k < kCount; ++k) {
        const int left = kGap + (k % kColumns) * (kThumbWidth + kGap);
        const int top = kGap + (k / kColumns) * (kThumbHeight + kStrip + kGap);
        Thumbnail t;
        t.label = read_label(sheet, left, top + kThumbHeight, font);
        char unit = 0;
        ASSERT_EQ(std::sscanf(t.label.c_str(), "scene %d %lf %c", &t.scene, &t.at, &unit), 3)
            << "thumbnail " << k << ": '" << t.label << "'";
        EXPECT_EQ(unit, 's') << t.label;
        t.pixels = thumbnail_at(sheet, left, top);
        thumbnails.push_back(t);
    }
    for (int k = 0; k < kCount; ++k) {
        SCOPED_TRACE(thumbnails[k].label);
        Thumbnail& t = thumbnails[k];
        EXPECT_EQ(t.scene, 1 + k / 3) << "three thumbnails of each scene, in order";
        if (k > 0) {
            EXPECT_GT(t.at, thumbnails[k - 1].at);
        }
        const vesk::ScenePoint point = vesk::scene_at(t.at);
        EXPECT_EQ(point.scene, t.scene) << "the labelled time lies in the labelled scene";
        t.capture = shrunk(vesk::testing::render(point.scene, point.time).image);
    }
    for (int k = 0; k < kCount; ++k) {
        SCOPED_TRACE(thumbnails[k].label);
        const double own = psnr(thumbnails[k].pixels, thumbnails[k].capture);
        double best_other = 0.0;
        for (int other = 0; other < kCount; ++other)
            if (other != k)
                best_other = std::max(best_other, psnr(thumbnails[k].pixels, thumbnails[other].capture));
        std::printf("%-20s PSNR %.1f dB against its capture, at most %.1f against another\n",
                    thumbnails[k].label.c_str(), own, best_other);
        EXPECT_GT(own, 30.0);
        EXPECT_GT(own, best_other + 6.0);
    }
}

}  // namespace
