// vesk-capture: renders the demo without a screen, into a PNG of one frame
// (-o), a video of the production with its music (--video) or a contact
// sheet of every scene (--sheet), or times the scenes' rendering (--bench).
// capture_options.cpp holds the command line and its help; picture_mode.cpp,
// video_export.cpp, contact_sheet.cpp and bench_mode.cpp the jobs.
//
// Bad arguments end the tool with a one-line message and status 2; a failed
// render or write with status 1. Every file is written beside its
// destination and renamed into place once complete, so no half-written file
// ever carries the name.

#include "jobs.h"

#include <stdexcept>

int main(int argc, char** argv)
{
    vesk::Command command;
    try {
        command = vesk::parse_command(argc, argv);
    } catch (const std::exception& error) {
        return vesk::argument_error(error.what());
    }
    vesk::remove_temporaries_on_termination_signals();
    switch (command.kind) {
    case vesk::Command::Kind::Picture: return vesk::write_picture(command.picture, command);
    case vesk::Command::Kind::Video: return vesk::export_video(command.video, command);
    case vesk::Command::Kind::Sheet: return vesk::write_contact_sheet(command.sheet, command);
    case vesk::Command::Kind::Bench: return vesk::run_benchmark(command.bench, command);
    }
    return 1;
}
