// vesk-render-benchmark FROM TO FPS: renders the frames a video export of
// soundtrack seconds FROM to TO at FPS frames per second would show, with
// nothing read back or encoded, and prints how many frames per second that
// is. Set against `vesk-capture --video ... --verbose` for the same span, it
// shows what reading back and encoding cost the export.

#include "frame_capture.h"
#include "timeline.h"

#include <GL/glew.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: vesk-render-benchmark FROM TO FPS\n");
        return 2;
    }
    const double from = std::atof(argv[1]), to = std::atof(argv[2]);
    const int fps = std::atoi(argv[3]);
    if (!(from >= 0.0 && to > from && fps > 0)) {
        std::fprintf(stderr, "vesk-render-benchmark: needs 0 <= FROM < TO and FPS > 0\n");
        return 2;
    }
    const long frames = static_cast<long>(std::ceil((to - from) * fps - 1e-6));
    vesk::FrameCapture capture;
    std::string error;
    if (!capture.create(error)) {
        std::fprintf(stderr, "vesk-render-benchmark: %s\n", error.c_str());
        return 1;
    }
    std::set<int> scenes;
    for (long n = 0; n < frames; ++n)
        scenes.insert(vesk::scene_at(from + static_cast<double>(n) / fps).scene);
    for (const int scene : scenes)
        capture.prepare(scene);
    glFinish();

    const auto start = std::chrono::steady_clock::now();
    for (long n = 0; n < frames; ++n) {
        const vesk::ScenePoint point = vesk::scene_at(from + static_cast<double>(n) / fps);
        capture.render_screen(point.scene, point.time);
        glFinish();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("rendered %ld frames in %.1f s: %.2f frames per second (%s)\n", frames, seconds, frames / seconds,
                capture.context_description().c_str());
    return 0;
}
