#pragma once
// The score: every sounding event of the piece, derived from the song's
// tables (song.h).

#include <cstdint>
#include <vector>

#include "song.h"

namespace vesk::synth {

struct Note {
    std::int64_t start = 0;  // first sample
    std::int64_t end = 0;    // sample at which the note is released
    float pitch = 0;         // MIDI note number
    float velocity = 1;
    float gain0 = 1, gain1 = 1;        // channel gain (linear) at start and end
    float gain_db0 = 0, gain_db1 = 0;  // the same in dB, for long swells
    float cutoff0 = 1000, cutoff1 = 1000;
    float resonance = 0;
    float pan = 0;       // -1 left .. 1 right
    bool open = false;   // open hi-hat
    bool crash = false;  // a cymbal crash (kCrashTrack, kCrashInstrument)
    std::uint32_t seed = 1;
};

struct Score {
    std::vector<Note> tracks[kTrackCount];  // each in order of start
};

// Reads the song's tables; throws std::logic_error naming the bad entry if
// one cannot be read.
Score build_score();

}  // namespace vesk::synth
