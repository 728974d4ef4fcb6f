#include "virtual_display.h"

#ifdef _WIN32

namespace vesk {
bool VirtualDisplay::start(std::string& error)
{
    error = "no display available";
    return false;
}
void VirtualDisplay::stop() {}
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

bool VirtualDisplay::start(std::string& error)
{
    stop();
    int ready[2];
    if (pipe(ready) != 0) {
        error = "cannot start a virtual display (pipe failed)";
        return false;
    }
    [[maybe_unused]] const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0) {
        close(ready[0]);
        close(ready[1]);
        error = "cannot start a virtual display (fork failed)";
        return false;
    }
    if (child == 0) {
#ifdef __linux__
        // The server goes when the tool goes, however the tool ends (a
        // signal, a crash): the kernel sends it SIGTERM when its parent dies.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(0);  // the tool ended before the request took effect
#endif
        close(ready[0]);
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) {
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
        }
        const std::string fd = std::to_string(ready[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ready[1]);
    pid_ = child;

    // Xvfb writes its display number and a line end once it accepts clients.
    std::string number;
    pollfd wait_for{ready[0], POLLIN, 0};
    while (poll(&wait_for, 1, 15000) > 0) {
        char c = 0;
        if (read(ready[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    close(ready[0]);
    if (number.empty()) {
        stop();
        error = "cannot start a virtual display (is Xvfb installed?)";
        return false;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
}

void VirtualDisplay::stop()
{
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

}  // namespace vesk

#endif
