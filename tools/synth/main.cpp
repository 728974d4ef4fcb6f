// vesk-synth [output path]: renders the soundtrack and writes it as a WAV
// file, by default "Vesk.vhs" in the current directory. The file is written
// in full or not at all. --help and --version print and quit; any other
// argument starting with '-' is refused, so that a mistyped option never
// becomes the name of a 35 MB file.
//
// An output path that is a symbolic link is written through, as editors
// do: the link stays, and the file it points to (through any further links)
// is replaced, written in full beside it and then renamed over it; a link to
// nothing gets its file created. A link is there on purpose (the soundtrack
// kept elsewhere, or shared between builds), so replacing it with a file
// would undo that, and refusing it would leave nothing to do but resolve it
// by hand.
//
// A pipe or device is written straight; a reader that goes away early is a
// failed write, reported like any other.

#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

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

// Makes `path` the file that writing it replaces: itself, or, while it is a
// symbolic link, what the link names (relative to the link's folder). False
// with a one-line reason for a loop of links or a link that cannot be read.
bool follow_links(std::string& path, std::string& error)
{
    namespace fs = std::filesystem;
    fs::path file = path;
    for (int hops = 0;; ++hops) {
        std::error_code failure;
        if (!fs::is_symlink(fs::symlink_status(file, failure)))
            break;
        fs::path target;
        if (hops == 40)  // as many as Linux follows
            failure = std::make_error_code(std::errc::too_many_symbolic_link_levels);
        else
            target = fs::read_symlink(file, failure);
        if (failure) {
            error = "cannot write '" + path + "': " + failure.message();
            return false;
        }
        file = target.is_absolute() ? target : file.parent_path() / target;
    }
    path = file.string();
    return true;
}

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
    std::string file = path;
    if (!follow_links(file, error) || !out.open(file, error)) {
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
