#include "transport.h"

#include "soundtrack_player.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vesk {
namespace {

double to_seconds(std::int64_t ticks)
{
    return static_cast<double>(ticks) / kTicksPerSecond;
}

// The last frame before the end: frames are at multiples of a
// kFramesPerSecond'th of a second, and one at the end would end the run.
std::int64_t last_frame(std::int64_t duration)
{
    const auto frames = static_cast<std::int64_t>(std::ceil(to_seconds(duration) * Transport::kFramesPerSecond));
    return std::max<std::int64_t>(frames - 1, 0);
}

}  // namespace

std::int32_t PausableClock::now_ms()
{
    if (paused_)
        return held_;
    const std::int64_t run = static_cast<std::int64_t>(source_.now_ms()) - anchor_;
    return held_ + static_cast<std::int32_t>(rate_ == 1.0 ? run : static_cast<std::int64_t>(std::floor(run * rate_)));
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
        anchor_ = source_.now_ms();
        paused_ = false;
    }
}

void PausableClock::set_rate(double rate)
{
    if (!paused_) {
        held_ = now_ms();
        anchor_ = source_.now_ms();
    }
    rate_ = rate;
}

Transport::Transport(SoundtrackPlayer& player, Timeline& timeline, PausableClock& clock, Clock& steady)
    : player_(player), timeline_(timeline), clock_(clock), steady_(steady), player_loaded_(player.loaded())
{
    duration_ = player_.loaded() ? player_.duration()
                                 : static_cast<std::int64_t>(std::llround(kSoundtrackSeconds * kTicksPerSecond));
}

std::int64_t Transport::music_position()
{
    if (player_plays())
        return player_.position();
    if (!own_running_)
        return own_base_;
    const auto ran = static_cast<std::int64_t>(steady_.now_ms() - own_base_ms_) * (kTicksPerSecond / 1000);
    return own_base_ + (speed() == 1.0 ? ran : static_cast<std::int64_t>(std::floor(ran * speed())));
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
    if (player_plays()) {
        player_.play();
    } else if (!own_running_) {
        own_base_ms_ = steady_.now_ms();
        own_running_ = true;
    }
}

void Transport::hold_music()
{
    if (player_loaded_)
        player_.pause();
    if (own_running_) {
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
    const std::int64_t last = last_frame(duration_);
    if (seconds * kFramesPerSecond >= static_cast<double>(last) || seconds >= to_seconds(duration_)) {
        // The end: held on its last frame rather than ended.
        seconds = static_cast<double>(last) / kFramesPerSecond;
        if (!paused())
            toggle_pause();
    }
    seconds = std::max(seconds, 0.0);
    const auto ticks = static_cast<std::int64_t>(std::llround(seconds * kTicksPerSecond));
    // As --start: the music waits at the new place until the timeline has
    // shown the first frame there.
    hold_music();
    if (player_loaded_)
        player_.seek(ticks);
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

void Transport::step_frames(int frames)
{
    if (!paused())
        return;
    const auto frame = static_cast<std::int64_t>(std::llround(to_seconds(position_) * kFramesPerSecond));
    const std::int64_t to = std::clamp<std::int64_t>(frame + frames, 0, last_frame(duration_));
    seek_to(static_cast<double>(to) / kFramesPerSecond);
}

void Transport::set_speed(int speed)
{
    if (speed == speed_)
        return;
    // The place stays: the music is held there at the old speed, and the
    // scene entered there again at the new one. The player plays on at the
    // new speed where it can; else it stays at full speed, held, and the
    // transport's own position runs.
    const std::int64_t at = music_position();
    hold_music();
    speed_ = speed;
    clock_.set_rate(kSpeeds[speed_]);
    player_rate_taken_ = player_loaded_ && player_.set_rate(kSpeeds[speed_]);
    seek_to(to_seconds(at));
}

void Transport::slower()
{
    set_speed(std::max(speed_ - 1, 0));
}

void Transport::faster()
{
    set_speed(std::min(speed_ + 1, static_cast<int>(std::size(kSpeeds)) - 1));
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
