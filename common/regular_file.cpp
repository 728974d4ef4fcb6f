#include "regular_file.h"

#include <algorithm>
#include <system_error>

#ifdef _WIN32
#include <fstream>
#include <iterator>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vesk {
namespace {

std::string size_name(std::size_t bytes)
{
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0)
        return std::to_string(bytes >> 20) + " MB";
    if (bytes >= (1u << 10) && bytes % (1u << 10) == 0)
        return std::to_string(bytes >> 10) + " KB";
    return std::to_string(bytes) + " bytes";
}

// What the path is, when it is no regular file; empty when it may be one
// (the open then says more).
std::string not_a_file(const std::filesystem::path& path)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    // A missing path comes with an error too; the type tells it apart.
    if (error && status.type() != std::filesystem::file_type::not_found)
        return "cannot be looked at (" + error.message() + ")";
    switch (status.type()) {
    case std::filesystem::file_type::regular: return {};
    case std::filesystem::file_type::directory: return "is a folder";
    case std::filesystem::file_type::not_found: return "does not exist";
    default: return "is not a regular file";
    }
}

}  // namespace

bool read_regular_file(const std::filesystem::path& path, std::size_t limit, std::string& bytes, std::string& why)
{
    bytes.clear();
    why = not_a_file(path);
    if (!why.empty())
        return false;
    const std::string too_large = "is larger than " + size_name(limit);
#ifdef _WIN32
    // No FIFOs to wait on here; the status above said it is a file.
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) {
        why = "cannot be looked at (" + error.message() + ")";
        return false;
    }
    if (size > limit) {
        why = too_large;
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = "cannot be opened";
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad() || bytes.size() > limit) {
        why = in.bad() ? "cannot be read" : too_large;
        bytes.clear();
        return false;
    }
    return true;
#else
    // The path may have become something else since the look above: the open
    // does not wait (a FIFO without a writer), and what was opened is looked
    // at again.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        why = std::string("cannot be opened (") + std::strerror(errno) + ")";
        return false;
    }
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0;
    if (!ok) {
        why = std::string("cannot be looked at (") + std::strerror(errno) + ")";
    } else if (!S_ISREG(info.st_mode)) {
        why = S_ISDIR(info.st_mode) ? "is a folder" : "is not a regular file";
        ok = false;
    } else if (static_cast<std::uintmax_t>(info.st_size) > limit) {
        why = too_large;
        ok = false;
    }
    if (ok) {
        bytes.resize(static_cast<std::size_t>(info.st_size));
        std::size_t done = 0;
        // A file that grows while it is read is read up to the limit and
        // one byte more, which tells that it is too large.
        for (;;) {
            if (done == bytes.size())
                bytes.resize(std::min(limit + 1, std::max<std::size_t>(done * 2, done + 4096)));
            const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                why = std::string("cannot be read (") + std::strerror(errno) + ")";
                ok = false;
                break;
            }
            if (got == 0)
                break;
            done += static_cast<std::size_t>(got);
            if (done > limit) {
                why = too_large;
                ok = false;
                break;
            }
        }
        bytes.resize(ok ? done : 0);
    }
    ::close(fd);
    return ok;
#endif
}

}  // namespace vesk
