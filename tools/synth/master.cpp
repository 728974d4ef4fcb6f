#include "master.h"

#include <algorithm>

#include "tempo.h"

namespace vesk::synth {

Master::Master(std::vector<std::int16_t>& out) : out_(out), recover_(1.0f - std::exp(-1.0f / (0.12f * kRate)))
{
    // Windowed sinc (Blackman window over the kTaps samples read), each
    // phase scaled to pass a constant signal unchanged.
    for (int p = 1; p < kOversampling; ++p) {
        const double t = double(p) / kOversampling;
        double taps[kTaps];
        double sum = 0;
        for (int k = 0; k < kTaps; ++k) {
            const double x = t + (kHalf - 1 - k);  // from the sample read to the point computed
            const double sinc = std::sin(kPi * x) / (kPi * x);
            const double w = 0.42 + 0.5 * std::cos(kPi * x / kHalf) + 0.08 * std::cos(2.0 * kPi * x / kHalf);
            taps[k] = sinc * w;
            sum += taps[k];
        }
        for (int k = 0; k < kTaps; ++k)
            taps_[p - 1][k] = float(taps[k] / sum);
    }
}

float Master::true_peak(std::int64_t c) const
{
    float peak = std::max(std::fabs(left_[slot(c)]), std::fabs(right_[slot(c)]));
    const std::int64_t first = c - kHalf + 1;
    for (int p = 0; p < kOversampling - 1; ++p) {
        float l = 0, r = 0;
        for (int k = 0; k < kTaps; ++k) {
            l += taps_[p][k] * left_[slot(first + k)];
            r += taps_[p][k] * right_[slot(first + k)];
        }
        peak = std::max(peak, std::max(std::fabs(l), std::fabs(r)));
    }
    return peak;
}

void Master::allow(std::int64_t i, float gain)
{
    allowed_[slot(i)] = gain;
    // Queue of indices whose allowed gains rise from front to back: its
    // front is the minimum over the window.
    while (queue_size_ > 0 && allowed_[slot(queue_[slot(queue_front_ + queue_size_ - 1)])] >= gain)
        --queue_size_;
    queue_[slot(queue_front_ + queue_size_)] = i;
    ++queue_size_;
}

std::int16_t Master::quantize(float v)
{
    auto uniform = [this] {
        dither_ ^= dither_ << 13;
        dither_ ^= dither_ >> 17;
        dither_ ^= dither_ << 5;
        return float(dither_ >> 8) * (1.0f / 16777216.0f);  // [0, 1)
    };
    const float first = uniform();
    const float dither = first - uniform();  // triangular over (-1, 1) steps
    const float limit = kCeiling * 32767.0f;
    return std::int16_t(std::lrint(std::clamp(v + dither, -limit, limit)));
}

void Master::accept(float l, float r)
{
    // Sample m arrives; the waveform from c = m - kHalf to c + 1 is now
    // known, and its allowed gain goes in at m (see kSpread).
    const std::int64_t m = in_count_++;
    left_[slot(m)] = l;
    right_[slot(m)] = r;
    const float peak = true_peak(m - kHalf);
    allow(m, peak > kCeiling ? kCeiling / peak : 1.0f);

    // The window [n, m] is complete: its minimum is at the queue's front.
    const std::int64_t n = m - kLatency;
    if (n < 0)
        return;
    while (queue_[slot(queue_front_)] < n) {
        ++queue_front_;
        --queue_size_;
    }
    const float ahead = allowed_[slot(queue_[slot(queue_front_)])];

    // The mean of the last kAttack window minima: a smooth attack that
    // never allows sample n more than any allowed gain in [n, n + kSpread],
    // the span every window shares; the gain then recovers slowly.
    if (n >= kAttack)
        sum_ -= minima_[std::size_t(n % kAttack)];
    minima_[std::size_t(n % kAttack)] = ahead;
    sum_ += ahead;
    const double span = double(std::min<std::int64_t>(n + 1, kAttack));
    const float smooth = std::min(1.0f, float(sum_ / span));
    gain_ = std::min(smooth, gain_ + (1.0f - gain_) * recover_);

    if (n >= kTotalFrames)
        return;
    float fade = 1.0f;
    if (n >= kFadeStart) {
        const float u = float(n - kFadeStart) / float(kTotalFrames - kFadeStart);
        fade = 0.5f + 0.5f * std::cos(float(kPi) * u);
    }
    const float g = gain_ * fade * 32767.0f;
    out_[std::size_t(2 * n)] = quantize(left_[slot(n)] * g);
    out_[std::size_t(2 * n + 1)] = quantize(right_[slot(n)] * g);
}

}  // namespace vesk::synth
