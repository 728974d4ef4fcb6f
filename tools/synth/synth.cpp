#include "synth.h"
#include "dsp.h"
#include "score.h"
#include "song.h"
#include "tempo.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace vesk::synth {
namespace {

// ---------------------------------------------------------------------------
// The mixing desk works through the piece a block at a time.

constexpr int kBlock = 4096;

struct Bus {
    float dry_l[kBlock];
    float dry_r[kBlock];
    float reverb[kBlock];   // mono reverb send
    float delay[kBlock];    // mono echo send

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
    const float* pump;   // side-chain envelope of the block, 0..1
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

// A sounding note. `render` produces `count` samples of its life starting at
// `from` (samples since the note's start) into block positions from `offset`.
// A voice sounds on for `tail_seconds` after its note ends, by when its
// release or decay has fallen some 30 dB or more; its last few milliseconds
// fade to zero so that ending it makes no click.
class Voice {
public:
    Voice(const Note& n, int track, float tail_seconds)
        : start(n.start),
          end(std::min(n.end + std::int64_t(tail_seconds * kRate), kTotalFrames)),
          track(track)
    {
    }
    virtual ~Voice() = default;
    virtual void render(std::int64_t from, int offset, int count, Strip& out) = 0;

    std::int64_t start;
    std::int64_t end;   // one past the last sample
    int track;
};

constexpr std::int64_t kDeclick = 256;   // samples (5.8 ms)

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

// ---------------------------------------------------------------------------
// Instruments

class Kick final : public VoiceOf<Kick> {
public:
    explicit Kick(const Note& n)
        : VoiceOf(n, kKick, 0.5f), noise_(n.seed), amp_(n.velocity * n.gain0),
          sweep_(26.0f), snap_(240.0f), body_(6.5f), click_(450.0f)
    {
    }
    void tick(std::int64_t i, float& l, float& r)
    {
        const float f = 44.0f + 125.0f * sweep_.next() + 260.0f * snap_.next();
        phase_ = wrap01(phase_ + f / kRate);
        const float body = sine01(phase_) * body_.next();
        const float click = noise_.next() * click_.next() * 0.3f;
        const float attack = std::min(1.0f, float(i) / 16.0f);
        l = r = saturate(1.7f * (body + click)) * attack * amp_;
    }

private:
    Noise noise_;
    float amp_;
    Decay sweep_, snap_, body_, click_;
    float phase_ = 0;
};

class Snare final : public VoiceOf<Snare> {
public:
    explicit Snare(const Note& n)
        : VoiceOf(n, kSnare, 0.35f), noise_(n.seed), amp_(n.velocity * n.gain0),
          low_(24.0f, 0.55f), high_(32.0f, 0.3f), rattle_(15.0f, 0.9f)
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
        : VoiceOf(n, kClap, 0.4f), noise_(n.seed), amp_(n.velocity * n.gain0 * 1.6f),
          burst_(190.0f), tail_(11.0f, 0.55f)
    {
        bp_.set(n.cutoff0, n.resonance);
    }
    void tick(std::int64_t i, float& l, float& r)
    {
        // Three quick bursts, then the room's tail.
        if (i == kBurst2 || i == kBurst3)
            burst_.value = 1.0f;
        float env = burst_.next();
        if (i >= kTail)
            env = std::max(env, tail_.next());
        bp_.tick(noise_.next());
        const float v = bp_.band * env * amp_;
        l = v * 0.95f;
        r = v;
    }

private:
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
    explicit Hat(const Note& n)
        : VoiceOf(n, kHat, n.open ? 0.5f : 0.14f), noise_(n.seed), amp_(n.velocity * n.gain0),
          decay_(n.open ? 7.5f : 55.0f)
    {
        hp_.set(n.cutoff0, n.resonance);
    }
    void tick(std::int64_t i, float& l, float& r)
    {
        // Six square waves at inharmonic ratios give the hat its metal.
        static constexpr float kMetal[6] = {205.3f, 304.4f, 369.6f, 522.7f, 540.0f, 800.0f};
        float metal = 0;
        for (int m = 0; m < 6; ++m) {
            phases_[m] = wrap01(phases_[m] + kMetal[m] * 3.1f / kRate);
            metal += phases_[m] < 0.5f ? 1.0f : -1.0f;
        }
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
    explicit Bass(const Note& n)
        : VoiceOf(n, kBass, 0.12f), dt_(midi_to_hz(n.pitch) / kRate),
          gain_(n.gain0 * n.velocity, n.gain1 * n.velocity, n.end - n.start),
          log_cutoff_(std::log(n.cutoff0), std::log(n.cutoff1), n.end - n.start), resonance_(n.resonance),
          env_(0.003f, n.end - n.start, 0.03f), body_(6.0f)
    {
        b_.phase = 0.31f;
    }
    void tick(std::int64_t i, float& l, float& r)
    {
        if (i % kControlBlock == 0) {
            const float t = float(i) / kRate;
            lp_.set(std::exp(log_cutoff_.at(i)) * (1.0f + 2.5f * std::exp(-t * 14.0f)), resonance_);
        }
        const float sub = sine01(a_.phase);
        const float osc = 0.5f * a_.tick(dt_) + 0.5f * b_.tick(dt_ * 1.006f) + 0.6f * sub;
        lp_.tick(osc);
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
        : VoiceOf(n, kPad, 1.6f), start_(n.start),
          gain_(n.gain0 * n.velocity * 0.3f, n.gain1 * n.velocity * 0.3f, n.end - n.start),
          log_cutoff_(std::log(n.cutoff0), std::log(n.cutoff1), n.end - n.start), resonance_(n.resonance),
          env_(0.45f, n.end - n.start, 0.4f)
    {
        static constexpr float kDetune[3] = {-0.11f, 0.0f, 0.12f};   // semitones
        static constexpr float kPan[3] = {-0.8f, 0.0f, 0.8f};
        const float f = midi_to_hz(n.pitch);
        Noise start_phase(n.seed);
        for (int s = 0; s < 3; ++s) {
            saws_[s].phase = 0.5f + 0.5f * start_phase.next();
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
        : VoiceOf(n, kArp, 0.15f), dt_(midi_to_hz(n.pitch) / kRate), cutoff_(n.cutoff0),
          resonance_(n.resonance), amp_(n.gain0 * n.velocity * 0.7f),
          env_(0.002f, n.end - n.start, 0.04f), pluck_(7.0f)
    {
        pan_gains(n.pan, pl_, pr_);
    }
    void tick(std::int64_t i, float& l, float& r)
    {
        if (i % kControlBlock == 0) {
            const float t = float(i) / kRate;
            lp_.set(cutoff_ * (1.0f + 3.0f * std::exp(-t * 28.0f)), resonance_);
        }
        lp_.tick(0.6f * sq_.tick(dt_) + 0.4f * saw_.tick(dt_ * 1.003f));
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
        : VoiceOf(n, kLead, 0.4f), dt_(midi_to_hz(n.pitch) / kRate), cutoff_(n.cutoff0),
          resonance_(n.resonance), amp_(n.gain0 * n.velocity * 0.5f),
          env_(0.008f, n.end - n.start, 0.12f), body_(4.0f)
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
        const float depth = 0.14f * std::clamp((t - 0.22f) / 0.3f, 0.0f, 1.0f);
        const float bend = 1.0f + depth * sine01(vibrato_) * 0.05776f;
        const float s = 0.3f * sub_.tick(0.5f * dt_ * bend);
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
    explicit Crash(const Note& n)
        : VoiceOf(n, kNoise, 2.2f), nl_(n.seed), nr_(n.seed ^ 0x5bd1e995u),
          ring_(3.2f, n.gain0), hit_(30.0f)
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
        : VoiceOf(n, kNoise, 0.4f), nl_(n.seed), nr_(n.seed ^ 0x5bd1e995u),
          gain_db_(n.gain_db0, n.gain_db1, n.end - n.start),
          log_cutoff_(std::log(n.cutoff0), std::log(n.cutoff1), n.end - n.start),
          resonance_(n.resonance), env_(0.5f, n.end - n.start, 0.15f)
    {
    }
    void tick(std::int64_t i, float& l, float& r)
    {
        if (i % kControlBlock == 0) {
            const float cutoff = std::exp(log_cutoff_.at(i));
            bl_.set(cutoff, resonance_);
            br_.set(cutoff * 1.05f, resonance_);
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

std::unique_ptr<Voice> make_voice(int track, const Note& n)
{
    switch (track) {
    case kKick: return std::make_unique<Kick>(n);
    case kSnare: return std::make_unique<Snare>(n);
    case kClap: return std::make_unique<Clap>(n);
    case kHat: return std::make_unique<Hat>(n);
    case kBass: return std::make_unique<Bass>(n);
    case kPad: return std::make_unique<Pad>(n);
    case kArp: return std::make_unique<Arp>(n);
    case kLead: return std::make_unique<Lead>(n);
    default:
        if (n.crash)
            return std::make_unique<Crash>(n);
        return std::make_unique<Wash>(n);
    }
}

// ---------------------------------------------------------------------------
// Effects

// The kick's side-chain: 1 just after each kick, falling back to 0.
class Pump {
public:
    explicit Pump(const std::vector<Note>& kicks) : kicks_(kicks)
    {
        shape_.resize(std::size_t(0.5f * kRate));
        Decay fall(1.0f / 0.09f);
        const std::size_t rise = std::size_t(0.004f * kRate);
        for (std::size_t i = 0; i < shape_.size(); ++i)
            shape_[i] = i < rise ? float(i) / float(rise) : fall.next();
    }
    void fill(std::int64_t block_start, int count, float* out)
    {
        std::fill(out, out + count, 0.0f);
        const std::int64_t block_end = block_start + count;
        const std::int64_t reach = std::int64_t(shape_.size());
        while (first_ < kicks_.size() && kicks_[first_].start + reach <= block_start)
            ++first_;
        for (std::size_t k = first_; k < kicks_.size() && kicks_[k].start < block_end; ++k) {
            const Note& kick = kicks_[k];
            const std::int64_t from = std::max(block_start, kick.start);
            const std::int64_t to = std::min(block_end, kick.start + reach);
            for (std::int64_t n = from; n < to; ++n) {
                const float p = shape_[std::size_t(n - kick.start)] * kick.velocity;
                float& slot = out[n - block_start];
                slot = std::max(slot, p);
            }
        }
    }

private:
    const std::vector<Note>& kicks_;
    std::vector<float> shape_;
    std::size_t first_ = 0;
};

// Ping-pong echo of a dotted eighth (three steps), darker at every repeat.
class Echo {
public:
    Echo() : left_(std::size_t(step_start(3)), 0.0f), right_(left_.size(), 0.0f)
    {
        lp_l_.set(3200.0f);
        lp_r_.set(3200.0f);
        hp_l_.set(250.0f);
        hp_r_.set(250.0f);
    }
    void process(Bus& bus, int count)
    {
        constexpr float kFeedback = 0.42f;
        constexpr float kWet = 0.8f;
        for (int k = 0; k < count; ++k) {
            const float yl = left_[pos_];
            const float yr = right_[pos_];
            left_[pos_] = bus.delay[k] + kFeedback * hp_l_.highpass(lp_l_.lowpass(yr));
            right_[pos_] = kFeedback * hp_r_.highpass(lp_r_.lowpass(yl));
            bus.dry_l[k] += yl * kWet;
            bus.dry_r[k] += yr * kWet;
            bus.reverb[k] += (yl + yr) * 0.15f;
            if (++pos_ == left_.size())
                pos_ = 0;
        }
    }

private:
    std::vector<float> left_, right_;
    std::size_t pos_ = 0;
    OnePole lp_l_, lp_r_, hp_l_, hp_r_;
};

// Schroeder-Moorer reverb: eight damped comb filters and four all-pass
// filters a side, the right side's delays a little longer than the left's.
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
    Reverb()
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
    void process(Bus& bus, int count)
    {
        constexpr float kFeedback = 0.86f;
        constexpr float kDamp = 0.3f;
        constexpr float kInput = 0.015f;
        constexpr float kWet = 2.2f;
        for (int k = 0; k < count; ++k) {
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

private:
    std::vector<Comb> left_combs_, right_combs_;
    std::vector<Allpass> left_allpasses_, right_allpasses_;
    OnePole hp_;
};

// Runs a job on a second thread whenever asked, one run at a time.
class Helper {
public:
    explicit Helper(std::function<void()> job) : job_(std::move(job)), thread_([this] { loop(); }) {}
    ~Helper()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;

    void start()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++asked_;
        }
        wake_.notify_all();
    }
    void wait()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return done_ == asked_; });
    }

private:
    void loop()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return quit_ || done_ < asked_; });
            if (done_ == asked_)
                return;
            lock.unlock();
            job_();
            lock.lock();
            ++done_;
            wake_.notify_all();
        }
    }

    std::function<void()> job_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::uint64_t asked_ = 0, done_ = 0;
    bool quit_ = false;
    std::thread thread_;   // last: starts once everything above exists
};

// ---------------------------------------------------------------------------
// Mastering: DC removal, a fixed level, a look-ahead peak limiter, the
// closing fade, and rounding to 16 bits.

constexpr float kLevel = 0.62f;   // mix to output: about -11 dBFS RMS where the beat plays
constexpr float kCeiling = 0.891f;   // -1 dBFS
constexpr int kLookahead = 96;       // samples (2.2 ms)

struct Stereo {
    float l = 0, r = 0;
};

class Master {
public:
    explicit Master(std::vector<std::int16_t>& out)
        : out_(out), recover_(1.0f - std::exp(-1.0f / (0.12f * kRate)))
    {
    }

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
    static constexpr std::int64_t kRing = 128;   // at least kLookahead

    static std::size_t slot(std::int64_t i) { return std::size_t(i % kRing); }

    void accept(float l, float r)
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

}  // namespace

std::int64_t frame_count()
{
    return kTotalFrames;
}

std::vector<std::int16_t> render()
{
    const Score score = build_score();

    // Every note of every track, in order of start; ties keep track order.
    struct Start {
        std::int64_t at;
        int track;
        std::size_t index;
    };
    std::vector<Start> starts;
    for (int t = 0; t < kTrackCount; ++t) {
        for (std::size_t i = 0; i < score.tracks[t].size(); ++i)
            starts.push_back({score.tracks[t][i].start, t, i});
    }
    std::stable_sort(starts.begin(), starts.end(),
                     [](const Start& a, const Start& b) { return a.at < b.at; });

    std::vector<std::int16_t> out(std::size_t(kTotalFrames) * kChannels);
    Bus buses[2];
    float pump_block[kBlock];
    Pump pump(score.tracks[kSideChainTrack]);
    Echo echo;
    Reverb reverb;
    Master master(out);
    std::vector<std::unique_ptr<Voice>> voices[2];
    std::size_t next_start = 0;
    std::int64_t block = 0;
    int count = 0;

    // Renders thread `t`'s voices for the current block into its bus.
    auto play = [&](int t) {
        Bus& bus = buses[t];
        bus.clear(count);
        for (const std::unique_ptr<Voice>& v : voices[t]) {
            const std::int64_t from = std::max(block, v->start);
            const std::int64_t to = std::min(block + count, v->end);
            if (from >= to)
                continue;
            Strip strip{bus, pump_block, kTracks[v->track].channel};
            v->render(from - v->start, int(from - block), int(to - from), strip);
        }
        auto finished = [&](const std::unique_ptr<Voice>& v) { return v->end <= block + count; };
        voices[t].erase(std::remove_if(voices[t].begin(), voices[t].end(), finished), voices[t].end());
    };
    Helper helper([&] { play(1); });

    for (; block < kTotalFrames; block += kBlock) {
        count = int(std::min<std::int64_t>(kBlock, kTotalFrames - block));
        pump.fill(block, count, pump_block);
        while (next_start < starts.size() && starts[next_start].at < block + count) {
            const Start& s = starts[next_start++];
            voices[kTracks[s.track].thread].push_back(make_voice(s.track, score.tracks[s.track][s.index]));
        }
        helper.start();
        play(0);
        helper.wait();

        Bus& bus = buses[0];
        bus.add(buses[1], count);
        echo.process(bus, count);
        reverb.process(bus, count);
        for (int k = 0; k < count; ++k)
            master.push(bus.dry_l[k], bus.dry_r[k]);
    }
    master.finish();
    return out;
}

}  // namespace vesk::synth
