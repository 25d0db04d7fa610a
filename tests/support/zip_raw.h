// ZIP files read and written byte by byte, without libzip, so tests can check what
// the package layer wrote (entry order, methods, times, checksums, the compressed
// data itself) and hand it archives whose headers claim what the test wants.
#pragma once

#include <cstdint>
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

// Entries in central-directory order; empty when the end record is missing.
std::vector<Entry> entries(const std::vector<std::uint8_t>& zip);

// One entry to write: its data given already compressed by `method`, with the
// checksum and size the headers should claim.
struct Written {
    std::string name;
    std::uint16_t method = 0;
    std::string data;
    std::uint32_t crc = 0;
    std::uint32_t size = 0;
    std::uint16_t flags = 0;
    std::string local_extra;  // the local header's extra field, as it is
};

// A ZIP of the entries in order: local headers and data, central directory, end record.
std::vector<std::uint8_t> build(const std::vector<Written>& entries);

// An entry holding `text` as raw deflate data (method 8).
Written deflated(std::string name, std::string_view text);
// `head`, `count` copies of `item`, then `tail`, deflated as they are made: a part of
// hundreds of MiB built without holding it.
Written streamed(std::string name, std::string_view head, std::string_view item, std::size_t count,
                 std::string_view tail);
// `size` bytes of "<" streamed through deflate: a few hundred KiB that inflate to `size`.
Written bomb(std::string name, std::uint32_t size);

}  // namespace zip_raw
