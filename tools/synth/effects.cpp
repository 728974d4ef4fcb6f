/*
 * Processes the mix block by block, keeping state between calls so that tails run on across block
 * borders. Pump computes an envelope from the kick notes, while Echo and Reverb read their sends
 * from the Bus and add to its dry mix. Echo also feeds the reverb send, so Reverb has to process a
 * block after Echo to include the repeats.
 */
#include "effects.h"

#include <algorithm>

#include "tempo.h"

namespace vesk::synth {

// Keeps a reference to the kicks, which must outlive the Pump. The shape rises for 4 ms, then
// decays with a time constant of 90 ms; at its end, half a second in, about 0.004 is left.
Pump::Pump(const std::vector<Note>& kicks) : kicks_(kicks)
{
    shape_.resize(std::size_t(0.5f * kRate));
    Decay fall(1.0f / 0.09f);
    const std::size_t rise = std::size_t(0.004f * kRate);
    for (std::size_t i = 0; i < shape_.size(); ++i)
        shape_[i] = i < rise ? float(i) / float(rise) : fall.next();
}

void Pump::fill(std::int64_t block_start, int count, float* out)
{
    std::fill(out, out + count, 0.0f);
    const std::int64_t block_end = block_start + count;
    const std::int64_t reach = std::int64_t(shape_.size());
    // first_ only moves forward, so this relies on kicks sorted by start as well as on blocks in
    // order.
    while (first_ < kicks_.size() && kicks_[first_].start + reach <= block_start)
        ++first_;
    for (std::size_t k = first_; k < kicks_.size() && kicks_[k].start < block_end; ++k) {
        const Note& kick = kicks_[k];
        const std::int64_t from = std::max(block_start, kick.start);
        const std::int64_t to = std::min(block_end, kick.start + reach);
        for (std::int64_t n = from; n < to; ++n) {
            const float p = shape_[std::size_t(n - kick.start)] * kick.velocity;
            float& slot = out[n - block_start];
            // Overlapping kicks take the larger value, not the sum, so the envelope does not
            // exceed the strongest velocity.
            slot = std::max(slot, p);
        }
    }
}

Echo::Echo() : left_(std::size_t(step_start(3)), 0.0f), right_(left_.size(), 0.0f)
{
    lp_l_.set(3200.0f);
    lp_r_.set(3200.0f);
    hp_l_.set(250.0f);
    hp_r_.set(250.0f);
}

void Echo::process(Bus& bus, int count)
{
    constexpr float kFeedback = 0.42f;
    constexpr float kWet = 0.8f;
    for (int k = 0; k < count; ++k) {
        const float yl = left_[pos_];
        const float yr = right_[pos_];
        // Input enters on the left and each side feeds the other: a sound returns left after three
        // steps, then right after six at 0.42 of the level, before filtering.
        left_[pos_] = bus.delay[k] + kFeedback * hp_l_.highpass(lp_l_.lowpass(yr));
        right_[pos_] = kFeedback * hp_r_.highpass(lp_r_.lowpass(yl));
        bus.dry_l[k] += yl * kWet;
        bus.dry_r[k] += yr * kWet;
        bus.reverb[k] += (yl + yr) * 0.15f;
        if (++pos_ == left_.size())
            pos_ = 0;
    }
}

Reverb::Reverb()
{
    static constexpr int kCombs[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    static constexpr int kAllpasses[4] = {556, 441, 341, 225};
    constexpr int kSpread = 23;
    for (int c : kCombs) {
        left_combs_.emplace_back(std::size_t(c));
        right_combs_.emplace_back(std::size_t(c + kSpread));
    }
    for (int a : kAllpasses) {
        left_allpasses_.emplace_back(std::size_t(a));
        right_allpasses_.emplace_back(std::size_t(a + kSpread));
    }
    hp_.set(180.0f);
}

void Reverb::process(Bus& bus, int count)
{
    constexpr float kFeedback = 0.86f;
    constexpr float kDamp = 0.3f;
    constexpr float kInput = 0.015f;
    constexpr float kWet = 2.2f;
    for (int k = 0; k < count; ++k) {
        // A comb can build a steady input up to 1 / (1 - 0.86), about 7 times, and eight together
        // to about 57; the small input gain makes up for that.
        const float in = hp_.highpass(bus.reverb[k]) * kInput;
        float l = 0, r = 0;
        for (std::size_t c = 0; c < left_combs_.size(); ++c) {
            l += left_combs_[c].tick(in, kFeedback, kDamp);
            r += right_combs_[c].tick(in, kFeedback, kDamp);
        }
        for (std::size_t a = 0; a < left_allpasses_.size(); ++a) {
            l = left_allpasses_[a].tick(l);
            r = right_allpasses_[a].tick(r);
        }
        bus.dry_l[k] += l * kWet;
        bus.dry_r[k] += r * kWet;
    }
}

}  // namespace vesk::synth
