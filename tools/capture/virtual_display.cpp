#include "virtual_display.h"

#include "frame_geometry.h"

#ifdef _WIN32

namespace vesk {

bool VirtualDisplay::launch(int, int, std::string& error)
{
    error = "no display available";
    return false;
}

bool VirtualDisplay::start(std::string& error)
{
    return launch(kFrameWidth, kFrameHeight, error);
}

void VirtualDisplay::stop()
{
}

}  // namespace vesk

#else

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <unistd.h>

#include <cstdlib>

namespace vesk {
namespace {

// In the child: becomes Xvfb with one width x height screen, told to write
// its display number to `ready_fd`. Never returns.
[[noreturn]] void become_server(int ready_fd, const std::string& screen, [[maybe_unused]] pid_t parent)
{
#ifdef __linux__
    // The server goes when its starter goes, however that ends (a
    // signal, a crash): the kernel sends it SIGTERM when its parent dies.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent)
        _exit(0);  // the parent ended before the request took effect
#endif
    const int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0) {
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
    }
    const std::string fd = std::to_string(ready_fd);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-br", "-nolisten", "tcp",
           static_cast<char*>(nullptr));
    _exit(127);
}

// The display number Xvfb writes, with a line end, once it accepts
// clients; empty when it ends or says nothing for 15 seconds.
std::string read_display_number(int ready_fd)
{
    std::string number;
    pollfd wait_for{ready_fd, POLLIN, 0};
    while (poll(&wait_for, 1, 15000) > 0) {
        char c = 0;
        if (read(ready_fd, &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    return number;
}

}  // namespace

bool VirtualDisplay::launch(int width, int height, std::string& error)
{
    stop();
    int ready[2];
    if (pipe(ready) != 0) {
        error = "cannot start a virtual display (pipe failed)";
        return false;
    }
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0) {
        close(ready[0]);
        close(ready[1]);
        error = "cannot start a virtual display (fork failed)";
        return false;
    }
    if (child == 0) {
        close(ready[0]);
        become_server(ready[1], screen, parent);
    }
    close(ready[1]);
    pid_ = child;

    const std::string number = read_display_number(ready[0]);
    close(ready[0]);
    if (number.empty()) {
        stop();
        error = "cannot start a virtual display (is Xvfb installed?)";
        return false;
    }
    name_ = ":" + number;
    return true;
}

bool VirtualDisplay::start(std::string& error)
{
    if (!launch(kFrameWidth, kFrameHeight, error))
        return false;
    setenv("DISPLAY", name_.c_str(), 1);
    return true;
}

void VirtualDisplay::stop()
{
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    int status = 0;
    // Waiting collects the ended child, so no zombie remains. The reset id lets the destructor
    // call stop() again without effect.
    waitpid(pid_, &status, 0);
    pid_ = -1;
    name_.clear();
}

}  // namespace vesk

#endif
