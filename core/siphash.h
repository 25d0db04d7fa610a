// SipHash-1-3, the published keyed hash, with 64-bit output. Used where a
// stable digest of texts is needed across runs (cache keys, cache file names).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace kavrin_core {

class SipHasher13 {
public:
    explicit SipHasher13(std::uint64_t k0 = 0, std::uint64_t k1 = 0);
    void write(std::span<const std::uint8_t> bytes);
    void write(std::string_view text);
    void write_u8(std::uint8_t byte);
    // A text followed by the byte 0xFF, so that (a, b) and (a + b, "") differ.
    void write_str(std::string_view text);
    std::uint64_t finish() const;

private:
    void compress(std::uint64_t m);
    std::uint64_t v0_, v1_, v2_, v3_;
    std::uint64_t tail_ = 0;   // bytes not yet forming a word, little-endian
    std::size_t ntail_ = 0;
    std::uint64_t length_ = 0;
};

std::uint64_t siphash13(std::span<const std::uint8_t> bytes, std::uint64_t k0 = 0, std::uint64_t k1 = 0);
// The digest of two texts hashed as a pair (each followed by 0xFF), zero keys.
std::uint64_t siphash13_pair(std::string_view a, std::string_view b);

}  // namespace kavrin_core
