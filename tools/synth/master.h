#pragma once
// Mastering: DC removal, a fixed level, a look-ahead true-peak limiter, the
// closing fade, and rounding to 16 bits with TPDF dither.
//
// The limiter holds the waveform between the samples under its ceiling, not
// only the samples themselves: its detector oversamples the signal four
// times (a polyphase windowed-sinc interpolator), as a true-peak meter does.
// The ceiling leaves room for lossy encoding, whose decoded waveform rises
// above the one encoded: an exported video's AAC audio, decoded to 16 bits,
// must not clip.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dsp.h"

namespace vesk::synth {

// The mix to the limiter: chosen once so that the finished file measures
// -14 LUFS integrated (ITU-R BS.1770), the level streaming services play
// music at.
constexpr float kLevel = 0.556f;
// The limiter's ceiling: -2 dBTP. Services ask for at most -1 dBTP, and
// -2 dBTP for loud masters: ffmpeg's AAC at 192 kbit/s decodes this music
// about 2 dB above its true peak where it hits hardest.
constexpr float kCeiling = 0.794f;
// The attack: the gain falls smoothly over this many samples (2.2 ms) ahead
// of a peak.
constexpr int kAttack = 96;
// The interpolator reads kTaps / 2 samples either side of the point it
// computes.
constexpr int kTaps = 16;
constexpr int kOversampling = 4;

class Master {
public:
    explicit Master(std::vector<std::int16_t>& out);

    // Takes the next sample of the mix. The output lags kLatency samples
    // behind; finish() flushes them.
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
        for (int k = 0; k < kLatency; ++k)
            accept(0.0f, 0.0f);
    }

private:
    static constexpr float kDcPole = 1.0f - 2.0f * float(kPi) * 18.0f / kRate;
    static constexpr int kHalf = kTaps / 2;
    // The gain of sample n is the mean of the minima of kAttack windows of
    // kWindow allowed gains, each holding [n, n + kSpread], so it never
    // exceeds an allowed gain entered there. The allowed gain of the
    // waveform between samples c and c + 1 is entered at c + kHalf: it
    // holds for samples c - kHalf to c + kHalf, every sample the
    // interpolator read for it.
    static constexpr int kSpread = 2 * kHalf;
    static constexpr int kWindow = kAttack + kSpread;
    // The allowed gain entered at the arrival of sample m (the waveform
    // after m - kHalf) completes the window of sample m - kLatency.
    static constexpr int kLatency = kWindow - 1;
    static constexpr std::int64_t kRing = 256;  // more than kLatency + kTaps
    static_assert((kRing & (kRing - 1)) == 0, "a slot is the index's low bits");

    // The ring's slot of index i; the interpolator reads a few indices below
    // 0 at the start, whose slots are still silent.
    static std::size_t slot(std::int64_t i) { return std::size_t(i) & std::size_t(kRing - 1); }

    // Takes one sample after DC removal and level; writes the sample
    // kLatency before it.
    void accept(float l, float r);
    // The largest magnitude, over both channels, of the waveform from sample
    // c up to (not including) c + 1, at kOversampling points.
    float true_peak(std::int64_t c) const;
    // Enters the allowed gain of sample i into the window minimum.
    void allow(std::int64_t i, float gain);
    // One sample in 16 bits: rounded after TPDF dither, within the ceiling.
    std::int16_t quantize(float v);

    std::vector<std::int16_t>& out_;
    float recover_;
    // The interpolator's taps: phases 1 to kOversampling - 1 (phase 0 is the
    // sample itself), each reading samples c - kHalf + 1 to c + kHalf.
    float taps_[kOversampling - 1][kTaps];
    float dc_l_ = 0, dc_r_ = 0, dc_in_l_ = 0, dc_in_r_ = 0;
    std::int64_t in_count_ = 0;
    float left_[kRing] = {}, right_[kRing] = {};
    float allowed_[kRing] = {};
    std::int64_t queue_[kRing] = {};
    std::int64_t queue_front_ = 0, queue_size_ = 0;
    float minima_[kAttack] = {};
    double sum_ = 0;
    float gain_ = 1.0f;
    std::uint32_t dither_ = 0x2545F491u;  // fixed seed: the same file on every run
};

}  // namespace vesk::synth
