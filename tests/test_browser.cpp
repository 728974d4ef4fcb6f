// The browser edition (scripts/build-web.sh's dist/web) in a real browser:
// headless Chromium, WebGL 2 on the CPU through SwiftShader, the page served
// from 127.0.0.1 (tests/support/browser_page.py drives it over the DevTools
// protocol). Each check is the browser's own result:
// - a ?still= frame of every scene against the capture path's picture at the
//   same soundtrack position, under the golden pictures' rule at 4/255
//   (another shader compiler rounds differently; the difference maps go to
//   build/test-output/browser_scene<N>_differences.png);
// - the page's audio element reports the soundtrack's length;
// - started with autoplay allowed, the music's position advances, the scene
//   follows it across a scene boundary, and Escape ends the run;
// - without WebGL 2 the page shows its one-line message and no canvas.
// CTest label "browser": run after scripts/build-web.sh (scripts/test.sh).

#include "picture_compare.h"
#include "png_read.h"
#include "scene_render.h"
#include "timeline.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using vesk::testing::DriftRule;
using vesk::Image;

// The golden pictures' rule for ray-traced passes, at 4/255.
constexpr DriftRule kBrowserDrift{.tolerance = 4, .max_share = 0.0005, .min_allowed = 32, .max_per_block = 8};

// Runs browser_page.py with `arguments`; its JSON answer, or a failure.
nlohmann::json page(const std::string& arguments)
{
    const std::string command = std::string("python3 '") + VESK_BROWSER_PAGE + "' '" + VESK_WEB_DIST + "' " +
                                arguments;
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            out.append(buffer, n);
        const int status = pclose(pipe);
        if (status == 0)
            return nlohmann::json::parse(out);
        ADD_FAILURE() << command << " failed (status " << status << ")";
    } else {
        ADD_FAILURE() << "cannot run " << command;
    }
    return nlohmann::json::object();
}

class BrowserEdition : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists(fs::path(VESK_WEB_DIST) / "vesk.wasm"))
            GTEST_FAIL() << "no browser edition in " << VESK_WEB_DIST << " (run scripts/build-web.sh)";
    }
};

class BrowserStill : public BrowserEdition, public ::testing::WithParamInterface<int> {};

// Each scene two fifths into its stretch of the soundtrack.
TEST_P(BrowserStill, MatchesTheCapturedFrame)
{
    const int scene = GetParam();
    const vesk::SceneStretch stretch = vesk::scene_stretch(scene);
    const double seconds = stretch.start + 0.4 * stretch.length();
    const fs::path out = fs::path(VESK_TEST_OUTPUT_DIR);
    fs::create_directories(out);
    const std::string name = "browser_scene" + std::to_string(scene);
    const fs::path shot_path = out / (name + "_browser.png");

    char at[32];
    std::snprintf(at, sizeof at, "%.3f", seconds);
    const nlohmann::json answer = page(std::string("still ") + at + " '" + shot_path.string() + "'");
    ASSERT_EQ(answer.value("state", ""), "still");
    const Image browser = vesk::testing::read_png(shot_path.string());
    ASSERT_EQ(browser.width, vesk::kFrameWidth);
    ASSERT_EQ(browser.height, vesk::kFrameHeight);

    const vesk::ScenePoint point = vesk::scene_at(seconds);
    ASSERT_EQ(point.scene, scene);
    const vesk::testing::Shot captured = vesk::testing::render(point.scene, point.time);
    const vesk::testing::PictureComparison comparison =
        vesk::testing::compare_pictures(captured.image, browser, kBrowserDrift);
    std::printf("scene %d at %s s (browser %.1f s): %s\n", scene, at, answer.value("seconds", 0.0),
                comparison.message.c_str());
    EXPECT_TRUE(comparison.passes) << comparison.message;
    if (comparison.differing > 0) {
        vesk::testing::save_png(captured, name + "_captured");
        vesk::testing::save_png({comparison.map, captured.region}, name + "_differences");
    }
}

INSTANTIATE_TEST_SUITE_P(EveryScene, BrowserStill, ::testing::Range(1, vesk::kSceneCount + 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Scene" + std::to_string(info.param);
                         });

TEST_F(BrowserEdition, TheAudioElementReportsTheSoundtracksLength)
{
    const nlohmann::json answer = page("duration");
    ASSERT_EQ(answer.value("state", ""), "title");
    ASSERT_TRUE(answer["duration"].is_number());
    // AAC frames are 1024 samples (23 ms at 44.1 kHz): the encoded length
    // may end up to a frame beyond the WAV's.
    EXPECT_NEAR(answer["duration"].get<double>(), vesk::kSoundtrackSeconds, 0.05);
}

// From 59 s for 12 s: the music's position advances with real time, the
// frames follow it from scene 1 into scene 2 (the run's --stats report, in
// the console, has rows for both), and Escape stops the music and shows the
// title.
TEST_F(BrowserEdition, AStartedPageFollowsTheMusic)
{
    const nlohmann::json answer = page("play 59 12");
    ASSERT_TRUE(answer.contains("positions"));
    const auto& positions = answer["positions"];
    ASSERT_GE(positions.size(), 10u);
    EXPECT_NEAR(positions.front().get<double>(), 59.0, 0.6);
    // Sampled every half second for 12 s: the music ran for most of it.
    EXPECT_GT(positions.back().get<double>() - positions.front().get<double>(), 8.0);
    for (size_t k = 1; k < positions.size(); ++k)
        EXPECT_GE(positions[k].get<double>(), positions[k - 1].get<double>());
    EXPECT_FALSE(answer.value("paused_while_playing", true));
    EXPECT_EQ(answer.value("state_after_escape", ""), "title");
    EXPECT_TRUE(answer.value("paused_after_escape", false));

    int scene1 = 0, scene2 = 0;
    for (const auto& line : answer["console"]) {
        int scene = 0, frames = 0;
        if (std::sscanf(line.get<std::string>().c_str(), "%d %d", &scene, &frames) == 2) {
            if (scene == 1)
                scene1 = frames;
            if (scene == 2)
                scene2 = frames;
        }
    }
    EXPECT_GT(scene1, 0) << "no frames of scene 1 before 60 s";
    EXPECT_GT(scene2, 0) << "no frames of scene 2 after 60 s";
}

TEST_F(BrowserEdition, WithoutWebGL2ThePageShowsItsMessage)
{
    const nlohmann::json answer = page("nowebgl");
    EXPECT_EQ(answer.value("state", ""), "message");
    EXPECT_EQ(answer.value("message", ""), "This production needs WebGL 2, which this browser does not offer.");
    EXPECT_FALSE(answer.value("canvas_shown", true));
}

}  // namespace
