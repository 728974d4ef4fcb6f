// --video: the production (or a span of it) as an MP4 file with its music.
//
// Frame n shows soundtrack position from + n/fps, with the scene and scene
// time the timeline gives for it (as --at does). The frames are encoded in
// segments of a few seconds, each an H.264 MP4 of its own in a work folder
// beside the output ("<output>.work"); a segment takes its name only once
// complete. A run reuses the segments it finds there (left by an interrupted
// run, or by --part runs) when they match the records written beside them
// as they were finished, renders only what is missing, then joins the
// segments without re-encoding, adds the soundtrack's matching span as AAC
// and removes the work folder. --part K/N renders only the K-th of N equal
// shares of the segments and stops.
//
// The encoding is done by the ffmpeg program, fed raw frames through a pipe:
// the Debian package is everywhere the tool runs, a separate process
// encodes on other cores than the renderer without any locking of ours,
// and its libraries' interfaces (which change between releases) stay out of
// the build.
//
// On Windows the export is refused with status 1, as where ffmpeg is
// missing: the encoder is started only as a POSIX child process, the one way
// that is tested.

#include "jobs.h"

#ifdef _WIN32

namespace vesk {

int export_video(const VideoJob&, const Command&)
{
    return failure("the video export runs only on Linux (it needs ffmpeg, which the Windows build does not run)");
}

}  // namespace vesk

#else

#include "frame_stream.h"
#include "progress.h"
#include "sha256.h"
#include "subprocess.h"
#include "timeline.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace vesk {
namespace {

namespace fs = std::filesystem;

// The music's sample rate in the video, and the samples the AAC encoder
// puts before the first one (ffmpeg's encoder: one frame).
constexpr long kAudioRate = 48000;
constexpr long kAacPriming = 1024;

// Frames [first, end) of the video.
struct FrameRange {
    long first = 0;
    long end = 0;
    long count() const { return end - first; }
};

// How the export is cut up. Every run with the same arguments makes the
// same plan, so runs can share segments.
struct Plan {
    long frames = 0;          // frames in the video
    long segment_frames = 0;  // frames per segment (the last may be shorter)
    int segments = 0;
    int first = 0, end = 0;  // the segments this run renders: [first, end)

    // The frames segment `s` holds.
    FrameRange segment(int s) const
    {
        const long first_frame = s * segment_frames;
        return {first_frame, std::min(frames, first_frame + segment_frames)};
    }
};

Plan make_plan(const VideoJob& job)
{
    Plan plan;
    plan.frames = job.span.frames();
    plan.segment_frames = std::max(1L, std::lround(job.segment_seconds * job.span.fps));
    plan.segments = static_cast<int>((plan.frames + plan.segment_frames - 1) / plan.segment_frames);
    plan.first = 0;
    plan.end = plan.segments;
    if (job.parts > 0) {
        plan.first = static_cast<int>(static_cast<long>(job.part - 1) * plan.segments / job.parts);
        plan.end = static_cast<int>(static_cast<long>(job.part) * plan.segments / job.parts);
    }
    return plan;
}

// The encoder's settings that would otherwise follow the machine, fixed so
// that an export gives the same bytes wherever it runs, which is what lets
// parts rendered on different machines join into one video:
// - x264 picks its thread count from the cores it may use, and its frames
//   come out differently for each count. Four threads encode as fast as the
//   automatic count on two cores (which the renderer shares) and about 7 %
//   slower than it on fifteen, where the rendering takes far longer anyway.
// - x264 picks its SIMD code from the CPU, and its AVX-512 code gives other
//   frames than its SSE4.2 and AVX2 code (which agree), and at some sizes
//   (320x180) even differs from run to run with the process's memory
//   layout, which the length of the output's path moves. Limited to the
//   instruction sets every x86-64 CPU of the last fifteen years has
//   (x86-64-v2), it gives one result; on a CPU with AVX-512 it even encodes
//   faster (49 against 42 frames/s at 1080p on two cores). A CPU without
//   SSE4.2 (or another architecture) keeps x264's own choice, and its
//   segments name it in the work folder's settings.
// - The scaler's SIMD code is not bit-exact across CPUs unless told to be
//   (no measurable cost).
std::string x264_settings()
{
    std::string settings = "threads=4:lookahead-threads=1";
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if (__builtin_cpu_supports("sse4.2") && __builtin_cpu_supports("ssse3"))
        settings += ":asm=MMX2,SSE2Fast,SSSE3,SSE4.2";
#endif
    return settings;
}

constexpr const char* kScalerFlags = "lanczos+accurate_rnd+bitexact";

// A size that is a whole multiple of the frame (3840x2160) is scaled by
// repeating pixels, so that the 8x8 font and the display filter's cells
// stay sharp; any other size is filtered smoothly.
std::string scaler_flags(const VideoJob& job)
{
    const bool whole_multiple = job.width % kFrameWidth == 0 && job.height % kFrameHeight == 0 &&
                                job.width / kFrameWidth == job.height / kFrameHeight;
    return whole_multiple ? "neighbor+accurate_rnd+bitexact" : kScalerFlags;
}

// The picture groups the video platforms ask for: closed, half a second
// long (a key frame every fps/2 frames, none put in at scene cuts) and with
// at most two B-frames in a row.
std::string gop_settings(int fps)
{
    const int length = std::max(1, fps / 2);
    return "keyint=" + std::to_string(length) + ":min-keyint=" + std::to_string(length) +
           ":scenecut=0:open-gop=0:bframes=2";
}

std::string number_text(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// What decides the segments' contents; a work folder holds one export's.
std::string settings_text(const VideoJob& job, const Plan& plan)
{
    std::ostringstream text;
    text << "vesk-capture video export\n"
         << "from " << number_text(job.span.from) << "\n"
         << "to " << number_text(job.span.to) << "\n"
         << "fps " << job.span.fps << "\n"
         << "size " << job.width << "x" << job.height << "\n"
         << "quality " << job.quality << "\n"
         << "preset " << job.preset << "\n"
         << "segment_frames " << plan.segment_frames << "\n"
         << "x264 " << x264_settings() << ":" << gop_settings(job.span.fps) << "\n"
         << "scaler " << scaler_flags(job) << "\n";
    return text.str();
}

std::string text_of(const fs::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string segment_name(int segment)
{
    char name[32];
    std::snprintf(name, sizeof name, "segment-%05d.mp4", segment);
    return name;
}

// ffmpeg takes "file:" paths as plain names whatever characters they hold.
std::string file_url(const fs::path& path)
{
    return "file:" + path.string();
}

// A name in single quotes for a concat list ("'" written as '\'').
std::string concat_quoted(const std::string& name)
{
    std::string text = "'";
    for (const char c : name)
        text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
}

// An ffmpeg command line that writes nothing but errors to its log.
std::vector<std::string> ffmpeg_run(std::initializer_list<std::string> arguments)
{
    std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-nostats", "-loglevel", "error"};
    argv.insert(argv.end(), arguments);
    return argv;
}

// Whether an ffmpeg run that wrote `log` did its work: it ended with status
// 0 and said nothing. ffmpeg 5 ends with status 0 even when the end of its
// file cannot be written (a full disk), with an error in its log; such a
// truncated file must not pass for a finished one.
bool succeeded(bool ended_well, const std::string& log)
{
    return ended_well && last_line_of(log).empty();
}

std::vector<std::string> encoder_arguments(const VideoJob& job, const std::string& destination)
{
    std::string filters = "scale=" + std::to_string(job.width) + ":" + std::to_string(job.height) +
                          ":flags=" + scaler_flags(job) + ":out_color_matrix=bt709:out_range=tv,format=yuv420p";
    // clang-format off
    return ffmpeg_run({"-f", "rawvideo", "-pix_fmt", "rgba", "-video_size",
                       std::to_string(kFrameWidth) + "x" + std::to_string(kFrameHeight),
                       "-framerate", std::to_string(job.span.fps), "-i", "pipe:0",
                       "-vf", filters, "-c:v", "libx264", "-preset", job.preset, "-crf", std::to_string(job.quality),
                       "-x264-params", x264_settings() + ":" + gop_settings(job.span.fps),
                       "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709",
                       "-color_range", "tv", "-an", "-f", "mp4", "-y", file_url(destination)});
    // clang-format on
}

std::string reason_of(const std::error_code& error)
{
    return error.message();
}

// What ffmpeg said last in its log, for a one-line message (a killed ffmpeg
// says nothing). A last line with no reason in it ("Error initializing
// output stream 0:0 -- ", after a header that could not be written) gives
// way to the line before, which names the cause.
std::string reason_in(const std::string& log)
{
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        line.erase(line.find_last_not_of(" \t\r") + 1);
        if (!line.empty())
            lines.push_back(line);
    }
    if (lines.empty())
        return "ffmpeg ended without a message";
    const std::string& last = lines.back();
    const bool says_why = !(last.size() >= 2 && last.compare(last.size() - 2, 2, "--") == 0) && last.back() != ':';
    return says_why || lines.size() == 1 ? last : lines[lines.size() - 2];
}

// One segment being encoded: its encoder and the file it goes into.
struct SegmentEncoder {
    int segment = -1;
    OutputFile file;
    Subprocess encoder;
};

// The record of a finished segment ("record-00000.txt" beside it): what
// the segment must be for a later run to join it. A segment whose bytes
// are not the recorded ones (cut short, overwritten, or another file put in
// its place) or that has no record is rendered again.
std::string record_name(int segment)
{
    char name[32];
    std::snprintf(name, sizeof name, "record-%05d.txt", segment);
    return name;
}

std::string record_text(const FrameRange& frames, const VideoJob& job, std::uintmax_t bytes, const std::string& hash)
{
    std::ostringstream text;
    text << "frames " << frames.first << " " << frames.end << "\n"
         << "size " << job.width << "x" << job.height << "\n"
         << "bytes " << bytes << "\n"
         << "sha256 " << hash << "\n";
    return text.str();
}

// The line an export ends with when a signal stops it, kept ready in fixed
// storage for the signal handler: two buffers, the one in use named by
// g_interrupted_note, the other rewritten when the count changes.
constexpr std::size_t kNoteSize = 4096 + 256;
char g_interrupted_notes[2][kNoteSize];
std::atomic<int> g_interrupted_note{-1};

void set_interrupted_note(const std::string& text)
{
    const int next = g_interrupted_note.load() == 0 ? 1 : 0;
    const std::size_t size = std::min(text.size(), kNoteSize - 1);
    std::memcpy(g_interrupted_notes[next], text.data(), size);
    g_interrupted_notes[next][size] = '\0';
    g_interrupted_note.store(next);
}

void end_interrupted(int signal_number)
{
    const int current = g_interrupted_note.load();
    if (current >= 0) {
        const char* text = g_interrupted_notes[current];
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, std::strlen(text));
    }
    OutputFile::remove_temporaries_on_signal();
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// A length of time for people: "0.5 s", "42 s", "3 min 18 s", "1 h 2 min 5 s".
std::string duration_text(double seconds)
{
    char text[64];
    if (seconds < 59.95) {
        std::snprintf(text, sizeof text, "%g s", std::round(seconds * 10.0) / 10.0);
        return text;
    }
    const long whole = std::lround(seconds);
    if (whole < 3600)
        std::snprintf(text, sizeof text, "%ld min %ld s", whole / 60, whole % 60);
    else
        std::snprintf(text, sizeof text, "%ld h %ld min %ld s", whole / 3600, whole / 60 % 60, whole % 60);
    return text;
}

class Exporter {
public:
    Exporter(const VideoJob& job, const Command& command) : job_(job), command_(command) {}
    int run();

private:
    int check_inputs();
    int open_work_folder();
    bool segment_intact(int segment, std::string& why) const;
    std::vector<int> missing_segments();
    void count_kept(int kept);
    int render_missing(const std::vector<int>& missing);
    long warm_up(FrameCapture& capture, const std::vector<int>& missing) const;
    bool encode(FrameCapture& capture, FrameStream& stream, const std::vector<int>& missing, Progress& progress,
                std::string& error);
    bool render_segment(FrameCapture& capture, FrameStream& stream, SegmentEncoder& slot, Progress& progress);
    bool start_segment(SegmentEncoder& slot, int segment, std::string& error);
    bool end_segment(SegmentEncoder& slot, std::string& error);
    bool record_segment(int segment, std::string& error);
    int join();

    const VideoJob& job_;
    const Command& command_;
    Plan plan_;
    fs::path work_;
    OutputFile output_;
    bool with_music_ = false;
    int kept_ = 0;  // this run's segments finished in the work folder
};

int Exporter::run()
{
    plan_ = make_plan(job_);
    if (const int status = check_inputs(); status != 0)
        return status;

    // The final run creates its output first, so that a path that cannot be
    // written is reported before hours of rendering.
    std::string error;
    const bool joining = job_.parts == 0;
    if (joining && !output_.open(job_.output, error))
        return failure(error);
    if (joining && !job_.soundtrack_given && !with_music_)
        note("warning: no soundtrack (Vesk.vhs) found: the video will have no sound");

    if (const int status = open_work_folder(); status != 0)
        return status;
    const std::vector<int> missing = missing_segments();
    if (command_.verbose)
        note(std::to_string(plan_.end - plan_.first - static_cast<int>(missing.size())) + " of " +
             std::to_string(plan_.end - plan_.first) + " segments already in '" + work_.string() + "'");
    // From here a signal ends the export with a line saying what is kept.
    count_kept(plan_.end - plan_.first - static_cast<int>(missing.size()));
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal_number, end_interrupted);
    if (!missing.empty())
        if (const int status = render_missing(missing); status != 0)
            return status;
    if (!joining) {
        note("part " + std::to_string(job_.part) + "/" + std::to_string(job_.parts) + " done (segments " +
             std::to_string(plan_.first + 1) + " to " + std::to_string(plan_.end) + " of " +
             std::to_string(plan_.segments) + " in '" + work_.string() + "')");
        return 0;
    }
    return join();
}

// What is refused before anything is written: more parts than segments, no
// ffmpeg, a soundtrack that is no sound. Sets with_music_.
int Exporter::check_inputs()
{
    if (job_.parts > plan_.segments)
        return argument_error("--part: this export has only " + std::to_string(plan_.segments) +
                              " segments to share");
    if (!run_program({"ffmpeg", "-hide_banner", "-version"}))
        return failure("cannot run ffmpeg (install the Debian package ffmpeg)");

    // A soundtrack named on the command line is decoded a little now, so
    // that a file that is no sound is refused before hours of rendering.
    with_music_ = !job_.soundtrack.empty();
    if (job_.soundtrack_given && with_music_ &&
        !run_program(ffmpeg_run({"-i", file_url(job_.soundtrack), "-map", "0:a:0", "-t", "0.01", "-f", "null", "-"})))
        return argument_error("--soundtrack: '" + job_.soundtrack + "' holds no sound that ffmpeg can read");
    return 0;
}

// Creates the work folder, or takes the one there when its settings are
// this export's. The settings file appears complete or not at all: it is
// written under a name of this process's own and then linked to its name,
// which fails when another run got there first. Two runs started together
// thus agree on one settings file, and the one with other settings is
// refused, as it would be later.
int Exporter::open_work_folder()
{
    work_ = fs::path(job_.output + ".work");
    std::error_code fs_error;
    fs::create_directories(work_, fs_error);
    if (fs_error || !fs::is_directory(work_))
        return failure("cannot create the work folder '" + work_.string() +
                       "': " + (fs_error ? reason_of(fs_error) : std::strerror(ENOTDIR)));
    const std::string settings = settings_text(job_, plan_);
    const fs::path settings_file = work_ / "settings.txt";
    if (!fs::exists(settings_file)) {
        const fs::path own = work_ / ("settings.txt." + std::to_string(getpid()));
        std::string error;
        OutputFile out;
        if (!out.open(own.string(), error) || !out.write(settings.data(), settings.size()) || !out.commit(error))
            return failure(error);
        const int linked = ::link(own.c_str(), settings_file.c_str());
        const int link_error = errno;
        fs::remove(own, fs_error);
        if (linked != 0 && link_error != EEXIST)
            return failure("cannot write '" + settings_file.string() + "': " + std::strerror(link_error));
        if (linked == 0)
            return 0;
    }
    // A std::string first: "'" + a string makes GCC 12 warn here of an
    // overlapping copy that is not there (its bug 105329).
    if (text_of(settings_file) != settings)
        return failure(std::string("'") + work_.string() +
                       "' holds an export with other settings: give the same arguments, or remove it");
    return 0;
}

// Whether the work folder's segment is the one its record describes: this
// export's frames at this size, with the recorded bytes. False with what
// is wrong otherwise.
bool Exporter::segment_intact(int segment, std::string& why) const
{
    const fs::path file = work_ / segment_name(segment);
    const fs::path record = work_ / record_name(segment);
    std::error_code ignored;
    if (!fs::exists(record, ignored)) {
        why = "it has no record";
        return false;
    }
    const std::uintmax_t bytes = fs::file_size(file, ignored);
    if (ignored) {
        why = "it cannot be read";
        return false;
    }
    const std::string recorded = text_of(record);
    const std::string expected_start = record_text(plan_.segment(segment), job_, 0, "");
    const std::string frames_and_size = expected_start.substr(0, expected_start.find("bytes "));
    if (recorded.rfind(frames_and_size, 0) != 0) {
        why = "its record is of other frames or another size";
        return false;
    }
    if (recorded != record_text(plan_.segment(segment), job_, bytes, sha256_of_file(file.string()))) {
        why = "its bytes are not the ones recorded";
        return false;
    }
    return true;
}

// This run's segments that the work folder does not hold yet, or holds
// damaged: those are removed, each with a note naming it.
std::vector<int> Exporter::missing_segments()
{
    std::vector<int> missing;
    for (int s = plan_.first; s < plan_.end; ++s) {
        if (!fs::exists(work_ / segment_name(s))) {
            missing.push_back(s);
            continue;
        }
        std::string why;
        if (segment_intact(s, why))
            continue;
        note(segment_name(s) + " in '" + work_.string() + "' is damaged (" + why + "): rendering it again");
        std::error_code ignored;
        fs::remove(work_ / segment_name(s), ignored);
        fs::remove(work_ / record_name(s), ignored);
        missing.push_back(s);
    }
    return missing;
}

void Exporter::count_kept(int kept)
{
    kept_ = kept;
    set_interrupted_note(std::string(isatty(STDERR_FILENO) ? "\n" : "") + "vesk-capture: interrupted: " +
                         std::to_string(kept_) + " of " + std::to_string(plan_.end - plan_.first) +
                         " segments kept in '" + work_.string() + "'; run the same command again to go on\n");
}

int Exporter::render_missing(const std::vector<int>& missing)
{
    FrameCapture capture;
    if (!open_capture(capture, command_))
        return 1;
    const long total = warm_up(capture, missing);
    FrameStream stream;
    stream.create();
    Progress progress;
    progress.start(plan_.segment(plan_.end - 1).end - plan_.segment(plan_.first).first, total);
    std::string error;
    const bool ok = encode(capture, stream, missing, progress, error);
    progress.finish();
    stream.release();
    capture.release();
    if (!ok)
        return failure(error);
    if (command_.verbose) {
        char summary[128];
        std::snprintf(summary, sizeof summary, "rendered and encoded %ld frames in %.1f s: %.2f frames per second",
                      progress.rendered(), progress.seconds(), progress.frames_per_second());
        note(summary);
    }
    return 0;
}

// Builds and warms up the programs of every scene the missing segments
// show, before the clock starts (compiling them on a software driver takes
// a while). Returns the frames those segments hold.
long Exporter::warm_up(FrameCapture& capture, const std::vector<int>& missing) const
{
    long total = 0;
    std::set<int> scenes;
    for (const int segment : missing) {
        const FrameRange frames = plan_.segment(segment);
        total += frames.count();
        for (long n = frames.first; n < frames.end; ++n)
            scenes.insert(job_.span.frame(n).scene);
    }
    for (const int scene : scenes)
        capture.warm_up(scene);
    return total;
}

// Renders and encodes the missing segments, two at a time: one being fed
// while the one before finishes its encoding, so the render loop never
// waits for an encoder to end. False, with the reason, on the first that
// fails; every encoder has ended either way.
bool Exporter::encode(FrameCapture& capture, FrameStream& stream, const std::vector<int>& missing, Progress& progress,
                      std::string& error)
{
    SegmentEncoder slots[2];
    int current = 0;
    bool ok = true;
    for (const int segment : missing) {
        SegmentEncoder& slot = slots[current];
        if (!(ok = end_segment(slot, error) && start_segment(slot, segment, error)))
            break;
        if (!(ok = render_segment(capture, stream, slot, progress))) {
            // The encoder stopped taking frames: its log says why once it ended.
            slot.encoder.wait();
            error = "the encoder failed on " + segment_name(segment) + ": " + reason_in(slot.encoder.log());
            slot.file.discard();
            slot.segment = -1;
            break;
        }
        slot.encoder.close_input();  // it finishes while the next segment renders
        current = 1 - current;
    }
    for (SegmentEncoder& slot : slots)
        ok = end_segment(slot, error) && ok;
    return ok;
}

// Feeds the frames of the slot's segment to its encoder; false when the
// encoder stopped taking them.
bool Exporter::render_segment(FrameCapture& capture, FrameStream& stream, SegmentEncoder& slot, Progress& progress)
{
    const FrameRange frames = plan_.segment(slot.segment);
    bool ok = true;
    for (long n = frames.first; n < frames.end && ok; ++n) {
        const ScenePoint point = job_.span.frame(n);
        capture.render_screen(point.scene, point.time);
        ok = stream.push(capture.screen_framebuffer(), &slot.encoder);
        progress.frame_done();
    }
    return stream.finish() && ok;
}

bool Exporter::start_segment(SegmentEncoder& slot, int segment, std::string& error)
{
    slot.segment = segment;
    if (!slot.file.open((work_ / segment_name(segment)).string(), error))
        return false;
    if (!slot.encoder.start(encoder_arguments(job_, slot.file.written_path()), true)) {
        error = "cannot start ffmpeg";
        slot.file.discard();
        slot.segment = -1;
        return false;
    }
    return true;
}

// Waits for the slot's encoder, if any, names its segment and records it.
// A failed segment leaves nothing in the work folder: a new run renders it
// anew. The first failure's reason is kept in `error`.
bool Exporter::end_segment(SegmentEncoder& slot, std::string& error)
{
    if (slot.segment < 0)
        return true;
    const int segment = slot.segment;
    slot.segment = -1;
    const bool ended_well = slot.encoder.wait();
    if (!succeeded(ended_well, slot.encoder.log())) {
        if (error.empty())
            error = "the encoder failed on " + segment_name(segment) + ": " + reason_in(slot.encoder.log());
        slot.file.discard();
        return false;
    }
    std::string commit_error;
    if (!slot.file.commit(commit_error) || !record_segment(segment, commit_error)) {
        if (error.empty())
            error = commit_error;
        return false;
    }
    return true;
}

// Writes the record of a segment just named, and counts it as kept.
bool Exporter::record_segment(int segment, std::string& error)
{
    const fs::path file = work_ / segment_name(segment);
    std::error_code size_error;
    const std::uintmax_t bytes = fs::file_size(file, size_error);
    const std::string hash = sha256_of_file(file.string());
    if (size_error || hash.empty()) {
        error = "cannot read '" + file.string() + "' back";
        return false;
    }
    const std::string record = record_text(plan_.segment(segment), job_, bytes, hash);
    OutputFile out;
    if (!out.open((work_ / record_name(segment)).string(), error) || !out.write(record.data(), record.size()) ||
        !out.commit(error))
        return false;
    count_kept(kept_ + 1);
    return true;
}

int Exporter::join()
{
    // The concat list names the segments by absolute "file:" paths (names
    // relative to the list would be resolved as URLs, where '#' and '%'
    // mean something) and gives each its exact length, so the frames keep
    // their times across the joins.
    std::string list = "ffconcat version 1.0\n";
    for (int s = 0; s < plan_.segments; ++s)
        list += "file " + concat_quoted(file_url(fs::absolute(work_ / segment_name(s)))) + "\nduration " +
                number_text(static_cast<double>(plan_.segment(s).count()) / job_.span.fps) + "\n";
    std::string error;
    const fs::path list_file = work_ / "segments.txt";
    OutputFile list_out;
    if (!list_out.open(list_file.string(), error) || !list_out.write(list.data(), list.size()) ||
        !list_out.commit(error))
        return failure(error);

    const double duration = static_cast<double>(plan_.frames) / job_.span.fps;
    std::vector<std::string> args = ffmpeg_run({"-f", "concat", "-safe", "0", "-i", file_url(list_file)});
    std::error_code ignored;
    if (with_music_) {
        // The soundtrack's span under the frames, resampled to 48 kHz, cut
        // on the samples and padded with silence should it end first. The
        // AAC encoder puts kAacPriming samples of its own before the first
        // one; with no edit list to skip them, the span starts as many
        // samples later, so that the music is heard at its time.
        const long first = std::lround(job_.span.from * kAudioRate) + kAacPriming;
        const long end = std::lround((job_.span.from + duration) * kAudioRate);
        // clang-format off
        args.insert(args.end(), {"-i", file_url(job_.soundtrack), "-map", "0:v:0", "-map", "1:a:0", "-af",
                                 "aresample=" + std::to_string(kAudioRate) + ":resampler=soxr:precision=28," +
                                     "atrim=start_sample=" + std::to_string(first) + ":end_sample=" + std::to_string(end) +
                                     ",asetpts=PTS-STARTPTS,apad=whole_len=" + std::to_string(std::max(0L, end - first)),
                                 "-c:a", "aac", "-profile:a", "aac_low", "-b:a", "384k", "-ar", std::to_string(kAudioRate)});
        // clang-format on
    } else {
        args.insert(args.end(), {"-map", "0:v:0"});
    }
    // No edit lists: players that ignore them would otherwise show the
    // frames late by the B-frames' delay; negative composition offsets
    // keep the first frame at 0 instead.
    args.insert(args.end(), {"-c:v", "copy", "-use_editlist", "0", "-movflags", "+faststart+negative_cts_offsets",
                             "-metadata", "title=Vesk Design", "-f", "mp4", "-y", file_url(output_.written_path())});
    // Failed, the join leaves the work folder as it found it, ready for
    // another try.
    std::string log;
    const bool joined = succeeded(run_program(args, &log), log);
    fs::remove(list_file, ignored);
    if (!joined)
        return failure("joining the segments failed: " + reason_in(log));
    if (!output_.commit(error))
        return failure(error);
    fs::remove_all(work_, ignored);
    char size[64];
    std::snprintf(size, sizeof size, "%d\u00d7%d, %d fps", job_.width, job_.height, job_.span.fps);
    note("wrote " + job_.output + " (" + duration_text(duration) + ", " + size + ")");
    return 0;
}

}  // namespace

int export_video(const VideoJob& job, const Command& command)
{
    // A failed encoder shows up as a failed write, not as a signal.
    std::signal(SIGPIPE, SIG_IGN);
    Exporter exporter(job, command);
    return exporter.run();
}

}  // namespace vesk

#endif
