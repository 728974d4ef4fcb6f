#pragma once
// The live mode's shaders: every program's text read from a shader folder
// with the build's own resolver (shader_source.h) and rebuilt when a file it
// is made of changes on disk.
//
// The files' modification times are checked a few times a second. A
// program whose files changed is resolved again and, when its text differs
// from the one it was built from, rebuilt (build_live_program); a program
// that builds takes the old one's place in GpuResources before the next
// frame, one that does not leaves the last good program in place and its
// log is printed with the lines mapped back to the files. A program's text
// builds only when its OpenGL ES 3.00 text (the browser's, to_glsl_es)
// compiles too, in the same context; a driver that takes no ES shaders is
// named once and the ES texts go unchecked there. A program that had
// failed says so when it builds again, the last good text back included.
//
// Only regular files up to 1 MB are read (regular_file.h): a folder, a
// FIFO, a link loop or a huge file in place of a source is one line, the
// last good program stays, and the file is read again once it changes.
// Nothing is built, and nothing allocated, while no file changed.

#include "shader_source.h"
#include "shader_texts.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace vesk {

class GpuResources;

class LiveShaders {
public:
    // Reads `shader_dir`'s program list. False, with a one-line message,
    // when it cannot be read. Programs that this build does not have are
    // reported and left out.
    bool open(const std::filesystem::path& shader_dir, std::string& error);
    // Builds every program from the folder; those that do not build come
    // from the texts compiled in, as the demo builds them.
    void build_all(GpuResources& gpu);
    // Checks the files once `interval` has passed since the last check, and
    // rebuilds what changed. True when a program was replaced.
    bool poll(GpuResources& gpu, std::chrono::steady_clock::time_point now);

    static constexpr std::chrono::milliseconds kInterval{250};

    // The first line of the first failing program's error ("scene7_rings:
    // scene7_rings.frag:42(2): error: ..."), for the window; empty while
    // every program's current text builds.
    const std::string& first_error() const { return first_error_; }

    const std::filesystem::path& folder() const { return dir_; }

private:
    struct Program {
        ProgramName name;
        ProgramEntry entry;
        ResolvedProgram resolved;
        std::string built_text;  // the text the program in use was built from; empty: the one compiled in
        bool stale = true;
        bool failing = false;    // its current text does not build
        std::string error_line;  // then the first line of why
    };
    struct Watched {
        std::filesystem::path path;
        std::filesystem::file_time_type time;
    };

    bool read_list(std::string& error);
    // Resolves and builds the stale programs; true when one was replaced.
    bool rebuild_stale(GpuResources& gpu);
    void watch_files();
    // Prints `message` and marks `program` failing with `line`.
    void fail(Program& program, const std::string& message, const std::string& line);
    // Builds `program`'s resolved text, its ES text too; false (reported)
    // when it does not build.
    bool build(Program& program, GpuResources& gpu);
    void find_first_error();

    std::filesystem::path dir_;
    std::filesystem::path list_file_;
    std::vector<Program> programs_;
    std::vector<Watched> watched_;
    std::chrono::steady_clock::time_point next_check_{};
    std::string first_error_;
    enum class EsCheck { Unknown, On, Off } es_check_ = EsCheck::Unknown;
};

// The modification time of `path`, or the earliest time when it cannot be
// read (a missing file). Allocates nothing.
std::filesystem::file_time_type modification_time(const std::filesystem::path& path);

}  // namespace vesk
