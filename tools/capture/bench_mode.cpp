// --bench: how long the scenes take to render at 1920x1080, and what that
// makes of the production at 60 fps; or, with --from/--to/--fps, how long
// the frames a video export of that span shows take to render bare.
//
// Per scene: its programs are built and one frame is rendered untimed, then
// the timed frames. Without a span, K frames at soundtrack positions spread
// evenly over the scene's stretch of the timeline (start + (i + 0.5) / K *
// length, with the scene time the timeline gives there, as the demo and the
// video export show it); with one, every frame of the span in the scene, in
// the export's order. Each is rendered with the export's own call,
// FrameCapture::render_screen, and finished with glFinish; nothing is read
// back. A frame's figures:
//  - wall: steady_clock from before render_screen to after glFinish,
//  - GPU: a GL_TIME_ELAPSED query around the frame's passes (begun, then
//    flushed on its own: Mesa's llvmpipe records a query's start in every
//    bin of the batch it is begun in, so begun in the frame's batch it would
//    time only the last bins; flushed first, it starts before the frame),
//  - CPU: this thread's CPU time spent in render_screen (issuing the frame).

#include "jobs.h"
#include "pass_chain.h"
#include "progress.h"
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
#include <utility>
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
    double wall_total_ms = 0.0;  // all its timed frames
    long frames_at_fps = 0;      // without a span: the scene's frames at kBenchFps
    double seconds_at_fps = 0;   // ... and their render time at the median wall time
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// Renders `scene` once untimed, then at each of `times` (scene times), and
// returns its figures. `query` is a query object made once for the run.
SceneFigures time_scene(FrameCapture& capture, int scene, const std::vector<float>& times, unsigned int query)
{
    const size_t frames = times.size();
    std::vector<double> wall(frames), gpu(frames), cpu(frames);

    capture.prepare(scene);
    glBeginQuery(GL_TIME_ELAPSED, query);
    glFlush();
    capture.render_screen(scene, times[0]);
    glEndQuery(GL_TIME_ELAPSED);
    glFinish();
    GLuint64 nanoseconds = 0;
    glGetQueryObjectui64v(query, GL_QUERY_RESULT, &nanoseconds);

    using Steady = std::chrono::steady_clock;
    for (size_t i = 0; i < frames; ++i) {
        glBeginQuery(GL_TIME_ELAPSED, query);
        glFlush();
        const Steady::time_point started = Steady::now();
        const double cpu_started = thread_cpu_ms();
        capture.render_screen(scene, times[i]);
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
    figures.frames = static_cast<int>(frames);
    figures.wall_median_ms = median(wall);
    figures.wall_max_ms = *std::max_element(wall.begin(), wall.end());
    figures.gpu_median_ms = median(gpu);
    figures.cpu_median_ms = median(cpu);
    for (const double ms : wall)
        figures.wall_total_ms += ms;
    return figures;
}

// The scenes to time, each with the scene times of its timed frames: K
// frames spread over each scene's stretch, or the span's frames by scene.
std::vector<std::pair<int, std::vector<float>>> frames_to_time(const BenchJob& job)
{
    std::vector<std::pair<int, std::vector<float>>> scenes;
    if (job.over_span) {
        for (long n = 0; n < job.span.frames(); ++n) {
            const ScenePoint point = job.span.frame(n);
            if (scenes.empty() || scenes.back().first != point.scene)
                scenes.push_back({point.scene, {}});
            scenes.back().second.push_back(point.time);
        }
        return scenes;
    }
    const int first = job.scene == 0 ? 1 : job.scene;
    const int last = job.scene == 0 ? kSceneCount : job.scene;
    for (int scene = first; scene <= last; ++scene) {
        const SceneStretch stretch = scene_stretch(scene);
        std::vector<float> times(job.frames);
        for (int i = 0; i < job.frames; ++i)
            times[i] = scene_at(stretch.start + (i + 0.5) / job.frames * stretch.length()).time;
        scenes.push_back({scene, times});
    }
    return scenes;
}

// "150 to 150.1 s at 30 fps"
std::string span_text(const FrameSpan& span)
{
    char text[96];
    std::snprintf(text, sizeof text, "%g to %g s at %d fps", span.from, span.to, span.fps);
    return text;
}

void print_table_head(const BenchJob& job)
{
    if (job.over_span) {
        std::printf(
            "Render times at 1920x1080 of the %ld frames a video export of %s shows,\n"
            "after one untimed frame per scene\n\n",
            job.span.frames(), span_text(job.span).c_str());
        std::printf("                      wall ms per frame    GPU ms    CPU ms\n");
        std::printf("scene  passes  frames    median       max    median    median  render s\n");
    } else {
        std::printf("Render times at 1920x1080, %d timed frame%s per scene after one untimed frame\n\n", job.frames,
                    job.frames == 1 ? "" : "s");
        std::printf("                      wall ms per frame    GPU ms    CPU ms       at %d fps\n", kBenchFps);
        std::printf("scene  passes  frames    median       max    median    median    frames  render s\n");
    }
    std::fflush(stdout);
}

void print_table_row(const BenchJob& job, const SceneFigures& f)
{
    std::printf("%5d  %6d  %6d  %8.1f  %8.1f  %8.1f  %8.2f", f.scene, f.passes, f.frames, f.wall_median_ms,
                f.wall_max_ms, f.gpu_median_ms, f.cpu_median_ms);
    if (job.over_span)
        std::printf("  %8.1f\n", f.wall_total_ms * 1e-3);
    else
        std::printf("  %8ld  %8.1f\n", f.frames_at_fps, f.seconds_at_fps);
    std::fflush(stdout);
}

// The totals: frames, their render time in seconds.
std::pair<long, double> totals(const BenchJob& job, const std::vector<SceneFigures>& scenes)
{
    long frames = 0;
    double seconds = 0.0;
    for (const SceneFigures& f : scenes) {
        frames += job.over_span ? f.frames : f.frames_at_fps;
        seconds += job.over_span ? f.wall_total_ms * 1e-3 : f.seconds_at_fps;
    }
    return {frames, seconds};
}

void print_table_foot(const BenchJob& job, const std::vector<SceneFigures>& scenes, const std::string& context)
{
    const auto [frames, seconds] = totals(job, scenes);
    if (job.over_span) {
        std::printf("\n%s: %ld frames, %.1f s to render (%s), %.2f frames per second\n", span_text(job.span).c_str(),
                    frames, seconds, clock_text(seconds).c_str(), seconds > 0.0 ? frames / seconds : 0.0);
    } else {
        const std::string what =
            job.scene == 0 ? "the whole production" : "scene " + std::to_string(job.scene) + " only";
        std::printf("\n%s at %d fps: %ld frames, %.1f s to render (%s)\n", what.c_str(), kBenchFps, frames, seconds,
                    clock_text(seconds).c_str());
    }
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
    if (job.over_span) {
        out["from"] = job.span.from;
        out["to"] = job.span.to;
        out["fps"] = job.span.fps;
        out["frames"] = job.span.frames();
    } else {
        out["frames_per_scene"] = job.frames;
    }
    out["scenes"] = nlohmann::ordered_json::array();
    for (const SceneFigures& f : scenes) {
        nlohmann::ordered_json scene = {
            {"scene", f.scene},
            {"passes", f.passes},
            {"frames", f.frames},
            {"wall_ms_median", rounded(f.wall_median_ms)},
            {"wall_ms_max", rounded(f.wall_max_ms)},
            {"gpu_ms_median", rounded(f.gpu_median_ms)},
            {"cpu_ms_median", rounded(f.cpu_median_ms)},
        };
        if (job.over_span) {
            scene["render_seconds"] = rounded(f.wall_total_ms * 1e-3);
        } else {
            scene["frames_at_60fps"] = f.frames_at_fps;
            scene["seconds_at_60fps"] = rounded(f.seconds_at_fps);
        }
        out["scenes"].push_back(scene);
    }
    const auto [frames, seconds] = totals(job, scenes);
    if (job.over_span) {
        out["render_seconds"] = rounded(seconds);
        out["frames_per_second"] = rounded(seconds > 0.0 ? frames / seconds : 0.0);
    } else if (job.scene == 0) {
        out["production_seconds_at_60fps"] = rounded(seconds);
    }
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
    for (const auto& [scene, times] : frames_to_time(job)) {
        scenes.push_back(time_scene(capture, scene, times, query));
        if (glGetError() != GL_NO_ERROR) {
            glDeleteQueries(1, &query);
            return failure("OpenGL reported an error while rendering scene " + std::to_string(scene));
        }
        SceneFigures& figures = scenes.back();
        if (!job.over_span) {
            figures.frames_at_fps = std::lround(scene_stretch(scene).length() * kBenchFps);
            figures.seconds_at_fps = figures.wall_median_ms * 1e-3 * static_cast<double>(figures.frames_at_fps);
        }
        if (!job.json)
            print_table_row(job, figures);
    }
    glDeleteQueries(1, &query);

    if (job.json)
        print_json(job, scenes, capture.context_description());
    else
        print_table_foot(job, scenes, capture.context_description());
    return 0;
}

}  // namespace vesk
