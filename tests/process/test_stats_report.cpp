// `vesk --stats`: the demo plays as always and prints its frame-time report at
// the end. Run under apitrace from 188 s to the music's end with the
// generated soundtrack, the report's frame counts must be the frames the
// trace shows, and its frame times those the frames' scene times step by.

#include "display_suite_test.h"
#include "gl_trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct SceneRow {
    int frames = 0;
    double median_ms = 0;
    double max_ms = 0;
    int over_60 = 0;
    int over_30 = 0;
};

struct Report {
    std::map<int, SceneRow> scenes;
    long frames = -1;
    double startup_ms = -1;
    double warm_up_ms = -1;
    double refresh_hz = 0;
    long missed = -1;
    std::string sound;
};

Report parse_report(const std::string& text)
{
    Report report;
    std::istringstream lines(text);
    std::string line;
    const std::regex row(R"(^\s*(\d)\s+(\d+)\s+([\d.]+)\s+([\d.]+)\s+(\d+)\s+(\d+)$)");
    const std::regex run(R"(^frames: (\d+); start-up to the first frame: (\d+) ms, of which warm-up (\d+) ms$)");
    const std::regex display(R"(^display: (\d+) Hz; frames that missed the refresh \(over [\d.]+ ms\): (\d+)$)");
    std::smatch m;
    while (std::getline(lines, line)) {
        if (std::regex_match(line, m, row))
            report.scenes[std::stoi(m[1])] = {std::stoi(m[2]), std::stod(m[3]), std::stod(m[4]), std::stoi(m[5]),
                                              std::stoi(m[6])};
        else if (std::regex_match(line, m, run)) {
            report.frames = std::stol(m[1]);
            report.startup_ms = std::stod(m[2]);
            report.warm_up_ms = std::stod(m[3]);
        } else if (std::regex_match(line, m, display)) {
            report.refresh_hz = std::stod(m[1]);
            report.missed = std::stol(m[2]);
        } else if (line.rfind("sound: ", 0) == 0)
            report.sound = line.substr(7);
    }
    return report;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

using StatsReportTest = vesk::testing::DisplaySuiteTest;

TEST_F(StatsReportTest, FrameCountsAndTimesAgreeWithATraceOfTheSameRun)
{
    ASSERT_TRUE(fs::exists(VESK_APITRACE)) << VESK_APITRACE;
    fs::create_symlink(VESK_SOUNDTRACK, folder_ / "Vesk.vhs");
    const fs::path trace_file = folder_ / "demo.trace";

    const auto started = std::chrono::steady_clock::now();
    vesk::testing::DemoProcess run(
        folder_, {"trace", "--output=" + trace_file.string(), VESK_BINARY, "--stats", "--start", "188"},
        display_name(), VESK_APITRACE);
    const std::optional<int> status = run.wait(300s);
    const double wall_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    ASSERT_TRUE(status) << "still running";
    ASSERT_EQ(*status, 0) << run.err();

    std::string error;
    const vesk::testing::GlTrace trace = vesk::testing::read_gl_trace(VESK_APITRACE, trace_file, error);
    ASSERT_EQ(error, "");
    ASSERT_GE(trace.frames.size(), 3u);
    // From 188 s to the end every frame is scene 9's: the glyphs, then the
    // credits (programs 15 and 16).
    std::vector<double> steps_ms;
    for (size_t f = 0; f < trace.frames.size(); ++f) {
        ASSERT_EQ(trace.frames[f].programs, (std::vector<int>{15, 16})) << "frame " << f;
        if (f > 0)
            steps_ms.push_back(1000.0 * (trace.frames[f].times[0] - trace.frames[f - 1].times[0]));
    }

    const Report report = parse_report(run.out());
    std::printf("%s", run.out().c_str());
    ASSERT_EQ(report.scenes.size(), 1u) << run.out();
    ASSERT_EQ(report.scenes.count(9), 1u) << run.out();
    const SceneRow& row = report.scenes.at(9);
    EXPECT_EQ(row.frames, static_cast<int>(trace.frames.size()));
    EXPECT_EQ(report.frames, static_cast<long>(trace.frames.size()));

    // The report times each frame from swap to swap, the trace's scene times
    // step from one frame's start to the next's, in whole milliseconds: the
    // same frames, so their medians agree within a few milliseconds and a
    // tenth.
    const double trace_median = median(steps_ms);
    EXPECT_NEAR(row.median_ms, trace_median, 3.0 + 0.1 * trace_median);
    EXPECT_GE(row.max_ms + 3.0, *std::max_element(steps_ms.begin(), steps_ms.end()) * 0.9);
    EXPECT_LE(row.over_30, row.over_60);
    EXPECT_LE(row.over_60, row.frames);
    const long trace_over_60 =
        std::count_if(steps_ms.begin(), steps_ms.end(), [](double ms) { return ms > 1000.0 / 60 + 3; });
    EXPECT_GE(row.over_60, trace_over_60);

    // The whole run: start-up holds the warm-up and ends before the run does.
    EXPECT_GT(report.warm_up_ms, 0) << run.out();
    EXPECT_GT(report.startup_ms, report.warm_up_ms) << run.out();
    EXPECT_LT(report.startup_ms, wall_ms);
    EXPECT_EQ(report.refresh_hz, 60) << "Xvfb's mode";
    EXPECT_GE(report.missed, 0);
    EXPECT_LE(report.missed, report.frames);
    EXPECT_FALSE(report.sound.empty()) << run.out();
}

}  // namespace
