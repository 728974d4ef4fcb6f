// The music reaches the sound device. The demo plays the generated
// soundtrack from a start position to its end through a private PulseAudio
// server, the desktop sound server, whose one sink is a null sink: it takes
// samples at the pace of a real device and plays them nowhere. What the sink
// received is recorded from its monitor and compared with the soundtrack.
//
// Should the player lose its way to the server it falls back to a silent
// sink that only keeps the clock: the recording is then silence, and the
// test fails.

#include "demo_screen.h"
#include "sound_server.h"
#include "virtual_display.h"
#include "temp_folder.h"
#include "timeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <signal.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vesk::testing::DemoProcess;
using vesk::testing::helper_setup;
using vesk::testing::SoundServer;

constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr double kStartSeconds = 186.0;  // the last twelve seconds: the credits and the closing chord
constexpr const char* kSinkName = SoundServer::kSinkName;

// Interleaved 16-bit stereo frames at 44.1 kHz.
using Samples = std::vector<std::int16_t>;

size_t frames(const Samples& samples)
{
    return samples.size() / kChannels;
}

// The sample data of a 16-bit 44.1 kHz stereo PCM WAV file; empty if the
// file is not one.
Samples read_wav(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    char riff[12] = {};
    if (!in.read(riff, sizeof riff) || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return {};
    bool format_ok = false;
    char header[8];
    while (in.read(header, sizeof header)) {
        std::uint32_t size = 0;
        std::memcpy(&size, header + 4, 4);
        if (std::memcmp(header, "fmt ", 4) == 0) {
            std::vector<char> fmt(size);
            in.read(fmt.data(), size);
            std::uint16_t tag = 0, channels = 0, bits = 0;
            std::uint32_t rate = 0;
            std::memcpy(&tag, fmt.data(), 2);
            std::memcpy(&channels, fmt.data() + 2, 2);
            std::memcpy(&rate, fmt.data() + 4, 4);
            std::memcpy(&bits, fmt.data() + 14, 2);
            format_ok = tag == 1 && channels == kChannels && rate == kRate && bits == 16;
        } else if (std::memcmp(header, "data", 4) == 0) {
            if (!format_ok)
                return {};
            Samples samples(size / sizeof(std::int16_t));
            in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));
            return in ? samples : Samples{};
        } else {
            in.seekg(size + (size & 1), std::ios::cur);
        }
    }
    return {};
}

Samples read_raw(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Samples samples(bytes.size() / (sizeof(std::int16_t) * kChannels) * kChannels);
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(std::int16_t));
    return samples;
}

// How a recording matches `reference` once aligned: it holds reference
// frame i at frame offset + i.
struct Match {
    long offset = 0;         // frames
    double correlation = 0;  // of the whole reference with the aligned recording (zeros outside it)
    double arrived = 0;      // share of the reference's blocks found in the recording
};

// Normalized correlation of reference frames [from, from + count) with the
// recording's frames shifted by `offset`; frames outside the recording count
// as silence.
double correlation(const Samples& recording, const Samples& reference, long offset, size_t from, size_t count)
{
    double cross = 0, ref_energy = 0, rec_energy = 0;
    for (size_t k = kChannels * from; k < kChannels * (from + count); ++k)
        ref_energy += static_cast<double>(reference[k]) * reference[k];
    // Reference frames that have a recorded frame.
    const long first = std::max<long>(static_cast<long>(from), -offset);
    const long end = std::min<long>(static_cast<long>(from + count), static_cast<long>(frames(recording)) - offset);
    for (long k = kChannels * first; k < kChannels * end; ++k) {
        const double r = reference[k];
        const double s = recording[k + kChannels * offset];
        cross += r * s;
        rec_energy += s * s;
    }
    return ref_energy > 0 && rec_energy > 0 ? cross / std::sqrt(ref_energy * rec_energy) : 0.0;
}

// Root mean square of frames [from, from + count) shifted by `offset`.
double rms(const Samples& samples, long offset, size_t from, size_t count)
{
    double energy = 0;
    const long available = static_cast<long>(frames(samples));
    for (size_t i = from; i < from + count; ++i) {
        const long j = offset + static_cast<long>(i);
        for (int c = 0; c < kChannels && j >= 0 && j < available; ++c)
            energy += static_cast<double>(samples[kChannels * j + c]) * samples[kChannels * j + c];
    }
    return std::sqrt(energy / (count * kChannels));
}

// Finds where `reference` lies in `recording`: first on the loudness
// envelopes (10 ms blocks) over every offset, then sample by sample around
// the best one, on the reference's loudest second. Then judges each 50 ms
// block of the reference: it arrived if the aligned recording correlates
// with it at 0.9 or more, or both are silent (below a thousandth of full
// scale).
Match match(const Samples& recording, const Samples& reference)
{
    constexpr size_t kEnvelopeBlock = kRate / 100;
    const auto envelope = [](const Samples& samples) {
        std::vector<double> e(frames(samples) / kEnvelopeBlock);
        for (size_t b = 0; b < e.size(); ++b)
            for (size_t i = b * kEnvelopeBlock * kChannels; i < (b + 1) * kEnvelopeBlock * kChannels; ++i)
                e[b] += std::abs(static_cast<double>(samples[i]));
        return e;
    };
    std::vector<double> rec = envelope(recording), ref = envelope(reference);
    const auto centre = [](std::vector<double>& e) {
        double mean = 0;
        for (double v : e)
            mean += v;
        mean /= std::max<size_t>(e.size(), 1);
        for (double& v : e)
            v -= mean;
    };
    centre(rec);
    centre(ref);
    // Offsets from half the reference before the recording's start (its
    // beginning lost) to its end (the recording's beginning all silence).
    long best_block = 0;
    double best = -2;
    const long n_rec = static_cast<long>(rec.size()), n_ref = static_cast<long>(ref.size());
    for (long lag = -n_ref / 2; lag < n_rec; ++lag) {
        double cross = 0, rec_energy = 0, ref_energy = 0;
        for (long i = 0; i < n_ref; ++i) {
            const double s = lag + i >= 0 && lag + i < n_rec ? rec[lag + i] : 0.0;
            cross += s * ref[i];
            rec_energy += s * s;
            ref_energy += ref[i] * ref[i];
        }
        const double c = rec_energy > 0 && ref_energy > 0 ? cross / std::sqrt(rec_energy * ref_energy) : -1;
        if (c > best) {
            best = c;
            best_block = lag;
        }
    }

    // Sample by sample on the reference's loudest second.
    constexpr size_t kExcerpt = kRate;
    size_t loudest = 0;
    double loudest_rms = -1;
    for (size_t from = 0; from + kExcerpt <= frames(reference); from += kExcerpt / 2) {
        const double level = rms(reference, 0, from, kExcerpt);
        if (level > loudest_rms) {
            loudest_rms = level;
            loudest = from;
        }
    }
    // The envelopes' best lag can miss by a few blocks: the music's beat
    // makes neighbouring lags correlate almost as well (seen: 23 ms off), so
    // the search spans ten blocks either way.
    Match result;
    double best_excerpt = -2;
    const long around = best_block * static_cast<long>(kEnvelopeBlock);
    const long reach = 10 * static_cast<long>(kEnvelopeBlock);
    for (long offset = around - reach; offset <= around + reach; ++offset) {
        const double c = correlation(recording, reference, offset, loudest, std::min(kExcerpt, frames(reference)));
        if (c > best_excerpt) {
            best_excerpt = c;
            result.offset = offset;
        }
    }
    result.correlation = correlation(recording, reference, result.offset, 0, frames(reference));

    constexpr size_t kJudgedBlock = kRate / 20;
    constexpr double kSilence = 32768.0 / 1000;
    const size_t blocks = frames(reference) / kJudgedBlock;
    size_t arrived = 0;
    for (size_t b = 0; b < blocks; ++b) {
        const size_t from = b * kJudgedBlock;
        const bool silent = rms(reference, 0, from, kJudgedBlock) < kSilence &&
                            rms(recording, result.offset, from, kJudgedBlock) < kSilence;
        arrived += silent || correlation(recording, reference, result.offset, from, kJudgedBlock) >= 0.9;
    }
    result.arrived = blocks > 0 ? static_cast<double>(arrived) / blocks : 0.0;
    return result;
}

// `count` frames of the soundtrack from `seconds` on, or fewer where it ends.
Samples part_of(const Samples& soundtrack, double seconds, size_t count = SIZE_MAX)
{
    const size_t first = std::min(static_cast<size_t>(seconds * kRate) * kChannels, soundtrack.size());
    const size_t end = first + std::min(count, (soundtrack.size() - first) / kChannels) * kChannels;
    return Samples(soundtrack.begin() + static_cast<long>(first), soundtrack.begin() + static_cast<long>(end));
}

const Samples& soundtrack()
{
    static const Samples samples = read_wav(VESK_SOUNDTRACK);
    return samples;
}

// Records what the sink `sink` plays, through its monitor, as raw frames into
// `file` until stopped.
class Recorder {
public:
    Recorder(const SoundServer& server, const std::string& sink, const fs::path& file)
        : file_(file), recorder_({VESK_PAREC, "--device=" + sink + ".monitor", "--raw", "--format=s16le",
                                  "--rate=44100", "--channels=2", "--latency-msec=20", file.string()},
                                 helper_setup(server.client_environment(), server.folder() / "recorder.out",
                                              server.folder() / "recorder.log"))
    {
        // The monitor delivers silence while nothing plays: data in the file
        // means the recorder is connected.
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline && recorder_.running() &&
               !(fs::exists(file_) && fs::file_size(file_) > 0))
            std::this_thread::sleep_for(20ms);
        std::error_code no_file;
        recording_ = recorder_.running() && fs::file_size(file_, no_file) > 0 && !no_file;
    }
    bool recording() const { return recording_; }
    bool still_running() { return recorder_.running(); }
    // The frames in the file so far.
    size_t frames_recorded() const
    {
        std::error_code no_file;
        const std::uintmax_t bytes = fs::file_size(file_, no_file);
        return no_file ? 0 : static_cast<size_t>(bytes / (sizeof(std::int16_t) * kChannels));
    }
    Samples stop()
    {
        recorder_.end();
        return read_raw(file_);
    }

private:
    fs::path file_;
    vesk::testing::ChildProcess recorder_;
    bool recording_ = false;
};

// The comparison itself has to tell a faithful recording from a broken one:
// cases built from the soundtrack's own samples.
TEST(RecordingMatch, TellsTheSoundtrackFromGapsSilenceAndOtherMusic)
{
    ASSERT_FALSE(soundtrack().empty()) << VESK_SOUNDTRACK << " is no 16-bit 44.1 kHz stereo WAV";
    const Samples reference = part_of(soundtrack(), kStartSeconds);
    const Samples lead(kRate * kChannels * 2, 0);  // two seconds of silence before the music
    const auto join = [](std::initializer_list<const Samples*> parts) {
        Samples joined;
        for (const Samples* part : parts)
            joined.insert(joined.end(), part->begin(), part->end());
        return joined;
    };
    // The music with a second cut out of its middle, as a player that
    // skipped would send it.
    Samples skipped(reference.begin(), reference.begin() + 5 * kRate * kChannels);
    skipped.insert(skipped.end(), reference.begin() + 6 * kRate * kChannels, reference.end());
    const Samples silence(reference.size() + lead.size(), 0);
    const Samples earlier = part_of(soundtrack(), kStartSeconds - 14, frames(reference));  // as long, from scene 8

    const Match faithful = match(join({&lead, &reference, &lead}), reference);
    EXPECT_EQ(faithful.offset, 2 * kRate);
    EXPECT_NEAR(faithful.correlation, 1.0, 1e-9);
    EXPECT_EQ(faithful.arrived, 1.0);

    const Match gap = match(join({&lead, &skipped, &lead}), reference);
    EXPECT_LT(gap.correlation, 0.99) << "a second missing";
    EXPECT_LT(gap.arrived, 0.95) << "a second missing";

    const Match quiet = match(silence, reference);
    EXPECT_LT(quiet.correlation, 0.99);
    EXPECT_LT(quiet.arrived, 0.95);

    const Match other = match(join({&lead, &earlier}), reference);
    EXPECT_LT(other.correlation, 0.99) << "other music";
    EXPECT_LT(other.arrived, 0.95) << "other music";
}

using AudiblePlaybackTest = vesk::testing::TempFolderTest;

TEST_F(AudiblePlaybackTest, TheMusicFromTheStartToTheEndReachesTheSoundServer)
{
    for (const char* program : {VESK_PULSEAUDIO, VESK_PAREC})
        ASSERT_TRUE(fs::exists(program)) << program << " is missing (scripts/install-deps.sh installs it)";
    ASSERT_FALSE(soundtrack().empty()) << VESK_SOUNDTRACK << " is no 16-bit 44.1 kHz stereo WAV";
    const Samples reference = part_of(soundtrack(), kStartSeconds);
    ASSERT_GT(frames(reference), static_cast<size_t>(5 * kRate)) << "the soundtrack ends before the start + 5 s";
    fs::create_symlink(VESK_SOUNDTRACK, folder_ / "Vesk.vhs");

    SoundServer server(VESK_PULSEAUDIO);
    ASSERT_TRUE(server.ready()) << "the sound server did not start:\n" << server.log();
    Recorder recorder(server, kSinkName, folder_ / "received.raw");
    ASSERT_TRUE(recorder.recording()) << "the recorder did not start:\n"
                                      << vesk::testing::read_text(server.folder() / "recorder.log");

    vesk::VirtualDisplay screen;
    std::string screen_error;
    ASSERT_TRUE(screen.launch(vesk::kFrameWidth, vesk::kFrameHeight, screen_error)) << screen_error;
    char start[32];
    std::snprintf(start, sizeof start, "%g", kStartSeconds);
    {
        DemoProcess run(folder_, {"--start", start}, screen.name(), VESK_BINARY, server.client_environment());
        // Start-up (every program compiled on a software rasterizer) and the
        // music's remaining seconds.
        const std::optional<int> status = run.wait(std::chrono::seconds(300));
        ASSERT_TRUE(status) << "still running five minutes after the start";
        EXPECT_EQ(*status, 0) << run.err();
        EXPECT_EQ(run.out(), "") << "the demo plays silently on the console";
        EXPECT_EQ(run.err(), "") << "the demo plays silently on the console";
    }
    // What the server still held when the demo ended reaches the monitor:
    // the recording runs on at the sink's pace, silence once nothing plays,
    // until it holds two seconds of sound more than it did then.
    const size_t at_the_end = recorder.frames_recorded();
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (recorder.frames_recorded() < at_the_end + 2 * kRate && std::chrono::steady_clock::now() < deadline &&
           recorder.still_running())
        std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(recorder.still_running()) << "the recorder stopped:\n"
                                          << vesk::testing::read_text(server.folder() / "recorder.log");
    ASSERT_GE(recorder.frames_recorded(), at_the_end + 2 * kRate) << "the recording stood still after the demo ended";
    const Samples received = recorder.stop();

    const Match result = match(received, reference);
    const double span = static_cast<double>(frames(reference)) / kRate;
    std::printf(
        "recorded %.2f s; the music's last %.2f s found %.3f s into it: %.1f %% of it arrived, "
        "correlation %.5f\n",
        static_cast<double>(frames(received)) / kRate, span, static_cast<double>(result.offset) / kRate,
        100.0 * result.arrived, result.correlation);
    EXPECT_GE(result.arrived, 0.95) << "of the music from " << kStartSeconds << " s to its end";
    EXPECT_GE(result.correlation, 0.99) << "with the soundtrack from " << kStartSeconds << " s to its end";
}

}  // namespace

namespace {

// vesk --stats names the output the music went to: the server's sink here.
TEST_F(AudiblePlaybackTest, TheStatsReportNamesTheSoundServersSink)
{
    fs::create_symlink(VESK_SOUNDTRACK, folder_ / "Vesk.vhs");
    SoundServer server(VESK_PULSEAUDIO);
    ASSERT_TRUE(server.ready()) << "the sound server did not start:\n" << server.log();
    vesk::VirtualDisplay screen;
    std::string screen_error;
    ASSERT_TRUE(screen.launch(vesk::kFrameWidth, vesk::kFrameHeight, screen_error)) << screen_error;
    DemoProcess run(folder_, {"--stats", "--start", "196"}, screen.name(), VESK_BINARY, server.client_environment());
    const std::optional<int> status = run.wait(std::chrono::seconds(120));
    ASSERT_TRUE(status) << "still running two minutes after the start";
    EXPECT_EQ(*status, 0) << run.err();
    EXPECT_NE(run.out().find("\nsound: the audio device (pulsesink)\n"), std::string::npos) << run.out();
}

}  // namespace
