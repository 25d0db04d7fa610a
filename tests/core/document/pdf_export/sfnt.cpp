/*
 * Reads and writes big-endian numbers in a byte vector, and on top of them lists a font's table
 * records and packs several fonts into one collection. A font is walked from its directory, whose
 * records say where each table's bytes lie. The collection is laid out as header, then every
 * directory, then the table data, so offsets are filled in as the data lands.
 */
#include "tests/core/document/pdf_export/sfnt.h"

#include <fstream>
#include <iterator>

namespace kavrin_test::sfnt {

// A file that cannot be opened gives an empty vector, not an error.
Bytes read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::uint32_t be32(const Bytes& b, std::size_t at) {
    // Widened before the shift: a byte of 0x80 or more moved up 24 places would not fit a signed
    // int.
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}
std::uint16_t be16(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]); }
void put16(Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v >> 8);
    b[at + 1] = static_cast<std::uint8_t>(v);
}
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    put16(b, at, static_cast<std::uint16_t>(v >> 16));
    put16(b, at + 2, static_cast<std::uint16_t>(v));
}

// Offsets come back as stored, counted from the start of `font` and not from `dir`.
std::vector<Table> tables(const Bytes& font, std::size_t dir) {
    std::vector<Table> out;
    const std::uint16_t n = be16(font, dir + 4);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t rec = dir + 12 + 16 * i;
        out.push_back(Table{std::string(font.begin() + static_cast<std::ptrdiff_t>(rec),
                                         font.begin() + static_cast<std::ptrdiff_t>(rec + 4)),
                            be32(font, rec + 4), be32(font, rec + 8), be32(font, rec + 12)});
    }
    return out;
}

// The first match, or null; it points into `tables`, so it must not outlive that vector.
const Table* find(const std::vector<Table>& tables, const std::string& tag) {
    for (const Table& t : tables)
        if (t.tag == tag) return &t;
    return nullptr;
}

Bytes collection(const std::vector<Bytes>& fonts) {
    Bytes out{'t', 't', 'c', 'f', 0, 1, 0, 0};
    out.resize(12 + 4 * fonts.size());
    put32(out, 8, static_cast<std::uint32_t>(fonts.size()));
    std::vector<std::size_t> dirs;
    for (std::size_t f = 0; f < fonts.size(); ++f) {
        put32(out, 12 + 4 * f, static_cast<std::uint32_t>(out.size()));
        dirs.push_back(out.size());
        const std::size_t n = be16(fonts[f], 4);
        // The copied records still hold the offsets of the single font until the second pass
        // rewrites them.
        out.insert(out.end(), fonts[f].begin(), fonts[f].begin() + static_cast<std::ptrdiff_t>(12 + 16 * n));
    }
    for (std::size_t f = 0; f < fonts.size(); ++f) {
        const auto list = tables(fonts[f]);
        for (std::size_t i = 0; i < list.size(); ++i) {
            // The offset field sits 8 bytes into a record: with two fonts the first directory
            // starts at 20, so its second record's offset is at 56.
            put32(out, dirs[f] + 12 + 16 * i + 8, static_cast<std::uint32_t>(out.size()));
            out.insert(out.end(), fonts[f].begin() + list[i].offset,
                       fonts[f].begin() + list[i].offset + list[i].length);
            // Pads to a multiple of four (10 bytes become 12) so the next table starts aligned;
            // the recorded length stays unpadded.
            out.resize((out.size() + 3) & ~std::size_t{3}, 0);
        }
    }
    return out;
}

}  // namespace kavrin_test::sfnt
