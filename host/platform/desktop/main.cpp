// The demo: one full-screen window on the primary monitor, the soundtrack,
// and the nine scenes in step with the music. Options (--help) start it
// further into the music, in a normal window, or live (live_mode.h).

#include "demo.h"
#include "executable_path.h"
#include "live_mode.h"
#include "demo_options.h"
#include "soundtrack_file.h"
#include "stop_signals.h"
#include "version.h"

#include <chrono>
#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    using namespace vesk;
    const auto process_start = std::chrono::steady_clock::now();

    DemoOptions options;
    const std::string problem = parse_demo_options(argc, argv, options);
    if (!problem.empty()) {
        std::fprintf(stderr, "vesk: %s\n", problem.c_str());
        return 2;
    }
    if (options.help || options.version) {
        std::printf("vesk %s\n", kVersion);
        if (options.help)
            std::printf("\n%s", demo_help().c_str());
        return 0;
    }

    // Ctrl-C or SIGTERM from here on ends the run as Escape does.
    catch_stop_signals();

    // --live: the shader folder is read before anything opens.
    LiveMode live;
    if (options.live) {
        std::string error;
        if (!live.open(options.shader_dir, error)) {
            std::fprintf(stderr, "vesk: --live: %s\n", error.c_str());
            return 2;
        }
    }

    Demo demo;
    switch (demo.open(options, find_soundtrack(executable_path()).string().c_str(), process_start,
                      options.live ? &live : nullptr)) {
    case DemoStatus::Ready: break;
    case DemoStatus::NoWindow: return -1;
    case DemoStatus::TargetsFailed: return 0;
    }
    if (options.live) {
        if (demo.start_timeline())
            live.run(demo.frame_host(), demo.timeline(), demo.player(), demo.gpu(),
                     options.start_given ? options.start_seconds : -1.0, demo.stats());
    } else if (demo.begin_run()) {
        while (demo.step()) {
        }
    }
    demo.end_run();
    live.release();
    demo.close();
    return 0;
}
