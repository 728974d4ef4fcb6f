/*
 * Keeps the programs in GpuResources in step with a folder of shader sources. open reads the list,
 * build_all makes the first pass, and poll then compares file times and marks the affected
 * programs stale. Both passes end in rebuild_stale, which resolves each stale program, hands
 * changed texts to build, and then renews the first error and the watched files. The state that
 * ties this together is each program's built_text, stale and failing: built_text moves only on
 * success, so it tells whether a resolved text is already in use. open comes first, since the
 * later steps work on its list.
 */
#include "live_shaders.h"

#include "gl_api.h"
#include "gpu_resources.h"
#include "live_program.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <system_error>

namespace vesk {
namespace {

void say(const std::string& text)
{
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

bool lookup(const std::string& name, ProgramName& program)
{
    // The index in shader_texts::fragments doubles as the enum value, so the two must keep the
    // same order.
    for (int k = 0; k < kProgramCount; ++k)
        if (name == shader_texts::fragments[k].name) {
            program = static_cast<ProgramName>(k);
            return true;
        }
    return false;
}

// The first line of `log` that names an error, else its first line.
std::string first_error_line(const std::string& log)
{
    // begin stays 0 when no line matches, and an empty log gives an empty string.
    size_t begin = 0;
    for (size_t at = 0; at < log.size();) {
        const size_t end = std::min(log.find('\n', at), log.size());
        const std::string_view line(log.data() + at, end - at);
        if (line.find("error") != std::string_view::npos || line.find("ERROR") != std::string_view::npos) {
            begin = at;
            break;
        }
        at = end + 1;
    }
    return log.substr(begin, std::min(log.find('\n', begin), log.size()) - begin);
}

}  // namespace

std::filesystem::file_time_type modification_time(const std::filesystem::path& path)
{
    std::error_code error;
    const std::filesystem::file_time_type time = std::filesystem::last_write_time(path, error);
    // As min() stands for an unreadable file, a watched file's deletion and its return both differ
    // from the stored time, and poll sees each as a change.
    return error ? std::filesystem::file_time_type::min() : time;
}

bool LiveShaders::open(const std::filesystem::path& shader_dir, std::string& error)
{
    dir_ = shader_dir;
    list_file_ = dir_ / "programs.txt";
    return read_list(error);
}

bool LiveShaders::read_list(std::string& error)
{
    std::vector<ProgramEntry> entries;
    // Returning before programs_ is touched keeps the programs known so far as they were.
    if (!read_program_list(dir_, entries, error))
        return false;
    for (ProgramEntry& entry : entries) {
        ProgramName name{};
        if (!lookup(entry.name, name)) {
            say("live: " + list_file_.generic_string() + ":" + std::to_string(entry.line) + ": " + entry.name +
                " is not a program of this build; rebuild the demo to add it\n");
            continue;
        }
        const auto known = std::find_if(programs_.begin(), programs_.end(),
                                        [&](const Program& program) { return program.name == name; });
        if (known == programs_.end()) {
            programs_.push_back({name, std::move(entry), {}, {}, true, false, {}});
        } else {
            // Only the entry is replaced; built_text stays, so a program whose text comes out the
            // same is not built again.
            known->entry = std::move(entry);
            known->stale = true;
        }
    }
    return true;
}

void LiveShaders::build_all(GpuResources& gpu)
{
    rebuild_stale(gpu);
    // What did not build comes from the texts compiled in.
    gpu.build_programs();
}

void LiveShaders::fail(Program& program, const std::string& message, const std::string& line)
{
    say(message);
    program.failing = true;
    program.error_line = program.entry.name + ": " + line;
}

bool LiveShaders::build(Program& program, GpuResources& gpu)
{
    const std::string& name = program.entry.name;
    const auto started = std::chrono::steady_clock::now();
    const LiveBuild build = build_live_program(shader_texts::vertex(), program.resolved.text);
    if (build.program == 0) {
        const std::string log = map_log_lines(build.log, program.resolved, dir_);
        fail(program, "live: " + name + " does not build; the last good program stays:\n" + log,
             first_error_line(log));
        return false;
    }
    if (es_check_ == EsCheck::Unknown) {
        // The driver is probed once, after the first program links, and the answer is kept for
        // later builds.
        es_check_ = compiles_es_shaders() ? EsCheck::On : EsCheck::Off;
        if (es_check_ == EsCheck::Off)
            say("live: this OpenGL driver compiles no OpenGL ES 3.00 shaders; the browser's texts go unchecked\n");
    }
    std::string es, error;
    if (es_check_ == EsCheck::On) {
        std::string log;
        if (!to_glsl_es(program.resolved.text, es, error)) {
            // The desktop program has linked but GpuResources does not have it yet, so it would
            // leak if it were not deleted on this path.
            glDeleteProgram(build.program);
            fail(program, "live: " + name + " has no OpenGL ES text: " + error + "; the last good program stays\n",
                 error);
            return false;
        }
        if (!compile_es_fragment(es, log)) {
            glDeleteProgram(build.program);
            log = map_log_lines(log, es_lines(program.resolved, es), dir_);
            fail(program,
                 "live: " + name +
                     " does not build as OpenGL ES 3.00 (the browser's); the last good program stays:\n" + log,
                 first_error_line(log));
            return false;
        }
    }
    // built_text is empty until the first success, so a first build with an empty log prints
    // nothing.
    const bool first = program.built_text.empty();
    gpu.replace_program(program.name, build.program);
    program.built_text = program.resolved.text;
    program.failing = false;
    if (!first || !build.log.empty()) {
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        say("live: " + name + " rebuilt (" + std::to_string(ms.count()) + " ms)\n" +
            map_log_lines(build.log, program.resolved, dir_));
    }
    return true;
}

void LiveShaders::find_first_error()
{
    const auto failing =
        std::find_if(programs_.begin(), programs_.end(), [](const Program& program) { return program.failing; });
    if (failing == programs_.end())
        first_error_.clear();
    else if (first_error_ != failing->error_line)
        first_error_ = failing->error_line;
}

bool LiveShaders::rebuild_stale(GpuResources& gpu)
{
    bool replaced = false;
    for (Program& program : programs_) {
        if (!program.stale)
            continue;
        // Cleared before the attempt, so a program that fails is not tried again until one of its
        // files or the list changes.
        program.stale = false;
        const std::string& name = program.entry.name;
        std::string error;
        if (!resolve_program(dir_, program.entry, program.resolved, error)) {
            fail(program, "live: " + name + ": " + error + "; the last good program stays\n", error);
            continue;
        }
        // Say text A is in use, an edit to B fails, and the edit is undone: the text resolves to
        // A, which built_text still holds, so no build is needed.
        if (program.resolved.text == program.built_text) {
            // Back at the text in use: nothing to build, but a person who
            // saw it fail wants to know it works again.
            if (program.failing)
                say("live: " + name + " builds again\n");
            program.failing = false;
            continue;
        }
        // build stands on the left so that it runs even after an earlier program was replaced; the
        // other way round, || would skip it.
        replaced = build(program, gpu) || replaced;
    }
    find_first_error();
    watch_files();
    return replaced;
}

void LiveShaders::watch_files()
{
    std::vector<Watched> watched;
    const auto add = [&](const std::filesystem::path& path) {
        if (std::any_of(watched.begin(), watched.end(), [&](const Watched& w) { return w.path == path; }))
            return;
        const auto known =
            std::find_if(watched_.begin(), watched_.end(), [&](const Watched& w) { return w.path == path; });
        // A known file keeps its stored time. With a fresh one, an edit saved since poll last read
        // the time would count as already seen and would not be built.
        watched.push_back({path, known != watched_.end() ? known->time : modification_time(path)});
    };
    add(list_file_);
    for (const Program& program : programs_)
        for (const std::filesystem::path& file : program.resolved.files)
            add(file);
    watched_ = std::move(watched);
}

bool LiveShaders::poll(GpuResources& gpu, std::chrono::steady_clock::time_point now)
{
    if (now < next_check_)
        return false;
    // Counted from now and not from the last due time, so a long pause leads to one check, not
    // several in a row.
    next_check_ = now + kInterval;
    bool changed = false;
    for (Watched& file : watched_) {
        const std::filesystem::file_time_type time = modification_time(file.path);
        // Any difference counts, not just a later time, so putting back an older copy of a file is
        // noticed too.
        if (time == file.time)
            continue;
        file.time = time;
        changed = true;
        if (file.path == list_file_) {
            std::string error;
            if (!read_list(error))
                say("live: " + error + "\n");
        }
        for (Program& program : programs_)
            if (std::find(program.resolved.files.begin(), program.resolved.files.end(), file.path) !=
                program.resolved.files.end())
                program.stale = true;
    }
    // The rebuild waits for the end of the loop because watch_files replaces watched_, which the
    // loop walks. It also means that several changed files cost a program one rebuild.
    return changed && rebuild_stale(gpu);
}

}  // namespace vesk
