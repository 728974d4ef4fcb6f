// --bench: how long every scene (or one) takes to render at 1920x1080, and
// what that makes of the production at 60 fps.
//
// Per scene: its programs are built and one frame is rendered untimed, then
// K frames at soundtrack positions spread evenly over the scene's stretch of
// the timeline (start + (i + 0.5) / K * length, with the scene time the
// timeline gives there, as the demo and the video export show it). Each is
// rendered with the export's own call, FrameCapture::render_screen, and
// finished with glFinish; nothing is read back. A frame's figures:
//  - wall: steady_clock from before render_screen to after glFinish,
//  - GPU: a GL_TIME_ELAPSED query around the frame's passes (begun, then
//    flushed on its own: Mesa's llvmpipe records a query's start in every
//    bin of the batch it is begun in, so begun in the frame's batch it would
//    time only the last bins; flushed first, it starts before the frame),
//  - CPU: this thread's CPU time spent in render_screen (issuing the frame).

#include "modes.h"
#include "pass_chain.h"
#include "timeline.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include <GL/glew.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace vesk {
namespace {

constexpr int kBenchFps = 60;

// CPU time this thread has used, in milliseconds. (Windows counts it in
// scheduler ticks, about 15.6 ms, so there a frame's figure is coarse.)
double thread_cpu_ms()
{
#ifdef _WIN32
    FILETIME created, ended, kernel, user;
    if (GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user)) {
        const auto ticks = [](const FILETIME& t) {
            return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
        };
        return static_cast<double>(ticks(kernel) + ticks(user)) * 1e-4;  // 100-ns units
    }
    return static_cast<double>(std::clock()) * 1000.0 / CLOCKS_PER_SEC;
#else
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
#endif
}

struct SceneFigures {
    int scene = 0;
    int passes = 0;
    int frames = 0;
    double wall_median_ms = 0.0;
    double wall_max_ms = 0.0;
    double gpu_median_ms = 0.0;
    double cpu_median_ms = 0.0;
    long frames_at_fps = 0;     // the scene's frames at kBenchFps
    double seconds_at_fps = 0;  // their render time at the median wall time
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// Renders `scene` frames.size() times and fills in its figures. `query` is a
// query object made once for the whole run.
SceneFigures time_scene(FrameCapture& capture, int scene, int frames, unsigned int query)
{
    const SceneStretch stretch = scene_stretch(scene);
    std::vector<ScenePoint> points(frames);
    for (int i = 0; i < frames; ++i)
        points[i] = scene_at(stretch.start + (i + 0.5) / frames * stretch.length());
    std::vector<double> wall(frames), gpu(frames), cpu(frames);

    capture.prepare(scene);
    glBeginQuery(GL_TIME_ELAPSED, query);
    glFlush();
    capture.render_screen(scene, points[0].time);
    glEndQuery(GL_TIME_ELAPSED);
    glFinish();
    GLuint64 nanoseconds = 0;
    glGetQueryObjectui64v(query, GL_QUERY_RESULT, &nanoseconds);

    using Steady = std::chrono::steady_clock;
    for (int i = 0; i < frames; ++i) {
        glBeginQuery(GL_TIME_ELAPSED, query);
        glFlush();
        const Steady::time_point started = Steady::now();
        const double cpu_started = thread_cpu_ms();
        capture.render_screen(scene, points[i].time);
        const double cpu_ended = thread_cpu_ms();
        glEndQuery(GL_TIME_ELAPSED);
        glFinish();
        const Steady::time_point ended = Steady::now();
        glGetQueryObjectui64v(query, GL_QUERY_RESULT, &nanoseconds);
        wall[i] = std::chrono::duration<double, std::milli>(ended - started).count();
        gpu[i] = static_cast<double>(nanoseconds) * 1e-6;
        cpu[i] = cpu_ended - cpu_started;
    }

    SceneFigures figures;
    figures.scene = scene;
    figures.passes = scene_chain(scene).count;
    figures.frames = frames;
    figures.wall_median_ms = median(wall);
    figures.wall_max_ms = *std::max_element(wall.begin(), wall.end());
    figures.gpu_median_ms = median(gpu);
    figures.cpu_median_ms = median(cpu);
    figures.frames_at_fps = std::lround(stretch.length() * kBenchFps);
    figures.seconds_at_fps = figures.wall_median_ms * 1e-3 * static_cast<double>(figures.frames_at_fps);
    return figures;
}

// h:mm:ss
std::string clock_text(double seconds)
{
    const long whole = std::lround(std::max(seconds, 0.0));
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
    return text;
}

void print_table_head(const BenchJob& job)
{
    std::printf("Render times at 1920x1080, %d timed frame%s per scene after one untimed frame\n\n", job.frames,
                job.frames == 1 ? "" : "s");
    std::printf("                      wall ms per frame    GPU ms    CPU ms       at %d fps\n", kBenchFps);
    std::printf("scene  passes  frames    median       max    median    median    frames  render s\n");
    std::fflush(stdout);
}

void print_table_row(const SceneFigures& f)
{
    std::printf("%5d  %6d  %6d  %8.1f  %8.1f  %8.1f  %8.2f  %8ld  %8.1f\n", f.scene, f.passes, f.frames,
                f.wall_median_ms, f.wall_max_ms, f.gpu_median_ms, f.cpu_median_ms, f.frames_at_fps,
                f.seconds_at_fps);
    std::fflush(stdout);
}

void print_table_foot(const BenchJob& job, const std::vector<SceneFigures>& scenes, const std::string& context)
{
    long frames = 0;
    double seconds = 0.0;
    for (const SceneFigures& f : scenes) {
        frames += f.frames_at_fps;
        seconds += f.seconds_at_fps;
    }
    const std::string what = job.scene == 0 ? "the whole production" : "scene " + std::to_string(job.scene) + " only";
    std::printf("\n%s at %d fps: %ld frames, %.1f s to render (%s)\n", what.c_str(), kBenchFps, frames, seconds,
                clock_text(seconds).c_str());
    std::printf("rendered with %s\n", context.c_str());
}

// Rounded to 1/1000 for people reading the JSON.
double rounded(double value)
{
    return std::round(value * 1000.0) / 1000.0;
}

void print_json(const BenchJob& job, const std::vector<SceneFigures>& scenes, const std::string& context)
{
    nlohmann::ordered_json out;
    out["width"] = kFrameWidth;
    out["height"] = kFrameHeight;
    out["frames_per_scene"] = job.frames;
    out["scenes"] = nlohmann::ordered_json::array();
    double seconds = 0.0;
    for (const SceneFigures& f : scenes) {
        out["scenes"].push_back({
            {"scene", f.scene},
            {"passes", f.passes},
            {"frames", f.frames},
            {"wall_ms_median", rounded(f.wall_median_ms)},
            {"wall_ms_max", rounded(f.wall_max_ms)},
            {"gpu_ms_median", rounded(f.gpu_median_ms)},
            {"cpu_ms_median", rounded(f.cpu_median_ms)},
            {"frames_at_60fps", f.frames_at_fps},
            {"seconds_at_60fps", rounded(f.seconds_at_fps)},
        });
        seconds += f.seconds_at_fps;
    }
    if (job.scene == 0)
        out["production_seconds_at_60fps"] = rounded(seconds);
    out["context"] = context;
    std::printf("%s\n", out.dump(2).c_str());
}

}  // namespace

int run_benchmark(const BenchJob& job, const Command& command)
{
    FrameCapture capture;
    if (!open_capture(capture, command))
        return 1;
    GLuint query = 0;
    glGenQueries(1, &query);

    if (!job.json)
        print_table_head(job);
    std::vector<SceneFigures> scenes;
    const int first = job.scene == 0 ? 1 : job.scene;
    const int last = job.scene == 0 ? kSceneCount : job.scene;
    for (int scene = first; scene <= last; ++scene) {
        scenes.push_back(time_scene(capture, scene, job.frames, query));
        if (glGetError() != GL_NO_ERROR) {
            glDeleteQueries(1, &query);
            return failure("OpenGL reported an error while rendering scene " + std::to_string(scene));
        }
        if (!job.json)
            print_table_row(scenes.back());
    }
    glDeleteQueries(1, &query);

    if (job.json)
        print_json(job, scenes, capture.context_description());
    else
        print_table_foot(job, scenes, capture.context_description());
    return 0;
}

}  // namespace vesk
