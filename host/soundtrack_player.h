#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace vesk {

// Where the music goes once it plays.
enum class SoundOutput {
    NotLoaded,    // no soundtrack loaded
    Device,       // an audio output (output_name() says which)
    SilentClock,  // no audio output could start: the music's clock runs silently
    Failed,       // the audio output failed while in use: the music's clock runs silently since
};

// Plays the soundtrack and serves as the timeline's clock. Positions and
// durations are counted in 100-nanosecond units. The player does nothing on
// its own: it opens, reports, starts, stops and releases when told.
// On Windows it drives a DirectShow filter graph, in the browser the page's
// <audio> element, elsewhere a GStreamer pipeline (audio only; where there is
// no audio output the music runs its clock silently): one file each in
// platform/desktop and platform/web.
//
// An audio output that fails once open (a sound server that dies, a device
// unplugged) shows in position(): from then on the music's clock goes on
// silently from where the music had reached, on the steady clock
// (silent_music_clock.h), and output() is Failed. None of the calls waits
// long for an output that does not answer.
class SoundtrackPlayer {
public:
    SoundtrackPlayer();
    ~SoundtrackPlayer();
    SoundtrackPlayer(const SoundtrackPlayer&) = delete;
    SoundtrackPlayer& operator=(const SoundtrackPlayer&) = delete;

    // Opens `file_name` (relative names are taken from the working directory)
    // and reads its duration. Success shows in loaded(); nothing is printed.
    void open(const std::string& file_name);
    // Length of the soundtrack; 0 when none was read.
    std::int64_t duration() const { return duration_; }
    // Current playback position; -1 when none is available.
    std::int64_t position();
    // Moves the playback position to `position` (0 up to the duration),
    // before play() or, paused or playing, later; does nothing unless loaded.
    void seek(std::int64_t position);
    // Start and stop playback; both do nothing unless loaded.
    void play();
    void stop();
    // Holds playback where it is, for play() to go on from there (the live
    // mode's transport); does nothing unless loaded.
    void pause();
    // Plays at `rate` times full speed from now on (the live mode's slower
    // speeds), seeks included, until set again or released; the position
    // then advances at that rate, the silent clock's too. True when the
    // output now plays at that rate; false (and full speed) where it cannot,
    // or unless loaded. The demo itself never calls it.
    bool set_rate(double rate);
    // Stops playback and gives back everything; safe to call again.
    void release();

    bool loaded() const { return loaded_; }
    SoundOutput output() const
    {
        if (!loaded_)
            return SoundOutput::NotLoaded;
        if (output_name_.empty())
            return SoundOutput::SilentClock;
        return failed_at_ >= 0 ? SoundOutput::Failed : SoundOutput::Device;
    }
    // The audio output's name for people (GStreamer's sink element, such as
    // "pulsesink"); empty when no audio output opened.
    const std::string& output_name() const { return output_name_; }
    // Where the music had reached when the audio output failed; -1 unless
    // output() is Failed.
    std::int64_t failed_at() const { return output() == SoundOutput::Failed ? failed_at_ : -1; }
    // Why the audio output failed (the media framework's words), or why none
    // could start where that is known; empty otherwise.
    const std::string& output_error() const { return output_error_; }

private:
    // What the platform's player holds (its file in platform/ defines it).
    struct Platform;
    std::unique_ptr<Platform> platform_;
    bool loaded_ = false;
    std::int64_t duration_ = 0;
    std::string output_name_;  // empty when no audio output opened
    std::int64_t failed_at_ = -1;
    std::string output_error_;
};

}  // namespace vesk
