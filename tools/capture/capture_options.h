#pragma once
// vesk-capture's command line, parsed and checked into one of four jobs:
// a picture (-o), a video (--video), a contact sheet (--sheet) or a
// benchmark of the scenes' render times (--bench).

#include "frame_capture.h"
#include "frame_geometry.h"
#include "frame_span.h"

#include <string>

namespace vesk {

// One frame as a PNG.
struct PictureJob {
    int scene = 0;
    float time = 0.0f;
    int pass = 0;      // 0: the screen picture
    FrameRect region;  // whole frame unless --region
    std::string output;
};

// The production, or a span of it, as a video file with its music.
struct VideoJob {
    std::string output;
    FrameSpan span;           // the whole production unless --from, --to, --fps
    int width = kFrameWidth;  // the encoded size; pictures are computed at 1920x1080
    int height = kFrameHeight;
    int quality = 18;                 // x264's constant rate factor: lower is better and bigger
    std::string preset = "veryfast";  // x264's speed preset: slower ones make smaller files
    double segment_seconds = 4.0;
    std::string soundtrack;         // empty: a video without sound
    bool soundtrack_given = false;  // --soundtrack FILE or none; otherwise the default file, if found
    int part = 0, parts = 0;        // --part K/N; 0/0: the whole export
};

// --soundtrack's value for a video without sound.
inline constexpr const char* kNoSoundtrack = "none";

// Labelled thumbnails of every scene in one PNG.
struct SheetJob {
    std::string output;
    int columns = 6;
};

// Render times at 1920x1080, as a table or as JSON: of the scenes, or of
// the frames a video export of a span shows.
struct BenchJob {
    int scene = 0;           // 1..9; 0: every scene
    int frames = 5;          // timed frames per scene
    bool over_span = false;  // --from, --to or --fps: every frame of `span` instead
    FrameSpan span;
    bool json = false;
};

struct Command {
    enum class Kind { Picture, Video, Sheet, Bench } kind = Kind::Picture;
    PictureJob picture;
    VideoJob video;
    SheetJob sheet;
    BenchJob bench;
    ContextSource context = ContextSource::Automatic;
    bool verbose = false;
};

// Parses argv; throws std::invalid_argument with a one-line message for bad
// arguments. --help prints the help and ends the process with status 0.
Command parse_command(int argc, char** argv);

// Reports a failure on one line and returns status 1; a bad argument found
// after parsing (status 2) goes through argument_error.
int failure(const std::string& message);
int argument_error(const std::string& message);
void note(const std::string& message);  // one line on standard error

}  // namespace vesk
