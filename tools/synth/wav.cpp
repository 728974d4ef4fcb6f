// The soundtrack file: 16-bit PCM samples in a RIFF/WAVE container.

#include "synth.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace vesk::synth {
namespace {

// Lays out the samples as little-endian bytes behind a fixed header, either in one memory buffer
// or streamed to an output file. Both routes share the header builder and the sample packer, so
// they yield identical bytes. The header goes first and already carries the final sizes, so the
// sample count must be known before anything is written.
void put_u16(std::uint8_t* b, std::uint32_t v)
{
    b[0] = std::uint8_t(v & 0xFF);
    b[1] = std::uint8_t((v >> 8) & 0xFF);
}

// Low half first: 44100 is 0x0000AC44 and becomes 44 AC 00 00.
void put_u32(std::uint8_t* b, std::uint32_t v)
{
    put_u16(b, v & 0xFFFF);
    put_u16(b + 2, v >> 16);
}

constexpr std::size_t kHeaderSize = 44;

// The 44-byte header of a PCM WAV file holding `sample_count` samples.
std::array<std::uint8_t, kHeaderSize> wav_header(std::size_t sample_count)
{
    const std::uint32_t data_size = std::uint32_t(sample_count * sizeof(std::int16_t));
    // Bytes per stereo frame: 2 * 16 / 8 = 4, which makes the byte rate below 176400.
    const std::uint32_t block_align = kChannels * kBitsPerSample / 8;
    std::array<std::uint8_t, kHeaderSize> h{};
    std::memcpy(&h[0], "RIFF", 4);
    // The RIFF size leaves out its own tag and size field, 8 of the 44 header bytes, hence 36.
    put_u32(&h[4], 36 + data_size);
    std::memcpy(&h[8], "WAVE", 4);
    std::memcpy(&h[12], "fmt ", 4);
    put_u32(&h[16], 16);
    put_u16(&h[20], 1);  // PCM
    put_u16(&h[22], kChannels);
    put_u32(&h[24], kSampleRate);
    put_u32(&h[28], kSampleRate * block_align);
    put_u16(&h[32], block_align);
    put_u16(&h[34], kBitsPerSample);
    std::memcpy(&h[36], "data", 4);
    put_u32(&h[40], data_size);
    return h;
}

// Little-endian bytes of samples [from, from + count).
void sample_bytes(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t count, std::uint8_t* out)
{
    // The unsigned cast keeps the two's complement bits: -2 becomes 0xFFFE, stored as FE FF.
    for (std::size_t i = 0; i < count; ++i)
        put_u16(out + 2 * i, std::uint16_t(samples[from + i]));
}

}  // namespace

std::vector<std::uint8_t> wav_bytes(const std::vector<std::int16_t>& interleaved)
{
    const auto header = wav_header(interleaved.size());
    std::vector<std::uint8_t> bytes(kHeaderSize + 2 * interleaved.size());
    std::copy(header.begin(), header.end(), bytes.begin());
    sample_bytes(interleaved, 0, interleaved.size(), bytes.data() + kHeaderSize);
    return bytes;
}

bool write_wav(OutputFile& out, const std::vector<std::int16_t>& interleaved)
{
    const auto header = wav_header(interleaved.size());
    out.write(header.data(), header.size());
    std::vector<std::uint8_t> chunk;
    constexpr std::size_t kChunk = 1 << 15;  // samples a write
    // Stops at the first failed write. The last chunk may be shorter, and with no samples only the
    // header is written.
    for (std::size_t from = 0; !out.failed() && from < interleaved.size(); from += kChunk) {
        const std::size_t count = std::min(kChunk, interleaved.size() - from);
        chunk.resize(2 * count);
        sample_bytes(interleaved, from, count, chunk.data());
        out.write(chunk.data(), chunk.size());
    }
    return !out.failed();
}

bool write_wav(const std::string& path, const std::vector<std::int16_t>& interleaved, std::string& error)
{
    OutputFile out;
    if (!out.open(path, error))
        return false;
    // The result can be ignored: `out` remembers a failure, and commit reports it through `error`.
    write_wav(out, interleaved);
    return out.commit(error);
}

}  // namespace vesk::synth
