#include "master.h"

#include <algorithm>

#include "tempo.h"

namespace vesk::synth {

void Master::accept(float l, float r)
{
    const std::int64_t m = in_count_++;
    const float peak = std::max(std::fabs(l), std::fabs(r));
    samples_[slot(m)] = {l, r};
    allowed_[slot(m)] = peak > kCeiling ? kCeiling / peak : 1.0f;

    // Queue of indices in [n, m] whose allowed gains rise from front to
    // back: its front is the minimum over the look-ahead window.
    while (queue_size_ > 0 && allowed_[slot(queue_[slot(queue_front_ + queue_size_ - 1)])] >= allowed_[slot(m)])
        --queue_size_;
    queue_[slot(queue_front_ + queue_size_)] = m;
    ++queue_size_;

    const std::int64_t n = m - (kLookahead - 1);
    if (n < 0)
        return;
    while (queue_[slot(queue_front_)] < n) {
        ++queue_front_;
        --queue_size_;
    }
    const float ahead = allowed_[slot(queue_[slot(queue_front_)])];

    // The mean of the last kLookahead window minima: a smooth attack
    // that never allows more than any sample in reach; the gain then
    // recovers slowly.
    if (n >= kLookahead)
        sum_ -= minima_[std::size_t(n % kLookahead)];
    minima_[std::size_t(n % kLookahead)] = ahead;
    sum_ += ahead;
    const double span = double(std::min<std::int64_t>(n + 1, kLookahead));
    const float smooth = std::min(1.0f, float(sum_ / span));
    gain_ = std::min(smooth, gain_ + (1.0f - gain_) * recover_);

    if (n >= kTotalFrames)
        return;
    float fade = 1.0f;
    if (n >= kFadeStart) {
        const float u = float(n - kFadeStart) / float(kTotalFrames - kFadeStart);
        fade = 0.5f + 0.5f * std::cos(float(kPi) * u);
    }
    const Stereo& s = samples_[slot(n)];
    const float g = gain_ * fade * 32767.0f;
    const float limit = kCeiling * 32767.0f;
    out_[std::size_t(2 * n)] = std::int16_t(std::lrint(std::clamp(s.l * g, -limit, limit)));
    out_[std::size_t(2 * n + 1)] = std::int16_t(std::lrint(std::clamp(s.r * g, -limit, limit)));
}

}  // namespace vesk::synth
