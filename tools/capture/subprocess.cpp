/*
 * Runs a child process over two pipes, one carrying bytes to its standard input, the other
 * bringing its standard error back into memory. start() forks and keeps the parent's pipe ends,
 * the write functions feed the input, and wait() closes it, drains the log and collects the exit
 * status. The parent's ends do not block, so a full input pipe leaves room to read the log in
 * between. start() overwrites the pid and the pipe ends, so a running program needs wait() before
 * the next start().
 */
#include "subprocess.h"

#include <cerrno>
#include <climits>
#include <sstream>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace vesk {
namespace {

constexpr std::size_t kLogKept = 64 * 1024;  // bytes of a log kept, its end

}  // namespace

// A program still running is told to end and then reaped, so that no zombie stays behind.
Subprocess::~Subprocess()
{
    if (pid_ > 0) {
        close_input();
        kill(pid_, SIGTERM);
        wait();
    }
}

bool Subprocess::start(const std::vector<std::string>& argv, bool feed)
{
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    log_.clear();
    const int null_file = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    int log_ends[2] = {-1, -1};
    int pipe_ends[2] = {-1, -1};
    if (null_file < 0 || pipe2(log_ends, O_CLOEXEC) != 0 || (feed && pipe2(pipe_ends, O_CLOEXEC) != 0)) {
        for (const int fd : {null_file, log_ends[0], log_ends[1], pipe_ends[0], pipe_ends[1]})
            if (fd >= 0)
                ::close(fd);
        return false;
    }
    [[maybe_unused]] const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) {
#ifdef __linux__
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The parent may have ended before prctl() took effect, and then the signal would never
        // come.
        if (getppid() != parent)
            _exit(127);
#endif
        // An ignored SIGPIPE would stay ignored across execvp().
        signal(SIGPIPE, SIG_DFL);
        // The copies dup2() makes lose close-on-exec, while the descriptors opened above close
        // themselves at execvp().
        dup2(feed ? pipe_ends[0] : null_file, STDIN_FILENO);
        dup2(null_file, STDOUT_FILENO);
        dup2(log_ends[1], STDERR_FILENO);
        execvp(args[0], args.data());
        // A program that cannot be executed shows up as status 127 in wait(); start() has returned
        // true by then.
        _exit(127);
    }
    ::close(null_file);
    ::close(log_ends[1]);
    if (feed)
        ::close(pipe_ends[0]);
    if (child < 0) {
        ::close(log_ends[0]);
        if (feed)
            ::close(pipe_ends[1]);
        return false;
    }
    pid_ = child;
    log_pipe_ = log_ends[0];
    fcntl(log_pipe_, F_SETFL, O_NONBLOCK);
    input_ = feed ? pipe_ends[1] : -1;
    if (input_ >= 0)
        fcntl(input_, F_SETFL, O_NONBLOCK);
    return true;
}

void Subprocess::read_log(bool to_end)
{
    char buffer[4096];
    while (log_pipe_ >= 0) {
        const ssize_t got = ::read(log_pipe_, buffer, sizeof buffer);
        if (got > 0) {
            log_.append(buffer, static_cast<std::size_t>(got));
            // Trimming waits until the log is twice the kept size, so the move of 64 kB is not
            // repeated for each small read.
            if (log_.size() > 2 * kLogKept)
                log_.erase(0, log_.size() - kLogKept);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno == EAGAIN) {
            if (!to_end)
                return;
            pollfd readable = {log_pipe_, POLLIN, 0};
            poll(&readable, 1, -1);
            continue;
        }
        ::close(log_pipe_);  // the end of the log, or an error reading it
        log_pipe_ = -1;
    }
    if (log_.size() > kLogKept)
        log_.erase(0, log_.size() - kLogKept);
}

bool Subprocess::wait_for_input()
{
    pollfd ends[2] = {{input_, POLLOUT, 0}, {log_pipe_, POLLIN, 0}};
    const int count = log_pipe_ >= 0 ? 2 : 1;
    if (poll(ends, count, -1) < 0 && errno != EINTR)
        return false;
    // A hang-up counts here too: read_log() then closes the pipe, and the next call polls the
    // input alone.
    if (count == 2 && ends[1].revents != 0)
        read_log(false);
    // After an interrupted poll() revents is still 0, so this returns true and the caller simply
    // tries its write again.
    return (ends[0].revents & (POLLERR | POLLNVAL)) == 0;
}

bool Subprocess::write(const void* data, std::size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0 && input_ >= 0) {
        const ssize_t written = ::write(input_, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && errno == EAGAIN) {
            if (!wait_for_input())
                return false;
            continue;
        }
        if (written <= 0)
            return false;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return size == 0;
}

bool Subprocess::write_rows_bottom_up(const unsigned char* data, std::size_t row_bytes, int rows)
{
    // Gathered writes of up to IOV_MAX rows, so a flipped frame costs a few
    // system calls rather than one per row.
    iovec rows_left[IOV_MAX];
    int next = rows - 1;
    while (next >= 0) {
        int count = 0;
        // With 3 rows of 4 bytes the offsets gathered are 8, 4 and 0.
        for (; count < IOV_MAX && next >= 0; ++count, --next)
            rows_left[count] = {const_cast<unsigned char*>(data) + static_cast<std::size_t>(next) * row_bytes,
                                row_bytes};
        int first = 0;
        while (first < count) {
            const ssize_t written = ::writev(input_, rows_left + first, count - first);
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0 && errno == EAGAIN) {
                if (!wait_for_input())
                    return false;
                continue;
            }
            if (written <= 0)
                return false;
            std::size_t done = static_cast<std::size_t>(written);
            // A write may stop inside a row: of 100-byte rows with 250 bytes written, two are
            // skipped and the third goes on at byte 50 with 50 left.
            while (first < count && done >= rows_left[first].iov_len)
                done -= rows_left[first++].iov_len;
            if (first < count) {
                rows_left[first].iov_base = static_cast<char*>(rows_left[first].iov_base) + done;
                rows_left[first].iov_len -= done;
            }
        }
    }
    return true;
}

void Subprocess::close_input()
{
    if (input_ >= 0)
        ::close(input_);
    input_ = -1;
}

bool Subprocess::wait()
{
    if (pid_ <= 0)
        return false;
    // The order matters: a program reading to the end of its input ends only once that is closed,
    // and one blocked on a full log pipe only once the log is drained.
    close_input();
    read_log(true);
    int status = 0;
    pid_t ended;
    do
        ended = waitpid(pid_, &status, 0);
    while (ended < 0 && errno == EINTR);
    // The pid may be reused once reaped, so it is forgotten; a second wait() returns false.
    pid_ = -1;
    return ended > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool run_program(const std::vector<std::string>& argv, std::string* log)
{
    Subprocess program;
    const bool ended_well = program.start(argv, false) && program.wait();
    if (log != nullptr)
        *log = program.log();
    return ended_well;
}

std::string last_line_of(const std::string& log)
{
    std::istringstream in(log);
    std::string line, last;
    while (std::getline(in, line))
        if (line.find_first_not_of(" \t\r") != std::string::npos)
            last = line;
    return last;
}

}  // namespace vesk
