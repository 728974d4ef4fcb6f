#pragma once
// What every instrument is: a voice that renders one note.

#include <algorithm>
#include <cstdint>

#include "dsp.h"
#include "mixer.h"
#include "score.h"
#include "tempo.h"

namespace vesk::synth {

// A sounding note. `render` produces `count` samples of its life starting at
// `from` (samples since the note's start) into block positions from `offset`.
// A voice sounds on for `tail_seconds` after its note ends, by when its
// release or decay has fallen some 30 dB or more; its last few milliseconds
// fade to zero so that ending it makes no click.
class Voice {
public:
    Voice(const Note& n, float tail_seconds)
        : start(n.start), end(std::min(n.end + std::int64_t(tail_seconds * kRate), kTotalFrames))
    {
    }
    virtual ~Voice() = default;
    virtual void render(std::int64_t from, int offset, int count, Strip& out) = 0;

    std::int64_t start;
    std::int64_t end;  // one past the last sample
};

constexpr std::int64_t kDeclick = 256;  // samples (5.8 ms)

template <class Derived>
class VoiceOf : public Voice {
public:
    using Voice::Voice;
    void render(std::int64_t from, int offset, int count, Strip& out) override
    {
        Derived& self = static_cast<Derived&>(*this);
        const std::int64_t length = end - start;
        for (int k = 0; k < count; ++k) {
            float l, r;
            self.tick(from + k, l, r);
            const std::int64_t left = length - (from + k);
            if (left < kDeclick) {
                const float fade = float(left) / float(kDeclick);
                l *= fade;
                r *= fade;
            }
            out.add(offset + k, l, r);
        }
    }
};

}  // namespace vesk::synth
