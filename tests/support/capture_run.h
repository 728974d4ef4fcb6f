#pragma once
// vesk-capture (VESK_CAPTURE_BINARY) run as a process of its own, for tests of
// its command line: arguments in, exit status, standard error and standard
// output out, with
// the process set up the way a test needs (no display, a file size limit
// standing in for a full disk, extra environment variables, another working
// directory, a copy of the program or fewer processors). Header-only.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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
    std::string program = VESK_CAPTURE_BINARY;       // a copy elsewhere sees other files beside it
    std::vector<int> cpus = {};                      // the processors it may run on, unless empty
};

// The processors this process may run on, in order.
inline std::vector<int> allowed_cpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &set))
                cpus.push_back(cpu);
    return cpus;
}

// A started tool: its process and the files its standard error and standard
// output go to.
struct ToolProcess {
    pid_t pid;
    std::filesystem::path errors;
    std::filesystem::path output;
};

inline ToolProcess start_capture(const std::vector<std::string>& args, const ToolSetup& setup = {})
{
    static int started = 0;
    const std::filesystem::path errors = std::filesystem::temp_directory_path() /
                                         ("vesk-capture-err-" + std::to_string(getpid()) + "-" +
                                          std::to_string(++started));
    std::filesystem::path output = errors;
    output += "-out";
    const pid_t child = fork();
    if (child == 0) {
        const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(err, STDERR_FILENO);
        const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, STDOUT_FILENO);
        if (setup.without_display)
            unsetenv("DISPLAY");
        for (const auto& [name, value] : setup.environment)
            setenv(name.c_str(), value.c_str(), 1);
        if (!setup.working_directory.empty() && chdir(setup.working_directory.c_str()) != 0)
            _exit(127);
        if (!setup.cpus.empty()) {
            cpu_set_t set;
            CPU_ZERO(&set);
            for (const int cpu : setup.cpus)
                CPU_SET(cpu, &set);
            if (sched_setaffinity(0, sizeof set, &set) != 0)
                _exit(127);
        }
        if (setup.file_size_limit != RLIM_INFINITY) {
            signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
            const rlimit limit{setup.file_size_limit, setup.file_size_limit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        std::vector<char*> argv{const_cast<char*>(setup.program.c_str())};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(setup.program.c_str(), argv.data());
        _exit(127);
    }
    return {child, errors, output};
}

// Waits for the tool to end.
inline ToolResult finish_capture(const ToolProcess& tool)
{
    int status = 0;
    waitpid(tool.pid, &status, 0);
    const auto take = [](const std::filesystem::path& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        in.close();
        std::filesystem::remove(path);
        return text.str();
    };
    const std::string err = take(tool.errors);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status), err, take(tool.output)};
}

inline ToolResult run_capture(const std::vector<std::string>& args, const ToolSetup& setup = {})
{
    return finish_capture(start_capture(args, setup));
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
