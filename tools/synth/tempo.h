#pragma once
// The time grid of the piece and its length, in samples.

#include <cstdint>

#include "synth.h"
#include "scenes.h"

namespace vesk::synth {

// 128 beats a minute, four beats a bar, sixteen steps a bar: one step lasts
// 15/128 s = 661500/128 samples. A step starts on the first whole sample at
// or after its exact time, so every bar line that falls on a whole second
// (every eighth bar: 15 s) starts exactly on that second's sample.
constexpr std::int64_t kStepNum = std::int64_t(kSampleRate) * 15;
constexpr std::int64_t kStepDen = 128;
constexpr int kStepsPerBar = 16;

constexpr std::int64_t step_start(std::int64_t step)
{
    return (step * kStepNum + kStepDen - 1) / kStepDen;
}

// The piece is as long as the timeline says the soundtrack is (198 s): it
// ends three seconds after its last bar line at 195 s, once the closing
// chord has rung out.
constexpr std::int64_t kTotalFrames = std::int64_t(kSoundtrackSeconds * kSampleRate);
constexpr std::int64_t kFadeStart = std::int64_t(kSampleRate) * 196;

}  // namespace vesk::synth
