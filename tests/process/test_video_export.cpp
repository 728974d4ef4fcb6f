// vesk-capture --video: short clips checked with ffprobe and ffmpeg — frame
// count, length, the music's span and its sync, decoded frames against the
// captured pictures of the same moments, resuming after an interruption,
// sharing the work with --part, and the errors.

#include "capture_run.h"
#include "png_file.h"
#include "scene_render.h"
#include "temp_folder.h"
#include "timeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using vesk::testing::CaptureProcess;
using vesk::testing::files_in;
using vesk::testing::finish_capture;
using Result = vesk::testing::ToolResult;

Result run_tool(const std::vector<std::string>& args, const vesk::testing::ToolSetup& setup = {})
{
    return vesk::testing::run_capture(args, setup);
}

// Standard output of a shell command (paths in it must be quoted by the caller).
std::string shell_output(const std::string& command)
{
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            text.append(buffer, got);
        pclose(pipe);
    }
    return text;
}

std::string quoted(const fs::path& path)
{
    std::string text = "'";
    for (const char c : path.string())
        text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
}

// One value of ffprobe for `stream` ("v:0", "a:0") of `file`; "" when absent.
std::string probe(const fs::path& file, const std::string& stream, const std::string& entry)
{
    std::string value = shell_output("ffprobe -v error -count_frames -select_streams " + stream +
                                     " -show_entries stream=" + entry + " -of default=nw=1:nk=1 " + quoted(file));
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r'))
        value.pop_back();
    return value;
}

double probe_number(const fs::path& file, const std::string& stream, const std::string& entry)
{
    const std::string text = probe(file, stream, entry);
    return text.empty() ? NAN : std::stod(text);
}

// Every decoded frame's MD5, in order: equal lists are the same pictures.
std::string frame_hashes(const fs::path& file)
{
    std::string hashes;
    std::istringstream lines(shell_output("ffmpeg -v error -i " + quoted(file) + " -map 0:v -f framemd5 -"));
    std::string line;
    while (std::getline(lines, line))
        if (!line.empty() && line[0] != '#')
            hashes += line.substr(line.rfind(',') + 1) + "\n";
    return hashes;
}

// The decoded frames as raw 4:2:0 pictures, exactly as they are stored.
std::vector<std::string> decode_yuv(const fs::path& file, int width, int height)
{
    const std::string raw =
        shell_output("ffmpeg -v error -i " + quoted(file) + " -map 0:v -f rawvideo -pix_fmt yuv420p -");
    const size_t bytes = static_cast<size_t>(width) * height * 3 / 2;
    std::vector<std::string> frames;
    for (size_t at = 0; at + bytes <= raw.size(); at += bytes)
        frames.push_back(raw.substr(at, bytes));
    return frames;
}

// A captured picture as a video of `width` x `height` holds it before any
// compression: the same scaling and conversion to 4:2:0 the export's encoder
// input goes through. `before` (an ffmpeg filter, "crop=…") changes the
// picture first, to make the pictures a fault would show.
std::string as_stored(const vesk::Image& picture, const fs::path& scratch, int width = 1920, int height = 1080,
                      const std::string& before = "")
{
    EXPECT_TRUE(vesk::write_png(scratch.string(), picture));
    return shell_output("ffmpeg -v error -i " + quoted(scratch) + " -vf " + (before.empty() ? "" : before + ",") +
                        "scale=" + std::to_string(width) + ":" + std::to_string(height) +
                        ":flags=lanczos:out_color_matrix=bt709:out_range=tv,format=yuv420p -f rawvideo -");
}

// The video stream is tagged BT.709 in TV range, as its pixels were made,
// so that players convert it back to the right colours.
void expect_bt709_tags(const fs::path& clip)
{
    EXPECT_EQ(probe(clip, "v:0", "color_primaries"), "bt709");
    EXPECT_EQ(probe(clip, "v:0", "color_transfer"), "bt709");
    EXPECT_EQ(probe(clip, "v:0", "color_space"), "bt709");
    EXPECT_EQ(probe(clip, "v:0", "color_range"), "tv");
}

// The decoded audio as mono 16-bit samples at 44.1 kHz.
std::vector<short> decode_audio(const fs::path& file)
{
    const std::string raw =
        shell_output("ffmpeg -v error -i " + quoted(file) + " -map 0:a -ac 1 -ar 44100 -f s16le -");
    std::vector<short> samples(raw.size() / 2);
    std::memcpy(samples.data(), raw.data(), samples.size() * 2);
    return samples;
}

// Peak signal-to-noise ratio of two RGB pictures, in dB.
double psnr(const std::string& a, const std::string& b)
{
    if (a.size() != b.size() || a.empty())
        return 0.0;
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = double(static_cast<unsigned char>(a[i])) - static_cast<unsigned char>(b[i]);
        sum += d * d;
    }
    const double mse = sum / static_cast<double>(a.size());
    return mse == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// A mono 16-bit WAV of `seconds` of silence with a 1 kHz burst starting at
// `burst` seconds: where the burst lands in a video shows the audio's sync.
void write_click_track(const fs::path& path, double seconds, double burst)
{
    const int rate = 22050;
    const int count = static_cast<int>(seconds * rate);
    std::vector<short> samples(count, 0);
    for (int i = static_cast<int>(burst * rate); i < count && i < static_cast<int>((burst + 0.05) * rate); ++i)
        samples[i] = static_cast<short>(20000 * std::sin(2.0 * M_PI * 1000.0 * i / rate));
    std::ofstream out(path, std::ios::binary);
    const auto u32 = [&out](unsigned v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&out](unsigned short v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    u32(36 + count * 2);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(count * 2);
    out.write(reinterpret_cast<const char*>(samples.data()), count * 2);
}

// The last line of a program's standard error.
std::string last_line(const std::string& err)
{
    std::string text = err;
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text.substr(text.rfind('\n') + 1);
}

std::string bytes_of(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class VideoExportTest : public vesk::testing::TempFolderTest {
protected:
    fs::path path(const std::string& name) const { return folder_ / name; }
};

// A clip of one second at 4 fps across the cut from scene 7 to scene 8 at
// 165 s, at the full 1920x1080, with a click track whose burst sits at 165 s.
TEST_F(VideoExportTest, AClipAcrossASceneCutHasItsFramesAndItsMusicInSync)
{
    write_click_track(path("click.wav"), 170.0, 165.0);
    const fs::path clip = path("clip.mp4");
    const Result result = run_tool({"--video", clip.string(), "--from", "164.5", "--to", "165.5", "--fps", "4",
                                    "--soundtrack", path("click.wav").string()});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(files_in(folder_), (std::vector<std::string>{"click.wav", "clip.mp4"})) << "the work folder is gone";

    EXPECT_EQ(probe(clip, "v:0", "codec_name"), "h264");
    EXPECT_EQ(probe(clip, "v:0", "pix_fmt"), "yuv420p");
    EXPECT_EQ(probe(clip, "v:0", "width"), "1920");
    EXPECT_EQ(probe(clip, "v:0", "height"), "1080");
    EXPECT_EQ(probe(clip, "v:0", "nb_read_frames"), "4");
    EXPECT_EQ(probe(clip, "v:0", "r_frame_rate"), "4/1");
    expect_bt709_tags(clip);
    const double video_start = probe_number(clip, "v:0", "start_time");
    const double video_length = probe_number(clip, "v:0", "duration");
    EXPECT_NEAR(video_start, 0.0, 1e-6);
    EXPECT_NEAR(video_length, 1.0, 1e-6);
    EXPECT_EQ(probe(clip, "a:0", "codec_name"), "aac");
    const double frame = 1.0 / 4;
    EXPECT_NEAR(probe_number(clip, "a:0", "start_time"), video_start, frame);
    EXPECT_NEAR(probe_number(clip, "a:0", "duration"), video_length, frame);

    // The burst at soundtrack time 165 s starts 0.5 s into the clip; AAC
    // smears an onset by a few milliseconds at most.
    const std::vector<short> audio = decode_audio(clip);
    ASSERT_GT(audio.size(), 40000u);
    size_t onset = 0;
    while (onset < audio.size() && std::abs(audio[onset]) < 2000)
        ++onset;
    EXPECT_NEAR(onset / 44100.0, 0.5, 0.005);
    EXPECT_GT(audio.size() / 44100.0, 1.0 - frame);

    // Each decoded frame is the picture of its own moment. The codec's loss
    // is measured where it arises: the decoded 4:2:0 frame against the
    // capture of the same time put through the same conversion to 4:2:0
    // (so what is left is the compression alone), as PSNR over all three
    // planes. At the default quality that is well above 35 dB; a frame of
    // another moment is far below its own.
    const auto frames = decode_yuv(clip, 1920, 1080);
    ASSERT_EQ(frames.size(), 4u);
    std::vector<std::string> captures;
    for (int n = 0; n < 4; ++n) {
        const vesk::ScenePoint point = vesk::scene_at(164.5 + n * frame);
        captures.push_back(as_stored(vesk::testing::render(point.scene, point.time).image, path("capture.png")));
    }
    for (int n = 0; n < 4; ++n) {
        SCOPED_TRACE("frame " + std::to_string(n));
        const double own = psnr(frames[n], captures[n]);
        std::printf("frame %d: PSNR %.1f dB against its own capture\n", n, own);
        EXPECT_GT(own, 35.0);
        for (const int other : {n - 1, n + 1}) {
            if (other >= 0 && other < 4) {
                EXPECT_GT(own, psnr(frames[n], captures[other]) + 6.0) << "against frame " << other;
            }
        }
    }
}

// The clip every resume and part test compares with: two seconds of scene 7
// at 10 fps, small, in four segments of five frames.
const std::vector<std::string> kSmallClip = {"--from", "158",    "--to",   "160",       "--fps",
                                             "10",     "--size", "160x90", "--segment", "0.5"};

std::vector<std::string> small_clip(const fs::path& output, std::vector<std::string> more = {})
{
    std::vector<std::string> args = {"--video", output.string()};
    args.insert(args.end(), kSmallClip.begin(), kSmallClip.end());
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// The frames of the small clip made in one uninterrupted run to `clip`,
// which is then removed. It is made at the very path the test then exports
// to: with three encoder threads (a two-core machine) x264's bits have been
// seen to differ between exports to different paths, and to agree between
// exports to the same path however they were split.
std::string uninterrupted_frames(const fs::path& clip)
{
    const Result result = run_tool(small_clip(clip, {"--soundtrack", "none"}));
    EXPECT_EQ(result.status, 0) << result.err;
    std::string frames = frame_hashes(clip);
    fs::remove(clip);
    return frames;
}

// --size scales the finished picture: each frame of a 160x90 clip is the
// capture of its moment put through the scaling and conversion to 4:2:0 the
// encoder's input goes through, so what is left is the compression alone.
// At 160x90 the frame holds the whole picture's detail in few pixels, and
// the default quality keeps it well above 35 dB; the same capture cropped
// to its middle instead of scaled, or upside down, is far below.
TEST_F(VideoExportTest, AScaledClipShowsTheWholePictureScaled)
{
    const fs::path clip = path("small.mp4");
    const Result result = run_tool(small_clip(clip, {"--soundtrack", "none"}));
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err.find("warning"), std::string::npos) << "none asks for silence: " << result.err;
    EXPECT_EQ(probe(clip, "v:0", "width"), "160");
    EXPECT_EQ(probe(clip, "v:0", "height"), "90");
    EXPECT_EQ(probe(clip, "v:0", "nb_read_frames"), "20");
    EXPECT_EQ(probe(clip, "a:0", "codec_name"), "") << "no audio stream";
    expect_bt709_tags(clip);
    EXPECT_EQ(files_in(folder_), std::vector<std::string>{"small.mp4"});
    EXPECT_EQ(last_line(result.err), "vesk-capture: wrote " + clip.string() + " (2 s, 160\u00d790, 10 fps)");

    const auto frames = decode_yuv(clip, 160, 90);
    ASSERT_EQ(frames.size(), 20u);
    for (const int n : {0, 9, 19}) {
        SCOPED_TRACE("frame " + std::to_string(n));
        const vesk::ScenePoint point = vesk::scene_at(158.0 + n / 10.0);
        const vesk::Image capture = vesk::testing::render(point.scene, point.time).image;
        const fs::path scratch = path("capture.png");
        const double own = psnr(frames[n], as_stored(capture, scratch, 160, 90));
        const double cropped = psnr(frames[n], as_stored(capture, scratch, 160, 90, "crop=160:90"));
        const double flipped = psnr(frames[n], as_stored(capture, scratch, 160, 90, "vflip"));
        std::printf("frame %d: PSNR %.1f dB against the scaled capture, %.1f cropped, %.1f upside down\n", n, own,
                    cropped, flipped);
        EXPECT_GT(own, 35.0);
        EXPECT_GT(own, cropped + 6.0);
        EXPECT_GT(own, flipped + 6.0);
    }
    fs::remove(path("capture.png"));
}

// Without --soundtrack the music is Vesk.vhs in the working directory, else
// the one beside the program; with neither, the video has no sound and the
// tool warns once. --soundtrack none is silent on purpose, without a warning.
// A copy of the tool in a folder of its own, run from another folder, sees
// only the files each case puts there.
TEST_F(VideoExportTest, OnlyTheDefaultLookupFallsBackToSilenceWithAWarning)
{
    const fs::path bin = path("bin"), run = path("run");
    fs::create_directories(bin);
    fs::create_directories(run);
    fs::copy_file(VESK_CAPTURE_BINARY, bin / "vesk-capture");
    write_click_track(path("click.wav"), 158.5, 158.2);
    const vesk::testing::ToolSetup setup{.working_directory = run, .program = (bin / "vesk-capture").string()};
    struct Case {
        const char* what;
        fs::path soundtrack;  // where Vesk.vhs is put, if anywhere
        std::vector<std::string> more;
        bool warned, sound;
    };
    const Case cases[] = {
        {"no Vesk.vhs anywhere", {}, {}, true, false},
        {"Vesk.vhs beside the program", bin / "Vesk.vhs", {}, false, true},
        {"Vesk.vhs in the working directory", run / "Vesk.vhs", {}, false, true},
        {"--soundtrack none", run / "Vesk.vhs", {"--soundtrack", "none"}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.soundtrack.empty())
            fs::copy_file(path("click.wav"), c.soundtrack);
        const fs::path clip = path("clip.mp4");
        std::vector<std::string> args = {"--video", clip.string(), "--from", "158",    "--to",
                                         "158.5",   "--fps",       "4",      "--size", "160x90"};
        args.insert(args.end(), c.more.begin(), c.more.end());
        const Result result = run_tool(args, setup);
        ASSERT_EQ(result.status, 0) << result.err;
        const size_t warning = result.err.find("vesk-capture: warning: no soundtrack");
        EXPECT_EQ(warning != std::string::npos, c.warned) << result.err;
        EXPECT_EQ(result.err.find("warning"), result.err.rfind("warning")) << "one warning at most: " << result.err;
        EXPECT_EQ(probe(clip, "a:0", "codec_name"), c.sound ? "aac" : "");
        fs::remove(clip);
        if (!c.soundtrack.empty())
            fs::remove(c.soundtrack);
    }
}

// A --soundtrack given on the command line that cannot be read is refused
// before anything is rendered (no work folder is made), because a typo must
// not cost an hours-long silent export.
TEST_F(VideoExportTest, AGivenSoundtrackThatCannotBeReadIsAnArgumentError)
{
    fs::create_directory(path("a-folder"));
    ASSERT_EQ(mkfifo(path("a-pipe").c_str(), 0644), 0);
    std::ofstream(path("notes.txt")) << "not a sound\n";
    vesk::Image picture;
    picture.width = picture.height = 16;
    picture.rgb.assign(16 * 16 * 3, 128);
    ASSERT_TRUE(vesk::write_png(path("picture.png").string(), picture));
    fs::create_directory(path("out"));
    const std::string out = path("out/never.mp4").string();
    std::vector<std::vector<std::string>> cases;
    for (const char* soundtrack : {"missing.wav", "a-folder", "a-pipe", "notes.txt", "picture.png"})
        cases.push_back(
            {"--video", out, "--from", "158", "--to", "158.5", "--soundtrack", path(soundtrack).string()});
    vesk::testing::expect_usage_errors(cases, path("out"));
}

// A stand-in for ffmpeg in `folder`, to come first on PATH: the real ffmpeg,
// except for the runs whose arguments match the shell pattern `runs`, which
// do `instead`.
std::string fake_ffmpeg(const fs::path& folder, const std::string& runs, const std::string& instead)
{
    static const std::string real = [] {
        std::string found = shell_output("command -v ffmpeg");
        found.erase(found.find_last_not_of("\n") + 1);
        return found;
    }();
    fs::create_directories(folder);
    std::ofstream(folder / "ffmpeg") << "#!/bin/sh\n"
                                     << "case \" $* \" in\n"
                                     << "  " << runs << ") " << instead << " ;;\n"
                                     << "esac\n"
                                     << "exec " << quoted(real) << " \"$@\"\n";
    fs::permissions(folder / "ffmpeg", fs::perms::owner_all);
    return folder.string() + ":" + std::getenv("PATH");
}

// Interrupted while its third segment is being encoded. The encoder of that
// segment is a stand-in that says it has started and then waits for the
// test, so the export stands still at a known place: the first segment
// finished and named, the second encoded but named only when the fourth
// starts, the third and fourth and the join still to come.
TEST_F(VideoExportTest, AnInterruptedExportResumesWithItsFinishedSegments)
{
    const fs::path clip = path("clip.mp4");
    const std::string whole = uninterrupted_frames(clip);
    ASSERT_FALSE(whole.empty());

    const fs::path work = path("clip.mp4.work");
    const fs::path started = path("fakes/segment-2-started");
    const fs::path released = path("fakes/released");
    const std::string waits =
        "touch " + quoted(started) + "; while [ ! -e " + quoted(released) + " ]; do sleep 0.05; done; exit 1";
    CaptureProcess tool(small_clip(clip, {"--soundtrack", "none"}),
                        {.environment = {{"PATH", fake_ffmpeg(path("fakes"), "*segment-00002.mp4*", waits)}}});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (!fs::exists(started) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(fs::exists(started)) << "the third segment's encoder never started";
    tool.signal(SIGINT);
    const Result interrupted = finish_capture(tool);
    std::ofstream(released).close();  // the stand-in, if it still waits, ends without a word
    ASSERT_EQ(interrupted.status, -SIGINT) << "the export ended before it could be interrupted: " << interrupted.err;
    EXPECT_EQ(last_line(interrupted.err), "vesk-capture: interrupted: 1 of 4 segments kept in '" + work.string() +
                                              "'; run the same command again to go on");
    EXPECT_FALSE(fs::exists(clip));
    for (const std::string& name : files_in(folder_))
        EXPECT_EQ(name.find("clip.mp4.part"), std::string::npos) << "a half-written output is left: " << name;
    std::vector<std::string> finished;
    for (const std::string& name : files_in(work))
        if (name.rfind("segment-", 0) == 0)
            finished.push_back(name);
    ASSERT_EQ(finished, std::vector<std::string>{"segment-00000.mp4"})
        << "only the finished segment is kept, and no part of another";

    // Started again: the finished segment is kept as it is.
    const Result resumed = run_tool(small_clip(clip, {"--soundtrack", "none", "--verbose"}));
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_NE(resumed.err.find("1 of 4 segments already in"), std::string::npos) << resumed.err;
    // The kept segment's frames count as done from the start.
    EXPECT_NE(resumed.err.find("vesk-capture: 5/20 frames (25 %)"), std::string::npos) << resumed.err;
    EXPECT_NE(resumed.err.find("vesk-capture: 20/20 frames (100 %)"), std::string::npos) << resumed.err;
    EXPECT_NE(resumed.err.find("rendered and encoded 15 frames"), std::string::npos) << resumed.err;
    EXPECT_FALSE(fs::exists(work));
    EXPECT_EQ(frame_hashes(clip), whole);
    EXPECT_EQ(probe(clip, "v:0", "nb_read_frames"), "20");
}

// Parts of one export may be rendered on machines with other numbers of
// cores, and their segments must join into one video: the same clip gives
// the same bytes on one core, on two and on all of them, and whatever its
// output path is called (the path's length once changed the encoder's
// results through the process's memory layout, at this size).
TEST_F(VideoExportTest, AClipHasTheSameBytesOnAnyNumberOfCoresAndUnderAnyName)
{
    const std::vector<int> all = vesk::testing::allowed_cpus();
    ASSERT_FALSE(all.empty());
    struct Case {
        std::vector<int> cpus;
        std::string name;
    };
    const std::vector<Case> cases = {
        {all, "a.mp4"},
        {{all.front()}, "a-clip-under-a-much-longer-name-than-the-first.mp4"},
        {{all.begin(), all.begin() + std::min<size_t>(2, all.size())}, "bb.mp4"},
        {all, "a-clip-under-a-much-longer-name-than-the-first.mp4.again.mp4"},
    };
    std::string first;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cpus.size()) + " cores, " + c.name);
        const fs::path clip = path(c.name);
        const Result result = run_tool({"--video", clip.string(), "--from", "150", "--to", "154", "--fps", "5",
                                        "--size", "320x180", "--segment", "1", "--soundtrack", "none"},
                                       {.cpus = c.cpus});
        ASSERT_EQ(result.status, 0) << result.err;
        std::ifstream in(clip, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(bytes.empty());
        if (first.empty())
            first = bytes;
        else
            EXPECT_TRUE(bytes == first) << "the clip's bytes differ from the first run's";
        fs::remove(clip);
    }
}

TEST_F(VideoExportTest, PartsRenderTheirShareAndTheFinalRunJoinsThem)
{
    const fs::path clip = path("clip.mp4");
    const std::string whole = uninterrupted_frames(clip);
    ASSERT_FALSE(whole.empty());

    const fs::path work = path("clip.mp4.work");
    const auto segments = [&work] {
        std::vector<std::string> names;
        for (const std::string& name : files_in(work))
            if (name.rfind("segment-", 0) == 0)
                names.push_back(name);
        return names;
    };
    const Result second = run_tool(small_clip(clip, {"--part", "2/2"}));
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_FALSE(fs::exists(clip)) << "a part writes no video";
    EXPECT_EQ(segments(), (std::vector<std::string>{"segment-00002.mp4", "segment-00003.mp4"}));
    const Result first = run_tool(small_clip(clip, {"--part", "1/2"}));
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(segments().size(), 4u);

    const Result joined = run_tool(small_clip(clip, {"--soundtrack", "none", "--verbose"}));
    ASSERT_EQ(joined.status, 0) << joined.err;
    EXPECT_NE(joined.err.find("4 of 4 segments already in"), std::string::npos) << joined.err;
    EXPECT_EQ(joined.err.find("rendered"), std::string::npos) << "nothing is rendered again: " << joined.err;
    EXPECT_EQ(frame_hashes(clip), whole);
    EXPECT_FALSE(fs::exists(work));
}

TEST_F(VideoExportTest, BadArgumentsGiveOneLineStatusTwoAndNoFile)
{
    const std::string out = path("never.mp4").string();
    const std::vector<std::vector<std::string>> cases = {
        {"--video", out, "--from", "-1"},
        {"--video", out, "--to", "198.5"},               // past the production's end
        {"--video", out, "--from", "10", "--to", "10"},  // empty
        {"--video", out, "--from", "12", "--to", "10"},
        {"--video", out, "--from", "soon"},
        {"--video", out, "--fps", "0"},
        {"--video", out, "--fps", "29.97"},
        {"--video", out, "--size", "321x180"},  // odd sizes do not fit 4:2:0
        {"--video", out, "--size", "320"},
        {"--video", out, "--size", "320x180x2"},
        {"--video", out, "--quality", "52"},
        {"--video", out, "--preset", "warp"},
        {"--video", out, "--part", "0/2"},
        {"--video", out, "--part", "3/2"},
        {"--video", out, "--part", "1/0"},
        {"--video", out, "--part", "1"},
        {"--video", out, "--part", "a/b"},
        {"--video", out, "--from", "158", "--to", "160", "--segment", "0.5", "--part", "5/5"},  // 4 segments
        {"--video", out, "--scene", "7"},                                                       // a picture option
        {"--video", out, "-o", path("a.png").string()},
        {"--video", out, "--columns", "3"},
        {"--sheet", path("s.png").string(), "--fps", "10"},
        {"--video", out, "--context", "gpu"},
        // spans that hold no frame, whatever the job
        {"--video", out, "--from", "150", "--to", "150.0000001", "--fps", "2"},
        {"--video", out, "--from", "150", "--to", "150.0000001", "--fps", "2", "--part", "1/1"},
        {"--bench", "--from", "150", "--to", "150.0000001", "--fps", "2"},
        {"--bench", "--from", "150", "--to", "150.0000001", "--fps", "2", "--json"},
    };
    vesk::testing::expect_usage_errors(cases, folder_);
}

TEST_F(VideoExportTest, FailuresGiveOneLineStatusOneAndNoFileThatLooksComplete)
{
    fs::create_directory(path("empty-bin"));
    fs::create_directory(path("a-folder"));
    struct Case {
        const char* what;
        std::string output;
        vesk::testing::ToolSetup setup;
    };
    const Case cases[] = {
        {"no ffmpeg", path("out.mp4").string(), {.environment = {{"PATH", path("empty-bin").string()}}}},
        {"a missing folder", path("missing/out.mp4").string(), {}},
        {"a folder", path("a-folder").string(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Result result = run_tool(small_clip(c.output, {"--soundtrack", "none"}), c.setup);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err.rfind("vesk-capture: ", 0), 0u) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ(files_in(folder_), (std::vector<std::string>{"a-folder", "empty-bin"}));
    }

    // A work folder left by an export with other settings is not mixed in.
    const fs::path clip = path("clip.mp4");
    ASSERT_EQ(run_tool(small_clip(clip, {"--part", "1/2"})).status, 0);
    std::vector<std::string> other = small_clip(clip, {"--soundtrack", "none"});
    other[std::find(other.begin(), other.end(), "160x90") - other.begin()] = "320x180";
    const Result mixed = run_tool(other);
    EXPECT_EQ(mixed.status, 1);
    EXPECT_NE(mixed.err.find("other settings"), std::string::npos) << mixed.err;
    EXPECT_FALSE(fs::exists(clip));
}

// An encoder that fails, at once or killed halfway through a segment, a join
// that fails, and a disk that fills (a file size limit, which ffmpeg inherits)
// while a segment or the final file is written: each ends the export with
// status 1 and one line saying why (after the progress lines), with nothing
// under the output's name and no temporary file. The work folder keeps what
// a new run resumes from and nothing else: the settings and the finished
// segments with their records, all four of them when only the join failed. Each segment of the
// small clip takes about 31 kB and the joined clip about 120 kB, so a limit
// of 20 kB stops the first segment and one of 60 kB only the join.
TEST_F(VideoExportTest, AFailedEncodeOrAFullDiskGivesStatusOneAndKeepsOnlyFinishedSegments)
{
    using Setup = vesk::testing::ToolSetup;
    const auto on_path = [](const std::string& path) { return Setup{.environment = {{"PATH", path}}}; };
    const std::string encoder = "*\\ pipe:0\\ *", join = "*\\ concat\\ *";
    const std::vector<std::string> none = {};
    const std::vector<std::string> all_segments = {"segment-00000.mp4", "segment-00001.mp4", "segment-00002.mp4",
                                                   "segment-00003.mp4"};
    struct Case {
        const char* what;
        Setup setup;
        const char* says;
        const std::vector<std::string>& segments_kept;
    };
    const Case cases[] = {
        {"an encoder that fails",
         on_path(fake_ffmpeg(path("fakes/fails"), encoder, "echo 'stand-in: cannot encode' >&2; exit 1")),
         "the encoder failed on segment-00000.mp4: stand-in: cannot encode", none},
        {"an encoder killed halfway",
         on_path(fake_ffmpeg(path("fakes/killed"), encoder, "head -c 20000000 >/dev/null; kill -KILL $$")),
         "the encoder failed on segment-00000.mp4: ffmpeg ended without a message", none},
        {"a disk that fills in the first segment", {.file_size_limit = 20000}, "File too large", none},
        {"a join that fails",
         on_path(fake_ffmpeg(path("fakes/join"), join, "echo 'stand-in: cannot join' >&2; exit 1")),
         "joining the segments failed: stand-in: cannot join", all_segments},
        {"a disk that fills in the join", {.file_size_limit = 60000}, "joining the segments failed", all_segments},
    };
    const fs::path clip = path("clip.mp4");
    const fs::path work = path("clip.mp4.work");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(work);
        const Result result = run_tool(small_clip(clip, {"--soundtrack", "none"}), c.setup);
        EXPECT_EQ(result.status, 1) << result.err;
        std::vector<std::string> lines;
        std::istringstream err(result.err);
        for (std::string line; std::getline(err, line);)
            lines.push_back(line);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().rfind("vesk-capture: ", 0), 0u) << result.err;
        EXPECT_NE(lines.back().find(c.says), std::string::npos) << result.err;
        for (size_t i = 0; i + 1 < lines.size(); ++i)
            EXPECT_NE(lines[i].find(" frames ("), std::string::npos)
                << "only progress before the error: " << lines[i];
        EXPECT_EQ(files_in(folder_), (std::vector<std::string>{"clip.mp4.work", "fakes"}));
        std::vector<std::string> kept = {"settings.txt"};
        for (const std::string& segment : c.segments_kept) {
            kept.push_back(segment);
            kept.push_back("record-" + segment.substr(segment.find('-') + 1, 5) + ".txt");
        }
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(files_in(work), kept);
    }

    // The segments kept are whole: the next run joins them, rendering
    // nothing, into a clip with every frame.
    const Result resumed = run_tool(small_clip(clip, {"--soundtrack", "none", "--verbose"}));
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_NE(resumed.err.find("4 of 4 segments already in"), std::string::npos) << resumed.err;
    EXPECT_EQ(resumed.err.find("rendered"), std::string::npos) << resumed.err;
    EXPECT_EQ(probe(clip, "v:0", "nb_read_frames"), "20");
    EXPECT_NEAR(probe_number(clip, "v:0", "duration"), 2.0, 1e-6);
}

// Two --part jobs of one output with other sizes, started at the same
// moment: the work folder's settings are the first one's, complete, and the
// other job compares its own with them and refuses, every time. The jobs
// are lined up just before they make the work folder: their first ffmpeg
// run (-version) is a stand-in that waits on a pipe, into which the test
// writes one byte for each once both wait. Once a job has passed the
// settings check it stops at once (it is given an X display that is not
// there), so a try costs two starts of the tool.
TEST_F(VideoExportTest, TwoJobsWithOtherSettingsStartedTogetherNeverShareAWorkFolder)
{
    const fs::path clip = path("clip.mp4");
    const fs::path work = path("clip.mp4.work");
    const fs::path gate = path("gate"), arrived = path("arrived");
    ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
    fs::create_directory(arrived);
    const std::string waits =
        "touch " + quoted(arrived) + "/$$; dd bs=1 count=1 if=" + quoted(gate) + " >/dev/null 2>&1; exit 0";
    const vesk::testing::ToolSetup setup{
        .without_display = true, .environment = {{"PATH", fake_ffmpeg(path("fakes"), "*\\ -version\\ *", waits)}}};
    std::vector<std::string> small = small_clip(clip, {"--part", "1/2", "--context", "display"});
    std::vector<std::string> large = small_clip(clip, {"--part", "2/2", "--context", "display"});
    large[std::find(large.begin(), large.end(), "160x90") - large.begin()] = "320x180";
    for (int attempt = 0; attempt < 25; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        fs::remove_all(work);
        for (const std::string& name : files_in(arrived))
            fs::remove(arrived / name);
        CaptureProcess first(small, setup), second(large, setup);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (files_in(arrived).size() < 2 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(files_in(arrived).size(), 2u) << "the jobs never reached their first ffmpeg run";
        const int opened = ::open(gate.c_str(), O_WRONLY);  // a byte for each, at once
        ASSERT_GE(opened, 0);
        EXPECT_EQ(::write(opened, "go", 2), 2);
        const Result results[] = {finish_capture(first), finish_capture(second)};
        ::close(opened);
        int refused = 0;
        for (const Result& result : results) {
            EXPECT_EQ(result.status, 1) << result.err;
            refused += result.err.find("other settings") != std::string::npos;
        }
        EXPECT_EQ(refused, 1) << "one job, and one only, finds the other's settings:\n"
                              << results[0].err << results[1].err;
        const std::string settings = bytes_of(work / "settings.txt");
        EXPECT_TRUE(settings.find("size 160x90\n") != std::string::npos ||
                    settings.find("size 320x180\n") != std::string::npos)
            << settings;
        EXPECT_EQ(files_in(work), std::vector<std::string>{"settings.txt"}) << "a job's own copy is left";
        if (HasFailure())
            break;
    }
}

// A segment in the work folder that is not what its record says (cut
// short, emptied, overwritten, another segment or another export's video in
// its place) or that has no record is rendered again, with a note naming
// it, and the joined video has every frame of its own moment. The work
// folder is made once by --part 1/1 and copied for each case; only the
// second segment is touched.
TEST_F(VideoExportTest, ADamagedOrForeignSegmentIsRenderedAgain)
{
    const fs::path clip = path("clip.mp4");
    const std::string whole = uninterrupted_frames(clip);
    ASSERT_FALSE(whole.empty());
    const fs::path work = path("clip.mp4.work"), pristine = path("pristine.work");
    const Result made = run_tool(small_clip(clip, {"--part", "1/1"}));
    ASSERT_EQ(made.status, 0) << made.err;
    fs::rename(work, pristine);
    const fs::path other_size = path("other-size.mp4");
    ASSERT_EQ(std::system(("ffmpeg -v error -f lavfi -i testsrc=size=320x180:rate=10 -frames:v 5 -pix_fmt yuv420p "
                           "-c:v libx264 -f mp4 -y " +
                           quoted(other_size))
                              .c_str()),
              0);

    const fs::path segment = work / "segment-00001.mp4";
    struct Case {
        const char* what;
        std::function<void()> damage;
    };
    const Case cases[] = {
        {"cut short", [&] { fs::resize_file(segment, fs::file_size(segment) / 2); }},
        {"emptied", [&] { fs::resize_file(segment, 0); }},
        {"overwritten with garbage",
         [&] {
             std::fstream file(segment, std::ios::in | std::ios::out | std::ios::binary);
             file.seekp(static_cast<std::streamoff>(fs::file_size(segment) / 3));
             file << std::string(64, '\x5a');
         }},
        {"another span's segment",
         [&] { fs::copy_file(work / "segment-00002.mp4", segment, fs::copy_options::overwrite_existing); }},
        {"another span's segment with its record",
         [&] {
             fs::copy_file(work / "segment-00002.mp4", segment, fs::copy_options::overwrite_existing);
             fs::copy_file(work / "record-00002.txt", work / "record-00001.txt",
                           fs::copy_options::overwrite_existing);
         }},
        {"a video of another size",
         [&] { fs::copy_file(other_size, segment, fs::copy_options::overwrite_existing); }},
        {"no record", [&] { fs::remove(work / "record-00001.txt"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(work);
        fs::copy(pristine, work);
        c.damage();
        const Result result = run_tool(small_clip(clip, {"--soundtrack", "none", "--verbose"}));
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_NE(result.err.find("vesk-capture: segment-00001.mp4 in '" + work.string() + "' is damaged ("),
                  std::string::npos)
            << result.err;
        EXPECT_NE(result.err.find("3 of 4 segments already in"), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("rendered and encoded 5 frames"), std::string::npos) << result.err;
        EXPECT_EQ(frame_hashes(clip), whole);
        fs::remove(clip);
    }
}

// A kill -9 leaves the output's temporary file ("clip.mp4.part-PID"): no
// signal handler runs. The next run of the same output removes it, as it
// removes any of that output whose writer is gone, but not one a running
// writer holds (locked, under the number of a process that is alive).
TEST_F(VideoExportTest, AKilledExportLeavesATemporaryFileTheNextRunRemoves)
{
    const fs::path clip = path("clip.mp4");
    const fs::path started = path("fakes/join-started");
    const std::string waits = "touch " + quoted(started) + "; while :; do sleep 0.05; done";
    CaptureProcess tool(small_clip(clip, {"--soundtrack", "none"}),
                        {.environment = {{"PATH", fake_ffmpeg(path("fakes"), "*\\ concat\\ *", waits)}}});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (!fs::exists(started) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(fs::exists(started)) << "the join never started";
    tool.signal(SIGKILL);
    ASSERT_EQ(finish_capture(tool).status, -SIGKILL);
    const auto temporaries = [this] {
        std::vector<std::string> names;
        for (const std::string& name : files_in(folder_))
            if (name.rfind("clip.mp4.part-", 0) == 0)
                names.push_back(name);
        return names;
    };
    ASSERT_EQ(temporaries().size(), 1u) << "the killed run left its temporary file";

    const Result again = run_tool(small_clip(clip, {"--soundtrack", "none"}));
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
    EXPECT_EQ(probe(clip, "v:0", "nb_read_frames"), "20");
}

// An encoder's log is kept in memory: on a full disk, where no log file
// could be written either, the message still names the cause. The disk is
// a file size limit of 0 on the encoders alone (a stand-in that sets it and
// runs the real ffmpeg, which inherits it, with SIGXFSZ ignored as a full
// disk sends none), so the tool's own files and messages are not limited.
TEST_F(VideoExportTest, AFullDiskIsNamedEvenWhereNoLogCouldBeWritten)
{
    const fs::path clip = path("clip.mp4");
    const std::string full_disk = "trap '' XFSZ; ulimit -f 0";
    const Result result =
        run_tool(small_clip(clip, {"--soundtrack", "none"}),
                 {.environment = {{"PATH", fake_ffmpeg(path("fakes"), "*\\ pipe:0\\ *", full_disk)}}});
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(last_line(result.err).find("the encoder failed on segment-00000.mp4: "), std::string::npos)
        << result.err;
    EXPECT_NE(last_line(result.err).find("File too large"), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(clip));
}

// A stereo 16-bit WAV at 44.1 kHz of `seconds` of noise (from a fixed
// seed): with no period of its own, its cross-correlation with a copy
// peaks at one lag only, and as dense as music it takes the bit rate.
void write_noise_track(const fs::path& path, double seconds)
{
    const int rate = 44100;
    const int count = static_cast<int>(seconds * rate);
    std::vector<short> samples(2 * static_cast<size_t>(count));
    unsigned state = 12345;
    for (int i = 0; i < count; ++i) {
        for (int side = 0; side < 2; ++side) {
            state = state * 1664525u + 1013904223u;
            samples[2 * i + side] = static_cast<short>((static_cast<int>(state >> 16) - 32768) / 3);
        }
    }
    std::ofstream out(path, std::ios::binary);
    const auto u32 = [&out](unsigned v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&out](unsigned short v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    u32(36 + count * 4);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(2);
    u32(rate);
    u32(rate * 4);
    u16(4);
    u16(16);
    out.write("data", 4);
    u32(count * 4);
    out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));
}

// Mono float samples at 48 kHz of `file`'s sound, from `from` seconds for
// `seconds` (all of it when 0), as ffmpeg decodes them.
std::vector<float> samples_48k(const fs::path& file, double from = 0.0, double seconds = 0.0)
{
    char span[96] = "";
    if (seconds > 0.0)
        std::snprintf(span, sizeof span, " -ss %.6f -t %.6f", from, seconds);
    const std::string raw = shell_output("ffmpeg -v error" + std::string(span) + " -i " + quoted(file) +
                                         " -map 0:a -ac 1 -ar 48000 -af aresample=resampler=soxr -f f32le -");
    std::vector<float> samples(raw.size() / 4);
    std::memcpy(samples.data(), raw.data(), samples.size() * 4);
    return samples;
}

// The lag, in samples, at which `heard` best matches `reference` (heard[n]
// against reference[n - lag]), over lags up to `limit` either way.
int best_lag(const std::vector<float>& heard, const std::vector<float>& reference, int limit)
{
    int best = 0;
    double best_sum = -1e300;
    for (int lag = -limit; lag <= limit; ++lag) {
        double sum = 0.0;
        for (size_t n = static_cast<size_t>(limit); n + limit < heard.size() && n + limit < reference.size(); ++n)
            sum += double(heard[n]) * reference[n - lag];
        if (sum > best_sum) {
            best_sum = sum;
            best = lag;
        }
    }
    return best;
}

// The default export is what the video platforms ask for: AAC-LC at 48 kHz
// and 384 kbit/s, closed picture groups of half a second with at most two
// B-frames in a row, no edit list shifting either track, the production's
// name as the title, and the music in sync to a millisecond without the
// edit lists: the decoded sound is the soundtrack's from --from on, at lag
// 0 (within 48 samples) of its cross-correlation with the soundtrack. The
// clip is made of two --part runs and a join, two segments of two groups
// each.
TEST_F(VideoExportTest, TheExportIsReadyForUploadWithItsMusicInSyncWithoutEditLists)
{
    write_noise_track(path("noise.wav"), 165.0);
    const fs::path clip = path("clip.mp4");
    const std::vector<std::string> args = {
        "--video", clip.string(), "--from", "158.25",    "--to", "160.25",       "--fps",
        "20",      "--size",      "160x90", "--segment", "1",    "--soundtrack", path("noise.wav").string()};
    for (const std::string part : {"2/2", "1/2", ""}) {
        std::vector<std::string> run = args;
        if (!part.empty())
            run.insert(run.end(), {"--part", part});
        const Result result = run_tool(run);
        ASSERT_EQ(result.status, 0) << part << ": " << result.err;
    }

    EXPECT_EQ(probe(clip, "a:0", "codec_name"), "aac");
    EXPECT_EQ(probe(clip, "a:0", "profile"), "LC");
    EXPECT_EQ(probe(clip, "a:0", "sample_rate"), "48000");
    EXPECT_GE(probe_number(clip, "a:0", "bit_rate"), 320000.0);
    EXPECT_LE(probe_number(clip, "a:0", "bit_rate"), 420000.0);
    EXPECT_EQ(shell_output("ffprobe -v error -show_entries format_tags=title -of default=nw=1:nk=1 " + quoted(clip)),
              "Vesk Design\n");
    EXPECT_NEAR(probe_number(clip, "v:0", "start_time"), 0.0, 1e-3);
    EXPECT_NEAR(probe_number(clip, "a:0", "start_time"), 0.0, 1e-3);
    EXPECT_EQ(shell_output("ffprobe -v trace " + quoted(clip) + " 2>&1").find("type:'elst'"), std::string::npos)
        << "an edit list";

    // Key frames every 10 frames and only there; B-frames two in a row at most.
    std::istringstream frames(
        shell_output("ffprobe -v error -select_streams v:0 -show_entries "
                     "frame=key_frame,pict_type -of csv=p=0 " +
                     quoted(clip)));
    int n = 0, b_run = 0, longest_b_run = 0;
    for (std::string line; std::getline(frames, line);) {
        if (line.empty())
            continue;  // a frame's side data
        SCOPED_TRACE("frame " + std::to_string(n) + ": " + line);
        EXPECT_EQ(line.rfind("1,", 0) == 0, n % 10 == 0);
        EXPECT_EQ(line.find(",I") != std::string::npos, n % 10 == 0);
        b_run = line.find(",B") != std::string::npos ? b_run + 1 : 0;
        longest_b_run = std::max(longest_b_run, b_run);
        ++n;
    }
    EXPECT_EQ(n, 40);
    EXPECT_GE(longest_b_run, 1) << "B-frames are allowed";
    EXPECT_LE(longest_b_run, 2);

    // The sound heard from the clip's start is the soundtrack's from 158.25 s.
    const std::vector<float> heard = samples_48k(clip);
    const std::vector<float> reference = samples_48k(path("noise.wav"), 158.25, 2.0);
    ASSERT_GT(heard.size(), 90000u);
    ASSERT_GT(reference.size(), 90000u);
    const int lag = best_lag(heard, reference, 1200);
    std::printf("the music is %d samples (%.2f ms) late\n", lag, lag / 48.0);
    EXPECT_LE(std::abs(lag), 48);
}

// At a whole multiple of the frame's size the picture is scaled by
// repeating pixels: in a lossless clip (--quality 0) at 3840x2160 each 2x2
// block of the picture is one pixel, the frame's own (the luma of the
// capture at 1920x1080 as the encoder's conversion gives it). Smooth
// scaling would blur the edges of the 8x8 font's letters into their
// neighbours.
TEST_F(VideoExportTest, A4KClipRepeatsEachPixelOfTheFrame)
{
    const fs::path clip = path("4k.mp4");
    const Result result = run_tool({"--video", clip.string(), "--from", "12", "--to", "12.1", "--fps", "10", "--size",
                                    "3840x2160", "--quality", "0", "--soundtrack", "none"});
    ASSERT_EQ(result.status, 0) << result.err;
    const auto frames = decode_yuv(clip, 3840, 2160);
    ASSERT_EQ(frames.size(), 1u);
    const vesk::ScenePoint point = vesk::scene_at(12.0);
    const std::string own = as_stored(vesk::testing::render(point.scene, point.time).image, path("capture.png"));
    ASSERT_EQ(own.size(), 1920u * 1080 * 3 / 2);
    const std::string& big = frames[0];
    long differing = 0, edges = 0;
    for (int y = 0; y < 1080; ++y)
        for (int x = 0; x < 1920; ++x) {
            const char pixel = own[static_cast<size_t>(y) * 1920 + x];
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                    differing += big[static_cast<size_t>(2 * y + dy) * 3840 + 2 * x + dx] != pixel;
            edges += x > 0 && pixel != own[static_cast<size_t>(y) * 1920 + x - 1];
        }
    EXPECT_GT(edges, 10000) << "a picture with detail";
    EXPECT_EQ(differing, 0) << "of " << 3840 * 2160 << " luma samples";
}

}  // namespace
