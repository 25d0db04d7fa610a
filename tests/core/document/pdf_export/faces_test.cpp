/*
 * Checks how a set of faces turns font requests into loaded faces, what it then reports about
 * them, and how one face is cut out of a font collection. A catalog is built first and handed to
 * the set; `resolve` or `insert` then yields an index into `loaded()`, and the glyph, width,
 * covering and embedding calls take that index. Built-in faces are tested with an empty catalog,
 * while system faces come from installed font files, some patched byte by byte and written to a
 * temporary directory. The last tests join both halves: a collection face is embedded as its
 * cut-out copy, or replaced by a built-in face when the cut is refused.
 */
#include "core/document/pdf_export/faces.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "tests/core/document/pdf_export/sfnt.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace kavrin_core::document::pdf_export;
using kavrin_core::document::Symbol;
using kavrin_core::fonts::FaceStyle;
using kavrin_core::fonts::FontCatalog;
using kavrin_core::fonts::Generic;
using kavrin_core::fonts::SystemFace;
namespace sfnt = kavrin_test::sfnt;

// The tests read these files from disk, so both font packages have to be installed at these paths.
const std::string kNoto = "/usr/share/fonts/truetype/noto/";
const std::string kDejaVuSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

std::string family_of(const FaceSet& set, std::size_t index) { return set.loaded()[index].face.family; }

// A catalog whose only installed face is `file`, known by `family`.
FontCatalog one_face(const std::string& family, const std::string& file, std::uint32_t index = 0) {
    return FontCatalog({SystemFace{{family}, file, index, 400, 100, FaceStyle::Normal}});
}

TEST(FaceSet, ResolvesRequestsToFacesAndFallbacks) {
    const FontCatalog catalog = FontCatalog::empty();
    FaceSet set = FaceSet::make(catalog);

    // With neither a family nor a generic, the request lands on the built-in Sans face.
    const std::size_t plain = set.resolve(std::nullopt, std::nullopt, false, false);
    EXPECT_EQ(family_of(set, plain), "Noto Sans");
    ASSERT_EQ(set.loaded()[plain].fallbacks.size(), 1u);  // the Sans candidate is the face itself
    EXPECT_EQ(family_of(set, set.loaded()[plain].fallbacks[0]), "Noto Sans Mono");

    // An explicit generic outranks the one guessed from the name: "Georgia" alone leads to Serif
    // further down, but here Mono is asked for and wins.
    const std::size_t code = set.resolve(Symbol("Georgia"), Generic::Mono, true, false);
    EXPECT_EQ(family_of(set, code), "Noto Sans Mono");
    EXPECT_TRUE(set.loaded()[code].face.bold);
    // The expected lists fit two candidates, the built-in face of the request's generic and then
    // Mono, with the face itself left out. For a Mono request both are the face itself, so nothing
    // remains.
    EXPECT_TRUE(set.loaded()[code].fallbacks.empty());

    // Without a system face, a family falls to the built-in face of its guessed generic.
    const std::size_t serif = set.resolve(Symbol("Georgia"), std::nullopt, false, true);
    EXPECT_EQ(family_of(set, serif), "Noto Serif");
    ASSERT_EQ(set.loaded()[serif].fallbacks.size(), 1u);
    EXPECT_EQ(family_of(set, set.loaded()[serif].fallbacks[0]), "Noto Sans Mono");

    // Requests that differ only in the family share the face they land on.
    const std::size_t before = set.loaded().size();
    // Equal indices show that the landing face is looked up before anything is added, and the
    // unchanged size confirms that no fallback was loaded twice either.
    EXPECT_EQ(set.resolve(Symbol("Noto Sans"), std::nullopt, false, false), plain);
    EXPECT_EQ(set.resolve(Symbol("Some Unknown Face"), std::nullopt, false, false), plain);
    EXPECT_EQ(set.loaded().size(), before);
}

TEST(FaceSet, ReadsMetricsAndAdvancesOfBuiltInFaces) {
    const FontCatalog catalog = FontCatalog::empty();
    FaceSet set = FaceSet::make(catalog);
    const std::size_t sans = set.resolve(std::nullopt, std::nullopt, false, false);
    // Ascent and descent are fractions of the em, and descent is a positive distance below the
    // baseline.
    EXPECT_FLOAT_EQ(set.loaded()[sans].ascent, 1.069f);
    EXPECT_FLOAT_EQ(set.loaded()[sans].descent, 0.293f);

    const Glyph a = set.glyph(sans, U'A');
    EXPECT_TRUE(a.present);
    EXPECT_GT(a.advance, 0.3f);
    // Width is the sum of the advances times the size: two letters at size 10 give 2 * 10 = 20
    // advances. With an advance of 0.6 that would be 12.
    EXPECT_FLOAT_EQ(set.width(sans, "AA", 10.0f), a.advance * 20.0f);
    EXPECT_FLOAT_EQ(set.width(sans, "", 10.0f), 0.0f);

    // A character no face has stays in the run's face and counts with glyph 0.
    const Glyph missing = set.glyph(sans, U'\U0001F600');
    EXPECT_FALSE(missing.present);
    // Two different missing characters must measure the same, since both take the advance of glyph
    // 0.
    EXPECT_FLOAT_EQ(missing.advance, set.glyph(sans, U'\U0001F601').advance);
    EXPECT_GT(missing.advance, 0.0f);
    // When neither the face nor its fallbacks have the character, `covering` returns the index it
    // was given, so callers get a usable face even then.
    EXPECT_EQ(set.covering(sans, U'\U0001F600'), sans);
}

TEST(FaceSet, FallsBackForCharactersAFaceLacksButNeverForWhiteSpace) {
    const FontCatalog catalog = one_face("Noto Sans Armenian", kNoto + "NotoSansArmenian-Regular.ttf");
    FaceSet set = FaceSet::make(catalog);
    const std::size_t armenian = set.resolve(Symbol("Noto Sans Armenian"), std::nullopt, false, false);
    // Without the installed font the request would land on a built-in face and the checks below
    // would mean nothing, so the test stops here.
    ASSERT_EQ(family_of(set, armenian), "Noto Sans Armenian");
    ASSERT_FALSE(set.loaded()[armenian].face.built_in);
    const auto& fallbacks = set.loaded()[armenian].fallbacks;
    // Fatal on a mismatch, because the following lines index both entries.
    ASSERT_EQ(fallbacks.size(), 2u);
    EXPECT_EQ(family_of(set, fallbacks[0]), "Noto Sans");
    EXPECT_EQ(family_of(set, fallbacks[1]), "Noto Sans Mono");

    EXPECT_EQ(set.covering(armenian, U'Ա'), armenian);
    EXPECT_EQ(set.covering(armenian, U'Ж'), fallbacks[0]);
    EXPECT_EQ(set.covering(armenian, U'ʻ'), fallbacks[0]);
    // White space stays in the run's face without regard to the fallbacks, so a gap between two
    // words does not switch fonts.
    for (char32_t space : {U'\t', U' ', U'\u00A0', U'\u3000', U'\u2028'}) {
        SCOPED_TRACE(static_cast<int>(space));
        EXPECT_EQ(set.covering(armenian, space), armenian);
    }
}

TEST(FaceSet, InsertKeepsTheFirstFallbackListUnlessItWasEmpty) {
    const FontCatalog catalog = FontCatalog::empty();
    FaceSet set = FaceSet::make(catalog);
    const std::size_t serif = set.insert(kavrin_core::fonts::bundled(Generic::Serif, false, false), {});
    // The same face gives back its first index, and its empty list is filled with {7}. The later
    // {8, 9} is ignored because the list is no longer empty. The set holds a single face, so 7
    // names no entry: `insert` stores the list as given.
    EXPECT_EQ(set.insert(kavrin_core::fonts::bundled(Generic::Serif, false, false), {7}), serif);
    EXPECT_EQ(set.loaded()[serif].fallbacks, std::vector<std::size_t>{7});
    EXPECT_EQ(set.insert(kavrin_core::fonts::bundled(Generic::Serif, false, false), {8, 9}), serif);
    EXPECT_EQ(set.loaded()[serif].fallbacks, std::vector<std::size_t>{7});
    EXPECT_EQ(set.loaded().size(), 1u);
}

TEST(FaceSet, AFaceThatCannotBeParsedHasNoMetricsAndCoversNothing) {
    const FontCatalog catalog = FontCatalog::empty();
    FaceSet set = FaceSet::make(catalog);
    kavrin_core::fonts::Face junk;
    junk.family = "Junk";
    // Sixty-four equal bytes contain no font header, so parsing fails, yet `insert` still accepts
    // the face and returns an index.
    junk.data = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>(64, 0x41));
    const std::size_t index = set.insert(std::move(junk), {});
    EXPECT_EQ(set.loaded()[index].ascent, 0.0f);
    EXPECT_EQ(set.loaded()[index].descent, 0.0f);
    const Glyph g = set.glyph(index, U'A');
    EXPECT_FALSE(g.present);
    EXPECT_EQ(g.advance, 0.0f);
    // With an empty fallback list there is nowhere else to go, so the answer is the face itself
    // even though it has no glyphs.
    EXPECT_EQ(set.covering(index, U'A'), index);
}

// DejaVu Serif copied with its OS/2 table changed.
struct PatchedFont {
    kavrin_test::TempDir dir;
    // Must stay declared before the two offsets: members are initialised in declaration order, and
    // both offsets are found by searching these bytes.
    sfnt::Bytes bytes = sfnt::read(kDejaVuSerif);
    std::size_t os2 = sfnt::find(sfnt::tables(bytes), "OS/2")->offset;
    std::size_t hhea = sfnt::find(sfnt::tables(bytes), "hhea")->offset;

    // Saves the bytes as they are at the time of the call, so every patch has to be made first.
    // The returned path goes into the catalog, and the directory object has to outlive the reading
    // of the file.
    std::string write() const {
        return dir.write("face.ttf", std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
};

TEST(FaceSet, EmbeddingPermissionDecidesBetweenTheSystemFaceAndTheBuiltInOne) {
    struct Case {
        std::uint16_t version, fs_type;
        bool kept;
    };
    // The bits are weighed by table version. In version 2, the value 2 alone refuses, but 6 (2 +
    // 4) and 10 (2 + 8) are kept because a more permissive bit is also set. The value 1 refuses in
    // version 2 and is kept in version 4. In 0x0302 the higher bits do not lift the refusal of the
    // 2.
    for (const Case& c : std::initializer_list<Case>{
             {4, 0, true}, {4, 2, false}, {4, 1, true}, {4, 4, true}, {4, 0x0302, false}, {3, 8, true},
             {2, 2, false}, {2, 1, false}, {2, 6, true}, {2, 10, true}, {0, 0, true}}) {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " fsType " << c.fs_type);
        PatchedFont font;
        // The version is the first field of the OS/2 table, and fsType lies 8 bytes in.
        sfnt::put16(font.bytes, font.os2, c.version);
        sfnt::put16(font.bytes, font.os2 + 8, c.fs_type);
        const FontCatalog catalog = one_face("Georgia", font.write());
        FaceSet set = FaceSet::make(catalog);
        const std::size_t index = set.resolve(Symbol("Georgia"), std::nullopt, false, false);
        // The file is DejaVu Serif, but a loaded system face reports its catalog name, so the
        // family tells which of the two was taken. A refused "Georgia" falls to Serif, its guessed
        // generic.
        EXPECT_EQ(family_of(set, index), c.kept ? "Georgia" : "Noto Serif");
        EXPECT_EQ(set.loaded()[index].face.built_in, !c.kept);
    }
}

TEST(FaceSet, AscentAndDescentComeFromHheaOrOs2) {
    struct Case {
        std::string_view name;
        bool typo_flag;
        bool zero_hhea;
        bool zero_typo;
        float ascent, descent;  // font units of a 2048 em
    };
    // The rows walk the order of precedence: hhea normally, the typo values if the flag is set or
    // hhea is zero, and the usWin values once both are zero.
    for (const Case& c : std::initializer_list<Case>{{"hhea", false, false, false, 1901, 483},
                                                      {"typo metrics flag", true, false, false, 1556, 492},
                                                      {"hhea zero", false, true, false, 1556, 492},
                                                      {"hhea and typo zero", false, true, true, 1901, 483}}) {
        SCOPED_TRACE(c.name);
        PatchedFont font;
        // The typo metrics flag is defined from OS/2 version 4 on, so the version is raised before
        // the flag is set.
        sfnt::put16(font.bytes, font.os2, 4);
        // Bit 7 of fsSelection asks for the typo metrics. It is added with OR to keep the style
        // bits already there.
        if (c.typo_flag) sfnt::put16(font.bytes, font.os2 + 62, sfnt::be16(font.bytes, font.os2 + 62) | 0x80);
        // Ascender and descender are adjacent 16-bit fields, so one 32-bit zero clears both. The
        // same holds for the typo pair below.
        if (c.zero_hhea) sfnt::put32(font.bytes, font.hhea + 4, 0);
        if (c.zero_typo) sfnt::put32(font.bytes, font.os2 + 68, 0);
        // usWin values, the last resort, set apart from hhea to show which one is used.
        if (c.zero_typo) {
            sfnt::put16(font.bytes, font.os2 + 74, 1901);
            sfnt::put16(font.bytes, font.os2 + 76, 483);
        }
        const FontCatalog catalog = one_face("Georgia", font.write());
        FaceSet set = FaceSet::make(catalog);
        const std::size_t index = set.resolve(Symbol("Georgia"), std::nullopt, false, false);
        ASSERT_EQ(family_of(set, index), "Georgia");
        // Font units become em fractions: 1901 / 2048 is about 0.928, and 1556 / 2048 about 0.760.
        EXPECT_FLOAT_EQ(set.loaded()[index].ascent, c.ascent / 2048.0f);
        EXPECT_FLOAT_EQ(set.loaded()[index].descent, c.descent / 2048.0f);
    }
}

TEST(Standalone, CutsOneFaceOutOfACollection) {
    const sfnt::Bytes sans = sfnt::read(kNoto + "NotoSans-Regular.ttf");
    const sfnt::Bytes mono = sfnt::read(kNoto + "NotoSansMono-Regular.ttf");
    const sfnt::Bytes ttc = sfnt::collection({sans, mono});

    const auto cut = faces::standalone(ttc, 1);
    ASSERT_TRUE(cut);
    const auto original = sfnt::tables(mono);
    const auto records = sfnt::tables(*cut);
    ASSERT_EQ(records.size(), original.size());
    EXPECT_TRUE(std::equal(cut->begin(), cut->begin() + 12, mono.begin()));  // header copied unchanged
    // Tables start right after the 12-byte header and the 16-byte records; ten tables would put
    // the first at 172.
    std::uint32_t expect = static_cast<std::uint32_t>(12 + 16 * records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(records[i].tag);
        EXPECT_EQ(records[i].tag, original[i].tag);
        // The table bytes are copied unchanged, so their checksums carry over, while the offsets
        // are laid out anew.
        EXPECT_EQ(records[i].checksum, original[i].checksum);
        EXPECT_EQ(records[i].length, original[i].length);
        EXPECT_EQ(records[i].offset, expect);
        EXPECT_TRUE(std::equal(mono.begin() + original[i].offset, mono.begin() + original[i].offset + original[i].length,
                               cut->begin() + records[i].offset));
        // Each table is padded to a multiple of four: a length of 5 takes 8 bytes, a length of 8
        // stays 8. The last one is padded too, as the size check after the loop requires.
        expect += (records[i].length + 3) & ~3u;
    }
    EXPECT_EQ(cut->size(), expect);

    // The cut-out face is a font of its own.
    FT_Library lib;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    FT_Face face;
    // FreeType does not copy a memory font, so `cut` has to live until the face is released. The
    // index is 0 because the result holds a single face.
    ASSERT_EQ(FT_New_Memory_Face(lib, cut->data(), static_cast<FT_Long>(cut->size()), 0, &face), 0);
    EXPECT_STREQ(face->family_name, "Noto Sans Mono");
    FT_Done_Face(face);
    FT_Done_FreeType(lib);

    // A system face inside a collection is embedded as its own file.
    kavrin_test::TempDir dir;
    const FontCatalog catalog = one_face("Monospaced Pair", dir.write("pair.ttc", std::string(ttc.begin(), ttc.end())), 1);
    FaceSet set = FaceSet::make(catalog);
    const std::size_t index = set.resolve(Symbol("Monospaced Pair"), std::nullopt, false, false);
    ASSERT_EQ(family_of(set, index), "Monospaced Pair");
    EXPECT_EQ(set.embedding(index), cut);
}

TEST(Standalone, RefusesCollectionsWhoseBoundsLieOutsideTheData) {
    const sfnt::Bytes sans = sfnt::read(kNoto + "NotoSans-Regular.ttf");
    const sfnt::Bytes ttc = sfnt::collection({sans});
    // The collection header stores the offset of the first face's directory at byte 12, and that
    // directory's table records begin 12 bytes further on.
    const std::size_t dir = sfnt::be32(ttc, 12);
    const std::size_t first = dir + 12;

    struct Case {
        std::string_view name;
        std::function<void(sfnt::Bytes&)> damage;
        // Comes last with a default, so cases that only damage the bytes can leave it out.
        std::uint32_t index = 0;
    };
    // The offset entry of a face lies at 12 + 4 * index. An index of size / 4 therefore points
    // past the end, and 0x40000000 times 4 is 2^32, which in 32-bit arithmetic would wrap back to
    // the entry of face 0.
    const std::vector<Case> cases{
        {"face index whose offset lies past the end", [](sfnt::Bytes&) {}, static_cast<std::uint32_t>(ttc.size() / 4)},
        {"face index whose offset would wrap in 32 bits", [](sfnt::Bytes&) {}, 0x40000000},
        {"directory past the end", [&](sfnt::Bytes& b) { sfnt::put32(b, 12, static_cast<std::uint32_t>(b.size() - 4)); }},
        {"records past the end", [&](sfnt::Bytes& b) { sfnt::put16(b, dir + 4, 0xFFFF); }},
        {"table past the end", [&](sfnt::Bytes& b) { sfnt::put32(b, first + 12, static_cast<std::uint32_t>(b.size())); }},
        {"offset plus length wraps", [&](sfnt::Bytes& b) {
             // In 32 bits 0xFFFFFFF0 + 0x20 is 0x10, which would look like an end inside the data,
             // so the sum must not be allowed to wrap.
             sfnt::put32(b, first + 8, 0xFFFFFFF0u);
             sfnt::put32(b, first + 12, 0x20u);
         }},
        {"truncated", [](sfnt::Bytes& b) { b.resize(b.size() / 2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case damages a fresh copy, so no damage carries over to the next.
        sfnt::Bytes bytes = ttc;
        c.damage(bytes);
        EXPECT_FALSE(faces::standalone(bytes, c.index));
    }
    // The undamaged collection is accepted, which shows that the refusals above come from the
    // damage or the index.
    EXPECT_TRUE(faces::standalone(ttc, 0));
    EXPECT_EQ(faces::standalone({}, 0), std::vector<std::uint8_t>{});
    EXPECT_EQ(faces::standalone(sans, 3), sans);  // a single font is copied whole
    const std::vector<std::uint8_t> tag{'t', 't', 'c', 'f'};
    EXPECT_EQ(faces::standalone(tag, 0), tag);  // too short to be a collection
}

TEST(FaceSet, ACollectionFaceThatCannotBeCutOutGivesWayToTheBuiltInFace) {
    const sfnt::Bytes sans = sfnt::read(kNoto + "NotoSans-Regular.ttf");
    sfnt::Bytes ttc = sfnt::collection({sans});
    // A table record FreeType never reads points past the end: the face opens, but cannot be cut out.
    const std::size_t dir = sfnt::be32(ttc, 12);
    const auto records = sfnt::tables(ttc, dir);
    std::size_t victim = 0;
    for (std::size_t i = 0; i < records.size(); ++i)
        if (records[i].tag == "DSIG" || records[i].tag == "GDEF" || records[i].tag == "GPOS") victim = i;
    // If none of the three tags is found, `victim` stays 0 and this comparison fails, so the first
    // table is never the one damaged.
    ASSERT_NE(records[victim].tag, records[0].tag);
    // Byte 12 of a 16-byte record is the table length, and this one reaches far beyond the end of
    // the data.
    sfnt::put32(ttc, dir + 12 + 16 * victim + 12, 0x7FFFFFFF);
    // Makes sure the cut really is refused, otherwise the fallback below would prove nothing.
    ASSERT_FALSE(faces::standalone(ttc, 0));

    kavrin_test::TempDir tmp;
    const FontCatalog catalog = one_face("Courier Broken", tmp.write("broken.ttc", std::string(ttc.begin(), ttc.end())));
    FaceSet set = FaceSet::make(catalog);
    const std::size_t index = set.resolve(Symbol("Courier Broken"), std::nullopt, false, false);
    EXPECT_EQ(family_of(set, index), "Noto Sans Mono");  // "courier" guesses Mono
}

}  // namespace
