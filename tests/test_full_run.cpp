// The demo played from start to end with the generated soundtrack, unattended,
// on a private X display and under a tracer that records its OpenGL calls.
// The run must end by itself with status 0 and print nothing; the trace must
// show every scene, in order, and each frame drawing its scene's programs in
// the order of the scene's pass chain, all with one scene time that starts
// afresh on the scene's first frame.
//
// This takes as long as the music (198 s) plus start-up: CTest label "long".

#include "demo_screen.h"
#include "temp_folder.h"
#include "timeline.h"
#include "virtual_display.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using vesk::kSceneCount;

// Each scene's programs in pass order, as program numbers: program n is the
// n-th program the demo creates (the order of shaders/programs.txt).
const std::array<std::vector<int>, kSceneCount> kScenePrograms = {{
    {1, 2, 3},           // scene 1: lines -> A, filter A -> B, logo over B -> window
    {5},                 // scene 2: the lattice (program 5: scene 3's is built first)
    {4},                 // scene 3
    {6}, {7}, {8}, {9},  // scenes 4 to 7
    {10, 11, 12, 13, 14},  // scene 8: three wave layers, the cube, the filter
    {15, 16},            // scene 9: glyphs -> B, credits -> window
}};
// Each scene's share of the music in seconds, and its scene time on its first
// frame (scene 6's clock starts five seconds behind).
constexpr double kMusicSeconds = vesk::kSoundtrackSeconds;

// How long scene s (0-based) is on screen, and its clock on its first frame
// (scene 6's starts five seconds below zero), from the timeline's table.
double scene_seconds(int s)
{
    return vesk::scene_stretch(s + 1).length();
}
double first_time(int s)
{
    return -0.001 * vesk::kScenes[s].clock_lead_ms;
}

// Scene times are taken from a millisecond clock read twice on a scene's
// first frame (a tick between the readings gives -0.001); the windows are
// measured on the music's clock, which starts with a little latency.
constexpr double kFirstTimeTolerance = 0.1;
constexpr double kWindowTolerance = 3.0;

struct Frame {
    std::vector<int> programs;  // program numbers, in the order used
    std::vector<float> times;   // iTime as set for each pass; NaN where it was not set
};

struct Trace {
    int programs_created = 0;
    std::vector<Frame> frames;
    int uses_after_last_frame = 0;
};

// The number after `key` in `line` (0 when absent).
long long number_after(const std::string& line, const std::string& key)
{
    const size_t at = line.find(key);
    return at == std::string::npos ? 0 : std::stoll(line.substr(at + key.size()));
}

// Reads the calls that matter from `apitrace dump`, as they stream by: the
// programs created, which program each pass installs, the value given to
// its iTime uniform, and the buffer swaps that end the frames.
Trace read_trace(const fs::path& trace_file, std::string& error)
{
    const std::string command = std::string("'") + VESK_APITRACE + "' dump --color=never --arg-names=yes " +
                                "--grep='^(glCreateProgram|glUseProgram|glGetUniformLocation|glUniform1f|"
                                "glXSwapBuffers)$' '" + trace_file.string() + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    Trace trace;
    if (!pipe) {
        error = "cannot run " + command;
        return trace;
    }
    std::map<long long, int> number_of_program;  // GL name -> creation number
    std::map<long long, long long> time_location;  // GL name -> location of iTime
    long long current = 0;
    Frame frame;
    char buffer[4096];
    while (fgets(buffer, sizeof buffer, pipe.get())) {
        const std::string line = buffer;
        const size_t name_at = line.find(' ');
        if (name_at == std::string::npos)
            continue;
        const std::string call = line.substr(name_at + 1, line.find('(') - name_at - 1);
        if (call == "glCreateProgram") {
            number_of_program[number_after(line, ") = ")] = ++trace.programs_created;
        } else if (call == "glUseProgram") {
            current = number_after(line, "program = ");
            const auto found = number_of_program.find(current);
            frame.programs.push_back(found == number_of_program.end() ? 0 : found->second);
            frame.times.push_back(NAN);
        } else if (call == "glGetUniformLocation") {
            if (line.find("name = \"iTime\"") != std::string::npos)
                time_location[number_after(line, "program = ")] = number_after(line, ") = ");
        } else if (call == "glUniform1f") {
            const auto location = time_location.find(current);
            if (!frame.times.empty() && location != time_location.end() &&
                number_after(line, "location = ") == location->second)
                frame.times.back() = std::stof(line.substr(line.find("v0 = ") + 5));
        } else if (call == "glXSwapBuffers") {
            // The window system presents once before any program exists.
            if (trace.programs_created > 0)
                trace.frames.push_back(frame);
            frame = {};
        }
    }
    trace.uses_after_last_frame = static_cast<int>(frame.programs.size());
    return trace;
}

// The scene (1 to 9) whose pass chain `programs` is, or 0.
int scene_of(const std::vector<int>& programs)
{
    for (int s = 0; s < kSceneCount; ++s)
        if (programs == kScenePrograms[s])
            return s + 1;
    return 0;
}

std::string describe(const std::vector<int>& programs)
{
    std::ostringstream text;
    for (int p : programs)
        text << p << ' ';
    return text.str();
}

class FullRunTest : public vesk::testing::TempFolderTest {
protected:
    static void SetUpTestSuite()
    {
        display_ = new vesk::VirtualDisplay;
        std::string error;
        ASSERT_TRUE(display_->start(error)) << error;
    }
    static void TearDownTestSuite() { delete display_; }

    static vesk::VirtualDisplay* display_;
};

vesk::VirtualDisplay* FullRunTest::display_ = nullptr;

TEST_F(FullRunTest, PlaysEveryScenePassByPassAndEndsWithTheMusic)
{
    ASSERT_TRUE(fs::exists(VESK_APITRACE)) << VESK_APITRACE << " is missing (scripts/install-deps.sh installs it)";
    ASSERT_TRUE(fs::exists(VESK_SOUNDTRACK));
    fs::create_symlink(VESK_SOUNDTRACK, folder_ / "Vesk.vhs");
    const fs::path trace_file = folder_ / "demo.trace";

    const auto started = std::chrono::steady_clock::now();
    vesk::testing::DemoProcess run(folder_, {"trace", "--output=" + trace_file.string(), VESK_BINARY},
                                   std::getenv("DISPLAY"), VESK_APITRACE);
    // The music's length, plus start-up (compiling every program on a
    // software rasterizer) and the slowest frames.
    const std::optional<int> status = run.wait(std::chrono::seconds(static_cast<int>(kMusicSeconds)) + 600s);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_TRUE(status) << "still running " << seconds << " s after the start";
    EXPECT_EQ(*status, 0) << run.err();
    EXPECT_EQ(run.out(), "") << "a normal run prints nothing";
    EXPECT_GE(seconds, kMusicSeconds) << "the run ended before the music";

    std::string error;
    const Trace trace = read_trace(trace_file, error);
    ASSERT_EQ(error, "");
    EXPECT_EQ(trace.programs_created, 16);
    EXPECT_EQ(trace.uses_after_last_frame, 0) << "programs installed after the last presented frame";
    ASSERT_FALSE(trace.frames.empty());

    std::array<int, kSceneCount> frames_of{};
    std::array<double, kSceneCount> last_time{};
    int scene = 0;
    double music_started_at = 0;  // scene 1's time when the music was told to play, at the latest
    for (size_t f = 0; f < trace.frames.size(); ++f) {
        const Frame& frame = trace.frames[f];
        const int s = scene_of(frame.programs);
        ASSERT_NE(s, 0) << "frame " << f << " installs the programs " << describe(frame.programs);
        ASSERT_GE(s, scene) << "frame " << f << " goes back from scene " << scene << " to scene " << s;
        for (float t : frame.times)
            ASSERT_EQ(t, frame.times[0]) << "frame " << f << ": every pass gets the frame's one scene time";
        const double time = frame.times[0];
        if (s != scene) {
            EXPECT_LE(time, first_time(s - 1)) << "the first frame of scene " << s;
            EXPECT_GE(time, first_time(s - 1) - kFirstTimeTolerance) << "the first frame of scene " << s;
        } else {
            EXPECT_GT(time, last_time[s - 1]) << "frame " << f << ": the scene time runs on";
        }
        // The music is told to play after the first frame with a positive
        // scene time; the frame after that reads the clock later still.
        if (s == 1 && f >= 1 && music_started_at == 0 && trace.frames[f - 1].times[0] > 0)
            music_started_at = time;
        scene = s;
        ++frames_of[s - 1];
        last_time[s - 1] = time;
    }

    std::ostringstream counts;
    for (int s = 0; s < kSceneCount; ++s) {
        counts << " scene " << s + 1 << ": " << frames_of[s];
        EXPECT_GT(frames_of[s], 0) << "scene " << s + 1 << " never shown";
        // A scene is left when the music leaves its window; scene 1's clock
        // runs ahead of the music by the frames drawn before it started.
        const double limit = scene_seconds(s) + first_time(s) + (s == 0 ? music_started_at : 0);
        EXPECT_LE(last_time[s], limit + kWindowTolerance) << "scene " << s + 1 << " outlasts its window";
    }
    std::printf("%zu frames in %.0f s;%s\n", trace.frames.size(), seconds, counts.str().c_str());
}

}  // namespace
