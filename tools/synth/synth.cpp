#include "synth.h"
#include "dsp.h"
#include "effects.h"
#include "instruments.h"
#include "mixer.h"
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

    // The instrument of each track, and the crashes' own.
    MakeVoice makers[kTrackCount];
    for (int t = 0; t < kTrackCount; ++t)
        makers[t] = instrument(kTracks[t].instrument);
    const MakeVoice make_crash = instrument(kCrashInstrument);

    // The sounding voices of each thread, in order of start, each with its
    // track's channel.
    struct Sounding {
        std::unique_ptr<Voice> voice;
        const Channel* channel;
    };
    std::vector<Sounding> voices[2];
    std::size_t next_start = 0;
    std::int64_t block = 0;
    int count = 0;

    // Renders thread `t`'s voices for the current block into its bus.
    auto play = [&](int t) {
        Bus& bus = buses[t];
        bus.clear(count);
        for (const Sounding& sounding : voices[t]) {
            Voice* v = sounding.voice.get();
            const std::int64_t from = std::max(block, v->start);
            const std::int64_t to = std::min(block + count, v->end);
            if (from >= to)
                continue;
            Strip strip{bus, pump_block, *sounding.channel};
            v->render(from - v->start, int(from - block), int(to - from), strip);
        }
        auto finished = [&](const Sounding& v) { return v.voice->end <= block + count; };
        voices[t].erase(std::remove_if(voices[t].begin(), voices[t].end(), finished), voices[t].end());
    };
    Helper helper([&] { play(1); });

    for (; block < kTotalFrames; block += kBlock) {
        count = int(std::min<std::int64_t>(kBlock, kTotalFrames - block));
        pump.fill(block, count, pump_block);
        while (next_start < starts.size() && starts[next_start].at < block + count) {
            const Start& s = starts[next_start++];
            const Note& note = score.tracks[s.track][s.index];
            const MakeVoice make = note.crash ? make_crash : makers[s.track];
            voices[kTracks[s.track].thread].push_back({make(note), &kTracks[s.track].channel});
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
