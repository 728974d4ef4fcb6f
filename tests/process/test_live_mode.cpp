// vesk --live: the transport on a clock the test moves (seeks, the end held
// on its last frame, frame steps, speeds), the compile log mapped back
// through the includes, the program builder, the status line's layout,
// where the shader folder is looked for without SHADER_DIR (and the one
// line when there is none, or when its list is a FIFO), and the demo itself
// in a window on a private X display, keyed by xdotool (real key events
// through the X server) and read back: a seek and a scene skip show the
// picture a capture shows at that position, pause holds the picture, F
// shows the status line (wrapped in a narrow window), S writes
// vesk-capture's picture of the frame, [ and ] slow the music in step with
// the picture (on the silent sink and through a sound server), three Right
// presses near the end hold scene 9, a shaders/ in the working directory is
// the one read, and edits to a copied shader folder take effect, keep the
// last good picture when broken with the error in the window, and say so
// when repaired, to the last good text too.

#include "capture_run.h"
#include "display_suite_test.h"
#include "font8x8.h"
#include "gl_api.h"
#include "live_program.h"
#include "manual_clock.h"
#include "overlay.h"
#include "png_read.h"
#include "scene_render.h"
#include "shader_folder.h"
#include "shader_program.h"
#include "shader_texts.h"
#include "sound_server.h"
#include "soundtrack_player.h"
#include "temp_folder.h"
#include "timeline.h"
#include "transport.h"
#include "wav_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace {

namespace fs = std::filesystem;
using namespace vesk::testing;
using std::chrono::milliseconds;
using std::chrono::seconds;

// The transport without a soundtrack: its own position on the steady clock
// (here one the test moves), and the timeline it drives.
class TransportTest : public ::testing::Test {
protected:
    TransportTest() : clock_(steady_), transport_(player_, timeline_, clock_, steady_) { timeline_.start(clock_); }

    // One frame as the frame loop runs it; the music is started when due.
    vesk::Timeline::Frame frame()
    {
        const vesk::Timeline::Frame shown =
            timeline_.begin_frame(transport_.frame_position(), transport_.duration(), clock_);
        if (timeline_.music_due(shown.time))
            transport_.play_music();
        return shown;
    }

    vesk::SoundtrackPlayer player_;  // never opened
    ManualClock steady_;
    vesk::PausableClock clock_;
    vesk::Timeline timeline_;
    vesk::Transport transport_;
};

TEST_F(TransportTest, WithoutASoundtrackThePositionRunsOnTheSteadyClockForTheProductionsLength)
{
    EXPECT_EQ(transport_.duration(), ticks(198.0));
    frame();
    steady_.advance(10);
    frame();  // the first frame with a scene time above zero starts the music
    EXPECT_EQ(transport_.position(), 0);
    steady_.advance(61'000);
    const vesk::Timeline::Frame later = frame();
    EXPECT_EQ(transport_.position(), ticks(61.0));
    EXPECT_EQ(later.scene, 2);
}

TEST_F(TransportTest, ASeekEntersTheSceneThereWithItsClockAsStartDoes)
{
    struct Case {
        const char* what;
        std::function<void(vesk::Transport&)> move;
        double position;  // seconds
        int scene;
        float time;
    };
    // Each case starts from 170 s (scene 8, 5 s into its clock).
    const Case cases[] = {
        {"Right", [](vesk::Transport& t) { t.seek_by(5.0); }, 175.0, 8, 10.0f},
        {"Left", [](vesk::Transport& t) { t.seek_by(-5.0); }, 165.0, 8, 0.0f},
        {"Shift+Left", [](vesk::Transport& t) { t.seek_by(-1.0); }, 169.0, 8, 4.0f},
        {"Page Down", [](vesk::Transport& t) { t.next_scene(); }, 180.0, 9, 0.0f},
        {"Page Up", [](vesk::Transport& t) { t.previous_scene(); }, 150.0, 7, 0.0f},
        {"to scene 6", [](vesk::Transport& t) { t.seek_to(136.0); }, 136.0, 6, -4.0f},
        {"Home", [](vesk::Transport& t) { t.seek_to(0.0); }, 0.0, 1, 0.0f},
        {"before the start", [](vesk::Transport& t) { t.seek_by(-400.0); }, 0.0, 1, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        transport_.seek_to(170.0);
        EXPECT_EQ(frame().time, 5.0f);
        c.move(transport_);
        steady_.advance(400);
        const vesk::Timeline::Frame first = frame();
        EXPECT_EQ(transport_.position(), ticks(c.position)) << "the music waits at the new place for the first frame";
        EXPECT_EQ(first.scene, c.scene);
        EXPECT_NEAR(first.time, c.time, 0.0005f);
        steady_.advance(250);
        const vesk::Timeline::Frame second = frame();
        EXPECT_EQ(transport_.position(), ticks(c.position + 0.25)) << "and plays on from there";
        EXPECT_NEAR(second.time, c.time + 0.25f, 0.0005f);
    }
}

// Three Right presses from 183 s: the end of the music is reached by the
// seek, which holds the last frame of scene 9 rather than ending the run;
// played on from there, the music's end ends it.
TEST_F(TransportTest, ASeekThatReachesTheEndHoldsTheLastFrameAndOnlyTheMusicPlayingOutEndsTheRun)
{
    const std::int64_t last = ticks(197.0 + 59.0 / 60.0);
    struct Case {
        const char* what;
        std::function<void(vesk::Transport&)> move;
    };
    const Case cases[] = {
        {"Right three times from 183 s",
         [](vesk::Transport& t) {
             t.seek_to(183.0);
             for (int k = 0; k < 3; ++k)
                 t.seek_by(5.0);
         }},
        {"far past the end", [](vesk::Transport& t) { t.seek_to(500.0); }},
        {"Shift+Right from the last frame",
         [](vesk::Transport& t) {
             t.seek_to(500.0);
             t.seek_by(1.0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.move(transport_);
        steady_.advance(10'000);
        const vesk::Timeline::Frame held = frame();
        EXPECT_FALSE(held.leave) << "the seek ended the run";
        EXPECT_TRUE(transport_.paused());
        EXPECT_NEAR(static_cast<double>(transport_.position()), static_cast<double>(last), 1.0);
        EXPECT_EQ(held.scene, 9);
        EXPECT_NEAR(held.time, 18.0f - 1.0f / 60.0f, 0.001f);
        transport_.toggle_pause();  // resumed, for the next case's seek
    }
    // Played on from the last frame: the music's end ends the run.
    EXPECT_FALSE(transport_.paused());
    frame();
    steady_.advance(100);
    EXPECT_TRUE(frame().leave);
}

TEST_F(TransportTest, CommaAndPeriodStepAFrameAtSixtyPerSecondWhilePaused)
{
    transport_.seek_to(152.0);
    frame();
    transport_.step_frames(1);
    steady_.advance(100);
    frame();
    EXPECT_GT(transport_.position(), ticks(152.0)) << "playing, the position runs and a step does nothing";
    transport_.seek_to(152.0);
    transport_.toggle_pause();
    frame();

    struct Step {
        int frames;
        int frame;  // where it stands then, in frames from 152 s
    };
    const Step steps[] = {{1, 1}, {1, 2}, {1, 3}, {-1, 2}, {-5, -3}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.frame);
        transport_.step_frames(step.frames);
        steady_.advance(500);
        const vesk::Timeline::Frame shown = frame();
        EXPECT_TRUE(transport_.paused());
        EXPECT_EQ(transport_.position(), ticks(152.0 + step.frame / 60.0));
        EXPECT_NEAR(shown.time, 2.0f + static_cast<float>(step.frame) / 60.0f, 0.0006f);
    }
    transport_.seek_to(0.0);
    transport_.step_frames(-1);
    EXPECT_EQ(transport_.position(), 0) << "no frame before the first";
}

TEST_F(TransportTest, BracketsHalveAndDoubleTheSpeedOfTheMusicAndTheSceneClockTogether)
{
    transport_.seek_to(152.0);
    frame();
    steady_.advance(10);
    frame();  // the music runs
    struct Step {
        void (vesk::Transport::*change)();
        double speed;
    };
    const Step steps[] = {
        {&vesk::Transport::slower, 0.5}, {&vesk::Transport::slower, 0.25}, {&vesk::Transport::slower, 0.25},
        {&vesk::Transport::faster, 0.5}, {&vesk::Transport::faster, 1.0},  {&vesk::Transport::faster, 1.0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.speed);
        const std::int64_t from = transport_.position();
        (transport_.*step.change)();
        EXPECT_EQ(transport_.speed(), step.speed);
        EXPECT_FALSE(transport_.music_silenced()) << "no soundtrack: nothing to silence";
        const vesk::Timeline::Frame first = frame();
        EXPECT_NEAR(static_cast<double>(transport_.position()), static_cast<double>(from), ticks(0.001))
            << "the place stays";
        steady_.advance(10);
        frame();
        const std::int64_t running = transport_.position();
        steady_.advance(1000);
        const vesk::Timeline::Frame later = frame();
        EXPECT_NEAR(static_cast<double>(transport_.position() - running), static_cast<double>(ticks(step.speed)),
                    ticks(0.002));
        EXPECT_NEAR(later.time - first.time, static_cast<float>(step.speed) + 0.01f * static_cast<float>(step.speed),
                    0.003f)
            << "the scene clock runs at the music's speed";
    }
}

TEST_F(TransportTest, PauseStopsTheMusicAndTheSceneClockAndResumeGoesOnFromThere)
{
    transport_.seek_to(152.0);
    frame();
    steady_.advance(1000);
    const vesk::Timeline::Frame before = frame();
    transport_.toggle_pause();
    EXPECT_TRUE(transport_.paused());
    steady_.advance(5000);
    const vesk::Timeline::Frame paused = frame();
    EXPECT_EQ(paused.time, before.time);
    EXPECT_EQ(transport_.position(), ticks(153.0));

    // A seek while paused shows the new place, still paused.
    transport_.next_scene();
    steady_.advance(2000);
    const vesk::Timeline::Frame sought = frame();
    EXPECT_EQ(sought.scene, 8);
    EXPECT_EQ(sought.time, 0.0f);
    steady_.advance(2000);
    EXPECT_EQ(frame().time, 0.0f);
    EXPECT_EQ(transport_.position(), ticks(165.0));

    transport_.toggle_pause();
    steady_.advance(500);
    const vesk::Timeline::Frame resumed = frame();
    EXPECT_EQ(resumed.time, 0.5f);
    EXPECT_EQ(transport_.position(), ticks(165.5));
}

TEST_F(TransportTest, ALoopPlaysTheCurrentScenesStretchAgainAndFollowsASeek)
{
    transport_.seek_to(160.0);
    frame();
    transport_.toggle_loop();
    ASSERT_TRUE(transport_.looping());
    steady_.advance(4900);
    EXPECT_EQ(frame().scene, 7);
    steady_.advance(200);  // 165.1 s: past scene 7's end
    const vesk::Timeline::Frame again = frame();
    EXPECT_EQ(transport_.position(), ticks(150.0));
    EXPECT_EQ(again.scene, 7);
    EXPECT_EQ(again.time, 0.0f) << "the scene is entered again";

    // Scene 9 ends with the production: the loop goes back before the end
    // would end the run.
    transport_.next_scene();
    transport_.next_scene();
    frame();
    EXPECT_EQ(transport_.loop().start, 180.0);
    steady_.advance(18'000);
    const vesk::Timeline::Frame wrapped = frame();
    EXPECT_FALSE(wrapped.leave);
    EXPECT_EQ(transport_.position(), ticks(180.0));

    transport_.toggle_loop();
    steady_.advance(18'000);
    EXPECT_TRUE(frame().leave) << "without the loop the end of the music ends the run";
}

TEST(PausableClock, StandsStillWhilePausedAndGoesOnWithoutAJump)
{
    ManualClock steady;
    vesk::PausableClock clock(steady);
    const std::int32_t start = clock.now_ms();
    steady.advance(100);
    clock.pause();
    steady.advance(700);
    EXPECT_EQ(clock.now_ms(), start + 100);
    clock.resume();
    EXPECT_EQ(clock.now_ms(), start + 100);
    steady.advance(50);
    EXPECT_EQ(clock.now_ms(), start + 150);
}

// The log mapping, on logs as three kinds of driver write them, with a
// program text made by the build's resolver from a small folder.
class LogMappingTest : public TempFolderTest {
protected:
    void write(const fs::path& name, const std::string& text)
    {
        fs::create_directories((folder_ / name).parent_path());
        std::ofstream(folder_ / name, std::ios::binary) << text;
    }
    vesk::ResolvedProgram resolve(const vesk::ProgramEntry& entry)
    {
        vesk::ResolvedProgram resolved;
        std::string error;
        EXPECT_TRUE(vesk::resolve_program(folder_, entry, resolved, error)) << error;
        return resolved;
    }
};

TEST_F(LogMappingTest, LineNumbersOfTheTextAreMappedToTheFilesTheyCameFrom)
{
    write("pass.frag", "#version 330 core\n#include \"lib/a.glsl\"\nvoid main()\n{\n    broken\n}\n");
    write("lib/a.glsl",
          "#ifndef LIB_A_GLSL\n#define LIB_A_GLSL\nfloat a() { return 1.0; }\nfloat b() { oops }\n#endif\n");
    write("programs.txt", "p pass.frag\nq pass.frag WAVE=1\n");
    // The text: 1 #version, 2-6 lib/a.glsl's lines 1-5, 7 the rest of the
    // include's line (pass.frag's 2), 8-11 pass.frag's 3-6.
    const vesk::ResolvedProgram plain = resolve({"p", "pass.frag", {}, 1});
    // With a define, one more line after #version, from programs.txt line 2.
    const vesk::ResolvedProgram defined = resolve({"q", "pass.frag", {"WAVE 1"}, 2});

    struct Case {
        const vesk::ResolvedProgram* program;
        std::string log;
        std::string mapped;
    };
    const Case cases[] = {
        {&plain, "0:5(13): error: syntax error\n", "lib/a.glsl:4(13): error: syntax error\n"},  // Mesa
        {&plain, "0:10(5): error: x\n0:1(1): warning: y\n", "pass.frag:5(5): error: x\npass.frag:1(1): warning: y\n"},
        {&plain, "0(10) : error C0000: syntax error\n", "pass.frag:5 : error C0000: syntax error\n"},  // NVIDIA
        {&plain, "ERROR: 0:5: 'oops' : undeclared\n", "ERROR: lib/a.glsl:4: 'oops' : undeclared\n"},   // AMD, Intel
        {&defined, "0:2(1): error: z\n", "programs.txt:2(1): error: z\n"},
        {&defined, "0:6(13): error: syntax error\n", "lib/a.glsl:4(13): error: syntax error\n"},
        {&plain, "0:99(1): error: past the end\nlinker said no\n", "0:99(1): error: past the end\nlinker said no\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        EXPECT_EQ(vesk::map_log_lines(c.log, *c.program, folder_), c.mapped);
    }
}

// The live builder over the demo's compile and link: a program only when it
// links, and the logs of the steps a person must read, each ending a line
// (no linker's complaint after a compile error: it would only repeat it).
TEST(LiveBuild, GivesAProgramOnlyWhenItLinksAndTheLogsOfTheFailingStep)
{
    vesk::testing::capture();
    const std::string vertex = vesk::shader_texts::vertex();
    const auto line = [](const std::string& log) { return log.empty() || log.back() == '\n' ? log : log + "\n"; };
    struct Case {
        const char* what;
        std::string fragment;
        bool works;
        std::string vesk::ProgramBuild::*log;  // the core's log the live log is, or none
    };
    const Case cases[] = {
        {"clean", "#version 330 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n", true, nullptr},
        {"a syntax error", "#version 330 core\nout vec4 c;\nvoid main() { c = vec4(1.0) }\n", false,
         &vesk::ProgramBuild::fragment_log},
        {"no main()", "#version 330 core\nout vec4 c;\nvoid paint() { c = vec4(1.0); }\n", false,
         &vesk::ProgramBuild::link_log},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const vesk::ProgramBuild core = vesk::compile_and_link(vertex, c.fragment);
        glDeleteProgram(core.program);
        const vesk::LiveBuild build = vesk::build_live_program(vertex, c.fragment);
        EXPECT_EQ(build.program != 0, c.works);
        EXPECT_EQ(build.log, c.log != nullptr ? line(core.*c.log) : "");
        if (c.log != nullptr) {
            EXPECT_FALSE(build.log.empty());
        }
        glDeleteProgram(build.program);
    }
}

// Where the live mode looks without SHADER_DIR, on folders laid out as a
// source tree with its build folder, an installed copy and a copy in the
// working directory.
using ShaderFolderTest = TempFolderTest;

TEST_F(ShaderFolderTest, TheWorkingDirectorysShadersThenTheSourceTreeThenTheInstalledCopy)
{
    struct Case {
        const char* what;
        std::vector<std::string> lists;    // folders holding a programs.txt
        std::vector<std::string> folders;  // folders without one
        std::string working_directory;
        std::string executable;  // "" when the system cannot say
        std::string found;       // "" for none
    };
    const Case cases[] = {
        {"a build folder in the source tree, its shaders/ the build's output",
         {"src/shaders"},
         {"src/build/shaders"},
         "src/build",
         "src/build/vesk",
         "src/shaders"},
        {"the working directory's copy first",
         {"work/shaders", "src/shaders"},
         {},
         "work",
         "src/build/vesk",
         "work/shaders"},
        {"an installed copy",
         {"usr/share/vesk-design/shaders"},
         {"home/shaders"},
         "home",
         "usr/bin/vesk",
         "usr/share/vesk-design/shaders"},
        {"the source tree before an installed copy",
         {"opt/shaders", "opt/share/vesk-design/shaders"},
         {"home"},
         "home",
         "opt/bin/vesk",
         "opt/shaders"},
        {"a folder named programs.txt is no list", {}, {"work/shaders/programs.txt"}, "work", "x/bin/vesk", ""},
        {"nothing anywhere", {}, {"work"}, "work", "x/bin/vesk", ""},
        {"no executable's path: the working directory only",
         {"work/shaders", "src/shaders"},
         {},
         "work",
         "",
         "work/shaders"},
        {"no executable's path and nothing here", {"src/shaders"}, {"src/build"}, "src/build", "", ""},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path root = folder_ / std::to_string(++number);
        for (const std::string& list : c.lists) {
            fs::create_directories(root / list);
            std::ofstream(root / list / "programs.txt") << "p p.frag\n";
        }
        for (const std::string& folder : c.folders)
            fs::create_directories(root / folder);
        if (!c.executable.empty()) {
            fs::create_directories((root / c.executable).parent_path());
            std::ofstream(root / c.executable) << "a program";
        }
        const fs::path found = vesk::find_shader_folder(root / c.working_directory,
                                                        c.executable.empty() ? fs::path() : root / c.executable);
        EXPECT_EQ(found, c.found.empty() ? fs::path() : root / c.found);
    }
}

// A copy of the program with no shader folder around it or in the working
// directory: one line that says to give one, status 2, and that before any
// window: it runs without a display, where opening one would end otherwise.
TEST_F(ShaderFolderTest, WithNoShaderFolderFoundTheLiveModeSaysSoInOneLineAndEndsWithStatus2)
{
    const fs::path program = folder_ / "bin" / "vesk";
    fs::create_directories(program.parent_path());
    fs::copy_file(VESK_BINARY, program);
    DemoProcess run(folder_, {"--live"}, "", program.c_str());
    const std::optional<int> status = run.wait(seconds(60));
    ASSERT_TRUE(status) << "the live mode does not end without a shader folder";
    EXPECT_EQ(*status, 2);
    const std::string err = run.err();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.rfind("vesk: --live: ", 0), 0u) << err;
    EXPECT_NE(err.find("vesk --live SHADER_DIR"), std::string::npos) << err;
    EXPECT_EQ(run.out(), "");
}

// A program list that is not a file (here a FIFO, which a plain open would
// wait on for ever) is one line and status 2, before any window.
TEST_F(ShaderFolderTest, AProgramListThatIsAFifoIsOneLineAndStatus2)
{
    const fs::path shaders = folder_ / "shaders";
    fs::create_directories(shaders);
    ASSERT_EQ(mkfifo((shaders / "programs.txt").c_str(), 0600), 0);
    DemoProcess run(folder_, {"--live", shaders.string()}, "");
    const std::optional<int> status = run.wait(seconds(60));
    ASSERT_TRUE(status) << "the live mode waits on the FIFO";
    EXPECT_EQ(*status, 2);
    const std::string err = run.err();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find((shaders / "programs.txt").string() + ": it is not a regular file"), std::string::npos) << err;
}

// --- The demo in a window --------------------------------------------------

constexpr int kWidth = vesk::kFrameWidth;
constexpr int kHeight = vesk::kFrameHeight;
// The window shows the frame at its own size: the letterbox's filter lands
// on texel centres and copies it, so the pixels are the capture's. A unit of
// tolerance for the driver's rounding.
constexpr int kTolerance = 1;
// Scene 7 draws a frame in a fraction of a second here; the reloads are
// checked four times a second.
constexpr auto kEditDeadline = seconds(5);
// Scenes 8 and 9 take longer, and a seek waits for the music's preroll.
constexpr auto kSeekDeadline = seconds(30);

bool same_pixels(const vesk::Image& a, const vesk::Image& b, int tolerance, int* largest = nullptr)
{
    if (a.width != b.width || a.height != b.height)
        return false;
    int worst = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i)
        worst = std::max(worst, std::abs(a.rgb[i] - b.rgb[i]));
    if (largest != nullptr)
        *largest = worst;
    return worst <= tolerance;
}

vesk::Image inverted(vesk::Image image)
{
    for (std::uint8_t& value : image.rgb)
        value = static_cast<std::uint8_t>(255 - value);
    return image;
}

// The status line: the 8x8 font at its size on a window of 1080 lines,
// along the top.
constexpr int kBand = 8;
constexpr PixelRect kStatusLine{0, 0, kWidth, kBand};

// The rows an error line can take at the top of a 1920x1080 window.
constexpr PixelRect kErrorLines{0, 0, kWidth, 4 * kBand};

// The red mark that starts the error line, in the first cell of row `row`.
bool has_error_mark(const vesk::Image& image, int row = 0)
{
    for (int y = 1; y <= 6; ++y)
        for (int x = 1; x <= 6; ++x) {
            const std::uint8_t* p = image.at(x, row * kBand + y);
            if (std::abs(p[0] - 230) > kTolerance || std::abs(p[1] - 40) > kTolerance ||
                std::abs(p[2] - 40) > kTolerance)
                return false;
        }
    return true;
}

// Whether row `row` of the lines at the top of `image` holds `text` from
// character `column` on, in the font's ink on black.
bool line_says_at(const vesk::Image& image, const std::string& text, int column, int row = 0)
{
    const vesk::Font8x8& font = vesk::font8x8();
    for (size_t c = 0; c < text.size(); ++c)
        for (int y = 0; y < kBand; ++y)
            for (int x = 0; x < 8; ++x) {
                const std::uint8_t* p = image.at((column + static_cast<int>(c)) * 8 + x, row * kBand + y);
                const int expected = font.ink(static_cast<unsigned char>(text[c]), x, y) ? 235 : 0;
                if (std::abs(p[0] - expected) > kTolerance || p[1] != p[0] || p[2] != p[0])
                    return false;
            }
    return true;
}

bool line_says(const vesk::Image& image, const std::string& text, int row = 0)
{
    for (int column = 0; (column + static_cast<int>(text.size())) * 8 <= image.width; ++column)
        if (line_says_at(image, text, column, row))
            return true;
    return false;
}

vesk::Image crop(const vesk::Image& image, const PixelRect& rect)
{
    vesk::Image part;
    part.width = rect.width;
    part.height = rect.height;
    for (int y = 0; y < rect.height; ++y)
        for (int x = 0; x < rect.width; ++x) {
            const std::uint8_t* p = image.at(rect.left + x, rect.top + y);
            part.rgb.insert(part.rgb.end(), p, p + 3);
        }
    return part;
}

class LiveWindowTest : public DisplaySuiteTest {
protected:
    // Starts `vesk --live` with a 1920x1080 window and `arguments`, and
    // waits for its first frame.
    void start(const std::vector<std::string>& arguments, int width = kWidth, int height = kHeight,
               const std::vector<std::pair<std::string, std::string>>& environment = {})
    {
        std::vector<std::string> all = {"--window", std::to_string(width) + "x" + std::to_string(height)};
        all.insert(all.end(), arguments.begin(), arguments.end());
        run_ = std::make_unique<DemoProcess>(folder_, all, display_name(), VESK_BINARY, environment);
        window_ = x_->wait_for_window(*run_);
        ASSERT_NE(window_, 0u) << run_->err();
        ASSERT_EQ(x_->size(window_), std::make_pair(width, height));
        ASSERT_TRUE(x_->wait_for_first_frame(*run_, window_, {0, 0, width, height})) << run_->err();
    }
    void TearDown() override
    {
        if (run_ && run_->running()) {
            key("Escape");
            const std::optional<int> status = run_->wait(seconds(60));
            EXPECT_EQ(status, std::optional<int>(0)) << "Escape ends the live mode as always";
        }
        run_.reset();
        DisplaySuiteTest::TearDown();
    }

    // Real key events through the X server, as a person types them.
    void key(const std::string& keys)
    {
        const std::string command =
            "xdotool windowfocus " + std::to_string(window_) + " key --delay 30 " + keys + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    vesk::Image grab(const PixelRect& rect = {0, 0, kWidth, kHeight}) { return x_->grab(window_, rect); }

    // The window's pixels of `rect` once `matches` holds for them, or the
    // last ones read when `limit` passes first (then `met` is false).
    vesk::Image wait_for(const PixelRect& rect, const std::function<bool(const vesk::Image&)>& matches,
                         std::chrono::milliseconds limit, bool& met)
    {
        const auto deadline = SteadyTime::now() + limit;
        vesk::Image shown;
        do {
            shown = grab(rect);
            met = matches(shown);
            if (met)
                return shown;
            std::this_thread::sleep_for(milliseconds(50));
        } while (SteadyTime::now() < deadline && run_->running());
        return shown;
    }

    // The picture of a frame drawn after what the test did so far took
    // effect: F shows the status line until it says `says`, F hides it again,
    // and the picture is read once the line is gone. The demo acts on keys in
    // the order they came, before its next frame, and it has rebuilt a saved
    // shader before the frame it shows the rebuild's message for.
    vesk::Image frame_after(const std::string& says)
    {
        key("f");
        bool met = false;
        wait_for(
            kStatusLine, [&](const vesk::Image& line) { return line_says(line, says); }, kSeekDeadline, met);
        EXPECT_TRUE(met) << "the status line does not say \"" << says << "\"";
        key("f");
        wait_for(
            kStatusLine, [](const vesk::Image& line) { return !line_says_at(line, "scene ", 0); }, kSeekDeadline,
            met);
        EXPECT_TRUE(met) << "F again does not hide the status line";
        return grab();
    }

    // The paused picture, once the status line says the transport is
    // paused: every frame from then on shows it.
    vesk::Image settled() { return frame_after("paused"); }

    // vesk-capture's picture of `rect` at soundtrack time `at`.
    vesk::Image capture_at(double at, const PixelRect& rect)
    {
        const std::string out = (folder_ / ("at" + std::to_string(static_cast<int>(at * 1000)) + ".png")).string();
        const ToolResult result = run_capture({"--at", std::to_string(at), "--region",
                                               std::to_string(rect.left) + "," + std::to_string(rect.top) + "," +
                                                   std::to_string(rect.width) + "," + std::to_string(rect.height),
                                               "-o", out});
        EXPECT_EQ(result.status, 0) << result.err;
        return read_png(out);
    }

    std::unique_ptr<DemoProcess> run_;
    Window window_ = 0;
};

// The middle of the frame, where scenes 7 to 9 all draw something that moves.
constexpr PixelRect kMiddle{640, 360, 640, 360};

TEST_F(LiveWindowTest, ASeekAndASceneSkipShowWhatACaptureShowsThere)
{
    vesk::testing::write_test_wav((folder_ / "Vesk.vhs").string(), 198.0);
    ASSERT_NO_FATAL_FAILURE(start({"--live", "--start", "150"}));
    key("space");

    struct Step {
        const char* keys;
        double at;  // where the music then stands, paused: scene and clock as a capture there
    };
    const Step steps[] = {
        {"Next", 165.0},        // Page Down: scene 8's start
        {"Right", 170.0},       // 5 s on
        {"shift+Left", 169.0},  // 1 s back
        {"Prior", 150.0},       // Page Up: scene 7's start
        {"Next Next", 180.0},   // scene 9's start
    };
    vesk::Image previous = grab(kMiddle);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.keys);
        const vesk::Image expected = capture_at(step.at, kMiddle);
        ASSERT_FALSE(same_pixels(expected, previous, kTolerance)) << "the step must change the picture";
        previous = expected;
        key(step.keys);
        bool met = false;
        int largest = 0;
        const vesk::Image shown = wait_for(
            kMiddle, [&](const vesk::Image& image) { return same_pixels(image, expected, kTolerance, &largest); },
            kSeekDeadline, met);
        save_png(Shot{shown, {}}, "live_seek_" + std::to_string(static_cast<int>(step.at)));
        EXPECT_TRUE(met) << "the window does not show the capture at " << step.at << " s; largest difference "
                         << largest;
    }
}

TEST_F(LiveWindowTest, PauseHoldsThePictureAndResumeMovesItAgainWithoutASoundtrack)
{
    ASSERT_NO_FATAL_FAILURE(start({"--live", "--start", "152"}));
    const vesk::Image moving = grab(kMiddle);
    bool met = false;
    wait_for(
        kMiddle, [&](const vesk::Image& image) { return !same_pixels(image, moving, 0); }, kSeekDeadline, met);
    EXPECT_TRUE(met) << "scene 7 moves while the transport plays";

    key("space");
    const vesk::Image held = settled();
    // A hold is seen over a time: two seconds of it.
    std::this_thread::sleep_for(seconds(2));
    EXPECT_TRUE(same_pixels(held, grab(), 0)) << "paused, the picture holds";

    key("space");
    wait_for(
        {0, 0, kWidth, kHeight}, [&](const vesk::Image& image) { return !same_pixels(image, held, 0); },
        kSeekDeadline, met);
    EXPECT_TRUE(met) << "resumed, the picture moves again";
    EXPECT_EQ(run_->out(), "live: shaders from " VESK_SHADER_SOURCE_DIR "\n")
        << "the shader folder is the source tree's, and nothing else is said";
}

// build/vesk, started in a folder with a shaders/ of its own, reads that
// one rather than the source tree's beside the program: its scene 7,
// painted one flat colour here, is what the window shows.
TEST_F(LiveWindowTest, AShadersFolderInTheWorkingDirectoryComesBeforeTheOneBesideTheProgram)
{
    const fs::path shaders = folder_ / "shaders";
    fs::copy(VESK_SHADER_SOURCE_DIR, shaders, fs::copy_options::recursive);
    const fs::path pass = shaders / "scene7_rings.frag";
    std::string flat = read_text(pass);
    const size_t main_at = flat.find("void main()");
    ASSERT_NE(main_at, std::string::npos);
    flat.replace(main_at, 11, "void ringsMain()");
    flat += "\nvoid main()\n{\n    fragColor = vec4(0.0, 1.0, 0.0, 1.0);\n}\n";
    std::ofstream(pass, std::ios::binary) << flat;

    ASSERT_NO_FATAL_FAILURE(start({"--live", "--start", "152"}));
    vesk::Image green;
    green.width = kMiddle.width;
    green.height = kMiddle.height;
    for (int k = 0; k < kMiddle.width * kMiddle.height; ++k)
        green.rgb.insert(green.rgb.end(), {0, 255, 0});
    bool met = false;
    int largest = 0;
    wait_for(
        kMiddle, [&](const vesk::Image& image) { return same_pixels(image, green, kTolerance, &largest); },
        kEditDeadline, met);
    EXPECT_TRUE(met) << "the window does not show the working directory's scene 7; largest difference " << largest;
    // The working directory as the system names it (TMPDIR may be a link).
    EXPECT_EQ(run_->out(), "live: shaders from " + fs::canonical(shaders).generic_string() + "\n");
    EXPECT_EQ(run_->err(), "");
}

TEST_F(LiveWindowTest, FShowsTheStatusLineInTheFontOverThePictureAndFHidesIt)
{
    ASSERT_NO_FATAL_FAILURE(start({"--live", "--start", "152"}));
    key("space");
    const vesk::Image before = settled();

    key("f");
    bool met = false;
    const vesk::Image with_line = wait_for(
        {0, 0, kWidth, kHeight},
        [&](const vesk::Image& image) {
            return !same_pixels(crop(image, {0, 0, kWidth, kBand}), crop(before, {0, 0, kWidth, kBand}), 0);
        },
        seconds(10), met);
    ASSERT_TRUE(met) << "F shows a line at the top";
    save_png(Shot{crop(with_line, {0, 0, kWidth, 40}), {}}, "live_status_line");
    // "scene 7" in the font's ink on black, a window pixel to a font pixel
    // at 1080 lines.
    const std::string text = "scene 7";
    const vesk::Font8x8& font = vesk::font8x8();
    long wrong = 0;
    for (size_t c = 0; c < text.size(); ++c)
        for (int y = 0; y < kBand; ++y)
            for (int x = 0; x < 8; ++x) {
                const std::uint8_t* p = with_line.at(static_cast<int>(c) * 8 + x, y);
                const bool ink = font.ink(static_cast<unsigned char>(text[c]), x, y);
                const int expected = ink ? 235 : 0;
                wrong += std::abs(p[0] - expected) > kTolerance || p[1] != p[0] || p[2] != p[0];
            }
    EXPECT_EQ(wrong, 0) << "pixels of \"scene 7\" that are not the font's";
    EXPECT_TRUE(same_pixels(crop(with_line, {0, kBand, kWidth, kHeight - kBand}),
                            crop(before, {0, kBand, kWidth, kHeight - kBand}), 0))
        << "below the line the picture is untouched";

    key("f");
    wait_for(
        {0, 0, kWidth, kHeight}, [&](const vesk::Image& image) { return same_pixels(image, before, 0); }, seconds(10),
        met);
    EXPECT_TRUE(met) << "F again hides the line";
}

// In a window 40 cells wide the status line wraps onto the next rows
// rather than running off the window's edge.
TEST_F(LiveWindowTest, InANarrowWindowTheStatusLineWraps)
{
    ASSERT_NO_FATAL_FAILURE(start({"--live", "--start", "152"}, 320, 240));
    key("space f");
    bool met = false;
    // "scene 7    2.xxx s  music  152.xxx s  frame ..." cut after "fra".
    const vesk::Image lines = wait_for(
        {0, 0, 320, 3 * kBand},
        [&](const vesk::Image& image) {
            return line_says_at(image, "scene 7", 0) && line_says_at(image, "fra", 37) &&
                   line_says_at(image, "me ", 0, 1) &&
                   (line_says(image, "paused", 1) || line_says(image, "paused", 2));
        },
        kSeekDeadline, met);
    save_png(Shot{lines, {}}, "live_status_line_narrow");
    EXPECT_TRUE(met) << "the status line does not wrap at the window's edge";
}

// The lines' cells scale with the window by whole numbers from 1080 lines
// on, and wrap to the cells that fit across; past the rows there are, the
// last one ends in "...".
TEST(OverlayLayout, CellsScaleWithTheWindowsHeightAndLinesWrapToItsWidth)
{
    struct Case {
        int width, height, status, error;
        int scale, columns, rows, status_rows;
    };
    const Case cases[] = {
        {1920, 1080, 90, 0, 1, 120, 1, 1},  {1280, 720, 90, 0, 1, 120, 1, 1},
        {2560, 1440, 90, 0, 1, 120, 1, 1},  {3840, 2159, 90, 0, 1, 120, 1, 1},
        {3840, 2160, 90, 0, 2, 120, 1, 1},  {7680, 4320, 90, 0, 4, 120, 1, 1},
        {640, 360, 90, 0, 1, 80, 2, 2},     {320, 240, 90, 100, 1, 40, 6, 3},
        {1920, 1080, 0, 118, 1, 120, 1, 0}, {1920, 1080, 0, 119, 1, 120, 2, 0},
        {1920, 1080, 0, 0, 1, 120, 0, 0},   {16, 16, 120, 240, 1, 2, vesk::Overlay::kRows, vesk::Overlay::kRows},
        {1000, 2160, 90, 0, 2, 62, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + std::to_string(c.status) + "+" +
                     std::to_string(c.error));
        const vesk::OverlayLayout layout = vesk::Overlay::layout(c.width, c.height, c.status, c.error);
        EXPECT_EQ(layout.scale, c.scale);
        EXPECT_EQ(layout.columns, c.columns);
        EXPECT_EQ(layout.rows, c.rows);
        EXPECT_EQ(layout.status_rows, c.status_rows);
        EXPECT_LE(layout.columns * 8 * layout.scale, c.width) << "a row runs off the window";
    }
}

TEST_F(LiveWindowTest, EditsToACopiedShaderFolderShowAndABrokenOneKeepsTheLastGoodPicture)
{
    const fs::path shaders = folder_ / "my shaders";
    fs::copy(VESK_SHADER_SOURCE_DIR, shaders, fs::copy_options::recursive);
    const fs::path pass = shaders / "scene7_rings.frag";
    const std::string original = read_text(pass);
    // Saved as editors save: a new file renamed over the old.
    const auto save = [&](const std::string& text) {
        const fs::path saving = shaders / ".scene7_rings.frag.saving";
        std::ofstream(saving, std::ios::binary) << text;
        fs::rename(saving, pass);
    };

    ASSERT_NO_FATAL_FAILURE(start({"--live", shaders.string(), "--start", "152"}));
    key("space");
    const vesk::Image before = settled();

    // An edit that turns the picture into its negative.
    std::string negative = original;
    const size_t main_at = negative.find("void main()");
    ASSERT_NE(main_at, std::string::npos);
    negative.replace(main_at, 11, "void ringsMain()");
    negative += "\nvoid main()\n{\n    ringsMain();\n    fragColor = vec4(1.0 - fragColor.rgb, 1.0);\n}\n";
    auto saved = SteadyTime::now();
    save(negative);
    bool met = false;
    int largest = 0;
    const vesk::Image shown = wait_for(
        {0, 0, kWidth, kHeight},
        [&](const vesk::Image& image) { return same_pixels(image, inverted(before), kTolerance, &largest); },
        kEditDeadline, met);
    EXPECT_TRUE(met) << "the edit is not on screen " << kEditDeadline.count()
                     << " s after the save; largest difference " << largest;
    std::printf("edit on screen after %d ms\n",
                static_cast<int>(std::chrono::duration_cast<milliseconds>(SteadyTime::now() - saved).count()));

    // A broken edit: the error names the file and the line, and the picture
    // stays the last good one.
    const int broken_line = static_cast<int>(std::count(negative.begin(), negative.end(), '\n')) - 1;
    std::string broken = negative;
    broken.replace(broken.rfind("    fragColor = vec4(1.0 - "), 0, "    fragColor = nothing here;\n");
    save(broken);
    const auto said = SteadyTime::now() + kEditDeadline;
    const std::string where = "scene7_rings.frag:" + std::to_string(broken_line) + "(";
    while (run_->out().find(where) == std::string::npos && SteadyTime::now() < said)
        std::this_thread::sleep_for(milliseconds(50));
    const std::string out = run_->out();
    EXPECT_NE(out.find("live: scene7_rings does not build; the last good program stays:\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find(where), std::string::npos) << "the error is placed at " << where << " in:\n" << out;
    // The window says so too, the status line hidden: a red mark, then the
    // error's first line.
    const vesk::Image marked = wait_for(
        kErrorLines,
        [&](const vesk::Image& image) {
            return has_error_mark(image) && line_says_at(image, "scene7_rings: " + where, 2);
        },
        kEditDeadline, met);
    save_png(Shot{marked, {}}, "live_error_line");
    EXPECT_TRUE(met) << "the window does not show the error";
    const PixelRect picture{0, kErrorLines.height, kWidth, kHeight - kErrorLines.height};
    EXPECT_TRUE(same_pixels(crop(frame_after("scene 7"), picture), crop(shown, picture), 0))
        << "the last good program stays on screen";

    // Put back exactly as it was last built: nothing to build, but the
    // terminal and the window say it works again.
    save(negative);
    const auto again_by = SteadyTime::now() + kEditDeadline;
    while (run_->out().find("live: scene7_rings builds again\n") == std::string::npos && SteadyTime::now() < again_by)
        std::this_thread::sleep_for(milliseconds(50));
    EXPECT_NE(run_->out().find("live: scene7_rings builds again\n"), std::string::npos) << run_->out();
    wait_for(
        {0, 0, kWidth, kHeight}, [&](const vesk::Image& image) { return same_pixels(image, shown, 0); },
        kEditDeadline, met);
    EXPECT_TRUE(met) << "the error line stays in the window";

    // Repaired: back to the original text, and to the original picture.
    save(original);
    wait_for(
        {0, 0, kWidth, kHeight},
        [&](const vesk::Image& image) { return same_pixels(image, before, kTolerance, &largest); }, kEditDeadline,
        met);
    EXPECT_TRUE(met) << "the repaired shader is not on screen; largest difference " << largest;
    EXPECT_EQ(run_->err(), "");
}

}  // namespace

namespace {

// S's file names ("vesk-scene7-7.250s-157.250.png") printed by the live
// mode, in order.
struct Still {
    std::string name;
    int scene = 0;
    std::string time;  // as written
    double music = 0.0;
};

std::vector<Still> stills_in(const std::string& out)
{
    std::vector<Still> stills;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const std::string prefix = "live: wrote ";
        if (line.rfind(prefix, 0) != 0)
            continue;
        Still still;
        still.name = line.substr(prefix.size());
        char time[32] = {};
        if (std::sscanf(still.name.c_str(), "vesk-scene%d-%31[-0-9.]s-%lf.png", &still.scene, time, &still.music) ==
            3)
            still.time = time;
        stills.push_back(still);
    }
    return stills;
}

std::string bytes_of(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(LiveWindowTest, SWritesTheFrameAsVeskCaptureDoesAndPeriodStepsAFrame)
{
    ASSERT_NO_FATAL_FAILURE(start({"--live", "--start", "152"}));
    key("space");
    settled();
    key("s period period period s comma s");
    const auto deadline = SteadyTime::now() + kSeekDeadline;
    while (stills_in(run_->out()).size() < 3 && SteadyTime::now() < deadline && run_->running())
        std::this_thread::sleep_for(milliseconds(50));
    const std::vector<Still> stills = stills_in(run_->out());
    ASSERT_EQ(stills.size(), 3u) << run_->out();
    for (const Still& still : stills)
        ASSERT_EQ(still.scene, 7) << still.name;
    // The pause held an arbitrary place; a step goes from the frame nearest
    // it, onto the 60 fps grid.
    const double frames = stills[1].music * 60.0;
    EXPECT_NEAR(frames, std::round(frames), 0.06) << "not on a frame: " << stills[1].name;
    EXPECT_NEAR(stills[1].music - stills[0].music, 3.0 / 60.0, 0.5 / 60.0 + 0.0011) << "three frames on";
    EXPECT_NEAR(stills[2].music - stills[1].music, -1.0 / 60.0, 0.0011) << "one frame back";
    EXPECT_NEAR(std::stod(stills[2].time) - std::stod(stills[1].time), -1.0 / 60.0, 0.0011)
        << "the scene clock steps with the music";

    // The first and the last: vesk-capture's picture of the scene at the
    // time the name gives, byte for byte.
    for (const Still& still : {stills[0], stills[2]}) {
        SCOPED_TRACE(still.name);
        const fs::path written = folder_ / still.name;
        ASSERT_TRUE(fs::is_regular_file(written));
        const fs::path captured = folder_ / ("capture-" + still.name);
        const ToolResult result =
            run_capture({"--scene", std::to_string(still.scene), "--time", still.time, "-o", captured.string()});
        ASSERT_EQ(result.status, 0) << result.err;
        const vesk::Image image = read_png(written.string());
        EXPECT_EQ(image.width, kWidth);
        EXPECT_EQ(image.height, kHeight);
        int largest = 0;
        const bool same = same_pixels(image, read_png(captured.string()), 0, &largest);
        EXPECT_TRUE(bytes_of(written) == bytes_of(captured))
            << "the still is not vesk-capture's picture; " << (same ? "same pixels" : "largest difference ")
            << largest;
    }
}

// The number the status line shows from character `column` on, `width`
// characters wide (as "%7.3f" prints it); none where another character
// stands there.
std::optional<double> number_at(const vesk::Image& line, int column, int width)
{
    std::string text;
    for (int c = column; c < column + width; ++c) {
        const char* found = nullptr;
        for (const char* digit = " 0123456789.-"; *digit != 0 && found == nullptr; ++digit)
            if (line_says_at(line, std::string(1, *digit), c))
                found = digit;
        if (found == nullptr)
            return std::nullopt;
        text += *found;
    }
    return std::stod(text);
}

// "scene 7  %7.3f s  music %7.3f s": the scene clock and the music's
// position from one frame's status line.
struct Clocks {
    double scene = 0.0;
    double music = 0.0;
};

std::optional<Clocks> clocks_in(const vesk::Image& line)
{
    if (!line_says_at(line, "scene 7  ", 0) || !line_says_at(line, " s  music ", 16))
        return std::nullopt;
    const std::optional<double> scene = number_at(line, 9, 7);
    const std::optional<double> music = number_at(line, 26, 7);
    if (!scene || !music)
        return std::nullopt;
    return Clocks{*scene, *music};
}

// Below full speed the player takes the rate, on a sound server's stream as
// on the silent sink it runs the music's clock on without one: the music
// follows the slower speeds, in step with the scene clock, and the status
// line names the speed alone; back at full speed it names none.
class LiveSpeedTest : public LiveWindowTest {
protected:
    void expect_the_music_in_step_at_every_speed()
    {
        for (const auto& [keys, says] :
             {std::pair{"bracketleft", "speed 0.50x"}, std::pair{"bracketleft", "speed 0.25x"},
              std::pair{"bracketright", "speed 0.50x"}}) {
            SCOPED_TRACE(says);
            key(keys);
            key("f");
            bool met = false;
            std::optional<Clocks> shown;
            wait_for(
                kStatusLine,
                [&](const vesk::Image& line) {
                    shown = clocks_in(line);
                    return shown && line_says(line, says) && !line_says(line, "music off");
                },
                kSeekDeadline, met);
            ASSERT_TRUE(met) << "the status line does not say \"" << says << "\" alone";
            // The music waits at the place until the timeline shows it, and a
            // sound server's stream starts counting a moment after it plays
            // and then catches up: in step from when two readings a quarter
            // of a second of music apart lie alike.
            std::optional<Clocks> first;
            std::optional<Clocks> previous = shown;
            wait_for(
                kStatusLine,
                [&](const vesk::Image& line) {
                    const std::optional<Clocks> now = clocks_in(line);
                    if (!now || now->music < previous->music + 0.25)
                        return false;
                    const double drift = (now->music - now->scene) - (previous->music - previous->scene);
                    previous = now;
                    if (std::abs(drift) >= 1.0 / 60.0)
                        return false;
                    first = now;
                    return true;
                },
                seconds(60), met);
            ASSERT_TRUE(met) << "the music and the scene clock never ran alike from " << shown->music << " s";
            // A few seconds on, the scene clock and the music have moved alike.
            std::optional<Clocks> later;
            wait_for(
                kStatusLine,
                [&](const vesk::Image& line) {
                    later = clocks_in(line);
                    return later && later->music > first->music + 1.0;
                },
                seconds(30), met);
            ASSERT_TRUE(met) << "the music stood still at " << first->music << " s";
            EXPECT_NEAR(later->scene - first->scene, later->music - first->music, 2.0 / 60.0)
                << "the scene clock went from " << first->scene << " to " << later->scene << " s, the music from "
                << first->music << " to " << later->music << " s";
            key("f");
        }
    }

    void expect_full_speed_again()
    {
        key("bracketright");
        key("f");
        bool met = false;
        wait_for(
            kStatusLine,
            [&](const vesk::Image& line) { return line_says_at(line, "scene 7", 0) && !line_says(line, "speed"); },
            kSeekDeadline, met);
        EXPECT_TRUE(met) << "at full speed the status line names no speed";
        key("f");
    }
};

TEST_F(LiveSpeedTest, OnTheSilentSinkBracketsSlowThePictureAndTheMusicTogetherInStep)
{
    vesk::testing::write_test_wav((folder_ / "Vesk.vhs").string(), 198.0);
    ASSERT_NO_FATAL_FAILURE(start({"--live", "--start", "152"}));
    ASSERT_NO_FATAL_FAILURE(expect_the_music_in_step_at_every_speed());
    expect_full_speed_again();
}

// True when a client of `server` plays into its sink (a stream that is not
// corked).
bool plays_into(const vesk::testing::SoundServer& server)
{
    vesk::testing::ChildProcess list(
        {VESK_PACTL, "list", "sink-inputs"},
        {.environment = server.client_environment(), .stdout_file = {}, .stderr_file = {}});
    return list.wait(seconds(20)) == 0 && list.out().find("Corked: no") != std::string::npos;
}

TEST_F(LiveSpeedTest, ThroughASoundServerBracketsSlowThePictureAndTheMusicTogetherInStep)
{
    vesk::testing::SoundServer server(VESK_PULSEAUDIO);
    ASSERT_TRUE(server.ready()) << "the sound server did not start:\n" << server.log();
    vesk::testing::write_test_wav((folder_ / "Vesk.vhs").string(), 198.0);
    ASSERT_NO_FATAL_FAILURE(start({"--live", "--start", "152"}, kWidth, kHeight, server.client_environment()));
    ASSERT_NO_FATAL_FAILURE(expect_the_music_in_step_at_every_speed());
    EXPECT_TRUE(plays_into(server)) << "at half speed the music plays into the sound server";
    expect_full_speed_again();
}

TEST_F(LiveWindowTest, ThreeRightPressesNearTheEndHoldTheLastFrameOfScene9)
{
    ASSERT_NO_FATAL_FAILURE(start({"--live", "--start", "183"}));
    key("Right Right Right");
    frame_after("paused");
    EXPECT_TRUE(run_->running()) << "the seek to the end closed the window";
    key("f");
    bool met = false;
    wait_for(
        kStatusLine, [&](const vesk::Image& line) { return line_says(line, "scene 9   17.983 s"); }, kSeekDeadline,
        met);
    EXPECT_TRUE(met) << "the status line does not show scene 9's last frame";
    key("f");
}

}  // namespace
