#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vesk {

// An RGB8 picture, top row first (as a person sees the screen).
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    const std::uint8_t* at(int x, int y) const { return &rgb[3 * (static_cast<size_t>(y) * width + x)]; }
};

}  // namespace vesk
