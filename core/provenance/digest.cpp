/*
 * Computes SHA-256 digests through OpenSSL's EVP interface and compares digest texts. Bytes go
 * into a running context piece by piece; hex_digest takes that context over, finishes it and
 * spells it out, and sha256_file joins the two for a file read in blocks.
 */
#include "core/provenance/digest.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <vector>

#include "core/file_io.h"

namespace kavrin_core::provenance {

Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) {
    // Only memory exhaustion makes these fail, and then nothing else would work either.
    if (!ctx_ || EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr) != 1) std::abort();
}

void Sha256::update(std::string_view bytes) {
    if (!bytes.empty()) EVP_DigestUpdate(ctx_.get(), bytes.data(), bytes.size());
}

// Taken by value because finishing uses the context up. Sha256 cannot be copied, so callers move
// theirs in and must not update it afterwards.
std::string hex_digest(Sha256 state) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(state.ctx_.get(), digest.data(), &length);
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: the byte 0xA3 becomes "a3", and 32 bytes become 64 digits.
        out += digits[digest[i] >> 4];
        out += digits[digest[i] & 0xF];
    }
    return out;
}

Result<std::string> sha256_file(const std::filesystem::path& path) {
    const file_io::Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) return fail(CoreError::io_errno(path, errno));
    Sha256 sha;
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        const ssize_t n = ::read(file.get(), buffer.data(), buffer.size());
        if (n < 0) {
            // A signal arrived before anything was read, so reading again skips no bytes.
            if (errno == EINTR) continue;
            return fail(CoreError::io_errno(path, errno));
        }
        if (n == 0) break;
        sha.update(std::string_view(buffer.data(), static_cast<size_t>(n)));
    }
    return hex_digest(std::move(sha));
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // 'A' is 65 and 'a' is 97, hence 32; other bytes compare exactly.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

}  // namespace kavrin_core::provenance
