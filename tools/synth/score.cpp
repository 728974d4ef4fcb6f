// Reading the song's tables and turning them into notes.

#include "score.h"

#include <algorithm>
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
    case Notation::kDrums: return parse_drums(text);
    case Notation::kNoteNames: return parse_melody(text);
    case Notation::kChordTones: case Notation::kVoicings: break;
    }
    return parse_tones(text);
}

std::uint32_t note_seed(int track, std::size_t index)
{
    std::uint32_t x = std::uint32_t(index + 1) * 0x9E3779B9u ^ (std::uint32_t(track + 1) * 0x85EBCA6Bu);
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    return x != 0 ? x : 1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Notes, section by section and track by track: every note's start and end
// on the step grid, its gain and filter at both ends from its lane's ramps.

Score build_score()
{
    std::vector<Pattern> patterns[kTrackCount];
    for (int t = 0; t < kTrackCount; ++t) {
        if (kTracks[t].id != t)
            bad_table("track out of order", kTracks[t].instrument);
        for (std::string_view text : kTracks[t].patterns) {
            patterns[t].push_back(parse_pattern(kTracks[t].notation, text));
            if (patterns[t].back().empty())
                bad_table("empty pattern", text);
        }
    }
    std::vector<std::vector<Chord>> progressions;
    for (std::string_view text : kProgressions)
        progressions.push_back(parse_progression(text));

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
            if (kTracks[track].filtered) {
                if (!(lane.cutoff.from > 0 && lane.cutoff.to > 0))
                    bad_table("filter frequency", "a lane without one");
                n.cutoff0 = lane.cutoff.at_log(x0);
                n.cutoff1 = lane.cutoff.at_log(x1);
            }
            n.resonance = lane.resonance;
            n.seed = note_seed(track, score.tracks[track].size());
            return n;
        };

        for (int t = 0; t < kTrackCount; ++t) {
            const TrackSpec& track = kTracks[t];
            const Lane& lane = section.lanes.*track.lane;
            if (lane.pattern < 0)
                continue;
            if (track.notation == Notation::kVoicings) {
                // One chord per change of harmony; the voicing gives its tones.
                const Pattern& voicing = patterns[t].at(lane.pattern);
                for (int bar = 0; bar < section.bars;) {
                    int next = bar + 1;
                    while (next < section.bars && chord_at(next * kStepsPerBar) == chord_at(bar * kStepsPerBar))
                        ++next;
                    for (std::size_t v = 0; v < voicing.size(); ++v) {
                        Note n = make_note(t, lane, bar * kStepsPerBar, next * kStepsPerBar);
                        n.pitch = float(chord_tone(track.voicing, chord_at(bar * kStepsPerBar), voicing[v].value,
                                                   track.register_low, section.transpose));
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
                if (track.notation == Notation::kNoteNames)
                    n.pitch = float(s.value + section.transpose);
                else if (track.voicing != Voicing::kNone)
                    n.pitch = float(chord_tone(track.voicing, chord_at(k), s.value, track.register_low, section.transpose));
                if (track.alternate_pan != 0.0f)
                    n.pan = (k & 1) ? track.alternate_pan : -track.alternate_pan;
                if (track.accent_beats && pattern.size() % kStepsPerBar != 0)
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
            n.gain0 = n.gain1 = db_to_gain(kCrashGainDb);
            n.seed = note_seed(kCrashTrack, score.tracks[kCrashTrack].size());
            score.tracks[kCrashTrack].push_back(n);
        }
        section_step += steps;
    }
    return score;
}

}  // namespace vesk::synth
