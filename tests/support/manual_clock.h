#pragma once
// Time for timeline tests: a millisecond clock that stands still until the
// test moves it, and soundtrack positions from seconds.

#include "timeline.h"

#include <cstdint>

namespace vesk::testing {

class ManualClock final : public Clock {
public:
    std::int32_t now_ms() override { return now_; }
    void advance(std::int32_t ms) { now_ += ms; }

private:
    std::int32_t now_ = 50'000;
};

// `seconds` as a soundtrack position (100-ns units), to the nearest unit.
constexpr std::int64_t ticks(double seconds)
{
    return static_cast<std::int64_t>(seconds * kTicksPerSecond + 0.5);
}

}  // namespace vesk::testing
