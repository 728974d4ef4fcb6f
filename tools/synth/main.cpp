// vesk-synth [output path]: renders the soundtrack and writes it as a WAV
// file, by default "Vesk.vhs" in the current directory. The file is written
// in full or not at all. --help and --version print and quit; any other
// argument starting with '-' is refused, so that a mistyped option never
// becomes the name of a 35 MB file.

#include <cstdio>
#include <exception>
#include <string>

#include "synth.h"
#include "version.h"

namespace {

constexpr char kUsage[] = "usage: vesk-synth [output path]";

constexpr char kHelp[] =
    "\n"
    "Renders the soundtrack of Vesk Design (198 s, 44.1 kHz, 16-bit stereo)\n"
    "and writes it as a WAV file to the output path, by default Vesk.vhs in\n"
    "the working directory. The file is written in full or not at all.\n"
    "\n"
    "  -h, --help       show this help\n"
    "      --version    print the version and quit\n";

}  // namespace

int main(int argc, char** argv)
{
    bool help = false;
    bool version = false;
    for (int k = 1; k < argc; ++k) {
        const std::string word = argv[k];
        if (word == "-h" || word == "--help")
            help = true;
        else if (word == "--version")
            version = true;
        else if (word.starts_with('-')) {
            std::fprintf(stderr, "vesk-synth: unknown option '%s' (see --help)\n", argv[k]);
            return 2;
        }
    }
    if (help || version) {
        std::printf("vesk-synth %s\n", vesk::kVersion);
        if (help)
            std::printf("%s\n%s", kUsage, kHelp);
        return 0;
    }
    if (argc > 2) {
        std::fprintf(stderr, "%s\n", kUsage);
        return 2;
    }
    const std::string path = argc == 2 ? argv[1] : "Vesk.vhs";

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
