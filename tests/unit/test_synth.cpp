// The generated soundtrack: its length and file format, its determinism and
// levels, its master (loudness and true peak as measured by BS.1770, the
// limiter, the dither, its AAC encodings played back), and the changes of
// arrangement on the scene boundaries; the vesk-synth command; and the
// demo's own player reading the result.

#include "child_process.h"
#include "master.h"
#include "soundtrack_player.h"
#include "synth.h"
#include "temp_folder.h"
#include "timeline.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using Samples = std::vector<std::int16_t>;

constexpr double kRate = 44100.0;

// The scene boundaries of the demo's timeline, in seconds: the starts of
// scenes 2 to 9.
constexpr std::array<double, vesk::kSceneCount - 1> kSceneBoundaries = [] {
    std::array<double, vesk::kSceneCount - 1> seconds{};
    for (int k = 1; k < vesk::kSceneCount; ++k)
        seconds[std::size_t(k - 1)] = double(vesk::kScenes[k].start) / double(vesk::kTicksPerSecond);
    return seconds;
}();
// Scene 9's credits fade to black 15 s after their start.
constexpr double kCreditsEnd = 195.0;

// The piece is rendered once and shared by every test that only reads it.
const Samples& piece()
{
    static const Samples samples = vesk::synth::render();
    return samples;
}

std::int64_t frame_at(double seconds)
{
    return std::int64_t(std::llround(seconds * kRate));
}

double to_dbfs(double amplitude)
{
    return 20.0 * std::log10(std::max(amplitude, 1e-9) / 32768.0);
}

double rms_dbfs(const Samples& s, std::int64_t from_frame, std::int64_t to_frame)
{
    double sum = 0;
    for (std::int64_t i = 2 * from_frame; i < 2 * to_frame; ++i)
        sum += double(s[std::size_t(i)]) * s[std::size_t(i)];
    return to_dbfs(std::sqrt(sum / double(2 * (to_frame - from_frame))));
}

// ---------------------------------------------------------------------------
// Spectral measurement

void fft(std::vector<std::complex<double>>& a)
{
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2.0 * M_PI / double(len);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> w(1.0);
            for (std::size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = a[i + k];
                const std::complex<double> v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

// Five broad bands: bass and kick, low mids, mids, presence, air. They are
// wide enough that a chord change moves little energy across their edges.
constexpr double kBandEdges[] = {20, 150, 600, 2500, 7000, 16000};
constexpr std::size_t kBands = std::size(kBandEdges) - 1;
using BandLevels = std::array<double, kBands>;

// Power of the mono mix in each band, frame by frame: Hann-windowed frames
// of 4096 samples every 1024 samples, computed once for the whole piece.
constexpr std::int64_t kFrame = 4096;
constexpr std::int64_t kHop = 1024;

const std::vector<BandLevels>& frame_powers()
{
    static const std::vector<BandLevels> powers = [] {
        const Samples& s = piece();
        const std::int64_t frames = std::int64_t(s.size() / 2);
        std::vector<std::size_t> band_of(kFrame / 2, kBands);
        for (std::size_t bin = 1; bin < band_of.size(); ++bin) {
            const double hz = double(bin) * kRate / double(kFrame);
            for (std::size_t b = 0; b < kBands; ++b) {
                if (hz >= kBandEdges[b] && hz < kBandEdges[b + 1])
                    band_of[bin] = b;
            }
        }
        std::vector<BandLevels> out;
        std::vector<std::complex<double>> buffer(kFrame);
        for (std::int64_t at = 0; at + kFrame <= frames; at += kHop) {
            for (std::int64_t i = 0; i < kFrame; ++i) {
                const std::size_t f = std::size_t(at + i);
                const double mono = (double(s[2 * f]) + s[2 * f + 1]) / 65536.0;
                const double hann = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(kFrame));
                buffer[std::size_t(i)] = mono * hann;
            }
            fft(buffer);
            BandLevels p{};
            for (std::size_t bin = 1; bin < band_of.size(); ++bin) {
                if (band_of[bin] < kBands)
                    p[band_of[bin]] += std::norm(buffer[bin]);
            }
            out.push_back(p);
        }
        return out;
    }();
    return powers;
}

// Mean power in each band of the frames that lie wholly inside [from, to),
// in dB.
BandLevels band_levels(std::int64_t from, std::int64_t to)
{
    const std::vector<BandLevels>& powers = frame_powers();
    BandLevels sum{};
    int count = 0;
    for (std::int64_t k = (from + kHop - 1) / kHop; k * kHop + kFrame <= to; ++k) {
        for (std::size_t b = 0; b < kBands; ++b)
            sum[b] += powers.at(std::size_t(k))[b];
        ++count;
    }
    BandLevels db{};
    for (std::size_t b = 0; b < kBands; ++b)
        db[b] = 10.0 * std::log10(sum[b] / std::max(count, 1) + 1e-6);
    return db;
}

// Two bars of the music (eight beats at 128 a minute). Comparing whole bars
// makes a steady groove measure the same wherever the comparison starts, and
// two of them smooth over the changes of chord inside a section, which come
// every bar or two.
constexpr std::int64_t kWindow = 2 * 82688;

// How much the music changes at `at`: the largest difference, over the
// bands, between the two bars before and the two bars after, in dB.
double change_db(std::int64_t at)
{
    const BandLevels before = band_levels(at - kWindow, at);
    const BandLevels after = band_levels(at, at + kWindow);
    double change = 0;
    for (std::size_t b = 0; b < kBands; ++b)
        change = std::max(change, std::fabs(after[b] - before[b]));
    return change;
}

// A clear change of arrangement moves some band by 6 dB or more (four times
// or a quarter of its power); inside a section, melody, harmony and slow
// filter sweeps move every band by less than 4 dB.
constexpr double kBoundaryChangeDb = 6.0;
constexpr double kSteadyChangeDb = 4.0;

// ---------------------------------------------------------------------------
// Length and format

TEST(Soundtrack, RendersTheIntendedLength)
{
    // The last section carries the credits past their fade to black at
    // 195 s and lets the closing chord ring out: 198 s in all.
    EXPECT_EQ(vesk::synth::frame_count(), 198 * 44100);
    const double seconds = double(vesk::synth::frame_count()) / vesk::synth::kSampleRate;
    EXPECT_GE(seconds, 195.0);
    EXPECT_LE(seconds, 200.0);
    EXPECT_EQ(piece().size(), std::size_t(vesk::synth::frame_count()) * 2);
}

std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}

std::uint16_t le16(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return std::uint16_t(b[at] | b[at + 1] << 8);
}

std::vector<std::uint8_t> read_bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using SoundtrackFile = vesk::testing::TempFolderTest;

TEST_F(SoundtrackFile, IsA16BitStereoPcmWaveAt44100HzHoldingTheSamples)
{
    const fs::path path = folder_ / "Vesk.vhs";
    std::string error;
    ASSERT_TRUE(vesk::synth::write_wav(path.string(), piece(), error)) << error;
    const std::vector<std::uint8_t> b = read_bytes(path);
    const std::size_t data_size = piece().size() * 2;
    ASSERT_EQ(b.size(), 44 + data_size);

    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    EXPECT_EQ(le32(b, 4), b.size() - 8);
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(le32(b, 16), 16u);         // fmt chunk size
    EXPECT_EQ(le16(b, 20), 1);           // PCM
    EXPECT_EQ(le16(b, 22), 2);           // channels
    EXPECT_EQ(le32(b, 24), 44100u);      // sample rate
    EXPECT_EQ(le32(b, 28), 44100u * 4);  // bytes a second
    EXPECT_EQ(le16(b, 32), 4);           // bytes a frame
    EXPECT_EQ(le16(b, 34), 16);          // bits a sample
    EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
    EXPECT_EQ(le32(b, 40), data_size);

    // Little-endian samples, in order, left before right.
    bool same = true;
    for (std::size_t i = 0; i < piece().size() && same; ++i)
        same = std::int16_t(le16(b, 44 + 2 * i)) == piece()[i];
    EXPECT_TRUE(same) << "the data chunk differs from the rendered samples";
    EXPECT_EQ(b, vesk::synth::wav_bytes(piece()));
}

TEST_F(SoundtrackFile, WritingToAnUnwritablePlaceFailsWithAReason)
{
    std::string error;
    const fs::path path = folder_ / "no such folder" / "Vesk.vhs";
    EXPECT_FALSE(vesk::synth::write_wav(path.string(), Samples(8, 0), error));
    EXPECT_NE(error.find(path.string()), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

TEST_F(SoundtrackFile, AWriteThatFailsMidwayLeavesNoFile)
{
    // A file size limit stands in for a disk that fills up during the write.
    const fs::path path = folder_ / "Vesk.vhs";
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    const auto previous_handler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 64 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    std::string error;
    const bool written = vesk::synth::write_wav(path.string(), piece(), error);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous_handler);

    EXPECT_FALSE(written);
    EXPECT_NE(error.find("File too large"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_empty(folder_)) << "neither the file nor a temporary one is left";
}

// The demo plays the file through its own player, which takes the end of
// the music from the duration it reports.
TEST_F(SoundtrackFile, TheDemosPlayerReportsItsDuration)
{
    std::string error;
    ASSERT_TRUE(vesk::synth::write_wav((folder_ / "Vesk.vhs").string(), piece(), error)) << error;
    const fs::path previous = fs::current_path();
    fs::current_path(folder_);  // opened by its relative name, as the demo does
    vesk::SoundtrackPlayer player;
    player.open("Vesk.vhs");
    fs::current_path(previous);
    ASSERT_TRUE(player.loaded());

    // 198 s in 100-ns units. The container gives the length exactly (data
    // size over byte rate); allowing one sample period (226.8 units) absorbs
    // any rounding to whole samples or nanoseconds on the way, while a
    // length wrong by a single sample frame or more still fails.
    const std::int64_t expected = vesk::synth::frame_count() * 10'000'000 / vesk::synth::kSampleRate;
    EXPECT_EQ(expected, 1'980'000'000);
    EXPECT_NEAR(player.duration(), expected, 227);
    EXPECT_EQ(player.position(), 0);
    player.release();
}

TEST(Soundtrack, TwoGenerationsGiveIdenticalBytes)
{
    const Samples again = vesk::synth::render();
    ASSERT_EQ(again.size(), piece().size());
    EXPECT_TRUE(again == piece());
    EXPECT_TRUE(vesk::synth::wav_bytes(again) == vesk::synth::wav_bytes(piece()));
}

// ---------------------------------------------------------------------------
// Levels

TEST(Soundtrack, PeakStaysBelowFullScale)
{
    int peak = 0;
    for (std::int16_t s : piece())
        peak = std::max(peak, std::abs(int(s)));
    // At least half a decibel of headroom, but not a quiet file either.
    EXPECT_LT(to_dbfs(peak), -0.5);
    EXPECT_GT(to_dbfs(peak), -3.0);
}

TEST(Soundtrack, LoudnessIsThatOfReleasedMusic)
{
    const Samples& s = piece();
    const double overall = rms_dbfs(s, 0, vesk::synth::frame_count());
    EXPECT_GT(overall, -18.0);
    EXPECT_LT(overall, -10.0);

    // Every scene has music: none is near silence, and none is squashed
    // to a wall of sound.
    std::vector<double> starts = {0};
    starts.insert(starts.end(), std::begin(kSceneBoundaries), std::end(kSceneBoundaries));
    double loudest = -100;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const double end = i + 1 < starts.size() ? starts[i + 1] : kCreditsEnd;
        const double rms = rms_dbfs(s, frame_at(starts[i]), frame_at(end));
        EXPECT_GT(rms, -28.0) << "scene " << i + 1;
        EXPECT_LT(rms, -8.0) << "scene " << i + 1;
        loudest = std::max(loudest, rms);
    }
    EXPECT_GT(loudest, -14.0) << "the loudest scene should be as loud as released music";
}

TEST(Soundtrack, FadesInFromSilenceAndEndsInSilence)
{
    const Samples& s = piece();
    EXPECT_LE(std::abs(s[0]), 16);
    EXPECT_LE(std::abs(s[1]), 16);
    // The music still plays while the credits fade out...
    EXPECT_GT(rms_dbfs(s, frame_at(kCreditsEnd - 2), frame_at(kCreditsEnd)), -35.0);
    // ...and has died away at the very end: no click when playback stops.
    const std::int64_t end = vesk::synth::frame_count();
    int tail_peak = 0;
    for (std::int64_t i = 2 * (end - frame_at(0.02)); i < 2 * end; ++i)
        tail_peak = std::max(tail_peak, std::abs(int(s[std::size_t(i)])));
    EXPECT_LE(tail_peak, 16);
}

// ---------------------------------------------------------------------------
// The master, for where the music is played

// Loudness and true peak of interleaved stereo samples, as BS.1770 measures
// them (libebur128: K-weighted, gated; peaks on the signal oversampled four
// times).
struct Loudness {
    double integrated_lufs = 0;
    double true_peak_dbtp = 0;
};

Loudness measure_loudness(const Samples& s)
{
    ebur128_state* meter = ebur128_init(2, 44100, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    EXPECT_NE(meter, nullptr);
    Loudness result;
    if (meter == nullptr)
        return result;
    ebur128_add_frames_short(meter, s.data(), s.size() / 2);
    ebur128_loudness_global(meter, &result.integrated_lufs);
    double peak = 0;
    for (unsigned channel = 0; channel < 2; ++channel) {
        double p = 0;
        ebur128_true_peak(meter, channel, &p);
        peak = std::max(peak, p);
    }
    result.true_peak_dbtp = 20.0 * std::log10(std::max(peak, 1e-9));
    ebur128_destroy(&meter);
    return result;
}

// Streaming services play music at -14 LUFS and ask for true peaks of at
// most -1 dBTP.
TEST(Soundtrack, MeasuresMinus14LufsWithTruePeaksBelowMinus1Dbtp)
{
    const Loudness whole = measure_loudness(piece());
    EXPECT_NEAR(whole.integrated_lufs, -14.0, 0.5);
    EXPECT_LE(whole.true_peak_dbtp, -1.0);
}

// The mastering chain alone, fed one tone on both channels: `peak` is the
// tone's peak after the master's fixed level, in full scale.
Samples master_tone(double hz, double phase, double peak, std::int64_t frames)
{
    Samples out(std::size_t(2 * frames));
    vesk::synth::Master master(out);
    const double amplitude = peak / vesk::synth::kLevel;
    for (std::int64_t n = 0; n < frames; ++n) {
        const float v = float(amplitude * std::sin(2.0 * M_PI * hz * double(n) / kRate + phase));
        master.push(v, v);
    }
    master.finish();
    return out;
}

struct Tone {
    double hz;
    double phase;  // at sample 0, in radians
    const char* between_samples;
};

// Tones whose samples always fall short of their crests (each repeats
// every few samples): a limiter that watches only the samples lets the
// waveform between them through its ceiling.
const Tone kTonesPeakingBetweenSamples[] = {
    {kRate / 4, M_PI / 4, "a quarter of the rate: samples 3 dB below the crests"},
    {kRate / 3, 0.0, "a third of the rate: samples 1.25 dB below the crests"},
    {kRate / 8, M_PI / 8, "an eighth of the rate: samples 0.7 dB below the crests"},
    {kRate * 3 / 8, M_PI / 8, "three eighths of the rate, near the top of the band: 0.7 dB"},
};

TEST(Master, HoldsTruePeaksOfLoudTonesUnderItsCeiling)
{
    for (const Tone& tone : kTonesPeakingBetweenSamples) {
        // 12 dB over the ceiling: the limiter works hard.
        const Samples out = master_tone(tone.hz, tone.phase, 4.0 * vesk::synth::kCeiling, frame_at(0.5));
        const Loudness measured = measure_loudness(out);
        EXPECT_LE(measured.true_peak_dbtp, -1.0) << tone.between_samples;
        // ...and it limits to its ceiling, not far below it.
        EXPECT_GT(measured.true_peak_dbtp, -3.0) << tone.between_samples;
    }
}

// A fit of a * sin + b * cos at `hz` to the left channel of `s`, from
// `from_frame` on: the tone's amplitude and the root mean square of what is
// left, in 16-bit steps.
struct ToneFit {
    double amplitude = 0;
    double residual = 0;
};

ToneFit fit_tone(const Samples& s, double hz, std::int64_t from_frame)
{
    const std::int64_t frames = std::int64_t(s.size() / 2);
    double a = 0, b = 0;
    for (std::int64_t n = from_frame; n < frames; ++n) {
        const double w = 2.0 * M_PI * hz * double(n) / kRate;
        a += s[std::size_t(2 * n)] * std::sin(w);
        b += s[std::size_t(2 * n)] * std::cos(w);
    }
    const double count = double(frames - from_frame);
    a *= 2.0 / count;
    b *= 2.0 / count;
    double sum = 0;
    for (std::int64_t n = from_frame; n < frames; ++n) {
        const double w = 2.0 * M_PI * hz * double(n) / kRate;
        const double left = s[std::size_t(2 * n)] - (a * std::sin(w) + b * std::cos(w));
        sum += left * left;
    }
    return {std::hypot(a, b), std::sqrt(sum / count)};
}

// Under its ceiling the limiter leaves the music alone: only the fixed
// level changes it.
TEST(Master, PassesAToneUnderItsCeilingAtTheFixedLevel)
{
    const double peak = 0.25 * vesk::synth::kCeiling;
    const ToneFit fit = fit_tone(master_tone(1000.0, 0.0, peak, frame_at(0.5)), 1000.0, frame_at(0.1));
    EXPECT_NEAR(fit.amplitude, peak * 32767.0, peak * 32767.0 * 0.002);  // 0.02 dB
}

// The rounding to 16 bits adds triangular dither: an error of 0.5 steps RMS
// whatever the signal, silence included, and a tone quieter than one step
// survives in it rather than rounding away to silence.
TEST(Master, DithersTheRoundingTo16Bits)
{
    for (const double steps : {0.0, 0.3, 0.5}) {
        const Samples out = master_tone(1000.0, 0.0, steps / 32767.0, frame_at(1.0));
        const ToneFit fit = fit_tone(out, 1000.0, frame_at(0.1));
        EXPECT_NEAR(fit.amplitude, steps, 0.03) << steps << " steps";
        EXPECT_NEAR(fit.residual, 0.5, 0.03) << steps << " steps";
    }
}

// A video export encodes the soundtrack as AAC; the player decodes it to 16
// bits, where every decoded sample at or above full scale clips. AAC's
// decoded waveform rises above the one encoded, most where the music hits
// hardest: the whole piece (a full export) and its loudest stretch, the
// climax of scene 8, in the export's encoding (384 kbit/s at 48 kHz,
// resampled by soxr: tools/capture/video_export.cpp) and in common others.
struct Encoding {
    const char* what;
    double from, to;  // seconds of the soundtrack
    const char* bitrate;
    int rate;
    bool soxr;  // resampled as the export resamples
};

const Encoding kEncodings[] = {
    {"the whole piece, 192 kbit/s at 44.1 kHz", 0, 198, "192k", 44100, false},
    {"the whole piece, 320 kbit/s at 48 kHz", 0, 198, "320k", 48000, false},
    {"the whole piece as the video export encodes it", 0, 198, "384k", 48000, true},
    {"the climax (165-180 s), 192 kbit/s at 44.1 kHz", 165, 180, "192k", 44100, false},
    {"the climax (165-180 s), 320 kbit/s at 48 kHz", 165, 180, "320k", 48000, false},
    {"the climax (165-180 s) as the video export encodes it", 165, 180, "384k", 48000, true},
};

// Runs ffmpeg with `args`; its one-line failure otherwise.
bool run_ffmpeg(const std::vector<std::string>& args, std::string& errors)
{
    std::vector<std::string> command = {VESK_FFMPEG, "-nostdin", "-v", "error", "-y"};
    command.insert(command.end(), args.begin(), args.end());
    vesk::testing::ChildProcess run(command);
    const int status = run.wait();
    errors = run.err();
    return status == 0;
}

using EncodedSoundtrack = vesk::testing::TempFolderTest;

TEST_F(EncodedSoundtrack, DecodesWithoutClippingFromEveryExportEncoding)
{
    const fs::path wav = folder_ / "Vesk.vhs";
    std::string error;
    ASSERT_TRUE(vesk::synth::write_wav(wav.string(), piece(), error)) << error;
    for (const Encoding& e : kEncodings) {
        // Cut on the decoded samples as the export cuts them.
        const fs::path encoded = folder_ / "clip.m4a", decoded = folder_ / "clip.f32";
        const std::string span =
            (e.soxr ? "aresample=" + std::to_string(e.rate) + ":resampler=soxr:precision=28," : std::string()) +
            "atrim=start=" + std::to_string(e.from) + ":end=" + std::to_string(e.to) + ",asetpts=PTS-STARTPTS";
        ASSERT_TRUE(run_ffmpeg({"-i", wav.string(), "-af", span, "-ar", std::to_string(e.rate), "-c:a", "aac", "-b:a",
                                e.bitrate, "-f", "mp4", encoded.string()},
                               error))
            << e.what << ": " << error;
        ASSERT_TRUE(run_ffmpeg({"-i", encoded.string(), "-f", "f32le", "-c:a", "pcm_f32le", decoded.string()}, error))
            << e.what << ": " << error;

        const std::vector<std::uint8_t> bytes = read_bytes(decoded);
        std::vector<float> samples(bytes.size() / sizeof(float));
        std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
        ASSERT_GT(samples.size(), std::size_t(2 * (e.to - e.from - 1) * e.rate)) << e.what;
        std::size_t loudest = 0;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            if (std::fabs(samples[i]) > std::fabs(samples[loudest]))
                loudest = i;
        }
        // In 16 bits: |s| < 32767, never at either end of the range.
        const double peak = std::fabs(samples[loudest]) * 32768.0;
        EXPECT_LT(peak, 32767.0) << e.what << ": " << to_dbfs(peak) << " dBFS at "
                                 << e.from + double(loudest / 2) / e.rate << " s";
    }
}

// ---------------------------------------------------------------------------
// Arrangement against the scene boundaries

class SceneBoundary : public ::testing::TestWithParam<double> {};

TEST_P(SceneBoundary, TheMusicClearlyChangesThere)
{
    const std::int64_t at = frame_at(GetParam());
    const double change = change_db(at);
    EXPECT_GE(change, kBoundaryChangeDb) << "at " << GetParam() << " s";
}

// The change belongs to the boundary itself, not to the bars before or after
// it: two bars earlier or later the same comparison finds much less.
TEST_P(SceneBoundary, TheChangeIsAlignedWithTheBoundary)
{
    const std::int64_t at = frame_at(GetParam());
    const double change = change_db(at);
    for (std::int64_t shift : {-kWindow, kWindow}) {
        EXPECT_LT(change_db(at + shift), change / 2)
            << "at " << GetParam() << " s shifted by " << shift << " samples";
    }
}

INSTANTIATE_TEST_SUITE_P(EveryScene, SceneBoundary, ::testing::ValuesIn(kSceneBoundaries));

TEST(Soundtrack, NoSuchJumpAtPointsInsideTheSections)
{
    std::vector<double> edges = {0};
    edges.insert(edges.end(), std::begin(kSceneBoundaries), std::end(kSceneBoundaries));
    edges.push_back(kCreditsEnd);
    int points = 0;
    for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
        // Points every 0.7 s (no multiple of the beat), far enough from the
        // edges that both compared spans lie inside the section.
        const std::int64_t first = frame_at(edges[i]) + kWindow + 1;
        const std::int64_t last = frame_at(edges[i + 1]) - kWindow - 1;
        for (std::int64_t at = first; at <= last; at += frame_at(0.7)) {
            EXPECT_LT(change_db(at), kSteadyChangeDb) << "at " << double(at) / kRate << " s";
            ++points;
        }
    }
    EXPECT_GT(points, 100) << "too few points were measured";
}

// ---------------------------------------------------------------------------
// The vesk-synth command

struct Outcome {
    int status = -1;     // exit status, or minus the signal that ended it
    std::string errors;  // what it wrote to standard error
};

// Runs vesk-synth with `args` in the working directory `folder`.
Outcome run_synth(const std::vector<std::string>& args, const fs::path& folder)
{
    std::vector<std::string> command = {VESK_SYNTH_BINARY};
    command.insert(command.end(), args.begin(), args.end());
    vesk::testing::ChildProcess run(command, {.working_directory = folder});
    const int status = run.wait();
    return {status, run.err()};
}

using SynthCommand = vesk::testing::TempFolderTest;

TEST_F(SynthCommand, WritesVeskVhsIntoTheWorkingDirectoryByDefault)
{
    const Outcome run = run_synth({}, folder_);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_TRUE(read_bytes(folder_ / "Vesk.vhs") == vesk::synth::wav_bytes(piece()));
}

TEST_F(SynthCommand, WritesToTheGivenPath)
{
    fs::create_directories(folder_ / "out");
    const Outcome run = run_synth({"out/music.wav"}, folder_);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_FALSE(fs::exists(folder_ / "Vesk.vhs"));
    EXPECT_TRUE(read_bytes(folder_ / "out" / "music.wav") == vesk::synth::wav_bytes(piece()));
}

struct BadCall {
    std::vector<std::string> args;
    int status;  // 2: the call itself is wrong; 1: writing failed
    std::string message_holds;
};

TEST_F(SynthCommand, FailsWithOneLineOfExplanation)
{
    const BadCall calls[] = {
        {{"no such folder/Vesk.vhs"}, 1, "no such folder/Vesk.vhs"},
        {{"."}, 1, "."},  // a directory
        {{"a.wav", "b.wav"}, 2, "usage"},
        {{""}, 2, "the output path is empty"},          // refused before the music is rendered
        {{"/dev/full"}, 1, "No space left on device"},  // every write fails
    };
    for (const BadCall& call : calls) {
        const Outcome run = run_synth(call.args, folder_);
        EXPECT_EQ(run.status, call.status) << "'" << call.args[0] << "': " << run.errors;
        EXPECT_NE(run.errors.find(call.message_holds), std::string::npos) << run.errors;
        ASSERT_FALSE(run.errors.empty());
        EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << "one line: " << run.errors;
    }
    EXPECT_TRUE(fs::is_empty(folder_)) << "a failed call leaves no file behind";
}

// A pipe whose reader quits early: the writes that follow fail, and the
// command says so, rather than dying of SIGPIPE without a word.
TEST_F(SynthCommand, AReaderThatQuitsEarlyIsAFailedWrite)
{
    const fs::path pipe = folder_ / "music.pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0) << std::strerror(errno);
    // It reads the header and a little more, far less than the file: the
    // command blocks on the full pipe until it has gone.
    vesk::testing::ChildProcess reader({"/usr/bin/head", "-c", "1000", pipe.string()});
    const Outcome run = run_synth({pipe.string()}, folder_);
    // Once it has read its bytes it ends at once; should the command never
    // have opened the pipe, it waits for a writer until the deadline.
    EXPECT_EQ(reader.wait(std::chrono::seconds(60)), std::optional<int>(0)) << reader.err();
    EXPECT_EQ(run.status, 1) << "(minus a signal's number when a signal ended it) " << run.errors;
    EXPECT_NE(run.errors.find("Broken pipe"), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << "one line: " << run.errors;
}

// An output path that is a symbolic link is written through: the links
// stay, and the file at their end is replaced whole (written beside it,
// then renamed over it), or created.
struct LinkedOutput {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // name, target (relative to the link's folder)
    std::string file;                                        // the file at the end of the links
    bool file_exists;
};

const LinkedOutput kLinkedOutputs[] = {
    {"a link to a link to a file in another folder",
     {{"music.wav", "out/second.wav"}, {"out/second.wav", "../store/music.wav"}},
     "store/music.wav",
     true},
    {"a link to a file not yet there", {{"music.wav", "store/new.wav"}}, "store/new.wav", false},
};

TEST_F(SynthCommand, WritesThroughASymbolicLink)
{
    const std::string old_bytes = "an older soundtrack";
    for (const LinkedOutput& c : kLinkedOutputs) {
        const fs::path root = folder_ / std::to_string(&c - kLinkedOutputs);
        fs::create_directories(root / "out");
        fs::create_directories(root / "store");
        for (const auto& [name, target] : c.links)
            fs::create_symlink(target, root / name);
        if (c.file_exists) {
            std::ofstream(root / c.file) << old_bytes;
            // A second name for the old file: replaced by a rename, the
            // file keeps its old bytes under it; rewritten in place, it
            // would not.
            fs::create_hard_link(root / c.file, root / "store/old.wav");
        }

        const Outcome run = run_synth({c.links[0].first}, root);
        EXPECT_EQ(run.status, 0) << c.what << ": " << run.errors;
        EXPECT_EQ(run.errors, "") << c.what;
        for (const auto& [name, target] : c.links) {
            EXPECT_TRUE(fs::is_symlink(root / name)) << c.what << ": " << name << " is no longer a link";
            if (fs::is_symlink(root / name)) {
                EXPECT_EQ(fs::read_symlink(root / name), fs::path(target)) << c.what;
            }
        }
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(root / c.file))) << c.what;
        EXPECT_TRUE(read_bytes(root / c.file) == vesk::synth::wav_bytes(piece())) << c.what;
        if (c.file_exists) {
            const std::vector<std::uint8_t> kept = read_bytes(root / "store/old.wav");
            EXPECT_EQ(std::string(kept.begin(), kept.end()), old_bytes) << c.what;
        }
        // Nothing else is left: no file written in place of a link, no
        // temporary file in either folder.
        std::size_t files = 0;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
            files += entry.is_directory() ? 0 : 1;
        EXPECT_EQ(files, c.links.size() + 1 + (c.file_exists ? 1 : 0)) << c.what;
    }
}

// A loop of links has no file at its end: refused, before any music is
// rendered, and the links stay as they are.
TEST_F(SynthCommand, RefusesALoopOfLinks)
{
    fs::create_symlink("b.wav", folder_ / "a.wav");
    fs::create_symlink("a.wav", folder_ / "b.wav");
    const Outcome run = run_synth({"a.wav"}, folder_);
    EXPECT_EQ(run.status, 1) << run.errors;
    EXPECT_NE(run.errors.find("a.wav"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("Too many levels of symbolic links"), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << "one line: " << run.errors;
    EXPECT_TRUE(fs::is_symlink(folder_ / "a.wav"));
    EXPECT_TRUE(fs::is_symlink(folder_ / "b.wav"));
}

}  // namespace
