#pragma once
// Another program run by the tool (ffmpeg), with its standard input as a
// pipe the tool writes into, its standard output discarded and its standard
// error kept in a file (read back for a one-line message when it fails).
// POSIX only (the video export, its one user, is not built for Windows). On
// Linux the program ends when the tool ends, however the tool ends.

#include <cstddef>
#include <string>
#include <vector>

namespace vesk {

class Subprocess {
public:
    Subprocess() = default;
    ~Subprocess();
    Subprocess(const Subprocess&) = delete;
    Subprocess& operator=(const Subprocess&) = delete;

    // Starts argv[0] (looked up in PATH) with its standard error going to
    // `log` (created or emptied). With `feed` its standard input is a pipe
    // for write(); without it, the null device. False when the program
    // cannot be started.
    bool start(const std::vector<std::string>& argv, const std::string& log, bool feed);
    // Writes all of `size` bytes to the program's input; false once the
    // program has stopped reading (it ended or failed).
    bool write(const void* data, std::size_t size);
    // Writes `rows` rows of `row_bytes` bytes, the last one in memory first.
    bool write_rows_bottom_up(const unsigned char* data, std::size_t row_bytes, int rows);
    // Ends the program's input: it finishes its work and ends.
    void close_input();
    // Waits for the program; true when it ended with status 0.
    bool wait();

private:
    int pid_ = -1;
    int input_ = -1;
};

// Runs a program to its end; true when it ended with status 0.
bool run_program(const std::vector<std::string>& argv, const std::string& log);

// The last non-empty line of a log file ("" when there is none).
std::string last_line_of(const std::string& log);

}  // namespace vesk
