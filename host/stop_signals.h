#pragma once
// The desktop demo's end on Ctrl-C: SIGINT and SIGTERM on Linux, the
// console's Ctrl-C, Ctrl-Break and close on Windows, are taken as Escape
// (request_stop_from_outside(), frame_loop.h): the frame loop ends after
// the frame being drawn, or before the first when one comes during
// start-up, the --stats report is printed, everything is released and the
// status is 0. A second one ends the process at once, as it would have
// without the demo's handler. One file each per platform:
// platform/desktop/stop_signals_posix.cpp and stop_signals_windows.cpp.

namespace vesk {

// Installs the handlers; a signal the process was started ignoring (a
// program started in the background by a shell) stays ignored.
void catch_stop_signals();

}  // namespace vesk
