#include "synth.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <string_view>

namespace vesk::synth {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kRate = float(kSampleRate);

// ---------------------------------------------------------------------------
// Tempo grid
//
// 128 beats a minute, four beats a bar, sixteen steps a bar: one step lasts
// 15/128 s = 661500/128 samples. A step starts on the first whole sample at
// or after its exact time, so every bar line that falls on a whole second
// (every eighth bar: 15 s) starts exactly on that second's sample.
constexpr std::int64_t kStepNum = std::int64_t(kSampleRate) * 15;
constexpr std::int64_t kStepDen = 128;
constexpr int kStepsPerBar = 16;

constexpr std::int64_t step_start(std::int64_t step)
{
    return (step * kStepNum + kStepDen - 1) / kStepDen;
}

// The piece ends three seconds after its last bar line at 195 s, once the
// closing chord has rung out.
constexpr std::int64_t kTotalFrames = std::int64_t(kSampleRate) * 198;
constexpr std::int64_t kFadeStart = std::int64_t(kSampleRate) * 196;

// ---------------------------------------------------------------------------
// Tracks and their mixer channel settings

enum Track : int { kKick, kSnare, kClap, kHat, kBass, kPad, kArp, kLead, kNoise, kTrackCount };

struct Channel {
    float duck;    // how deep the kick's side-chain pumps this channel, 0..1
    float reverb;  // reverb send
    float delay;   // echo send
};

constexpr Channel kChannelsTable[kTrackCount] = {
    /* kick  */ {0.00f, 0.02f, 0.00f},
    /* snare */ {0.00f, 0.22f, 0.04f},
    /* clap  */ {0.00f, 0.28f, 0.06f},
    /* hat   */ {0.25f, 0.06f, 0.00f},
    /* bass  */ {0.75f, 0.00f, 0.00f},
    /* pad   */ {0.60f, 0.40f, 0.00f},
    /* arp   */ {0.45f, 0.16f, 0.28f},
    /* lead  */ {0.35f, 0.22f, 0.26f},
    /* noise */ {0.30f, 0.35f, 0.00f},
};

// ---------------------------------------------------------------------------
// Pattern tables
//
// Drum patterns, one character a step: '.' rest, '1'..'9' a hit of that
// velocity, 'o' an open hi-hat.
// Tone patterns (bass, arpeggio), one character a step: '.' rest, '-' holds
// the previous note, '0'..'9' a chord tone (0 root, 1 third, 2 fifth, 3 the
// root an octave up, ...), '~' one note held to the end of the section.
// Pad patterns list the chord tones of a voicing; the pad plays one chord a
// change of harmony.
// Melodies, one space-separated token a step: a note name with octave
// ("A4", "C#5", "Bb4"), '-' hold, '.' rest.

const std::vector<std::string_view> kPatternText[kTrackCount] = {
    /* kick */ {
        "9...9...9...9...",   // 0 four to the floor
        "9.........9.....",   // 1 half time
        "9...9...9...9.6.",   // 2 four to the floor with a pickup
        "9..6..9...9..6..",   // 3 broken
    },
    /* snare */ {
        "........9.......",   // 0 half-time backbeat
        "....9.......9..4",   // 1 backbeat with a ghost
    },
    /* clap */ {
        "....9.......9...",   // 0 backbeat
        "....9.......9.5.",   // 1 backbeat with a flam
    },
    /* hat */ {
        "3.5.3.5.3.5.3.5.",   // 0 soft eighths
        "..o...o...o...o.",   // 1 open offbeats
        "3.o33.o33.o33.o3",   // 2 open offbeats with ghosts
        "6373637363736373",   // 3 sixteenths
        "5..5..5..5..5.5.",   // 4 shuffled
    },
    /* bass */ {
        "0---------------",   // 0 one long note a bar
        "..0...0...0...0.",   // 1 offbeats
        ".030.030.030.032",   // 2 rolling
        "0-------..3-2-1-",   // 3 half-time groove
        "0030350303003530",   // 4 sixteenth-note acid line
        "0-----0-0-----3-",   // 5 sparse
    },
    /* pad: voicings */ {
        "0124",   // 0 close, with the octave
        "1245",   // 1 raised
        "024",    // 2 open
    },
    /* arp */ {
        "0.1.2.3.4.3.2.1.",   // 0 gentle eighths
        "023453",             // 1 six-step figure against the bar
        "0.2.4.2.3.2.4.2.",   // 2 eighths
        "0345034503450345",   // 3 driving sixteenths
    },
    /* lead */ {
        // 0 main theme over Am Am F F C C G G
        "A4 - - - . . E5 - - - D5 - C5 - B4 - "
        "C5 - - - - - . . A4 - C5 - E5 - - - "
        "F5 - - - E5 - C5 - - - A4 - C5 - - - "
        "A4 - - - - - - - . . C5 - D5 - E5 - "
        "G5 - - - E5 - - - C5 - D5 - E5 - G5 - "
        "E5 - - - - - - - . . D5 - C5 - D5 - "
        "B4 - - - D5 - - - G4 - B4 - D5 - G5 - "
        "E5 - D5 - - - B4 - - - . . . . . .",
        // 1 slow line over F F G G Em Em Am Am
        "C5 - - - - - - - A4 - - - C5 - - - "
        "F5 - - - - - - - E5 - - - C5 - - - "
        "D5 - - - - - - - B4 - - - D5 - - - "
        "G5 - - - - - - - - - - - . . . . "
        "E5 - - - - - - - B4 - - - E5 - - - "
        "G5 - - - - - - - E5 - - - B4 - - - "
        "C5 - - - - - - - E5 - - - A5 - - - "
        "A5 - - - - - - - - - - - . . . .",
        // 2 closing line over Am Am F F C C G G
        "E5 - - - - - - - - - - - C5 - - - "
        "A4 - - - - - - - - - - - . . . . "
        "F5 - - - - - - - - - - - E5 - - - "
        "C5 - - - - - - - - - - - . . . . "
        "G5 - - - - - - - - - - - E5 - - - "
        "C5 - - - - - - - - - - - . . . . "
        "D5 - - - - - - - B4 - - - G4 - - - "
        "B4 - - - - - - - - - - - . . . .",
        // 3 last note
        "A4 - - - - - - - - - - - - - - -",
    },
    /* noise */ {
        "~",   // 0 a swelling wash over the whole section
    },
};

// Chord progressions, one chord a bar, repeated through a section.
const std::vector<std::string_view> kProgressionText = {
    "Am Am Am Am F F F F C C C C G G G G",   // 0 opening, slow harmony
    "Am Am F F C C G G",                     // 1 main
    "F F G G Em Em Am Am",                   // 2 breakdown
    "Am Am Am Am F F G G",                   // 3 acid
    "Dm Dm Am Am Dm Dm E E",                 // 4 dark, half time
    "Am Am C C Am Am G G",                   // 5 minimal
    "Am",                                    // 6 closing chord
};

// ---------------------------------------------------------------------------
// Arrangement
//
// The sections follow the picture's scene changes at 60, 75, 90, 120, 135,
// 150, 165 and 180 s (bars 32, 40, 48, 64, 72, 80, 88, 96); the closing
// chord falls at 195 s, when the credits have faded to black. Within a
// section everything changes gradually (ramps of gain in dB and of filter
// cutoff from the section's first step to its last), so the arrangement
// audibly changes on the section boundaries only.

struct Ramp {
    float from, to;
    float at(float x) const { return from + (to - from) * x; }
};

struct Lane {
    int pattern;     // index into the track's pattern table; -1: silent
    Ramp gain_db;    // channel gain
    Ramp cutoff;     // the instrument's filter frequency in Hz
    float resonance; // 0..1
};

constexpr Lane kOff{-1, {0, 0}, {0, 0}, 0};

struct Section {
    int bars;
    int progression;
    int transpose;   // semitones, for every pitched track
    bool crash;      // a cymbal crash on the section's first beat
    Lane lanes[kTrackCount];   // in Track order
};

const Section kSections[] = {
    // 0-60 s: opening. No beat yet; pad, arpeggio, bass and hats swell.
    {32, 0, 0, false, {
        kOff, kOff, kOff,
        {0, {-40, -17}, {9000, 7000}, 0.2f},
        {0, {-26, -11}, {150, 380}, 0.2f},
        {0, {-13, -8}, {350, 2400}, 0.25f},
        {0, {-30, -15}, {450, 2600}, 0.35f},
        kOff,
        {0, {-44, -30}, {600, 3000}, 0.4f},
    }},
    // 60-75 s: the beat drops.
    {8, 1, 0, true, {
        {0, {0, 0}, {0, 0}, 0},
        kOff,
        {0, {-6, -6}, {1200, 1200}, 0.45f},
        {2, {-12, -12}, {7000, 7000}, 0.2f},
        {1, {-6, -6}, {600, 900}, 0.3f},
        {0, {-14, -14}, {1800, 1800}, 0.2f},
        kOff, kOff, kOff,
    }},
    // 75-90 s: the theme enters over a rolling bass.
    {8, 1, 0, true, {
        {0, {0, 0}, {0, 0}, 0},
        kOff,
        {1, {-6, -6}, {1300, 1300}, 0.45f},
        {3, {-14, -14}, {7500, 7500}, 0.2f},
        {2, {-6, -6}, {700, 700}, 0.35f},
        {1, {-17, -17}, {2200, 2200}, 0.2f},
        kOff,
        {0, {-9, -9}, {3000, 3000}, 0.2f},
        kOff,
    }},
    // 90-120 s: breakdown; no drums, a slow line and a wash rising.
    {16, 2, 0, true, {
        kOff, kOff, kOff,
        {0, {-24, -24}, {8000, 8000}, 0.2f},
        {0, {-13, -13}, {250, 250}, 0.1f},
        {1, {-7, -7}, {1500, 3800}, 0.25f},
        {1, {-17, -17}, {1500, 3200}, 0.35f},
        {1, {-10, -10}, {2500, 2500}, 0.15f},
        {0, {-40, -20}, {1200, 6000}, 0.5f},
    }},
    // 120-135 s: acid: a resonant sixteenth-note bass opening up.
    {8, 3, 0, true, {
        {2, {0, 0}, {0, 0}, 0},
        kOff,
        {0, {-7, -7}, {1100, 1100}, 0.45f},
        {3, {-12, -12}, {7000, 7000}, 0.2f},
        {4, {-7, -7}, {350, 2600}, 0.85f},
        kOff, kOff, kOff, kOff,
    }},
    // 135-150 s: half time, darker harmony.
    {8, 4, 0, false, {
        {1, {0, 0}, {0, 0}, 0},
        {0, {-4, -4}, {0, 0}, 0},
        kOff,
        {4, {-14, -14}, {6500, 6500}, 0.2f},
        {3, {-6, -6}, {500, 500}, 0.2f},
        {2, {-10, -10}, {1200, 1200}, 0.2f},
        {2, {-15, -15}, {2000, 2000}, 0.3f},
        kOff, kOff,
    }},
    // 150-165 s: minimal: broken kick, open hats, a driving arpeggio.
    {8, 5, 0, false, {
        {3, {0, 0}, {0, 0}, 0},
        kOff, kOff,
        {1, {-13, -13}, {8000, 8000}, 0.2f},
        {5, {-8, -8}, {400, 400}, 0.5f},
        kOff,
        {3, {-11, -11}, {1600, 3000}, 0.5f},
        kOff, kOff,
    }},
    // 165-180 s: climax, a whole tone up, everything playing.
    {8, 1, 2, true, {
        {0, {0, 0}, {0, 0}, 0},
        {1, {-9, -9}, {0, 0}, 0},
        {1, {-7, -7}, {1300, 1300}, 0.45f},
        {2, {-12, -12}, {7000, 7000}, 0.2f},
        {2, {-6, -6}, {900, 900}, 0.35f},
        {1, {-13, -13}, {3000, 3000}, 0.2f},
        {1, {-18, -18}, {3000, 3000}, 0.35f},
        {0, {-9, -9}, {3500, 3500}, 0.2f},
        kOff,
    }},
    // 180-195 s: closing credits; no beat, the closing line over the pad.
    {8, 1, 0, false, {
        kOff, kOff, kOff,
        {0, {-22, -24}, {8000, 8000}, 0.2f},
        {0, {-14, -16}, {220, 220}, 0.1f},
        {0, {-8, -10}, {2000, 1000}, 0.25f},
        {0, {-21, -24}, {1300, 700}, 0.3f},
        {2, {-11, -12}, {2200, 1800}, 0.15f},
        kOff,
    }},
    // 195 s: the closing chord rings out.
    {1, 6, 0, true, {
        kOff, kOff, kOff, kOff,
        {0, {-11, -11}, {200, 200}, 0.1f},
        {0, {-9, -9}, {1400, 500}, 0.2f},
        kOff,
        {3, {-13, -13}, {1500, 1500}, 0.1f},
        kOff,
    }},
};

// ---------------------------------------------------------------------------
// Parsing of the tables

struct Step {
    enum Kind : unsigned char { kRest, kHold, kHit, kSpan };
    Kind kind = kRest;
    int value = 0;          // chord tone index or MIDI note
    float velocity = 1.0f;
    bool open = false;      // open hi-hat
};
using Pattern = std::vector<Step>;

[[noreturn]] void bad_table(std::string_view what, std::string_view text)
{
    throw std::logic_error("bad " + std::string(what) + " in the music tables: \"" +
                           std::string(text) + "\"");
}

Pattern parse_drums(std::string_view text)
{
    Pattern out;
    for (char c : text) {
        Step s;
        if (c == '.') {
            s.kind = Step::kRest;
        } else if (c >= '1' && c <= '9') {
            s.kind = Step::kHit;
            s.velocity = float(c - '0') / 9.0f;
        } else if (c == 'o') {
            s.kind = Step::kHit;
            s.velocity = 0.8f;
            s.open = true;
        } else {
            bad_table("drum pattern", text);
        }
        out.push_back(s);
    }
    return out;
}

Pattern parse_tones(std::string_view text)
{
    Pattern out;
    for (char c : text) {
        Step s;
        if (c == '.') {
            s.kind = Step::kRest;
        } else if (c == '-') {
            s.kind = Step::kHold;
        } else if (c == '~') {
            s.kind = Step::kSpan;
        } else if (c >= '0' && c <= '9') {
            s.kind = Step::kHit;
            s.value = c - '0';
        } else {
            bad_table("tone pattern", text);
        }
        out.push_back(s);
    }
    return out;
}

// Pitch class of a note letter with optional '#' or 'b'; advances `i`.
int parse_pitch_class(std::string_view text, std::size_t& i)
{
    static constexpr int kLetter[7] = {9, 11, 0, 2, 4, 5, 7};   // A..G
    if (i >= text.size() || text[i] < 'A' || text[i] > 'G')
        bad_table("note name", text);
    int pc = kLetter[text[i] - 'A'];
    ++i;
    if (i < text.size() && text[i] == '#') {
        ++pc;
        ++i;
    } else if (i < text.size() && text[i] == 'b') {
        --pc;
        ++i;
    }
    return (pc + 12) % 12;
}

Pattern parse_melody(std::string_view text)
{
    Pattern out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        std::size_t end = text.find(' ', i);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view token = text.substr(i, end - i);
        Step s;
        if (token == ".") {
            s.kind = Step::kRest;
        } else if (token == "-") {
            s.kind = Step::kHold;
        } else {
            std::size_t j = 0;
            const int pc = parse_pitch_class(token, j);
            if (j + 1 != token.size() || token[j] < '0' || token[j] > '8')
                bad_table("note name", token);
            s.kind = Step::kHit;
            s.value = 12 * (token[j] - '0' + 1) + pc;
        }
        out.push_back(s);
        i = end;
    }
    return out;
}

struct Chord {
    int root;    // pitch class
    int third;   // 3 (minor) or 4 (major)
    bool operator==(const Chord& o) const { return root == o.root && third == o.third; }
};

std::vector<Chord> parse_progression(std::string_view text)
{
    std::vector<Chord> out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        Chord c{parse_pitch_class(text, i), 4};
        if (i < text.size() && text[i] == 'm') {
            c.third = 3;
            ++i;
        }
        if (i < text.size() && text[i] != ' ')
            bad_table("chord", text);
        out.push_back(c);
    }
    if (out.empty())
        bad_table("progression", text);
    return out;
}

// MIDI note of chord tone `index` with the root placed in [low, low + 12).
int chord_tone(const Chord& chord, int index, int low, int transpose)
{
    const int root = low + ((chord.root + transpose - low) % 12 + 12) % 12;
    static constexpr int kFifth = 7;
    const int offsets[3] = {0, chord.third, kFifth};
    return root + offsets[index % 3] + 12 * (index / 3);
}

// ---------------------------------------------------------------------------
// Notes: every sounding event of the piece, derived from the tables.

struct Note {
    std::int64_t start = 0;   // first sample
    std::int64_t end = 0;     // sample at which the note is released
    float pitch = 0;          // MIDI note number
    float velocity = 1;
    float gain0 = 1, gain1 = 1;       // channel gain (linear) at start and end
    float gain_db0 = 0, gain_db1 = 0; // the same in dB, for long swells
    float cutoff0 = 1000, cutoff1 = 1000;
    float resonance = 0;
    float pan = 0;            // -1 left .. 1 right
    bool open = false;        // open hi-hat
    bool crash = false;       // noise track: a cymbal rather than a wash
    std::uint32_t seed = 1;
};

float db_to_gain(float db) { return std::pow(10.0f, db / 20.0f); }

float midi_to_hz(float m) { return 440.0f * std::pow(2.0f, (m - 69.0f) / 12.0f); }

std::uint32_t note_seed(int track, std::size_t index)
{
    std::uint32_t x = std::uint32_t(index + 1) * 0x9E3779B9u ^ (std::uint32_t(track + 1) * 0x85EBCA6Bu);
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    return x != 0 ? x : 1;
}

struct Score {
    std::vector<Note> tracks[kTrackCount];
};

Score build_score()
{
    std::vector<Pattern> patterns[kTrackCount];
    for (int t = 0; t < kTrackCount; ++t) {
        for (std::string_view text : kPatternText[t]) {
            switch (t) {
            case kKick: case kSnare: case kClap: case kHat:
                patterns[t].push_back(parse_drums(text));
                break;
            case kLead:
                patterns[t].push_back(parse_melody(text));
                break;
            default:
                patterns[t].push_back(parse_tones(text));
                break;
            }
            if (patterns[t].back().empty())
                bad_table("empty pattern", text);
        }
    }
    std::vector<std::vector<Chord>> progressions;
    for (std::string_view text : kProgressionText)
        progressions.push_back(parse_progression(text));

    // Lowest note of each pitched track's chord root.
    static constexpr int kRootLow[kTrackCount] = {0, 0, 0, 0, 28, 50, 57, 0, 0};

    Score score;
    std::int64_t section_step = 0;
    for (const Section& section : kSections) {
        const int steps = section.bars * kStepsPerBar;
        const std::vector<Chord>& progression = progressions.at(section.progression);
        auto chord_at = [&](int step) -> const Chord& {
            return progression[std::size_t(step / kStepsPerBar) % progression.size()];
        };
        auto make_note = [&](int track, const Lane& lane, int from, int to) {
            Note n;
            n.start = step_start(section_step + from);
            n.end = step_start(section_step + to);
            const float x0 = float(from) / float(steps);
            const float x1 = float(to) / float(steps);
            n.gain_db0 = lane.gain_db.at(x0);
            n.gain_db1 = lane.gain_db.at(x1);
            n.gain0 = db_to_gain(n.gain_db0);
            n.gain1 = db_to_gain(n.gain_db1);
            n.cutoff0 = lane.cutoff.at(x0);
            n.cutoff1 = lane.cutoff.at(x1);
            n.resonance = lane.resonance;
            n.seed = note_seed(track, score.tracks[track].size());
            return n;
        };

        for (int t = 0; t < kTrackCount; ++t) {
            const Lane& lane = section.lanes[t];
            if (lane.pattern < 0)
                continue;
            if (t == kPad) {
                // One chord per change of harmony; the voicing gives its tones.
                const Pattern& voicing = patterns[t].at(lane.pattern);
                for (int bar = 0; bar < section.bars;) {
                    int next = bar + 1;
                    while (next < section.bars && chord_at(next * kStepsPerBar) == chord_at(bar * kStepsPerBar))
                        ++next;
                    for (std::size_t v = 0; v < voicing.size(); ++v) {
                        Note n = make_note(t, lane, bar * kStepsPerBar, next * kStepsPerBar);
                        n.pitch = float(chord_tone(chord_at(bar * kStepsPerBar), voicing[v].value,
                                                   kRootLow[t], section.transpose));
                        n.velocity = 0.8f;
                        score.tracks[t].push_back(n);
                    }
                    bar = next;
                }
                continue;
            }
            const Pattern& pattern = patterns[t].at(lane.pattern);
            for (int k = 0; k < steps; ++k) {
                const Step& s = pattern[std::size_t(k) % pattern.size()];
                if (s.kind != Step::kHit && s.kind != Step::kSpan)
                    continue;
                int end = k + 1;
                if (s.kind == Step::kSpan) {
                    end = steps;
                } else {
                    while (end < steps && pattern[std::size_t(end) % pattern.size()].kind == Step::kHold)
                        ++end;
                }
                Note n = make_note(t, lane, k, end);
                n.velocity = s.velocity;
                n.open = s.open;
                if (t == kLead)
                    n.pitch = float(s.value + section.transpose);
                else if (t == kBass || t == kArp)
                    n.pitch = float(chord_tone(chord_at(k), s.value, kRootLow[t], section.transpose));
                if (t == kArp)
                    n.pan = (k & 1) ? 0.45f : -0.45f;
                if (t == kArp && pattern.size() % kStepsPerBar != 0)
                    n.velocity = (k % 4 == 0) ? 1.0f : 0.75f;
                score.tracks[t].push_back(n);
                if (s.kind == Step::kSpan)
                    break;
            }
        }
        if (section.crash) {
            Note n;
            n.start = step_start(section_step);
            n.end = n.start;
            n.crash = true;
            n.velocity = 1.0f;
            n.gain0 = n.gain1 = db_to_gain(-15.0f);
            n.seed = note_seed(kNoise, score.tracks[kNoise].size());
            score.tracks[kNoise].push_back(n);
        }
        section_step += steps;
    }
    return score;
}

// ---------------------------------------------------------------------------
// Building blocks

struct Noise {
    std::uint32_t state;
    explicit Noise(std::uint32_t seed) : state(seed != 0 ? seed : 1) {}
    float next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return float(std::int32_t(state)) * (1.0f / 2147483648.0f);
    }
};

// Band-limited step correction for a discontinuity at phase 0.
inline float poly_blep(float t, float dt)
{
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0f;
    }
    if (t > 1.0f - dt) {
        t = (t - 1.0f) / dt;
        return t * t + t + t + 1.0f;
    }
    return 0.0f;
}

struct Saw {
    float phase = 0;
    float tick(float dt)
    {
        float v = 2.0f * phase - 1.0f - poly_blep(phase, dt);
        phase += dt;
        if (phase >= 1.0f)
            phase -= 1.0f;
        return v;
    }
};

struct Square {
    float phase = 0;
    float tick(float dt)
    {
        float v = phase < 0.5f ? 1.0f : -1.0f;
        v += poly_blep(phase, dt);
        float half = phase + 0.5f;
        if (half >= 1.0f)
            half -= 1.0f;
        v -= poly_blep(half, dt);
        phase += dt;
        if (phase >= 1.0f)
            phase -= 1.0f;
        return v;
    }
};

// State-variable filter (trapezoidal integration), stable under fast
// modulation of its cutoff.
struct Svf {
    float ic1 = 0, ic2 = 0;
    float a1 = 1, a2 = 0, a3 = 0, k = 2;
    float low = 0, band = 0, high = 0;

    void set(float cutoff, float resonance)
    {
        cutoff = std::clamp(cutoff, 20.0f, 0.45f * kRate);
        const float g = std::tan(float(kPi) * cutoff / kRate);
        k = 2.0f - 2.0f * std::clamp(resonance, 0.0f, 0.96f);
        a1 = 1.0f / (1.0f + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }
    void tick(float v0)
    {
        const float v3 = v0 - ic2;
        const float v1 = a1 * ic1 + a2 * v3;
        const float v2 = ic2 + a2 * ic1 + a3 * v3;
        ic1 = 2.0f * v1 - ic1;
        ic2 = 2.0f * v2 - ic2;
        low = v2;
        band = v1;
        high = v0 - k * v1 - v2;
    }
};

struct OnePole {
    float y = 0, a = 0;
    void set(float cutoff) { a = 1.0f - std::exp(-2.0f * float(kPi) * cutoff / kRate); }
    float lowpass(float x) { return y += a * (x - y); }
    float highpass(float x) { return x - lowpass(x); }
};

constexpr int kControlBlock = 32;   // samples between filter coefficient updates

struct Stereo {
    float l = 0, r = 0;
};

// The mixing desk: a dry bus and the reverb and echo sends, all as long as
// the piece, plus the kick's side-chain envelope.
struct Desk {
    std::vector<Stereo> dry, reverb, delay;
    std::vector<float> pump;
    Desk()
        : dry(std::size_t(kTotalFrames)),
          reverb(std::size_t(kTotalFrames)),
          delay(std::size_t(kTotalFrames)),
          pump(std::size_t(kTotalFrames), 0.0f)
    {
    }
};

// Writes one track's voices into the desk through its channel settings.
struct Strip {
    Desk& desk;
    Channel channel;

    void add(std::int64_t n, float l, float r)
    {
        const std::size_t i = std::size_t(n);
        const float g = 1.0f - channel.duck * desk.pump[i];
        l *= g;
        r *= g;
        desk.dry[i].l += l;
        desk.dry[i].r += r;
        desk.reverb[i].l += l * channel.reverb;
        desk.reverb[i].r += r * channel.reverb;
        desk.delay[i].l += l * channel.delay;
        desk.delay[i].r += r * channel.delay;
    }
};

// Number of samples a voice sounds from its start, clipped to the piece.
std::int64_t voice_length(const Note& n, float tail_seconds)
{
    const std::int64_t len = (n.end - n.start) + std::int64_t(tail_seconds * kRate);
    return std::min(len, kTotalFrames - n.start);
}

// Linear attack from the start, exponential release after the note's end.
inline float adsr_release(std::int64_t i, std::int64_t held, float attack_s, float release_s)
{
    const float t = float(i) / kRate;
    float a = attack_s > 0 ? std::min(1.0f, t / attack_s) : 1.0f;
    if (i >= held)
        a *= std::exp(-float(i - held) / (release_s * kRate));
    return a;
}

inline void pan_gains(float pan, float& l, float& r)
{
    const float angle = (pan + 1.0f) * float(kPi) * 0.25f;
    l = std::cos(angle) * float(std::sqrt(2.0));
    r = std::sin(angle) * float(std::sqrt(2.0));
}

// ---------------------------------------------------------------------------
// Instruments

void play_kick(const Note& n, Strip& out)
{
    const std::int64_t len = voice_length({n.start, n.start}, 0.5f);
    double phase = 0;
    Noise noise(n.seed);
    const float amp = n.velocity * n.gain0;
    for (std::int64_t i = 0; i < len; ++i) {
        const float t = float(i) / kRate;
        const float f = 44.0f + 125.0f * std::exp(-t * 26.0f) + 260.0f * std::exp(-t * 240.0f);
        phase += double(f) / kSampleRate;
        const float body = float(std::sin(2.0 * kPi * phase)) * std::exp(-t * 6.5f);
        const float click = noise.next() * std::exp(-t * 450.0f) * 0.3f;
        const float attack = std::min(1.0f, float(i) / 16.0f);
        const float v = std::tanh(1.7f * (body + click)) * attack * amp;
        out.add(n.start + i, v, v);
    }
}

void play_snare(const Note& n, Strip& out)
{
    const std::int64_t len = voice_length({n.start, n.start}, 0.35f);
    Noise noise(n.seed);
    OnePole hp;
    hp.set(1400.0f);
    double p1 = 0, p2 = 0;
    const float amp = n.velocity * n.gain0;
    for (std::int64_t i = 0; i < len; ++i) {
        const float t = float(i) / kRate;
        p1 += 182.0 / kSampleRate;
        p2 += 331.0 / kSampleRate;
        const float tone = float(std::sin(2.0 * kPi * p1)) * 0.55f * std::exp(-t * 24.0f) +
                           float(std::sin(2.0 * kPi * p2)) * 0.3f * std::exp(-t * 32.0f);
        const float rattle = hp.highpass(noise.next()) * 0.9f * std::exp(-t * 15.0f);
        const float v = std::tanh(1.3f * (tone + rattle)) * amp;
        out.add(n.start + i, v, v);
    }
}

void play_clap(const Note& n, Strip& out)
{
    const std::int64_t len = voice_length({n.start, n.start}, 0.4f);
    Noise noise(n.seed);
    Svf bp;
    bp.set(n.cutoff0, n.resonance);
    const float amp = n.velocity * n.gain0 * 1.6f;
    for (std::int64_t i = 0; i < len; ++i) {
        const float t = float(i) / kRate;
        // Three quick bursts, then the room's tail.
        float env = 0;
        for (float at : {0.0f, 0.011f, 0.023f}) {
            if (t >= at)
                env = std::max(env, std::exp(-(t - at) * 190.0f));
        }
        if (t >= 0.03f)
            env = std::max(env, 0.55f * std::exp(-(t - 0.03f) * 11.0f));
        bp.tick(noise.next());
        const float v = bp.band * env * amp;
        out.add(n.start + i, v * 0.95f, v);
    }
}

// Six detuned square waves at inharmonic ratios give hats their metal.
constexpr float kMetal[6] = {205.3f, 304.4f, 369.6f, 522.7f, 540.0f, 800.0f};

void play_hat(const Note& n, Strip& out)
{
    const float decay = n.open ? 7.5f : 55.0f;
    const std::int64_t len = voice_length({n.start, n.start}, n.open ? 0.5f : 0.14f);
    Noise noise(n.seed);
    Svf hp;
    hp.set(n.cutoff0, n.resonance);
    float phases[6] = {};
    const float amp = n.velocity * n.gain0;
    for (std::int64_t i = 0; i < len; ++i) {
        const float t = float(i) / kRate;
        float metal = 0;
        for (int m = 0; m < 6; ++m) {
            phases[m] += kMetal[m] * 3.1f / kRate;
            if (phases[m] >= 1.0f)
                phases[m] -= 1.0f;
            metal += phases[m] < 0.5f ? 1.0f : -1.0f;
        }
        hp.tick(0.6f * noise.next() + 0.07f * metal);
        const float env = std::exp(-t * decay) * std::min(1.0f, float(i) / 8.0f);
        const float v = hp.high * env * amp;
        out.add(n.start + i, v * 0.8f, v);
    }
}

void play_bass(const Note& n, Strip& out)
{
    const std::int64_t held = n.end - n.start;
    const std::int64_t len = voice_length(n, 0.08f);
    const float f = midi_to_hz(n.pitch);
    Saw a, b;
    b.phase = 0.31f;
    double sub = 0;
    Svf lp;
    for (std::int64_t i = 0; i < len; ++i) {
        const float t = float(i) / kRate;
        const float x = held > 0 ? std::min(1.0f, float(i) / float(held)) : 1.0f;
        if (i % kControlBlock == 0) {
            const float cutoff = (n.cutoff0 + (n.cutoff1 - n.cutoff0) * x) *
                                 (1.0f + 2.5f * std::exp(-t * 14.0f));
            lp.set(cutoff, n.resonance);
        }
        sub += double(f) / kSampleRate;
        const float osc = 0.5f * a.tick(f / kRate) + 0.5f * b.tick(f * 1.006f / kRate) +
                          0.6f * float(std::sin(2.0 * kPi * sub));
        lp.tick(osc);
        const float env = adsr_release(i, held, 0.003f, 0.03f) * (0.78f + 0.22f * std::exp(-t * 6.0f));
        const float gain = n.gain0 + (n.gain1 - n.gain0) * x;
        const float v = std::tanh(1.4f * lp.low) * env * gain * n.velocity;
        out.add(n.start + i, v, v);
    }
}

void play_pad(const Note& n, Strip& out)
{
    const std::int64_t held = n.end - n.start;
    const std::int64_t len = voice_length(n, 1.6f);
    const float f = midi_to_hz(n.pitch);
    constexpr float kDetune[3] = {-0.11f, 0.0f, 0.12f};   // semitones
    constexpr float kPan[3] = {-0.8f, 0.0f, 0.8f};
    Saw saws[3];
    float dts[3], pl[3], pr[3];
    Noise start_phase(n.seed);
    for (int s = 0; s < 3; ++s) {
        saws[s].phase = 0.5f + 0.5f * start_phase.next();
        dts[s] = f * std::pow(2.0f, kDetune[s] / 12.0f) / kRate;
        pan_gains(kPan[s], pl[s], pr[s]);
    }
    Svf lp_l, lp_r;
    OnePole hp_l, hp_r;
    hp_l.set(120.0f);
    hp_r.set(120.0f);
    for (std::int64_t i = 0; i < len; ++i) {
        const float x = held > 0 ? std::min(1.0f, float(i) / float(held)) : 1.0f;
        if (i % kControlBlock == 0) {
            const float wobble = 1.0f + 0.12f * float(std::sin(2.0 * kPi * 0.21 * double(n.start + i) / kSampleRate));
            const float cutoff = (n.cutoff0 + (n.cutoff1 - n.cutoff0) * x) * wobble;
            lp_l.set(cutoff, n.resonance);
            lp_r.set(cutoff, n.resonance);
        }
        float l = 0, r = 0;
        for (int s = 0; s < 3; ++s) {
            const float v = saws[s].tick(dts[s]);
            l += v * pl[s];
            r += v * pr[s];
        }
        lp_l.tick(hp_l.highpass(l));
        lp_r.tick(hp_r.highpass(r));
        const float gain = (n.gain0 + (n.gain1 - n.gain0) * x) * n.velocity * 0.3f;
        const float env = adsr_release(i, held, 0.45f, 0.5f) * gain;
        out.add(n.start + i, lp_l.low * env, lp_r.low * env);
    }
}

void play_arp(const Note& n, Strip& out)
{
    const std::int64_t held = n.end - n.start;
    const std::int64_t len = voice_length(n, 0.15f);
    const float f = midi_to_hz(n.pitch);
    Square sq;
    Saw saw;
    Svf lp;
    float pl, pr;
    pan_gains(n.pan, pl, pr);
    for (std::int64_t i = 0; i < len; ++i) {
        const float t = float(i) / kRate;
        if (i % kControlBlock == 0)
            lp.set(n.cutoff0 * (1.0f + 3.0f * std::exp(-t * 28.0f)), n.resonance);
        lp.tick(0.6f * sq.tick(f / kRate) + 0.4f * saw.tick(f * 1.003f / kRate));
        const float env = adsr_release(i, held, 0.002f, 0.04f) * std::exp(-t * 7.0f);
        const float v = lp.low * env * n.gain0 * n.velocity * 0.7f;
        out.add(n.start + i, v * pl, v * pr);
    }
}

void play_lead(const Note& n, Strip& out)
{
    const std::int64_t held = n.end - n.start;
    const std::int64_t len = voice_length(n, 0.3f);
    const float f = midi_to_hz(n.pitch);
    Saw a, b;
    b.phase = 0.5f;
    Square sub;
    Svf lp_l, lp_r;
    double vib_phase = 0;
    for (std::int64_t i = 0; i < len; ++i) {
        const float t = float(i) / kRate;
        if (i % kControlBlock == 0) {
            const float cutoff = n.cutoff0 * (1.0f + 1.2f * std::exp(-t * 9.0f));
            lp_l.set(cutoff, n.resonance);
            lp_r.set(cutoff, n.resonance);
        }
        vib_phase += 5.2 / kSampleRate;
        const float depth = 0.14f * std::clamp((t - 0.22f) / 0.3f, 0.0f, 1.0f);
        const float bend = std::pow(2.0f, depth * float(std::sin(2.0 * kPi * vib_phase)) / 12.0f);
        const float fa = f * bend * 1.0035f / kRate;
        const float fb = f * bend * 0.9965f / kRate;
        const float s = 0.3f * sub.tick(0.5f * f * bend / kRate);
        lp_l.tick(a.tick(fa) + s);
        lp_r.tick(b.tick(fb) + s);
        const float env = adsr_release(i, held, 0.008f, 0.12f) * (0.8f + 0.2f * std::exp(-t * 4.0f));
        const float g = env * n.gain0 * n.velocity * 0.5f;
        out.add(n.start + i, lp_l.low * g, lp_r.low * g);
    }
}

void play_noise(const Note& n, Strip& out)
{
    Noise nl(n.seed), nr(n.seed ^ 0x5bd1e995u);
    if (n.crash) {
        const std::int64_t len = voice_length(n, 2.6f);
        Svf hl, hr;
        hl.set(4500.0f, 0.1f);
        hr.set(4700.0f, 0.1f);
        for (std::int64_t i = 0; i < len; ++i) {
            const float t = float(i) / kRate;
            hl.tick(nl.next());
            hr.tick(nr.next());
            const float env = std::exp(-t * 1.9f) * (0.7f + 0.3f * std::exp(-t * 30.0f)) * n.gain0;
            out.add(n.start + i, hl.high * env, hr.high * env);
        }
        return;
    }
    const std::int64_t held = n.end - n.start;
    const std::int64_t len = voice_length(n, 0.3f);
    Svf bl, br;
    float gain = 0;
    for (std::int64_t i = 0; i < len; ++i) {
        const float x = held > 0 ? std::min(1.0f, float(i) / float(held)) : 1.0f;
        if (i % kControlBlock == 0) {
            const float cutoff = n.cutoff0 * std::pow(n.cutoff1 / n.cutoff0, x);
            bl.set(cutoff, n.resonance);
            br.set(cutoff * 1.05f, n.resonance);
            gain = db_to_gain(n.gain_db0 + (n.gain_db1 - n.gain_db0) * x);
        }
        bl.tick(nl.next());
        br.tick(nr.next());
        const float env = adsr_release(i, held, 0.5f, 0.15f) * gain;
        out.add(n.start + i, bl.band * env, br.band * env);
    }
}

using Instrument = void (*)(const Note&, Strip&);
constexpr Instrument kInstruments[kTrackCount] = {
    play_kick, play_snare, play_clap, play_hat, play_bass, play_pad, play_arp, play_lead, play_noise,
};

// ---------------------------------------------------------------------------
// Effects

// The side-chain envelope: 1 just after each kick, falling back to 0.
void build_pump(const std::vector<Note>& kicks, std::vector<float>& pump)
{
    const std::int64_t len = std::int64_t(0.4f * kRate);
    for (const Note& k : kicks) {
        for (std::int64_t i = 0; i < len && k.start + i < kTotalFrames; ++i) {
            const float t = float(i) / kRate;
            const float p = (t < 0.004f ? t / 0.004f : std::exp(-(t - 0.004f) / 0.09f)) * k.velocity;
            float& slot = pump[std::size_t(k.start + i)];
            slot = std::max(slot, p);
        }
    }
}

// Ping-pong echo of a dotted eighth (three steps), darker at every repeat.
void run_delay(Desk& desk)
{
    const std::size_t length = std::size_t(step_start(3));
    std::vector<float> line_l(length, 0.0f), line_r(length, 0.0f);
    OnePole lp_l, lp_r, hp_l, hp_r;
    lp_l.set(3200.0f);
    lp_r.set(3200.0f);
    hp_l.set(250.0f);
    hp_r.set(250.0f);
    constexpr float kFeedback = 0.42f;
    constexpr float kWet = 0.8f;
    std::size_t pos = 0;
    for (std::size_t n = 0; n < desk.delay.size(); ++n) {
        const float in = 0.5f * (desk.delay[n].l + desk.delay[n].r);
        const float yl = line_l[pos];
        const float yr = line_r[pos];
        line_l[pos] = in + kFeedback * hp_l.highpass(lp_l.lowpass(yr));
        line_r[pos] = kFeedback * hp_r.highpass(lp_r.lowpass(yl));
        desk.dry[n].l += yl * kWet;
        desk.dry[n].r += yr * kWet;
        desk.reverb[n].l += yl * 0.15f;
        desk.reverb[n].r += yr * 0.15f;
        if (++pos == length)
            pos = 0;
    }
}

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

void run_reverb(Desk& desk)
{
    static constexpr int kCombs[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    static constexpr int kAllpasses[4] = {556, 441, 341, 225};
    constexpr int kSpread = 23;
    constexpr float kFeedback = 0.86f;
    constexpr float kDamp = 0.3f;
    constexpr float kInput = 0.015f;
    constexpr float kWet = 2.2f;
    std::vector<Comb> cl, cr;
    std::vector<Allpass> al, ar;
    for (int c : kCombs) {
        cl.emplace_back(std::size_t(c));
        cr.emplace_back(std::size_t(c + kSpread));
    }
    for (int a : kAllpasses) {
        al.emplace_back(std::size_t(a));
        ar.emplace_back(std::size_t(a + kSpread));
    }
    OnePole hp;
    hp.set(180.0f);
    for (std::size_t n = 0; n < desk.reverb.size(); ++n) {
        const float in = hp.highpass(desk.reverb[n].l + desk.reverb[n].r) * kInput;
        float l = 0, r = 0;
        for (int c = 0; c < 8; ++c) {
            l += cl[std::size_t(c)].tick(in, kFeedback, kDamp);
            r += cr[std::size_t(c)].tick(in, kFeedback, kDamp);
        }
        for (int a = 0; a < 4; ++a) {
            l = al[std::size_t(a)].tick(l);
            r = ar[std::size_t(a)].tick(r);
        }
        desk.dry[n].l += l * kWet;
        desk.dry[n].r += r * kWet;
    }
}

// ---------------------------------------------------------------------------
// Mastering: level, a look-ahead peak limiter, the closing fade, 16 bits.

constexpr float kTargetRms = 0.19f;      // about -14.4 dBFS over the whole piece
constexpr float kCeiling = 0.891f;       // -1 dBFS
constexpr int kLookahead = 96;           // samples (2.2 ms)

std::vector<std::int16_t> master(const std::vector<Stereo>& mix)
{
    const std::size_t count = mix.size();
    // Remove any DC and sub-sonic rumble.
    std::vector<Stereo> x(count);
    {
        const float r = 1.0f - 2.0f * float(kPi) * 18.0f / kRate;
        float xl = 0, xr = 0, yl = 0, yr = 0;
        for (std::size_t n = 0; n < count; ++n) {
            yl = mix[n].l - xl + r * yl;
            yr = mix[n].r - xr + r * yr;
            xl = mix[n].l;
            xr = mix[n].r;
            x[n] = {yl, yr};
        }
    }
    double energy = 0;
    for (const Stereo& s : x)
        energy += double(s.l) * s.l + double(s.r) * s.r;
    const double rms = std::sqrt(energy / double(2 * count));
    const float level = rms > 0 ? float(kTargetRms / rms) : 1.0f;

    // Gain each sample may have so that its peak stays under the ceiling.
    std::vector<float> allowed(count);
    for (std::size_t n = 0; n < count; ++n) {
        const float peak = std::max(std::fabs(x[n].l), std::fabs(x[n].r)) * level;
        allowed[n] = peak > kCeiling ? kCeiling / peak : 1.0f;
    }
    // Minimum over the next kLookahead samples (sliding window).
    std::vector<float> ahead(count);
    {
        std::deque<std::size_t> window;
        std::size_t next = 0;
        for (std::size_t n = 0; n < count; ++n) {
            const std::size_t last = std::min(count, n + kLookahead);
            for (; next < last; ++next) {
                while (!window.empty() && allowed[window.back()] >= allowed[next])
                    window.pop_back();
                window.push_back(next);
            }
            while (window.front() < n)
                window.pop_front();
            ahead[n] = allowed[window.front()];
        }
    }
    // Averaging the last kLookahead minima gives a smooth attack that never
    // exceeds what any sample allows; the gain then recovers slowly.
    std::vector<std::int16_t> out(count * 2);
    const float recover = 1.0f - std::exp(-1.0f / (0.12f * kRate));
    double sum = 0;
    float gain = 1.0f;
    for (std::size_t n = 0; n < count; ++n) {
        sum += ahead[n];
        if (n >= std::size_t(kLookahead))
            sum -= ahead[n - kLookahead];
        const std::size_t span = std::min<std::size_t>(n + 1, kLookahead);
        const float smooth = std::min(1.0f, float(sum / double(span)));
        gain = std::min(smooth, gain + (1.0f - gain) * recover);
        float fade = 1.0f;
        if (std::int64_t(n) >= kFadeStart) {
            const float u = float(std::int64_t(n) - kFadeStart) / float(kTotalFrames - kFadeStart);
            fade = 0.5f + 0.5f * std::cos(float(kPi) * std::min(1.0f, u));
        }
        const float g = gain * level * fade;
        for (int c = 0; c < 2; ++c) {
            float v = (c == 0 ? x[n].l : x[n].r) * g;
            v = std::clamp(v, -kCeiling, kCeiling);
            out[2 * n + std::size_t(c)] = std::int16_t(std::lrint(v * 32767.0f));
        }
    }
    return out;
}

void put_u16(std::vector<std::uint8_t>& b, std::uint32_t v)
{
    b.push_back(std::uint8_t(v & 0xFF));
    b.push_back(std::uint8_t((v >> 8) & 0xFF));
}

void put_u32(std::vector<std::uint8_t>& b, std::uint32_t v)
{
    put_u16(b, v & 0xFFFF);
    put_u16(b, v >> 16);
}

void put_tag(std::vector<std::uint8_t>& b, const char* tag)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(std::uint8_t(tag[i]));
}

}  // namespace

std::int64_t frame_count()
{
    return kTotalFrames;
}

std::vector<std::int16_t> render()
{
    const Score score = build_score();
    Desk desk;
    build_pump(score.tracks[kKick], desk.pump);
    for (int t = 0; t < kTrackCount; ++t) {
        Strip strip{desk, kChannelsTable[t]};
        for (const Note& n : score.tracks[t]) {
            if (n.start < kTotalFrames)
                kInstruments[t](n, strip);
        }
    }
    run_delay(desk);
    run_reverb(desk);
    return master(desk.dry);
}

std::vector<std::uint8_t> wav_bytes(const std::vector<std::int16_t>& interleaved)
{
    const std::uint32_t data_size = std::uint32_t(interleaved.size() * 2);
    const std::uint32_t block_align = kChannels * kBitsPerSample / 8;
    std::vector<std::uint8_t> b;
    b.reserve(44 + data_size);
    put_tag(b, "RIFF");
    put_u32(b, 36 + data_size);
    put_tag(b, "WAVE");
    put_tag(b, "fmt ");
    put_u32(b, 16);
    put_u16(b, 1);   // PCM
    put_u16(b, kChannels);
    put_u32(b, kSampleRate);
    put_u32(b, kSampleRate * block_align);
    put_u16(b, block_align);
    put_u16(b, kBitsPerSample);
    put_tag(b, "data");
    put_u32(b, data_size);
    for (std::int16_t s : interleaved)
        put_u16(b, std::uint16_t(s));
    return b;
}

bool write_wav(const std::string& path, const std::vector<std::int16_t>& interleaved,
               std::string& error)
{
    const std::vector<std::uint8_t> bytes = wav_bytes(interleaved);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        error = "cannot open " + path + " for writing: " + std::strerror(errno);
        return false;
    }
    const std::size_t written = std::fwrite(bytes.data(), 1, bytes.size(), f);
    const int write_errno = errno;
    const bool closed = std::fclose(f) == 0;
    if (written != bytes.size() || !closed) {
        error = "cannot write " + path + ": " + std::strerror(written != bytes.size() ? write_errno : errno);
        return false;
    }
    return true;
}

}  // namespace vesk::synth
