// The golden pictures (tests/gpu/golden_pictures.h) rendered by other OpenGL
// implementations than the one that stored them: vesk-capture as a process
// on Mesa's Zink, which turns OpenGL into Vulkan, over two Vulkan drivers on
// the CPU, lavapipe (Debian's mesa-vulkan-drivers) and SwiftShader (a file of
// Debian's Chromium packages). Zink shares Mesa's GLSL front end with
// llvmpipe; the SPIR-V back ends, their rounding and their built-ins are the
// Vulkan drivers' own, as a graphics card's compiler is. Each picture must
// meet the golden pictures' rule for ray-traced passes at 4/255, as the
// browser's stills do; a failure names the densest block and writes the
// picture and its difference map to build/test-output/.
//
// vesk-capture --verbose names the renderer; a run that fell back on
// llvmpipe (an environment variable lost, the Vulkan driver not loaded)
// fails. Without a driver's ICD file the test skips, unless
// VESK_REQUIRE_PORTABLE=1 (scripts/test.sh sets it: CI installs both) makes
// that a failure.

#include "capture_run.h"
#include "golden_pictures.h"
#include "picture_compare.h"
#include "png_read.h"
#include "scene_render.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vesk::Image;
using vesk::golden::Golden;
using vesk::golden::name_of;

struct Driver {
    const char* name;      // in test names
    const char* icd_glob;  // the Vulkan driver's ICD file: a folder and a file name's start
    const char* icd_prefix;
    const char* renderer;  // what GL_RENDERER must name: "zink (<Vulkan device>"
    bool needs_version_override;
};

// clang-format off
const Driver kDrivers[] = {
    {"Lavapipe", "/usr/share/vulkan/icd.d", "lvp_icd.", "zink (llvmpipe", false},
    // SwiftShader's Vulkan lacks a few features Zink wants for OpenGL 4.5
    // (docs/testing.md says which), so Zink offers 3.3 unless told otherwise.
    {"SwiftShader", "/usr/lib/chromium", "vk_swiftshader_icd.", "zink (SwiftShader", true},
};
// clang-format on

// The driver's ICD file, or an empty path when it is not installed.
fs::path icd_file(const Driver& driver)
{
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(driver.icd_glob, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(driver.icd_prefix, 0) == 0 && entry.path().extension() == ".json")
            return entry.path();
    }
    return {};
}

struct Case {
    const Driver* driver;
    Golden golden;
};

std::vector<Case> every_case()
{
    std::vector<Case> cases;
    for (const Driver& driver : kDrivers)
        for (const Golden& golden : vesk::golden::kGoldens)
            cases.push_back({&driver, golden});
    return cases;
}

class PortablePictures : public vesk::testing::TempFolderTest, public ::testing::WithParamInterface<Case> {};

TEST_P(PortablePictures, MatchTheStoredPicture)
{
    const Driver& driver = *GetParam().driver;
    const Golden& g = GetParam().golden;
    const fs::path icd = icd_file(driver);
    if (icd.empty()) {
        const char* required = std::getenv("VESK_REQUIRE_PORTABLE");
        if (required != nullptr && std::string(required) == "1")
            FAIL() << "no " << driver.icd_prefix << "*.json in " << driver.icd_glob
                   << " (scripts/install-deps.sh installs mesa-vulkan-drivers and chromium)";
        GTEST_SKIP() << driver.name << "'s Vulkan driver is not installed: no " << driver.icd_prefix << "*.json in "
                     << driver.icd_glob;
    }

    std::map<std::string, std::string> environment{
        {"GALLIUM_DRIVER", "zink"}, {"LIBGL_ALWAYS_SOFTWARE", "1"}, {"VK_ICD_FILENAMES", icd.string()}};
    if (driver.needs_version_override) {
        environment["MESA_GL_VERSION_OVERRIDE"] = "4.5";
        environment["MESA_GLSL_VERSION_OVERRIDE"] = "450";
    }
    const fs::path png = folder_ / "portable.png";
    char time[32], region[64];
    std::snprintf(time, sizeof time, "%.1f", g.time);
    std::snprintf(region, sizeof region, "%d,%d,%d,%d", g.region.x, g.region.top(), g.region.width, g.region.height);
    std::vector<std::string> args{
        "--verbose", "--scene", std::to_string(g.scene), "--time", time, "--region", region, "-o", png.string()};
    if (g.pass > 0) {
        args.push_back("--pass");
        args.push_back(std::to_string(g.pass));
    }
    // EGL's surfaceless platform: the X display's server has no part in it.
    const vesk::testing::ToolResult result =
        vesk::testing::run_capture(args, {.without_display = true, .environment = environment});
    ASSERT_EQ(result.status, 0) << result.err;
    ASSERT_NE(result.err.find(std::string("; renderer ") + driver.renderer), std::string::npos)
        << "not rendered by Zink over " << driver.name << ": " << result.err;

    const Image stored = vesk::testing::read_png((fs::path(VESK_GOLDEN_DIR) / (name_of(g) + ".png")).string());
    ASSERT_GT(stored.width, 0) << "missing: " << name_of(g);
    const Image rendered = vesk::testing::read_png(png.string());
    const vesk::testing::PictureComparison comparison =
        vesk::testing::compare_pictures(stored, rendered, vesk::testing::kOtherCompilerDrift);
    std::printf("%s on %s: %s\n", name_of(g).c_str(), driver.name, comparison.message.c_str());
    EXPECT_TRUE(comparison.passes) << comparison.message << "; the picture's top-left is frame pixel (" << g.region.x
                                   << ", " << g.region.top() << ") from the top-left";
    if (comparison.differing > 0) {
        const std::string name = std::string("portable_") + driver.name + "_" + name_of(g);
        vesk::testing::save_png({rendered, g.region}, name + "_rendered");
        vesk::testing::save_png({comparison.map, g.region}, name + "_differences");
    }
}

INSTANTIATE_TEST_SUITE_P(EveryGolden, PortablePictures, ::testing::ValuesIn(every_case()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name =
                                 std::string(info.param.driver->name) + "_" + name_of(info.param.golden);
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

}  // namespace
