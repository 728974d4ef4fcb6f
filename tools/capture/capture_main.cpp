// vesk-capture: renders one frame of the demo without a screen and writes it
// as a PNG.
//
//   vesk-capture --scene N --time T -o out.png   scene N (1..9) at scene time T
//   vesk-capture --at S -o out.png               what the demo shows S seconds
//                                                into the soundtrack
//   --pass K          stop after pass K of the scene's chain and write the
//                     render target that pass drew into
//   --region X,Y,W,H  only that rectangle (X, Y from the top-left corner)
//
// Times are seconds: --time from -3600 to 3600, --at from 0 to a minute past
// the soundtrack's end (scene 9 runs on there). Each option is given once.
// Bad arguments end the tool with a one-line message and status 2; a failed
// render or write with status 1. The PNG is written beside its destination
// and renamed into place once complete, so no half-written picture ever
// carries the name.
//
// Uses the current X display, or starts a private Xvfb when there is none;
// that server ends with the tool, however the tool ends.

#include "frame_capture.h"
#include "png_file.h"
#include "timeline.h"

#include <cxxopts.hpp>

#include <cmath>
#include <cstdio>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

// Scene times beyond an hour are not meaningful (and lose the precision of
// the shaders' 32-bit time); positions run from the start of the soundtrack
// to a minute past its end, where scene 9 keeps running as its clock would.
constexpr double kLongestSceneTime = 3600.0;
constexpr double kLastPosition = vesk::kSoundtrackSeconds + 60.0;

struct Request {
    int scene = 0;
    float time = 0.0f;
    int pass = 0;
    vesk::FrameRect region;  // whole frame unless --region
    std::string output;
};

[[noreturn]] void fail(const std::string& message)
{
    throw std::invalid_argument(message);
}

double parse_number(const std::string& text, const char* what)
{
    size_t used = 0;
    double value = 0.0;
    try {
        value = std::stod(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != text.size() || text.empty() || !std::isfinite(value))
        fail(std::string("--") + what + " needs a number, not '" + text + "'");
    return value;
}

int parse_integer(const std::string& text, const char* what)
{
    const double value = parse_number(text, what);
    if (value != std::floor(value) || std::fabs(value) > 1e6)
        fail(std::string("--") + what + " needs a whole number, not '" + text + "'");
    return static_cast<int>(value);
}

// X,Y,W,H with X, Y from the frame's top-left corner.
vesk::FrameRect parse_region(const std::string& text)
{
    int values[4];
    std::stringstream parts(text);
    std::string part;
    int count = 0;
    while (std::getline(parts, part, ',')) {
        if (count == 4)
            fail("--region needs X,Y,W,H");
        values[count++] = parse_integer(part, "region");
    }
    if (count != 4)
        fail("--region needs X,Y,W,H");
    const auto [x, top, width, height] = values;
    if (width <= 0 || height <= 0 || x < 0 || top < 0 || x + width > vesk::kFrameWidth ||
        top + height > vesk::kFrameHeight)
        fail("--region must lie inside the 1920x1080 frame");
    return vesk::FrameRect::from_top_left(x, top, width, height);
}

Request parse(int argc, char** argv)
{
    cxxopts::Options options("vesk-capture", "Renders one frame of the demo into a PNG file.");
    options.add_options()
        ("scene", "scene 1 to 9", cxxopts::value<std::string>())
        ("time", "scene time in seconds (iTime)", cxxopts::value<std::string>())
        ("at", "soundtrack position in seconds", cxxopts::value<std::string>())
        ("pass", "stop after this pass of the scene's chain", cxxopts::value<std::string>())
        ("region", "X,Y,W,H of the frame, from its top-left corner", cxxopts::value<std::string>())
        ("o,output", "PNG file to write", cxxopts::value<std::string>())
        ("h,help", "show this help");
    cxxopts::ParseResult args;
    try {
        args = options.parse(argc, argv);
    } catch (const std::exception& error) {
        fail(error.what());
    }
    if (args.count("help")) {
        std::fputs(options.help().c_str(), stdout);
        std::exit(0);
    }
    if (!args.unmatched().empty())
        fail("unexpected argument '" + args.unmatched().front() + "'");
    for (const cxxopts::KeyValue& given : args.arguments())
        if (args.count(given.key()) > 1)
            fail("--" + given.key() + " is given more than once");

    Request request;
    if (args.count("at")) {
        if (args.count("scene") || args.count("time"))
            fail("--at cannot be combined with --scene or --time");
        const double at = parse_number(args["at"].as<std::string>(), "at");
        if (at < 0.0 || at > kLastPosition)
            fail("--at must be 0 to " + std::to_string(static_cast<int>(kLastPosition)) + " seconds");
        const vesk::ScenePoint point = vesk::scene_at(at);
        request.scene = point.scene;
        request.time = point.time;
    } else {
        if (!args.count("scene") || !args.count("time"))
            fail("give --scene and --time, or --at");
        request.scene = parse_integer(args["scene"].as<std::string>(), "scene");
        if (request.scene < 1 || request.scene > vesk::kSceneCount)
            fail("--scene must be 1 to 9");
        const double time = parse_number(args["time"].as<std::string>(), "time");
        if (std::fabs(time) > kLongestSceneTime)
            fail("--time must be -" + std::to_string(static_cast<int>(kLongestSceneTime)) + " to " +
                 std::to_string(static_cast<int>(kLongestSceneTime)) + " seconds");
        request.time = static_cast<float>(time);
    }
    if (args.count("pass")) {
        request.pass = parse_integer(args["pass"].as<std::string>(), "pass");
        const int passes = vesk::scene_chain(request.scene).count;
        if (request.pass < 1 || request.pass > passes)
            fail("--pass must be 1 to " + std::to_string(passes) + " for scene " + std::to_string(request.scene));
    }
    if (args.count("region"))
        request.region = parse_region(args["region"].as<std::string>());
    if (!args.count("output"))
        fail("give the output file with -o");
    request.output = args["output"].as<std::string>();
    return request;
}

}  // namespace

int main(int argc, char** argv)
{
    Request request;
    try {
        request = parse(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vesk-capture: %s (see --help)\n", error.what());
        return 2;
    }

    // The output is created first, so that a path that cannot be written is
    // reported before the render, and it takes its name only once complete.
    vesk::remove_temporaries_on_termination_signals();
    vesk::OutputFile out;
    std::string error;
    if (!out.open(request.output, error)) {
        std::fprintf(stderr, "vesk-capture: %s\n", error.c_str());
        return 1;
    }
    vesk::FrameCapture capture;
    if (!capture.create(error)) {
        std::fprintf(stderr, "vesk-capture: %s\n", error.c_str());
        return 1;
    }
    const vesk::Image image = capture.capture(request.scene, request.time, request.pass, request.region);
    capture.release();
    if (!vesk::write_png(out, image) && !out.failed()) {
        std::fprintf(stderr, "vesk-capture: cannot encode the picture as PNG\n");
        return 1;
    }
    if (!out.commit(error)) {
        std::fprintf(stderr, "vesk-capture: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
