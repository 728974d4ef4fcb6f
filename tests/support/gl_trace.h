#pragma once
// The demo's OpenGL calls as apitrace recorded them, read back from
// `apitrace dump`: the programs it created, the warm-up before the first
// frame, and for each presented frame the programs its passes drew with and
// the scene time each was given.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vesk::testing {

struct TracedFrame {
    std::vector<int> programs;  // program numbers (creation order, from 1), in the order used
    std::vector<float> times;   // iTime as set for each pass; NaN where it was not set
    std::vector<bool> drawn;    // whether each pass drew
};

struct GlTrace {
    int programs_created = 0;
    // What was drawn before the first frame: the calls up to the warm-up's
    // glFinish.
    TracedFrame warm_up;
    bool warmed_up = false;  // a glFinish came before the first frame's swap
    std::vector<TracedFrame> frames;
    int uses_after_last_frame = 0;
};

// The number after `key` in `line` (0 when absent).
inline long long number_after(const std::string& line, const std::string& key)
{
    const size_t at = line.find(key);
    return at == std::string::npos ? 0 : std::stoll(line.substr(at + key.size()));
}

// Reads `trace_file` with the apitrace program `apitrace`, as the dump streams
// by. On failure `error` says why.
inline GlTrace read_gl_trace(const std::string& apitrace, const std::filesystem::path& trace_file, std::string& error)
{
    const std::string command = "'" + apitrace + "' dump --color=never --arg-names=yes " +
                                "--grep='^(glCreateProgram|glUseProgram|glGetUniformLocation|glUniform1f|"
                                "glDrawElements|glFinish|glXSwapBuffers)$' '" +
                                trace_file.string() + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    GlTrace trace;
    if (!pipe) {
        error = "cannot run " + command;
        return trace;
    }
    std::map<long long, int> number_of_program;    // GL name -> creation number
    std::map<long long, long long> time_location;  // GL name -> location of iTime
    long long current = 0;
    TracedFrame frame;
    char buffer[4096];
    while (fgets(buffer, sizeof buffer, pipe.get())) {
        const std::string line = buffer;
        const size_t name_at = line.find(' ');
        if (name_at == std::string::npos)
            continue;
        const std::string call = line.substr(name_at + 1, line.find('(') - name_at - 1);
        if (call == "glCreateProgram") {
            number_of_program[number_after(line, ") = ")] = ++trace.programs_created;
        } else if (call == "glUseProgram") {
            current = number_after(line, "program = ");
            const auto found = number_of_program.find(current);
            frame.programs.push_back(found == number_of_program.end() ? 0 : found->second);
            frame.times.push_back(NAN);
            frame.drawn.push_back(false);
        } else if (call == "glGetUniformLocation") {
            if (line.find("name = \"iTime\"") != std::string::npos)
                time_location[number_after(line, "program = ")] = number_after(line, ") = ");
        } else if (call == "glUniform1f") {
            const auto location = time_location.find(current);
            if (!frame.times.empty() && location != time_location.end() &&
                number_after(line, "location = ") == location->second)
                frame.times.back() = std::stof(line.substr(line.find("v0 = ") + 5));
        } else if (call == "glDrawElements") {
            if (!frame.drawn.empty())
                frame.drawn.back() = true;
        } else if (call == "glFinish") {
            if (trace.frames.empty() && !trace.warmed_up && trace.programs_created > 0) {
                trace.warm_up = frame;
                trace.warmed_up = true;
                frame = {};
            }
        } else if (call == "glXSwapBuffers") {
            // The window system presents once before any program exists.
            if (trace.programs_created > 0)
                trace.frames.push_back(frame);
            frame = {};
        }
    }
    trace.uses_after_last_frame = static_cast<int>(frame.programs.size());
    return trace;
}

}  // namespace vesk::testing
