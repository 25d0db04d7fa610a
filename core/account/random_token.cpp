/*
 * Draws random bytes from the kernel and returns them as base64url text, or an error without any
 * partial token.
 */
#include "core/account/random_token.h"

#include <sys/random.h>

#include <cerrno>
#include <vector>

namespace kavrin_core::account {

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
        // getrandom may return fewer bytes than asked for, so the next call continues after those
        // already filled.
        filled += static_cast<size_t>(n);
    }
    return base64url(bytes);
}

}  // namespace kavrin_core::account
