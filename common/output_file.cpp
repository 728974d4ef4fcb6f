/*
 * Writes a file under a temporary name and renames it once complete. open() clears old leftovers,
 * creates and locks the temporary file and records its name in a global slot; write() remembers
 * its first failure; commit() flushes, closes and renames, in that order, and falls back to
 * discard() on failure. The slots are shared with the signal handler, which has no access to the
 * objects and works from these names alone. An empty temporary_ while a file is open means that
 * the bytes go straight to a device or pipe, with nothing to rename or remove.
 */
#include "output_file.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <process.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vesk {
namespace {

namespace fs = std::filesystem;

// Names of the temporary files in use, kept in fixed storage so that a
// signal handler can remove them without allocating.
constexpr int kSlots = 8;
constexpr std::size_t kNameSize = 4096;
char g_names[kSlots][kNameSize];
std::atomic<bool> g_used[kSlots];

// Gives -1 when the name does not fit with its terminating zero or all slots are taken; the file
// is then still written, only unknown to the signal handler. The compare-exchange keeps two
// threads from taking the same slot.
int claim_slot(const std::string& name)
{
    if (name.size() >= kNameSize)
        return -1;
    for (int s = 0; s < kSlots; ++s) {
        bool expected = false;
        if (g_used[s].compare_exchange_strong(expected, true)) {
            std::memcpy(g_names[s], name.c_str(), name.size() + 1);
            return s;
        }
    }
    return -1;
}

void free_slot(int slot)
{
    if (slot >= 0)
        g_used[slot].store(false);
}

// An error number of 0 would read as success in a message, so it becomes EIO.
std::string reason(int error_number)
{
    return std::strerror(error_number != 0 ? error_number : EIO);
}

int process_id()
{
#ifdef _WIN32
    return _getpid();
#else
    return static_cast<int>(getpid());
#endif
}

// Creates `name` for writing, failing if it exists.
std::FILE* create_new(const std::string& name)
{
#ifdef _WIN32
    std::error_code ignored;
    if (fs::exists(name, ignored))
        return nullptr;
    return std::fopen(name.c_str(), "wb");
#else
    // O_EXCL makes the check and the creation one step, and its EEXIST tells open() to try another
    // name.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr)
        ::close(fd);
    return file;
#endif
}

#ifndef _WIN32
// A temporary file's name after "<destination>.part-": the writer's process
// number, with "-N" when that name was taken. -1 when it is not one.
long writer_of(const std::string& tail)
{
    // "1234" and "1234-2" give 1234; "1234-" and "0" give -1. At most ten digits are read, so an
    // eleventh stands where '-' is expected and the name is refused.
    long pid = 0;
    std::size_t at = 0;
    for (; at < tail.size() && tail[at] >= '0' && tail[at] <= '9' && at < 10; ++at)
        pid = pid * 10 + (tail[at] - '0');
    if (at == 0 || pid == 0)
        return -1;
    if (at == tail.size())
        return pid;
    if (tail[at] != '-' || at + 1 == tail.size())
        return -1;
    for (std::size_t i = at + 1; i < tail.size(); ++i)
        if (tail[i] < '0' || tail[i] > '9')
            return -1;
    return pid;
}

// How long a writer may take from creating its temporary file to locking it.
constexpr std::time_t kLockGraceSeconds = 10;

// Removes `name` when nobody holds it locked and its writer is gone (or the
// file is older than any writer still between its creation and its lock).
bool remove_if_stale(const std::string& name, long pid)
{
    // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps a FIFO from blocking the open.
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    bool removed = false;
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // Signal 0 only asks whether the process exists; EPERM would mean that it does, so only
        // ESRCH counts as gone. While a process of that number lives, a file last changed 5
        // seconds ago stays and one of 11 seconds goes.
        const bool writer_gone = kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
        const bool too_old_to_be_locking = std::time(nullptr) - info.st_mtime > kLockGraceSeconds;
        if (writer_gone || too_old_to_be_locking)
            removed = unlink(name.c_str()) == 0;
    }
    ::close(fd);  // and with it the lock
    return removed;
}
#endif

bool flush_to_disk(std::FILE* file)
{
    if (std::fflush(file) != 0)
        return false;
#ifndef _WIN32
    if (fsync(fileno(file)) != 0 && errno != EINVAL && errno != EROFS)
        return false;  // EINVAL: a device or pipe that cannot be synced
#endif
    return true;
}

}  // namespace

int remove_stale_temporaries(const std::string& path)
{
#ifdef _WIN32
    (void)path;
    return 0;
#else
    const fs::path destination(path);
    const std::string prefix = destination.filename().string() + ".part-";
    const fs::path folder = destination.has_parent_path() ? destination.parent_path() : fs::path(".");
    int removed = 0;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const long pid = writer_of(name.substr(prefix.size()));
        if (pid > 0 && remove_if_stale(entry->path().string(), pid))
            ++removed;
    }
    return removed;
#endif
}

bool OutputFile::open(const std::string& path, std::string& error)
{
    // Lets an object be opened again: whatever it still held is dropped first.
    discard();
    error_number_ = 0;
    path_ = path;
    std::error_code status_error;
    const fs::file_status status = fs::status(path, status_error);
    if (fs::is_directory(status)) {
        error = "cannot write '" + path + "': " + reason(EISDIR);
        return false;
    }
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        file_ = std::fopen(path.c_str(), "wb");
        if (file_ == nullptr) {
            error = "cannot write '" + path + "': " + reason(errno);
            return false;
        }
        return true;
    }

    remove_stale_temporaries(path);
    const std::string base = path + ".part-" + std::to_string(process_id());
    // Only a taken name is worth another try: after "x.part-1234" come "x.part-1234-1" to
    // "x.part-1234-99". Any other error ends the loop.
    for (int attempt = 0; attempt < 100 && file_ == nullptr; ++attempt) {
        temporary_ = attempt == 0 ? base : base + "-" + std::to_string(attempt);
        errno = 0;
        file_ = create_new(temporary_);
        if (file_ == nullptr && errno != EEXIST)
            break;
    }
    if (file_ == nullptr) {
        error = "cannot write '" + path + "': " + reason(errno);
        temporary_.clear();
        return false;
    }
#ifndef _WIN32
    // The lock is held on a descriptor of its own, so that it outlasts the
    // stream's close until the file has its name.
    lock_ = fcntl(fileno(file_), F_DUPFD_CLOEXEC, 0);
    if (lock_ >= 0)
        flock(lock_, LOCK_EX | LOCK_NB);
#endif
    slot_ = claim_slot(temporary_);
    return true;
}

bool OutputFile::write(const void* data, std::size_t size)
{
    if (file_ == nullptr || error_number_ != 0)
        return false;
    // fwrite need not set errno, so an older value must not be taken for the cause.
    errno = 0;
    if (size > 0 && std::fwrite(data, 1, size, file_) != size) {
        error_number_ = errno != 0 ? errno : EIO;
        return false;
    }
    return true;
}

bool OutputFile::commit(std::string& error)
{
    if (file_ == nullptr) {
        error = "cannot write '" + path_ + "': not open";
        return false;
    }
    int failure = error_number_;
    errno = 0;
    if (failure == 0 && !flush_to_disk(file_))
        failure = errno != 0 ? errno : EIO;
    errno = 0;
    // fclose stands first so that it runs even after an earlier failure, whose number is then
    // kept.
    if (std::fclose(file_) != 0 && failure == 0)
        failure = errno != 0 ? errno : EIO;
    // The stream is gone even when fclose failed, so discard() must not close it again.
    file_ = nullptr;
    if (failure == 0 && !temporary_.empty()) {
        std::error_code rename_error;
        fs::rename(temporary_, path_, rename_error);
        if (rename_error)
            failure = rename_error.value();
        else {
            // The slot is freed only after the rename, so a signal before it still finds the name
            // to remove.
            free_slot(slot_);
            slot_ = -1;
            temporary_.clear();
            release_lock();
        }
    }
    if (failure != 0) {
        error = "cannot write '" + path_ + "': " + reason(failure);
        discard();
        return false;
    }
    return true;
}

void OutputFile::discard()
{
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temporary_.empty()) {
        // Removed while the lock is still held, so that no other process takes the file for stale
        // in the meantime.
        std::remove(temporary_.c_str());
        temporary_.clear();
    }
    release_lock();
    free_slot(slot_);
    slot_ = -1;
}

void OutputFile::release_lock()
{
#ifndef _WIN32
    if (lock_ >= 0)
        ::close(lock_);
#endif
    lock_ = -1;
}

void OutputFile::remove_temporaries_on_signal()
{
    for (int s = 0; s < kSlots; ++s)
        if (g_used[s].load())
#ifdef _WIN32
            std::remove(g_names[s]);
#else
            unlink(g_names[s]);
#endif
}

namespace {

void end_on_signal(int signal_number)
{
    OutputFile::remove_temporaries_on_signal();
    // With the default action restored, raising the signal again ends the process by that signal,
    // so its parent sees the true cause.
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

}  // namespace

void remove_temporaries_on_termination_signals()
{
    std::signal(SIGINT, end_on_signal);
    std::signal(SIGTERM, end_on_signal);
#ifdef SIGHUP
    std::signal(SIGHUP, end_on_signal);
#endif
}

}  // namespace vesk
