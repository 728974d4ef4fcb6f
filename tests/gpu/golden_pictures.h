#pragma once
// The stored pictures in tests/golden/: which scene, time, pass and region
// each holds, and its file name. test_golden_pictures compares them with
// what the shaders render; store_golden_pictures (run by
// scripts/update-golden.sh) writes them anew.

#include "frame_geometry.h"

#include <cstdio>
#include <string>

namespace vesk::golden {

// Traced: passes that trace rays (scene 1's logo over the filtered screen,
// scenes 2 to 6), where float rounding in a reordered but equal computation
// can flip a few chaotic pixels. Flat: the others, which must not move.
enum class Kind { Traced, Flat };

struct Golden {
    int scene;
    float time;
    int pass;  // 0: the screen picture
    FrameRect region;
    Kind kind;
};

constexpr FrameRect kWhole{};
// 240x136 regions: the middle of the frame and one towards its top-left.
constexpr FrameRect kMiddle = FrameRect::from_top_left(840, 472, 240, 136);
constexpr FrameRect kUpperLeft = FrameRect::from_top_left(560, 300, 240, 136);
constexpr FrameRect kWide = FrameRect::from_top_left(720, 405, 480, 270);

constexpr Kind T = Kind::Traced, F = Kind::Flat;

// A whole frame of every ray-traced scene and of the flat ones that are cheap
// to store; regions at other times, chosen where the scenes change (fades,
// the lens narrowing, scene 5's late pattern, scene 6 before its clock's zero).
// clang-format off
inline const Golden kGoldens[] = {
    {1, 20.0f, 1, kWhole, F},     {1, 20.0f, 2, kWhole, F},     {1, 3.0f, 0, kMiddle, T},
    {1, 45.0f, 0, kWhole, T},     {1, 58.0f, 0, kMiddle, T},
    {2, 1.0f, 0, kMiddle, T},     {2, 7.0f, 0, kWhole, T},      {2, 13.0f, 0, kUpperLeft, T},
    {3, 1.0f, 0, kUpperLeft, T},  {3, 7.0f, 0, kWhole, T},      {3, 13.0f, 0, kMiddle, T},
    {4, 2.0f, 0, kMiddle, T},     {4, 12.0f, 0, kWhole, T},     {4, 25.0f, 0, kUpperLeft, T},
    {4, 36.0f, 0, kMiddle, T},
    {5, 1.0f, 0, kMiddle, T},     {5, 7.0f, 0, kWhole, T},      {5, 16.3f, 0, kUpperLeft, T},
    {6, -3.0f, 0, kMiddle, T},    {6, 3.0f, 0, kWhole, T},      {6, 9.0f, 0, kUpperLeft, T},
    {7, 2.0f, 0, kWide, F},       {7, 13.0f, 0, kWide, F},
    {8, 6.0f, 1, kWide, F},       {8, 6.0f, 2, kWide, F},       {8, 6.0f, 3, kWide, F},
    {8, 6.0f, 4, kWide, F},       {8, 6.0f, 0, kWhole, F},      {8, 13.0f, 0, kMiddle, F},
    {9, 10.0f, 1, kWhole, F},     {9, 10.0f, 0, kWhole, F},     {9, 2.0f, 0, kWide, F},
    {9, 16.0f, 0, kWide, F},
};
// clang-format on

// "scene3_t7.0_pass0_1920x1080_at0,0": the file name without ".png".
inline std::string name_of(const Golden& g)
{
    char text[96];
    std::snprintf(text, sizeof text, "scene%d_t%.1f_pass%d_%dx%d_at%d,%d", g.scene, g.time, g.pass, g.region.width,
                  g.region.height, g.region.x, g.region.top());
    return text;
}

}  // namespace vesk::golden
