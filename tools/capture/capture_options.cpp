/*
 * Turns the command line into a Command that holds one job and its settings. One table of options
 * drives the work: parse_command registers its rows with cxxopts, picks the job from the one job
 * option given, and checks the options against that job. A Given object then reads and
 * range-checks the numbers, and the job's own parse function fills its part of the Command. Faults
 * found on the way are thrown by fail() and reach main as exceptions, which it turns into a
 * message and status 2. The reporting functions at the end serve the jobs while they run.
 */
#include "capture_options.h"

#include "command_line.h"
#include "pass_chain.h"
#include "soundtrack_file.h"
#include "timeline.h"
#include "version.h"

#include <cxxopts.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace vesk {
namespace {

namespace fs = std::filesystem;

// Scene times beyond an hour are not meaningful (and lose the precision of
// the shaders' 32-bit time); positions run from the start of the soundtrack
// to a minute past its end, where scene 9 keeps running as its clock would.
constexpr double kLongestSceneTime = 3600.0;
// The help strings write this out as 258, and the end of the soundtrack as 198, so they must be
// edited by hand if kSoundtrackSeconds changes.
constexpr double kLastPosition = kSoundtrackSeconds + 60.0;

// Ranges and defaults in this text are typed by hand, such as 5 frames and scenes 1..9. A change
// to the table or to a job's default does not reach them.
const char* const kDescription =
    "Renders the demo without a screen: one frame as a PNG (-o), the production as\n"
    "a video with its music (--video) or a contact sheet of every scene (--sheet),\n"
    "or measures how long the scenes take to render (--bench).\n"
    "\n"
    "  vesk-capture --scene N --time T -o out.png  scene N (1..9) at scene time T\n"
    "  vesk-capture --at S -o out.png              what the demo shows S seconds\n"
    "                                              into the music\n"
    "  vesk-capture --video out.mp4 [--from S] [--to S] [--fps F] [--size WxH]\n"
    "               [--part K/N]\n"
    "  vesk-capture --sheet out.png [--columns C]\n"
    "  vesk-capture --bench [--scene N] [--frames K] [--json]\n"
    "  vesk-capture --bench [--from S] [--to S] [--fps F] [--json]\n"
    "\n"
    "--bench renders K frames (default 5) of every scene, or of scene N, at\n"
    "1920x1080, spread evenly over the scene's stretch of the soundtrack, after one\n"
    "untimed frame, and prints per scene: its passes, the frames timed, the median\n"
    "and longest wall time per frame (from the render call to glFinish), the median\n"
    "GPU time (a timer query around the passes), the median CPU time of the thread\n"
    "issuing the frame, and its frame count and render time at 60 fps; then the\n"
    "whole production's render time at 60 fps. With --from, --to or --fps it times\n"
    "instead every frame a video export of that span shows (bare rendering: nothing\n"
    "read back or encoded), with the same figures per scene and the span's frames\n"
    "per second. --json prints the same as one JSON object.\n"
    "\n"
    "The OpenGL context: the X display in DISPLAY; without one, EGL (a GPU device,\n"
    "else Mesa's surfaceless platform on the CPU); where EGL cannot give an OpenGL\n"
    "4.5 core context, a private Xvfb. --verbose says which one was used.\n";

// Because it is marked noreturn, callers may end on it without returning a value, as parse_context
// does. The message becomes the text the user sees, so it should read as a full explanation.
[[noreturn]] void fail(const std::string& message)
{
    throw std::invalid_argument(message);
}

// %g drops trailing zeros, so 198.0 becomes "198", where std::to_string would give "198.000000".
std::string seconds_text(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

// The jobs an option goes with, one bit per Command::Kind.
constexpr unsigned kPicture = 1u << static_cast<int>(Command::Kind::Picture);
constexpr unsigned kVideo = 1u << static_cast<int>(Command::Kind::Video);
constexpr unsigned kSheet = 1u << static_cast<int>(Command::Kind::Sheet);
constexpr unsigned kBench = 1u << static_cast<int>(Command::Kind::Bench);
constexpr unsigned kEveryJob = kPicture | kVideo | kSheet | kBench;
// check_jobs uses the position here as the bit number, so a new Command::Kind needs its entry at
// the same index as its enum value. Otherwise messages would name the wrong option or leave one
// out.
constexpr const char* kJobOption[] = {"-o", "--video", "--sheet", "--bench"};  // by Command::Kind

// Flag rows are registered with cxxopts as bool and the others as strings. Numbers therefore
// arrive as text and are read here, with this tool's own wording for a bad one.
enum class Value {
    Flag,    // present or not
    Text,    // read by the job that takes it
    Number,  // a number, within [low, high]
    Whole,   // a whole number, within [low, high]
};

// As a row's bound it switches that side of the check off, since no number compares below minus
// infinity or above plus infinity.
constexpr double kUnbounded = std::numeric_limits<double>::infinity();

// One option: how --help shows it, the jobs it goes with, and for numbers
// the values allowed and what is said of one outside them. The table drives
// the parser, the help, the check that an option goes with the job asked,
// and the reading and range check of every number.
struct OptionRow {
    const char* group;  // its section of --help
    const char* names;  // cxxopts's "s,long" or "long"
    const char* help;
    Value value;
    unsigned jobs;
    // A row that narrows either bound must also set out_of_range, because Given's constructor
    // reports that text alone when a value falls outside.
    double low = -kUnbounded, high = kUnbounded;
    std::string out_of_range = {};

    // The long name, which the lookups in this code use. "o,output" has its comma at 1 and gives
    // substr(2), "output"; for "scene" find returns npos, and npos + 1 wraps to 0, so the whole
    // string is kept.
    std::string name() const
    {
        const std::string all = names;
        return all.substr(all.find(',') + 1);
    }
};

// The rows are built on the first call and shared afterwards. Their order matters for --help: the
// sections appear in the order in which their group names first occur here.
const std::vector<OptionRow>& option_table()
{
    // --from and --to share this message. Each row checks only its outer bound, and parse_span's
    // from < to supplies the other: --from 250 passes its row, but since --to is at most the
    // soundtrack's end, it is then refused as not coming before --to.
    const std::string production =
        "--from and --to must lie in the production, 0 to " + seconds_text(kSoundtrackSeconds) + " seconds";
    const std::string longest = std::to_string(static_cast<int>(kLongestSceneTime));
    static const std::vector<OptionRow> rows = {
        {"Picture", "o,output", "PNG file to write", Value::Text, kPicture},
        {"Picture", "scene", "scene 1 to 9", Value::Whole, kPicture | kBench, 1, kSceneCount,
         "--scene must be 1 to " + std::to_string(kSceneCount)},
        {"Picture", "time", "scene time in seconds, -3600 to 3600 (iTime)", Value::Number, kPicture,
         -kLongestSceneTime, kLongestSceneTime, "--time must be -" + longest + " to " + longest + " seconds"},
        {"Picture", "at", "soundtrack position in seconds, 0 to 258", Value::Number, kPicture, 0.0, kLastPosition,
         "--at must be 0 to " + std::to_string(static_cast<int>(kLastPosition)) + " seconds"},
        // 1 to the scene's chain length, checked once the scene is known.
        {"Picture", "pass", "stop after this pass of the scene's chain", Value::Whole, kPicture},
        {"Picture", "region", "X,Y,W,H of the frame, from its top-left corner", Value::Text, kPicture},
        {"Video", "video", "video file to write (MP4: H.264 and AAC)", Value::Text, kVideo},
        // --from above --to is a fault of its own, checked once both are known.
        {"Video", "from", "soundtrack second where the video (or --bench's span) starts (default 0)", Value::Number,
         kVideo | kBench, 0.0, kUnbounded, production},
        {"Video", "to", "soundtrack second where it ends (default 198, the end)", Value::Number, kVideo | kBench,
         -kUnbounded, kSoundtrackSeconds, production},
        {"Video", "fps", "frames per second (default 60)", Value::Whole, kVideo | kBench, 1, 240,
         "--fps must be 1 to 240"},
        {"Video", "size", "WxH of the video; pictures are computed at 1920x1080 and scaled (default 1920x1080)",
         Value::Text, kVideo},
        {"Video", "quality", "H.264 constant rate factor, 0 (best) to 51 (default 18)", Value::Whole, kVideo, 0, 51,
         "--quality must be 0 (best) to 51"},
        {"Video", "preset", "x264 speed preset, ultrafast to veryslow (default veryfast)", Value::Text, kVideo},
        {"Video", "soundtrack",
         "the music, or none for a video without sound (default Vesk.vhs in the working directory, else beside "
         "vesk-capture, else the installed one)",
         Value::Text, kVideo},
        {"Video", "segment", "seconds of video per resumable segment (default 4)", Value::Number, kVideo, 0.1, 600.0,
         "--segment must be 0.1 to 600 seconds"},
        {"Video", "part", "render only share K of N of the segments, and stop", Value::Text, kVideo},
        {"Contact sheet", "sheet", "PNG file to write", Value::Text, kSheet},
        {"Contact sheet", "columns", "thumbnails per row (default 6)", Value::Whole, kSheet, 1, 27,
         "--columns must be 1 to 27"},
        {"Benchmark", "bench",
         "time the rendering of every scene (or of --scene N, or of the frames of --from/--to/--fps) and print a "
         "table",
         Value::Flag, kBench},
        {"Benchmark", "frames", "timed frames per scene, 1 to 1000 (default 5)", Value::Whole, kBench, 1, 1000,
         "--frames must be 1 to 1000"},
        {"Benchmark", "json", "print the figures as one JSON object instead of a table", Value::Flag, kBench},
        {"Common", "context", "where the OpenGL context comes from: auto, display, egl or xvfb (default auto)",
         Value::Text, kEveryJob},
        {"Common", "v,verbose", "say which OpenGL context is used, and more", Value::Flag, kEveryJob},
        {"Common", "h,help", "show this help", Value::Flag, kEveryJob},
        {"Common", "version", "print the version and quit", Value::Flag, kEveryJob},
    };
    return rows;
}

// The value of option `what`, given as `text`.
double read_number(const std::string& text, const char* what)
{
    double value = 0.0;
    if (!parse_number(text, value))
        fail(std::string("--") + what + " needs a number, not " + quoted(text));
    return value;
}

// Reads through double, so 2.5 is refused because floor gives 2, and a NaN because it differs from
// itself. The limit of one million keeps the cast to int in range and leaves callers room to add
// two results without overflow.
int read_whole(const std::string& text, const char* what)
{
    const double value = read_number(text, what);
    if (value != std::floor(value) || std::fabs(value) > 1e6)
        fail(std::string("--") + what + " needs a whole number, not " + quoted(text));
    return static_cast<int>(value);
}

// The options given, their numbers read and checked against the table.
class Given {
public:
    // Reads all numeric options given in one pass, so a malformed or out-of-range number ends
    // parsing before any job field is filled.
    explicit Given(const cxxopts::ParseResult& args) : args_(args)
    {
        for (const OptionRow& row : option_table()) {
            const std::string name = row.name();
            if (!has(name) || (row.value != Value::Number && row.value != Value::Whole))
                continue;
            const std::string text = args_[name].as<std::string>();
            const double value =
                row.value == Value::Whole ? read_whole(text, name.c_str()) : read_number(text, name.c_str());
            // Both bounds are allowed values: --fps 240 passes and 241 fails.
            if (value < row.low || value > row.high)
                fail(row.out_of_range);
            // Whole numbers are kept as double too. They are at most a million in size, which a
            // double holds exactly, so whole() gets back the same integer.
            numbers_[name] = value;
        }
    }

    bool has(const std::string& name) const { return args_.count(name) > 0; }
    // For options known to be present and registered as text. Callers ask has() first, or rely on
    // the option being the one that selected the job; Flag rows are bool and cannot be read this
    // way.
    std::string text(const std::string& name) const { return args_[name].as<std::string>(); }
    // Returns `otherwise` when the option was not given. The parse functions mostly pass the job
    // field's current value, which keeps the defaults in the job structs rather than here.
    double number(const std::string& name, double otherwise) const
    {
        const auto found = numbers_.find(name);
        return found != numbers_.end() ? found->second : otherwise;
    }
    int whole(const std::string& name, int otherwise) const { return static_cast<int>(number(name, otherwise)); }

private:
    // A reference, so the parse result must outlive this object; parse_command holds both as
    // locals, with the result declared first.
    const cxxopts::ParseResult& args_;
    std::map<std::string, double> numbers_;
};

// Whole numbers separated by `separator`, exactly `count` of them.
void parse_list(const std::string& text, char separator, int* values, int count, const char* what, const char* form)
{
    std::stringstream parts(text);
    std::string part;
    int found = 0;
    // The count is tested before storing, so `values` is never overrun: with "1,2,3,4,5" and a
    // count of 4, the fifth part fails before it is written.
    while (std::getline(parts, part, separator)) {
        if (found == count)
            fail(std::string("--") + what + " needs " + form);
        values[found++] = read_whole(part, what);
    }
    // getline yields no empty part after a final separator, so "1,2,3,4," would pass as four
    // numbers without the test on the last character. Empty text yields no parts and fails on the
    // count.
    if (found != count || (!text.empty() && text.back() == separator))
        fail(std::string("--") + what + " needs " + form);
}

// X,Y,W,H with X, Y from the frame's top-left corner.
FrameRect parse_region(const std::string& text)
{
    int values[4];
    parse_list(text, ',', values, 4, "region", "X,Y,W,H");
    const auto [x, top, width, height] = values;
    // A region may touch the frame's right and bottom edges: 1900,0,20,1080 ends exactly at 1920
    // and passes, while 1901,0,20,1080 does not. read_whole's limit keeps these sums from
    // overflowing.
    if (width <= 0 || height <= 0 || x < 0 || top < 0 || x + width > kFrameWidth || top + height > kFrameHeight)
        fail("--region must lie inside the 1920x1080 frame");
    return FrameRect::from_top_left(x, top, width, height);
}

// "Vesk.vhs" in the working directory (where the demo reads it), else beside
// this program (where the build generates it), else the installed copy
// (soundtrack_file.h); empty when none exists.
std::string default_soundtrack(const char* argv0)
{
    // The error_code overloads are used so that a file system error counts as "not there" and the
    // search moves on, instead of throwing.
    std::error_code ignored;
    if (fs::is_regular_file("Vesk.vhs", ignored))
        return "Vesk.vhs";
    // On Linux this link names the running executable, whatever directory it was started from.
    // Where it cannot be read the path comes back empty, and argv[0] is the fallback.
    fs::path program = fs::read_symlink("/proc/self/exe", ignored);
    if (program.empty() && argv0 != nullptr)
        program = argv0;
    const fs::path beside = program.parent_path() / "Vesk.vhs";
    // With an empty program path, `beside` would be plain "Vesk.vhs", which is the working
    // directory's file already tried above.
    if (!program.empty() && fs::is_regular_file(beside, ignored))
        return beside.string();
    // The installed copy (../share/vesk-design from bin/), as the demo finds it.
    if (const fs::path installed = find_soundtrack(program); fs::is_regular_file(installed, ignored))
        return installed.string();
    return "";
}

// Fails unless the option of every row given goes with `kind`.
void check_jobs(const cxxopts::ParseResult& args, Command::Kind kind)
{
    for (const OptionRow& row : option_table()) {
        // The row's bits are tested against the bit of the chosen job. --json carries kBench
        // alone, so with --video the result is 0 and the option is refused.
        if (!args.count(row.name()) || (row.jobs & (1u << static_cast<int>(kind))) != 0)
            continue;
        // Lists the jobs the row does allow, joined with "or": --fps with --sheet gives "--fps
        // goes only with --video or --bench".
        std::string jobs;
        for (int job = 0; job < static_cast<int>(std::size(kJobOption)); ++job)
            if (row.jobs & (1u << job))
                jobs += std::string(jobs.empty() ? "" : " or ") + kJobOption[job];
        fail("--" + row.name() + " goes only with " + jobs);
    }
}

// Options given together that exclude each other, or one missing.
void check_combinations(const cxxopts::ParseResult& args, Command::Kind kind)
{
    // Tests presence, not values, so that an option typed with its default value still counts as
    // given.
    const auto given = [&](const char* name) { return args.count(name) > 0; };
    switch (kind) {
    case Command::Kind::Picture:
        if (given("at") && (given("scene") || given("time")))
            fail("--at cannot be combined with --scene or --time");
        // Without --at both halves are required, which is why the zeros that parse_picture passes
        // as fallbacks for scene and time are not used.
        if (!given("at") && (!given("scene") || !given("time")))
            fail("give --scene and --time, or --at");
        break;
    case Command::Kind::Video:
        if (args["video"].as<std::string>().empty())
            fail("--video needs a file name");
        break;
    case Command::Kind::Bench:
        // The two sets choose different ways of picking frames: --scene and --frames spread
        // samples over a scene's stretch, while the others time each frame of a span. parse_bench
        // relies on their not being mixed.
        if ((given("scene") || given("frames")) && (given("from") || given("to") || given("fps")))
            fail("--scene and --frames cannot be combined with --from, --to or --fps");
        break;
    case Command::Kind::Sheet: break;
    }
}

// --from, --to and --fps: the whole production at 60 fps unless given.
FrameSpan parse_span(const Given& given)
{
    FrameSpan span;
    span.from = given.number("from", span.from);
    span.to = given.number("to", span.to);
    span.fps = given.whole("fps", span.fps);
    // Equal ends are refused as well, so --from 10 --to 10 stops here.
    if (span.from >= span.to)
        fail("--from must come before --to");
    // A span shorter than a frame's rounding slack starts no frame: there
    // is nothing to render, encode or time.
    if (span.frames() < 1)
        fail("the span from --from to --to holds no frame at " + std::to_string(span.fps) + " fps");
    return span;
}

// The file option `name` gives to write, within the system's limits on a
// path and a file name, with room for the temporary file beside it
// ("NAME.part-PID", output_file.h; a video's work folder "NAME.work" is
// shorter): refused here rather than after minutes of rendering.
std::string output_path(const Given& given, const char* name)
{
    constexpr size_t kTemporaryRoom = 13;  // ".part-" and a process id of up to 7 digits
    const std::string path = given.text(name);
    if (const std::string problem = output_path_problem(path, kTemporaryRoom); !problem.empty())
        fail(std::string("--") + name + ": " + problem);
    return path;
}

// Expects check_combinations to have run, so either --at or both --scene and --time are present.
void parse_picture(const Given& given, PictureJob& job)
{
    if (given.has("at")) {
        // One soundtrack position yields both the scene on show and the time within it, which is
        // why --at excludes the other two options.
        const ScenePoint point = scene_at(given.number("at", 0.0));
        job.scene = point.scene;
        job.time = point.time;
    } else {
        job.scene = given.whole("scene", 0);
        job.time = static_cast<float>(given.number("time", 0.0));
    }
    if (given.has("pass")) {
        job.pass = given.whole("pass", 0);
        // The upper limit differs with the scene's chain, so this check has to follow the choice
        // of scene above, including one made through --at.
        const int passes = scene_chain(job.scene).count;
        if (job.pass < 1 || job.pass > passes)
            fail("--pass must be 1 to " + std::to_string(passes) + " for scene " + std::to_string(job.scene));
    }
    if (given.has("region"))
        job.region = parse_region(given.text("region"));
    job.output = output_path(given, "output");
}

// The music --soundtrack names: empty for "none"; otherwise the file must be
// there and readable, as a typo must not turn an hours-long export into a
// silent one.
std::string given_soundtrack(const std::string& file)
{
    if (file == kNoSoundtrack)
        return "";
    std::error_code status_error;
    // status() follows symbolic links, so a link to a regular file is accepted, while a directory
    // is refused below.
    const fs::file_status status = fs::status(file, status_error);
    if (!fs::exists(status))
        fail("--soundtrack: no file '" + file + "' (--soundtrack " + kNoSoundtrack + " makes a video without sound)");
    if (!fs::is_regular_file(status))
        fail("--soundtrack: '" + file + "' is not a file");
    // Opening the file is the test for read permission; the temporary stream closes again at once.
    if (!std::ifstream(file, std::ios::binary))
        fail("--soundtrack: cannot read '" + file + "'");
    return file;
}

void parse_video(const Given& given, const char* argv0, VideoJob& job)
{
    job.output = output_path(given, "video");
    job.span = parse_span(given);
    if (given.has("size")) {
        int values[2];
        parse_list(given.text("size"), 'x', values, 2, "size", "WxH");
        job.width = values[0];
        job.height = values[1];
        // The upper limit is twice the frame each way, 3840x2160, and each side must be even:
        // 1280x720 passes, 1281x720 fails on the remainder.
        if (job.width < 16 || job.height < 16 || job.width > 2 * kFrameWidth || job.height > 2 * kFrameHeight ||
            job.width % 2 != 0 || job.height % 2 != 0)
            fail("--size needs even W and H, 16x16 to 3840x2160");
    }
    job.quality = given.whole("quality", job.quality);
    if (given.has("preset")) {
        constexpr const char* kPresets[] = {"ultrafast", "superfast", "veryfast", "faster",  "fast",
                                            "medium",    "slow",      "slower",   "veryslow"};
        job.preset = given.text("preset");
        // The comparison is between a std::string and each literal, so it goes by content and is
        // case-sensitive: "Fast" is refused.
        if (std::find(std::begin(kPresets), std::end(kPresets), job.preset) == std::end(kPresets))
            fail("--preset must be one of x264's presets, ultrafast to veryslow");
    }
    job.segment_seconds = given.number("segment", job.segment_seconds);
    if (given.has("part")) {
        int values[2];
        parse_list(given.text("part"), '/', values, 2, "part", "K/N");
        job.part = values[0];
        job.parts = values[1];
        // K counts from 1, so 1/4 to 4/4 are accepted, and 0/4 and 5/4 are not.
        if (job.parts < 1 || job.part < 1 || job.part > job.parts)
            fail("--part K/N needs 1 <= K <= N");
    }
    // Kept beside the path because an empty path has two causes: --soundtrack none, or no file
    // found by default_soundtrack. This flag tells them apart.
    job.soundtrack_given = given.has("soundtrack");
    job.soundtrack = job.soundtrack_given ? given_soundtrack(given.text("soundtrack")) : default_soundtrack(argv0);
}

void parse_bench(const Given& given, BenchJob& job)
{
    // The benchmark takes scene 0 as every scene. The table's range starts at 1, so 0 cannot be
    // typed and can only come from the job's default.
    job.scene = given.whole("scene", job.scene);
    job.frames = given.whole("frames", job.frames);
    // Any one of the three switches to timing a span; --fps 30 alone times the span's default
    // stretch at 30 fps.
    job.over_span = given.has("from") || given.has("to") || given.has("fps");
    if (job.over_span)
        job.span = parse_span(given);
    job.json = given.has("json");
}

void parse_sheet(const Given& given, SheetJob& job)
{
    job.output = output_path(given, "sheet");
    job.columns = given.whole("columns", job.columns);
}

ContextSource parse_context(const std::string& given)
{
    struct Choice {
        const char* name;
        ContextSource source;
    };
    // Names must match exactly, including case.
    constexpr Choice kChoices[] = {{"auto", ContextSource::Automatic},
                                   {"display", ContextSource::Display},
                                   {"egl", ContextSource::Egl},
                                   {"xvfb", ContextSource::Xvfb}};
    for (const Choice& choice : kChoices)
        if (given == choice.name)
            return choice.source;
    fail("--context must be auto, display, egl or xvfb");
}

}  // namespace

// Prints and exits the process itself for --help and --version; otherwise it returns a complete
// Command or throws. The order of steps decides which fault is reported when there are several.
Command parse_command(int argc, char** argv)
{
    cxxopts::Options options("vesk-capture", kDescription);
    // Collects each section name once, in table order, for options.help() to print them in that
    // order.
    std::vector<std::string> groups;
    for (const OptionRow& row : option_table()) {
        if (std::find(groups.begin(), groups.end(), row.group) == groups.end())
            groups.push_back(row.group);
        // cxxopts::Value is the library's type, while plain Value is the enum above. The first
        // branch names the const pointer type so that both sides of the conditional agree.
        const std::shared_ptr<const cxxopts::Value> value =
            row.value == Value::Flag ? std::shared_ptr<const cxxopts::Value>(cxxopts::value<bool>())
                                     : cxxopts::value<std::string>();
        options.add_options(row.group)(row.names, row.help, value);
    }
    cxxopts::ParseResult args;
    if (const std::string error = parse_arguments(options, argc, argv, args); !error.empty())
        fail(error);
    // Comes before the job checks, so vesk-capture --help works without naming a job.
    if (args.count("help") || args.count("version")) {
        std::printf("vesk-capture %s\n", kVersion);
        if (args.count("help"))
            std::printf("\n%s", options.help(groups).c_str());
        std::exit(0);
    }
    if (const std::string error = stray_or_repeated(args); !error.empty())
        fail(error);

    Command command;
    // Adds up how often the job options occur: -o a.png --sheet b.png gives 2 and is refused
    // below.
    const int jobs =
        static_cast<int>(args.count("output") + args.count("video") + args.count("sheet") + args.count("bench"));
    if (jobs == 0)
        fail("give the output file with -o, --video or --sheet, or --bench (see vesk-capture --help)");
    if (jobs > 1)
        fail("give only one of -o, --video, --sheet and --bench");
    // Exactly one job option is present by now, so the order of these tests does not matter and -o
    // is what remains.
    command.kind = args.count("video")   ? Command::Kind::Video
                   : args.count("sheet") ? Command::Kind::Sheet
                   : args.count("bench") ? Command::Kind::Bench
                                         : Command::Kind::Picture;
    // Runs before Given reads any number, so --columns 99 with --video is reported as belonging to
    // --sheet rather than as out of range.
    check_jobs(args, command.kind);
    check_combinations(args, command.kind);

    const Given given(args);
    switch (command.kind) {
    case Command::Kind::Picture: parse_picture(given, command.picture); break;
    case Command::Kind::Video: parse_video(given, argc > 0 ? argv[0] : nullptr, command.video); break;
    case Command::Kind::Sheet: parse_sheet(given, command.sheet); break;
    case Command::Kind::Bench: parse_bench(given, command.bench); break;
    }
    // Left at Command's own default when the option is absent.
    if (given.has("context"))
        command.context = parse_context(given.text("context"));
    command.verbose = given.has("verbose");
    return command;
}

// Returns the status, so that a job can print and leave in one statement, as run_benchmark does
// with `return failure(...)`.
int failure(const std::string& message)
{
    std::fprintf(stderr, "vesk-capture: %s\n", message.c_str());
    return 1;
}

// Status 2 sets a bad command line apart from the 1 that failure() gives for a job that went
// wrong.
int argument_error(const std::string& message)
{
    std::fprintf(stderr, "vesk-capture: %s\n", message.c_str());
    return 2;
}

// Goes to standard error, which leaves standard output to the benchmark's table or JSON.
void note(const std::string& message)
{
    std::fprintf(stderr, "vesk-capture: %s\n", message.c_str());
}

}  // namespace vesk
