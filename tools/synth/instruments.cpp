// The instruments: one voice class each, rendering one note at a time.
//
// Adding an instrument: write its class here (a VoiceOf<...> constructed
// from a Note, with a tick() that gives one stereo sample; dsp.h has the
// building blocks) and add one line for it to kInstruments at the bottom.
// A track plays it by naming it in song.cpp; the renderer finds it by that
// name. A new track for it is one name in Track and one lane in Lanes
// (song.h), and its entry in kTracks (song.cpp).

#include "instruments.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "dsp.h"

namespace vesk::synth {
namespace {

// A drum whose pitch falls as it rings. Phase, noise and decays move one step per call, so tick()
// must run once for each sample, in order; the index i only shapes the attack.
class Kick final : public VoiceOf<Kick> {
public:
    explicit Kick(const Note& n)
        : VoiceOf(n, 0.5f), noise_(n.seed), amp_(n.velocity * n.gain0), sweep_(26.0f), snap_(240.0f), body_(6.5f),
          click_(450.0f)
    {
    }
    void tick(std::int64_t i, float& l, float& r)
    {
        // With both decays at 1 the pitch is 44 + 125 + 260 = 429 Hz; as they die away it settles
        // at 44 Hz.
        const float f = 44.0f + 125.0f * sweep_.next() + 260.0f * snap_.next();
        // The pitch changes at each sample, so the phase is summed step by step; computing it as f
        // times elapsed time would make it jump.
        phase_ = wrap01(phase_ + f / kRate);
        const float body = sine01(phase_) * body_.next();
        const float click = noise_.next() * click_.next() * 0.3f;
        // Sample 0 is silent and sample 16 reaches full level, which keeps the onset from
        // clicking.
        const float attack = std::min(1.0f, float(i) / 16.0f);
        // The level is applied after saturation, so velocity and gain change the loudness but not
        // the amount of distortion.
        l = r = saturate(1.7f * (body + click)) * attack * amp_;
    }

private:
    Noise noise_;
    float amp_;
    Decay sweep_, snap_, body_, click_;
    float phase_ = 0;
};

// Two fixed sine tones, 182 and 331 Hz, under high-passed noise. The note's pitch is not read, and
// the three decays let each part fade at its own pace.
class Snare final : public VoiceOf<Snare> {
public:
    explicit Snare(const Note& n)
        : VoiceOf(n, 0.35f), noise_(n.seed), amp_(n.velocity * n.gain0), low_(24.0f, 0.55f), high_(32.0f, 0.3f),
          rattle_(15.0f, 0.9f)
    {
        hp_.set(1400.0f);
    }
    void tick(std::int64_t, float& l, float& r)
    {
        p1_ = wrap01(p1_ + 182.0f / kRate);
        p2_ = wrap01(p2_ + 331.0f / kRate);
        const float tone = sine01(p1_) * low_.next() + sine01(p2_) * high_.next();
        const float rattle = hp_.highpass(noise_.next()) * rattle_.next();
        l = r = saturate(1.3f * (tone + rattle)) * amp_;
    }

private:
    Noise noise_;
    OnePole hp_;
    float amp_;
    Decay low_, high_, rattle_;
    float p1_ = 0, p2_ = 0;
};

class Clap final : public VoiceOf<Clap> {
public:
    explicit Clap(const Note& n)
        : VoiceOf(n, 0.4f), noise_(n.seed), amp_(n.velocity * n.gain0 * 1.6f), burst_(190.0f), tail_(11.0f, 0.55f)
    {
        bp_.set(n.cutoff0, n.resonance);
    }
    void tick(std::int64_t i, float& l, float& r)
    {
        // Three quick bursts, then the room's tail.
        if (i == kBurst2 || i == kBurst3)
            burst_.value = 1.0f;
        float env = burst_.next();
        // tail_ is first advanced at kTail, so its decay begins there and not at the note's start.
        // Taking the larger of the two avoids a bump in level where burst and tail overlap.
        if (i >= kTail)
            env = std::max(env, tail_.next());
        bp_.tick(noise_.next());
        const float v = bp_.band * env * amp_;
        l = v * 0.95f;
        r = v;
    }

private:
    // Offsets in whole samples from the note's start, with the fraction dropped: at 44.1 kHz,
    // 0.011 s is 485.1 samples, so the second burst falls on sample 485.
    static constexpr std::int64_t kBurst2 = std::int64_t(0.011 * kSampleRate);
    static constexpr std::int64_t kBurst3 = std::int64_t(0.023 * kSampleRate);
    static constexpr std::int64_t kTail = std::int64_t(0.030 * kSampleRate);
    Noise noise_;
    Svf bp_;
    float amp_;
    Decay burst_, tail_;
};

class Hat final : public VoiceOf<Hat> {
public:
    // An open hat decays more slowly, so it also asks for a longer tail than a closed one; change
    // the two choices together, or the ring may be cut short.
    explicit Hat(const Note& n)
        : VoiceOf(n, n.open ? 0.5f : 0.14f), noise_(n.seed), amp_(n.velocity * n.gain0), decay_(n.open ? 7.5f : 55.0f)
    {
        hp_.set(n.cutoff0, n.resonance);
    }
    void tick(std::int64_t i, float& l, float& r)
    {
        // Six square waves at inharmonic ratios give the hat its metal.
        static constexpr float kMetal[6] = {205.3f, 304.4f, 369.6f, 522.7f, 540.0f, 800.0f};
        float metal = 0;
        for (int m = 0; m < 6; ++m) {
            // The factor 3.1 moves the whole set up while keeping its ratios: 205.3 becomes about
            // 636 Hz and 800 becomes 2480 Hz.
            phases_[m] = wrap01(phases_[m] + kMetal[m] * 3.1f / kRate);
            metal += phases_[m] < 0.5f ? 1.0f : -1.0f;
        }
        // The six squares sum to between -6 and 6, so the metal part stays within 0.42 beside the
        // noise at 0.6.
        hp_.tick(0.6f * noise_.next() + 0.07f * metal);
        const float v = hp_.high * decay_.next() * std::min(1.0f, float(i) / 8.0f) * amp_;
        l = v * 0.8f;
        r = v;
    }

private:
    Noise noise_;
    Svf hp_;
    float amp_;
    Decay decay_;
    float phases_[6] = {};
};

class Bass final : public VoiceOf<Bass> {
public:
    // Velocity is folded into both ends of the gain ramp. The cutoff is ramped as a logarithm and
    // turned back with exp() in tick(), so it moves evenly in octaves: halfway from 200 to 800 Hz
    // it is at 400, not 500.
    explicit Bass(const Note& n)
        : VoiceOf(n, 0.12f), dt_(midi_to_hz(n.pitch) / kRate),
          gain_(n.gain0 * n.velocity, n.gain1 * n.velocity, n.end - n.start),
          log_cutoff_(std::log(n.cutoff0), std::log(n.cutoff1), n.end - n.start), resonance_(n.resonance),
          env_(0.003f, n.end - n.start, 0.03f), body_(6.0f)
    {
        // A fixed offset for the second saw, so each bass note begins with the same blend of the
        // two.
        b_.phase = 0.31f;
    }
    void tick(std::int64_t i, float& l, float& r)
    {
        // The filter is retuned once per control block to save the exponentials. Since i counts
        // from the note's start, i = 0 always qualifies, and the filter is set before its first
        // tick.
        if (i % kControlBlock == 0) {
            const float t = float(i) / kRate;
            // The cutoff opens at 3.5 times its ramped value and closes quickly: after 0.1 s the
            // factor is about 1.6.
            lp_.set(std::exp(log_cutoff_.at(i)) * (1.0f + 2.5f * std::exp(-t * 14.0f)), resonance_);
        }
        // Read before a_.tick() moves the phase on, so the sine stays locked to the first saw, at
        // the same pitch.
        const float sub = sine01(a_.phase);
        const float osc = 0.5f * a_.tick(dt_) + 0.5f * b_.tick(dt_ * 1.006f) + 0.6f * sub;
        lp_.tick(osc);
        // The body decay only takes the level from 1 down towards 0.78, so a long note keeps
        // sounding until its envelope releases it.
        const float env = env_.next(i) * (0.78f + 0.22f * body_.next());
        l = r = saturate(1.4f * lp_.low) * env * gain_.at(i);
    }

private:
    float dt_;
    NoteRamp gain_, log_cutoff_;
    float resonance_;
    Envelope env_;
    Decay body_;
    Saw a_, b_;
    Svf lp_;
};

class Pad final : public VoiceOf<Pad> {
public:
    explicit Pad(const Note& n)
        : VoiceOf(n, 1.6f), start_(n.start),
          gain_(n.gain0 * n.velocity * 0.3f, n.gain1 * n.velocity * 0.3f, n.end - n.start),
          log_cutoff_(std::log(n.cutoff0), std::log(n.cutoff1), n.end - n.start), resonance_(n.resonance),
          env_(0.45f, n.end - n.start, 0.4f)
    {
        static constexpr float kDetune[3] = {-0.11f, 0.0f, 0.12f};  // semitones
        static constexpr float kPan[3] = {-0.8f, 0.0f, 0.8f};
        const float f = midi_to_hz(n.pitch);
        // The starting phases come from the note's seed, so the same note sounds the same on every
        // run, while notes with other seeds start differently.
        Noise start_phase(n.seed);
        for (int s = 0; s < 3; ++s) {
            saws_[s].phase = 0.5f + 0.5f * start_phase.next();
            // Detuning is a ratio of 2^(semitones/12): for a 440 Hz note the outer saws run at
            // about 437.2 and 443.1 Hz, and the panning puts the lower one on the left.
            dts_[s] = f * std::pow(2.0f, kDetune[s] / 12.0f) / kRate;
            pan_gains(kPan[s], pl_[s], pr_[s]);
        }
        hp_l_.set(120.0f);
        hp_r_.set(120.0f);
    }
    void tick(std::int64_t i, float& l, float& r)
    {
        if (i % kControlBlock == 0) {
            // A slow sweep shared by all pad notes, tied to the piece's clock.
            const double seconds = double(start_ + i) / kSampleRate;
            // The wobble stays between 0.88 and 1.12 and repeats about every 4.8 s. Using start_ +
            // i rather than i keeps the notes of a chord in step even if they start apart.
            const float wobble = 1.0f + 0.12f * float(std::sin(2.0 * kPi * 0.21 * seconds));
            const float cutoff = std::exp(log_cutoff_.at(i)) * wobble;
            lp_l_.set(cutoff, resonance_);
            lp_r_.set(cutoff, resonance_);
        }
        float sl = 0, sr = 0;
        for (int s = 0; s < 3; ++s) {
            const float v = saws_[s].tick(dts_[s]);
            sl += v * pl_[s];
            sr += v * pr_[s];
        }
        lp_l_.tick(hp_l_.highpass(sl));
        lp_r_.tick(hp_r_.highpass(sr));
        const float env = env_.next(i) * gain_.at(i);
        l = lp_l_.low * env;
        r = lp_r_.low * env;
    }

private:
    std::int64_t start_;
    NoteRamp gain_, log_cutoff_;
    float resonance_;
    Envelope env_;
    Saw saws_[3];
    float dts_[3], pl_[3], pr_[3];
    Svf lp_l_, lp_r_;
    OnePole hp_l_, hp_r_;
};

class Arp final : public VoiceOf<Arp> {
public:
    explicit Arp(const Note& n)
        : VoiceOf(n, 0.15f), dt_(midi_to_hz(n.pitch) / kRate), cutoff_(n.cutoff0), resonance_(n.resonance),
          amp_(n.gain0 * n.velocity * 0.7f), env_(0.002f, n.end - n.start, 0.04f), pluck_(7.0f)
    {
        pan_gains(n.pan, pl_, pr_);
    }
    void tick(std::int64_t i, float& l, float& r)
    {
        if (i % kControlBlock == 0) {
            const float t = float(i) / kRate;
            // The cutoff starts at four times cutoff_ and falls back towards it; this brief
            // opening gives the pluck its bright edge.
            lp_.set(cutoff_ * (1.0f + 3.0f * std::exp(-t * 28.0f)), resonance_);
        }
        lp_.tick(0.6f * sq_.tick(dt_) + 0.4f * saw_.tick(dt_ * 1.003f));
        // The pluck decay multiplies the whole level with no floor, so a held note still dies
        // away, unlike the bass.
        const float v = lp_.low * env_.next(i) * pluck_.next() * amp_;
        l = v * pl_;
        r = v * pr_;
    }

private:
    float dt_, cutoff_, resonance_, amp_;
    Envelope env_;
    Decay pluck_;
    Square sq_;
    Saw saw_;
    Svf lp_;
    float pl_ = 1, pr_ = 1;
};

class Lead final : public VoiceOf<Lead> {
public:
    explicit Lead(const Note& n)
        : VoiceOf(n, 0.4f), dt_(midi_to_hz(n.pitch) / kRate), cutoff_(n.cutoff0), resonance_(n.resonance),
          amp_(n.gain0 * n.velocity * 0.5f), env_(0.008f, n.end - n.start, 0.12f), body_(4.0f)
    {
        b_.phase = 0.5f;
    }
    void tick(std::int64_t i, float& l, float& r)
    {
        const float t = float(i) / kRate;
        if (i % kControlBlock == 0) {
            const float cutoff = cutoff_ * (1.0f + 1.2f * std::exp(-t * 9.0f));
            lp_l_.set(cutoff, resonance_);
            lp_r_.set(cutoff, resonance_);
        }
        // Vibrato of up to 0.14 semitone, fading in after a quarter second
        // (2^(x/12) taken as 1 + x ln2/12, exact enough for so small an x).
        vibrato_ = wrap01(vibrato_ + 5.2f / kRate);
        // Depth is 0 until 0.22 s, 0.07 semitone at 0.37 s and the full 0.14 from 0.52 s on, so
        // short notes stay straight.
        const float depth = 0.14f * std::clamp((t - 0.22f) / 0.3f, 0.0f, 1.0f);
        const float bend = 1.0f + depth * sine01(vibrato_) * 0.05776f;
        // Ticked once and shared by both sides, which keeps the lower octave centred; a second
        // tick per sample would double its pitch.
        const float s = 0.3f * sub_.tick(0.5f * dt_ * bend);
        // The left saw is 0.35% sharp and the right one 0.35% flat: at 440 Hz they lie about 3 Hz
        // apart, which widens the sound.
        lp_l_.tick(a_.tick(dt_ * bend * 1.0035f) + s);
        lp_r_.tick(b_.tick(dt_ * bend * 0.9965f) + s);
        const float g = env_.next(i) * (0.8f + 0.2f * body_.next()) * amp_;
        l = lp_l_.low * g;
        r = lp_r_.low * g;
    }

private:
    float dt_, cutoff_, resonance_, amp_;
    Envelope env_;
    Decay body_;
    Saw a_, b_;
    Square sub_;
    Svf lp_l_, lp_r_;
    float vibrato_ = 0;
};

class Crash final : public VoiceOf<Crash> {
public:
    // The seed is altered for the right side so that the two channels carry different noise, yet
    // both repeat exactly for the same note. The level comes from gain0, given to ring_; velocity
    // is not read.
    explicit Crash(const Note& n)
        : VoiceOf(n, 2.2f), nl_(n.seed), nr_(n.seed ^ 0x5bd1e995u), ring_(3.2f, n.gain0), hit_(30.0f)
    {
        hl_.set(4500.0f, 0.1f);
        hr_.set(4700.0f, 0.1f);
    }
    void tick(std::int64_t, float& l, float& r)
    {
        hl_.tick(nl_.next());
        hr_.tick(nr_.next());
        const float env = ring_.next() * (0.7f + 0.3f * hit_.next());
        l = hl_.high * env;
        r = hr_.high * env;
    }

private:
    Noise nl_, nr_;
    Decay ring_, hit_;
    Svf hl_, hr_;
};

// Filtered noise swelling over a whole section; gain moves in dB and the
// band's centre exponentially, so both change evenly from bar to bar.
class Wash final : public VoiceOf<Wash> {
public:
    explicit Wash(const Note& n)
        : VoiceOf(n, 0.4f), nl_(n.seed), nr_(n.seed ^ 0x5bd1e995u), gain_db_(n.gain_db0, n.gain_db1, n.end - n.start),
          log_cutoff_(std::log(n.cutoff0), std::log(n.cutoff1), n.end - n.start), resonance_(n.resonance),
          env_(0.5f, n.end - n.start, 0.15f)
    {
    }
    void tick(std::int64_t i, float& l, float& r)
    {
        if (i % kControlBlock == 0) {
            const float cutoff = std::exp(log_cutoff_.at(i));
            bl_.set(cutoff, resonance_);
            br_.set(cutoff * 1.05f, resonance_);
            // The decibel value is converted once per control block and held between, while env_
            // still moves at every sample. The first conversion, at i = 0, replaces the initial 0
            // before any sound is made.
            gain_ = db_to_gain(gain_db_.at(i));
        }
        bl_.tick(nl_.next());
        br_.tick(nr_.next());
        const float env = env_.next(i) * gain_;
        l = bl_.band * env;
        r = br_.band * env;
    }

private:
    Noise nl_, nr_;
    NoteRamp gain_db_, log_cutoff_;
    float resonance_;
    Envelope env_;
    Svf bl_, br_;
    float gain_ = 0;
};

// Gives each voice class a plain function with the one signature MakeVoice points to, so classes
// with no common constructor can share a table.
template <class V>
std::unique_ptr<Voice> play(const Note& n)
{
    return std::make_unique<V>(n);
}

struct NamedInstrument {
    std::string_view name;
    MakeVoice make;
};

constexpr NamedInstrument kInstruments[] = {
    {"kick", play<Kick>}, {"snare", play<Snare>}, {"clap", play<Clap>}, {"hat", play<Hat>},     {"bass", play<Bass>},
    {"pad", play<Pad>},   {"arp", play<Arp>},     {"lead", play<Lead>}, {"crash", play<Crash>}, {"wash", play<Wash>},
};

}  // namespace

// Compares names exactly, and the first match wins. The scheduler looks up its instruments once
// when it is built, so an unknown name stops the render before any block is played, and the search
// costs nothing per note.
MakeVoice instrument(std::string_view name)
{
    for (const NamedInstrument& i : kInstruments) {
        if (i.name == name)
            return i.make;
    }
    throw std::logic_error("no instrument called \"" + std::string(name) + "\"");
}

}  // namespace vesk::synth
