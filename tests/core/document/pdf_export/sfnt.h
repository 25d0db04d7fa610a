// Font files taken apart and put together in tests: the table directory of a
// single font, a table patched in place, and a collection built from fonts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kavrin_test::sfnt {

using Bytes = std::vector<std::uint8_t>;

struct Table {
    std::string tag;
    std::uint32_t checksum = 0, offset = 0, length = 0;
};

Bytes read(const std::string& path);
std::uint32_t be32(const Bytes& b, std::size_t at);
std::uint16_t be16(const Bytes& b, std::size_t at);
void put16(Bytes& b, std::size_t at, std::uint16_t v);
void put32(Bytes& b, std::size_t at, std::uint32_t v);

// The table records of the font whose directory starts at `dir`.
std::vector<Table> tables(const Bytes& font, std::size_t dir = 0);
const Table* find(const std::vector<Table>& tables, const std::string& tag);

// A collection of the given single fonts, each table stored once per font.
Bytes collection(const std::vector<Bytes>& fonts);

}  // namespace kavrin_test::sfnt
