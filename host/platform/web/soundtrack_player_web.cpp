// The soundtrack player in the browser: the page's <audio> element
// (Module.veskMusic), loaded and playable, from the music the build encoded
// (AAC in MP4, or Opus in WebM where AAC does not play). Its current time is
// the audio clock's position in the music.
// Browsers let it sound only after a user gesture, so the page calls play()
// from its click.

#include "soundtrack_player.h"

#include <emscripten.h>

#include <cmath>

namespace vesk {
namespace {

// The element's duration in seconds; 0 when there is no element or no finite
// duration.
EM_JS(double, music_duration, (), {
    const music = Module.veskMusic;
    return music && Number.isFinite(music.duration) ? music.duration : 0;
});

EM_JS(double, music_time, (), { return Module.veskMusic.currentTime; });

EM_JS(void, music_seek, (double seconds), { Module.veskMusic.currentTime = seconds; });

// The element's playbackRate; false (and full speed) where it refuses one.
// clang-format off
EM_JS(bool, music_rate, (double rate), {
    const music = Module.veskMusic;
    try {
        music.playbackRate = rate;
        if (music.playbackRate === rate)
            return true;
    } catch (error) {
    }
    music.playbackRate = 1;
    return rate === 1;
});
// clang-format on

// A refused play() (no gesture, or a browser that will not play it) tells the
// page, which ends the run with its message (Module.veskMusicFailed); the
// music stays paused meanwhile, its position where it is. The bodies below
// are JavaScript: clang-format would break their arrows apart.
// clang-format off
EM_JS(void, music_play, (), {
    const started = Module.veskMusic.play();
    if (started)
        started.catch(function (error) { Module.veskMusicFailed(error); });
});
// clang-format on

EM_JS(void, music_pause, (), { Module.veskMusic.pause(); });

// At its end the element reports the whole duration a moment before it has
// ended by itself; paused then, it never ends (its `ended` stays false), so
// a stop there leaves it to end on its own, which it does at once.
EM_JS(bool, music_at_end, (), {
    const music = Module.veskMusic;
    return Number.isFinite(music.duration) && music.currentTime >= music.duration;
});

constexpr double kTicks = 10'000'000.0;

}  // namespace

// The element lives in the page (Module.veskMusic): nothing to hold here.
struct SoundtrackPlayer::Platform {};

SoundtrackPlayer::SoundtrackPlayer() : platform_(std::make_unique<Platform>())
{
}

SoundtrackPlayer::~SoundtrackPlayer()
{
    release();
}

void SoundtrackPlayer::open(const std::string&)
{
    release();
    const double seconds = music_duration();
    if (seconds <= 0.0)
        return;
    loaded_ = true;
    duration_ = std::llround(seconds * kTicks);
    output_name_ = "the page's audio element";
}

std::int64_t SoundtrackPlayer::position()
{
    if (!loaded_)
        return -1;
    return std::llround(music_time() * kTicks);
}

void SoundtrackPlayer::seek(std::int64_t position)
{
    if (loaded_ && position >= 0)
        music_seek(static_cast<double>(position) / kTicks);
}

bool SoundtrackPlayer::set_rate(double rate)
{
    return loaded_ && rate > 0.0 && music_rate(rate);
}

void SoundtrackPlayer::play()
{
    if (loaded_)
        music_play();
}

void SoundtrackPlayer::pause()
{
    if (loaded_)
        music_pause();
}

void SoundtrackPlayer::stop()
{
    if (loaded_ && !music_at_end())
        music_pause();
}

void SoundtrackPlayer::release()
{
    stop();
    if (loaded_)
        music_rate(1.0);
    loaded_ = false;
    output_name_.clear();
}

}  // namespace vesk
