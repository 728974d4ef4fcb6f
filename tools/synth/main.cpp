// vesk-synth [output path]: renders the soundtrack and writes it as a WAV
// file, by default "Vesk.vhs" in the current directory.

#include <cerrno>
#include <cstdio>
#include <cstring>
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

    // Find out whether the file can be written before spending the time to
    // render the music.
    std::FILE* probe = std::fopen(path.c_str(), "ab");
    if (probe == nullptr) {
        std::fprintf(stderr, "vesk-synth: cannot open %s for writing: %s\n", path.c_str(),
                     std::strerror(errno));
        return 1;
    }
    std::fclose(probe);

    try {
        std::string error;
        if (!vesk::synth::write_wav(path, vesk::synth::render(), error)) {
            std::fprintf(stderr, "vesk-synth: %s\n", error.c_str());
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vesk-synth: %s\n", e.what());
        return 1;
    }
    return 0;
}
