// The music's clock without an audio output, on scripted steady-clock times:
// it takes over from a position, runs in real time while playing, holds while
// paused, moves on a seek and stops at the duration.

#include "silent_music_clock.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using std::chrono::milliseconds;
using vesk::SilentMusicClock;

constexpr std::int64_t kMs = 10'000;  // a millisecond in 100-ns units
const SilentMusicClock::TimePoint t0 = SilentMusicClock::TimePoint{} + std::chrono::hours(1);

TEST(SilentMusicClock, GoesOnFromWhereItTookOverInRealTimeToTheDuration)
{
    SilentMusicClock clock;
    clock.start(1500 * kMs, 3000 * kMs, true, t0);
    EXPECT_EQ(clock.position(t0), 1500 * kMs) << "no jump";
    EXPECT_EQ(clock.position(t0 + milliseconds(250)), 1750 * kMs);
    EXPECT_EQ(clock.position(t0 + milliseconds(1500)), 3000 * kMs);
    EXPECT_EQ(clock.position(t0 + milliseconds(9000)), 3000 * kMs) << "it ends at the duration";
}

TEST(SilentMusicClock, TakenOverWhilePausedItHoldsUntilPlay)
{
    SilentMusicClock clock;
    clock.start(400 * kMs, 3000 * kMs, false, t0);
    EXPECT_EQ(clock.position(t0 + milliseconds(700)), 400 * kMs);
    clock.play(t0 + milliseconds(1000));
    EXPECT_EQ(clock.position(t0 + milliseconds(1100)), 500 * kMs);
    clock.play(t0 + milliseconds(1100));  // already playing: nothing changes
    EXPECT_EQ(clock.position(t0 + milliseconds(1200)), 600 * kMs);
}

// The live mode's transport: pause, seek paused and playing, play again.
TEST(SilentMusicClock, PauseHoldsAndASeekMovesItPlayingOrPaused)
{
    SilentMusicClock clock;
    clock.start(0, 60'000 * kMs, true, t0);
    clock.pause(t0 + milliseconds(2000));
    EXPECT_EQ(clock.position(t0 + milliseconds(5000)), 2000 * kMs);
    clock.seek(10'000 * kMs, t0 + milliseconds(5000));
    EXPECT_EQ(clock.position(t0 + milliseconds(6000)), 10'000 * kMs) << "paused still";
    clock.play(t0 + milliseconds(6000));
    EXPECT_EQ(clock.position(t0 + milliseconds(6500)), 10'500 * kMs);
    clock.seek(40'000 * kMs, t0 + milliseconds(7000));
    EXPECT_EQ(clock.position(t0 + milliseconds(7250)), 40'250 * kMs) << "playing on from the new place";
    clock.seek(90'000 * kMs, t0 + milliseconds(8000));
    EXPECT_EQ(clock.position(t0 + milliseconds(8000)), 60'000 * kMs) << "a seek past the end is the end";
}

// The live mode's slower speeds: from the change on, the position advances
// at the rate, through pauses and seeks, until the rate is set again.
TEST(SilentMusicClock, RunsAtTheRateSetFromThenOnThroughPausesAndSeeks)
{
    SilentMusicClock clock;
    clock.start(1000 * kMs, 60'000 * kMs, true, t0);
    clock.set_rate(0.5, t0 + milliseconds(1000));
    EXPECT_EQ(clock.position(t0 + milliseconds(1000)), 2000 * kMs) << "no jump at the change";
    EXPECT_EQ(clock.position(t0 + milliseconds(3000)), 3000 * kMs);
    clock.pause(t0 + milliseconds(3000));
    clock.seek(10'000 * kMs, t0 + milliseconds(4000));
    clock.play(t0 + milliseconds(5000));
    EXPECT_EQ(clock.position(t0 + milliseconds(7000)), 11'000 * kMs) << "the rate outlasts a pause and a seek";
    clock.set_rate(0.25, t0 + milliseconds(7000));
    EXPECT_EQ(clock.position(t0 + milliseconds(11'000)), 12'000 * kMs);
    clock.set_rate(1.0, t0 + milliseconds(11'000));
    EXPECT_EQ(clock.position(t0 + milliseconds(12'000)), 13'000 * kMs);
    clock.set_rate(0.5, t0 + milliseconds(12'000));
    EXPECT_EQ(clock.position(t0 + milliseconds(200'000)), 60'000 * kMs) << "it stops at the duration";
}

}  // namespace
