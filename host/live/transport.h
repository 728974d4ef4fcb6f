#pragma once
// The live mode's transport: the music and the scene clock paused and
// resumed together, seeks by seconds and to scene starts, and a scene's
// stretch played in a loop. A seek enters the scene there as --start does
// (Timeline::start_at: the scene's clock where it would stand, scene 6's
// lead included), so scenes are entered again when the transport moves
// back. Without a soundtrack the transport keeps a position of its own on
// the steady clock, as if a silent soundtrack of the production's length
// played. Allocates nothing.

#include "timeline.h"

#include <cstdint>

namespace vesk {

class SoundtrackPlayer;

// A clock that can stand still: the readings of `source` less the time
// spent paused. The timeline reads it, so a paused transport stops the
// scene clock too.
class PausableClock final : public Clock {
public:
    explicit PausableClock(Clock& source) : source_(source) {}
    std::int32_t now_ms() override;
    void pause();
    void resume();
    bool paused() const { return paused_; }

private:
    Clock& source_;
    std::int32_t held_ = 0;    // the reading at the pause
    std::int32_t behind_ = 0;  // time spent paused before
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
    // Seeks to `seconds` into the music, kept within 0 and a second before
    // the end.
    void seek_to(double seconds);
    void previous_scene();
    void next_scene();
    // Starts or ends the loop over the current scene's stretch.
    void toggle_loop();

    bool paused() const { return clock_.paused(); }
    bool looping() const { return looping_; }
    const SceneStretch& loop() const { return loop_; }
    // The position of the last frame_position(), or of a seek since.
    std::int64_t position() const { return position_; }

private:
    std::int64_t music_position();
    void start_music();
    void hold_music();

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
};

}  // namespace vesk
