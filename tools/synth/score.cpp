// Reading the song's tables and turning them into notes.

#include "score.h"

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "dsp.h"
#include "tempo.h"

namespace vesk::synth {
namespace {

// ---------------------------------------------------------------------------
// Parsing of the tables

struct Step {
    enum Kind : unsigned char { kRest, kHold, kHit, kSpan };
    Kind kind = kRest;
    int value = 0;  // chord tone index or MIDI note
    float velocity = 1.0f;
    bool open = false;  // open hi-hat
};
using Pattern = std::vector<Step>;

[[noreturn]] void bad_table(std::string_view what, std::string_view text)
{
    throw std::logic_error("bad " + std::string(what) + " in the music tables: \"" + std::string(text) + "\"");
}

// A pattern written one character a step; `read` turns a character into its
// step, or into nothing when the notation has no such step.
Pattern parse_steps(std::string_view text, std::string_view what, std::optional<Step> (*read)(char))
{
    Pattern out;
    for (char c : text) {
        const std::optional<Step> s = read(c);
        if (!s)
            bad_table(what, text);
        out.push_back(*s);
    }
    return out;
}

// '.' rest, '1'..'9' a hit of that loudness in ninths, 'o' an open hi-hat.
std::optional<Step> drum_step(char c)
{
    if (c == '.')
        return Step{.kind = Step::kRest};
    if (c >= '1' && c <= '9')
        return Step{.kind = Step::kHit, .velocity = float(c - '0') / 9.0f};
    if (c == 'o')
        return Step{.kind = Step::kHit, .velocity = 0.8f, .open = true};
    return std::nullopt;
}

// '.' rest, '-' hold, '~' to the section's end, '0'..'9' a chord tone.
std::optional<Step> tone_step(char c)
{
    if (c == '.')
        return Step{.kind = Step::kRest};
    if (c == '-')
        return Step{.kind = Step::kHold};
    if (c == '~')
        return Step{.kind = Step::kSpan};
    if (c >= '0' && c <= '9')
        return Step{.kind = Step::kHit, .value = c - '0'};
    return std::nullopt;
}

// Pitch class of a note letter with optional '#' or 'b'; advances `i`.
int parse_pitch_class(std::string_view text, std::size_t& i)
{
    static constexpr int kLetter[7] = {9, 11, 0, 2, 4, 5, 7};  // A..G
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
    int root;   // pitch class
    int third;  // 3 (minor) or 4 (major)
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

// Pitch class placed in [low, low + 12).
int place(int pitch_class, int low)
{
    return low + ((pitch_class - low) % 12 + 12) % 12;
}

// MIDI note of chord tone `index` counted from the root, the root placed in
// [low, low + 12): index 0 the root, 1 the third, 2 the fifth, 3 the root an
// octave up, and so on.
int root_position_tone(const Chord& chord, int index, int low, int transpose)
{
    static constexpr int kFifth = 7;
    const int offsets[3] = {0, chord.third, kFifth};
    return place(chord.root + transpose, low) + offsets[index % 3] + 12 * (index / 3);
}

// MIDI note of chord tone `index` counted from the lowest chord tone in
// [low, low + 12): whatever the chord, the voicing stays in one register,
// the way a player moves between chords by the nearest inversion.
int close_position_tone(const Chord& chord, int index, int low, int transpose)
{
    static constexpr int kFifth = 7;
    int tones[3] = {place(chord.root + transpose, low), place(chord.root + transpose + chord.third, low),
                    place(chord.root + transpose + kFifth, low)};
    std::sort(tones, tones + 3);
    return tones[index % 3] + 12 * (index / 3);
}

// MIDI note of chord tone `index` as the track's voicing counts them.
int chord_tone(Voicing voicing, const Chord& chord, int index, int low, int transpose)
{
    if (voicing == Voicing::kRootPosition)
        return root_position_tone(chord, index, low, transpose);
    return close_position_tone(chord, index, low, transpose);
}

// A pattern written in a track's notation (song.h).
Pattern parse_pattern(Notation notation, std::string_view text)
{
    switch (notation) {
    case Notation::kDrums: return parse_steps(text, "drum pattern", drum_step);
    case Notation::kNoteNames: return parse_melody(text);
    case Notation::kChordTones:
    case Notation::kVoicings: break;
    }
    return parse_steps(text, "tone pattern", tone_step);
}

std::uint32_t note_seed(int track, std::size_t index)
{
    std::uint32_t x = std::uint32_t(index + 1) * 0x9E3779B9u ^ (std::uint32_t(track + 1) * 0x85EBCA6Bu);
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    return x != 0 ? x : 1;
}

// Every track's patterns, read in its notation.
std::array<std::vector<Pattern>, kTrackCount> parse_track_patterns()
{
    std::array<std::vector<Pattern>, kTrackCount> patterns;
    for (int t = 0; t < kTrackCount; ++t) {
        if (kTracks[t].id != t)
            bad_table("track out of order", kTracks[t].instrument);
        for (std::string_view text : kTracks[t].patterns) {
            patterns[t].push_back(parse_pattern(kTracks[t].notation, text));
            if (patterns[t].back().empty())
                bad_table("empty pattern", text);
        }
    }
    return patterns;
}

// ---------------------------------------------------------------------------
// Notes, section by section and track by track: every note's start and end
// on the step grid, its gain and filter at both ends from its lane's ramps.

// One section laid on the piece's step grid, with the chords it plays.
struct SectionGrid {
    const Section& section;
    const std::vector<Chord>& progression;
    std::int64_t first_step;  // the section's first step in the piece
    int steps;                // the section's length in steps

    const Chord& chord_at(int step) const
    {
        return progression[std::size_t(step / kStepsPerBar) % progression.size()];
    }

    // A note of `track` from step `from` to step `to` of the section, the
    // `index`-th of its track; gain and filter at both ends from the lane.
    Note note(int track, const Lane& lane, int from, int to, std::size_t index) const
    {
        Note n;
        n.start = step_start(first_step + from);
        n.end = step_start(first_step + to);
        const float x0 = float(from) / float(steps);
        const float x1 = float(to) / float(steps);
        n.gain_db0 = lane.gain_db.at(x0);
        n.gain_db1 = lane.gain_db.at(x1);
        n.gain0 = db_to_gain(n.gain_db0);
        n.gain1 = db_to_gain(n.gain_db1);
        if (kTracks[track].filtered) {
            if (!(lane.cutoff.from > 0 && lane.cutoff.to > 0))
                bad_table("filter frequency", "a lane without one");
            n.cutoff0 = lane.cutoff.at_log(x0);
            n.cutoff1 = lane.cutoff.at_log(x1);
        }
        n.resonance = lane.resonance;
        n.seed = note_seed(track, index);
        return n;
    }
};

// A track written as voicings: one chord per change of harmony, held until the
// next, its tones the ones the voicing pattern names.
void add_voiced_notes(const SectionGrid& grid, int t, const Lane& lane, const Pattern& voicing,
                      std::vector<Note>& notes)
{
    const TrackDefinition& track = kTracks[t];
    const int bars = grid.section.bars;
    for (int bar = 0; bar < bars;) {
        const Chord& chord = grid.chord_at(bar * kStepsPerBar);
        int next = bar + 1;
        while (next < bars && grid.chord_at(next * kStepsPerBar) == chord)
            ++next;
        for (const Step& tone : voicing) {
            Note n = grid.note(t, lane, bar * kStepsPerBar, next * kStepsPerBar, notes.size());
            n.pitch = float(chord_tone(track.voicing, chord, tone.value, track.register_low, grid.section.transpose));
            n.velocity = 0.8f;
            notes.push_back(n);
        }
        bar = next;
    }
}

// A track written step by step (drums, chord tones, note names): its pattern
// repeated over the section, a note for each hit lasting through the holds
// after it, a span lasting to the section's end.
void add_stepped_notes(const SectionGrid& grid, int t, const Lane& lane, const Pattern& pattern,
                       std::vector<Note>& notes)
{
    const TrackDefinition& track = kTracks[t];
    const int steps = grid.steps;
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
        Note n = grid.note(t, lane, k, end, notes.size());
        n.velocity = s.velocity;
        n.open = s.open;
        if (track.notation == Notation::kNoteNames)
            n.pitch = float(s.value + grid.section.transpose);
        else if (track.voicing != Voicing::kNone)
            n.pitch = float(
                chord_tone(track.voicing, grid.chord_at(k), s.value, track.register_low, grid.section.transpose));
        if (track.alternate_pan != 0.0f)
            n.pan = (k & 1) ? track.alternate_pan : -track.alternate_pan;
        if (track.accent_beats && pattern.size() % kStepsPerBar != 0)
            n.velocity = (k % 4 == 0) ? 1.0f : 0.75f;
        notes.push_back(n);
        if (s.kind == Step::kSpan)
            break;
    }
}

// The cymbal crash that opens a section.
void add_crash(const SectionGrid& grid, std::vector<Note>& notes)
{
    Note n;
    n.start = step_start(grid.first_step);
    n.end = n.start;
    n.crash = true;
    n.velocity = 1.0f;
    n.gain0 = n.gain1 = db_to_gain(kCrashGainDb);
    n.seed = note_seed(kCrashTrack, notes.size());
    notes.push_back(n);
}

}  // namespace

Score build_score()
{
    const std::array<std::vector<Pattern>, kTrackCount> patterns = parse_track_patterns();
    std::vector<std::vector<Chord>> progressions;
    for (std::string_view text : kProgressions)
        progressions.push_back(parse_progression(text));

    Score score;
    std::int64_t section_step = 0;
    for (const Section& section : kSections) {
        const SectionGrid grid{section, progressions.at(section.progression), section_step,
                               section.bars * kStepsPerBar};
        for (int t = 0; t < kTrackCount; ++t) {
            const Lane& lane = section.lanes.*kTracks[t].lane;
            if (lane.pattern < 0)
                continue;
            const Pattern& pattern = patterns[t].at(lane.pattern);
            if (kTracks[t].notation == Notation::kVoicings)
                add_voiced_notes(grid, t, lane, pattern, score.tracks[t]);
            else
                add_stepped_notes(grid, t, lane, pattern, score.tracks[t]);
        }
        if (section.crash)
            add_crash(grid, score.tracks[kCrashTrack]);
        section_step += grid.steps;
    }
    return score;
}

}  // namespace vesk::synth
