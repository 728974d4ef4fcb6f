// Renders the golden set (golden_pictures.h) and writes into a folder each
// picture whose pixels differ from the file there, leaving the others
// untouched: the deliberate way to store the pictures anew when a change is
// meant to alter them. Prints the paths it wrote. Run by
// scripts/update-golden.sh; not a test.
//
//   store_golden_pictures FOLDER

#include "frame_capture.h"
#include "golden_pictures.h"
#include "png_file.h"
#include "png_read.h"

#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: store_golden_pictures FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    if (!std::filesystem::is_directory(folder)) {
        std::fprintf(stderr, "store_golden_pictures: %s is not a folder\n", argv[1]);
        return 2;
    }
    vesk::FrameCapture capture;
    std::string error;
    if (!capture.create(error)) {
        std::fprintf(stderr, "store_golden_pictures: %s\n", error.c_str());
        return 1;
    }
    for (const vesk::golden::Golden& g : vesk::golden::kGoldens) {
        const std::string path = (folder / (vesk::golden::name_of(g) + ".png")).string();
        const vesk::Image picture = capture.capture(g.scene, g.time, g.pass, g.region);
        const vesk::Image stored = vesk::testing::read_png(path);
        if (stored.width == picture.width && stored.height == picture.height && stored.rgb == picture.rgb)
            continue;
        if (!vesk::write_png(path, picture)) {
            std::fprintf(stderr, "store_golden_pictures: cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    return 0;
}
