#pragma once
// The music's clock without an audio output: where a soundtrack player's
// output fails while the music plays, its position goes on from there on
// the steady clock, as the music would have. It holds while paused, moves
// on a seek, runs at the player's rate (1 unless set_rate() says otherwise)
// and stops at the duration. Positions are in 100-nanosecond units, like the
// player's.

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace vesk {

class SilentMusicClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // Takes over at `position` of a soundtrack of `duration`, at `now`;
    // running when `playing`.
    void start(std::int64_t position, std::int64_t duration, bool playing, TimePoint now)
    {
        duration_ = duration;
        from_ = std::clamp<std::int64_t>(position, 0, duration);
        since_ = now;
        running_ = playing;
    }

    std::int64_t position(TimePoint now) const
    {
        if (!running_ || now <= since_)
            return from_;
        const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - since_).count() / 100;
        const auto ran = rate_ == 1.0 ? elapsed : static_cast<std::int64_t>(static_cast<double>(elapsed) * rate_);
        return std::min(duration_, from_ + ran);
    }

    void play(TimePoint now)
    {
        if (!running_)
            start(from_, duration_, true, now);
    }
    void pause(TimePoint now) { start(position(now), duration_, false, now); }
    void seek(std::int64_t position, TimePoint now) { start(position, duration_, running_, now); }
    // From `now` on the position advances at `rate` times the steady clock.
    void set_rate(double rate, TimePoint now)
    {
        start(position(now), duration_, running_, now);
        rate_ = rate;
    }

private:
    std::int64_t duration_ = 0;
    std::int64_t from_ = 0;
    TimePoint since_{};
    bool running_ = false;
    double rate_ = 1.0;
};

}  // namespace vesk
