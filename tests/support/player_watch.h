#pragma once
// A playing soundtrack watched without racing the machine: its position is
// polled until it passes a mark (with a deadline generous enough for a slow,
// loaded machine), and read together with the wall time since a moment the
// test chose, so that the test bounds the position by the time that really
// passed instead of by a figure it guessed. Header-only.

#include "soundtrack_player.h"

#include <chrono>
#include <cstdint>
#include <thread>

namespace vesk::testing {

// How far a playing position may stand ahead of the wall time since it was
// set: the sink's clock and the steady clock run at the same rate, and the
// sink starts counting only once it plays.
constexpr std::int64_t kPositionAheadOfWallTime = 500'000;  // 50 ms in 100-ns units

struct PlayerReading {
    std::int64_t position = -1;  // 100-ns units
    std::int64_t elapsed = 0;    // wall time from `since` to just after the read, 100-ns units
};

// The first position above `mark`, or the last one read when `limit` passes
// first, with the wall time since `since` at that read.
inline PlayerReading wait_for_position_past(SoundtrackPlayer& player, std::int64_t mark,
                                            std::chrono::steady_clock::time_point since,
                                            std::chrono::milliseconds limit = std::chrono::seconds(30))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    PlayerReading reading;
    for (;;) {
        reading.position = player.position();
        const auto now = std::chrono::steady_clock::now();
        reading.elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - since).count() / 100;
        if (reading.position > mark || now > deadline)
            return reading;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The speed the position advances at against the wall clock, once it has
// moved (a sound server's stream starts counting a moment after it plays):
// music time over wall time while it advances by `span` (100-ns units);
// 0 when it does not get that far within `limit`.
inline double measured_rate(SoundtrackPlayer& player, std::int64_t span,
                            std::chrono::milliseconds limit = std::chrono::seconds(30))
{
    const std::int64_t before = player.position();
    if (wait_for_position_past(player, before, std::chrono::steady_clock::now(), limit).position <= before)
        return 0.0;
    const std::int64_t from = player.position();
    const PlayerReading reading =
        wait_for_position_past(player, from + span, std::chrono::steady_clock::now(), limit);
    if (reading.position <= from + span || reading.elapsed <= 0)
        return 0.0;
    return static_cast<double>(reading.position - from) / static_cast<double>(reading.elapsed);
}

}  // namespace vesk::testing
