#pragma once
// The effects of the mixing desk: the kick's side-chain, the echo and the
// reverb. Each works on the whole mix a block at a time (mixer.h).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "dsp.h"
#include "mixer.h"
#include "score.h"

namespace vesk::synth {

// The kick's side-chain: 1 just after each kick, falling back to 0.
class Pump {
public:
    explicit Pump(const std::vector<Note>& kicks);
    // Writes the side-chain envelope of samples [block_start, block_start +
    // count) to `out`. Blocks come in order.
    void fill(std::int64_t block_start, int count, float* out);

private:
    const std::vector<Note>& kicks_;
    std::vector<float> shape_;
    std::size_t first_ = 0;
};

// Ping-pong echo of a dotted eighth (three steps), darker at every repeat:
// takes the bus's echo send, adds to its dry mix and its reverb send.
class Echo {
public:
    Echo();
    void process(Bus& bus, int count);

private:
    std::vector<float> left_, right_;
    std::size_t pos_ = 0;
    OnePole lp_l_, lp_r_, hp_l_, hp_r_;
};

// Schroeder-Moorer reverb: eight damped comb filters and four all-pass
// filters a side, the right side's delays a little longer than the left's.
// Takes the bus's reverb send, adds to its dry mix.
struct Comb {
    std::vector<float> line;
    std::size_t pos = 0;
    float store = 0;
    explicit Comb(std::size_t n) : line(n, 0.0f) {}
    float tick(float in, float feedback, float damp)
    {
        const float y = line[pos];
        store = y * (1.0f - damp) + store * damp;
        line[pos] = in + store * feedback;
        if (++pos == line.size())
            pos = 0;
        return y;
    }
};

struct Allpass {
    std::vector<float> line;
    std::size_t pos = 0;
    explicit Allpass(std::size_t n) : line(n, 0.0f) {}
    float tick(float in)
    {
        const float b = line[pos];
        line[pos] = in + b * 0.5f;
        if (++pos == line.size())
            pos = 0;
        return b - in;
    }
};

class Reverb {
public:
    Reverb();
    void process(Bus& bus, int count);

private:
    std::vector<Comb> left_combs_, right_combs_;
    std::vector<Allpass> left_allpasses_, right_allpasses_;
    OnePole hp_;
};

}  // namespace vesk::synth
