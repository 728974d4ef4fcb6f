// The renderer: plays the score through the instruments, the mixing desk,
// the effects and the mastering, a block at a time.
//
// The voices are rendered on two threads, the tracks split between them
// (each track's thread in song.cpp) so that each has about half the work;
// every track always goes to the same bus, and the two buses are summed in a
// fixed order, so the result does not depend on the threads' timing.

#include "synth.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "effects.h"
#include "instruments.h"
#include "master.h"
#include "mixer.h"
#include "score.h"
#include "song.h"
#include "tempo.h"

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
