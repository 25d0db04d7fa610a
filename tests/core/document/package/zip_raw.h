// Reads a ZIP file's structure byte by byte, without libzip, so tests can check
// what the package layer wrote: entry order, methods, times, checksums and the
// compressed data itself.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace zip_raw {

struct Entry {
    std::string name;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint16_t time = 0;
    std::uint16_t date = 0;
    std::uint32_t crc = 0;
    std::uint32_t compressed_size = 0;
    std::uint32_t size = 0;
    std::string compressed;  // the entry's data as stored
};

inline std::uint32_t le(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b.at(at + static_cast<std::size_t>(i));
    return v;
}

// Entries in central-directory order; empty when the end record is missing.
inline std::vector<Entry> entries(const std::vector<std::uint8_t>& b) {
    std::vector<Entry> out;
    if (b.size() < 22) return out;
    std::size_t eocd = b.size() - 22;
    while (eocd > 0 && !(b[eocd] == 'P' && b[eocd + 1] == 'K' && b[eocd + 2] == 5 && b[eocd + 3] == 6)) --eocd;
    std::size_t count = le(b, eocd + 10, 2);
    std::size_t p = le(b, eocd + 16, 4);
    for (std::size_t i = 0; i < count; ++i) {
        Entry e;
        e.flags = static_cast<std::uint16_t>(le(b, p + 8, 2));
        e.method = static_cast<std::uint16_t>(le(b, p + 10, 2));
        e.time = static_cast<std::uint16_t>(le(b, p + 12, 2));
        e.date = static_cast<std::uint16_t>(le(b, p + 14, 2));
        e.crc = le(b, p + 16, 4);
        e.compressed_size = le(b, p + 20, 4);
        e.size = le(b, p + 24, 4);
        std::size_t name_len = le(b, p + 28, 2), extra_len = le(b, p + 30, 2), comment_len = le(b, p + 32, 2);
        std::size_t local = le(b, p + 42, 4);
        e.name.assign(reinterpret_cast<const char*>(&b[p + 46]), name_len);
        std::size_t data = local + 30 + le(b, local + 26, 2) + le(b, local + 28, 2);
        e.compressed.assign(reinterpret_cast<const char*>(b.data() + data), e.compressed_size);
        out.push_back(std::move(e));
        p += 46 + name_len + extra_len + comment_len;
    }
    return out;
}

}  // namespace zip_raw
