/*
 * Turns the command line into a Command that holds the settings of exactly one job. cxxopts splits
 * the arguments, but values are taken as text and converted by the helpers here, so that ranges
 * and messages are under this code's control. parse_command() checks the line as a whole first
 * (help, leftovers, repeats, one job, options of other jobs) and only then calls the parser of the
 * chosen job. Whatever is refused leaves through fail() as an exception, so no half-checked
 * Command is returned. The three functions at the end print messages to standard error and, for
 * the two error kinds, supply the exit status.
 */
#include "options.h"

#include "pass_chain.h"
#include "timeline.h"

#include <cxxopts.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace vesk {
namespace {

namespace fs = std::filesystem;

// Scene times beyond an hour are not meaningful (and lose the precision of
// the shaders' 32-bit time); positions run from the start of the soundtrack
// to a minute past its end, where scene 9 keeps running as its clock would.
constexpr double kLongestSceneTime = 3600.0;
// With the 198 seconds the help gives for the soundtrack this is 258, the limit named in the help
// of --at; that text does not follow the constant.
constexpr double kLastPosition = kSoundtrackSeconds + 60.0;

// Scene range, default frame count and frame size are written out here as plain text, so a change
// to the constants or defaults has to be repeated by hand, here and in the option help and
// messages below.
const char* const kDescription =
    "Renders the demo without a screen: one frame as a PNG (-o), the production as a video with its\n"
    "music (--video) or a contact sheet of every scene (--sheet), or measures how long the scenes take\n"
    "to render (--bench).\n"
    "\n"
    "  vesk-capture --scene N --time T -o out.png    scene N (1..9) at scene time T\n"
    "  vesk-capture --at S -o out.png                what the demo shows S seconds into the music\n"
    "  vesk-capture --video out.mp4 [--from S] [--to S] [--fps F] [--size WxH] [--part K/N]\n"
    "  vesk-capture --sheet out.png [--columns C]\n"
    "  vesk-capture --bench [--scene N] [--frames K] [--json]\n"
    "\n"
    "--bench renders K frames (default 5) of every scene, or of scene N, at 1920x1080, spread evenly\n"
    "over the scene's stretch of the soundtrack, after one untimed frame, and prints per scene: its\n"
    "passes, the frames timed, the median and longest wall time per frame (from the render call to\n"
    "glFinish), the median GPU time (a timer query around the passes), the median CPU time of the\n"
    "thread issuing the frame, and its frame count and render time at 60 fps; then the whole\n"
    "production's render time at 60 fps. --json prints the same as one JSON object.\n"
    "\n"
    "The OpenGL context: the X display in DISPLAY; without one, EGL (a GPU device, else Mesa's\n"
    "surfaceless platform on the CPU); where EGL cannot give an OpenGL 4.5 core context, a private\n"
    "Xvfb. --verbose says which one was used.\n";

// Throwing lets the parsers below run straight on: after a call to fail() the checked condition
// holds. The message carries neither program name nor newline; argument_error() adds both when
// given such a text.
[[noreturn]] void fail(const std::string& message)
{
    throw std::invalid_argument(message);
}

// std::stod stops at the first character it cannot use, so the count of characters read must equal
// the length: "12abc" reads 2 of 5 and is refused.
double parse_number(const std::string& text, const char* what)
{
    size_t used = 0;
    double value = 0.0;
    try {
        value = std::stod(text, &used);
    } catch (const std::exception&) {
        // Zero marks a failed conversion, but it also equals the length of an empty text, which is
        // why the test below asks for that separately. That test refuses "inf" and "nan" too,
        // which std::stod accepts.
        used = 0;
    }
    if (used != text.size() || text.empty() || !std::isfinite(value))
        fail(std::string("--") + what + " needs a number, not '" + text + "'");
    return value;
}

// Goes through parse_number(), so "5.0" and "1e3" pass as 5 and 1000 while "2.5" is refused. The
// limit of a million keeps the cast inside int and leaves room for callers to add two results
// without overflow.
int parse_integer(const std::string& text, const char* what)
{
    const double value = parse_number(text, what);
    if (value != std::floor(value) || std::fabs(value) > 1e6)
        fail(std::string("--") + what + " needs a whole number, not '" + text + "'");
    return static_cast<int>(value);
}

// --scene, 1 to 9.
int parse_scene(const cxxopts::ParseResult& args)
{
    const int scene = parse_integer(args["scene"].as<std::string>(), "scene");
    if (scene < 1 || scene > kSceneCount)
        fail("--scene must be 1 to 9");
    return scene;
}

// Whole numbers separated by `separator`, exactly `count` of them.
void parse_list(const std::string& text, char separator, int* values, int count, const char* what,
                const char* form)
{
    std::stringstream parts(text);
    std::string part;
    int found = 0;
    // An empty part in the middle, as in "1,,3,4", reaches parse_integer() and is refused there as
    // not being a number.
    while (std::getline(parts, part, separator)) {
        // Checked before the store, because `values` has room for exactly `count` numbers; a fifth
        // part of a region would be written past the array.
        if (found == count)
            fail(std::string("--") + what + " needs " + form);
        values[found++] = parse_integer(part, what);
    }
    // std::getline yields no empty last part, so "1,2,3,4," gives four parts like the correct
    // text; only the look at the last character catches the extra separator.
    if (found != count || (!text.empty() && text.back() == separator))
        fail(std::string("--") + what + " needs " + form);
}

// X,Y,W,H with X, Y from the frame's top-left corner.
FrameRect parse_region(const std::string& text)
{
    int values[4];
    parse_list(text, ',', values, 4, "region", "X,Y,W,H");
    const auto [x, top, width, height] = values;
    // A region may touch the right and bottom edges but not cross them: x 1820 with width 100 ends
    // at 1920 and passes, width 101 does not. Each value is at most a million in size, so the sums
    // cannot overflow.
    if (width <= 0 || height <= 0 || x < 0 || top < 0 || x + width > kFrameWidth || top + height > kFrameHeight)
        fail("--region must lie inside the 1920x1080 frame");
    return FrameRect::from_top_left(x, top, width, height);
}

// "%g" drops trailing zeros, so 198 reads "198" in a message where std::to_string would give
// "198.000000".
std::string seconds_text(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

// "Vesk.vhs" in the working directory (where the demo reads it), else beside
// this program (where the build generates it); empty when neither exists.
std::string default_soundtrack(const char* argv0)
{
    // With an error code the filesystem calls do not throw on an error from the system; a path
    // that cannot be examined counts as a file that is not there.
    std::error_code ignored;
    if (fs::is_regular_file("Vesk.vhs", ignored))
        return "Vesk.vhs";
    // The link names the running program by its full path. argv[0] is only the second choice,
    // since a program found through PATH may get its bare name there, whose parent path is empty
    // and would lead back to the working directory.
    fs::path program = fs::read_symlink("/proc/self/exe", ignored);
    if (program.empty() && argv0 != nullptr)
        program = argv0;
    const fs::path beside = program.parent_path() / "Vesk.vhs";
    if (!program.empty() && fs::is_regular_file(beside, ignored))
        return beside.string();
    return "";
}

// The moment is given either as a soundtrack position, which scene_at() turns into a scene and its
// time, or as a scene and a time directly. The two ways exclude each other, and the second needs
// both options.
void parse_picture(const cxxopts::ParseResult& args, PictureJob& job)
{
    if (args.count("at")) {
        if (args.count("scene") || args.count("time"))
            fail("--at cannot be combined with --scene or --time");
        const double at = parse_number(args["at"].as<std::string>(), "at");
        if (at < 0.0 || at > kLastPosition)
            fail("--at must be 0 to " + std::to_string(static_cast<int>(kLastPosition)) + " seconds");
        const ScenePoint point = scene_at(at);
        job.scene = point.scene;
        job.time = point.time;
    } else {
        if (!args.count("scene") || !args.count("time"))
            fail("give --scene and --time, or --at");
        job.scene = parse_scene(args);
        const double time = parse_number(args["time"].as<std::string>(), "time");
        // Negative scene times are allowed, so the size is tested and not the sign. Within this
        // range neighbouring floats are at most about 0.00024 seconds apart, far less than a frame
        // at 60 fps.
        if (std::fabs(time) > kLongestSceneTime)
            fail("--time must be -" + std::to_string(static_cast<int>(kLongestSceneTime)) + " to " +
                 std::to_string(static_cast<int>(kLongestSceneTime)) + " seconds");
        job.time = static_cast<float>(time);
    }
    if (args.count("pass")) {
        job.pass = parse_integer(args["pass"].as<std::string>(), "pass");
        // The upper limit depends on the scene, so --pass can be checked only after either branch
        // above has set job.scene.
        const int passes = scene_chain(job.scene).count;
        if (job.pass < 1 || job.pass > passes)
            fail("--pass must be 1 to " + std::to_string(passes) + " for scene " + std::to_string(job.scene));
    }
    if (args.count("region"))
        job.region = parse_region(args["region"].as<std::string>());
    job.output = args["output"].as<std::string>();
}

void parse_video(const cxxopts::ParseResult& args, const char* argv0, VideoJob& job)
{
    job.output = args["video"].as<std::string>();
    if (job.output.empty())
        fail("--video needs a file name");
    // Set before --to is read, so the range checks below see a complete stretch whether or not the
    // options were given.
    job.to = kSoundtrackSeconds;
    if (args.count("from"))
        job.from = parse_number(args["from"].as<std::string>(), "from");
    if (args.count("to"))
        job.to = parse_number(args["to"].as<std::string>(), "to");
    // Only the outer ends are tested here. Together with from < to below, this also keeps `from`
    // under the soundtrack's end and `to` above 0.
    if (job.from < 0.0 || job.to > kSoundtrackSeconds)
        fail("--from and --to must lie in the production, 0 to " + seconds_text(kSoundtrackSeconds) + " seconds");
    if (job.from >= job.to)
        fail("--from must come before --to");
    if (args.count("fps")) {
        job.fps = parse_integer(args["fps"].as<std::string>(), "fps");
        if (job.fps < 1 || job.fps > 240)
            fail("--fps must be 1 to 240");
    }
    if (args.count("size")) {
        int values[2];
        parse_list(args["size"].as<std::string>(), 'x', values, 2, "size", "WxH");
        job.width = values[0];
        job.height = values[1];
        // The upper limit is twice the frame in each direction, 3840x2160. "1280x720" passes,
        // "1281x720" fails on its odd width.
        if (job.width < 16 || job.height < 16 || job.width > 2 * kFrameWidth || job.height > 2 * kFrameHeight ||
            job.width % 2 != 0 || job.height % 2 != 0)
            fail("--size needs even W and H, 16x16 to 3840x2160");
    }
    if (args.count("quality")) {
        job.quality = parse_integer(args["quality"].as<std::string>(), "quality");
        if (job.quality < 0 || job.quality > 51)
            fail("--quality must be 0 (best) to 51");
    }
    if (args.count("preset")) {
        // Only these names are accepted; x264's own "placebo" is not among them and is refused.
        constexpr const char* kPresets[] = {"ultrafast", "superfast", "veryfast", "faster", "fast",
                                            "medium",    "slow",      "slower",   "veryslow"};
        job.preset = args["preset"].as<std::string>();
        if (std::find(std::begin(kPresets), std::end(kPresets), job.preset) == std::end(kPresets))
            fail("--preset must be one of x264's presets, ultrafast to veryslow");
    }
    if (args.count("segment")) {
        job.segment_seconds = parse_number(args["segment"].as<std::string>(), "segment");
        if (job.segment_seconds < 0.1 || job.segment_seconds > 600.0)
            fail("--segment must be 0.1 to 600 seconds");
    }
    if (args.count("part")) {
        int values[2];
        parse_list(args["part"].as<std::string>(), '/', values, 2, "part", "K/N");
        job.part = values[0];
        job.parts = values[1];
        // K counts from 1: "2/3" is the second of three shares, while "0/3" and "4/3" are refused.
        if (job.parts < 1 || job.part < 1 || job.part > job.parts)
            fail("--part K/N needs 1 <= K <= N");
    }
    // Kept apart from the path because a default may be empty when no file was found, which is a
    // different case from a path the user named.
    job.soundtrack_given = args.count("soundtrack") > 0;
    job.soundtrack = job.soundtrack_given ? args["soundtrack"].as<std::string>() : default_soundtrack(argv0);
}

void parse_bench(const cxxopts::ParseResult& args, BenchJob& job)
{
    // Without --scene the job keeps its initial value, which the help describes as timing every
    // scene.
    if (args.count("scene")) {
        job.scene = parse_scene(args);
    }
    if (args.count("frames")) {
        job.frames = parse_integer(args["frames"].as<std::string>(), "frames");
        if (job.frames < 1 || job.frames > 1000)
            fail("--frames must be 1 to 1000");
    }
    job.json = args.count("json") > 0;
}

void parse_sheet(const cxxopts::ParseResult& args, SheetJob& job)
{
    job.output = args["sheet"].as<std::string>();
    if (args.count("columns")) {
        job.columns = parse_integer(args["columns"].as<std::string>(), "columns");
        if (job.columns < 1 || job.columns > 27)
            fail("--columns must be 1 to 27");
    }
}

}  // namespace

// Throws std::invalid_argument for a command line it refuses and ends the process with status 0
// for --help. On return `kind` says which job was chosen; only that job's settings were filled in,
// and the others keep their initial values.
Command parse_command(int argc, char** argv)
{
    cxxopts::Options options("vesk-capture", kDescription);
    // Options with a value are declared as strings even where they hold numbers: cxxopts then does
    // no conversion, and parse_number() and its relatives report bad values by option name.
    options.add_options("Picture")
        ("o,output", "PNG file to write", cxxopts::value<std::string>())
        ("scene", "scene 1 to 9", cxxopts::value<std::string>())
        ("time", "scene time in seconds (iTime), -3600 to 3600", cxxopts::value<std::string>())
        ("at", "soundtrack position in seconds, 0 to 258", cxxopts::value<std::string>())
        ("pass", "stop after this pass of the scene's chain", cxxopts::value<std::string>())
        ("region", "X,Y,W,H of the frame, from its top-left corner", cxxopts::value<std::string>());
    options.add_options("Video")
        ("video", "video file to write (MP4: H.264 and AAC)", cxxopts::value<std::string>())
        ("from", "soundtrack second where the video starts (default 0)", cxxopts::value<std::string>())
        ("to", "soundtrack second where it ends (default 198, the end)", cxxopts::value<std::string>())
        ("fps", "frames per second (default 60)", cxxopts::value<std::string>())
        ("size", "WxH of the video; pictures are computed at 1920x1080 and scaled (default 1920x1080)",
         cxxopts::value<std::string>())
        ("quality", "H.264 constant rate factor, 0 (best) to 51 (default 18)", cxxopts::value<std::string>())
        ("preset", "x264 speed preset, ultrafast to veryslow (default veryfast)", cxxopts::value<std::string>())
        ("soundtrack", "the music (default Vesk.vhs in the working directory, else beside vesk-capture)",
         cxxopts::value<std::string>())
        ("segment", "seconds of video per resumable segment (default 4)", cxxopts::value<std::string>())
        ("part", "render only share K of N of the segments, and stop", cxxopts::value<std::string>());
    options.add_options("Contact sheet")
        ("sheet", "PNG file to write", cxxopts::value<std::string>())
        ("columns", "thumbnails per row (default 6)", cxxopts::value<std::string>());
    options.add_options("Benchmark")
        ("bench", "time the rendering of every scene (or of --scene N) and print a table")
        ("frames", "timed frames per scene, 1 to 1000 (default 5)", cxxopts::value<std::string>())
        ("json", "print the figures as one JSON object instead of a table");
    options.add_options("Common")
        ("context", "where the OpenGL context comes from: auto, display, egl or xvfb (default auto)",
         cxxopts::value<std::string>())
        ("v,verbose", "say which OpenGL context is used, and more")
        ("h,help", "show this help");
    cxxopts::ParseResult args;
    try {
        args = options.parse(argc, argv);
    } catch (const std::exception& error) {
        // Rethrown through fail(), so that syntax errors found by cxxopts reach the caller as the
        // same exception type as the checks below.
        fail(error.what());
    }
    // Handled before the other checks, so --help works on a line that names no job or has stray
    // arguments. The group names must match those passed to add_options() above for their options
    // to be listed.
    if (args.count("help")) {
        std::fputs(options.help({"Picture", "Video", "Contact sheet", "Benchmark", "Common"}).c_str(), stdout);
        std::exit(0);
    }
    if (!args.unmatched().empty())
        fail("unexpected argument '" + args.unmatched().front() + "'");
    // For a repeated option cxxopts would hand out the last value, so "--fps 30 --fps 60" would
    // silently lose the 30. Flags are counted as well, so a second -v is also refused.
    for (const cxxopts::KeyValue& given : args.arguments())
        if (args.count(given.key()) > 1)
            fail("--" + given.key() + " is given more than once");

    Command command;
    // Repeats are ruled out by now, so each count is 0 or 1 and the sum is the number of different
    // jobs asked for.
    const int modes =
        static_cast<int>(args.count("output") + args.count("video") + args.count("sheet") + args.count("bench"));
    if (modes == 0)
        fail("give the output file with -o, --video or --sheet, or --bench");
    if (modes > 1)
        fail("give only one of -o, --video, --sheet and --bench");
    // Exactly one of the four counts is 1 here, so Picture can be the remainder without a test for
    // "output".
    command.kind = args.count("video")   ? Command::Kind::Video
                   : args.count("sheet") ? Command::Kind::Sheet
                   : args.count("bench") ? Command::Kind::Bench
                                         : Command::Kind::Picture;

    // Options that belong to other jobs: the jobs each goes with, one bit per
    // Command::Kind.
    constexpr unsigned kPicture = 1u << static_cast<int>(Command::Kind::Picture);
    constexpr unsigned kVideo = 1u << static_cast<int>(Command::Kind::Video);
    constexpr unsigned kSheet = 1u << static_cast<int>(Command::Kind::Sheet);
    constexpr unsigned kBench = 1u << static_cast<int>(Command::Kind::Bench);
    // One row ties an option to the jobs that use it. Options without a row, such as --context,
    // are accepted with every job, so a new option meant for one job needs a row or it would be
    // ignored without a word in the others.
    struct Owner {
        const char* option;
        unsigned kinds;
    };
    constexpr Owner kOwners[] = {
        {"scene", kPicture | kBench}, {"time", kPicture},    {"at", kPicture},       {"pass", kPicture},
        {"region", kPicture},         {"from", kVideo},      {"to", kVideo},         {"fps", kVideo},
        {"size", kVideo},             {"quality", kVideo},   {"preset", kVideo},     {"soundtrack", kVideo},
        {"segment", kVideo},          {"part", kVideo},      {"columns", kSheet},    {"frames", kBench},
        {"json", kBench},
    };
    // Indexed by the value of Command::Kind, as the bits above are, so the order here must follow
    // that enum.
    constexpr const char* kModeOption[] = {"-o", "--video", "--sheet", "--bench"};
    for (const Owner& owner : kOwners) {
        if (!args.count(owner.option) || (owner.kinds & (1u << static_cast<int>(command.kind))) != 0)
            continue;
        // Collects the jobs whose bit is set: --scene given with --sheet has the bits of Picture
        // and Bench and ends as "--scene goes only with -o or --bench".
        std::string modes_text;
        for (int kind = 0; kind < static_cast<int>(std::size(kModeOption)); ++kind)
            if (owner.kinds & (1u << kind))
                modes_text += std::string(modes_text.empty() ? "" : " or ") + kModeOption[kind];
        fail(std::string("--") + owner.option + " goes only with " + modes_text);
    }

    switch (command.kind) {
    case Command::Kind::Picture:
        parse_picture(args, command.picture);
        break;
    case Command::Kind::Video:
        // argv[0] may be used only when there is at least one argument; default_soundtrack() copes
        // with null.
        parse_video(args, argc > 0 ? argv[0] : nullptr, command.video);
        break;
    case Command::Kind::Sheet:
        parse_sheet(args, command.sheet);
        break;
    case Command::Kind::Bench:
        parse_bench(args, command.bench);
        break;
    }

    // Without the option command.context keeps its initial value. Names are compared exactly, so
    // "EGL" is refused.
    if (args.count("context")) {
        struct Choice {
            const char* name;
            ContextSource source;
        };
        constexpr Choice kChoices[] = {{"auto", ContextSource::Automatic},
                                       {"display", ContextSource::Display},
                                       {"egl", ContextSource::Egl},
                                       {"xvfb", ContextSource::Xvfb}};
        const std::string given = args["context"].as<std::string>();
        bool known = false;
        for (const Choice& choice : kChoices)
            if (given == choice.name) {
                command.context = choice.source;
                known = true;
            }
        if (!known)
            fail("--context must be auto, display, egl or xvfb");
    }
    command.verbose = args.count("verbose") > 0;
    return command;
}

// Returns the status for a job that failed, so a caller can report and leave in one statement:
// return failure(error).
int failure(const std::string& message)
{
    std::fprintf(stderr, "vesk-capture: %s\n", message.c_str());
    return 1;
}

// Status 2 separates a wrong command line from a failed job, and the message points to the help.
int argument_error(const std::string& message)
{
    std::fprintf(stderr, "vesk-capture: %s (see --help)\n", message.c_str());
    return 2;
}

void note(const std::string& message)
{
    std::fprintf(stderr, "vesk-capture: %s\n", message.c_str());
}

}  // namespace vesk
