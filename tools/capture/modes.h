#pragma once
// vesk-capture's four jobs; each returns the process's exit status (0, 1 for
// a failure, 2 for an argument found bad only once the job started).

#include "options.h"
#include "output_file.h"

namespace vesk {

int write_picture(const PictureJob& job, const Command& command);  // picture_mode.cpp
int export_video(const VideoJob& job, const Command& command);     // video_export.cpp
int write_contact_sheet(const SheetJob& job, const Command& command);  // contact_sheet.cpp
int run_benchmark(const BenchJob& job, const Command& command);        // bench_mode.cpp

// Creates the capture context as the command asks; false after reporting why.
bool open_capture(FrameCapture& capture, const Command& command);

}  // namespace vesk
