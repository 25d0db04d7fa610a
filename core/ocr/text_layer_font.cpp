/*
 * Builds in memory a two-glyph TrueType font and the PDF text that goes with it. Each table is
 * written field by field into a byte buffer, then the tables are padded, summed and joined behind
 * a directory. Glyph 0 is empty and glyph 1 is a plain box, which can stand for any character
 * because the text comes from the codes: the ToUnicode map reads each code as itself, and the hex
 * writer emits those codes.
 */
#include "core/ocr/text_layer_font.h"

#include <array>

#include <fmt/format.h>

#include "core/pdf/text_codec.h"

namespace kavrin_core::ocr {
namespace {

class Table {
public:
    // High byte first, as TrueType requires: 0x1234 becomes 12 34. The signed and 32-bit writers
    // go through here and so keep that order.
    Table& u16(std::uint16_t v) {
        bytes_.push_back(static_cast<std::uint8_t>(v >> 8));
        bytes_.push_back(static_cast<std::uint8_t>(v));
        return *this;
    }
    Table& i16(std::int16_t v) { return u16(static_cast<std::uint16_t>(v)); }
    Table& u32(std::uint32_t v) { return u16(static_cast<std::uint16_t>(v >> 16)).u16(static_cast<std::uint16_t>(v)); }
    Table& zeros(std::size_t n) {
        bytes_.insert(bytes_.end(), n, 0);
        return *this;
    }
    Table& bytes(std::initializer_list<std::uint8_t> b) {
        bytes_.insert(bytes_.end(), b);
        return *this;
    }
    std::vector<std::uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
};

std::vector<std::uint8_t> glyf() {
    Table t;
    t.i16(1).i16(0).i16(0).i16(500).i16(1000);  // one contour, its bounds
    t.u16(3).u16(0);                             // last point 3, no instructions
    t.bytes({0x01, 0x01, 0x01, 0x01});           // on-curve, 16-bit deltas
    // All x deltas come before the y deltas, each from the previous point: (0,0), (0,1000),
    // (500,1000), (500,0).
    t.i16(0).i16(0).i16(500).i16(0);
    t.i16(0).i16(1000).i16(0).i16(-1000);
    t.zeros(2);
    return t.take();
}

std::vector<std::uint8_t> head() {
    Table t;
    t.u32(0x00010000).u32(0x00010000).u32(0).u32(0x5F0F3CF5);
    t.u16(3).u16(1000).zeros(16);
    t.i16(0).i16(0).i16(500).i16(1000);
    t.u16(0).u16(3).i16(2).i16(0).i16(0);
    return t.take();
}

std::vector<std::uint8_t> hhea() {
    Table t;
    t.u32(0x00010000).i16(1000).i16(0).i16(0).u16(500).i16(0).i16(0).i16(500);
    t.i16(1).i16(0).i16(0).zeros(8).i16(0).u16(2);
    return t.take();
}

// Both glyphs advance 500 units of a 1000-unit em; the PDF font's DW and GLYPH_ADVANCE must agree
// with this.
std::vector<std::uint8_t> hmtx() { return Table().u16(500).i16(0).u16(500).i16(0).take(); }

// Short offsets count 2-byte units, so the glyph data must have an even length. Its 36 bytes give
// 0, 0, 18: glyph 0 spans nothing, glyph 1 the whole.
std::vector<std::uint8_t> loca(std::size_t glyf_length) {
    return Table().u16(0).u16(0).u16(static_cast<std::uint16_t>(glyf_length / 2)).take();
}

std::vector<std::uint8_t> maxp() {
    Table t;
    t.u32(0x00010000).u16(2).u16(4).u16(1).u16(0).u16(0).u16(2).zeros(16);
    return t.take();
}

std::vector<std::uint8_t> post() { return Table().u32(0x00030000).u32(0).i16(0).i16(0).u32(1).zeros(16).take(); }

}  // namespace

std::vector<std::uint8_t> text_layer_truetype() {
    const std::vector<std::uint8_t> glyphs = glyf();
    const std::array<std::pair<const char*, std::vector<std::uint8_t>>, 7> tables = {{
        {"glyf", glyphs},
        {"head", head()},
        {"hhea", hhea()},
        {"hmtx", hmtx()},
        {"loca", loca(glyphs.size())},
        {"maxp", maxp()},
        {"post", post()},
    }};
    Table directory;
    // The search fields follow from 7 tables: 4 is the largest power of two that fits, so 4 * 16 =
    // 64, log2 4 = 2, and 7 * 16 - 64 = 48. Adding a table changes them.
    directory.u32(0x00010000).u16(7).u16(64).u16(2).u16(48);
    std::vector<std::uint8_t> data;
    std::uint32_t offset = 12 + 16 * tables.size();
    for (const auto& [tag, bytes] : tables) {
        std::vector<std::uint8_t> padded = bytes;
        // Tables start on 4-byte boundaries and are summed as 32-bit words, but the directory
        // records the unpadded length: head takes 56 bytes and is listed as 54.
        padded.resize((padded.size() + 3) / 4 * 4, 0);
        std::uint32_t sum = 0;
        for (std::size_t i = 0; i < padded.size(); i += 4)
            sum += (std::uint32_t{padded[i]} << 24) | (std::uint32_t{padded[i + 1]} << 16) |
                   (std::uint32_t{padded[i + 2]} << 8) | padded[i + 3];
        directory.bytes({static_cast<std::uint8_t>(tag[0]), static_cast<std::uint8_t>(tag[1]),
                         static_cast<std::uint8_t>(tag[2]), static_cast<std::uint8_t>(tag[3])});
        directory.u32(sum).u32(offset).u32(static_cast<std::uint32_t>(bytes.size()));
        data.insert(data.end(), padded.begin(), padded.end());
        offset += static_cast<std::uint32_t>(padded.size());
    }
    std::vector<std::uint8_t> font = directory.take();
    font.insert(font.end(), data.begin(), data.end());
    return font;
}

std::string identity_to_unicode() {
    std::string out =
        "/CIDInit /ProcSet findresource begin\n"
        "12 dict begin\n"
        "begincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n"
        "/CMapType 2 def\n"
        "1 begincodespacerange\n"
        "<0000> <FFFF>\n"
        "endcodespacerange\n";
    constexpr unsigned BLOCK = 100;
    // One range per high byte, since a range may vary only the low byte. A CMap block holds at
    // most 100 entries, so the 256 ranges go out as 100, 100 and 56.
    for (unsigned first = 0; first < 256; first += BLOCK) {
        const unsigned last = std::min(first + BLOCK, 256u);
        out += fmt::format("{} beginbfrange\n", last - first);
        for (unsigned hi = first; hi < last; ++hi) out += fmt::format("<{0:02X}00> <{0:02X}FF> <{0:02X}00>\n", hi);
        out += "endbfrange\n";
    }
    out +=
        "endcmap\n"
        "CMapName currentdict /CMap defineresource pop\n"
        "end\n"
        "end\n";
    return out;
}

// Four digits per UTF-16 unit, so "A" gives 0041 and a character beyond U+FFFF gives eight digits,
// which the two-byte encoding shows as two glyphs.
std::string utf16_hex(std::string_view text) {
    std::string out;
    for (char16_t unit : pdf::utf8_to_utf16(text)) out += fmt::format("{:04X}", static_cast<unsigned>(unit));
    return out;
}

}  // namespace kavrin_core::ocr
