#pragma once
// Mastering: DC removal, a fixed level, a look-ahead peak limiter, the
// closing fade, and rounding to 16 bits.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dsp.h"

namespace vesk::synth {

constexpr float kLevel = 0.62f;     // mix to output: about -11 dBFS RMS where the beat plays
constexpr float kCeiling = 0.891f;  // -1 dBFS
constexpr int kLookahead = 96;      // samples (2.2 ms)

struct Stereo {
    float l = 0, r = 0;
};

class Master {
public:
    explicit Master(std::vector<std::int16_t>& out) : out_(out), recover_(1.0f - std::exp(-1.0f / (0.12f * kRate))) {}

    // Takes the next sample of the mix. The output lags kLookahead - 1
    // samples behind; finish() flushes them.
    void push(float l, float r)
    {
        dc_l_ = l - dc_in_l_ + kDcPole * dc_l_;
        dc_r_ = r - dc_in_r_ + kDcPole * dc_r_;
        dc_in_l_ = l;
        dc_in_r_ = r;
        accept(dc_l_ * kLevel, dc_r_ * kLevel);
    }

    void finish()
    {
        for (int k = 0; k < kLookahead - 1; ++k)
            accept(0.0f, 0.0f);
    }

private:
    static constexpr float kDcPole = 1.0f - 2.0f * float(kPi) * 18.0f / kRate;
    static constexpr std::int64_t kRing = 128;  // at least kLookahead

    static std::size_t slot(std::int64_t i) { return std::size_t(i % kRing); }

    // Takes one sample after DC removal and level; writes the sample
    // kLookahead - 1 before it.
    void accept(float l, float r);

    std::vector<std::int16_t>& out_;
    float recover_;
    float dc_l_ = 0, dc_r_ = 0, dc_in_l_ = 0, dc_in_r_ = 0;
    std::int64_t in_count_ = 0;
    Stereo samples_[kRing];
    float allowed_[kRing] = {};
    std::int64_t queue_[kRing] = {};
    std::int64_t queue_front_ = 0, queue_size_ = 0;
    float minima_[kLookahead] = {};
    double sum_ = 0;
    float gain_ = 1.0f;
};

}  // namespace vesk::synth
