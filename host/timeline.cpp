#include "timeline.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace vesk {

int select_scene(std::int64_t position)
{
    // Near 600,000,000 a float steps by 64 ticks, so the table's starts are converted alike before
    // comparing.
    const float at = static_cast<float>(position);
    int scene = 1;
    for (int k = 2; k <= kSceneCount; ++k)
        if (at >= static_cast<float>(kScenes[k - 1].start))
            scene = k;
    return scene;
}

SceneStretch scene_stretch(int scene)
{
    const auto seconds = [](std::int64_t ticks) { return static_cast<double>(ticks) / kTicksPerSecond; };
    return {scene == 1 ? 0.0 : seconds(kScenes[scene - 1].start),
            scene == kSceneCount ? kSoundtrackSeconds : seconds(kScenes[scene].start)};
}

ScenePoint scene_at(double seconds)
{
    // Keeps the conversion to ticks inside the 64-bit range.
    constexpr double kBound = 1e9;
    seconds = std::isnan(seconds) ? 0.0 : std::clamp(seconds, -kBound, kBound);
    const std::int64_t position = static_cast<std::int64_t>(seconds * kTicksPerSecond + (seconds < 0 ? -0.5 : 0.5));
    const int scene = select_scene(position);
    const double start = scene == 1 ? 0.0 : static_cast<double>(kScenes[scene - 1].start) / kTicksPerSecond;
    // At 140 s, scene 6 began at 135 s and has a 5 s lead, so its time is 140 - 135 - 5 = 0.
    const double lead = kScenes[scene - 1].clock_lead_ms * 0.001;
    return {scene, static_cast<float>(seconds - start - lead)};
}

std::int32_t SteadyClock::now_ms()
{
    static const auto process_start = std::chrono::steady_clock::now();
    const auto elapsed = std::chrono::steady_clock::now() - process_start;
    return static_cast<std::int32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

void Timeline::start(Clock& clock)
{
    music_started_ = false;
    resume_scene_ = 0;
    resume_ms_ = 0;
    music_on_first_frame_ = false;
    clock_start_ = clock.now_ms();
    for (bool& entered : entered_)
        entered = false;
}

void Timeline::start_at(Clock& clock, double seconds)
{
    start(clock);
    const ScenePoint point = scene_at(seconds);
    resume_scene_ = point.scene;
    resume_ms_ = static_cast<std::int32_t>(std::lround(static_cast<double>(point.time) * 1000.0));
    music_on_first_frame_ = true;
}

Timeline::Frame Timeline::begin_frame(std::int64_t position, std::int64_t duration, Clock& clock)
{
    if (position >= duration)
        return {true, 0, 0.0f};
    const std::int32_t now = clock.now_ms();
    const int scene = select_scene(position);
    if (!entered_[scene - 1]) {
        // The clock is read twice here on purpose: the scene clock starts
        // at a fresh reading, while this frame's time is measured from
        // `now`, read before it. A scene's first frame thus has scene time
        // 0 (moved by the scene's lead, or to where a resumed run enters
        // it), or 1 ms less when the clock ticked between the two readings;
        // never more. That is the demo's timing, pinned by test_timeline
        // (FirstFrameTimeIsSlightlyNegativeWhenTheClockTicksBetweenReadings):
        // passing `now` here instead would change it.
        if (scene == resume_scene_)
            clock_start_ = clock.now_ms() - resume_ms_;
        else
            clock_start_ = clock.now_ms() + kScenes[scene - 1].clock_lead_ms;
        entered_[scene - 1] = true;
    }
    resume_scene_ = 0;
    // Differences of clock readings wrap like 32-bit signed integers.
    const auto elapsed =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(now) - static_cast<std::uint32_t>(clock_start_));
    const float time = static_cast<float>(elapsed) * 0.001f;
    return {false, scene, time};
}

bool Timeline::music_due(float scene_time)
{
    if (music_started_ || !(scene_time > 0.0f || music_on_first_frame_))
        return false;
    music_started_ = true;
    return true;
}

}  // namespace vesk
