/*
 * Checks the invisible text layer's embedded font and its companion text encoders without writing
 * a PDF. The TrueType bytes are first verified by hand, table by table, then loaded through
 * FreeType to show that a real font parser sees the same box glyph. The character map and the
 * UTF-16 hex writer are compared with exact text, so a change to either output, even in spacing,
 * must be matched here.
 */
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <fmt/format.h>

#include "core/ocr/text_layer_font.h"

namespace kavrin_core::ocr {
namespace {

// Big-endian read; the caller keeps at + 3 inside the vector, since the index is unchecked.
// Widening before the shift keeps a byte of 0x80 or more out of the sign bit of an int.
std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

TEST(TextLayerTrueType, DirectoryAndChecksums) {
    const std::vector<std::uint8_t> font = text_layer_truetype();
    ASSERT_EQ(font.size(), 332u);
    // Version 1.0, then 7 tables with the search fields derived from that: 4 is the largest power
    // of two within 7, so 4 * 16 = 0x40, log2(4) = 2, and 7 * 16 - 64 = 0x30.
    EXPECT_EQ(std::vector<std::uint8_t>(font.begin(), font.begin() + 12),
              (std::vector<std::uint8_t>{0, 1, 0, 0, 0, 7, 0, 0x40, 0, 2, 0, 0x30}));
    struct Record {
        const char* tag;
        std::uint32_t offset, length, checksum;
    };
    // Tables start after the 12-byte header and seven 16-byte records, at 124, and each is padded
    // to four bytes: head ends at 160 + 54 = 214, so hhea starts at 216.
    const Record want[] = {{"glyf", 124, 36, 0x04EA04EC}, {"head", 160, 54, 0x610A44C8},
                           {"hhea", 216, 36, 0x05DD01F7}, {"hmtx", 252, 8, 0x03E80000},
                           {"loca", 260, 6, 0x00120000},  {"maxp", 268, 32, 0x00040006},
                           {"post", 300, 32, 0x00030001}};
    for (std::size_t i = 0; i < 7; ++i) {
        const std::size_t at = 12 + 16 * i;
        SCOPED_TRACE(want[i].tag);
        EXPECT_EQ(std::string(font.begin() + static_cast<long>(at), font.begin() + static_cast<long>(at) + 4), want[i].tag);
        EXPECT_EQ(be32(font, at + 4), want[i].checksum);
        EXPECT_EQ(be32(font, at + 8), want[i].offset);
        EXPECT_EQ(be32(font, at + 12), want[i].length);
        // The checksum recomputed over the padded table.
        std::uint32_t sum = 0;
        // The length is rounded up to whole words, 54 to 56, and the sum wraps modulo 2^32 as the
        // format defines.
        for (std::uint32_t k = 0; k < (want[i].length + 3) / 4 * 4; k += 4) sum += be32(font, want[i].offset + k);
        EXPECT_EQ(sum, want[i].checksum);
    }
    EXPECT_EQ(text_layer_truetype(), font);
}

TEST(TextLayerTrueType, LoadsAsTwoGlyphsWithABoxGlyph) {
    const std::vector<std::uint8_t> font = text_layer_truetype();
    FT_Library lib = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    FT_Face face = nullptr;
    // FreeType reads from this memory without copying it, so the vector must outlive the face.
    ASSERT_EQ(FT_New_Memory_Face(lib, font.data(), static_cast<FT_Long>(font.size()), 0, &face), 0);
    EXPECT_EQ(face->num_glyphs, 2);
    EXPECT_EQ(face->units_per_EM, 1000);
    // Unscaled loading keeps font units, so no size has to be set.
    ASSERT_EQ(FT_Load_Glyph(face, 1, FT_LOAD_NO_SCALE), 0);
    FT_BBox box;
    FT_Outline_Get_CBox(&face->glyph->outline, &box);
    EXPECT_EQ(box.xMin, 0);
    EXPECT_EQ(box.yMin, 0);
    EXPECT_EQ(box.xMax, 500);
    EXPECT_EQ(box.yMax, 1000);
    EXPECT_EQ(face->glyph->metrics.horiAdvance, 500);
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
}

TEST(IdentityToUnicode, ThreeRangeBlocksOverEveryHighByte) {
    const std::string cmap = identity_to_unicode();
    EXPECT_EQ(cmap.size(), 5759u);
    EXPECT_TRUE(cmap.starts_with("/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"));
    EXPECT_TRUE(cmap.ends_with("endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n"));
    // Collects the number in front of each block: 100 + 100 + 56 = 256 ranges, one for each high
    // byte.
    std::vector<std::string> counts;
    for (std::size_t pos = cmap.find(" beginbfrange\n"); pos != std::string::npos;
         pos = cmap.find(" beginbfrange\n", pos + 1)) {
        std::size_t start = cmap.rfind('\n', pos) + 1;
        counts.push_back(cmap.substr(start, pos - start));
    }
    EXPECT_EQ(counts, (std::vector<std::string>{"100", "100", "56"}));
    EXPECT_NE(cmap.find("\n<0000> <00FF> <0000>\n"), std::string::npos);
    EXPECT_NE(cmap.find("\n<FF00> <FFFF> <FF00>\nendbfrange\n"), std::string::npos);
    // 0xC7 is 199, the last of the second hundred, so 0xC8 opens the third block.
    EXPECT_NE(cmap.find("\n<C700> <C7FF> <C700>\nendbfrange\n56 beginbfrange\n<C800>"), std::string::npos);
}

TEST(Utf16Hex, FourUpperCaseDigitsPerCodeUnit) {
    EXPECT_EQ(utf16_hex("A\u00E9"), "004100E9");
    // Surrogates: 0x10400 - 0x10000 = 0x400, whose upper ten bits give D800 + 1 and lower ten DC00
    // + 0.
    EXPECT_EQ(utf16_hex("\U00010400"), "D801DC00");
    EXPECT_EQ(utf16_hex("o\u02BBz "), "006F02BB007A0020");
    EXPECT_EQ(utf16_hex(""), "");
}

}  // namespace
}  // namespace kavrin_core::ocr
