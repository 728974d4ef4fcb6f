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
    std::thread thread_;  // last: starts once everything above exists
};

// The sounding voices of one thread, in order of start, each with its
// track's channel.
struct Sounding {
    std::unique_ptr<Voice> voice;
    const Channel* channel;
};
using Voices = std::vector<Sounding>;

// Starts the voices of the score's notes, block by block, in order of start
// (ties keep track order), each on its track's thread.
class VoiceScheduler {
public:
    explicit VoiceScheduler(const Score& score) : score_(score)
    {
        for (int t = 0; t < kTrackCount; ++t) {
            for (std::size_t i = 0; i < score.tracks[t].size(); ++i)
                starts_.push_back({score.tracks[t][i].start, t, i});
        }
        std::stable_sort(starts_.begin(), starts_.end(), [](const Start& a, const Start& b) { return a.at < b.at; });
        for (int t = 0; t < kTrackCount; ++t)
            makers_[t] = instrument(kTracks[t].instrument);
    }

    // Starts every voice not yet started whose note begins before `end`.
    void start_before(std::int64_t end, Voices (&voices)[2])
    {
        while (next_ < starts_.size() && starts_[next_].at < end) {
            const Start& s = starts_[next_++];
            const Note& note = score_.tracks[s.track][s.index];
            const MakeVoice make = note.crash ? make_crash_ : makers_[s.track];
            voices[kTracks[s.track].thread].push_back({make(note), &kTracks[s.track].channel});
        }
    }

private:
    struct Start {
        std::int64_t at;
        int track;
        std::size_t index;
    };

    const Score& score_;
    std::vector<Start> starts_;
    std::size_t next_ = 0;
    MakeVoice makers_[kTrackCount];  // the instrument of each track
    const MakeVoice make_crash_ = instrument(kCrashInstrument);
};

// Renders `voices` for the `count` frames from `block` into `bus`, then
// drops the voices that end within them.
void play_block(Voices& voices, Bus& bus, const float* pump_block, std::int64_t block, int count)
{
    bus.clear(count);
    for (const Sounding& sounding : voices) {
        Voice* v = sounding.voice.get();
        const std::int64_t from = std::max(block, v->start);
        const std::int64_t to = std::min(block + count, v->end);
        if (from >= to)
            continue;
        Strip strip{bus, pump_block, *sounding.channel};
        v->render(from - v->start, int(from - block), int(to - from), strip);
    }
    auto finished = [&](const Sounding& v) { return v.voice->end <= block + count; };
    voices.erase(std::remove_if(voices.begin(), voices.end(), finished), voices.end());
}

// The desk after the voices: the second bus summed into the first, the
// effects on their sends, and the block to the mastering.
void mix_block(Bus (&buses)[2], Echo& echo, Reverb& reverb, Master& master, int count)
{
    Bus& bus = buses[0];
    bus.add(buses[1], count);
    echo.process(bus, count);
    reverb.process(bus, count);
    for (int k = 0; k < count; ++k)
        master.push(bus.dry_l[k], bus.dry_r[k]);
}

}  // namespace

std::int64_t frame_count()
{
    return kTotalFrames;
}

std::vector<std::int16_t> render()
{
    const Score score = build_score();
    VoiceScheduler scheduler(score);

    std::vector<std::int16_t> out(std::size_t(kTotalFrames) * kChannels);
    Bus buses[2];
    float pump_block[kBlock];
    Pump pump(score.tracks[kSideChainTrack]);
    Echo echo;
    Reverb reverb;
    Master master(out);

    // Each block: the voices that start in it, then both threads' voices,
    // each thread into its own bus, then the desk.
    Voices voices[2];
    std::int64_t block = 0;
    int count = 0;
    Helper helper([&] { play_block(voices[1], buses[1], pump_block, block, count); });
    for (; block < kTotalFrames; block += kBlock) {
        count = int(std::min<std::int64_t>(kBlock, kTotalFrames - block));
        pump.fill(block, count, pump_block);
        scheduler.start_before(block + count, voices);
        helper.start();
        play_block(voices[0], buses[0], pump_block, block, count);
        helper.wait();
        mix_block(buses, echo, reverb, master, count);
    }
    master.finish();
    return out;
}

}  // namespace vesk::synth
