// The Windows build under Wine: the release archive's files, how the demo
// from it ends, what it shows when, that it finds the soundtrack beside it,
// that a soundtrack carrying video is only heard, that the live mode takes
// keys and reloads shaders, and that the capture tool draws what the Linux
// build draws.
//
// Built by scripts/test-windows.sh with:
//   VESK_WINE             Wine's 64-bit loader
//   VESK_WINDOWS_BUILD    folder with vesk.exe and vesk-capture.exe
//   VESK_RELEASE_FOLDER   the release archive unpacked: the stripped
//                         vesk.exe the demo's tests run, Vesk.vhs, the info
//                         file and the screenshot
//   VESK_LINUX_CAPTURE    the Linux build's vesk-capture
//   VESK_SOUNDTRACK       the real soundtrack file

#include "media_fixture.h"
#include "wine_session.h"

#include <gtest/gtest.h>

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>

#include "screen_watch.h"

namespace {

using namespace vesk::wine_testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

const fs::path kWindowsBuild = VESK_WINDOWS_BUILD;
const fs::path kRelease = VESK_RELEASE_FOLDER;
const std::string kDemo = (kRelease / "vesk.exe").string();
const std::string kWindowsCapture = (kWindowsBuild / "vesk-capture.exe").string();

// Start-up compiles every scene's shaders on a software rasterizer.
constexpr auto kStartTimeout = 240s;

double seconds_between(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// Wine reports a crash in any of its processes on standard error whatever
// WINEDEBUG says ("wine: Unhandled page fault on read access to ...,
// starting debugger...").
void expect_no_crash_report(const Process& run)
{
    const std::string err = run.err();
    EXPECT_EQ(err.find("wine: Unhandled"), std::string::npos) << err;
    EXPECT_EQ(err.find("starting debugger"), std::string::npos) << err;
}

// The release archive holds the four files and nothing else: the stripped
// demo, the soundtrack, the info file and the screenshot.
TEST(ReleaseArchiveTest, HoldsTheStrippedDemoTheSoundtrackTheInfoFileAndTheScreenshot)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(kRelease))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Vesk.vhs", "vesk-design.nfo", "vesk-design.png", "vesk.exe"}));

    EXPECT_TRUE(read_text(kRelease / "Vesk.vhs") == read_text(VESK_SOUNDTRACK)) << "not the reference soundtrack";

    // Stripped: the COFF header names no symbol table, and the file is
    // smaller than the build's.
    const std::string exe = read_text(kRelease / "vesk.exe");
    ASSERT_GT(exe.size(), 0x40u);
    const auto word = [&exe](size_t at) {
        uint32_t value = 0;
        for (int k = 3; k >= 0; --k)
            value = value << 8 | static_cast<unsigned char>(exe.at(at + static_cast<size_t>(k)));
        return value;
    };
    const size_t pe = word(0x3c);
    ASSERT_EQ(exe.substr(pe, 4), std::string("PE\0\0", 4));
    EXPECT_EQ(word(pe + 12), 0u) << "a symbol table";
    EXPECT_EQ(word(pe + 16), 0u) << "symbols";
    EXPECT_LT(exe.size(), fs::file_size(kWindowsBuild / "vesk.exe"));

    int width = 0, height = 0, channels = 0;
    ASSERT_TRUE(stbi_info((kRelease / "vesk-design.png").string().c_str(), &width, &height, &channels));
    EXPECT_EQ(width, 1920);
    EXPECT_EQ(height, 1080);

    // Plain ASCII in lines of at most 80 columns, with Windows line ends.
    const std::string info = read_text(kRelease / "vesk-design.nfo");
    size_t line_start = 0;
    for (size_t at = 0; at < info.size(); ++at) {
        const unsigned char c = static_cast<unsigned char>(info[at]);
        if (c == '\n') {
            ASSERT_GT(at, line_start);
            EXPECT_EQ(info[at - 1], '\r') << "a line without \\r\\n at byte " << at;
            EXPECT_LE(at - 1 - line_start, 80u) << "line at byte " << line_start;
            line_start = at + 1;
        } else if (c != '\r') {
            EXPECT_TRUE(c >= 32 && c < 127) << "byte " << at << " is " << int(c);
        }
    }
    EXPECT_EQ(line_start, info.size()) << "the last line has no line end";
    for (const char* needed : {"VESK DESIGN", "Version", "Released", "Credits", "64-bit Windows", "OpenGL 4.5",
                               "Escape", "vesk.exe", "Vesk.vhs", "vesk-design.nfo", "vesk-design.png"})
        EXPECT_NE(info.find(needed), std::string::npos) << needed;
}

class WineDemoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        folder_ = WineSession::get().root() / "runs" / (std::string(test->name()) + " #%20");
        fs::create_directories(folder_);
        x_ = XOpenDisplay(nullptr);
        ASSERT_NE(x_, nullptr);
        // Wine makes and destroys windows while the tests look at them; a
        // window gone between listing and asking is no error here (Xlib's
        // default handler would end the test program).
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    void TearDown() override
    {
        if (x_)
            XCloseDisplay(x_);
    }

    // Polls the screen while `run` goes on, until `done` says so, the run
    // ends, or `limit` has passed. Returns the time of the first picture
    // drawn into the demo's window (nullopt if none was seen).
    std::optional<Clock::time_point> watch(Process& run, std::chrono::seconds limit,
                                           const std::function<bool(const ScreenLook&, Clock::time_point)>& done)
    {
        std::optional<Clock::time_point> first_picture;
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline && run.running()) {
            const Clock::time_point now = Clock::now();
            if (shown_window_named(x_, "Vesk Design") != 0) {
                const ScreenLook look = look_at_screen(x_);
                if (!first_picture && look.drawn > 0.5)
                    first_picture = now;
                if (first_picture && done(look, now))
                    break;
            }
            std::this_thread::sleep_for(100ms);
        }
        return first_picture;
    }

    // Waits for the first picture and returns when it was seen.
    std::optional<Clock::time_point> wait_for_first_picture(Process& run)
    {
        return watch(run, std::chrono::duration_cast<std::chrono::seconds>(kStartTimeout),
                     [](const ScreenLook&, Clock::time_point) { return true; });
    }

    void escape_and_expect_zero(Process& run)
    {
        const Window window = shown_window_named(x_, "Vesk Design");
        ASSERT_NE(window, 0u);
        press_escape(x_, window);
        const std::optional<int> status = run.wait(60s);
        ASSERT_TRUE(status) << "Escape did not end the run";
        EXPECT_EQ(*status, 0) << run.err();
        EXPECT_EQ(run.out(), "") << "a normal run prints nothing";
        expect_no_crash_report(run);
    }

    fs::path folder_;
    Display* x_ = nullptr;
};

TEST_F(WineDemoTest, EndsByItselfWithZeroAtTheEndOfAThreeSecondSoundtrack)
{
    write_wav((folder_ / "Vesk.vhs").string(), 3.0);
    Process run(folder_, under_wine(kDemo));
    const std::optional<Clock::time_point> first = wait_for_first_picture(run);
    ASSERT_TRUE(first) << "no picture; exit " << run.wait(0ms).value_or(-2) << "\n" << run.err();
    const std::optional<int> status = run.wait(60s);
    ASSERT_TRUE(status) << "still running a minute after a 3-second soundtrack began";
    EXPECT_EQ(*status, 0) << run.err();
    // The music starts after the first frame, so the run cannot end sooner
    // than the soundtrack's length after it (less the screen poll's step).
    const double played = seconds_between(*first, run.ended());
    EXPECT_GT(played, 2.8);
    EXPECT_LT(played, 20.0) << "the end of the soundtrack did not end the run";
    EXPECT_EQ(run.out(), "");
    expect_no_crash_report(run);
}

TEST_F(WineDemoTest, EscapeEndsTheRunWithZero)
{
    fs::copy_file(VESK_SOUNDTRACK, folder_ / "Vesk.vhs");
    Process run(folder_, under_wine(kDemo));
    ASSERT_TRUE(wait_for_first_picture(run)) << run.err();
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(run.running()) << run.err();
    escape_and_expect_zero(run);
}

// Wine hands a SIGINT to a console program as the console's Ctrl-C, which
// the demo takes as Escape: the run ends with its --stats report, status 0.
// (Without its handler Windows' default one would end it at once, with no
// report.)
TEST_F(WineDemoTest, CtrlCEndsTheRunWithItsReport)
{
    Process run(folder_, under_wine(kDemo, {"--stats"}));
    ASSERT_TRUE(wait_for_first_picture(run)) << run.err();
    run.signal(SIGINT);
    const std::optional<int> status = run.wait(60s);
    ASSERT_TRUE(status) << "Ctrl-C did not end the run";
    EXPECT_EQ(*status, 0) << run.err();
    const std::string out = run.out();
    EXPECT_NE(out.find("scene  frames  median ms"), std::string::npos) << out;
    EXPECT_NE(out.find("sound: "), std::string::npos) << out;
    expect_no_crash_report(run);
}

TEST_F(WineDemoTest, StartedFromAnotherFolderItPlaysTheSoundtrackBesideIt)
{
    // The working directory holds no soundtrack: the demo ends by itself at
    // the end of the music only if it found the one beside vesk.exe (without
    // music it ignores --start and shows scene 1 until Escape). The last
    // seconds fade to black, so no picture is waited for.
    Process run(folder_, under_wine(kDemo, {"--start", "195"}));
    const std::optional<int> status = run.wait(kStartTimeout + 60s);
    ASSERT_TRUE(status) << "still running long after a start 3 s before the music's end\n" << run.err();
    EXPECT_EQ(*status, 0) << run.err();
    expect_no_crash_report(run);
}

TEST_F(WineDemoTest, WithoutTheSoundtrackStaysInSceneOneUntilEscape)
{
    // A copy of vesk.exe alone in its folder: no soundtrack beside it
    // either.
    fs::create_directory(folder_ / "alone");
    fs::copy_file(kDemo, folder_ / "alone" / "vesk.exe");
    Process run(folder_, under_wine((folder_ / "alone" / "vesk.exe").string()));
    ASSERT_TRUE(wait_for_first_picture(run)) << run.err();
    // Scene 1's clock runs on while the timeline, with no position, stays
    // in scene 1: the picture never turns into scene 2 while it is watched
    // for 8 s, and it changes (watched on until it has, a minute at most).
    std::vector<ScreenLook> looks;
    const Clock::time_point watched = Clock::now();
    watch(run, 60s, [&looks, watched](const ScreenLook& look, Clock::time_point now) {
        looks.push_back(look);
        return now - watched >= 8s && look.checksum != looks.front().checksum;
    });
    ASSERT_TRUE(run.running()) << "without a soundtrack the demo shows scene 1 until told to stop\n" << run.err();
    ASSERT_GE(looks.size(), 2u);
    for (const ScreenLook& look : looks) {
        EXPECT_GT(look.drawn, 0.5);
        EXPECT_FALSE(look.looks_like_scene_2());
    }
    EXPECT_NE(looks.front().checksum, looks.back().checksum) << "the picture stood still";
    escape_and_expect_zero(run);
}

TEST_F(WineDemoTest, TheRealSoundtrackTurnsToSceneTwoAtSixtySeconds)
{
    fs::copy_file(VESK_SOUNDTRACK, folder_ / "Vesk.vhs");
    Process run(folder_, under_wine(kDemo));
    std::optional<Clock::time_point> scene_2;
    const std::optional<Clock::time_point> first =
        watch(run, std::chrono::duration_cast<std::chrono::seconds>(kStartTimeout) + 90s,
              [&scene_2](const ScreenLook& look, Clock::time_point now) {
                  if (look.looks_like_scene_2())
                      scene_2 = now;
                  return scene_2.has_value();
              });
    ASSERT_TRUE(first) << run.err();
    ASSERT_TRUE(scene_2) << "scene 2 never showed; exit " << run.wait(0ms).value_or(-2) << "\n" << run.err();
    // Playback starts after the first frame, so scene 2 cannot show sooner
    // than 60 s after the first picture was seen (less the poll's step). It
    // shows with the first frame drawn after 60 s, which on the software
    // rasterizer takes seconds to draw, and well before scene 3 at 75 s.
    const double at = seconds_between(*first, *scene_2);
    EXPECT_GT(at, 59.5);
    EXPECT_LT(at, 75.0);
    escape_and_expect_zero(run);
}

// Wine's DirectShow builds a video branch for a file that carries a picture;
// its renderer would open a window of its own over the demo.
TEST_F(WineDemoTest, ASoundtrackCarryingVideoIsOnlyHeard)
{
    write_avi_with_video((folder_ / "Vesk.vhs").string(), 3.0);
    Process run(folder_, under_wine(kDemo));
    std::vector<std::string> others;
    std::optional<Clock::time_point> first;
    const auto deadline = Clock::now() + kStartTimeout + 60s;
    while (Clock::now() < deadline && run.running()) {
        bool demo_shown = false;
        for (const ShownWindow& window : shown_windows(x_)) {
            if (window.program != "vesk.exe")
                continue;  // Wine's own, such as the desktop's
            if (window.name == "Vesk Design")
                demo_shown = true;
            else if (std::find(others.begin(), others.end(), window.name) == others.end())
                others.push_back(window.name);
        }
        if (!first && demo_shown && look_at_screen(x_).drawn > 0.5)
            first = Clock::now();
        std::this_thread::sleep_for(100ms);
    }
    const std::optional<int> status = run.wait(0ms);
    ASSERT_TRUE(status) << "still running long after a 3-second soundtrack";
    EXPECT_EQ(*status, 0) << run.err();
    ASSERT_TRUE(first);
    EXPECT_TRUE(others.empty()) << "the demo showed another window: \"" << others.front() << "\"";
    // The sound branch is what moves the position to the end.
    EXPECT_GT(seconds_between(*first, run.ended()), 2.8);
    expect_no_crash_report(run);
}

// vesk.exe --live: the window opens with the shaders read from a folder, a
// key sent through the X server pauses the picture (and the music, through
// DirectShow's Pause), and a saved shader is rebuilt and shown.
TEST_F(WineDemoTest, LiveModeTakesAKeyAndReloadsASavedShader)
{
    // Long enough not to end the run while the test looks (the live mode
    // still ends with the music).
    write_wav((folder_ / "Vesk.vhs").string(), 400.0);
    fs::copy(VESK_SHADER_SOURCE_DIR, folder_ / "shaders", fs::copy_options::recursive);
    Process run(folder_, under_wine(kDemo, {"--live", "shaders", "--window", "1920x1080", "--start", "152"}));
    ASSERT_TRUE(wait_for_first_picture(run)) << run.err();
    const Window window = shown_window_named(x_, "Vesk Design");
    ASSERT_NE(window, 0u);
    const auto key = [&](const char* name) {
        const std::string command =
            "xdotool windowfocus " + std::to_string(window) + " key " + name + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    };
    // Scene 7's rings move while it plays (looked at until they have, a
    // minute at most).
    const unsigned long playing = look_at_screen(x_).checksum;
    bool moved = false;
    for (const auto deadline = Clock::now() + 60s; !moved && Clock::now() < deadline && run.running();) {
        std::this_thread::sleep_for(100ms);
        moved = look_at_screen(x_).checksum != playing;
    }
    EXPECT_TRUE(moved) << "the picture stood still before the pause";

    // Space, then F: the keys act in that order, so the first frame with
    // the status line is drawn paused, and so is every frame after it. Below
    // the line (whose frame time changes) the picture then holds.
    const ScreenArea shown = area_of(x_, window);
    const auto wait_for_status_line = [&](bool wanted) {
        bool met = false;
        for (const auto deadline = Clock::now() + 60s; !met && Clock::now() < deadline && run.running();) {
            met = shows_status_line(x_, shown) == wanted;
            if (!met)
                std::this_thread::sleep_for(100ms);
        }
        return met;
    };
    key("space");
    key("f");
    ASSERT_TRUE(wait_for_status_line(true)) << "F shows no status line";
    const ScreenArea below_line{shown.left, shown.top + kStatusLineRows, shown.width, shown.height - kStatusLineRows};
    const unsigned long paused = look_at(x_, below_line).checksum;
    std::this_thread::sleep_for(2s);  // a hold is seen over a time
    EXPECT_EQ(look_at(x_, below_line).checksum, paused) << "paused, the picture still moves";
    key("f");
    ASSERT_TRUE(wait_for_status_line(false)) << "F again does not hide the status line";
    const unsigned long held = look_at_screen(x_).checksum;

    // The saved edit (the picture's negative) is built and shown, paused.
    const fs::path pass = folder_ / "shaders" / "scene7_rings.frag";
    std::string text = read_text(pass);
    const size_t main_at = text.find("void main()");
    ASSERT_NE(main_at, std::string::npos);
    text.replace(main_at, 11, "void ringsMain()");
    text += "\nvoid main()\n{\n    ringsMain();\n    fragColor = vec4(1.0 - fragColor.rgb, 1.0);\n}\n";
    std::ofstream(folder_ / "shaders" / "saving.tmp", std::ios::binary) << text;
    fs::rename(folder_ / "shaders" / "saving.tmp", pass);
    const auto deadline = Clock::now() + 60s;
    while (run.out().find("live: scene7_rings rebuilt") == std::string::npos && Clock::now() < deadline &&
           run.running())
        std::this_thread::sleep_for(200ms);
    // The console's text mode ends lines with "\r\n".
    std::string out = run.out();
    out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
    EXPECT_EQ(out.rfind("live: shaders from shaders\nlive: scene7_rings rebuilt (", 0), 0u) << out;
    bool changed = false;
    for (int k = 0; k < 20 && !changed; ++k) {
        std::this_thread::sleep_for(500ms);
        changed = look_at_screen(x_).checksum != held;
    }
    EXPECT_TRUE(changed) << "the rebuilt shader is not on screen";

    press_escape(x_, window);
    const std::optional<int> status = run.wait(60s);
    ASSERT_TRUE(status) << "Escape did not end the live mode";
    EXPECT_EQ(*status, 0) << run.err();
    expect_no_crash_report(run);
}

// The capture tool on both platforms, same request, same picture.
struct CaptureCase {
    const char* name;
    std::vector<std::string> arguments;
};

class WineCaptureTest : public ::testing::TestWithParam<CaptureCase> {};

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

Picture load_png(const fs::path& path)
{
    Picture picture;
    int channels = 0;
    unsigned char* data = stbi_load(path.c_str(), &picture.width, &picture.height, &channels, 3);
    if (data) {
        picture.rgb.assign(data, data + static_cast<std::size_t>(picture.width) * picture.height * 3);
        stbi_image_free(data);
    }
    return picture;
}

TEST_P(WineCaptureTest, DrawsWhatTheLinuxBuildDraws)
{
    const CaptureCase& request = GetParam();
    const fs::path folder = WineSession::get().root() / "captures" / request.name;
    fs::create_directories(folder);

    std::vector<std::string> windows_arguments = request.arguments;
    windows_arguments.insert(windows_arguments.end(), {"-o", "windows.png"});
    Process windows(folder, under_wine(kWindowsCapture, windows_arguments), "windows");
    const std::optional<int> windows_status =
        windows.wait(std::chrono::duration_cast<std::chrono::milliseconds>(kStartTimeout));
    ASSERT_TRUE(windows_status);
    ASSERT_EQ(*windows_status, 0) << windows.out() << windows.err();
    expect_no_crash_report(windows);

    std::vector<std::string> linux_command{VESK_LINUX_CAPTURE};
    linux_command.insert(linux_command.end(), request.arguments.begin(), request.arguments.end());
    linux_command.insert(linux_command.end(), {"-o", "linux.png"});
    Process linux_run(folder, linux_command, "linux");
    const std::optional<int> linux_status =
        linux_run.wait(std::chrono::duration_cast<std::chrono::milliseconds>(kStartTimeout));
    ASSERT_TRUE(linux_status);
    ASSERT_EQ(*linux_status, 0) << linux_run.out() << linux_run.err();

    const Picture on_windows = load_png(folder / "windows.png");
    const Picture on_linux = load_png(folder / "linux.png");
    ASSERT_GT(on_linux.width, 0);
    ASSERT_EQ(on_windows.width, on_linux.width);
    ASSERT_EQ(on_windows.height, on_linux.height);
    std::size_t off = 0;
    int largest = 0;
    for (std::size_t i = 0; i < on_linux.rgb.size(); ++i) {
        const int difference = std::abs(on_windows.rgb[i] - on_linux.rgb[i]);
        largest = std::max(largest, difference);
        off += difference > 2 ? 1 : 0;
    }
    EXPECT_EQ(off, 0u) << "largest difference " << largest;
}

INSTANTIATE_TEST_SUITE_P(
    ScenesAndTimes, WineCaptureTest,
    ::testing::Values(CaptureCase{"scene1_at_5s", {"--at", "5"}},
                      CaptureCase{"scene2", {"--scene", "2", "--time", "3.5"}},
                      CaptureCase{"scene4_region", {"--scene", "4", "--time", "12", "--region", "640,300,480,360"}},
                      CaptureCase{"scene8_at_170s", {"--at", "170"}},
                      CaptureCase{"scene8_first_pass", {"--scene", "8", "--time", "6", "--pass", "1"}},
                      CaptureCase{"scene9", {"--scene", "9", "--time", "20"}}),
    [](const ::testing::TestParamInfo<CaptureCase>& info) { return std::string(info.param.name); });

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new WineSession(VESK_WINE));
    return RUN_ALL_TESTS();
}
