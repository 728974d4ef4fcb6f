// The song: tracks, chord progressions and the arrangement in sections.

#include "song.h"

#include <cstdint>

#include "synth.h"
#include "tempo.h"
#include "scenes.h"

namespace vesk::synth {

// ---------------------------------------------------------------------------
// Tracks: who plays, through which channel, on which thread, and their
// patterns (numbered from 0 in the order written; sections pick them by
// number). The rendering threads each get about half the work.

// clang-format off
const TrackDefinition kTracks[kTrackCount] = {
    {
        .id = kKick, .lane = &Lanes::kick, .instrument = "kick",
        .channel = {.duck = 0.00f, .reverb = 0.02f, .delay = 0.00f}, .thread = 0,
        .notation = Notation::kDrums, .filtered = false,
        .patterns = {
            "9...9...9...9...",   // 0 four to the floor
            "9.........9.....",   // 1 half time
            "9...9...9...9.6.",   // 2 four to the floor with a pickup
            "9..6..9...9..6..",   // 3 broken
        },
    },
    {
        .id = kSnare, .lane = &Lanes::snare, .instrument = "snare",
        .channel = {.duck = 0.00f, .reverb = 0.22f, .delay = 0.04f}, .thread = 0,
        .notation = Notation::kDrums, .filtered = false,
        .patterns = {
            "........9.......",   // 0 half-time backbeat
            "....9.......9..4",   // 1 backbeat with a ghost
        },
    },
    {
        .id = kClap, .lane = &Lanes::clap, .instrument = "clap",
        .channel = {.duck = 0.00f, .reverb = 0.28f, .delay = 0.06f}, .thread = 0,
        .notation = Notation::kDrums,
        .patterns = {
            "....9.......9...",   // 0 backbeat
            "....9.......9.5.",   // 1 backbeat with a flam
        },
    },
    {
        .id = kHat, .lane = &Lanes::hat, .instrument = "hat",
        .channel = {.duck = 0.25f, .reverb = 0.06f, .delay = 0.00f}, .thread = 0,
        .notation = Notation::kDrums,
        .patterns = {
            "3.5.3.5.3.5.3.5.",   // 0 soft eighths
            "..o...o...o...o.",   // 1 open offbeats
            "3.o33.o33.o33.o3",   // 2 open offbeats with ghosts
            "6373637363736373",   // 3 sixteenths
            "5..5..5..5..5.5.",   // 4 shuffled
        },
    },
    {
        .id = kBass, .lane = &Lanes::bass, .instrument = "bass",
        .channel = {.duck = 0.75f, .reverb = 0.00f, .delay = 0.00f}, .thread = 0,
        .notation = Notation::kChordTones, .voicing = Voicing::kRootPosition, .register_low = 28,
        .patterns = {
            "0---------------",   // 0 one long note a bar
            "..0...0...0...0.",   // 1 offbeats
            ".030.030.030.032",   // 2 rolling
            "0-------..3-2-1-",   // 3 half-time groove
            "0030350303003530",   // 4 sixteenth-note acid line
            "0-----0-0-----3-",   // 5 sparse
        },
    },
    {
        .id = kPad, .lane = &Lanes::pad, .instrument = "pad",
        .channel = {.duck = 0.60f, .reverb = 0.40f, .delay = 0.00f}, .thread = 1,
        .notation = Notation::kVoicings, .voicing = Voicing::kClosePosition, .register_low = 53,
        .patterns = {
            "0124",   // 0 close, with the octave
            "1245",   // 1 raised
            "024",    // 2 open
        },
    },
    {
        .id = kArp, .lane = &Lanes::arp, .instrument = "arp",
        .channel = {.duck = 0.45f, .reverb = 0.16f, .delay = 0.28f}, .thread = 0,
        .notation = Notation::kChordTones, .voicing = Voicing::kClosePosition, .register_low = 57,
        .alternate_pan = 0.45f, .accent_beats = true,
        .patterns = {
            "0.1.2.3.4.3.2.1.",   // 0 gentle eighths
            "023453",             // 1 six-step figure against the bar
            "0.2.4.2.3.2.4.2.",   // 2 eighths
            "0345034503450345",   // 3 driving sixteenths
        },
    },
    {
        .id = kLead, .lane = &Lanes::lead, .instrument = "lead",
        .channel = {.duck = 0.35f, .reverb = 0.22f, .delay = 0.26f}, .thread = 1,
        .notation = Notation::kNoteNames,
        .patterns = {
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
    },
    {
        .id = kNoise, .lane = &Lanes::noise, .instrument = "wash",
        .channel = {.duck = 0.30f, .reverb = 0.35f, .delay = 0.00f}, .thread = 1,
        .notation = Notation::kChordTones,
        .patterns = {
            "~",   // 0 a swelling wash over the whole section
        },
    },
};
// clang-format on

const std::vector<std::string_view> kProgressions = {
    "Am Am Am Am F F F F C C C C G G G G",  // 0 opening, slow harmony
    "Am Am F F C C G G",                    // 1 main
    "F F G G Em Em Am Am",                  // 2 breakdown
    "Am Am Am Am F F G G",                  // 3 acid
    "Dm Dm Am Am Dm Dm E E",                // 4 dark, half time
    "Am Am C C Am Am G G",                  // 5 minimal
    "Am",                                   // 6 closing chord
};

// ---------------------------------------------------------------------------
// Arrangement
//
// The sections follow the picture's scenes (the timeline's kScenes); the
// closing chord falls at 195 s, when the credits have faded to black.
// Lanes: {pattern, {gain dB from, to}, {cutoff Hz from, to}, resonance}.

namespace {

// clang-format off
constexpr Section kSectionTable[] = {
    // 0-60 s: opening. No beat yet; pad, arpeggio, bass and hats swell and
    // the filters open.
    {.bars = 32, .progression = 0, .lanes = {
        .hat = {0, {-34, -18}, {9000, 7000}, 0.2f},
        .bass = {0, {-22, -12}, {160, 360}, 0.2f},
        .pad = {0, {-12, -8}, {600, 1800}, 0.25f},
        .arp = {0, {-24, -17}, {900, 2000}, 0.35f},
        .noise = {0, {-44, -32}, {800, 2500}, 0.4f},
    }},
    // 60-75 s: the beat drops: kick, offbeat bass and open hats under the
    // pad.
    {.bars = 8, .progression = 1, .crash = true, .lanes = {
        .kick = {0, {0, 0}},
        .hat = {1, {-13, -13}, {7000, 7000}, 0.2f},
        .bass = {1, {-6, -6}, {700, 700}, 0.3f},
        .pad = {0, {-9, -9}, {1800, 1800}, 0.2f},
    }},
    // 75-90 s: the theme, claps, a rolling bass and running hats; the pad
    // steps aside.
    {.bars = 8, .progression = 1, .crash = true, .lanes = {
        .kick = {0, {0, 0}},
        .clap = {1, {-6, -6}, {1300, 1300}, 0.45f},
        .hat = {3, {-15, -15}, {8500, 8500}, 0.2f},
        .bass = {2, {-6, -6}, {700, 700}, 0.35f},
        .lead = {0, {-5, -5}, {3000, 3000}, 0.2f},
    }},
    // 90-120 s: breakdown; no drums, a slow line and a wash rising.
    {.bars = 16, .progression = 2, .lanes = {
        .hat = {0, {-24, -24}, {8000, 8000}, 0.2f},
        .bass = {0, {-13, -13}, {250, 250}, 0.1f},
        .pad = {1, {-7, -7}, {2400, 2400}, 0.25f},
        .arp = {1, {-17, -17}, {2400, 2400}, 0.35f},
        .lead = {1, {-10, -10}, {2500, 2500}, 0.15f},
        .noise = {0, {-36, -27}, {2000, 4000}, 0.5f},
    }},
    // 120-135 s: acid: a resonant sixteenth-note bass opening up.
    {.bars = 8, .progression = 3, .crash = true, .lanes = {
        .kick = {2, {0, 0}},
        .clap = {0, {-7, -7}, {1100, 1100}, 0.45f},
        .hat = {3, {-12, -12}, {7000, 7000}, 0.2f},
        .bass = {4, {-7, -7}, {450, 1500}, 0.85f},
    }},
    // 135-150 s: half time, darker harmony.
    {.bars = 8, .progression = 4, .lanes = {
        .kick = {1, {0, 0}},
        .snare = {0, {-4, -4}},
        .hat = {4, {-14, -14}, {6500, 6500}, 0.2f},
        .bass = {3, {-6, -6}, {500, 500}, 0.2f},
        .pad = {2, {-10, -10}, {1200, 1200}, 0.2f},
        .arp = {2, {-15, -15}, {2000, 2000}, 0.3f},
    }},
    // 150-165 s: minimal: broken kick, open hats, a driving arpeggio.
    {.bars = 8, .progression = 5, .lanes = {
        .kick = {3, {0, 0}},
        .hat = {1, {-13, -13}, {8000, 8000}, 0.2f},
        .bass = {5, {-8, -8}, {400, 400}, 0.5f},
        .arp = {3, {-12, -12}, {1800, 2600}, 0.5f},
    }},
    // 165-180 s: climax, a whole tone up, everything playing.
    {.bars = 8, .progression = 1, .transpose = 2, .crash = true, .lanes = {
        .kick = {0, {0, 0}},
        .snare = {1, {-9, -9}},
        .clap = {1, {-7, -7}, {1300, 1300}, 0.45f},
        .hat = {3, {-15, -15}, {8500, 8500}, 0.2f},
        .bass = {2, {-6, -6}, {900, 900}, 0.35f},
        .pad = {1, {-8, -8}, {3000, 3000}, 0.2f},
        .arp = {1, {-20, -20}, {3000, 3000}, 0.35f},
        .lead = {0, {-5, -5}, {3500, 3500}, 0.2f},
    }},
    // 180-195 s: closing credits; no beat, the closing line over the pad.
    {.bars = 8, .progression = 1, .lanes = {
        .hat = {0, {-22, -23}, {8000, 8000}, 0.2f},
        .bass = {0, {-14, -15}, {220, 220}, 0.1f},
        .pad = {0, {-8, -9}, {1600, 1600}, 0.25f},
        .arp = {0, {-21, -22}, {1000, 1000}, 0.3f},
        .lead = {2, {-11, -12}, {2000, 2000}, 0.15f},
    }},
    // 195 s: the closing chord rings out.
    {.bars = 1, .progression = 6, .crash = true, .lanes = {
        .bass = {0, {-11, -11}, {200, 200}, 0.1f},
        .pad = {0, {-9, -9}, {1400, 500}, 0.2f},
        .lead = {3, {-13, -13}, {1500, 1500}, 0.1f},
    }},
};
// clang-format on

// The first kSceneCount sections start exactly where the demo's timeline
// starts its scenes (scene 1 at the very beginning); the one after them, the
// closing chord, at 195 s, once the credits have faded to black.
constexpr std::int64_t kClosingChordSeconds = 195;

constexpr bool sections_start_with_the_scenes()
{
    constexpr std::size_t count = sizeof(kSectionTable) / sizeof(kSectionTable[0]);
    if (count != std::size_t(kSceneCount) + 1)
        return false;
    int bar = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::int64_t sample = step_start(std::int64_t(bar) * kStepsPerBar);
        const std::int64_t ticks = sample * kTicksPerSecond;
        if (ticks % kSampleRate != 0)
            return false;
        const std::int64_t wanted = i == 0                         ? 0
                                    : i < std::size_t(kSceneCount) ? kScenes[i].start
                                                                   : kClosingChordSeconds * kTicksPerSecond;
        if (ticks / kSampleRate != wanted)
            return false;
        bar += kSectionTable[i].bars;
    }
    return step_start(std::int64_t(bar) * kStepsPerBar) <= kTotalFrames;
}
static_assert(sections_start_with_the_scenes(), "the arrangement must follow the scene changes");
static_assert(step_start(32 * kStepsPerBar) == 60 * kSampleRate, "bar 32 starts at 60 s");

}  // namespace

const std::span<const Section> kSections = kSectionTable;

}  // namespace vesk::synth
