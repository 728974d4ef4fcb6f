// The capture tool's command line: arguments, the PNG it writes, that its
// pictures are the demo's own (the same pixels as the in-process renderer),
// and the benchmark's table and JSON.

#include "capture_run.h"
#include "png_read.h"
#include "scene_render.h"
#include "temp_folder.h"
#include "timeline.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using vesk::testing::render;

using vesk::testing::CaptureProcess;
using vesk::testing::files_in;
using vesk::testing::finish_capture;
using vesk::testing::run_capture;
using Result = vesk::testing::ToolResult;
using ProcessSetup = vesk::testing::ToolSetup;

struct Png {
    int width = 0, height = 0;
    int channels = 0;
    std::vector<unsigned char> rgb;
};

Png read_png(const fs::path& path)
{
    int channels = 0;
    vesk::Image image = vesk::testing::read_png(path.string(), &channels);
    EXPECT_EQ(channels, 3) << "an RGB picture";
    return {image.width, image.height, channels, std::move(image.rgb)};
}

class CaptureToolTest : public vesk::testing::TempFolderTest {
protected:
    std::string out(const std::string& name) const { return (folder_ / name).string(); }
};

TEST_F(CaptureToolTest, BadArgumentsGiveOneLineAndStatusTwo)
{
    const std::string png = out("never.png");
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--scene", "7", "--time", "1"},  // no output
        {"--scene", "7", "-o", png},      // no time
        {"--time", "1", "-o", png},       // no scene
        {"--scene", "0", "--time", "1", "-o", png},
        {"--scene", "10", "--time", "1", "-o", png},
        {"--scene", "two", "--time", "1", "-o", png},
        {"--scene", "7", "--time", "soon", "-o", png},
        {"--scene", "7", "--time", "nan", "-o", png},
        {"--scene", "7", "--time", "1", "--pass", "2", "-o", png},  // scene 7 has one pass
        {"--scene", "8", "--time", "1", "--pass", "0", "-o", png},
        {"--scene", "7", "--time", "1", "--region", "1,2,3", "-o", png},
        {"--scene", "7", "--time", "1", "--region", "1900,0,40,10", "-o", png},
        {"--scene", "7", "--time", "1", "--region", "0,0,0,10", "-o", png},
        {"--scene", "7", "--time", "1", "--region", "-1,0,10,10", "-o", png},
        {"--at", "170", "--scene", "8", "-o", png},
        {"--scene", "7", "--time", "1", "--frobnicate", "-o", png},
        {"--scene", "7", "--time", "1", "-o", png, "extra"},
        {"--scene", "7", "--time", "1e300", "-o", png},  // beyond the time range
        {"--scene", "7", "--time", "-3600.5", "-o", png},
        {"--scene", "7", "--time", "inf", "-o", png},
        {"--at", "1e300", "-o", png},
        {"--at", "-1e30", "-o", png},
        {"--at", "-0.5", "-o", png},                                  // before the soundtrack
        {"--at", "258.5", "-o", png},                                 // over a minute past its end
        {"--scene", "99", "--scene", "1", "--time", "1", "-o", png},  // options given twice
        {"--scene", "7", "--time", "1", "-o", png, "-o", out("b.png")},
    };
    vesk::testing::expect_usage_errors(cases);
    EXPECT_FALSE(fs::exists(png));
}

TEST_F(CaptureToolTest, BadBenchmarkArgumentsGiveOneLineAndStatusTwo)
{
    const std::string png = out("never.png");
    const std::vector<std::vector<std::string>> cases = {
        {"--bench", "--frames", "0"},
        {"--bench", "--frames", "1001"},
        {"--bench", "--frames", "x"},
        {"--bench", "--frames", "2.5"},
        {"--bench", "--frames", ""},
        {"--bench", "--scene", "10"},
        {"--bench", "--scene", "0"},
        {"--bench", "--scene", "seven"},
        {"--bench", "--frames", "2", "--frames", "3"},  // options given twice
        {"--bench", "--scene", "7", "--scene", "7"},
        {"--bench", "--bench"},
        {"--bench", "-o", png},  // two jobs
        {"--bench", "--video", out("never.mp4")},
        {"--bench", "--sheet", png},
        {"--bench", "--scene", "7", "--time", "1"},  // options of other jobs
        {"--bench", "--at", "150"},
        {"--bench", "--size", "640x360"},
        {"--bench", "--columns", "3"},
        {"--sheet", png, "--fps", "30"},
        {"--bench", "--from", "-0.5"},  // an export's span: outside the production
        {"--bench", "--to", "198.5"},
        {"--bench", "--from", "150", "--to", "150"},  // empty
        {"--bench", "--from", "160", "--to", "150"},  // backwards
        {"--bench", "--from", "199"},                 // past --to's default, the end
        {"--bench", "--from", "soon"},
        {"--bench", "--to", "inf"},
        {"--bench", "--fps", "0"},
        {"--bench", "--fps", "241"},
        {"--bench", "--fps", "29.97"},
        {"--bench", "--from", "150", "--from", "151"},
        {"--bench", "--scene", "7", "--from", "150"},  // scenes or a span, not both
        {"--bench", "--frames", "3", "--fps", "30"},
        {"--scene", "7", "--time", "1", "--frames", "2", "-o", png},  // benchmark options with other jobs
        {"--scene", "7", "--time", "1", "--json", "-o", png},
        {"--video", out("never.mp4"), "--frames", "2"},
        {"--frames", "2"},  // no job at all
    };
    vesk::testing::expect_usage_errors(cases);
    EXPECT_TRUE(files_in(folder_).empty());
}

// "the X display :N": the tests' display, which the tool uses when there is one.
std::string display_context()
{
    const char* display = std::getenv("DISPLAY");
    return std::string("the X display ") + (display != nullptr ? display : "");
}

TEST_F(CaptureToolTest, BenchmarkJsonGivesTheFiguresOfTheSceneAsked)
{
    const Result result = run_capture({"--bench", "--scene", "7", "--frames", "2", "--json"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    nlohmann::json figures;
    ASSERT_NO_THROW(figures = nlohmann::json::parse(result.out)) << result.out;
    EXPECT_EQ(figures.at("width"), 1920);
    EXPECT_EQ(figures.at("height"), 1080);
    EXPECT_EQ(figures.at("frames_per_scene"), 2);
    EXPECT_EQ(figures.at("context"), display_context());
    EXPECT_FALSE(figures.contains("production_seconds_at_60fps")) << "one scene is not the production";
    ASSERT_EQ(figures.at("scenes").size(), 1u) << result.out;

    const nlohmann::json& scene = figures.at("scenes").at(0);
    EXPECT_EQ(scene.at("scene"), 7);
    EXPECT_EQ(scene.at("passes"), 1);
    EXPECT_EQ(scene.at("frames"), 2);
    EXPECT_EQ(scene.at("frames_at_60fps"), 900) << "150 to 165 s";
    const double wall = scene.at("wall_ms_median"), wall_max = scene.at("wall_ms_max");
    const double gpu = scene.at("gpu_ms_median"), cpu = scene.at("cpu_ms_median");
    const double seconds = scene.at("seconds_at_60fps");
    EXPECT_GT(wall, 0.0);
    EXPECT_GE(wall_max, wall);
    EXPECT_GT(gpu, 0.0);
    EXPECT_GT(cpu, 0.0);
    // 900 frames at the median wall time; each figure is rounded to 1/1000.
    EXPECT_NEAR(seconds, wall * 900 / 1000, 0.0005 * 900 / 1000 + 0.0005);
}

TEST_F(CaptureToolTest, BenchmarkTableNamesItsColumnsAndTheSceneItCovers)
{
    const Result result = run_capture({"--bench", "--scene", "9", "--frames", "1"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    std::istringstream lines(result.out);
    std::vector<std::string> head;  // the lines before the scene's row
    std::string line, row, total, context;
    while (std::getline(lines, line)) {
        if (line.rfind("    9 ", 0) == 0)
            row = line;
        else if (row.empty())
            head.push_back(line);
        else if (line.rfind("scene 9", 0) == 0)
            total = line;
        else if (line.rfind("rendered with ", 0) == 0)
            context = line;
    }
    ASSERT_FALSE(row.empty()) << result.out;
    std::string columns;
    for (const std::string& text : head)
        columns += text + "\n";
    for (const char* name :
         {"scene", "passes", "frames", "wall ms", "median", "max", "GPU ms", "CPU ms", "at 60 fps", "render s"})
        EXPECT_NE(columns.find(name), std::string::npos) << name << " in\n" << columns;

    // scene, passes, frames, wall median and max, GPU, CPU, frames and seconds at 60 fps
    std::istringstream fields(row);
    int scene = 0, passes = 0, frames = 0;
    double wall = 0, wall_max = 0, gpu = 0, cpu = 0, seconds = 0;
    long frames_at_60 = 0;
    fields >> scene >> passes >> frames >> wall >> wall_max >> gpu >> cpu >> frames_at_60 >> seconds;
    ASSERT_FALSE(fields.fail()) << row;
    std::string rest;
    EXPECT_FALSE(fields >> rest) << "nine figures in " << row;
    EXPECT_EQ(passes, 2);
    EXPECT_EQ(frames, 1);
    EXPECT_GT(wall, 0.0);
    EXPECT_EQ(wall_max, wall) << "one frame";
    EXPECT_GT(gpu, 0.0);
    EXPECT_EQ(frames_at_60, 1080) << "180 s to the soundtrack's end at 198 s";
    EXPECT_NEAR(seconds, wall * 1080 / 1000, 0.05 * 1080 / 1000 + 0.05);

    // Labelled as one scene's, not the production's.
    EXPECT_EQ(total.rfind("scene 9 only at 60 fps: 1080 frames, ", 0), 0u) << result.out;
    EXPECT_EQ(result.out.find("production"), std::string::npos) << result.out;
    EXPECT_EQ(context, "rendered with " + display_context());
}

TEST_F(CaptureToolTest, BenchmarkOverASpanTimesEachFrameAnExportOfItShows)
{
    // 150 to 150.1 s at 30 fps: frames at 150, 150.033 and 150.067 s, all
    // in scene 7 (one pass, cheap).
    const Result result = run_capture({"--bench", "--from", "150", "--to", "150.1", "--fps", "30"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    std::istringstream lines(result.out);
    std::vector<std::string> rows;
    std::string line, total, context;
    while (std::getline(lines, line)) {
        if (line.size() > 5 && line.find_first_not_of(' ') < 5 && std::isdigit(static_cast<unsigned char>(line[4])))
            rows.push_back(line);
        else if (line.rfind("150 to 150.1 s at 30 fps: ", 0) == 0)
            total = line;
        else if (line.rfind("rendered with ", 0) == 0)
            context = line;
    }
    ASSERT_EQ(rows.size(), 1u) << "one scene in the span:\n" << result.out;
    // scene, passes, frames, wall median and max, GPU, CPU, render seconds
    std::istringstream fields(rows[0]);
    int scene = 0, passes = 0, frames = 0;
    double wall = 0, wall_max = 0, gpu = 0, cpu = 0, seconds = 0;
    fields >> scene >> passes >> frames >> wall >> wall_max >> gpu >> cpu >> seconds;
    ASSERT_FALSE(fields.fail()) << rows[0];
    std::string rest;
    EXPECT_FALSE(fields >> rest) << "eight figures in " << rows[0];
    EXPECT_EQ(scene, 7);
    EXPECT_EQ(passes, 1);
    EXPECT_EQ(frames, 3);
    EXPECT_GT(wall, 0.0);
    EXPECT_GE(wall_max, wall);
    // Three frames, each at most the longest; shown to 0.1 s.
    EXPECT_LE(seconds, 3 * wall_max / 1000 + 0.05);
    EXPECT_EQ(total.rfind("150 to 150.1 s at 30 fps: 3 frames, ", 0), 0u) << result.out;
    EXPECT_NE(total.find(" frames per second"), std::string::npos) << total;
    EXPECT_EQ(result.out.find("at 60 fps"), std::string::npos) << "a span's figures are its own:\n" << result.out;
    EXPECT_EQ(context, "rendered with " + display_context());
}

TEST_F(CaptureToolTest, BenchmarkJsonOverASpanSplitsItsFramesByScene)
{
    // 164.95 to 165.05 s at 30 fps: frames at 164.95 and 164.983 s show
    // scene 7, the one at 165.017 s scene 8 (five passes).
    const Result result = run_capture({"--bench", "--from", "164.95", "--to", "165.05", "--fps", "30", "--json"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    nlohmann::json figures;
    ASSERT_NO_THROW(figures = nlohmann::json::parse(result.out)) << result.out;
    EXPECT_EQ(figures.at("from"), 164.95);
    EXPECT_EQ(figures.at("to"), 165.05);
    EXPECT_EQ(figures.at("fps"), 30);
    EXPECT_EQ(figures.at("frames"), 3);
    EXPECT_FALSE(figures.contains("frames_per_scene"));
    EXPECT_FALSE(figures.contains("production_seconds_at_60fps"));
    EXPECT_EQ(figures.at("context"), display_context());
    const nlohmann::json& scenes = figures.at("scenes");
    ASSERT_EQ(scenes.size(), 2u) << result.out;
    struct Expected {
        int scene, passes, frames;
    };
    const Expected expected[] = {{7, 1, 2}, {8, 5, 1}};
    double total = 0.0;
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const nlohmann::json& scene = scenes.at(i);
        EXPECT_EQ(scene.at("scene"), expected[i].scene);
        EXPECT_EQ(scene.at("passes"), expected[i].passes);
        EXPECT_EQ(scene.at("frames"), expected[i].frames);
        EXPECT_FALSE(scene.contains("frames_at_60fps"));
        const double wall = scene.at("wall_ms_median"), wall_max = scene.at("wall_ms_max");
        const double seconds = scene.at("render_seconds");
        EXPECT_GT(wall, 0.0);
        EXPECT_GE(wall_max, wall);
        EXPECT_GT(static_cast<double>(scene.at("gpu_ms_median")), 0.0);
        // Its frames' wall times added up: at least the median for each
        // frame from the median up, at most the longest for every frame.
        EXPECT_GE(seconds, wall * (expected[i].frames + 1) / 2 / 1000 - 0.0005);
        EXPECT_LE(seconds, wall_max * expected[i].frames / 1000 + 0.0005);
        total += seconds;
    }
    const double seconds = figures.at("render_seconds");
    EXPECT_NEAR(seconds, total, 0.002);
    // Both figures are printed rounded (seconds to the millisecond): 3/s
    // moves by 3 * 0.0005 / s^2 when s moves by half a millisecond.
    EXPECT_NEAR(static_cast<double>(figures.at("frames_per_second")), 3 / seconds,
                0.001 + 3 * 0.0005 / (seconds * seconds));
}

TEST_F(CaptureToolTest, WritesTheWholeFrameTopRowFirst)
{
    ASSERT_EQ(run_capture({"--scene", "7", "--time", "1.25", "-o", out("full.png")}).status, 0);
    const Png png = read_png(out("full.png"));
    ASSERT_EQ(png.width, 1920);
    ASSERT_EQ(png.height, 1080);
    EXPECT_EQ(png.rgb, render(7, 1.25f).image.rgb);

    // The first row of the file is the top of the frame (fragment row 1079),
    // told by a pass whose picture is known from its formula alone: scene 9's
    // glyph texture paints glyph row r (0 at the top) of every 8x8 cell into
    // the fragment rows y with y % 8 == 7 - r. The underscore (cell 63,
    // columns 504 to 511) has ink in its bottom row only, columns 0 to 6: in
    // fragment rows 0, 8, ..., 1072, which are the file's rows 7, 15, ...,
    // 1079 if row 0 is the top, and rows 0, 8, ... if it were the bottom.
    ASSERT_EQ(run_capture({"--scene", "9", "--time", "1", "--pass", "1", "-o", out("glyphs.png")}).status, 0);
    const Png glyphs = read_png(out("glyphs.png"));
    ASSERT_EQ(glyphs.height, 1080);
    for (const int first_row : {0, 1072})
        for (int y = first_row; y < first_row + 8; ++y)
            for (int column = 0; column < 8; ++column) {
                const bool ink = y % 8 == 7 && column < 7;
                const size_t i = 3 * (size_t(y) * 1920 + 504 + column);
                EXPECT_EQ((std::vector<int>{glyphs.rgb[i], glyphs.rgb[i + 1], glyphs.rgb[i + 2]}),
                          (std::vector<int>(3, ink ? 0 : 255)))
                    << "file row " << y << ", underscore column " << column;
            }
}

TEST_F(CaptureToolTest, ARegionHoldsTheSamePixelsAsTheFullFrame)
{
    ASSERT_EQ(run_capture({"--scene", "7", "--time", "3", "--region", "700,90,64,40", "-o", out("part.png")}).status,
              0);
    const Png png = read_png(out("part.png"));
    ASSERT_EQ(png.width, 64);
    ASSERT_EQ(png.height, 40);
    const vesk::testing::Shot full = render(7, 3.0f);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 64; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(png.rgb[3 * (y * 64 + x) + c], full.at(700 + x, 90 + y)[c]) << x << "," << y;
}

TEST_F(CaptureToolTest, APassWritesTheRenderTargetItDrew)
{
    // Scene 8's first pass paints render target A; a region of it must match
    // the same region of the in-process capture of that pass.
    ASSERT_EQ(
        run_capture({"--scene", "8", "--time", "2", "--pass", "1", "--region", "0,0,48,1080", "-o", out("a.png")})
            .status,
        0);
    const Png png = read_png(out("a.png"));
    const vesk::testing::Shot target = render(8, 2.0f, vesk::FrameRect::from_top_left(0, 0, 48, 1080), 1);
    EXPECT_EQ(png.rgb, target.image.rgb);
    const vesk::testing::Shot screen = render(8, 2.0f, vesk::FrameRect::from_top_left(0, 0, 48, 1080));
    EXPECT_NE(png.rgb, screen.image.rgb) << "the pass's target, not the screen picture";
}

TEST_F(CaptureToolTest, WithoutADisplayItRendersThroughEglTheSamePicture)
{
    // No X server at all: the context comes from EGL (Mesa's surfaceless
    // platform here), and the pixels are those of the X display's context.
    const Result result =
        run_capture({"--verbose", "--scene", "7", "--time", "2", "--region", "600,300,96,64", "-o", out("egl.png")},
                    {.without_display = true});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err.rfind("vesk-capture: rendering with EGL on ", 0), 0u) << result.err;
    EXPECT_EQ(read_png(out("egl.png")).rgb,
              render(7, 2.0f, vesk::FrameRect::from_top_left(600, 300, 96, 64)).image.rgb);
}

TEST_F(CaptureToolTest, AtFollowsTheTimeline)
{
    struct Case {
        const char* at;
        int scene;
        float time;
    };
    const Case cases[] = {{"157.5", 7, 7.5f}, {"150", 7, 0.0f}};
    for (const Case& c : cases) {
        ASSERT_EQ(run_capture({"--at", c.at, "--region", "0,0,320,180", "-o", out("at.png")}).status, 0);
        EXPECT_EQ(read_png(out("at.png")).rgb,
                  render(c.scene, c.time, vesk::FrameRect::from_top_left(0, 0, 320, 180)).image.rgb)
            << c.at;
    }
}

TEST_F(CaptureToolTest, PositionsPastTheEndShowSceneNineRunningOn)
{
    ASSERT_EQ(run_capture({"--at", "258", "--region", "800,500,64,32", "-o", out("late.png")}).status, 0);
    EXPECT_EQ(read_png(out("late.png")).rgb,
              render(9, 78.0f, vesk::FrameRect::from_top_left(800, 500, 64, 32)).image.rgb);
}

TEST_F(CaptureToolTest, AFailedWriteIsReportedAndLeavesNoFile)
{
    fs::create_directory(folder_ / "a-folder");
    struct Case {
        std::string output;
        ProcessSetup setup;
        const char* reason;
    };
    const Case cases[] = {
        {"/dev/full", {}, "No space left on device"},
        {out("missing/picture.png"), {}, "No such file or directory"},
        {out("a-folder"), {}, "Is a directory"},
        {out("picture.png"), {.file_size_limit = 4096}, "File too large"},  // the disk fills up mid-write
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        const Result result = run_capture({"--scene", "7", "--time", "1", "-o", c.output}, c.setup);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "vesk-capture: cannot write '" + c.output + "': " + c.reason + "\n");
        EXPECT_EQ(files_in(folder_), std::vector<std::string>{"a-folder"});
    }
}

// The process of `parent`'s child named `name`, or 0.
pid_t child_named(pid_t parent, const std::string& name)
{
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // pid (comm) state ppid ...
        const size_t open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent && line.substr(open + 1, close - open - 1) == name)
            return std::stoi(line.substr(0, open));
    }
    return 0;
}

// Alive and not merely a zombie waiting for its new parent to reap it.
bool alive(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// The tool is stopped the moment its private Xvfb shows up. It creates its
// temporary output before its display and renders only once the server
// accepts it, so it stands provably at work, its picture unfinished: the
// signal comes then, and it goes on to take it.
TEST_F(CaptureToolTest, ItsOwnDisplayServerEndsWithItHoweverItEnds)
{
    for (const int signal_number : {SIGTERM, SIGHUP, SIGINT, SIGKILL}) {
        SCOPED_TRACE(strsignal(signal_number));
        CaptureProcess tool({"--context", "xvfb", "--scene", "4", "--time", "3", "-o", out("never.png")},
                            {.without_display = true});
        pid_t server = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (server == 0 && std::chrono::steady_clock::now() < deadline) {
            server = child_named(tool.pid(), "Xvfb");
            if (server == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(tool.pause()) << "the tool ended before its display server showed";
        EXPECT_NE(server, 0) << "the tool did not start its own display server";
        const std::string temporary = "never.png.part-" + std::to_string(tool.pid());
        EXPECT_EQ(files_in(folder_), std::vector<std::string>{temporary}) << "the tool is not at work on its picture";
        tool.signal(signal_number);
        tool.resume();
        finish_capture(tool);
        if (server == 0)
            continue;
        bool gone = false;
        for (int i = 0; i < 600 && !gone; ++i) {
            gone = !alive(server);
            if (!gone)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_TRUE(gone) << "the display server outlived the tool";
        if (!gone)
            kill(server, SIGKILL);
        if (signal_number != SIGKILL) {
            EXPECT_TRUE(files_in(folder_).empty()) << "a temporary file was left behind";
        } else {
            fs::remove(folder_ / temporary);  // a killed process removes nothing
        }
    }
}

}  // namespace
