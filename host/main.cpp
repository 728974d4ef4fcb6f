// The demo: one full-screen window on the primary monitor, the soundtrack,
// and the nine scenes in step with the music. Options (--help) start it
// further into the music or in a normal window.

#include "demo.h"
#include "options.h"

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
        std::fprintf(stderr, "vesk: %s (see --help)\n", problem.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(demo_help().c_str(), stdout);
        return 0;
    }

    Demo demo;
    switch (demo.open(options, "Vesk.vhs", process_start)) {
    case DemoStatus::Ready:
        break;
    case DemoStatus::NoWindow:
        return -1;
    case DemoStatus::TargetsFailed:
        return 0;
    }
    if (demo.begin_run())
        while (demo.step()) {
        }
    demo.end_run();
    demo.close();
    return 0;
}
