#pragma once
// The song as data: its tracks, chord progressions and sections. The engine
// (score, instruments, effects, renderer) only reads these tables, so a
// change of the music is a change of song.cpp.

#include <cmath>
#include <span>
#include <string_view>
#include <vector>

namespace vesk::synth {

// The tracks, in the order they are mixed. The order is part of the sound:
// notes starting on the same sample start in track order, and a note's noise
// seed is drawn from its track's position and its own.
enum Track : int { kKick, kSnare, kClap, kHat, kBass, kPad, kArp, kLead, kNoise, kTrackCount };

// A track's mixer channel.
struct Channel {
    float duck;    // how deep the kick's side-chain pumps this channel, 0..1
    float reverb;  // reverb send
    float delay;   // echo send
};

// How a track's patterns are written, one character or token a step:
//  kDrums       '.' rest, '1'..'9' a hit of that velocity, 'o' an open
//               hi-hat.
//  kChordTones  '.' rest, '-' holds the previous note, '0'..'9' a chord tone
//               (numbered as the track's voicing says), '~' one note held to
//               the end of the section.
//  kVoicings    the chord tones of a voicing ("0124"); the track plays the
//               whole chord once a change of harmony.
//  kNoteNames   space-separated tokens: a note name with octave ("A4",
//               "C#5", "Bb4"), '-' hold, '.' rest.
enum class Notation { kDrums, kChordTones, kVoicings, kNoteNames };

// Which notes a chord tone index names, the chord's root placed in the
// track's register [register_low, register_low + 12):
//  kRootPosition   0 the root, 1 the third, 2 the fifth, 3 the root an octave
//                  up, ...
//  kClosePosition  the same counted from the lowest chord tone of the
//                  register: whatever the chord, the voicing stays in one
//                  register, the way a player moves between chords by the
//                  nearest inversion.
enum class Voicing { kNone, kRootPosition, kClosePosition };

struct Lane;
struct Lanes;

struct TrackDefinition {
    Track id;                     // its place in Track order
    Lane Lanes::*lane;            // its lane in every section
    std::string_view instrument;  // the instrument that plays it (instruments.cpp)
    Channel channel;
    int thread;  // the rendering thread that plays it, 0 or 1
    Notation notation;
    Voicing voicing = Voicing::kNone;
    int register_low = 0;       // lowest note of its chord tones' register
    bool filtered = true;       // its lanes set a filter frequency
    float alternate_pan = 0;    // notes on even steps pan to -this, odd steps to +this
    bool accent_beats = false;  // figures that do not fill whole bars accent each beat
    std::vector<std::string_view> patterns;
};

// Chord progressions, one chord a bar ("Am F C G"), repeated through a
// section.
extern const std::vector<std::string_view> kProgressions;

extern const TrackDefinition kTracks[kTrackCount];

// Within a section everything changes gradually, by ramps from the section's
// first step to its last, so the arrangement audibly changes on the section
// boundaries only.
struct Ramp {
    float from, to;
    float at(float x) const { return from + (to - from) * x; }
    // Geometric interpolation, for frequencies: even steps in pitch.
    float at_log(float x) const { return from * std::pow(to / from, x); }
};

// What one track plays in a section: {pattern, {gain from, to}, {cutoff
// from, to}, resonance}. A lane left out stays silent.
struct Lane {
    int pattern = -1;       // index into the track's patterns; -1: silent
    Ramp gain_db = {0, 0};  // channel gain
    Ramp cutoff = {0, 0};   // the instrument's filter frequency in Hz (unfiltered tracks: none)
    float resonance = 0;    // 0..1
};

struct Lanes {
    Lane kick, snare, clap, hat, bass, pad, arp, lead, noise;
};

struct Section {
    int bars;
    int progression;     // index into kProgressions
    int transpose = 0;   // semitones, for every pitched track
    bool crash = false;  // a cymbal crash on the section's first beat
    Lanes lanes;
};

extern const std::span<const Section> kSections;

// The crashes: played on the noise track by their own instrument.
constexpr Track kCrashTrack = kNoise;
constexpr std::string_view kCrashInstrument = "crash";
constexpr float kCrashGainDb = -19.0f;

// The track whose hits pump the side-chain.
constexpr Track kSideChainTrack = kKick;

}  // namespace vesk::synth
