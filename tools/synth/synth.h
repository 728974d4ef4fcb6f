#pragma once
// Procedural soundtrack generator: renders the demo's music from instrument
// code and pattern tables, and writes it as a 16-bit PCM WAV file.

#include <cstdint>
#include <string>
#include <vector>

#include "output_file.h"

namespace vesk::synth {

using vesk::OutputFile;

constexpr int kSampleRate = 44100;
constexpr int kChannels = 2;
constexpr int kBitsPerSample = 16;

// Length of the piece in sample frames (one frame holds one sample per
// channel).
std::int64_t frame_count();

// Renders the whole piece: frame_count() frames of interleaved stereo
// samples (left, right, left, right, ...). The result depends on nothing but
// the code: every call returns the same samples.
std::vector<std::int16_t> render();

// The complete bytes of a RIFF/WAVE file (PCM, kChannels channels,
// kSampleRate Hz, 16 bits) holding the given interleaved samples.
std::vector<std::uint8_t> wav_bytes(const std::vector<std::int16_t>& interleaved);

// Writes wav_bytes(interleaved) into `out`; false once a write failed
// (out.commit() then says why).
bool write_wav(OutputFile& out, const std::vector<std::int16_t>& interleaved);

// Writes wav_bytes(interleaved) to `path`, in full or not at all. On failure
// returns false and puts a one-line reason into `error`.
bool write_wav(const std::string& path, const std::vector<std::int16_t>& interleaved, std::string& error);

}  // namespace vesk::synth
