#pragma once
// vesk-capture (VESK_CAPTURE_BINARY) run as a process of its own, for tests of
// its command line: arguments in, exit status, standard error and standard
// output out, with the process set up the way a test needs (no display, a
// file size limit standing in for a full disk, extra environment variables,
// another working directory, a copy of the program or fewer processors).
// The process is a ChildProcess (child_process.h). Header-only.

#include "child_process.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <sys/resource.h>

#include <gtest/gtest.h>

namespace vesk::testing {

struct ToolResult {
    int status;       // exit status, or minus the signal that ended it
    std::string err;  // standard error
    std::string out;  // standard output
};

// How the tool's process is set up beyond its arguments.
struct ToolSetup {
    bool without_display = false;            // no DISPLAY
    rlim_t file_size_limit = RLIM_INFINITY;  // stands in for a disk that fills up
    std::map<std::string, std::string> environment = {};
    std::filesystem::path working_directory = {};  // the test's own unless given
    std::string program = VESK_CAPTURE_BINARY;     // a copy elsewhere sees other files beside it
    std::vector<int> cpus = {};                    // the processors it may run on, unless empty
};

// The process set up as `tool` says.
inline ChildSetup child_setup(const ToolSetup& tool)
{
    ChildSetup setup{.environment = {tool.environment.begin(), tool.environment.end()},
                     .working_directory = tool.working_directory,
                     .cpus = tool.cpus};
    if (tool.without_display)
        setup.unset_environment.push_back("DISPLAY");
    if (tool.file_size_limit != RLIM_INFINITY)
        setup.limits.push_back({RLIMIT_FSIZE, tool.file_size_limit});
    return setup;
}

inline std::vector<std::string> capture_command(const std::vector<std::string>& args, const ToolSetup& setup)
{
    std::vector<std::string> command{setup.program};
    command.insert(command.end(), args.begin(), args.end());
    return command;
}

// A started tool, for a test that acts on it while it runs (pause(),
// signal()); its output is kept as long as the object lives.
class CaptureProcess : public ChildProcess {
public:
    explicit CaptureProcess(const std::vector<std::string>& args, const ToolSetup& setup = {})
        : ChildProcess(capture_command(args, setup), child_setup(setup))
    {
    }
};

// Waits for the tool to end.
inline ToolResult finish_capture(CaptureProcess& tool)
{
    const int status = tool.wait();
    return {status, tool.err(), tool.out()};
}

inline ToolResult run_capture(const std::vector<std::string>& args, const ToolSetup& setup = {})
{
    CaptureProcess tool(args, setup);
    return finish_capture(tool);
}

// The names in `folder`, sorted: what a run left behind.
inline std::vector<std::string> files_in(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs the tool with each argument list and expects a usage error: status 2,
// one line naming the tool on standard error, nothing on standard output,
// and, when `stays_empty` is given, nothing left in that folder.
inline void expect_usage_errors(const std::vector<std::vector<std::string>>& cases,
                                const std::filesystem::path& stays_empty = {})
{
    for (const auto& args : cases) {
        std::string joined;
        for (const std::string& arg : args)
            joined += arg + " ";
        const ToolResult result = run_capture(args);
        EXPECT_EQ(result.status, 2) << joined;
        EXPECT_EQ(result.err.rfind("vesk-capture: ", 0), 0u) << joined << "-> " << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << joined << "-> " << result.err;
        EXPECT_EQ(result.out, "") << joined;
        if (!stays_empty.empty()) {
            EXPECT_TRUE(files_in(stays_empty).empty()) << joined;
        }
    }
}

}  // namespace vesk::testing
