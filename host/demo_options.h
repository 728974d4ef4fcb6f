#pragma once
// The demo's command line. Without arguments the demo plays from the start,
// full screen; the options only add to that.

#include <string>

namespace vesk {

struct DemoOptions {
    bool help = false;
    // --version: "vesk 1.0.0" (common/version.h.in).
    bool version = false;
    // --start S: the music starts S seconds in, the scene there with its clock
    // where it would stand.
    bool start_given = false;
    double start_seconds = 0.0;
    // --window [WxH]: a resizable window instead of the full screen.
    bool windowed = false;
    int window_width = 1280;
    int window_height = 720;
    // --stats: a frame-time report on standard output at the end.
    bool stats = false;
    // --live [SHADER_DIR]: in a window, the shaders read from SHADER_DIR
    // (empty: shaders/ here, else the one beside vesk,
    // live/shader_folder.h) and rebuilt when saved, with a transport
    // and a status line (live_mode.h).
    bool live = false;
    std::string shader_dir;
    // Not an option: the one scene whose passes the start-up warms, 0 for
    // every scene (the browser's still draws one scene once).
    int warm_up_scene = 0;
};

// Reads the arguments into `options`. Returns an empty string, or a one-line
// message saying what is wrong.
std::string parse_demo_options(int argc, const char* const* argv, DemoOptions& options);

// The options and the keys, for --help.
std::string demo_help();

}  // namespace vesk
