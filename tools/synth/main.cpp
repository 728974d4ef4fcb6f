// vesk-synth [output path]: renders the soundtrack and writes it as a WAV
// file, by default "Vesk.vhs" in the current directory. The file is written
// in full or not at all.
//
// A pipe or device is written straight; a reader that goes away early is a
// failed write, reported like any other.

#include <csignal>
#include <cstdio>
#include <exception>
#include <string>

#include "synth.h"

int main(int argc, char** argv)
{
    if (argc > 2) {
        std::fprintf(stderr, "usage: vesk-synth [output path]\n");
        return 2;
    }
    const std::string path = argc == 2 ? argv[1] : "Vesk.vhs";
    if (path.empty()) {
        std::fprintf(stderr, "vesk-synth: the output path is empty\n");
        return 2;
    }
#ifdef SIGPIPE
    // A pipe whose reader has gone fails the write (EPIPE) rather than
    // ending the program silently.
    std::signal(SIGPIPE, SIG_IGN);
#endif

    // The file is created before the music is rendered, so that a path that
    // cannot be written is reported at once, and it takes its name only once
    // it is complete.
    vesk::remove_temporaries_on_termination_signals();
    vesk::OutputFile out;
    std::string error;
    if (!out.open(path, error)) {
        std::fprintf(stderr, "vesk-synth: %s\n", error.c_str());
        return 1;
    }
    try {
        vesk::synth::write_wav(out, vesk::synth::render());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vesk-synth: %s\n", e.what());
        return 1;
    }
    if (!out.commit(error)) {
        std::fprintf(stderr, "vesk-synth: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
