#include "output_file.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <process.h>
#else
#include <fcntl.h>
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
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr)
        ::close(fd);
    return file;
#endif
}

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

bool OutputFile::open(const std::string& path, std::string& error)
{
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

    const std::string base = path + ".part-" + std::to_string(process_id());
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
    slot_ = claim_slot(temporary_);
    return true;
}

bool OutputFile::write(const void* data, std::size_t size)
{
    if (file_ == nullptr || error_number_ != 0)
        return false;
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
    if (std::fclose(file_) != 0 && failure == 0)
        failure = errno != 0 ? errno : EIO;
    file_ = nullptr;
    if (failure == 0 && !temporary_.empty()) {
        std::error_code rename_error;
        fs::rename(temporary_, path_, rename_error);
        if (rename_error)
            failure = rename_error.value();
        else {
            free_slot(slot_);
            slot_ = -1;
            temporary_.clear();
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
        std::remove(temporary_.c_str());
        temporary_.clear();
    }
    free_slot(slot_);
    slot_ = -1;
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
