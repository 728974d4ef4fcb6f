#include "stop_signals.h"

#include "frame_loop.h"

#include <windows.h>

#include <atomic>

namespace vesk {
namespace {

std::atomic<bool> g_stop_seen{false};

// Called on a thread of its own. Ctrl-C and Ctrl-Break: the flag, and the
// process goes on to its end. The console's close: Windows ends the process
// when this returns (or a few seconds later in any case), so it waits and
// the main thread ends the process first, with its report printed. A second
// event goes to the default handler, which ends the process at once.
BOOL WINAPI on_console_event(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    if (g_stop_seen.exchange(true))
        return FALSE;
    request_stop_from_outside();
    if (event == CTRL_CLOSE_EVENT)
        Sleep(INFINITE);
    return TRUE;
}

}  // namespace

void catch_stop_signals()
{
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

}  // namespace vesk
