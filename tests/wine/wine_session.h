#pragma once
// Running the Windows programs under Wine for the tests: one throwaway Wine
// prefix and one Wine session for the whole test program, a private HOME
// whose ALSA default is the null device (Wine's DirectSound needs an audio
// device to render a file), and one process per run with its output kept in
// files (a ChildProcess, from tests/support).

#include "child_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace vesk::wine_testing {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using vesk::testing::read_text;

// One process started in `folder` with its standard output and error in
// files there (`log_name`.out and .err). Killed if still running when
// destroyed.
class Process : public vesk::testing::ChildProcess {
public:
    Process(const fs::path& folder, const std::vector<std::string>& command, const std::string& log_name = "run")
        : ChildProcess(command, {.working_directory = folder,
                                 .stdout_file = folder / (log_name + ".out"),
                                 .stderr_file = folder / (log_name + ".err")})
    {
    }
};

// The Wine prefix and HOME shared by every test of the program.
class WineSession : public ::testing::Environment {
public:
    static const WineSession& get() { return *instance_; }

    explicit WineSession(std::string wine) : wine_(std::move(wine)) { instance_ = this; }

    void SetUp() override
    {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the Wine tests need an X display (run them under xvfb-run)";
        char pattern[] = "/tmp/vesk-wine-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        fs::create_directories(root_ / "home");
        std::ofstream(root_ / "home" / ".asoundrc") << "pcm.!default { type null }\n";
        setenv("HOME", (root_ / "home").c_str(), 1);
        setenv("WINEPREFIX", (root_ / "prefix").c_str(), 1);
        setenv("WINEDEBUG", "-all", 1);
        // No installer dialogs for the .NET and HTML runtimes.
        setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);

        // One Wine session for every test: the server stays up (persistent)
        // and the prefix is made and booted before any program runs, so that
        // Wine's system processes (services, device drivers) start once,
        // here, with their output in the boot log. Started afresh with each
        // test they would race that test's start-up, and their own faults
        // (Wine's device host has been seen to crash in IoCreateDevice while
        // starting) would be printed into that test's output.
        Process server(root_, {wineserver(), "--persistent"}, "wineserver");
        ASSERT_TRUE(server.wait(std::chrono::seconds(30))) << "wineserver did not start";
        Process boot(root_, {wine_, "wineboot", "--init"}, "wineboot");
        const std::optional<int> status = boot.wait(std::chrono::minutes(5));
        ASSERT_TRUE(status) << "wineboot did not finish";
        ASSERT_EQ(*status, 0) << boot.err();
    }

    void TearDown() override
    {
        if (root_.empty())
            return;
        {
            Process stop(root_, {wineserver(), "--kill"}, "wineserver-kill");
            stop.wait(std::chrono::seconds(30));
        }
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    const std::string& wine() const { return wine_; }
    const fs::path& root() const { return root_; }

    // Debian keeps wineserver beside the 64-bit loader, off PATH.
    std::string wineserver() const
    {
        const fs::path beside = fs::path(wine_).parent_path() / "wineserver64";
        if (fs::exists(beside))
            return beside.string();
        return (fs::path(wine_).parent_path() / "wineserver").string();
    }

private:
    static inline WineSession* instance_ = nullptr;
    std::string wine_;
    fs::path root_;
};

// Starts a Windows program under Wine in `folder`.
inline std::vector<std::string> under_wine(const std::string& exe, std::vector<std::string> arguments = {})
{
    std::vector<std::string> command{WineSession::get().wine(), exe};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

}  // namespace vesk::wine_testing
