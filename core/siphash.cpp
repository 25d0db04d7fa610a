/*
 * Computes a keyed 64-bit SipHash with one round for each 8-byte word and three at the end. Input
 * may come in pieces of any size: bytes that do not fill a word wait in `tail_`, and finish()
 * mixes them in with the length.
 */
#include "core/siphash.h"

#include <bit>

namespace kavrin_core {

namespace {

void round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) {
    v0 += v1; v1 = std::rotl(v1, 13); v1 ^= v0; v0 = std::rotl(v0, 32);
    v2 += v3; v3 = std::rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = std::rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = std::rotl(v1, 17); v1 ^= v2; v2 = std::rotl(v2, 32);
}

}  // namespace

SipHasher13::SipHasher13(std::uint64_t k0, std::uint64_t k1)
    : v0_(k0 ^ 0x736f6d6570736575ULL),
      v1_(k1 ^ 0x646f72616e646f6dULL),
      v2_(k0 ^ 0x6c7967656e657261ULL),
      v3_(k1 ^ 0x7465646279746573ULL) {}

void SipHasher13::compress(std::uint64_t m) {
    v3_ ^= m;
    round(v0_, v1_, v2_, v3_);
    v0_ ^= m;
}

void SipHasher13::write_u8(std::uint8_t byte) {
    // The first byte goes lowest: the third one, with `ntail_` at 2, is shifted by 16 bits.
    tail_ |= static_cast<std::uint64_t>(byte) << (8 * ntail_);
    ++length_;
    if (++ntail_ == 8) {
        compress(tail_);
        tail_ = 0;
        ntail_ = 0;
    }
}

void SipHasher13::write(std::span<const std::uint8_t> bytes) {
    std::size_t i = 0;
    while (i < bytes.size() && ntail_ != 0) write_u8(bytes[i++]);
    // Whole words skip the tail, which must be empty here. With 3 bytes waiting, 20 new ones split
    // into 5 to fill the tail, one word of 8, and 7 left over.
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t m = 0;
        // Builds the word in the byte order write_u8() uses, so the way the input is split does
        // not change the hash.
        for (int k = 7; k >= 0; --k) m = (m << 8) | bytes[i + static_cast<std::size_t>(k)];
        compress(m);
        length_ += 8;
    }
    while (i < bytes.size()) write_u8(bytes[i++]);
}

void SipHasher13::write(std::string_view text) {
    write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void SipHasher13::write_str(std::string_view text) {
    write(text);
    // Marks the end of the text, so that "ab", "c" and "a", "bc" hash different bytes; 0xFF does
    // not occur in UTF-8.
    write_u8(0xFF);
}

std::uint64_t SipHasher13::finish() const {
    // Works on copies, so more can be written afterwards.
    std::uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
    // The top byte takes the length modulo 256, so 300 gives 44; the tail holds at most 7 bytes
    // and stays below it.
    const std::uint64_t b = (length_ << 56) | tail_;
    v3 ^= b;
    round(v0, v1, v2, v3);
    v0 ^= b;
    v2 ^= 0xff;
    for (int i = 0; i < 3; ++i) round(v0, v1, v2, v3);
    return v0 ^ v1 ^ v2 ^ v3;
}

std::uint64_t siphash13(std::span<const std::uint8_t> bytes, std::uint64_t k0, std::uint64_t k1) {
    SipHasher13 h(k0, k1);
    h.write(bytes);
    return h.finish();
}

std::uint64_t siphash13_pair(std::string_view a, std::string_view b) {
    SipHasher13 h;
    h.write_str(a);
    h.write_str(b);
    return h.finish();
}

}  // namespace kavrin_core
