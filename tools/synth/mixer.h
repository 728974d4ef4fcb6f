#pragma once
// The mixing desk: the buses every voice and effect adds into, and the
// channel strip between a voice and a bus.

#include <algorithm>

#include "song.h"

namespace vesk::synth {

// The desk works through the piece a block of samples at a time.
constexpr int kBlock = 4096;

struct Bus {
    float dry_l[kBlock];
    float dry_r[kBlock];
    float reverb[kBlock];  // mono reverb send
    float delay[kBlock];   // mono echo send

    void clear(int count)
    {
        std::fill(dry_l, dry_l + count, 0.0f);
        std::fill(dry_r, dry_r + count, 0.0f);
        std::fill(reverb, reverb + count, 0.0f);
        std::fill(delay, delay + count, 0.0f);
    }
    void add(const Bus& other, int count)
    {
        for (int k = 0; k < count; ++k) {
            dry_l[k] += other.dry_l[k];
            dry_r[k] += other.dry_r[k];
            reverb[k] += other.reverb[k];
            delay[k] += other.delay[k];
        }
    }
};

// One track's channel: applies the side-chain and feeds the sends.
struct Strip {
    Bus& bus;
    const float* pump;  // side-chain envelope of the block, 0..1
    Channel channel;

    void add(int k, float l, float r)
    {
        const float g = 1.0f - channel.duck * pump[k];
        l *= g;
        r *= g;
        bus.dry_l[k] += l;
        bus.dry_r[k] += r;
        bus.reverb[k] += (l + r) * channel.reverb;
        bus.delay[k] += 0.5f * (l + r) * channel.delay;
    }
};

}  // namespace vesk::synth
