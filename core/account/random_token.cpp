#include "core/account/random_token.h"

#include <sys/random.h>

#include <cerrno>
#include <vector>

namespace kavrin_core::account {

std::string base64url(std::span<const uint8_t> bytes) {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    out.reserve((bytes.size() * 4 + 2) / 3);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t n = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += alphabet[(n >> 6) & 63];
        out += alphabet[n & 63];
    }
    const size_t rest = bytes.size() - i;
    if (rest == 1) {
        const uint32_t n = uint32_t{bytes[i]} << 16;
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
    } else if (rest == 2) {
        const uint32_t n = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8);
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += alphabet[(n >> 6) & 63];
    }
    return out;
}

Result<std::string> random_token(size_t byte_count) {
    std::vector<uint8_t> bytes(byte_count);
    size_t filled = 0;
    while (filled < byte_count) {
        // getrandom blocks only until the kernel's pool is first seeded.
        const ssize_t n = getrandom(bytes.data() + filled, byte_count - filled, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(CoreError::other(
                "the system random source failed: " + std::error_code(errno, std::system_category()).message()));
        }
        filled += static_cast<size_t>(n);
    }
    return base64url(bytes);
}

}  // namespace kavrin_core::account
