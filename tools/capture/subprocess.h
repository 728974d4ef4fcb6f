#pragma once
// Another program run by the tool (ffmpeg), with its standard input as a
// pipe the tool writes into, its standard output discarded and its standard
// error kept in memory (read through a pipe, for a one-line message when it
// fails). The log stays out of the file system on purpose: on a full disk a
// log file would lose the very message that names the cause.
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

    // Starts argv[0] (looked up in PATH), its standard error kept for log().
    // With `feed` its standard input is a pipe for write(); without it, the
    // null device. False when the program cannot be started.
    bool start(const std::vector<std::string>& argv, bool feed);
    // Writes all of `size` bytes to the program's input; false once the
    // program has stopped reading (it ended or failed).
    bool write(const void* data, std::size_t size);
    // Writes `rows` rows of `row_bytes` bytes, the last one in memory first.
    bool write_rows_bottom_up(const unsigned char* data, std::size_t row_bytes, int rows);
    // Ends the program's input: it finishes its work and ends.
    void close_input();
    // Waits for the program; true when it ended with status 0.
    bool wait();
    // What the program wrote to its standard error (its last 64 kB), in
    // full once wait() has returned.
    const std::string& log() const { return log_; }

private:
    // Waits until the input takes bytes again, reading the log meanwhile
    // (a program blocked on a full log pipe would never read its input).
    bool wait_for_input();
    // Reads what the log pipe holds; with `to_end`, until the program
    // closes it.
    void read_log(bool to_end);

    int pid_ = -1;
    int input_ = -1;
    int log_pipe_ = -1;
    std::string log_;
};

// Runs a program to its end; true when it ended with status 0. Its standard
// error goes to `log` when given.
bool run_program(const std::vector<std::string>& argv, std::string* log = nullptr);

// The last non-empty line of a program's log ("" when there is none).
std::string last_line_of(const std::string& log);

}  // namespace vesk
