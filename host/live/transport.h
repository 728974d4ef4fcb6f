#pragma once
// The live mode's transport: the music and the scene clock paused and
// resumed together, seeks by seconds and to scene starts, and a scene's
// stretch played in a loop. A seek enters the scene there as --start does
// (Timeline::start_at: the scene's clock where it would stand, scene 6's
// lead included), so scenes are entered again when the transport moves
// back. Without a soundtrack the transport keeps a position of its own on
// the steady clock, as if a silent soundtrack of the production's length
// played. A seek that reaches the end stops there, paused on the last
// frame, so only the music playing out ends the run. Below full speed the
// music follows where the player takes the rate (SoundtrackPlayer::
// set_rate); where it cannot, the music is held and the transport runs
// silently on the clock as without a soundtrack. Allocates nothing.

#include "timeline.h"

#include <cstdint>

namespace vesk {

class SoundtrackPlayer;

// A clock that can stand still and run slow: the readings of `source`, less
// the time spent paused, at a rate. The timeline reads it, so a paused or
// slowed transport stops or slows the scene clock too.
class PausableClock final : public Clock {
public:
    explicit PausableClock(Clock& source) : source_(source) {}
    std::int32_t now_ms() override;
    void pause();
    void resume();
    bool paused() const { return paused_; }
    // From now on the clock runs at `rate` times the source's speed.
    void set_rate(double rate);

private:
    Clock& source_;
    std::int32_t held_ = 0;    // the reading at `anchor_`, or at the pause
    std::int32_t anchor_ = 0;  // the source's reading it runs on from
    double rate_ = 1.0;
    bool paused_ = false;
};

class Transport {
public:
    // `clock` is the clock the timeline reads; `steady` the real one under
    // it, which carries the position when there is no soundtrack.
    Transport(SoundtrackPlayer& player, Timeline& timeline, PausableClock& clock, Clock& steady);

    // The soundtrack's duration, or the production's length without one.
    std::int64_t duration() const { return duration_; }
    // Once before each frame: the position the frame shows. A loop that
    // reached its end has gone back to its start first.
    std::int64_t frame_position();
    // The timeline found the music due: it plays unless paused.
    void play_music();

    void toggle_pause();
    // Seeks `seconds` from the current position (negative: back).
    void seek_by(double seconds);
    // Seeks to `seconds` into the music; before the start is the start, and
    // the end or past it the last frame (kFramesPerSecond), paused there.
    void seek_to(double seconds);
    // While paused: `frames` frames on (negative: back) at kFramesPerSecond,
    // from the frame nearest the position; within the first and the last.
    void step_frames(int frames);
    // Halves or doubles the speed, within kSpeeds; the place stays.
    void slower();
    void faster();
    void previous_scene();
    void next_scene();
    // Starts or ends the loop over the current scene's stretch.
    void toggle_loop();

    static constexpr int kFramesPerSecond = 60;
    static constexpr double kSpeeds[] = {0.25, 0.5, 1.0};

    bool paused() const { return clock_.paused(); }
    double speed() const { return kSpeeds[speed_]; }
    // Below full speed with a soundtrack the player could not slow down:
    // the music is held.
    bool music_silenced() const { return player_loaded_ && !player_plays(); }
    bool looping() const { return looping_; }
    const SceneStretch& loop() const { return loop_; }
    // The position of the last frame_position(), or of a seek since.
    std::int64_t position() const { return position_; }

private:
    std::int64_t music_position();
    void start_music();
    void hold_music();
    // The player plays the music (a soundtrack, at full speed or at a speed
    // it took); else the transport's own position runs.
    bool player_plays() const { return player_loaded_ && (speed() >= 1.0 || player_rate_taken_); }
    void set_speed(int speed);

    SoundtrackPlayer& player_;
    Timeline& timeline_;
    PausableClock& clock_;
    Clock& steady_;
    std::int64_t duration_ = 0;
    std::int64_t position_ = 0;
    // The timeline asked for the music since the last seek.
    bool music_due_ = false;
    // Without a soundtrack: the position own_base_ at own_base_ms_ on the
    // steady clock (set when it starts running), running when own_running_.
    std::int64_t own_base_ = 0;
    std::int32_t own_base_ms_ = 0;
    bool own_running_ = false;
    bool looping_ = false;
    SceneStretch loop_{};
    bool player_loaded_ = false;
    bool player_rate_taken_ = false;  // the player plays at speed()
    int speed_ = 2;                   // index into kSpeeds
};

}  // namespace vesk
