// The identity of a file's bytes: their size and SHA-256 digest. Segment ids
// are only meaningful for the bytes they were taken from.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace kavrin_core::doc_translate {

struct Fingerprint {
    uint64_t size = 0;
    std::array<uint8_t, 32> sha256{};

    static Fingerprint of(std::span<const uint8_t> bytes);
    // The digest in lower-case hex.
    std::string hex() const;

    bool operator==(const Fingerprint&) const = default;
};

}  // namespace kavrin_core::doc_translate
