// scripts/play.sh, what a person runs to watch the demo: --help answered
// without installing or building, the arguments passed to the demo, the
// message where there is no display, and the demo's silent status 255 put
// into words. The script runs from a copy, in a tree of the test's own
// (scripts/play.sh, build/), with stand-ins that write down how they were
// called: scripts/install-deps.sh, cmake first on PATH, build/vesk.

#include "child_process.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vesk::testing::ChildProcess;
using vesk::testing::read_text;

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

class PlayScriptTest : public vesk::testing::TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        tree_ = folder_ / "tree";
        fs::create_directories(tree_ / "scripts");
        fs::create_directories(tree_ / "build");
        fs::create_directories(folder_ / "bin");
        fs::create_directories(folder_ / "elsewhere");
        fs::copy_file(VESK_PLAY_SCRIPT, tree_ / "scripts" / "play.sh");
        // Each stand-in writes one line: its name and its arguments. (The
        // test's folder has spaces in its name, as a user's may.)
        stand_in(tree_ / "scripts" / "install-deps.sh", "install-deps");
        stand_in(folder_ / "bin" / "cmake", "cmake");
        stand_in(tree_ / "build" / "vesk", "vesk",
                 "echo \"in $PWD\" >> '" + calls().string() + "'\nexit \"${VESK_STATUS:-0}\"");
    }

    // The calls the stand-ins saw, one a line.
    fs::path calls() const { return folder_ / "calls.txt"; }

    void stand_in(const fs::path& path, const std::string& name, const std::string& more = "")
    {
        std::ofstream(path) << "#!/bin/sh\necho \"" << name << " $*\" >> '" << calls().string() << "'\n"
                            << more << "\n";
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
    }

    // play.sh with `arguments`, from the folder "elsewhere", with `display`
    // (DISPLAY and WAYLAND_DISPLAY unset when empty).
    Outcome play(const std::vector<std::string>& arguments,
                 const std::vector<std::pair<std::string, std::string>>& display)
    {
        std::vector<std::string> command{"/bin/bash", (tree_ / "scripts" / "play.sh").string()};
        command.insert(command.end(), arguments.begin(), arguments.end());
        vesk::testing::ChildSetup setup{.environment = display,
                                        .unset_environment = {"DISPLAY", "WAYLAND_DISPLAY", "VESK_STATUS"},
                                        .working_directory = folder_ / "elsewhere"};
        setup.environment.push_back({"PATH", (folder_ / "bin").string() + ":/usr/bin:/bin"});
        ChildProcess script(command, setup);
        const std::optional<int> status = script.wait(std::chrono::seconds(60));
        return {status.value_or(-1000), script.out(), script.err()};
    }

    fs::path tree_;
};

const std::vector<std::pair<std::string, std::string>> kXDisplay = {{"DISPLAY", ":42"}};

TEST_F(PlayScriptTest, HelpAnswersWithoutInstallingOrBuildingAnywhere)
{
    for (const auto& display : {kXDisplay, {}}) {
        const Outcome result = play({"--start", "150", "--help"}, display);
        EXPECT_EQ(result.status, 0);
        for (const char* word : {"Usage:", "--start", "--window", "--stats", "--live", "vesk --help"})
            EXPECT_NE(result.out.find(word), std::string::npos) << word << " in:\n" << result.out;
        EXPECT_EQ(result.err, "");
        EXPECT_FALSE(fs::exists(calls())) << read_text(calls());
    }
}

TEST_F(PlayScriptTest, BuildsTheDemoAndItsSoundtrackAndPassesTheArgumentsOn)
{
    const Outcome result = play({"--start", "150", "--window", "960x540", "--live", "my shaders"}, kXDisplay);
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string called = read_text(calls());
    const std::string expected_start =
        "install-deps \ncmake --preset release\ncmake --build --preset release --target vesk vesk-soundtrack -j";
    EXPECT_EQ(called.rfind(expected_start, 0), 0u) << called;
    // The shader folder is named from where the script was started; the demo
    // runs in build/, where its music is.
    const std::string played = "vesk --start 150 --window 960x540 --live " +
                               (folder_ / "elsewhere" / "my shaders").string() + "\nin " +
                               (tree_ / "build").string() + "\n";
    ASSERT_GE(called.size(), played.size());
    EXPECT_EQ(called.substr(called.size() - played.size()), played) << called;
}

TEST_F(PlayScriptTest, WithoutADisplayItSaysSoBeforeBuildingAndShowsHowToCapture)
{
    const Outcome result = play({}, {});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "play.sh: no display to play on here (DISPLAY and WAYLAND_DISPLAY are unset); capture frames instead: "
              "cmake --build " +
                  (tree_ / "build").string() + " --target vesk-capture, then " + (tree_ / "build").string() +
                  "/vesk-capture --at 170 -o frame.png\n");
    EXPECT_FALSE(fs::exists(calls())) << read_text(calls());
}

TEST_F(PlayScriptTest, TheDemosStatus255IsPutIntoWords)
{
    stand_in(tree_ / "build" / "vesk-capture", "vesk-capture");
    const std::string capture =
        "capture frames instead: " + (tree_ / "build" / "vesk-capture").string() + " --at 170 -o frame.png\n";
    struct Case {
        std::vector<std::pair<std::string, std::string>> display;
        std::string named;
    };
    const Case cases[] = {
        {{{"DISPLAY", ":42"}, {"VESK_STATUS", "255"}}, "the X display :42 (DISPLAY)"},
        {{{"WAYLAND_DISPLAY", "wayland-1"}, {"VESK_STATUS", "255"}},
         "the Wayland display wayland-1 (WAYLAND_DISPLAY)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        const Outcome result = play({}, c.display);
        EXPECT_EQ(result.status, 255);
        EXPECT_EQ(result.err, "play.sh: the demo could not open its OpenGL 4.5 window on " + c.named +
                                  ": it needs a graphics card and driver with OpenGL 4.5 (core profile); " + capture);
    }
    // Other statuses are the demo's own, passed on without a word.
    const Outcome bad_argument = play({}, {{"DISPLAY", ":42"}, {"VESK_STATUS", "2"}});
    EXPECT_EQ(bad_argument.status, 2);
    EXPECT_EQ(bad_argument.err, "");
}

}  // namespace
