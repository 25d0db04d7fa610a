// The package reader and rewriter, and the part plans of each family.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstring>

#include "core/doc_translate/format.h"
#include "core/doc_translate/package.h"
#include "tests/core/doc_translate/packages.h"

namespace kavrin_core::doc_translate {
namespace {

using namespace doc_translate_test;
using package::Package;
using package::Relationship;
using package::Replacements;

// Wraps relationship rows in the root element with the namespace that relationship parts use.
std::string rels(std::string_view rows) {
    return fmt::format(R"(<?xml version="1.0"?><Relationships xmlns="{}">{}</Relationships>)", PR_NS, rows);
}

// For packages that are expected to open; a refusal is recorded as a test failure together with
// its message.
Package open(const std::string& bytes) {
    auto p = Package::open(as_bytes(bytes));
    EXPECT_TRUE(p) << p.error().display();
    return std::move(*p);
}

// Sets a little-endian 32-bit field in every central directory record.
void patch_central(std::string& zip, size_t field, uint32_t value) {
    // Finds each record by its four-byte signature and writes the value at the given offset from
    // the start of that record. Local headers have another signature and stay unchanged.
    for (size_t at = zip.find("PK\x01\x02"); at != std::string::npos; at = zip.find("PK\x01\x02", at + 4)) {
        std::memcpy(zip.data() + at + field, &value, 4);
    }
}

TEST(Package, RelationshipsResolvedFromTheirPart) {
    // Targets are resolved from the folder of the owning part, here word/. A leading slash starts
    // at the package root, empty and "." segments vanish, and ".." goes up but stops at the root,
    // so ../../../z.xml ends as z.xml.
    const std::string bytes = make_zip({
        {"word/document.xml", "<x/>"},
        {"word/_rels/document.xml.rels",
         rels(R"(<Relationship Id="r1" Type="http://x/relationships/header" Target="header1.xml"/>)"
              R"(<Relationship Id="r2" Type="t/customXml" Target="../customXml/item1.xml"/>)"
              R"(<Relationship Id="r3" Type="styles" Target="/word/styles.xml"/>)"
              R"(<Relationship Id="r4" Type="a/image" Target="media//./image1.png"/>)"
              R"(<Relationship Id="r5" Type="a/hyperlink" Target="http://example.org" TargetMode="External"/>)"
              R"(<Relationship Id="r6" Type="a/hyperlink" Target="x.xml" TargetMode="external"/>)"
              R"(<Relationship Id="r7" Type="a/none"/><Relationship Type="a/b" Target="y"/>)"
              R"(<Relationship Id="r8" Type="a/up" Target="../../../z.xml"/>)")},
    });
    Package p = open(bytes);
    auto got = p.relationships("word/document.xml");
    ASSERT_TRUE(got) << got.error().display();
    // The kind is the text after the last slash of the type, or the whole type if it has none. r5
    // is dropped as external, but r6 stays because the mode is compared with its exact case. Rows
    // without a target or without an id are dropped.
    EXPECT_EQ(*got, (std::vector<Relationship>{{"r1", "header", "word/header1.xml"},
                                               {"r2", "customXml", "customXml/item1.xml"},
                                               {"r3", "styles", "word/styles.xml"},
                                               {"r4", "image", "word/media/image1.png"},
                                               {"r6", "hyperlink", "word/x.xml"},
                                               {"r8", "up", "z.xml"}}));
    // The empty name stands for the package itself. It has no relationship entry here, which gives
    // an empty list and not an error.
    auto root = p.relationships("");
    ASSERT_TRUE(root);
    EXPECT_TRUE(root->empty());
    EXPECT_EQ(package::relationships_part("content.xml"), "_rels/content.xml.rels");
    EXPECT_EQ(package::relationships_part(""), "_rels/.rels");

    // Entry names are matched with their exact case. An entry that is not there is a successful
    // read with no value, so callers have to check both levels.
    auto missing = p.read("Word/document.xml");
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->has_value());
}

TEST(Package, SignatureEntries) {
    struct Case {
        std::string entry;
        bool is_signed;
    };
    // An entry inside the _xmlsignatures folder marks a package as signed, but an entry with just
    // that name does not. In META-INF the file name decides, so the ordinary manifest does not
    // count.
    for (const Case& c : std::initializer_list<Case>{{"_xmlsignatures/sig1.xml", true},
                                                      {"_xmlsignatures", false},
                                                      {"META-INF/manifest.xml", false},
                                                      {"META-INF/documentsignatures.xml", true},
                                                      {"META-INF/macrosignatures.xml", true}}) {
        EXPECT_EQ(open(make_zip({{"a.xml", "<a/>"}, {c.entry, "<s/>"}})).is_signed(), c.is_signed) << c.entry;
    }
}

TEST(Package, RewriteKeepsEntriesOrderAndForm) {
    // The third value asks for an entry stored without compression, the fourth sets its time. The
    // times are even because ZIP keeps them in steps of two seconds, and an odd one would not come
    // back unchanged.
    const std::string bytes = make_zip({
        {"mimetype", "application/vnd.oasis.opendocument.text", true, 1600000000},
        {"content.xml", "<content>old</content>", false, 1600000002},
        {"stored.xml", "<stored>old</stored>", true, 1600000004},
        {"META-INF/manifest.xml", "<manifest/>", false, 1600000006},
    });
    Package p = open(bytes);
    auto old = p.read("content.xml");
    // The rewrite consumes the package, hence the move. A replacement for a name that the package
    // lacks is ignored, not added, so four entries remain.
    auto out = std::move(p).rewrite({{"content.xml", "<content>new</content>"},
                          {"stored.xml", "<stored>new and longer</stored>"},
                          {"not-there.xml", "<x/>"}});
    ASSERT_TRUE(out) << out.error().display();
    std::string rewritten(out->begin(), out->end());
    auto before = raw_entries(bytes);
    auto after = raw_entries(rewritten);
    ASSERT_EQ(after.size(), 4u);
    // Replaced entries too must keep their place, name, compression method, time and attributes.
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(before[i].name);
        EXPECT_EQ(after[i].name, before[i].name);
        EXPECT_EQ(after[i].method, before[i].method);
        EXPECT_EQ(after[i].mtime, before[i].mtime);
        EXPECT_EQ(after[i].attributes, before[i].attributes);
    }
    // Entries without a replacement must be carried over unchanged, down to their compressed
    // bytes.
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[3], before[3]);
    // This entry was stored uncompressed and must stay so, which makes its raw bytes equal to the
    // new text.
    EXPECT_EQ(after[2].compressed, "<stored>new and longer</stored>");
    Package again = open(rewritten);
    EXPECT_EQ(*again.read("content.xml"), std::optional<std::string>("<content>new</content>"));
    // Reading before the rewrite did not stage anything.
    EXPECT_EQ(*old, std::optional<std::string>("<content>old</content>"));
}

TEST(Package, DamagedAndOversizedPackagesFail) {
    // Takes the expected detail of the message. An empty detail is found in any text, so such a
    // call checks only the error type and the prefix.
    auto expect_error = [](Result<std::optional<std::string>> got, std::string_view detail) {
        ASSERT_FALSE(got);
        EXPECT_TRUE(got.error().is<error::Conversion>());
        EXPECT_TRUE(got.error().display().starts_with("conversion error: document package: "))
            << got.error().display();
        EXPECT_NE(got.error().display().find(detail), std::string::npos) << got.error().display();
    };
    auto not_zip = Package::open(as_bytes(std::string("just text")));
    ASSERT_FALSE(not_zip);
    EXPECT_TRUE(not_zip.error().display().starts_with("conversion error: document package: "));

    // The entry is stored uncompressed, so its text can be found and altered in the raw bytes. One
    // changed letter no longer fits the recorded checksum.
    std::string crc = make_zip({{"a.xml", "<a>hello</a>", true}});
    crc[crc.find("hello")] = 'j';
    // Opening still succeeds, because the content is checked only when the entry is read.
    Package damaged = open(crc);
    expect_error(damaged.read("a.xml"), "");

    // An entry that claims to inflate past the part limit is not inflated.
    std::string bomb = make_zip({{"a.xml", std::string(1000, 'a')}});
    // Offset 24 of a central directory record is the uncompressed size. The entry holds 1000 bytes
    // but now claims 600 MiB: over the 512 MiB limit for a part, yet under the 2 GiB limit for a
    // package, so only the read fails.
    patch_central(bomb, 24, 600u << 20);
    Package big = open(bomb);
    expect_error(big.read("a.xml"), "512 MiB");

    // Parts adding up past the package limit refuse to open.
    std::string many = make_zip({{"a.xml", "<a/>"}, {"b.xml", "<b/>"}, {"c.xml", "<c/>"}});
    // 0xF0000000 is 3.75 GiB, so the three entries claim 11.25 GiB together. This total is checked
    // on opening, before a part is read.
    patch_central(many, 24, 0xF0000000u);
    auto too_much = Package::open(as_bytes(many));
    ASSERT_FALSE(too_much);
    EXPECT_NE(too_much.error().display().find("2 GiB"), std::string::npos) << too_much.error().display();
}

TEST(Package, RewriteRefusesAnEntryNameThatOccursTwice) {
    // Two entries of one name: a reader takes either, so writing the
    // translation into one of them could leave the other one shown.
    std::string twice = make_zip({{"a.xml", "<a>one</a>"}, {"b.xml", "<a>two</a>"}});
    // Renames the second entry inside the finished bytes, in its local header and in the central
    // directory. The new name has the same length, so offsets and checksums stay valid.
    for (size_t at = twice.find("b.xml"); at != std::string::npos; at = twice.find("b.xml", at)) twice[at] = 'a';
    Package p = open(twice);
    // A repeated name does not stop the package from opening; both entries are listed, and it is
    // the rewrite that refuses.
    ASSERT_EQ(p.entries(), (std::vector<std::string>{"a.xml", "a.xml"}));
    // The refusal must come even when there is nothing to replace, so it does not depend on which
    // entries are changed.
    for (const Replacements& replacements : {Replacements{}, Replacements{{"a.xml", "<a>new</a>"}}}) {
        // Each round opens the package anew, because the rewrite consumes it.
        auto again = open(twice);
        auto out = std::move(again).rewrite(replacements);
        ASSERT_FALSE(out);
        EXPECT_EQ(out.error().display(), "conversion error: document package: entry a.xml occurs twice");
    }
}

TEST(Format, ExtensionsAndPartNumbers) {
    using format::DocFormat;
    struct Case {
        std::string_view extension;
        std::optional<DocFormat> want;
    };
    // Extensions are matched without regard to case, and templates and slide shows belong to the
    // same family as the plain documents. The older binary formats, RTF and ODF drawings have no
    // family.
    for (const Case& c : std::initializer_list<Case>{{"DOCX", DocFormat::Word}, {"Docx", DocFormat::Word},
                                                      {"ppsm", DocFormat::Presentation}, {"xltm", DocFormat::Spreadsheet},
                                                      {"ots", DocFormat::OpenDocument}, {"doc", std::nullopt},
                                                      {"xls", std::nullopt}, {"rtf", std::nullopt},
                                                      {"odg", std::nullopt}, {"", std::nullopt}}) {
        EXPECT_EQ(format::from_extension(c.extension), c.want) << c.extension;
    }
    // A name that is only a dot and letters has no extension, and the dot in the folder b.c below
    // must not be taken for one.
    EXPECT_EQ(format::from_path("/a/.docx"), std::nullopt);
    EXPECT_EQ(format::from_path("/a/report"), std::nullopt);
    EXPECT_EQ(format::from_path("/a/b.c/report.ODT"), DocFormat::OpenDocument);

    // The number is the run of digits just before the extension. A name without digits gives 0,
    // and so does a number too large to hold.
    EXPECT_EQ(format::part_number("word/header3.xml"), 3u);
    EXPECT_EQ(format::part_number("ppt/slides/slide12.xml"), 12u);
    EXPECT_EQ(format::part_number("word/footnotes.xml"), 0u);
    EXPECT_EQ(format::part_number("x99999999999999999999999.xml"), 0u);
    // Only targets of the requested kind are kept, sorted by their number and without repeats.
    // Sorting by text would put slide10 before slide9; intro has no number, counts as 0 and comes
    // first.
    std::vector<Relationship> r{{"1", "slide", "s/slide10.xml"}, {"2", "slide", "s/slide9.xml"},
                                {"3", "slide", "s/intro.xml"},   {"4", "other", "s/slide1.xml"},
                                {"5", "slide", "s/slide9.xml"}};
    EXPECT_EQ(format::targets_of(r, "slide"),
              (std::vector<std::string>{"s/intro.xml", "s/slide9.xml", "s/slide10.xml"}));
}

constexpr std::string_view P_NS = "http://schemas.openxmlformats.org/presentationml/2006/main";
constexpr std::string_view S_NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// Builds the package's own relationships with a single row naming the main part, which is where
// planning starts.
std::string root_rels(std::string_view main) {
    return rels(fmt::format(R"(<Relationship Id="rId1" Type="{}/officeDocument" Target="{}"/>)", R_NS, main));
}

// Reduces each plan to its part name and section, in plan order. A plan that fails is recorded as
// a test failure and returns an empty list.
std::vector<std::pair<std::string, locate::Section>> planned(const std::string& bytes, format::DocFormat f) {
    Package p = open(bytes);
    auto plans = format::plan(p, f);
    EXPECT_TRUE(plans) << plans.error().display();
    std::vector<std::pair<std::string, locate::Section>> out;
    if (plans)
        for (const auto& plan : *plans) out.emplace_back(plan.part, plan.locator.section);
    return out;
}

TEST(Format, PresentationSlidesInListOrderWithNotes) {
    // The slide list names rId3, rId2 and rId9, and neither the ids nor the file names follow that
    // order. The slide parts themselves are not in the package, so planning works from the
    // relationships alone.
    const std::string bytes = make_zip({
        {"_rels/.rels", root_rels("ppt/presentation.xml")},
        {"ppt/presentation.xml",
         fmt::format(R"(<p:presentation xmlns:p="{}" xmlns:r="{}"><p:sldIdLst><p:sldId id="257" r:id="rId3"/><p:sldId id="256" r:id="rId2"/><p:sldId id="258" r:id="rId9"/></p:sldIdLst></p:presentation>)",
                     P_NS, R_NS)},
        {"ppt/_rels/presentation.xml.rels",
         rels(fmt::format(R"(<Relationship Id="rId2" Type="{0}/slide" Target="slides/slide1.xml"/><Relationship Id="rId3" Type="{0}/slide" Target="slides/slide3.xml"/>)",
                          R_NS))},
        {"ppt/slides/_rels/slide3.xml.rels",
         rels(fmt::format(R"(<Relationship Id="rId1" Type="{}/notesSlide" Target="../notesSlides/notesSlide7.xml"/>)", R_NS))},
    });
    using locate::Section;
    // The list order gives the numbers, so slide3.xml is slide 1. Its notes come right after it
    // with the same number. rId9 has no relationship and is left out, and slide1.xml has no
    // relationship part, so it has no notes.
    EXPECT_EQ(planned(bytes, format::DocFormat::Presentation),
              (std::vector<std::pair<std::string, Section>>{{"ppt/slides/slide3.xml", Section::slide(1)},
                                                            {"ppt/notesSlides/notesSlide7.xml", Section::notes(1)},
                                                            {"ppt/slides/slide1.xml", Section::slide(2)}}));
}

TEST(Format, SpreadsheetWorksheetsAndSharedStringCells) {
    // Puts the cells in row 3. Cells with their own reference, such as A2, must keep it although
    // it disagrees with the row.
    auto sheet = [](std::string_view cells) {
        return fmt::format(R"(<worksheet xmlns="{}"><sheetData><row r="3">{}</row></sheetData></worksheet>)", S_NS, cells);
    };
    const std::string bytes = make_zip({
        {"_rels/.rels", root_rels("xl/workbook.xml")},
        {"xl/workbook.xml",
         fmt::format(R"(<workbook xmlns="{}" xmlns:r="{}"><sheets><sheet name="Sheet1" r:id="rId1"/><sheet name="Chart" r:id="rId2"/><sheet name="Sheet2" r:id="rId3"/></sheets></workbook>)",
                     S_NS, R_NS)},
        {"xl/_rels/workbook.xml.rels",
         rels(fmt::format(R"(<Relationship Id="rId1" Type="{0}/worksheet" Target="worksheets/sheet1.xml"/>)"
                          R"(<Relationship Id="rId2" Type="{0}/chartsheet" Target="chartsheets/sheet1.xml"/>)"
                          R"(<Relationship Id="rId3" Type="{0}/worksheet" Target="worksheets/sheet2.xml"/>)"
                          R"(<Relationship Id="rId4" Type="{0}/sharedStrings" Target="sharedStrings.xml"/>)",
                          R_NS))},
        {"xl/worksheets/sheet1.xml", sheet(R"(<c r="B3"><v>4</v></c><c r="C3" t="s"><v> 4 </v></c><c t="s"><v>x</v></c>)")},
        {"xl/worksheets/sheet2.xml", sheet(R"(<c r="A1" t="s"><v>4</v></c><c r="A2" t="s"><v>+1</v></c>)")},
    });
    using locate::Section;
    // Shared strings come first, then the worksheets in workbook order; the chart sheet is skipped
    // by its relationship type. The section stays at the body for all of them, since worksheets
    // are told apart by the sheet name in the locator.
    EXPECT_EQ(planned(bytes, format::DocFormat::Spreadsheet),
              (std::vector<std::pair<std::string, Section>>{{"xl/sharedStrings.xml", Section::body()},
                                                            {"xl/worksheets/sheet1.xml", Section::body()},
                                                            {"xl/worksheets/sheet2.xml", Section::body()}}));
    Package p = open(bytes);
    auto plans = format::plan(p, format::DocFormat::Spreadsheet);
    ASSERT_TRUE(plans);
    // String 4 is used in both sheets and belongs to its first use, Sheet1 C3. Spaces around an
    // index and a leading plus are accepted, so " 4 " is 4 and +1 is 1. B3 holds a plain number
    // because it lacks the shared string type, and x is not an index.
    EXPECT_EQ((*plans)[0].locator.cells,
              (locate::SharedStringCells{{4, {"Sheet1", "C3"}}, {1, {"Sheet2", "A2"}}}));
    EXPECT_EQ((*plans)[2].locator.sheet, "Sheet2");

    // This package opens, as it is a valid ZIP file, but it has no relationship naming a main
    // part, so the error comes from planning.
    auto no_main = Package::open(as_bytes(std::string(make_zip({{"a.xml", "<a/>"}}))));
    ASSERT_TRUE(no_main);
    auto fails = format::plan(*no_main, format::DocFormat::Word);
    ASSERT_FALSE(fails);
    EXPECT_EQ(fails.error().display(), "conversion error: document package has no main part");
}

}  // namespace
}  // namespace kavrin_core::doc_translate
