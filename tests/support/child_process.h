#pragma once
// A program run as a child process in a folder of its own, its standard
// output and error kept in files there ("stdout.txt", "stderr.txt"), for the
// tests that run the demo binary for a long time.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vesk::testing {

class ChildProcess {
public:
    // Runs `argv` (argv[0] a path) with `folder` as its working directory and
    // `environment` added to this process's own.
    ChildProcess(const std::filesystem::path& folder, const std::vector<std::string>& argv,
                 const std::vector<std::pair<std::string, std::string>>& environment = {})
        : folder_(folder)
    {
        pid_ = fork();
        if (pid_ == 0) {
            if (chdir(folder.c_str()) != 0)
                _exit(120);
            const int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, STDOUT_FILENO);
            dup2(err, STDERR_FILENO);
            for (const auto& [name, value] : environment)
                setenv(name.c_str(), value.c_str(), 1);
            std::vector<char*> args;
            for (const std::string& arg : argv)
                args.push_back(const_cast<char*>(arg.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(121);
        }
    }
    ~ChildProcess()
    {
        if (pid_ > 0 && !status_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The exit status once the process has ended within `limit` (1000 plus
    // the signal's number when a signal ended it).
    std::optional<int> wait(std::chrono::milliseconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!status_) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
                break;
            }
            if (std::chrono::steady_clock::now() > deadline)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return status_;
    }
    bool running() { return !wait(std::chrono::milliseconds(0)); }

    std::string out() const { return read("stdout.txt"); }
    std::string err() const { return read("stderr.txt"); }

private:
    std::string read(const char* name) const
    {
        std::ifstream in(folder_ / name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::filesystem::path folder_;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

}  // namespace vesk::testing
