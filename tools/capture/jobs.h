#pragma once
// vesk-capture's four jobs; each returns the process's exit status (0, 1 for
// a failure, 2 for an argument found bad only once the job started).

#include "capture_options.h"
#include "output_file.h"

#include <functional>
#include <string>

namespace vesk {

int write_picture(const PictureJob& job, const Command& command);      // picture_mode.cpp
int export_video(const VideoJob& job, const Command& command);         // video_export.cpp
int write_contact_sheet(const SheetJob& job, const Command& command);  // contact_sheet.cpp
int run_benchmark(const BenchJob& job, const Command& command);        // bench_mode.cpp

// Creates the capture context as the command asks; false after reporting why.
bool open_capture(FrameCapture& capture, const Command& command);

// The picture and sheet jobs: opens `output` (a path that cannot be written
// is reported before the render), makes the capture context, renders with
// `render` and writes the image as a PNG that takes the output's name once
// complete. `what` names the image in a message ("picture").
int write_rendered_png(const std::string& output, const char* what, const Command& command,
                       const std::function<Image(FrameCapture&)>& render);  // picture_mode.cpp

}  // namespace vesk
