#pragma once
// Small sound files for tests: 16-bit PCM WAV, 44.1 kHz, stereo.

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace vesk::testing {

// Writes `seconds` of a quiet 440 Hz tone to `path`.
inline void write_test_wav(const std::string& path, double seconds)
{
    const std::uint32_t rate = 44100;
    const std::uint32_t frames = static_cast<std::uint32_t>(seconds * rate);
    std::vector<std::int16_t> samples(2 * static_cast<size_t>(frames));
    for (std::uint32_t i = 0; i < frames; ++i)
        samples[2 * i] = samples[2 * i + 1] =
            static_cast<std::int16_t>(2000.0 * std::sin(2.0 * 3.14159265358979 * 440.0 * i / rate));

    const std::uint32_t data_bytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::ofstream out(path, std::ios::binary);
    const auto u32 = [&out](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&out](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    u32(36 + data_bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);  // PCM
    u16(2);  // stereo
    u32(rate);
    u32(rate * 4);  // bytes per second
    u16(4);         // bytes per frame
    u16(16);        // bits per sample
    out.write("data", 4);
    u32(data_bytes);
    out.write(reinterpret_cast<const char*>(samples.data()), data_bytes);
}

}  // namespace vesk::testing
