#pragma once
// A file that is written in full or not at all.
//
// The bytes go to a temporary file beside the destination ("<name>.part-<pid>"),
// which takes the destination's name only when every write, the flush to disk
// and the close have succeeded; on any failure, or when the object goes away
// uncommitted, the temporary file is removed. A reader therefore never sees a
// half-written file under the destination's name.
//
// A temporary file is locked (flock) for as long as its writer works on it.
// One left by a writer that was killed outright (SIGKILL, a crash, a power
// cut) is removed when the same destination is next opened: a temporary
// file of that destination nobody holds locked, whose process is gone (or
// whose number a newer process has taken, seen by the file being older than
// the few moments between its creation and its lock), is stale.
//
// Where the destination exists and is not a regular file (a device or a pipe,
// such as /dev/stdout), the bytes are written straight to it, still checking
// every write and the close.
//
// Usage:
//   OutputFile out;
//   if (!out.open(path, error)) ...      // before the expensive work
//   out.write(bytes, size) ...
//   if (!out.commit(error)) ...          // the file now exists, complete

#include <cstddef>
#include <cstdio>
#include <string>

namespace vesk {

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile() { discard(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the temporary file (or opens the device). False with a
    // one-line reason in `error` when the destination cannot be written.
    bool open(const std::string& path, std::string& error);
    // Appends bytes; false once any write has failed (later writes are
    // skipped, and commit reports the first failure).
    bool write(const void* data, std::size_t size);
    // True once a write has failed.
    bool failed() const { return error_number_ != 0; }
    // Where the bytes go until commit: the temporary file (or the device).
    // Another program may write the file there by name; commit then syncs
    // and renames it like any other.
    const std::string& written_path() const { return temporary_.empty() ? path_ : temporary_; }
    // Flushes, closes and renames the temporary file into place.
    bool commit(std::string& error);
    // Closes and removes the temporary file, if any.
    void discard();

    // Removes the temporary file of every open OutputFile. Safe to call from
    // a signal handler: the tools call it when they are ended by a signal.
    static void remove_temporaries_on_signal();

private:
    void release_lock();

    std::string path_;
    std::string temporary_;  // empty when writing straight to the destination
    std::FILE* file_ = nullptr;
    int lock_ = -1;         // holds the temporary's lock until it has its name
    int slot_ = -1;         // where the temporary's name is kept for signal handlers
    int error_number_ = 0;  // first failure of write
};

// Removes the stale temporary files of `path` (see above); the number
// removed. open() calls it; on Windows it removes nothing.
int remove_stale_temporaries(const std::string& path);

// Makes SIGINT, SIGTERM and SIGHUP remove every open OutputFile's temporary
// file before the process ends as the signal would have ended it.
void remove_temporaries_on_termination_signals();

}  // namespace vesk
