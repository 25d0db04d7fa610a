// Writing DOCX: write-back into the source package, fresh packages, and the
// edits a user makes, each checked as a package and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>

#include "core/document/docx/docx.h"
#include "core/document/docx/writer.h"
#include "core/document/io/io.h"
#include "core/document/package/package.h"
#include "tests/core/document/docx/writer/fixture.h"
#include "tests/core/document/docx/writer/package_check.h"
#include "tests/core/document/pdf_export/office_fixtures.h"
#include "tests/support/measure.h"
#include "tests/support/zip_raw.h"

namespace kd = kavrin_core::document;
namespace docx = kavrin_core::document::docx;
using kd::Bytes;
using kd::Document;

namespace {

// A failed read is recorded with EXPECT rather than ASSERT, because ASSERT needs a function that
// returns void. The caller then gets an empty Document and runs on, with the failure and the
// error's text already in the log.
Document read_ok(const Bytes& bytes) {
    auto doc = docx::read(bytes);
    EXPECT_TRUE(doc.has_value()) << (doc ? "" : doc.error().display());
    return doc ? std::move(*doc) : Document{};
}

// Works as read_ok does for the other direction: the failure is recorded here and the caller goes
// on with empty Bytes, so later checks on the same package may fail as a consequence of the first.
Bytes write_ok(const Document& doc) {
    auto out = docx::write(doc);
    EXPECT_TRUE(out.has_value()) << (out ? "" : out.error().display());
    return out ? std::move(*out) : Bytes{};
}

// A package that does not open, a read that fails and a part that does not exist all give an empty
// string. A search for wanted text then fails as it should, but a check that something is absent
// would pass, so pair such a check with one that finds something in the same text.
std::string part(const Bytes& package, std::string_view name) {
    auto p = kd::package::Package::open(package);
    if (!p) return {};
    auto data = p->read(name);
    if (!data || !*data) return {};
    return std::string((*data)->begin(), (*data)->end());
}

// Keeps the order in which zip_raw lists the entries. The fresh package test compares the whole
// list, so there the order counts as well as the names.
std::vector<std::string> entry_names(const Bytes& package) {
    std::vector<std::string> out;
    for (const auto& e : zip_raw::entries(package)) out.push_back(e.name);
    return out;
}

// Each problem becomes a failure of its own and none of them ends the test, so one run shows the
// full list. The failures carry the position of this helper, which is why tests that loop over
// cases add a SCOPED_TRACE.
void expect_clean(const Bytes& package) {
    for (const std::string& p : docx_check::problems(package)) ADD_FAILURE() << p;
}

// Looks at top-level blocks only, so text inside a table is not found, and gives null when nothing
// matches. The pointer leads into d.blocks: adding a block can move the paragraphs and leave it
// dangling.
kd::Paragraph* first_paragraph_with(Document& d, std::string_view text) {
    for (kd::Block& b : d.blocks) {
        if (auto* p = std::get_if<kd::Paragraph>(&b); p && p->text().find(text) != std::string::npos) return p;
    }
    return nullptr;
}

// The search resumes one character after each match, so overlapping matches count too: "aa" in
// "aaa" gives 2.
std::size_t count(std::string_view hay, std::string_view needle) {
    std::size_t n = 0;
    for (std::size_t at = hay.find(needle); at != std::string_view::npos; at = hay.find(needle, at + 1)) ++n;
    return n;
}

// Absent values get marks that no present one can have: "-" for missing markup and -1 for a
// missing image or note, since 0 is a valid index for both.
std::string describe(const kd::Paragraph& p) {
    std::string out = fmt::format("text '{}' native '{}'", p.text(), p.native ? p.native->markup : "-");
    for (const kd::Run& r : p.runs) {
        out += fmt::format("\n  run '{}' props '{}' native '{}' image {} note {}", r.text,
                           r.properties ? r.properties->markup : "-", r.native ? r.native->markup : "-",
                           r.image ? static_cast<long>(*r.image) : -1L, r.note ? static_cast<long>(*r.note) : -1L);
    }
    return out;
}

// Equal documents apart from their source bytes; differences reported piece by piece.
void expect_same(const Document& got, const Document& want) {
    // The loop uses one index for both lists, so their sizes must agree first. ASSERT leaves this
    // helper only; the calling test carries on after it.
    ASSERT_EQ(got.blocks.size(), want.blocks.size());
    for (std::size_t i = 0; i < got.blocks.size(); ++i) {
        // The comparison of whole blocks decides. The branches below run only for a pair already
        // known to differ and choose how to describe it, ending with a plain message for kinds
        // that have no description.
        if (got.blocks[i] == want.blocks[i]) continue;
        const auto* a = std::get_if<kd::Paragraph>(&got.blocks[i]);
        const auto* b = std::get_if<kd::Paragraph>(&want.blocks[i]);
        if (a && b) {
            ADD_FAILURE() << "block " << i << "\n got: " << describe(*a) << "\nwant: " << describe(*b);
        } else if (const auto* t = std::get_if<kd::Table>(&got.blocks[i])) {
            const auto& u = std::get<kd::Table>(want.blocks[i]);
            ADD_FAILURE() << "table " << i << "\n got: " << (t->native ? t->native->markup : "-")
                          << "\nwant: " << (u.native ? u.native->markup : "-") << "\nrows equal " << (t->rows == u.rows)
                          << " widths equal " << (t->widths == u.widths);
        } else {
            ADD_FAILURE() << "block " << i << " differs";
        }
    }
    // With the comparison inside EXPECT_TRUE a failure prints just the label. EXPECT_EQ would
    // print both values, the bytes of the pictures included.
    EXPECT_TRUE(got.images == want.images) << "images";
    EXPECT_TRUE(got.section == want.section) << "section";
    EXPECT_TRUE(got.notes == want.notes) << "notes";
    EXPECT_TRUE(got.comments == want.comments) << "comments";
    EXPECT_EQ(got.format, want.format);
}

}  // namespace

TEST(DocxWrite, UnchangedWriteBackKeepsEveryOtherEntryRaw) {
    Bytes source = writer_fixture::rich_source();
    Document doc = read_ok(source);
    Bytes out = write_ok(doc);
    expect_clean(out);

    auto before = zip_raw::entries(source);
    auto after = zip_raw::entries(out);
    // Entries are compared by position from here on, so the save has to keep their number and
    // their order, not merely their names.
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(before[i].name);
        EXPECT_EQ(before[i].name, after[i].name);
        // The main part is written anew even when nothing was edited, so its bytes may differ from
        // the source. Its name and place are still checked, and its content is compared as a model
        // after the loop.
        if (before[i].name == "word/document.xml") continue;
        EXPECT_EQ(before[i].method, after[i].method);
        EXPECT_EQ(before[i].crc, after[i].crc);
        // The CRC covers the unpacked data, so it would also match after unpacking and packing
        // again. Equal compressed bytes show that the entry was carried over as it was.
        EXPECT_TRUE(before[i].compressed == after[i].compressed);
    }
    expect_same(read_ok(out), doc);

    // The kept body survives: bookmark, comment range, the extra paragraph attribute, the root's namespaces.
    std::string main = part(out, "word/document.xml");
    EXPECT_NE(main.find("w:bookmarkStart"), std::string::npos);
    EXPECT_NE(main.find("w:commentReference"), std::string::npos);
    EXPECT_NE(main.find("mc:Ignorable=\"w14\""), std::string::npos);
    EXPECT_NE(main.find("<w:docGrid"), std::string::npos);
}

TEST(DocxWrite, SecondSaveOfOwnOutputIsStable) {
    Document doc = read_ok(writer_fixture::rich_source());
    Bytes once = write_ok(doc);
    Document again = read_ok(once);
    Bytes twice = write_ok(again);
    // Comparing the text of the part is stricter than comparing models: markup that grows with
    // each save, such as a wrapper added twice, shows here even if it reads back as the same
    // content.
    EXPECT_EQ(part(once, "word/document.xml"), part(twice, "word/document.xml"));
    expect_same(read_ok(twice), again);
}

TEST(DocxWrite, FreshPackageHoldsWhatTheContentNeeds) {
    Document doc = Document::from_paragraphs({kd::Paragraph::plain("First"), kd::Paragraph::plain("Second")});
    Bytes out = write_ok(doc);
    expect_clean(out);
    // The full list is compared, so an extra part fails as much as a missing one. Two plain
    // paragraphs call for no numbering, notes, media, headers or footers.
    EXPECT_EQ(entry_names(out), (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "word/document.xml",
                                                          "word/styles.xml", "word/_rels/document.xml.rels"}));
    EXPECT_NE(part(out, "word/_rels/document.xml.rels").find("Id=\"rIdKv1\""), std::string::npos);
    Document back = read_ok(out);
    EXPECT_EQ(back.plain_text(), "First\nSecond");
    // A4 portrait, 72 pt margins, 35.4 pt bands.
    std::string main = part(out, "word/document.xml");
    // Page measures are stored in twentieths of a point: 72 pt x 20 = 1440 for the margins and
    // 35.4 pt x 20 = 708 for the header and footer distances.
    EXPECT_NE(main.find(R"(<w:pgSz w:w="11906" w:h="16838"/>)"), std::string::npos) << main;
    EXPECT_NE(main.find(R"(<w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440" w:header="708" w:footer="708" w:gutter="0"/>)"),
              std::string::npos);
}

// Comments of a document read from another format are written as DOCX comments, anchored
// where they were; no comment is dropped on the way.
TEST(DocxWrite, CommentsFromAnotherFormatAreWritten) {
    // The number 1 ties the pieces together: atrfstart and atrfend mark the word, and atnref
    // inside the annotation names the same number, so Carol's remark belongs to that range.
    auto rtf = kd::read(kavrin_test::bytes_of(R"({\rtf1\ansi Commented {\*\atrfstart 1}word{\*\atrfend 1})"
                                              R"({\*\atnid CR}{\*\atnauthor Carol}\chatn{\*\annotation{\*\atnref 1})"
                                              R"(\pard\plain A remark\par}\par})"),
                        kd::DocFormat::Rtf);
    ASSERT_TRUE(rtf) << rtf.error().display();
    ASSERT_EQ(rtf->comments.size(), 1u);

    Document made = Document::from_paragraphs({kd::Paragraph::plain("First "), kd::Paragraph::plain("Second ")});
    for (std::size_t i = 0; i < 2; ++i) {
        // A comment is anchored by a run that holds the object replacement character and an index
        // into the document's comments. Paragraph i points at comment i, and the comments
        // themselves are set just after the loop.
        kd::Run anchor = kd::Run::text_run(std::string(kd::kObjectReplacement));
        anchor.comment = i;
        std::get<kd::Paragraph>(made.blocks[i]).runs.push_back(anchor);
    }
    // The pair covers the edge cases: a text of two lines with a well-formed date, and a comment
    // with no author whose date is a word rather than a timestamp.
    made.comments = {kd::Comment{"", "Fay", "2024-05-01T10:00:00Z", "Two\nlines"},
                     kd::Comment{"", "", "yesterday", "No author"}};
    // Sending the made document through ODT gives a second source that was read from another
    // format, beside the RTF one. The loop below also takes the made document itself, which was
    // never read from a file.
    auto odt_bytes = kd::write(made, kd::DocFormat::Odt);
    ASSERT_TRUE(odt_bytes) << odt_bytes.error().display();
    auto odt = kd::read(*odt_bytes, kd::DocFormat::Odt);
    ASSERT_TRUE(odt) << odt.error().display();

    for (const Document* source : {&*rtf, &*odt, &made}) {
        Bytes out = write_ok(*source);
        expect_clean(out);
        Document back = read_ok(out);
        ASSERT_EQ(back.comments.size(), source->comments.size());
        // Comments are matched by position, so their order must survive too. Dates are left to the
        // checks after the loop, which use the made document, where both dates are known.
        for (std::size_t i = 0; i < back.comments.size(); ++i) {
            EXPECT_EQ(back.comments[i].author, source->comments[i].author);
            EXPECT_EQ(back.comments[i].text, source->comments[i].text);
        }
        std::vector<std::size_t> anchored;
        for (const kd::Block& b : back.blocks)
            for (const kd::Run& r : std::get<kd::Paragraph>(b).runs)
                if (r.comment) anchored.push_back(*r.comment);
        // One anchoring run is expected for each comment, so an anchor that is lost or written
        // twice changes this count. The std::get above relies on all three sources holding nothing
        // but paragraphs.
        EXPECT_EQ(anchored.size(), back.comments.size());
    }
    Document again = read_ok(write_ok(made));
    EXPECT_EQ(again.comments[0].date, "2024-05-01T10:00:00Z");
    EXPECT_EQ(again.comments[1].date, std::nullopt) << "a date DOCX cannot hold is left out";
    EXPECT_EQ(again.plain_text(), read_ok(write_ok(again)).plain_text());
}

TEST(DocxWrite, FreshPackageWithEveryKindOfContent) {
    Document doc;
    kd::Paragraph heading = kd::Paragraph::plain("Heading");
    heading.format.role = kd::Role::heading(2);
    doc.blocks.emplace_back(heading);
    kd::Paragraph mixed;
    kd::RunStyle bold;
    bold.bold = true;
    mixed.runs.push_back(kd::Run::text_run("Bold ", bold));
    kd::RunStyle link;
    link.link = kd::Symbol("https://example.com/");
    mixed.runs.push_back(kd::Run::text_run("site", link));
    mixed.runs.push_back(kd::Run::text_run(" again", link));
    // The 0 here and in the image run below are indexes into doc.notes and doc.images. Both lists
    // are still empty at this point and are filled before the write.
    mixed.runs.push_back(kd::Run::note_run(0));
    mixed.runs.push_back(kd::Run::image_run(0));
    mixed.runs.push_back(kd::Run::field_run(kd::Field::Page));
    doc.blocks.emplace_back(mixed);
    kd::Paragraph item = kd::Paragraph::plain("item");
    item.format.list = kd::ListItem{kd::ListKind::Numbered, 0};
    doc.blocks.emplace_back(item);
    doc.blocks.emplace_back(item);
    doc.blocks.emplace_back(kd::Table::grid(2, 3));
    doc.blocks.emplace_back(kd::PageBreak{});
    doc.blocks.emplace_back(kd::Rule{});
    doc.images.push_back(kd::Image::from_data(writer_fixture::picture(8, 4, 30), "png"));
    doc.notes.push_back(kd::Note{{kd::Paragraph::plain("The note")}, std::nullopt});
    doc.section.header_footer.header = {kd::Paragraph::plain("Head")};
    doc.section.header_footer.footer = {kd::Paragraph::plain("Foot")};
    // Only the header of the first page has content. It becomes word/header2.xml, after the
    // default header in header1.xml, and a separate first page is also what calls for the
    // w:titlePg switch checked below.
    doc.section.first_page = kd::HeaderFooter{{kd::Paragraph::plain("First head")}, {}};

    Bytes out = write_ok(doc);
    expect_clean(out);
    auto names = entry_names(out);
    // Only the presence of these parts is checked, not their order or the whole list, unlike the
    // test of the plain fresh package.
    for (std::string_view want : {"word/media/kavrin_image1.png", "word/footnotes.xml", "word/header1.xml",
                                  "word/footer1.xml", "word/header2.xml", "word/numbering.xml"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), want), names.end()) << want;
    }
    std::string main = part(out, "word/document.xml");
    // One relationship for both runs of the link, and one hyperlink wrapper around them.
    EXPECT_EQ(count(part(out, "word/_rels/document.xml.rels"), "https://example.com/"), 1u);
    EXPECT_EQ(count(main, "<w:hyperlink "), 1u);
    // The numbers for new drawings start at 5001, and the name repeats the id.
    EXPECT_NE(main.find("<wp:docPr id=\"5001\" name=\"Picture 5001\"/>"), std::string::npos);
    // The three columns share the text width evenly: 11906 - 2 x 1440 = 9026 twentieths of a
    // point, and 9026 / 3 = 3008.67 is rounded to 3009.
    EXPECT_NE(main.find("<w:gridCol w:w=\"3009\"/>"), std::string::npos);
    // Section children in schema order: header references, footer reference, page, first page switch.
    auto at = [&](std::string_view s) { return main.find(s); };
    // A string that is not found gives npos, the largest value there is. Each of the three
    // references is the smaller side of one comparison, so a missing one fails instead of slipping
    // through.
    EXPECT_LT(at("w:headerReference w:type=\"default\""), at("w:headerReference w:type=\"first\""));
    EXPECT_LT(at("w:headerReference w:type=\"first\""), at("w:footerReference"));
    EXPECT_LT(at("w:footerReference"), at("<w:pgSz"));
    EXPECT_LT(at("<w:pgMar"), at("<w:titlePg/>"));
    // The note has index 0 in the model but id 1 in the part, since numbering of new notes starts
    // at 1.
    EXPECT_NE(part(out, "word/footnotes.xml").find("w:id=\"1\""), std::string::npos);

    Document back = read_ok(out);
    EXPECT_EQ(back.notes.size(), 1u);
    EXPECT_EQ(back.images.size(), 1u);
    ASSERT_EQ(back.section.header_footer.header.size(), 1u);
    EXPECT_EQ(back.section.header_footer.header[0].text(), "Head");
    ASSERT_TRUE(back.section.first_page);
    auto* p = first_paragraph_with(back, "Bold");
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->runs[0].style->bold);
    ASSERT_TRUE(p->runs[1].style->link);
    EXPECT_EQ(p->runs[1].style->link->view(), "https://example.com/");
}

// A cell's own margins, each side apart (0 is a margin too), survive a save
// of a model-made table and a second save of that file, read back each time.
// Stops read from another format are written as the paragraph's own; a
// file's own keep their markup (a clearing stop too), and its style's stay in
// the style rather than being copied to each paragraph.
TEST(DocxWrite, ParagraphsKeepTheirTabStops) {
    auto rtf = kd::read(office_fixtures::tab_stops_rtf(), kd::DocFormat::Rtf);
    ASSERT_TRUE(rtf) << rtf.error().display();
    const std::string from_rtf = part(write_ok(*rtf), "word/document.xml");
    // Each expected text is a complete w:tabs element, so it also shows that no further stop was
    // added to that paragraph and that w:leader is written only where the stop has one.
    for (const char* tabs : {R"(<w:tabs><w:tab w:val="right" w:leader="dot" w:pos="9350"/></w:tabs>)",
                             R"(<w:tabs><w:tab w:val="center" w:pos="4680"/><w:tab w:val="right" w:pos="9360"/></w:tabs>)",
                             R"(<w:tabs><w:tab w:val="decimal" w:pos="5000"/></w:tabs>)",
                             R"(<w:tabs><w:tab w:val="left" w:pos="3600"/></w:tabs>)"})
        EXPECT_NE(from_rtf.find(tabs), std::string::npos) << tabs << "\n" << from_rtf;

    const Bytes source = office_fixtures::tab_stops_package();
    const std::string saved = part(write_ok(read_ok(source)), "word/document.xml");
    // A clearing stop takes away one that the style defines. If it were lost on saving, the
    // style's stop at that position would come back in this paragraph.
    EXPECT_NE(saved.find(R"(<w:tabs><w:tab w:val="clear" w:pos="2880"/></w:tabs>)"), std::string::npos) << saved;
    EXPECT_NE(saved.find(R"(<w:tabs><w:tab w:val="right" w:leader="underscore" w:pos="6000"/></w:tabs>)"),
              std::string::npos) << saved;
    // These positions must not appear in the body at all. The two stops found above show that the
    // text is not empty, without which the absence would prove nothing.
    EXPECT_EQ(saved.find(R"(w:pos="9350")"), std::string::npos) << saved;
    EXPECT_EQ(saved.find(R"(w:pos="5760")"), std::string::npos) << saved;
}

TEST(DocxWrite, CellsKeepTheirOwnMargins) {
    Document doc;
    kd::Table table = kd::Table::grid(2, 2);
    // The first cell sets two sides and leaves the others unset, the second sets all four to 0,
    // and the second row sets none. Unset and 0 must stay apart: an unset side follows the table,
    // while 0 is a margin of the cell's own.
    table.rows[0].cells[0].inset_left = 72.0f;
    table.rows[0].cells[0].inset_top = 36.0f;
    kd::Cell& none = table.rows[0].cells[1];
    none.inset_top = none.inset_left = none.inset_bottom = none.inset_right = 0.0f;
    doc.blocks.emplace_back(table);
    // Used after both saves. It compares with the local table, which stays as it was because the
    // document holds a copy. An ASSERT in here leaves the lambda only, so the test goes on to the
    // next save.
    const auto check = [&](const Document& back) {
        ASSERT_EQ(back.blocks.size(), 1u);
        const auto* t = std::get_if<kd::Table>(&back.blocks[0]);
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(t->rows.size(), 2u);
        for (std::size_t r = 0; r < 2; ++r)
            for (std::size_t c = 0; c < 2; ++c) {
                SCOPED_TRACE(fmt::format("cell {} {}", r, c));
                const kd::Cell& want = table.rows[r].cells[c];
                // The number of rows was asserted but not the number of cells, so at() turns a
                // short row into an exception rather than a read past its end.
                const kd::Cell& got = t->rows[r].cells.at(c);
                EXPECT_EQ(got.inset_top, want.inset_top);
                EXPECT_EQ(got.inset_left, want.inset_left);
                EXPECT_EQ(got.inset_bottom, want.inset_bottom);
                EXPECT_EQ(got.inset_right, want.inset_right);
            }
    };
    const Bytes first = write_ok(doc);
    const std::string main = part(first, "word/document.xml");
    // Points become twentieths: 36 pt gives 720 and 72 pt gives 1440. Top comes before left, and
    // the two unset sides have no element.
    EXPECT_NE(main.find(R"(<w:tcMar><w:top w:w="720" w:type="dxa"/><w:left w:w="1440" w:type="dxa"/></w:tcMar>)"),
              std::string::npos)
        << main;
    const Document reopened = read_ok(first);
    check(reopened);
    const Bytes second = write_ok(reopened);
    check(read_ok(second));
    // The kept cell's margins are written once.
    EXPECT_EQ(count(part(second, "word/document.xml"), "<w:tcMar>"), 2u);
}

TEST(DocxWrite, EditsAreWrittenIntoTheSource) {
    Document doc = read_ok(writer_fixture::rich_source());
    kd::Paragraph* hello = first_paragraph_with(doc, "Hello");
    ASSERT_NE(hello, nullptr);
    hello->runs[0].text = "Goodbye ";
    hello->runs[0].style.edit().bold = true;
    kd::RunStyle link;
    link.link = kd::Symbol("https://kavrin.example/");
    hello->runs.push_back(kd::Run::text_run(" new link", link));
    doc.images.push_back(kd::Image::from_data(writer_fixture::picture(6, 6, 90), "png"));
    // The picture is added to doc.images first, so size() - 1 is its index. The note below follows
    // the same order.
    hello->runs.push_back(kd::Run::image_run(doc.images.size() - 1));
    doc.notes.push_back(kd::Note{{kd::Paragraph::plain("Second note")}, std::nullopt});
    hello->runs.push_back(kd::Run::note_run(doc.notes.size() - 1));
    // One text covers three control characters: \v becomes a line break, \f a page break, and \x01
    // is dropped because XML cannot hold it. Adding a block may move the paragraphs, so hello must
    // not be used from here on.
    doc.blocks.emplace_back(kd::Paragraph::plain("line one\vline two\fafter\x01!"));
    // Nothing sets the orientation directly. With the sides swapped the page is wider than it is
    // high, and the writer derives w:orient from that.
    std::swap(doc.section.page.width, doc.section.page.height);

    Bytes out = write_ok(doc);
    expect_clean(out);
    std::string main = part(out, "word/document.xml");
    EXPECT_NE(main.find("w:orient=\"landscape\""), std::string::npos);
    EXPECT_NE(main.find(R"(<w:t xml:space="preserve">line one</w:t><w:br/><w:t xml:space="preserve">line two</w:t><w:br w:type="page"/><w:t xml:space="preserve">after!</w:t>)"),
              std::string::npos);
    // New relationships continue the system's own numbering; untouched parts stay.
    std::string rels = part(out, "word/_rels/document.xml.rels");
    // Two new relationships are expected, for the link and for the picture. The note needs none,
    // as the source already has a footnotes part and the note goes into it.
    EXPECT_NE(rels.find("Id=\"rIdKv1\""), std::string::npos);
    EXPECT_NE(rels.find("Id=\"rIdKv2\""), std::string::npos);
    EXPECT_EQ(part(out, "word/comments.xml"), std::string(writer_fixture::kComments));
    EXPECT_EQ(part(out, "word/header1.xml"), std::string(writer_fixture::kHeader));
    std::string notes = part(out, "word/footnotes.xml");
    // The separator is a special entry of the footnotes part and keeps its id of -1, while the new
    // note takes 2. When read back, the separator is not counted among the notes, so their number
    // is 2.
    EXPECT_NE(notes.find("w:type=\"separator\" w:id=\"-1\""), std::string::npos);
    EXPECT_NE(notes.find("Second note"), std::string::npos);
    EXPECT_NE(notes.find("w:id=\"2\""), std::string::npos);

    Document back = read_ok(out);
    EXPECT_TRUE(back.section.page.is_landscape());
    EXPECT_EQ(back.notes.size(), 2u);
    EXPECT_EQ(back.images.size(), 2u);
    kd::Paragraph* edited = first_paragraph_with(back, "Goodbye");
    ASSERT_NE(edited, nullptr);
    EXPECT_TRUE(edited->runs[0].style->bold);
    // The line break comes back as U+2028, so a \v in the text of a run does not return as the
    // same character.
    EXPECT_NE(back.plain_text().find("line one\u2028line two"), std::string::npos) << back.plain_text();
}

TEST(DocxWrite, HeaderAddedWhereNoneExisted) {
    // With false the source has no header, so the writer has to make the part and refer to it from
    // the section instead of rewriting one that is there.
    Document doc = read_ok(writer_fixture::rich_source(false));
    doc.section.header_footer.header = {kd::Paragraph::plain("New header")};
    Bytes out = write_ok(doc);
    expect_clean(out);
    EXPECT_NE(part(out, "word/header1.xml").find("New header"), std::string::npos);
    Document back = read_ok(out);
    ASSERT_EQ(back.section.header_footer.header.size(), 1u);
    EXPECT_EQ(back.section.header_footer.header[0].text(), "New header");
    // Adding a header must not bring an empty footer along with it.
    EXPECT_TRUE(back.section.header_footer.footer.empty());
}

TEST(DocxWrite, KeptPictureMovedIntoHeaderGetsItsRelationship) {
    Document doc = read_ok(writer_fixture::rich_source());
    const kd::Paragraph* picture = nullptr;
    for (const kd::Block& b : doc.blocks) {
        // There is no break, so the last paragraph that begins with a picture is the one taken.
        // The pointer stays good while only the header list grows.
        if (auto* p = std::get_if<kd::Paragraph>(&b); p && !p->runs.empty() && p->runs[0].image) picture = p;
    }
    ASSERT_NE(picture, nullptr);
    doc.section.header_footer.header.push_back(*picture);
    // A copy in the body too: its drawing id must not repeat.
    doc.blocks.emplace_back(*picture);
    Bytes out = write_ok(doc);
    expect_clean(out);
    std::string header = part(out, "word/header1.xml");
    // Relationship ids belong to one part: the id the picture had in the body means nothing in
    // header1.xml. The header gets a relationship of its own, and its numbering starts at 1 there.
    EXPECT_NE(header.find("r:embed=\"rIdKv1\""), std::string::npos) << header;
    // The drawing's markup uses the prefixes a and pic. They have to be declared within the header
    // part, since declarations in the main part do not reach it.
    EXPECT_NE(header.find("xmlns:a="), std::string::npos);
    EXPECT_NE(header.find("xmlns:pic="), std::string::npos);
    // The new relationship leads to the picture part that is already in the package, so the image
    // is shared between header and body.
    EXPECT_NE(part(out, "word/_rels/header1.xml.rels").find("Target=\"media/image1.png\""), std::string::npos);
    Document back = read_ok(out);
    ASSERT_EQ(back.section.header_footer.header.size(), 2u);
    EXPECT_TRUE(back.section.header_footer.header[1].runs[0].image.has_value());
}

TEST(DocxWrite, NewDrawingIdsStartAboveEveryPartsIds) {
    Document doc = read_ok(writer_fixture::rich_source());
    doc.images.push_back(kd::Image::from_data(writer_fixture::picture(4, 4, 10), "png"));
    doc.blocks.emplace_back(kd::Paragraph{{kd::Run::image_run(doc.images.size() - 1)}, std::nullopt, {}});
    Bytes once = write_ok(doc);
    // Saving the result again with one more picture: no id repeats.
    Document again = read_ok(once);
    again.images.push_back(kd::Image::from_data(writer_fixture::picture(4, 4, 20), "png"));
    again.blocks.emplace_back(kd::Paragraph{{kd::Run::image_run(again.images.size() - 1)}, std::nullopt, {}});
    Bytes twice = write_ok(again);
    expect_clean(twice);
    std::string main = part(twice, "word/document.xml");
    // The first save gave its picture 5001. On the second save that is the highest id in the
    // package, so the next picture gets 5002 and the first one keeps its number.
    EXPECT_NE(main.find("<wp:docPr id=\"5001\""), std::string::npos);
    EXPECT_NE(main.find("<wp:docPr id=\"5002\""), std::string::npos);
}

TEST(DocxWrite, PictureTypesBecomeSafePartNames) {
    struct Case {
        std::string_view name;
        Bytes data;
        std::string format;
        std::string_view part;  // empty: no picture part
        std::string_view text;  // fallback text expected in the body
    };
    // The format string is not to be relied on: it can be in capitals, empty, or hold a slash that
    // would add a folder to the part's name. The first three cases end as the same .png name, and
    // the last has no picture to store.
    std::vector<Case> cases = {
        {"named png", writer_fixture::picture(3, 3, 1), "PNG", "word/media/kavrin_image1.png", ""},
        {"unknown but decodable", writer_fixture::picture(3, 3, 1, true), "", "word/media/kavrin_image1.png", ""},
        {"format with a slash", writer_fixture::picture(3, 3, 1, true), "x/y", "word/media/kavrin_image1.png", ""},
        {"undecodable", writer_fixture::bytes_of("not a picture"), "", "", "[chart]"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document doc;
        // The native markup comes from ODT and cannot be placed in a DOCX body. Only its fallback
        // text can be used, and that is what the undecodable case expects to find.
        kd::Image image{c.data, c.format, kd::Native{"<x/>", "[chart]", kd::DocFormat::Odt}, 0, 0};
        doc.images.push_back(image);
        doc.blocks.emplace_back(kd::Paragraph{{kd::Run::image_run(0)}, std::nullopt, {}});
        Bytes out = write_ok(doc);
        expect_clean(out);
        auto names = entry_names(out);
        bool media = std::any_of(names.begin(), names.end(), [](const std::string& n) { return n.find("media/") != std::string::npos; });
        if (c.part.empty()) {
            EXPECT_FALSE(media);
            EXPECT_NE(part(out, "word/document.xml").find(c.text), std::string::npos);
        } else {
            EXPECT_NE(std::find(names.begin(), names.end(), c.part), names.end());
            std::string stored = part(out, c.part);
            // The extension alone would not show what was stored, so the PNG signature at the
            // start of the bytes is checked too.
            EXPECT_TRUE(stored.starts_with("\x89PNG"));
        }
    }
}

TEST(DocxWrite, ForbiddenCharactersNeverReachThePart) {
    kd::xml::Element e("w:t");
    // The literal is split after \x02 because a hex escape takes every hex digit that follows, and
    // b is one. The bytes EF BF BE are U+FFFE, and EF BF BF below are U+FFFF; XML allows neither,
    // while tab and U+FFFD are allowed and must stay.
    e.set_attr("w:val", std::string("a\x02" "b\xEF\xBF\xBE" "c"));
    e.with_text(std::string("x\x1F" "y\xEF\xBF\xBF" "z\t\xEF\xBF\xBD"));
    // The 56 characters skipped are what serialize puts ahead of the root element, so this number
    // has to follow any change to that prefix. The to_xml call below returns the element alone.
    EXPECT_EQ(kd::xml::serialize(e).substr(56),
              "<w:t w:val=\"abc\">xyz\t\xEF\xBF\xBD</w:t>");
    kd::xml::Element r = docx::text_run("a\vb\fc", std::nullopt, "t");
    EXPECT_EQ(r.to_xml(),
              R"(<w:r><w:t xml:space="preserve">a</w:t><w:br/><w:t xml:space="preserve">b</w:t><w:br w:type="page"/><w:t xml:space="preserve">c</w:t></w:r>)");
}

TEST(DocxWrite, NoteIdsKeepSourceIdsAndNeverWrap) {
    auto note_with_id = [](std::string_view id) {
        return kd::Note{{}, kd::Native{fmt::format(R"(<w:footnote w:id="{}"/>)", id), "", kd::DocFormat::Docx}};
    };
    // The list holds a repeated id, two notes without one, and the largest signed 64-bit value.
    // Taking the highest id plus one would overflow after that last value, which is what the check
    // for a leading minus sign guards against.
    std::vector<kd::Note> notes = {note_with_id("3"), note_with_id("3"), kd::Note{}, note_with_id("9223372036854775807"),
                                   kd::Note{}};
    auto ids = docx::plan_note_ids(notes, nullptr, true);
    ASSERT_EQ(ids.size(), 5u);
    EXPECT_EQ(ids[0], "3");
    // A set drops repeats, so equal sizes mean that all five ids differ. The first note keeps its
    // 3 and the second, with the same id, has to get another.
    std::set<std::string> unique(ids.begin(), ids.end());
    EXPECT_EQ(unique.size(), ids.size());
    for (const std::string& id : ids) EXPECT_NE(id.front(), '-') << id;
    // Not in source: own ids are not used, numbering starts at 1.
    EXPECT_EQ(docx::plan_note_ids(notes, nullptr, false), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
}

TEST(DocxWrite, RunStyleOverKeptProperties) {
    using kd::xml::Element;
    struct Case {
        std::string_view name;
        std::string_view rpr;
        kd::RunStyle style;
        std::string_view want;
    };
    kd::RunStyle bold;
    bold.bold = true;
    kd::RunStyle under;
    under.underline = true;
    kd::RunStyle size;
    // Sizes are stored in half points: 10.5 x 2 = 21. That equals the w:sz in the matching case,
    // so nothing is rewritten there and the different w:szCs of 30 is left alone.
    size.size = 10.5f;
    kd::RunStyle color;
    color.color = kd::Rgb{0x05, 0x63, 0xC1};
    kd::RunStyle font;
    // A theme font takes precedence over a plain font name, so the theme attributes must go for
    // Arial to have effect. The East Asian font is a separate setting and stays.
    font.font = kd::Symbol("Arial");
    kd::RunStyle mark;
    // This colour has no name among the highlight values, so it is written as shading and the old
    // w:highlight is removed. The pure yellow below does have a name and needs no shading.
    mark.highlight = kd::Rgb{0xFF, 0xF2, 0xCC};
    kd::RunStyle yellow;
    yellow.highlight = kd::Rgb{0xFF, 0xFF, 0x00};
    // The style states the full result and the kept properties are changed only where they
    // disagree. An empty style removes the strikes, but leaves an explicit bold off in place
    // because it already says the same.
    std::vector<Case> cases = {
        {"bold off keeps explicit off", R"(<w:rPr><w:b w:val="0"/></w:rPr>)", {}, R"(<w:rPr><w:b w:val="0"/></w:rPr>)"},
        {"bold on over false", R"(<w:rPr><w:b w:val="false"/></w:rPr>)", bold, R"(<w:rPr><w:b/></w:rPr>)"},
        {"strike off removes both", R"(<w:rPr><w:strike/><w:dstrike/></w:rPr>)", {}, R"(<w:rPr/>)"},
        {"underline over none", R"(<w:rPr><w:u w:val="none"/></w:rPr>)", under, R"(<w:rPr><w:u w:val="single"/></w:rPr>)"},
        {"same size kept", R"(<w:rPr><w:sz w:val="21"/><w:szCs w:val="30"/></w:rPr>)", size,
         R"(<w:rPr><w:sz w:val="21"/><w:szCs w:val="30"/></w:rPr>)"},
        {"colour over auto", R"(<w:rPr><w:color w:val="auto"/></w:rPr>)", color, R"(<w:rPr><w:color w:val="0563C1"/></w:rPr>)"},
        {"font over theme", R"(<w:rPr><w:rFonts w:asciiTheme="minorHAnsi" w:hAnsiTheme="minorHAnsi" w:eastAsia="SimSun"/></w:rPr>)",
         font, R"(<w:rPr><w:rFonts w:eastAsia="SimSun" w:ascii="Arial" w:hAnsi="Arial"/></w:rPr>)"},
        {"shading highlight", R"(<w:rPr><w:highlight w:val="yellow"/></w:rPr>)", mark,
         R"(<w:rPr><w:shd w:val="clear" w:color="auto" w:fill="FFF2CC"/></w:rPr>)"},
        {"named highlight", R"(<w:rPr/>)", yellow, R"(<w:rPr><w:highlight w:val="yellow"/></w:rPr>)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto rpr = kd::xml::parse(c.rpr);
        ASSERT_TRUE(rpr);
        docx::apply_run_style(*rpr, c.style);
        // The comparison is by text, so it also fixes the order of the attributes, such as
        // w:eastAsia staying ahead of the fonts added after it.
        EXPECT_EQ(rpr->to_xml(), c.want);
    }
}

TEST(DocxWrite, NumberingIdsDoNotWrap) {
    // The first id is the largest unsigned 64-bit value, and one more would wrap round to 0. A
    // free number is looked for instead: 1 and 3 are taken, so the answer is 2.
    std::vector<std::string_view> ids = {"18446744073709551615", "1", "3"};
    EXPECT_EQ(docx::Numbering::next_id(ids), 2u);
    // Normally the next id is the highest plus one, here 4 + 1 = 5, even though lower numbers are
    // free. The entry that is not a number is passed over.
    std::vector<std::string_view> small = {"4", "x"};
    EXPECT_EQ(docx::Numbering::next_id(small), 5u);
}

TEST(DocxWrite, ModelsThatDoNotFitStillMakeAValidPackage) {
    Document doc;
    // Three kinds of broken UTF-8 and a control character: a lead byte with nothing after it, an
    // encoded surrogate half, and a three-byte character cut after two bytes.
    kd::Paragraph p = kd::Paragraph::plain(std::string("bad \xC3 byte \xED\xA0\x80 cut \xE2\x82 short and \x01 control"));
    p.runs.push_back(kd::Run::image_run(7));  // no such picture
    p.runs.push_back(kd::Run::note_run(3));   // no such note
    kd::RunStyle odd;
    // NaN fails every ordered comparison, and converting a NaN, an infinity or a value as large as
    // 1e30 to an integer is undefined in C++. The numbers set here and below therefore have to be
    // caught before they are turned into file units.
    odd.size = std::numeric_limits<float>::quiet_NaN();
    odd.font = kd::Symbol(std::string("Font\x02Name"));
    p.runs.push_back(kd::Run::text_run("odd", odd));
    p.format.indent_left = std::numeric_limits<float>::infinity();
    p.format.line_spacing = -1.0f;
    doc.blocks.emplace_back(p);
    kd::Image nan_image = kd::Image::from_data(writer_fixture::picture(2, 2, 1), "png");
    nan_image.width = std::numeric_limits<float>::quiet_NaN();
    doc.images.push_back(nan_image);
    doc.blocks.emplace_back(kd::Paragraph{{kd::Run::image_run(0)}, std::nullopt, {}});
    doc.section.page.width = std::numeric_limits<float>::quiet_NaN();
    doc.section.page.margins.top = 1e30f;

    Bytes out = write_ok(doc);
    expect_clean(out);
    Document back = read_ok(out);
    // Each broken sequence is replaced by U+FFFD. The cut character was two bytes long but gives a
    // single replacement, as the next check shows.
    EXPECT_NE(back.plain_text().find("bad \xEF\xBF\xBD byte"), std::string::npos) << back.plain_text();
    EXPECT_NE(back.plain_text().find("cut \xEF\xBF\xBD short"), std::string::npos) << back.plain_text();
    // The control character is removed without a replacement, so the spaces on either side of it
    // end up next to each other.
    EXPECT_NE(back.plain_text().find("and  control"), std::string::npos);
}

TEST(DocxWrite, HeaderPictureCopiedIntoBodyNamesItsOwnPicture) {
    // The header's picture is rId1 there; in the main part rId1 is the style sheet.
    Document doc = read_ok(writer_fixture::rich_source(true, true));
    const auto& header = doc.section.header_footer.header;
    ASSERT_EQ(header.size(), 2u);
    doc.blocks.emplace_back(header[1]);
    Bytes out = write_ok(doc);
    expect_clean(out);
    std::string main = part(out, "word/document.xml");
    // The copied paragraph is the last block, so the last r:embed in the body is the one of its
    // picture. The source's own body picture comes earlier.
    auto embed = main.rfind("r:embed=\"");
    ASSERT_NE(embed, std::string::npos);
    // The 9 is the length of the search text with its opening quote. If it is found at 100 and the
    // id is rIdKv1, the id starts at 109, the closing quote is at 115, and 115 - 109 = 6
    // characters are taken.
    std::string id = main.substr(embed + 9, main.find('"', embed + 9) - embed - 9);
    EXPECT_NE(id, "rId1");
    std::string rels = part(out, "word/_rels/document.xml.rels");
    EXPECT_NE(rels.find(fmt::format(R"(Id="{}" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target="media/image2.png")", id)),
              std::string::npos)
        << rels;
    // The drawing ids of the copy and of the header's own picture differ.
    EXPECT_EQ(count(main, "<wp:docPr id=\"9\""), 0u);
    Document back = read_ok(out);
    ASSERT_TRUE(std::get<kd::Paragraph>(back.blocks.back()).runs[0].image);
    // The run holds an index into the images, and the bytes behind it are compared with the
    // header's picture. This shows that the copy leads to the right image and not just to some
    // image.
    EXPECT_EQ(back.images[*std::get<kd::Paragraph>(back.blocks.back()).runs[0].image].data,
              writer_fixture::picture(6, 6, 30));
}

// Bullets read from another format with marks of their own (an arrow, a dash,
// a square) among ones without: in a fresh package each item's num draws its
// item's mark at its level, the others the program's own.
TEST(DocxWrite, BulletLevelsDrawTheirItemsMarks) {
    struct Case {
        std::uint8_t level;
        std::optional<std::string> mark;
        std::string_view drawn;
    };
    // Level 0 occurs with three different marks, and a num draws one mark for each level, so items
    // on the same level cannot all share a num. Items without a mark expect the program's own:
    // U+2022 on level 0 and U+25E6 on level 1.
    const Case cases[] = {
        {0, "\u27A2", "\u27A2"}, {1, "\u2013", "\u2013"}, {1, std::nullopt, "\u25E6"}, {0, "\u27A2", "\u27A2"},
        {2, "\u25A0", "\u25A0"}, {0, std::nullopt, "\u2022"}, {0, "o", "o"},
    };
    Document doc;
    for (const Case& c : cases) {
        kd::Paragraph p = kd::Paragraph::plain("band");
        p.format.list = kd::ListItem{kd::ListKind::Bullet, c.level};
        // The label is set only when the case has a mark. Without one the item leaves the choice
        // to the writer.
        if (c.mark) p.format.list->label = kd::ListLabel{*c.mark, {}};
        doc.blocks.emplace_back(std::move(p));
    }
    Bytes out = write_ok(doc);
    expect_clean(out);
    auto root = kd::xml::parse(part(out, "word/numbering.xml"));
    ASSERT_TRUE(root);
    // The written numbering is read with the library's own class, so the test follows each item
    // from its paragraph through its num to the mark drawn, without relying on particular num ids.
    const docx::Numbering numbering = docx::Numbering::make("word/numbering.xml", std::move(*root));
    auto main = kd::xml::parse(part(out, "word/document.xml"));
    ASSERT_TRUE(main);
    const std::vector<const kd::xml::Element*> paragraphs = main->descendants("p");
    // There is one paragraph for each case, in the same order, which lets the loop use one index
    // for both.
    ASSERT_EQ(paragraphs.size(), std::size(cases));
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        SCOPED_TRACE(i);
        const kd::xml::Element* ppr = paragraphs[i]->child("pPr");
        ASSERT_TRUE(ppr);
        const docx::NumPrRef ref = docx::read_num_pr(*ppr);
        // Both values are dereferenced below, so the paragraph must state its level as well as its
        // num, also for level 0.
        ASSERT_TRUE(ref.num_id && ref.level);
        EXPECT_EQ(*ref.level, cases[i].level);
        EXPECT_EQ(numbering.kind(*ref.num_id, *ref.level), kd::ListKind::Bullet);
        EXPECT_EQ(numbering.level_text(*ref.num_id, *ref.level), cases[i].drawn);
    }
}

namespace {

// A long document of one-line paragraphs, Latin and Cyrillic, a bold word in every hundredth.
Document long_document(std::size_t count) {
    Document d;
    d.blocks.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // The format text is chosen at run time, so fmt cannot check it while compiling and needs
        // fmt::runtime. Paragraphs with an even number are Latin and the others Cyrillic.
        kd::Paragraph p = kd::Paragraph::plain(
            fmt::format(fmt::runtime(i % 2 == 0 ? "Satr {}: bir qator matn." : "Сатр {}: бир қатор матн."), i));
        if (i % 100 == 0) {
            kd::Run bold = kd::Run::text_run(" qalin");
            bold.style.edit().bold = true;
            p.runs.push_back(std::move(bold));
        }
        d.blocks.emplace_back(std::move(p));
    }
    return d;
}

// Blocks that are not paragraphs are passed over. Only text is collected, so differences in style
// do not show in a comparison of these lists.
std::vector<std::string> texts(const Document& d) {
    std::vector<std::string> out;
    out.reserve(d.blocks.size());
    for (const kd::Block& b : d.blocks)
        if (const auto* p = std::get_if<kd::Paragraph>(&b)) out.push_back(p->text());
    return out;
}

}  // namespace

TEST(DocxWrite, ALongDocumentIsSavedWholeWithoutHoldingItsMarkup) {
    constexpr std::size_t kCount = 100'000;
    const Document made = long_document(kCount);
    // A new package, then the same file saved into itself after an edit at its end.
    const Bytes fresh = write_ok(made);
    Document opened = read_ok(fresh);
    ASSERT_EQ(texts(opened), texts(made));
    // The last paragraph has number 99,999, which is not a multiple of 100, so it was made without
    // the bold run and the edit goes into its plain text.
    std::get<kd::Paragraph>(opened.blocks.back()).runs.back().text += " oxiri";
    std::vector<std::string> want = texts(opened);

    // The old body goes as it is read and each new paragraph once written: the save holds
    // about the new body's markup compressed (some 25 bytes a line), not the old body's tree beside
    // the new one's and the text of the part twice over (about 1 KB a line).
    // AddressSanitizer's redzones and quarantine make a bound on the save's memory meaningless.
#ifndef __SANITIZE_ADDRESS__
    const long added = kavrin_test::peak_memory_added([&] { return docx::write(opened).has_value(); });
    // A measurement of zero or less would pass the upper bound without showing anything, so it is
    // ruled out first.
    ASSERT_GT(added, 0);
    // For 100,000 lines the bound of 160 bytes a line comes to 16,000,000 bytes. It leaves room
    // above the expected 25 or so, yet stays far below the 1 KB a line of holding everything at
    // once.
    EXPECT_LT(static_cast<double>(added) / kCount, 160.0) << added / 1024 << " KiB in all";
#endif

    // The measured save reported only whether it succeeded, so the document is written once more
    // to get a package to check.
    const Bytes saved = write_ok(opened);
    const Document back = read_ok(saved);
    EXPECT_EQ(texts(back), want);
    // The part must end with these closing tags, which shows that the body was written to its end
    // and that nothing of the old part follows it.
    EXPECT_TRUE(part(saved, "word/document.xml").ends_with("</w:body></w:document>"));
}
