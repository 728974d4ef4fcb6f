#pragma once
// Small media files for the soundtrack tests: a 16-bit PCM WAV tone, and an
// AVI that carries the same kind of tone together with an uncompressed video
// stream (a soundtrack with a picture in it).

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace vesk::wine_testing {

constexpr std::uint32_t kSampleRate = 44100;

// Interleaved stereo samples of a quiet 440 Hz tone.
inline std::vector<std::int16_t> tone(double seconds)
{
    const std::uint32_t frames = static_cast<std::uint32_t>(seconds * kSampleRate);
    std::vector<std::int16_t> samples(2 * static_cast<std::size_t>(frames));
    for (std::uint32_t i = 0; i < frames; ++i)
        samples[2 * i] = samples[2 * i + 1] =
            static_cast<std::int16_t>(2000.0 * std::sin(2.0 * 3.14159265358979 * 440.0 * i / kSampleRate));
    return samples;
}

// Little-endian RIFF writing into a byte vector.
class RiffBytes {
public:
    void u16(std::uint16_t v) { bytes_.push_back(v & 0xff), bytes_.push_back(v >> 8); }
    void u32(std::uint32_t v)
    {
        for (int k = 0; k < 4; ++k)
            bytes_.push_back(static_cast<char>((v >> (8 * k)) & 0xff));
    }
    void tag(const char (&four)[5]) { bytes_.insert(bytes_.end(), four, four + 4); }
    void raw(const void* data, std::size_t size)
    {
        const char* begin = static_cast<const char*>(data);
        bytes_.insert(bytes_.end(), begin, begin + size);
    }
    // Opens a chunk (or a LIST/RIFF with its form type) and returns where its
    // size goes; close() fills the size in and pads to an even length.
    std::size_t open(const char (&four)[5], const char* form = nullptr)
    {
        tag(four);
        const std::size_t at = bytes_.size();
        u32(0);
        if (form)
            raw(form, 4);
        return at;
    }
    void close(std::size_t at)
    {
        const std::uint32_t size = static_cast<std::uint32_t>(bytes_.size() - at - 4);
        for (int k = 0; k < 4; ++k)
            bytes_[at + k] = static_cast<char>((size >> (8 * k)) & 0xff);
        if (size % 2)
            bytes_.push_back(0);
    }
    std::size_t size() const { return bytes_.size(); }
    void save(const std::string& path) const
    {
        std::ofstream out(path, std::ios::binary);
        out.write(bytes_.data(), static_cast<std::streamsize>(bytes_.size()));
    }

private:
    std::vector<char> bytes_;
};

inline void wave_format(RiffBytes& out)
{
    out.u16(1);  // PCM
    out.u16(2);  // stereo
    out.u32(kSampleRate);
    out.u32(kSampleRate * 4);
    out.u16(4);   // bytes per frame
    out.u16(16);  // bits per sample
}

// `seconds` of the tone as a WAV file.
inline void write_wav(const std::string& path, double seconds)
{
    const std::vector<std::int16_t> samples = tone(seconds);
    RiffBytes out;
    const std::size_t riff = out.open("RIFF", "WAVE");
    const std::size_t format = out.open("fmt ");
    wave_format(out);
    out.close(format);
    const std::size_t data = out.open("data");
    out.raw(samples.data(), samples.size() * 2);
    out.close(data);
    out.close(riff);
    out.save(path);
}

// `seconds` of the tone and of a 64x48 picture at 10 frames a second (24-bit
// uncompressed, a colour bar that moves), interleaved one video frame to one
// tenth of a second of sound, with an index.
inline void write_avi_with_video(const std::string& path, double seconds)
{
    constexpr std::uint32_t kWidth = 64, kHeight = 48, kRate = 10;
    constexpr std::uint32_t kFrameBytes = kWidth * kHeight * 3;
    const std::uint32_t frames = static_cast<std::uint32_t>(seconds * kRate);
    const std::vector<std::int16_t> samples = tone(static_cast<double>(frames) / kRate);
    const std::uint32_t audio_per_frame = kSampleRate / kRate * 4;

    RiffBytes out;
    const std::size_t riff = out.open("RIFF", "AVI ");
    const std::size_t header_list = out.open("LIST", "hdrl");
    const std::size_t main_header = out.open("avih");
    out.u32(1000000 / kRate);                        // microseconds per frame
    out.u32(kFrameBytes * kRate + kSampleRate * 4);  // max bytes per second
    out.u32(0);                                      // padding granularity
    out.u32(0x10 | 0x100);                           // has index, interleaved
    out.u32(frames);
    out.u32(0);  // initial frames
    out.u32(2);  // streams
    out.u32(kFrameBytes);
    out.u32(kWidth);
    out.u32(kHeight);
    for (int k = 0; k < 4; ++k)
        out.u32(0);
    out.close(main_header);

    const auto stream_header = [&out](const char(&type)[5], const char(&handler)[5], std::uint32_t scale,
                                      std::uint32_t rate, std::uint32_t length, std::uint32_t buffer,
                                      std::uint32_t sample_size, std::uint16_t right, std::uint16_t bottom) {
        const std::size_t at = out.open("strh");
        out.tag(type);
        out.tag(handler);
        out.u32(0);  // flags
        out.u16(0);  // priority
        out.u16(0);  // language
        out.u32(0);  // initial frames
        out.u32(scale);
        out.u32(rate);
        out.u32(0);  // start
        out.u32(length);
        out.u32(buffer);
        out.u32(0xffffffff);  // quality
        out.u32(sample_size);
        out.u16(0), out.u16(0), out.u16(right), out.u16(bottom);
        out.close(at);
    };

    const std::size_t video_list = out.open("LIST", "strl");
    stream_header("vids", "DIB ", 1, kRate, frames, kFrameBytes, 0, kWidth, kHeight);
    const std::size_t video_format = out.open("strf");
    out.u32(40);
    out.u32(kWidth);
    out.u32(kHeight);
    out.u16(1);   // planes
    out.u16(24);  // bits per pixel
    out.u32(0);   // BI_RGB
    out.u32(kFrameBytes);
    for (int k = 0; k < 4; ++k)
        out.u32(0);
    out.close(video_format);
    out.close(video_list);

    const std::size_t audio_list = out.open("LIST", "strl");
    stream_header("auds", "\0\0\0\0", 4, kSampleRate * 4, static_cast<std::uint32_t>(samples.size() / 2),
                  audio_per_frame, 4, 0, 0);
    const std::size_t audio_format = out.open("strf");
    wave_format(out);
    out.u16(0);  // no extra format bytes
    out.close(audio_format);
    out.close(audio_list);
    out.close(header_list);

    struct IndexEntry {
        char id[4];
        std::uint32_t offset, size;
    };
    std::vector<IndexEntry> index;
    const std::size_t movie = out.open("LIST", "movi");
    const std::size_t movie_start = movie + 4;  // offsets count from the "movi" tag
    std::vector<unsigned char> picture(kFrameBytes);
    for (std::uint32_t f = 0; f < frames; ++f) {
        for (std::uint32_t y = 0; y < kHeight; ++y)
            for (std::uint32_t x = 0; x < kWidth; ++x) {
                unsigned char* p = &picture[(y * kWidth + x) * 3];
                const bool bar = (x + 4 * f) % kWidth < 16;
                p[0] = bar ? 255 : 40, p[1] = bar ? 64 : 40, p[2] = bar ? 0 : 200;
            }
        index.push_back({{'0', '0', 'd', 'b'}, static_cast<std::uint32_t>(out.size() - movie_start), kFrameBytes});
        const std::size_t video = out.open("00db");
        out.raw(picture.data(), picture.size());
        out.close(video);
        index.push_back(
            {{'0', '1', 'w', 'b'}, static_cast<std::uint32_t>(out.size() - movie_start), audio_per_frame});
        const std::size_t audio = out.open("01wb");
        out.raw(reinterpret_cast<const char*>(samples.data()) + f * audio_per_frame, audio_per_frame);
        out.close(audio);
    }
    out.close(movie);
    const std::size_t index_chunk = out.open("idx1");
    for (const IndexEntry& entry : index) {
        out.raw(entry.id, 4);
        out.u32(0x10);  // key frame
        out.u32(entry.offset);
        out.u32(entry.size);
    }
    out.close(index_chunk);
    out.close(riff);
    out.save(path);
}

}  // namespace vesk::wine_testing
