#pragma once
// The scene table: where each of the nine scenes starts in the soundtrack,
// and the soundtrack's length. Plain constants, read at compile time by the
// demo's timeline and by the soundtrack generator, whose arrangement changes
// exactly on these boundaries.
#include <cstdint>

namespace vesk {

constexpr int kSceneCount = 9;

// 100-nanosecond units per second (soundtrack positions and durations).
constexpr std::int64_t kTicksPerSecond = 10'000'000;

struct SceneWindow {
    std::int64_t start;          // first position of the scene (100-ns units)
    std::int32_t clock_lead_ms;  // scene time starts this far below zero
};

// Scene k (1..9) is on screen from kScenes[k - 1].start up to the next
// scene's start; scene 1 also takes every position below 60 s (including -1,
// "no position"), scene 9 everything from 180 s on. The soundtrack's
// arrangement and its tests read their section boundaries from here.
inline constexpr SceneWindow kScenes[kSceneCount] = {
    {-1, 0},                // 1: everything before 60 s
    {600'000'000, 0},       // 2
    {750'000'000, 0},       // 3
    {900'000'000, 0},       // 4
    {1'200'000'000, 0},     // 5
    {1'350'000'000, 5000},  // 6: its clock starts five seconds below zero
    {1'500'000'000, 0},     // 7
    {1'650'000'000, 0},     // 8
    {1'800'000'000, 0},     // 9: until the soundtrack ends
};

// Length of the generated soundtrack: the demo ends there.
constexpr double kSoundtrackSeconds = 198.0;

}  // namespace vesk
