// The demo in the browser: the host compiled to WebAssembly on the page's
// canvas (web/vesk-page.js). main() starts up and returns; the runtime stays
// alive. A click on the page's title calls vesk_play(), which runs one frame
// per animation frame through emscripten_set_main_loop until the music ends
// or the page calls vesk_stop() (Escape, full screen left); then the page
// shows its title again.
//
// Arguments (the page's URL parameters): the demo's options (--start S,
// --stats), and --still S: one frame at soundtrack position S, no music,
// drawn again by vesk_draw_still() when the page resizes the canvas.
// The picture is always letterboxed: the canvas follows the window.

#include "command_line.h"
#include "demo.h"
#include "demo_options.h"
#include "timeline.h"

#include <emscripten.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

vesk::Demo g_demo;
int g_width = 0;
int g_height = 0;
double g_still_seconds = 0.0;

EM_JS(int, canvas_width, (), { return Module.canvas.width; });
EM_JS(int, canvas_height, (), { return Module.canvas.height; });

void canvas_size(int& width, int& height)
{
    width = canvas_width();
    height = canvas_height();
}

// The letterbox follows the canvas, which the page sizes to the window.
void follow_canvas()
{
    int width = 0;
    int height = 0;
    canvas_size(width, height);
    if (width != g_width || height != g_height) {
        g_width = width;
        g_height = height;
        g_demo.resize(width, height);
    }
}

void end_run()
{
    emscripten_cancel_main_loop();
    g_demo.end_run();
    EM_ASM(Module.veskEnded());
}

void frame()
{
    follow_canvas();
    if (!g_demo.step())
        end_run();
}

// Takes "--still S" out of `words`; false with a message when S is no number.
bool take_still(std::vector<std::string>& words, bool& still, double& seconds, std::string& problem)
{
    for (std::size_t k = 1; k < words.size(); ++k)
        if (words[k] == "--still") {
            if (k + 1 >= words.size() || !vesk::parse_number(words[k + 1], seconds)) {
                problem = "--still needs a number of seconds";
                return false;
            }
            still = true;
            words.erase(words.begin() + static_cast<std::ptrdiff_t>(k),
                        words.begin() + static_cast<std::ptrdiff_t>(k) + 2);
            return true;
        }
    return true;
}

}  // namespace

extern "C" {

// The page's click: a run from the start position.
EMSCRIPTEN_KEEPALIVE void vesk_play()
{
    follow_canvas();
    if (!g_demo.begin_run()) {
        g_demo.end_run();
        EM_ASM(Module.veskEnded());
        return;
    }
    emscripten_set_main_loop(frame, 0, 0);
}

// Escape or full screen left: the run ends at the next frame.
EMSCRIPTEN_KEEPALIVE void vesk_stop()
{
    g_demo.request_stop();
}

// The still (--still S), at the canvas's present size.
EMSCRIPTEN_KEEPALIVE void vesk_draw_still()
{
    follow_canvas();
    g_demo.draw_at(g_still_seconds);
}

}  // extern "C"

int main(int argc, char** argv)
{
    using namespace vesk;
    const auto process_start = std::chrono::steady_clock::now();

    std::vector<std::string> words(argv, argv + argc);
    bool still = false;
    std::string problem;
    DemoOptions options;
    if (take_still(words, still, g_still_seconds, problem)) {
        std::vector<const char*> pointers;
        for (const std::string& word : words)
            pointers.push_back(word.c_str());
        problem = parse_demo_options(static_cast<int>(pointers.size()), pointers.data(), options);
    }
    if (!problem.empty()) {
        std::fprintf(stderr, "vesk: %s\n", problem.c_str());
        return 2;
    }
    // A still draws one scene once: only its passes are warmed, which in
    // SwiftShader saves compiling the other scenes' programs first.
    if (still)
        options.warm_up_scene = scene_at(g_still_seconds).scene;
    // A normal window: letterboxed, following the canvas's size.
    options.windowed = true;
    canvas_size(g_width, g_height);
    options.window_width = g_width;
    options.window_height = g_height;

    switch (g_demo.open(options, "vesk.m4a", process_start)) {
    case DemoStatus::Ready: break;
    case DemoStatus::NoWindow: std::fprintf(stderr, "vesk: no WebGL 2 context\n"); return 1;
    case DemoStatus::TargetsFailed: std::fprintf(stderr, "vesk: the render targets could not be made\n"); return 1;
    }
    if (still) {
        EM_ASM(Module.veskReady());
        vesk_draw_still();
        EM_ASM(Module.veskStillDone());
        return 0;
    }
    EM_ASM(Module.veskReady());
    return 0;
}
