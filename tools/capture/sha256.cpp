/*
 * Computes SHA-256 digests with Nettle: both public functions fill a context and hand it to one
 * helper, which finishes it and spells it out in hex.
 */
#include "sha256.h"

#include <nettle/sha2.h>

#include <cstdint>
#include <fstream>
#include <vector>

namespace vesk {
namespace {

std::string hex_digest(sha256_ctx& context)
{
    std::uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&context, SHA256_DIGEST_SIZE, digest);
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * SHA256_DIGEST_SIZE);
    for (const std::uint8_t byte : digest) {
        // The high half goes first: byte 0xa7 adds "a", then "7".
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    return hex;
}

}  // namespace

std::string sha256_of(const void* data, std::size_t size)
{
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, size, static_cast<const std::uint8_t*>(data));
    return hex_digest(context);
}

std::string sha256_of_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "";
    sha256_ctx context;
    sha256_init(&context);
    std::vector<char> buffer(1 << 16);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        // The last read usually fills only part of the buffer, so gcount() sets the length.
        sha256_update(&context, static_cast<std::size_t>(in.gcount()),
                      reinterpret_cast<const std::uint8_t*>(buffer.data()));
    }
    // Reaching the end sets the fail bit too; only bad() tells a read error from it.
    return in.bad() ? "" : hex_digest(context);
}

}  // namespace vesk
