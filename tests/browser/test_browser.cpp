// The browser edition (scripts/build-web.sh's dist/web) in a real browser:
// Debian's headless Chromium (WebGL 2 through ANGLE on Mesa's llvmpipe), or
// Debian's Firefox ESR (WebGL 2 on Mesa's llvmpipe) when VESK_BROWSER is
// firefox (CTest's test_browser_firefox), the page served from 127.0.0.1
// (tests/browser/browser_page.js drives either through puppeteer-core).
// Each check is the browser's own result:
// - a ?still= frame of every scene against the capture path's picture at the
//   same soundtrack position, under the golden pictures' rule at 4/255
//   (another shader compiler rounds differently; the difference maps go to
//   build/test-output/<browser>_scene<N>_differences.png);
// - the page's audio element reports the soundtrack's length; without an
//   AAC decoder the page plays the Opus file instead;
// - started with autoplay allowed, the music's position advances, the scene
//   follows it across a scene boundary, and Escape ends the run; a music
//   that fails during a run gives way to its silent clock;
// - without WebGL 2 the page shows its one-line message and no canvas; a
//   missing file and a page opened from disk are named in a viewer's words;
// - on a slow line the title says "loading..." with a figure until a click
//   can start the run, for a still too, and the files are fetched at once;
// - the music's end returns the page to its title, and a click after a run
//   (ended by the music or by Escape) plays again from the start position;
// - ?start= at or past the music's end ends the run at once; values --start
//   refuses are refused with a message;
// - the canvases follow the window's size and pixel ratio, on the title,
//   while playing and for a still, with the picture letterboxed 16:9;
// - without full screen a click or tap ends the run; Enter and Space start
//   it from the title, a button for screen readers; the page has its icon.
// CTest label "browser": run after scripts/build-web.sh (scripts/test.sh).

#include "font8x8.h"
#include "picture_compare.h"
#include "png_read.h"
#include "scene_render.h"
#include "timeline.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vesk::Image;

// The browser these tests drive: chromium, or firefox (VESK_BROWSER, set by
// CTest for each of the two entries).
std::string browser_name()
{
    const char* name = std::getenv("VESK_BROWSER");
    return name && *name ? name : "chromium";
}

bool in_firefox()
{
    return browser_name() == "firefox";
}

// Runs browser_page.js with its `options` (a stand-in browser, a slow
// server, ...) and `arguments`, in Debian's node; its JSON answer, or a
// failure.
nlohmann::json page(const std::string& arguments, const std::string& options = "")
{
    const std::string command = std::string("/usr/bin/node '") + VESK_BROWSER_PAGE + "' --browser=" + browser_name() +
                                " " + options + " '" + VESK_WEB_DIST + "' " + arguments;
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
    const std::string name = browser_name() + "_scene" + std::to_string(scene);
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
        vesk::testing::compare_pictures(captured.image, browser, vesk::testing::kOtherCompilerDrift);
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

// How far the music may stand past its start plus the wall time since the
// click that started it: it plays from the click on, in real time.
constexpr double kAheadOfTheClick = 0.1;

// From 59 s until the music is past 71 s: the music's position advances, no
// faster than real time, the frames follow it from scene 1 into scene 2 (the
// run's --stats report, in the console, has rows for both), and Escape stops
// the music and shows the title.
TEST_F(BrowserEdition, AStartedPageFollowsTheMusic)
{
    const nlohmann::json answer = page("play 59 71");
    ASSERT_TRUE(answer.contains("positions"));
    const auto& positions = answer["positions"];
    const auto& since_click = answer["since_click"];
    ASSERT_EQ(since_click.size(), positions.size());
    // Read every half second while 12 s of music play.
    ASSERT_GE(positions.size(), 10u);
    EXPECT_GE(positions.front().get<double>(), 59.0 - 0.6);
    EXPECT_GT(positions.back().get<double>(), 71.0);
    for (size_t k = 0; k < positions.size(); ++k)
        EXPECT_LE(positions[k].get<double>(), 59.0 + since_click[k].get<double>() + kAheadOfTheClick)
            << "read " << since_click[k] << " s after the click";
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

// A visit in steps (browser_page.js's "steps"): the page after each step, in
// order; empty when the visit failed.
nlohmann::json visit(const std::vector<std::string>& steps, const std::string& options = "")
{
    std::string arguments = "steps";
    for (const std::string& step : steps)
        arguments += " '" + step + "'";
    const nlohmann::json answer = page(arguments, options);
    return answer.contains("steps") ? answer["steps"] : nlohmann::json::array();
}

// The whole answer of a visit in steps: the steps, the console, uncaught
// errors and the server's requests.
nlohmann::json visit_with_log(const std::vector<std::string>& steps, const std::string& options = "")
{
    std::string arguments = "steps";
    for (const std::string& step : steps)
        arguments += " '" + step + "'";
    return page(arguments, options);
}

// Started 2 s before the end, the run ends with the music, no key pressed:
// the music has played to its end, full screen is left and the title is back.
TEST_F(BrowserEdition, TheMusicsEndReturnsToTheTitle)
{
    // The element ends by itself at the end of the music, a moment after
    // the run has seen it reach the duration.
    const nlohmann::json steps = visit({"open=start=196", "click", "title=20", "ended=10"});
    ASSERT_EQ(steps.size(), 4u);
    const nlohmann::json& playing = steps[1];
    EXPECT_EQ(playing["state"], "playing");
    EXPECT_TRUE(playing["screen"]["shown"]);
    EXPECT_EQ(steps[2]["state"], "title");
    const nlohmann::json& ended = steps[3];
    EXPECT_EQ(ended["state"], "title");
    EXPECT_TRUE(ended["ended"]);
    EXPECT_TRUE(ended["paused"]);
    EXPECT_NEAR(ended["position"].get<double>(), vesk::kSoundtrackSeconds, 0.05);
    EXPECT_FALSE(ended["full_screen"]);
    EXPECT_TRUE(ended["title"]["shown"]);
    EXPECT_FALSE(ended["screen"]["shown"]);
}

// A run that ended (by the music, or by Escape), then a click: the page plays
// again, from the start position, without a reload.
struct Rerun {
    const char* name;
    const char* query;
    double start;                        // where a run starts, in seconds
    std::vector<std::string> first_run;  // after its click, ending on the title
};

const Rerun kReruns[] = {
    {"AfterTheMusicsEnd", "start=195.5", 195.5, {"title=20"}},
    // Escape once the music has left the start position (watched for a
    // while first, so that full screen has come).
    {"AfterEscape", "start=150", 150.0, {"watch=1", "music=150.75", "escape", "title=20"}},
    // Without ?start= a run after another moves the music back to its start.
    {"AfterEscapeFromTheBeginning", "", 0.0, {"watch=2", "music=0.75", "escape", "title=30"}},
};

void PrintTo(const Rerun& rerun, std::ostream* out)
{
    *out << rerun.name;
}

class BrowserRerun : public BrowserEdition, public ::testing::WithParamInterface<Rerun> {};

TEST_P(BrowserRerun, ASecondClickPlaysAgainFromTheStart)
{
    const Rerun& rerun = GetParam();
    std::vector<std::string> steps = {std::string("open=") + rerun.query, "click"};
    steps.insert(steps.end(), rerun.first_run.begin(), rerun.first_run.end());
    steps.insert(steps.end(), {"click", "watch=2", "music=" + std::to_string(rerun.start + 0.75)});
    const nlohmann::json answer = visit(steps);
    ASSERT_EQ(answer.size(), steps.size());

    // The first run is over, its music paused away from the start position.
    const nlohmann::json& over = answer[steps.size() - 4];
    EXPECT_EQ(over["state"], "title");
    EXPECT_TRUE(over["paused"]);
    EXPECT_GT(std::abs(over["position"].get<double>() - rerun.start), 0.5);

    // The second run: playing from the start position, the music advancing
    // (2 s watched). The run plays at least as long after the click as there
    // was music left from the start: each sample read sooner is playing.
    const nlohmann::json& samples = answer[steps.size() - 2]["samples"];
    ASSERT_GE(samples.size(), 4u);
    const double music_left = vesk::kSoundtrackSeconds - rerun.start;
    const nlohmann::json* last_playing = nullptr;
    for (const nlohmann::json& sample : samples)
        if (sample["since_click"].get<double>() < music_left) {
            EXPECT_EQ(sample["state"], "playing") << "at " << sample["at"] << " s";
            last_playing = &sample;
        }
    ASSERT_NE(last_playing, nullptr) << "no sample within " << music_left << " s of the click";
    // The music starts with the run's first frames, after the click.
    const double first = samples.front()["position"].get<double>();
    EXPECT_GE(first, rerun.start - 0.05);
    EXPECT_LE(first, rerun.start + samples.front()["since_click"].get<double>() + kAheadOfTheClick)
        << "read " << samples.front()["since_click"] << " s after the click";
    for (size_t k = 1; k < samples.size(); ++k)
        EXPECT_GE(samples[k]["position"].get<double>(), samples[k - 1]["position"].get<double>());
    // Then waited for until it is past the start by 0.75 s, and playing: on
    // a slow machine the element may take more than the watched seconds to
    // start, which the wait allows for.
    const nlohmann::json& played_on = answer.back();
    EXPECT_FALSE(played_on["paused"]);
    EXPECT_GT(played_on["position"].get<double>() - rerun.start, 0.75) << "the music did not play on the second run";
    EXPECT_LE(played_on["position"].get<double>(),
              rerun.start + played_on["since_click"].get<double>() + kAheadOfTheClick);
}

INSTANTIATE_TEST_SUITE_P(Runs, BrowserRerun, ::testing::ValuesIn(kReruns),
                         [](const ::testing::TestParamInfo<Rerun>& info) { return std::string(info.param.name); });

// ?start= at or past the music's end: as --start ends the desktop's demo at
// once, a click ends the run at once. The title stays, the music neither
// moves nor plays, and the page does not go full screen, on a second click
// either.
TEST_F(BrowserEdition, AStartPastTheEndEndsTheRunAtOnce)
{
    const std::vector<std::string> steps = {"open=start=500", "click",           "watch=1", "click",
                                            "watch=1",        "open=start=3600", "click",   "watch=1"};
    const nlohmann::json answer = visit(steps);
    ASSERT_EQ(answer.size(), steps.size());
    for (const nlohmann::json& step : answer) {
        std::vector<nlohmann::json> seen = {step};
        if (step.contains("samples"))
            seen.insert(seen.end(), step["samples"].begin(), step["samples"].end());
        for (const nlohmann::json& page : seen) {
            const bool on_the_title = page["state"] == "title" && page["title"]["shown"] &&
                                      !page["screen"]["shown"] && page["paused"] && page["position"] == 0.0 &&
                                      !page["full_screen"];
            EXPECT_TRUE(on_the_title) << step["step"] << ": " << page.dump();
        }
    }
}

// The values --start refuses are refused in the page's words, the one-line
// message in place of the title.
struct BadStart {
    const char* query;
    const char* message;
};

const BadStart kBadStarts[] = {
    {"start=-5", "?start= must be 0 to 3600 seconds"},
    {"start=3600.5", "?start= must be 0 to 3600 seconds"},
    {"start=abc", "?start= needs a number of seconds, not 'abc'"},
    {"start=12s", "?start= needs a number of seconds, not '12s'"},
    {"start=", "?start= needs a number of seconds, not ''"},
    {"start=1e999", "?start= needs a number of seconds, not '1e999'"},
    {"start=5&start=6", "?start= is given more than once"},
};

TEST_F(BrowserEdition, BadStartValuesShowAMessage)
{
    std::vector<std::string> steps;
    for (const BadStart& bad : kBadStarts)
        steps.push_back(std::string("open=") + bad.query);
    const nlohmann::json answer = visit(steps);
    ASSERT_EQ(answer.size(), steps.size());
    for (size_t k = 0; k < steps.size(); ++k) {
        SCOPED_TRACE(kBadStarts[k].query);
        EXPECT_EQ(answer[k]["state"], "message");
        EXPECT_EQ(answer[k]["message"], kBadStarts[k].message);
        EXPECT_FALSE(answer[k]["title"]["shown"]);
        EXPECT_FALSE(answer[k]["screen"]["shown"]);
    }
}

// build/test-output/<name>, to be looked at (named after the browser by
// the callers, the two browsers' tests running side by side).
std::string output_path(const std::string& name)
{
    const fs::path out = fs::path(VESK_TEST_OUTPUT_DIR);
    fs::create_directories(out);
    return (out / name).string();
}

// A rectangle of a picture, from its top-left corner.
struct Box {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Where the 1920x1080 picture lies on a canvas of this size: as large as
// fits at 16:9, centred.
Box letterbox_of(int width, int height)
{
    Box box{0, 0, width, height};
    if (width * 9 <= height * 16)
        box.height = static_cast<int>(std::lround(width * 9.0 / 16.0));
    else
        box.width = static_cast<int>(std::lround(height * 16.0 / 9.0));
    box.x = (width - box.width) / 2;
    box.y = (height - box.height) / 2;
    return box;
}

int brightest(const Image& image, int x, int y)
{
    const std::uint8_t* rgb = image.at(x, y);
    return std::max({rgb[0], rgb[1], rgb[2]});
}

// The screenshot `shot` of a playing canvas: black bars around the
// letterbox (the bars are cleared to black; 2 units of slack), and picture in
// every row and column inside it (scene 7's rings leave no tenth of a line
// dark). The box's edge may fall a pixel either way.
void expect_letterboxed(const Image& shot)
{
    const Box box = letterbox_of(shot.width, shot.height);
    SCOPED_TRACE("letterbox " + std::to_string(box.width) + "x" + std::to_string(box.height) + " at " +
                 std::to_string(box.x) + "," + std::to_string(box.y) + " of " + std::to_string(shot.width) + "x" +
                 std::to_string(shot.height));
    ASSERT_GT(box.width, 2);
    ASSERT_GT(box.height, 2);
    long lit_in_bars = 0;
    std::vector<int> row_lit(shot.height, 0);
    std::vector<int> column_lit(shot.width, 0);
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const bool outside = x < box.x - 1 || x > box.x + box.width || y < box.y - 1 || y > box.y + box.height;
            const bool inside = x > box.x && x < box.x + box.width - 1 && y > box.y && y < box.y + box.height - 1;
            const int value = brightest(shot, x, y);
            if (outside && value > 2)
                ++lit_in_bars;
            if (inside && value > 32) {
                ++row_lit[y];
                ++column_lit[x];
            }
        }
    int dark_rows = 0;
    int dark_columns = 0;
    for (int y = box.y + 1; y < box.y + box.height - 1; ++y)
        dark_rows += row_lit[y] < box.width / 10;
    for (int x = box.x + 1; x < box.x + box.width - 1; ++x)
        dark_columns += column_lit[x] < box.height / 10;
    EXPECT_EQ(lit_in_bars, 0) << "pixels above black in the bars";
    EXPECT_EQ(dark_rows, 0) << "rows of the picture left dark";
    EXPECT_EQ(dark_columns, 0) << "columns of the picture left dark";
}

bool lit(const Image& image, int x, int y)
{
    return image.at(x, y)[0] > 127;
}

// `text` in the demo's font in rows [top, bottom] of `shot`, drawn at a
// whole-pixel scale: the scale at which every pixel of the text's cells
// matches the font's ink, 0 when there is none. The scale and the cells'
// corner follow from where the ink lies and where the font puts ink in
// those characters.
int read_text_line(const Image& shot, int top, int bottom, const std::string& text)
{
    const vesk::Font8x8& font = vesk::font8x8();
    int ink_left = 8 * static_cast<int>(text.size()), ink_right = -1, ink_top = 8, ink_bottom = -1;
    for (size_t i = 0; i < text.size(); ++i)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                if (font.ink(static_cast<unsigned char>(text[i]), x, y)) {
                    ink_left = std::min(ink_left, 8 * static_cast<int>(i) + x);
                    ink_right = std::max(ink_right, 8 * static_cast<int>(i) + x);
                    ink_top = std::min(ink_top, y);
                    ink_bottom = std::max(ink_bottom, y);
                }
    int left = shot.width, right = -1;
    for (int y = top; y <= bottom; ++y)
        for (int x = 0; x < shot.width; ++x)
            if (lit(shot, x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    const int font_width = ink_right - ink_left + 1;
    const int font_height = ink_bottom - ink_top + 1;
    if (right < left || (right - left + 1) % font_width != 0)
        return 0;
    const int scale = (right - left + 1) / font_width;
    if (bottom - top + 1 != font_height * scale)
        return 0;
    const int cell_left = left - ink_left * scale;
    const int cell_top = top - ink_top * scale;
    for (int y = std::max(0, cell_top); y < std::min(shot.height, cell_top + 8 * scale); ++y)
        for (int x = std::max(0, cell_left);
             x < std::min(shot.width, cell_left + 8 * scale * static_cast<int>(text.size())); ++x) {
            const int column = (x - cell_left) / scale;
            const bool ink =
                font.ink(static_cast<unsigned char>(text[column / 8]), column % 8, (y - cell_top) / scale);
            if (ink != lit(shot, x, y))
                return 0;
        }
    return scale;
}

// The title drawn at the device's pixels: the font's squares are whole
// device pixels, so every pixel is black or white (a smaller canvas scaled
// up would blend their edges grey); it reads "Vesk Design" and under it, at
// half that size, `hint`, centred.
void expect_sharp_centred_title(const Image& shot, const std::string& hint = "click to start")
{
    long grey = 0;
    int left = shot.width, right = -1;
    std::vector<bool> row_lit(shot.height, false);
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const std::uint8_t* rgb = shot.at(x, y);
            for (int c = 0; c < 3; ++c)
                grey += rgb[c] > 2 && rgb[c] < 253;
            if (lit(shot, x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                row_lit[y] = true;
            }
        }
    EXPECT_EQ(grey, 0) << "grey pixel channels in the title";
    ASSERT_GE(right, left) << "no title";
    const int top = static_cast<int>(std::find(row_lit.begin(), row_lit.end(), true) - row_lit.begin());
    const int bottom =
        shot.height - 1 - static_cast<int>(std::find(row_lit.rbegin(), row_lit.rend(), true) - row_lit.rbegin());

    // The two lines: split where the most rows in a row are dark.
    int gap_start = top, gap_length = 0;
    for (int y = top, run = 0; y <= bottom; ++y) {
        run = row_lit[y] ? 0 : run + 1;
        if (run > gap_length) {
            gap_length = run;
            gap_start = y - run + 1;
        }
    }
    ASSERT_GT(gap_length, 0) << "one line of text only";
    const int name_scale = read_text_line(shot, top, gap_start - 1, "Vesk Design");
    const int hint_scale = read_text_line(shot, gap_start + gap_length, bottom, hint);
    EXPECT_GT(name_scale, 0) << "the first line does not read \"Vesk Design\"";
    EXPECT_GT(hint_scale, 0) << "the second line does not read \"" << hint << "\"";
    EXPECT_EQ(name_scale, 2 * hint_scale);

    // Centred to a few of the font's pixels (the glyphs' own margins differ
    // left and right); half the width wide at most.
    EXPECT_NEAR((left + right) / 2.0, shot.width / 2.0, shot.width / 40.0);
    EXPECT_NEAR((top + bottom) / 2.0, shot.height / 2.0, shot.height / 40.0);
    EXPECT_LE(right - left + 1, shot.width / 2);
    EXPECT_GT(right - left + 1, shot.width / 3);
}

// The window changes while the title shows and while the page plays (scene 7
// at 152 s, which fills every line of its picture): each time the canvas
// shown takes the window's size in device pixels, while playing also when
// only the pixel ratio changes (a window moved to a screen of another
// density), and the picture stays 16:9 between black bars on a 4:3 and on a
// tall window. (On the title a change of the ratio alone is followed by a
// media query, which headless Chromium's emulated ratio does not notify.)
TEST_F(BrowserEdition, TheCanvasFollowsTheWindowAtItsPixelRatio)
{
    const std::string title = output_path(browser_name() + "_title_640x480@2.png");
    const std::string wide = output_path(browser_name() + "_playing_800x600@2.png");
    const std::string tall = output_path(browser_name() + "_playing_450x800@2.png");
    const std::string tall_1 = output_path(browser_name() + "_playing_450x800@1.png");
    const std::vector<std::string> steps = {
        "open=start=152",   "window=640x480@2", "shot=" + title,    "click",
        "window=800x600@2", "shot=" + wide,     "window=450x800@2", "shot=" + tall,
        "window=450x800@1", "shot=" + tall_1};
    const nlohmann::json answer = visit(steps);
    ASSERT_EQ(answer.size(), steps.size());
    for (const nlohmann::json& step : answer) {
        if (step["step"].get<std::string>().rfind("window=", 0) != 0)
            continue;
        SCOPED_TRACE(step["step"].get<std::string>());
        const nlohmann::json& canvas = step["state"] == "playing" ? step["screen"] : step["title"];
        EXPECT_TRUE(canvas["shown"]);
        const double ratio = step["ratio"].get<double>();
        EXPECT_EQ(canvas["width"], std::lround(step["window"][0].get<int>() * ratio));
        EXPECT_EQ(canvas["height"], std::lround(step["window"][1].get<int>() * ratio));
    }
    EXPECT_EQ(answer[1]["state"], "title");
    EXPECT_EQ(answer[4]["state"], "playing");
    EXPECT_EQ(answer.back()["state"], "playing");

    const Image title_shot = vesk::testing::read_png(title);
    ASSERT_EQ(title_shot.width, 1280);
    ASSERT_EQ(title_shot.height, 960);
    expect_sharp_centred_title(title_shot);
    for (const auto& [path, width, height] :
         {std::tuple{wide, 1600, 1200}, std::tuple{tall, 900, 1600}, std::tuple{tall_1, 450, 800}}) {
        SCOPED_TRACE(path);
        const Image shot = vesk::testing::read_png(path);
        ASSERT_EQ(shot.width, width);
        ASSERT_EQ(shot.height, height);
        expect_letterboxed(shot);
    }
}

// A still drawn again when the window changes (its canvas is cleared by
// the new size): on a 4:3 window at a pixel ratio of 2, the 1080p still
// scaled to 5/6 between black bars. The expected picture is the 1080p
// screenshot filtered bilinearly as the letterbox's sampler does; as for the
// golden pictures, 0.05 % of the pixels may differ by more than 2 (the
// filter's weights are rounded by the browser's own rule).
TEST_F(BrowserEdition, AStillIsDrawnAgainAtTheWindowsNewSize)
{
    const std::string full = output_path(browser_name() + "_still_1920x1080.png");
    const std::string small = output_path(browser_name() + "_still_800x600@2.png");
    const nlohmann::json answer = visit({"open=still=152", "shot=" + full, "window=800x600@2", "shot=" + small});
    ASSERT_EQ(answer.size(), 4u);
    EXPECT_EQ(answer.back()["state"], "still");
    const Image reference = vesk::testing::read_png(full);
    const Image shot = vesk::testing::read_png(small);
    ASSERT_EQ(reference.width, vesk::kFrameWidth);
    ASSERT_EQ(reference.height, vesk::kFrameHeight);
    ASSERT_EQ(shot.width, 1600);
    ASSERT_EQ(shot.height, 1200);
    expect_letterboxed(shot);

    const Box box = letterbox_of(shot.width, shot.height);
    ASSERT_EQ(box.width, 1600);
    ASSERT_EQ(box.height, 900);
    const double scale = static_cast<double>(vesk::kFrameWidth) / box.width;
    long beyond_2 = 0;
    for (int y = 0; y < box.height; ++y)
        for (int x = 0; x < box.width; ++x) {
            // The texel position of the pixel's centre, and its four texels.
            const double u = (x + 0.5) * scale - 0.5;
            const double v = (y + 0.5) * scale - 0.5;
            const int x0 = std::clamp(static_cast<int>(std::floor(u)), 0, vesk::kFrameWidth - 1);
            const int y0 = std::clamp(static_cast<int>(std::floor(v)), 0, vesk::kFrameHeight - 1);
            const int x1 = std::min(x0 + 1, vesk::kFrameWidth - 1);
            const int y1 = std::min(y0 + 1, vesk::kFrameHeight - 1);
            const double fx = u - std::floor(u);
            const double fy = v - std::floor(v);
            const std::uint8_t* got = shot.at(box.x + x, box.y + y);
            int worst = 0;
            for (int c = 0; c < 3; ++c) {
                const double top = reference.at(x0, y0)[c] * (1 - fx) + reference.at(x1, y0)[c] * fx;
                const double bottom = reference.at(x0, y1)[c] * (1 - fx) + reference.at(x1, y1)[c] * fx;
                const double expected = top * (1 - fy) + bottom * fy;
                worst = std::max(worst, static_cast<int>(std::lround(std::abs(got[c] - expected))));
            }
            beyond_2 += worst > 2;
        }
    const long pixels = static_cast<long>(box.width) * box.height;
    std::printf("still at 800x600@2: %ld of %ld pixels beyond 2/255\n", beyond_2, pixels);
    EXPECT_LE(beyond_2, pixels / 2000);
}

// The requests the server answered to `path`.
int requests_for(const nlohmann::json& answer, const std::string& path)
{
    int count = 0;
    for (const nlohmann::json& request : answer["requests"])
        count += request["path"] == path;
    return count;
}

// A visit from the title into a run from 59 s, watched once the music (or
// its clock) has passed 60 s (a minute at most: a frozen clock fails
// there): it goes on in real time, whatever became of the sound.
void expect_a_run_that_moves_on(const nlohmann::json& answer)
{
    ASSERT_TRUE(answer.contains("steps"));
    const nlohmann::json& watched = answer["steps"].back();
    ASSERT_TRUE(watched.contains("samples"));
    const nlohmann::json& samples = watched["samples"];
    // A busy page (a software renderer on two loaded cores) answers a reading in
    // a second or more: what counts is the time between the readings.
    ASSERT_GE(samples.size(), 2u);
    for (const nlohmann::json& sample : samples)
        EXPECT_EQ(sample["state"], "playing") << "at " << sample["at"] << " s";
    const double first = samples.front()["position"].get<double>();
    const double last = samples.back()["position"].get<double>();
    const double watched_for = samples.back()["at"].get<double>() - samples.front()["at"].get<double>();
    ASSERT_GT(watched_for, 1.5);
    EXPECT_GT(last - first, 0.8 * watched_for) << "the music's position stood still";
    // From where the music stood (a clock's last reading is at most a
    // quarter second old), not from the start.
    EXPECT_GE(first, 58.5);
    EXPECT_LE(last, 59.0 + samples.back()["since_click"].get<double>() + kAheadOfTheClick);
    EXPECT_TRUE(answer["errors"].empty()) << answer["errors"].dump();
}

// A browser without an AAC decoder (Firefox without its system's codecs; in
// Chromium a page told so by canPlayType) loads the Opus encoding, of the
// same length, offers the title and plays it. Every file the page asks for
// is there: no request is answered 404, the icon's neither.
TEST_F(BrowserEdition, WithoutAnAacDecoderThePagePlaysTheOpusMusic)
{
    const nlohmann::json answer = page("duration", "--no-aac");
    ASSERT_EQ(answer.value("state", ""), "title");
    ASSERT_TRUE(answer["duration"].is_number());
    EXPECT_NEAR(answer["duration"].get<double>(), vesk::kSoundtrackSeconds, 0.05);
    EXPECT_EQ(answer.value("music", ""), "vesk.webm");
    EXPECT_EQ(requests_for(answer, "vesk.webm"), 1);
    // Firefox without its codecs still says it may play AAC in MP4, then
    // fails on the file's first bytes: the page moves on to the next.
    EXPECT_EQ(requests_for(answer, "vesk.m4a"), in_firefox() ? 1 : 0);

    expect_a_run_that_moves_on(visit_with_log({"open=start=59", "click", "music=60", "watch=3"}, "--no-aac"));
}

// The music fails during a run: its play() refused, or the element giving
// up in the middle (its source replaced by one it cannot decode). The run
// goes on, on the music's clock without its sound, and says so in the
// console.
struct MusicFailure {
    const char* name;
    const char* options;
    std::vector<std::string> steps;
};

const MusicFailure kMusicFailures[] = {
    {"PlayRefused", "--refuse-play", {"open=start=59", "click", "music=60", "watch=3"}},
    {"DecoderGivesUp", "", {"open=start=59", "click", "music=59.2", "breakmusic", "music=60", "watch=3"}},
};

void PrintTo(const MusicFailure& failure, std::ostream* out)
{
    *out << failure.name;
}

class BrowserMusicFailure : public BrowserEdition, public ::testing::WithParamInterface<MusicFailure> {};

TEST_P(BrowserMusicFailure, TheRunGoesOnOnTheSilentClock)
{
    const MusicFailure& failure = GetParam();
    const nlohmann::json answer = visit_with_log(failure.steps, failure.options);
    expect_a_run_that_moves_on(answer);
    bool said = false;
    for (const nlohmann::json& line : answer["console"])
        said = said || line.get<std::string>().find("runs on silently") != std::string::npos;
    EXPECT_TRUE(said) << answer["console"].dump();
}

INSTANTIATE_TEST_SUITE_P(Runs, BrowserMusicFailure, ::testing::ValuesIn(kMusicFailures),
                         [](const ::testing::TestParamInfo<MusicFailure>& info) {
                             return std::string(info.param.name);
                         });

// On a slow line (600 kB/s: the music takes 7 s) the page says "loading..."
// with the music's share in per cent, as a disabled button, until a click
// can start the run; the three files are asked for at once. A still shows
// the same title until it is drawn.
TEST_F(BrowserEdition, ASlowLineShowsLoadingUntilAClickCanStart)
{
    const nlohmann::json answer = visit_with_log({"go=", "watch=3", "title=120"}, "--throttle=600");
    ASSERT_TRUE(answer.contains("steps"));
    const nlohmann::json& samples = answer["steps"][1]["samples"];
    ASSERT_GE(samples.size(), 6u);
    int last_figure = -1;
    int figures = 0;
    for (const nlohmann::json& sample : samples) {
        SCOPED_TRACE(sample.dump());
        EXPECT_EQ(sample["state"], "loading");
        EXPECT_TRUE(sample["title"]["shown"]);
        EXPECT_EQ(sample["title_disabled"], "true");
        const std::string label = sample["title_label"].get<std::string>();
        ASSERT_EQ(label.rfind("Vesk Design: loading...", 0), 0u);
        int figure = -1;
        if (std::sscanf(label.c_str(), "Vesk Design: loading... %d%%", &figure) == 1) {
            EXPECT_GE(figure, last_figure);
            EXPECT_LT(figure, 100);
            last_figure = figure;
            ++figures;
        }
    }
    EXPECT_GE(figures, 4) << "no progress figure while the music loads";
    const nlohmann::json& ready = answer["steps"].back();
    EXPECT_EQ(ready["state"], "title");
    EXPECT_EQ(ready["title_disabled"], "false");

    // vesk.js, vesk.wasm and the music all asked for before the music came.
    double music_ended = 0;
    for (const nlohmann::json& request : answer["requests"])
        if (request["path"] == "vesk.m4a" || request["path"] == "vesk.webm")
            music_ended = request["ended"].get<double>();
    ASSERT_GT(music_ended, 0);
    for (const char* file : {"vesk.js", "vesk.wasm"})
        for (const nlohmann::json& request : answer["requests"])
            if (request["path"] == file) {
                EXPECT_LT(request["began"].get<double>(), music_ended - 3) << file << " waited for the music";
            }

    const nlohmann::json still = visit({"go=still=100", "watch=1", "state=still@120"}, "--throttle=600");
    ASSERT_EQ(still.size(), 3u);
    for (const nlohmann::json& sample : still[1]["samples"]) {
        SCOPED_TRACE(sample.dump());
        EXPECT_EQ(sample["state"], "loading");
        EXPECT_TRUE(sample["title"]["shown"]);
        EXPECT_FALSE(sample["screen"]["shown"]);
    }
    EXPECT_TRUE(still.back()["screen"]["shown"]);
    EXPECT_FALSE(still.back()["title"]["shown"]);
}

// A file of the edition missing: the page says which, in a viewer's words,
// in the middle of the window where the title stood, and asks for the
// WebAssembly once only.
struct MissingFile {
    const char* file;
    const char* options;
};

const MissingFile kMissingFiles[] = {{"vesk.wasm", ""}, {"vesk.js", ""}, {"vesk.m4a", ""}, {"vesk.webm", "--no-aac"}};

TEST_F(BrowserEdition, AMissingFileIsNamedWhereTheTitleStood)
{
    for (const MissingFile& missing : kMissingFiles) {
        SCOPED_TRACE(missing.file);
        const nlohmann::json answer =
            visit_with_log({"open="}, std::string("--missing=") + missing.file + " " + missing.options);
        ASSERT_TRUE(answer.contains("steps"));
        const nlohmann::json& shown = answer["steps"][0];
        EXPECT_EQ(shown["state"], "message");
        EXPECT_EQ(shown["message"], std::string("The demo's files are incomplete: ") + missing.file + " is missing.");
        EXPECT_FALSE(shown["title"]["shown"]);
        const auto& box = shown["message_box"];
        const double middle_x = box[0].get<double>() + box[2].get<double>() / 2;
        const double middle_y = box[1].get<double>() + box[3].get<double>() / 2;
        EXPECT_NEAR(middle_x, vesk::kFrameWidth / 2.0, 20);
        EXPECT_NEAR(middle_y, vesk::kFrameHeight / 2.0, 20);
        EXPECT_LE(requests_for(answer, "vesk.wasm"), 1);
        EXPECT_TRUE(answer["errors"].empty()) << answer["errors"].dump();
    }
    const nlohmann::json whole = visit_with_log({"open="});
    ASSERT_TRUE(whole.contains("steps"));
    EXPECT_EQ(whole["steps"][0]["state"], "title");
    EXPECT_EQ(requests_for(whole, "vesk.wasm"), 1);
    for (const nlohmann::json& request : whole["requests"])
        EXPECT_EQ(request["status"], 200) << request["path"];
}

// Opened from disk: Chromium refuses the page's fetches there, and the page
// says in one line that it must be served, for a run and for a still alike;
// Firefox reads the files and offers the title.
TEST_F(BrowserEdition, OpenedAsAFileThePageSaysItMustBeServed)
{
    const nlohmann::json answer = visit_with_log({"open=", "open=still=100"}, "--as-file");
    ASSERT_TRUE(answer.contains("steps"));
    const std::string served =
        "This page must be served, not opened as a file: start scripts/serve-web.sh and open the address it prints.";
    if (in_firefox()) {
        EXPECT_EQ(answer["steps"][0]["state"], "title");
        EXPECT_EQ(answer["steps"][1]["state"], "still");
    } else {
        for (const nlohmann::json& step : answer["steps"]) {
            EXPECT_EQ(step["state"], "message") << step["step"];
            EXPECT_EQ(step["message"], served) << step["step"];
        }
    }
    EXPECT_TRUE(answer["errors"].empty()) << answer["errors"].dump();
}

// A browser without the Fullscreen API (a phone's): a click starts the run
// in the window, without an uncaught error, and a second click ends it. On
// a touch screen (Chromium's emulation) the title says "tap to start", and
// taps do the same.
TEST_F(BrowserEdition, WithoutFullScreenATapStartsAndEndsTheRun)
{
    const nlohmann::json clicked =
        visit_with_log({"open=start=150", "click", "watch=1", "click", "title=20"}, "--no-fullscreen");
    ASSERT_TRUE(clicked.contains("steps"));
    EXPECT_EQ(clicked["steps"][1]["state"], "playing");
    EXPECT_FALSE(clicked["steps"][1]["full_screen"]);
    EXPECT_EQ(clicked["steps"][2]["state"], "playing");
    EXPECT_EQ(clicked["steps"].back()["state"], "title");
    EXPECT_TRUE(clicked["steps"].back()["paused"]);
    EXPECT_TRUE(clicked["errors"].empty()) << clicked["errors"].dump();
    if (in_firefox())
        return;  // no touch screen to emulate over WebDriver BiDi

    const std::string title = output_path(browser_name() + "_title_touch.png");
    const nlohmann::json tapped =
        visit_with_log({"open=start=150", "window=800x450@2", "shot=" + title, "tap", "watch=1", "tap", "title=20"},
                       "--no-fullscreen --touch");
    ASSERT_TRUE(tapped.contains("steps"));
    ASSERT_EQ(tapped["steps"].size(), 7u);
    EXPECT_EQ(tapped["steps"][3]["state"], "playing");
    EXPECT_EQ(tapped["steps"][4]["state"], "playing");
    EXPECT_EQ(tapped["steps"].back()["state"], "title");
    EXPECT_TRUE(tapped["errors"].empty()) << tapped["errors"].dump();
    expect_sharp_centred_title(vesk::testing::read_png(title), "tap to start");
}

// The title is a button for a keyboard: it has the focus once the page is
// ready, and Enter or Space start the run (Escape ends it). For a screen
// reader it is a button named after the production and what it does
// (Chromium's accessibility tree; in Firefox its attributes).
TEST_F(BrowserEdition, TheKeyboardStartsTheRunFromTheTitleButton)
{
    const std::vector<std::string> steps = {"open=start=150", "a11y",  "enter",   "watch=1", "escape",
                                            "title=20",       "space", "watch=1", "escape",  "title=20"};
    const nlohmann::json answer = visit(steps);
    ASSERT_EQ(answer.size(), steps.size());
    const std::string name = "Vesk Design: play the production full screen, with sound";
    EXPECT_EQ(answer[0]["focus"], "title");
    EXPECT_EQ(answer[0]["title_label"], name);
    EXPECT_EQ(answer[0]["title_disabled"], "false");
    if (!in_firefox()) {
        const nlohmann::json& tree = answer[1]["tree"];
        const auto button = std::find_if(tree.begin(), tree.end(),
                                         [](const nlohmann::json& node) { return node["role"] == "button"; });
        ASSERT_NE(button, tree.end()) << tree.dump();
        EXPECT_EQ((*button)["name"], name);
        EXPECT_FALSE((*button)["disabled"]);
        EXPECT_TRUE((*button)["focused"]);
    }
    for (const size_t k : {3u, 7u}) {
        SCOPED_TRACE(answer[k]["step"].get<std::string>() + " after " + answer[k - 1]["step"].get<std::string>());
        for (const nlohmann::json& sample : answer[k]["samples"])
            EXPECT_EQ(sample["state"], "playing");
        EXPECT_GT(answer[k]["position"].get<double>(), 150.0);
    }
    EXPECT_EQ(answer[5]["state"], "title");
    EXPECT_EQ(answer[5]["focus"], "title");
    EXPECT_EQ(answer.back()["state"], "title");
}

// The page's icon, drawn by the build in the production's font: a 32x32
// PNG with ink.
TEST_F(BrowserEdition, TheIconIsTheFontsV)
{
    const Image icon = vesk::testing::read_png((fs::path(VESK_WEB_DIST) / "favicon.png").string());
    ASSERT_EQ(icon.width, 32);
    ASSERT_EQ(icon.height, 32);
    const vesk::Font8x8& font = vesk::font8x8();
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(lit(icon, x, y), font.ink('V', x / 4, y / 4)) << x << "," << y;
}

}  // namespace
