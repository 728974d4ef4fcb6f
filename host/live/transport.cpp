#include "transport.h"

#include "soundtrack_player.h"

#include <algorithm>
#include <cmath>

namespace vesk {
namespace {

double to_seconds(std::int64_t ticks)
{
    return static_cast<double>(ticks) / kTicksPerSecond;
}

}  // namespace

std::int32_t PausableClock::now_ms()
{
    return paused_ ? held_ : source_.now_ms() - behind_;
}

void PausableClock::pause()
{
    if (!paused_) {
        held_ = now_ms();
        paused_ = true;
    }
}

void PausableClock::resume()
{
    if (paused_) {
        behind_ = source_.now_ms() - held_;
        paused_ = false;
    }
}

Transport::Transport(SoundtrackPlayer& player, Timeline& timeline, PausableClock& clock, Clock& steady)
    : player_(player), timeline_(timeline), clock_(clock), steady_(steady)
{
    duration_ = player_.loaded() ? player_.duration()
                                 : static_cast<std::int64_t>(std::llround(kSoundtrackSeconds * kTicksPerSecond));
}

std::int64_t Transport::music_position()
{
    if (player_.loaded())
        return player_.position();
    if (!own_running_)
        return own_base_;
    return own_base_ + static_cast<std::int64_t>(steady_.now_ms() - own_base_ms_) * (kTicksPerSecond / 1000);
}

std::int64_t Transport::frame_position()
{
    position_ = music_position();
    if (looping_) {
        const auto end = std::min(static_cast<std::int64_t>(std::llround(loop_.end * kTicksPerSecond)), duration_);
        if (position_ >= end) {
            seek_to(loop_.start);
            position_ = music_position();
        }
    }
    return position_;
}

void Transport::start_music()
{
    if (player_.loaded()) {
        player_.play();
    } else if (!own_running_) {
        own_base_ms_ = steady_.now_ms();
        own_running_ = true;
    }
}

void Transport::hold_music()
{
    if (player_.loaded()) {
        player_.pause();
    } else if (own_running_) {
        own_base_ = music_position();
        own_running_ = false;
    }
}

void Transport::play_music()
{
    music_due_ = true;
    if (!paused())
        start_music();
}

void Transport::toggle_pause()
{
    if (paused()) {
        clock_.resume();
        if (music_due_)
            start_music();
    } else {
        clock_.pause();
        hold_music();
    }
}

void Transport::seek_to(double seconds)
{
    const double last = std::max(0.0, to_seconds(duration_) - 1.0);
    seconds = std::clamp(seconds, 0.0, last);
    const auto ticks = static_cast<std::int64_t>(std::llround(seconds * kTicksPerSecond));
    // As --start: the music waits at the new place until the timeline has
    // shown the first frame there.
    hold_music();
    if (player_.loaded())
        player_.seek(ticks);
    else
        own_base_ = ticks;
    music_due_ = false;
    position_ = ticks;
    timeline_.start_at(clock_, seconds);
    if (looping_)
        loop_ = scene_stretch(select_scene(ticks));
}

void Transport::seek_by(double seconds)
{
    seek_to(to_seconds(std::max<std::int64_t>(position_, 0)) + seconds);
}

void Transport::previous_scene()
{
    const int scene = select_scene(position_);
    seek_to(scene_stretch(std::max(scene - 1, 1)).start);
}

void Transport::next_scene()
{
    const int scene = select_scene(position_);
    if (scene < kSceneCount)
        seek_to(scene_stretch(scene + 1).start);
}

void Transport::toggle_loop()
{
    looping_ = !looping_;
    if (looping_)
        loop_ = scene_stretch(select_scene(position_));
}

}  // namespace vesk
