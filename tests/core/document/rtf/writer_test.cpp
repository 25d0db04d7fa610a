/*
 * Checks the RTF writer in two ways: by comparing the text it writes, and by reading a save back
 * and comparing documents. The round trip passes through `read_back`, which saves, reads and then
 * normalises spacing with `laid`; the expected document must go through `laid` too, or the
 * program's own defaults would show up as differences. Other tests start from RTF source, read it,
 * save it and read it again, so the reader is under test along with the writer. Further cases
 * cover damaged pictures, notes that refer to themselves, embedded objects, style numbers at the
 * limit and the cost of a wide row.
 */
#include "core/document/rtf/rtf.h"

#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>

#include "core/document/metrics/metrics.h"
#include "tests/core/document/html/helpers.h"
#include "tests/support/bytes.h"
#include "tests/support/measure.h"
#include "tests/support/png.h"

using namespace doc_view;
namespace rtf = kavrin_core::document::rtf;

namespace {

std::string write(const Document& d) {
    Bytes b = rtf::write(d);
    return std::string(b.begin(), b.end());
}

// The body: what follows the section line, without the closing brace.
std::string body(const Document& d) {
    // The header holds `\sectd` before the body starts, so the body begins after the next newline.
    // The length leaves out one character at the end, the closing brace; for an empty document the
    // result is an empty string.
    std::string all = write(d);
    std::size_t at = all.find("\\sectd");
    at = all.find('\n', at) + 1;
    return all.substr(at, all.size() - at - 1);
}

// A document with each paragraph's spacing as it is laid out, given as the
// paragraph's own over RTF's defaults, and no cell room the reader gave: how a
// save should read back. A save writes the spacing a paragraph is laid out with,
// since RTF has none of the program's defaults.
void lay_spacing(std::vector<Paragraph>& ps) {
    for (Paragraph& p : ps) {
        ParagraphFormat& f = p.format;
        // All three measures are taken before any field is changed, because they are worked out
        // from the same format that the lines below overwrite.
        const float before = metrics::space_before(f), after = metrics::space_after(f);
        const metrics::LineRule rule = metrics::line_rule(f);
        // RTF's default space is 0, so a measured 0 is given as unset, and an explicit 0 and a
        // missing value compare equal.
        f.space_before = before > 0.0f ? std::optional(before) : std::nullopt;
        f.space_after = after > 0.0f ? std::optional(after) : std::nullopt;
        // A rule given as a measure is not a multiple, so it leaves the field unset, as does a
        // multiple of exactly 1, which is RTF's single spacing.
        f.line_spacing = !rule.measure && rule.multiple != 1.0f ? std::optional(rule.multiple) : std::nullopt;
        // The resolved values become RTF's defaults as well. Without this, two paragraphs with the
        // same own spacing would still differ by the defaults they were laid out with.
        f.resolved.edit().line_spacing = 1.0f;
        f.resolved.edit().space_before = f.resolved.edit().space_after = 0.0f;
    }
}

Document laid(Document d) {
    for (Block& block : d.blocks) {
        if (auto* p = std::get_if<Paragraph>(&block)) {
            // `lay_spacing` works on a list, so a paragraph standing alone as a block is moved
            // into a list of one and back again.
            std::vector<Paragraph> one{std::move(*p)};
            lay_spacing(one);
            *p = std::move(one.front());
        }
        if (auto* t = std::get_if<Table>(&block)) {
            for (Row& row : t->rows)
                for (Cell& cell : row.cells) lay_spacing(cell.paragraphs);
            t->look.inset_top = t->look.inset_bottom = t->look.inset_left = t->look.inset_right = std::nullopt;
        }
    }
    for (Note& note : d.notes) lay_spacing(note.paragraphs);
    lay_spacing(d.section.header_footer.header);
    lay_spacing(d.section.header_footer.footer);
    // The first page's header and footer are optional; an absent pair stays absent, so the
    // comparison still tells it from an empty one.
    if (d.section.first_page) {
        lay_spacing(d.section.first_page->header);
        lay_spacing(d.section.first_page->footer);
    }
    return d;
}

// The document read back from its save, laid as above.
Document read_back(const Document& d) {
    Bytes b = rtf::write(d);
    auto back = rtf::read(b);
    // An ASSERT can't be used in a function that returns a value. A failed read marks the test as
    // failed and gives an empty document, so the caller can carry on.
    EXPECT_TRUE(back);
    return back ? laid(std::move(*back)) : Document{};
}

}  // namespace

// An empty document pins the whole preamble. Fonts 0 to 2 and styles 0 to 6 are present even when
// nothing uses them, so numbers for a document's own fonts start at 3. Page sizes are in twips, a
// twentieth of a point: a margin of 1440 is 72 points. `\fs` counts half-points, so heading 1's 48
// is 24 points.
TEST(RtfWriter, WritesTheFixedHeader) {
    EXPECT_EQ(write(Document{}),
              "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n"
              "{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}{\\f1\\fnil\\fcharset2 Symbol;}{\\f2\\fmodern\\fcharset0 Courier New;}}\n"
              "{\\colortbl;}\n"
              "{\\stylesheet{\\s0 Normal;}{\\s1\\outlinelevel0\\b\\fs48 heading 1;}{\\s2\\outlinelevel1\\b\\fs36 heading 2;}"
              "{\\s3\\outlinelevel2\\b\\fs28 heading 3;}{\\s4\\b\\fs56 Title;}{\\s5\\i Quote;}{\\s6\\f2 Code;}}\n"
              "\\paperw11906\\paperh16838\\margl1440\\margr1440\\margt1440\\margb1440\n"
              "\\sectd\\headery708\\footery708\n}");
}

TEST(RtfWriter, EscapesTextAndWritesStyles) {
    EXPECT_EQ(body(Document::from_paragraphs({Paragraph::plain("a{b}\\c\td" + kBreak + "\x01\xC3\x9C\xE2\x82\xAC\xF0\x9F\x98\x80")})),
              "\\pard\\sa120\\sl276\\slmult1 a\\{b\\}\\\\c\\tab d\\line \\u220?\\u8364?\\u-10179?\\u-8704?\\par\n");
    RunStyle s;
    s.bold = s.italic = true;
    s.color = Rgb{1, 2, 3};
    // The same colour as the text, on purpose: both must share one entry of the colour table, so
    // `\cf1`, `\cb1` and `\highlight1` all point at it.
    s.highlight = Rgb{1, 2, 3};
    s.font = Symbol("Arial");
    Paragraph h = role("", Role::heading(2));
    h.runs = {styled("x", s)};
    std::string all = write(Document::from_paragraphs({h}));
    // A font named by a run gets an entry of its own, number 3, even though the fixed font 0 is
    // also called Arial.
    EXPECT_NE(all.find("{\\f3\\fnil\\fcharset0 Arial;}"), std::string::npos);
    EXPECT_NE(all.find("{\\colortbl;\\red1\\green2\\blue3;}"), std::string::npos);
    // Bold and italic for complex-script letters too (\ab, \ai), as word processors read them.
    EXPECT_NE(all.find("\\pard\\s2\\outlinelevel1\\sb240\\sa80\\sl276\\slmult1 {\\rtlch\\fcs1\\ab\\ai\\ltrch\\fcs0\\b\\i\\fs36\\f3\\cf1\\cb1\\highlight1 x}\\par"),
              std::string::npos)
        << all;
}

TEST(RtfWriter, NumbersListsWithOneCounterPerLevel) {
    Document d = Document::from_paragraphs({item("a", ListKind::Bullet, 0), item("b", ListKind::Bullet, 0),
                                            item("c", ListKind::Numbered, 0), Paragraph::plain("x"),
                                            item("d", ListKind::Numbered, 0)});
    std::string b = body(d);
    // Bullets take no number: "c" is the first numbered item, as the editor counts it.
    EXPECT_EQ(b.find("{\\pntext\\f0 3.\\tab}"), std::string::npos) << b;
    const auto one = b.find("{\\pntext\\f0 1.\\tab}");
    // If no "1." was found, `one` is npos and `one + 1` wraps to 0, so this search fails as well.
    // One check therefore covers both items: "c" starts at 1, and "d" starts at 1 again because
    // the plain paragraph "x" ended the list.
    EXPECT_NE(b.find("{\\pntext\\f0 1.\\tab}", one + 1), std::string::npos) << b;
    EXPECT_EQ(read_back(d).blocks, laid(d).blocks);
}

TEST(RtfWriter, RoundTripsWhatItKeeps) {
    RunStyle bold, link, mixed;
    bold.bold = true;
    link.link = Symbol("https://example.org/a b");
    mixed.italic = mixed.underline = mixed.strike = true;
    // 11.5 points is 23 half-points, a whole number in the unit `\fs` uses.
    mixed.size = 11.5f;
    mixed.color = Rgb{200, 0, 0};
    mixed.highlight = Rgb{255, 255, 0};
    mixed.font = Symbol("Noto Serif");
    mixed.vertical = VerticalAlign::Subscript;
    DocRun ins = DocRun::text_run("new");
    ins.change = Revision{Symbol("Ali"), RevisionKind::Insertion};
    DocRun del = DocRun::text_run("old");
    // A change with no author must come back with no author, not with an empty name.
    del.change = Revision{std::nullopt, RevisionKind::Deletion};
    DocRun anchor = DocRun::text_run(std::string(kObjectReplacement));
    // The run points at its comment by index, here the first of `d.comments`. `note_run(0)` and
    // `image_run(0)` below refer to `d.notes` and `d.images` in the same way.
    anchor.comment = 0;

    ParagraphFormat spaced;
    spaced.align = Align::Right;
    spaced.space_before = 6;
    // An explicit 0 differs from unset here, since the program's default space after a paragraph
    // is 6 points (`\sa120` in the escaping test). `laid` turns it into unset on both sides.
    spaced.space_after = 0;
    spaced.indent_left = 36;
    spaced.indent_right = 9;
    // A negative first line is a hanging indent: with the left indent of 36, the first line starts
    // at 18 points.
    spaced.first_line = -18;
    spaced.line_spacing = 1.5f;

    std::string png = kavrin_test::rgb_png(4, 2, [](std::uint32_t, std::uint32_t) { return kavrin_test::Rgb{1, 2, 3}; });
    Table t;
    // The first row's one cell spans both grid columns, so the two rows describe the same two
    // widths with different numbers of cells. The last cell holds an empty paragraph, which must
    // not vanish.
    t.rows = {Row{{Cell{{Paragraph::plain("wide")}, 2}}},
              Row{{Cell{{Paragraph::plain("a"), Paragraph::plain("b")}, 1}, Cell{{Paragraph{}}, 1}}}};
    t.widths = {100, 150};
    DocRun note = DocRun::note_run(0);

    Document d;
    d.images = {Image{Bytes(png.begin(), png.end()), "png", std::nullopt, 30, 15}};
    d.blocks = {role("Title", Role::Title{}),
                with_runs({styled("bold", bold), DocRun::text_run(" plain "), styled("mix", mixed), ins, del,
                           styled("link", link), note, DocRun::image_run(0), anchor,
                           DocRun::field_run(Field::NumPages)},
                          spaced),
                item("one", ListKind::Numbered, 0),
                item("two", ListKind::Bullet, 2),
                role("H3", Role::heading(3)),
                role("q", Role::Quote{}),
                role("code", Role::Code{}),
                t,
                PageBreak{},
                Rule{},
                Paragraph::plain("Ünïcödé ✓ 😀")};
    d.notes = {Note{{Paragraph::plain("note"), Paragraph::plain("second")}, std::nullopt}};
    d.comments = {Comment{"7", "Ann Lee", std::string("2024-03-05T14:07:00Z"), "said\nmore"}};
    d.section.header_footer.header = {Paragraph::plain("head")};
    d.section.header_footer.footer = {Paragraph::plain("foot")};
    d.section.first_page = HeaderFooter{{Paragraph::plain("first")}, {}};
    d.section.page.margins.left = 36;

    Document back = read_back(d);
    const Document want = laid(d);
    // The loop below indexes `back.blocks` by the expected count, so the test has to stop here
    // when the sizes differ.
    ASSERT_EQ(back.blocks.size(), want.blocks.size());
    for (std::size_t i = 0; i < want.blocks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(back.blocks[i], want.blocks[i]);
    }
    EXPECT_EQ(back.images, want.images);
    EXPECT_EQ(back.notes, want.notes);
    EXPECT_EQ(back.comments, want.comments);
    EXPECT_EQ(back.section, want.section);
    // The comparisons above show which part went wrong; this one also catches fields that none of
    // them covers.
    EXPECT_EQ(back, want);
}

// A paragraph's stops (their kinds and leaders, a bar's too) are saved with
// it, and the file's interval between default stops.
TEST(RtfWriter, KeepsEachParagraphsTabStops) {
    const std::string input =
        "{\\rtf1\\ansi\\deff0\\deftab567{\\fonttbl{\\f0 Times New Roman;}}"
        "\\pard\\tqr\\tldot\\tx9350 Chapter\\tab 12\\par"
        "\\pard\\tqc\\tx4680\\tqdec\\tlhyph\\tx6000\\tb7000\\tx8000 a\\tab b\\tab c\\par"
        "\\pard plain\\tab tab\\par}";
    auto first = rtf::read(kavrin_test::byte_view(input));
    ASSERT_TRUE(first);
    const std::string saved = write(*first);
    // The trailing space in the searched text ends the control word and shows that no other stop
    // follows it for this paragraph. A kind or leader applies to the next `\tx`, so the order of
    // the words matters as much as their presence.
    EXPECT_NE(saved.find("\\tqr\\tldot\\tx9350 "), std::string::npos) << saved;
    EXPECT_NE(saved.find("\\tqc\\tx4680\\tqdec\\tlhyph\\tx6000\\tb7000\\tx8000 "), std::string::npos) << saved;
    EXPECT_NE(saved.find("\\deftab567"), std::string::npos) << saved;
    auto again = rtf::read(kavrin_test::byte_view(saved));
    ASSERT_TRUE(again);
    // Both sides were read from RTF and carry RTF's defaults, so neither needs `laid`.
    EXPECT_EQ(again->blocks, first->blocks);
}

TEST(RtfWriter, RowsThatSkipGridColumnsStartAtTheirFirstCellsColumn) {
    Table t = Table::grid(2, 3);
    t.widths = {20.0f, 100.0f, 100.0f};
    // Two cells and one skipped column still make up the table's three grid columns.
    t.rows[1].cells = {Cell{{Paragraph::plain("b")}, 1}, Cell{{Paragraph::plain("c")}, 1}};
    t.rows[1].skip_before = 1;
    Document d;
    d.blocks = {t};
    const std::string out = body(d);
    // The edges stand at the cells' text, the gap's 108 twips inside the table's.
    EXPECT_NE(out.find("\\trowd\\trgaph108\\trleft108\\cellx508\\cellx2508\\cellx4508\n"), std::string::npos) << out;
    // The widths are 400, 2000 and 2000 twips. The first row starts at 108, so its edges fall at
    // 508, 2508 and 4508. This row skips the first column and starts at 108 + 400 = 508, leaving
    // the later edges in line with those above.
    EXPECT_NE(out.find("\\trowd\\trgaph108\\trleft508\\cellx2508\\cellx4508\n"), std::string::npos) << out;
}

// A file typed into and saved again keeps what it was read with.
TEST(RtfWriter, TextOfAStarredWordGroupSurvivesASave) {
    // `\*` usually opens a destination that a reader may ignore whole. Here it stands in the
    // middle of a group of formatted text, and the words after it must be kept.
    auto d = rtf::read(kavrin_test::byte_view(
        "{\\rtf1\\ansi{\\fonttbl{\\f2 Liberation Serif;}}{\\loch\\f2\\i0\\b0\\*\\cs7\\cf0 The quick brown fox}\\par}"));
    ASSERT_TRUE(d);
    std::get<Paragraph>(d->blocks.at(0)).runs.push_back(DocRun::text_run(" jumps"));
    EXPECT_EQ(outline(read_back(*d)), std::vector<std::string>{"The quick brown fox jumps"});
}

// Raw \bin bytes in an object hold braces, backslashes and bytes that are not UTF-8.
TEST(RtfWriter, BinaryObjectDataSurvivesWriteAndRead) {
    // The length is given because the data holds a zero byte, at which a plain C string would end.
    // The same 10 is the count after `\bin`, so the two must change together.
    const std::string data("{\xff}\\\x00\x80\\bin", 10);
    const std::string input = "{\\rtf1 before{\\object\\objemb{\\*\\objdata \\bin10 " + data +
                              "}{\\result caf\xe9}}after\\par next\\par}";
    auto first = rtf::read(kavrin_test::byte_view(input));
    ASSERT_TRUE(first);
    ASSERT_EQ(outline(*first), (std::vector<std::string>{"before" + kObject + "after", "next"}));
    const DocRun& object = std::get<Paragraph>(first->blocks.at(0)).runs.at(1);
    ASSERT_TRUE(object.native);
    const std::string& markup = object.native->markup;
    // Taken as unsigned, because a signed char of 0x80 or more would be negative and pass the
    // check.
    for (unsigned char c : markup) EXPECT_LT(c, 0x80) << markup;
    EXPECT_EQ(markup, "{\\object\\objemb{\\*\\objdata  7bff7d5c00805c62696e}{\\result caf\\'e9}}");

    Document second = read_back(*first);
    EXPECT_EQ(outline(second), outline(*first));
    const DocRun& again = std::get<Paragraph>(second.blocks.at(0)).runs.at(1);
    ASSERT_TRUE(again.native);
    EXPECT_EQ(again.native->markup, markup);
    // The 7 skips the word "objdata"; the 22 characters after it are two spaces and 20 hex digits,
    // two for each of the 10 data bytes.
    EXPECT_EQ(rtf::decode_hex(markup.substr(markup.find("objdata") + 7, 22)), Bytes(data.begin(), data.end()));
}

TEST(RtfWriter, ReencodesOtherPicturesAndStopsSelfReferringNotes) {
    // A 1 x 1 GIF.
    const std::uint8_t gif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0xFF,
                                0x00, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00,
                                0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
    Document d;
    d.images = {Image::from_data(Bytes(std::begin(gif), std::end(gif)), "gif"), Image{{1, 2}, "bmp", {}, 1, 1}};
    Paragraph p;
    p.runs = {DocRun::image_run(0), DocRun::image_run(1), DocRun::note_run(0)};
    d.blocks = {p};
    // The note holds a reference to itself, so writing notes out in full at each reference would
    // not end.
    Paragraph self = Paragraph::plain("see");
    self.runs.push_back(DocRun::note_run(0));
    d.notes = {Note{{self}, std::nullopt}};
    Document back = read_back(d);
    ASSERT_EQ(back.images.size(), 1u) << "a picture that does not decode is left out";
    EXPECT_EQ(back.images[0].format, "png");
    // One pixel at 96 to the inch is 72 / 96 = 0.75 points.
    EXPECT_EQ(back.images[0].width, 0.75f);
    ASSERT_EQ(back.notes.size(), 2u) << "the inner reference is written as an empty note";
    // The inner reference's empty note comes back first, so the note with the text is at index 1.
    EXPECT_EQ(back.notes[1].paragraphs.at(0).text(), "see" + kObject);
}

// A row of many cells costs about what as many rows of one cell cost, not the cells squared.
TEST(RtfWriter, AWideRowWritesInLinearTime) {
    // Both tables hold the same number of cells and paragraphs and differ in how they are split
    // into rows. Work that grew with the square of a row's cells would take 2.5 billion steps for
    // the wide one.
    constexpr std::size_t CELLS = 50'000;
    Table wide, tall;
    wide.rows.emplace_back();
    for (std::size_t i = 0; i < CELLS; ++i) {
        wide.rows[0].cells.push_back(Cell{{Paragraph::plain("w")}, 1});
        tall.rows.push_back(Row{{Cell{{Paragraph::plain("w")}, 1}}});
    }
    Document wide_doc, tall_doc;
    wide_doc.blocks = {wide};
    tall_doc.blocks = {tall};
    const auto best = [](const Document& d) {
        return kavrin_test::fastest_of(3, [&] { EXPECT_FALSE(rtf::write(d).empty()); });
    };
    // The factor of 4 allows for real differences between rows and cells, and the fixed 50 ms
    // keeps timer noise from deciding when both runs are short.
    EXPECT_LT(best(wide_doc), 4 * best(tall_doc) + std::chrono::milliseconds(50));
}

TEST(RtfWriter, AnObjectOutsideAGroupOfItsOwnKeepsTheTextAfterIt) {
    // `\object` stands directly in the paragraph's text, so no closing brace marks where the
    // object ends. The groups after it belong to the object, while " After" is text again.
    const std::string input = "{\\rtf1\\pard Before \\object\\objemb\\objw20\\objh20{\\*\\objclass Paint}{\\*\\objdata 0102}"
                              "{\\result{\\pict\\pngblip 00}} After\\par}";
    auto first = rtf::read(kavrin_test::byte_view(input));
    ASSERT_TRUE(first);
    ASSERT_EQ(outline(*first), std::vector<std::string>{"Before " + kObject + " After"});
    const DocRun& object = std::get<Paragraph>(first->blocks.at(0)).runs.at(1);
    ASSERT_TRUE(object.native);
    EXPECT_EQ(object.native->markup.find("Before"), std::string::npos) << object.native->markup;
    // Saved three times, it neither grows nor loses a word.
    Document d = *first;
    std::size_t size = 0;
    for (int i = 0; i < 3; ++i) {
        const std::string saved = write(d);
        // The first pass has no earlier size to compare with. Each later pass saves what the
        // previous one read back, so even a small growth per save would show.
        if (i > 0) EXPECT_EQ(saved.size(), size) << saved;
        size = saved.size();
        d = read_back(d);
        EXPECT_EQ(outline(d), outline(*first)) << saved;
    }
}

TEST(RtfWriter, BulletLevelsWriteTheMarkTheyDraw) {
    // Each level's \leveltext holds the item's mark, or the one the program
    // draws there for an item without; reading the file back gives the same items.
    struct Case {
        std::uint8_t level;
        std::optional<std::string> mark;
        std::string_view leveltext;
    };
    const Case cases[] = {
        {0, "\u25AA", "{\\leveltext\\'01\\u9642 ?;}"},
        {1, "o", "{\\leveltext\\'01o;}"},
        {2, "\u2022", "{\\leveltext\\'01\\u8226 ?;}"},
        {3, "\u2714", "{\\leveltext\\'01\\u10004 ?;}"},
        {4, "\U0001F449", "{\\leveltext\\'02\\u-10179 ?\\u-9143 ?;}"},
        {5, "{x}", "{\\leveltext\\'03\\{x\\};}"},
        {6, std::nullopt, "{\\leveltext\\'01\\u8226 ?;}"},
        {7, std::nullopt, "{\\leveltext\\'01\\u9702 ?;}"},
        {8, std::nullopt, "{\\leveltext\\'01\\u9642 ?;}"},
    };
    std::vector<Paragraph> items;
    for (const Case& c : cases) {
        Paragraph p = item(fmt::format("band {}", c.level), ListKind::Bullet, c.level);
        if (c.mark) p.format.list->label = ListLabel{*c.mark, {}};
        items.push_back(std::move(p));
    }
    const Document d = Document::from_paragraphs(items);
    const std::string all = write(d);
    const std::size_t table = all.find("{\\list\\listtemplateid1");
    ASSERT_NE(table, std::string::npos) << all;
    std::size_t at = table;
    // The cases must stay in order of level, since the n-th `\listlevel` group is matched with the
    // n-th case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        at = all.find("{\\listlevel", at);
        ASSERT_NE(at, std::string::npos);
        // After the last level this may be npos; `substr` then takes everything up to the end of
        // the text.
        const std::size_t end = all.find("{\\listlevel", at + 1);
        EXPECT_NE(all.substr(at, end - at).find(c.leveltext), std::string::npos) << all.substr(at, end - at);
        at = end;
    }
    EXPECT_EQ(read_back(d).blocks, laid(d).blocks);
}

// A style sheet whose numbers reach the largest an RTF number can be: the
// writer's own heading style takes a free number, not one past the largest.
TEST(RtfWriter, OwnStyleNumbersStayInRangeAndDistinct) {
    const std::string source = R"({\rtf1\ansi\deff0{\fonttbl{\f0 Arial;}}{\stylesheet{\s0 Normal;}{\s2147483647 Odd;}})"
                               R"(\pard\plain\s2147483647 Birinchi\par\pard\plain Ikkinchi\par})";
    auto d = rtf::read(std::span(reinterpret_cast<const std::uint8_t*>(source.data()), source.size()));
    ASSERT_TRUE(d);
    // The second paragraph becomes a heading in the editor: a style of the writer's own is needed.
    auto& second = std::get<Paragraph>(d->blocks.at(1));
    second.format.role = Role::heading(1);
    const Bytes written = rtf::write(*d);
    const std::string out(written.begin(), written.end());
    // A number counted on past 2147483647 in 32 bits would turn negative, which would show as
    // `\s-`.
    EXPECT_EQ(out.find("\\s-"), std::string::npos) << out;
    std::set<std::string> numbers;
    const std::string sheet = out.substr(out.find("{\\stylesheet"), out.find("}\n", out.find("{\\stylesheet")) - out.find("{\\stylesheet"));
    for (std::size_t at = sheet.find("{\\s"); at != std::string::npos; at = sheet.find("{\\s", at + 1)) {
        std::size_t end = at + 3;
        while (end < sheet.size() && std::isdigit(static_cast<unsigned char>(sheet[end]))) ++end;
        // `{\stylesheet` itself also starts with `{\s` but has no digits after it, so it is passed
        // over. `insert` reports false for a number seen before, which fails the test on a
        // duplicate.
        if (end > at + 3) EXPECT_TRUE(numbers.insert(sheet.substr(at + 3, end - at - 3)).second) << sheet;
    }
    EXPECT_TRUE(numbers.contains("2147483647")) << sheet;
    auto back = rtf::read(written);
    ASSERT_TRUE(back);
    EXPECT_EQ(std::get<Paragraph>(back->blocks.at(1)).format.role, Role::heading(1));
    EXPECT_EQ(back->plain_text(), "Birinchi\nIkkinchi");
}
