#include "stop_signals.h"

#include "frame_loop.h"

#include <signal.h>

namespace vesk {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM};

// Only what is async-signal-safe: the flag, and the default action back in
// place for the next signal.
void on_stop_signal(int)
{
    request_stop_from_outside();
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    for (const int number : kStopSignals)
        sigaction(number, &fallback, nullptr);
}

}  // namespace

void catch_stop_signals()
{
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    // Both wait while the handler runs: a second one arrives after the
    // default action is back.
    sigemptyset(&action.sa_mask);
    for (const int number : kStopSignals)
        sigaddset(&action.sa_mask, number);
    action.sa_flags = SA_RESTART;
    for (const int number : kStopSignals) {
        struct sigaction before {};
        if (sigaction(number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        sigaction(number, &action, nullptr);
    }
}

}  // namespace vesk
