#pragma once
// Another program run as a child of the test: started with its arguments,
// the test's environment with some variables set or unset, a working
// directory, its standard streams from and into files, resource limits, the
// processors it may run on, and, if asked, a process group of its own or a
// signal when the test's process dies; then waited for with a deadline,
// signalled, frozen and thawed, and its output read back.
//
//   ChildProcess run({"/usr/bin/env"}, {.unset_environment = {"DISPLAY"}});
//   const std::optional<int> status = run.wait(std::chrono::seconds(30));
//   ... *status, run.out(), run.err()
//
// A status is the exit code, or minus the signal that ended the child. A
// program that cannot be started ends with 127, and its standard error (the
// file it would have written to) says why.
//
// Header-only, on the C++ library and POSIX alone: the Wine tests, a CMake
// project of their own, include it too. Everything the child needs (its
// arguments, environment, processor set) is made before fork(): the child is
// a copy of a test that may run other threads (the OpenGL driver's, the
// media framework's), and calls only what is safe there until it runs the
// program.

#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vesk::testing {

// The whole of a file, or "" when it cannot be read.
inline std::string read_text(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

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

// A resource limit (setrlimit's RLIMIT_...), soft and hard alike. Under a
// limit on the file size (RLIMIT_FSIZE) SIGXFSZ is ignored, so that a write
// past it fails with EFBIG ("File too large"), as on a disk that fills up.
struct ResourceLimit {
    int resource;
    rlim_t value;
};

// How the child is set up beyond its command.
struct ChildSetup {
    std::vector<std::pair<std::string, std::string>> environment = {};  // set, in this order
    std::vector<std::string> unset_environment = {};
    std::filesystem::path working_directory = {};  // the test's own when empty
    std::filesystem::path stdin_file = "/dev/null";
    // Empty: a file of the ChildProcess's own, read by out() and err() and
    // removed with it. A file given is made anew (or /dev/null).
    std::filesystem::path stdout_file = {};
    std::filesystem::path stderr_file = {};
    std::vector<ResourceLimit> limits = {};
    std::vector<int> cpus = {};      // the processors it may run on, unless empty
    bool own_process_group = false;  // signals then go to the whole group, grandchildren included
    int parent_death_signal = 0;     // sent to the child should the test's process end first
    int end_signal = SIGKILL;        // what end() and the destructor send a child still running
};

class ChildProcess {
public:
    using Clock = std::chrono::steady_clock;

    // Starts command[0], a path (PATH is not searched), with command[1..]
    // as its arguments.
    explicit ChildProcess(const std::vector<std::string>& command, const ChildSetup& setup = {})
        : group_(setup.own_process_group), end_signal_(setup.end_signal)
    {
        out_ = setup.stdout_file;
        err_ = setup.stderr_file;
        if (out_.empty() || err_.empty()) {
            std::string pattern = (std::filesystem::temp_directory_path() / "vesk-child-XXXXXX").string();
            if (mkdtemp(pattern.data()) != nullptr) {
                kept_ = pattern;
                if (out_.empty())
                    out_ = kept_ / "stdout";
                if (err_.empty())
                    err_ = kept_ / "stderr";
            }
        }
        start(command, setup);
    }
    // A child still running gets the end signal and is waited for; with a
    // group of its own, so does what is left of the group.
    ~ChildProcess()
    {
        if (pid_ > 0 && (!status_ || group_))
            end();
        if (!kept_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(kept_, ignored);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // False when the program could not be started (err() says why).
    bool started() const { return started_; }

    // The status once the child has ended within `limit`; nullopt while it
    // runs on.
    std::optional<int> wait(std::chrono::milliseconds limit)
    {
        const auto deadline = Clock::now() + limit;
        while (!status_ && !reap(WNOHANG)) {
            const auto now = Clock::now();
            if (now >= deadline)
                break;
            std::this_thread::sleep_for(std::min<Clock::duration>(deadline - now, std::chrono::milliseconds(10)));
        }
        return status_;
    }
    // The status, however long it takes.
    int wait()
    {
        while (!status_ && !reap(0)) {
        }
        return *status_;
    }
    bool running() { return !wait(std::chrono::milliseconds(0)); }
    // When a wait saw the child's end.
    Clock::time_point ended() const { return ended_; }

    // Sends `number` to the child, or to its group (which may outlive it).
    void signal(int number)
    {
        if (pid_ <= 0)
            return;
        const bool to_group = group_ && kill(-pid_, number) == 0;
        if (!to_group && !status_)
            kill(pid_, number);
    }
    // Stops the child (its group) with SIGSTOP and returns once it stands:
    // true, or false when it had ended before.
    bool pause()
    {
        signal(SIGSTOP);
        if (pid_ <= 0 || status_)
            return false;
        int status = 0;
        while (waitpid(pid_, &status, WUNTRACED) < 0 && errno == EINTR) {
        }
        if (WIFSTOPPED(status))
            return true;
        record(status);
        return false;
    }
    void resume() { signal(SIGCONT); }
    // Sends the end signal (and SIGCONT, for a stopped child to take it)
    // and waits for the child's end.
    int end()
    {
        signal(end_signal_);
        signal(SIGCONT);
        return wait();
    }

    std::string out() const { return read_text(out_); }
    std::string err() const { return read_text(err_); }
    const std::filesystem::path& out_file() const { return out_; }
    const std::filesystem::path& err_file() const { return err_; }

private:
    void start(const std::vector<std::string>& command, const ChildSetup& setup)
    {
        if (command.empty()) {
            fail("no program given", 0);
            return;
        }
        std::vector<char*> argv;
        for (const std::string& part : command)
            argv.push_back(const_cast<char*>(part.c_str()));
        argv.push_back(nullptr);

        std::vector<std::string> variables;
        const auto named = [](const std::string& entry, const std::string& name) {
            return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
                   entry[name.size()] == '=';
        };
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text = *entry;
            bool dropped = false;
            for (const std::string& name : setup.unset_environment)
                dropped = dropped || named(text, name);
            for (const auto& [name, value] : setup.environment)
                dropped = dropped || named(text, name);
            if (!dropped)
                variables.push_back(text);
        }
        for (const auto& [name, value] : setup.environment) {
            std::erase_if(variables, [&](const std::string& text) { return named(text, name); });
            variables.push_back(name + "=" + value);
        }
        std::vector<char*> envp;
        for (std::string& variable : variables)
            envp.push_back(variable.data());
        envp.push_back(nullptr);

        cpu_set_t cpus;
        CPU_ZERO(&cpus);
        for (const int cpu : setup.cpus)
            CPU_SET(cpu, &cpus);
        const std::string directory = setup.working_directory.string();
        const std::string in = setup.stdin_file.string(), out = out_.string(), err = err_.string();

        // The child writes errno into this pipe when it cannot go on; a
        // successful exec closes it empty.
        int report[2];
        if (pipe2(report, O_CLOEXEC) != 0) {
            fail("no pipe", errno);
            return;
        }
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            const auto give_up = [&](int error) {
                [[maybe_unused]] const ssize_t written = ::write(report[1], &error, sizeof error);
                _exit(127);
            };
            if (setup.parent_death_signal != 0) {
                prctl(PR_SET_PDEATHSIG, setup.parent_death_signal);
                if (getppid() != parent)
                    _exit(127);  // the test's process ended before the signal was set up
            }
            if (setup.own_process_group)
                setpgid(0, 0);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            const auto redirect = [&](const std::string& path, int flags, int stream) {
                const int fd = open(path.c_str(), flags | O_CLOEXEC, 0644);
                if (fd < 0 || dup2(fd, stream) < 0)
                    give_up(errno);
            };
            redirect(out, O_WRONLY | O_CREAT | O_TRUNC, STDOUT_FILENO);
            redirect(err, O_WRONLY | O_CREAT | O_TRUNC, STDERR_FILENO);
            redirect(in, O_RDONLY, STDIN_FILENO);
            if (!directory.empty() && chdir(directory.c_str()) != 0)
                give_up(errno);
            if (!setup.cpus.empty() && sched_setaffinity(0, sizeof cpus, &cpus) != 0)
                give_up(errno);
            for (const ResourceLimit& limit : setup.limits) {
                if (limit.resource == RLIMIT_FSIZE) {
                    struct sigaction ignore {};
                    ignore.sa_handler = SIG_IGN;
                    sigaction(SIGXFSZ, &ignore, nullptr);
                }
                const rlimit value{limit.value, limit.value};
                if (setrlimit(limit.resource, &value) != 0)
                    give_up(errno);
            }
            execve(argv[0], argv.data(), envp.data());
            give_up(errno);
        }
        close(report[1]);
        if (pid_ < 0) {
            close(report[0]);
            fail("cannot fork", errno);
            return;
        }
        if (setup.own_process_group)
            setpgid(pid_, pid_);  // as the child does: whichever comes first
        int error = 0;
        ssize_t got = 0;
        while ((got = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
        }
        close(report[0]);
        started_ = got == 0;
        if (!started_) {
            wait();
            say("cannot run " + command[0] + ": " + std::strerror(error));
        }
    }

    void fail(const std::string& what, int error)
    {
        status_ = 127;
        ended_ = Clock::now();
        say(what + (error != 0 ? std::string(": ") + std::strerror(error) : std::string()));
    }
    // Into the child's standard error, for the test's messages to show.
    void say(const std::string& line) const
    {
        std::ofstream(err_, std::ios::app) << "child_process: " << line << "\n";
    }

    // True once the child's end is seen.
    bool reap(int options)
    {
        if (pid_ <= 0)
            return status_.has_value();
        int status = 0;
        const pid_t got = waitpid(pid_, &status, options);
        if (got == pid_ && (WIFEXITED(status) || WIFSIGNALED(status))) {
            record(status);
            return true;
        }
        if (got < 0 && errno != EINTR) {
            status_ = 127;  // not a child of this process any more
            ended_ = Clock::now();
            return true;
        }
        return false;
    }
    void record(int status)
    {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        ended_ = Clock::now();
    }

    pid_t pid_ = -1;
    bool group_ = false;
    int end_signal_ = SIGKILL;
    bool started_ = false;
    std::optional<int> status_;
    Clock::time_point ended_{};
    std::filesystem::path out_, err_;
    std::filesystem::path kept_;
};

}  // namespace vesk::testing
