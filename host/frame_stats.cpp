/*
 * Records how long each frame took and turns the records into the text of the --stats report.
 * create() sizes the storage, loop_started() sets the time mark, and frame_shown() measures from
 * that mark and moves it on. The figures are computed from the stored frames only when the report
 * is asked for. The report also queries OpenGL, so it has to be made while the context is still
 * current to name the renderer.
 */
#include "frame_stats.h"

#include "gl_api.h"

#include <algorithm>
#include <cstdio>

namespace vesk {
namespace {

constexpr double kMsPerSecond = 1000.0;

double ms_between(FrameStats::TimePoint from, FrameStats::TimePoint to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

}  // namespace

void FrameStats::create(std::size_t capacity, TimePoint process_start)
{
    // Filled to full size here so that frame_shown() has nothing to allocate during the run. From
    // then on count_, not the vectors' size, says how many entries are valid.
    ms_.assign(capacity, 0.0f);
    scene_.assign(capacity, 0);
    count_ = 0;
    unstored_ = 0;
    process_start_ = process_start;
    last_ = process_start;
    startup_ms_ = 0.0;
}

void FrameStats::loop_started(TimePoint now)
{
    last_ = now;
}

void FrameStats::frame_shown(int scene, TimePoint now)
{
    // Both counters are needed to know the first frame: with a capacity of 0, count_ stays 0 and
    // each later frame would overwrite the start-up time.
    if (count_ == 0 && unstored_ == 0)
        startup_ms_ = ms_between(process_start_, now);
    const double ms = ms_between(last_, now);
    last_ = now;
    // The mark has already moved by now, so a frame that finds the storage full is still timed
    // correctly for its successor; only its own time is dropped.
    if (count_ < ms_.size()) {
        ms_[count_] = static_cast<float>(ms);
        scene_[count_] = static_cast<unsigned char>(scene);
        ++count_;
    } else {
        ++unstored_;
    }
}

FrameStats::SceneFigures FrameStats::scene(int scene) const
{
    std::vector<float> times;
    for (std::size_t i = 0; i < count_; ++i)
        if (scene_[i] == scene)
            times.push_back(ms_[i]);
    SceneFigures figures;
    figures.frames = static_cast<int>(times.size());
    // With no frames the median below would index before the start of the vector.
    if (times.empty())
        return figures;
    for (const float ms : times) {
        figures.max_ms = std::max(figures.max_ms, static_cast<double>(ms));
        // The two counts overlap: a 20 ms frame is over 1/60 s only, a 40 ms frame is in both.
        figures.over_60 += ms > kMsPerSecond / 60.0 ? 1 : 0;
        figures.over_30 += ms > kMsPerSecond / 30.0 ? 1 : 0;
    }
    std::sort(times.begin(), times.end());
    // For 10, 12, 20 and 30 ms the middle is 2 and the median (12 + 20) / 2 = 16; for three times
    // it is the one at index 1.
    const std::size_t middle = times.size() / 2;
    figures.median_ms = times.size() % 2 == 1 ? times[middle] : (double(times[middle - 1]) + times[middle]) / 2.0;
    return figures;
}

long FrameStats::missed_refreshes(double refresh_hz) const
{
    // Halfway between one refresh and two, so small timing jitter is not counted: at 60 Hz the
    // limit is 25 ms. A frame that spans several refreshes counts once. The rate must not be 0.
    const double limit = 1.5 * kMsPerSecond / refresh_hz;
    long missed = 0;
    for (std::size_t i = 0; i < count_; ++i)
        missed += ms_[i] > limit ? 1 : 0;
    return missed;
}

std::size_t frame_capacity_for(std::int64_t duration)
{
    constexpr double kFramesPerSecond = 240.0;
    constexpr double kSecondsWithoutMusic = 600.0;
    // Music of 200 s gives room for 48000 frames, and without music there is room for 144000. A
    // faster display or a longer run goes on, with the excess counted as unstored.
    const double seconds = duration > 0 ? static_cast<double>(duration) / kTicksPerSecond : kSecondsWithoutMusic;
    return static_cast<std::size_t>(seconds * kFramesPerSecond);
}

SoundFacts sound_facts(const SoundtrackPlayer& player)
{
    return {player.output(), player.output_name(), player.failed_at(), player.output_error()};
}

std::string describe_sound(const SoundFacts& facts)
{
    switch (facts.output) {
    case SoundOutput::Device: return "the audio device (" + facts.name + ")";
    case SoundOutput::Failed: {
        char until[48];
        std::snprintf(until, sizeof until, " until %.1f s", static_cast<double>(facts.failed_at) / kTicksPerSecond);
        return "the audio device (" + facts.name + ")" + until +
               ", then the silent clock: " + (facts.error.empty() ? "the output failed" : facts.error);
    }
    case SoundOutput::SilentClock:
        return "none: no audio output could start" + (facts.error.empty() ? "" : " (" + facts.error + ")") +
               ", the music's clock ran silently";
    case SoundOutput::NotLoaded: break;
    }
    return "none: no soundtrack was loaded";
}

std::string stats_report(const FrameStats& stats, const RunFacts& facts)
{
    std::string report = "scene  frames  median ms  max ms  over 1/60 s  over 1/30 s\n";
    char line[160];
    for (int scene = 1; scene <= kSceneCount; ++scene) {
        const FrameStats::SceneFigures figures = stats.scene(scene);
        // Scenes that were not shown get no row, such as those before a --start position.
        if (figures.frames == 0)
            continue;
        std::snprintf(line, sizeof line, "%5d  %6d  %9.1f  %6.1f  %11d  %11d\n", scene, figures.frames,
                      figures.median_ms, figures.max_ms, figures.over_60, figures.over_30);
        report += line;
    }
    std::snprintf(line, sizeof line, "frames: %ld; start-up to the first frame: %.0f ms, of which warm-up %.0f ms\n",
                  stats.frames(), stats.startup_ms(), facts.warm_up_ms);
    report += line;
    // The limit repeats the formula in missed_refreshes(); the two have to change together.
    std::snprintf(line, sizeof line, "display: %.0f Hz; frames that missed the refresh (over %.1f ms): %ld\n",
                  facts.refresh_hz, 1.5 * kMsPerSecond / facts.refresh_hz, stats.missed_refreshes(facts.refresh_hz));
    report += line;
    // The OpenGL implementation that rendered (none current: "unknown").
    const auto gl_text = [](GLenum name) {
        const GLubyte* text = glGetString(name);
        // glGetString() returns null on failure, and a std::string must not be built from null.
        return text != nullptr ? std::string(reinterpret_cast<const char*>(text)) : std::string("unknown");
    };
    report += "renderer: " + gl_text(GL_RENDERER) + ", OpenGL " + gl_text(GL_VERSION) + "\n";
    if (stats.unstored() > 0) {
        std::snprintf(line, sizeof line, "(the last %ld frames are counted but not in the figures)\n",
                      stats.unstored());
        report += line;
    }
    report += "sound: " + facts.sound + "\n";
    return report;
}

}  // namespace vesk
