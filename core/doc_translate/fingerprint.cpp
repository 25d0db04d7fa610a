#include "core/doc_translate/fingerprint.h"

#include <openssl/evp.h>

namespace kavrin_core::doc_translate {

Fingerprint Fingerprint::of(std::span<const uint8_t> bytes) {
    Fingerprint f;
    f.size = bytes.size();
    unsigned int length = 0;
    // One-shot digest; it cannot fail for SHA-256 short of memory exhaustion.
    EVP_Digest(bytes.data(), bytes.size(), f.sha256.data(), &length, EVP_sha256(), nullptr);
    return f;
}

std::string Fingerprint::hex() const {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(64);
    for (uint8_t b : sha256) {
        out += digits[b >> 4];
        out += digits[b & 0xF];
    }
    return out;
}

}  // namespace kavrin_core::doc_translate
