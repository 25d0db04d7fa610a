// The rich editor over DOCX files: one LibreOffice makes in the run, where
// search and replace reach the body, the table cells and the footnote, never
// the header, and commands change the read document and undo puts it back; and
// a bookmarked paragraph cut by Enter, which is saved with its bookmark once.
#include <gtest/gtest.h>

#include "app/editor/rich.h"
#include "core/document/docx/docx.h"
#include "core/document/io/io.h"
#include "tests/core/document/docx/fixture.h"
#include "tests/core/document/docx/section_breaks.h"
#include "tests/core/document/docx/tools.h"
#include "tests/core/document/odt/fixture.h"

namespace {

using namespace kavrin_desktop::editor::rich;
namespace doc = kavrin_core::document;

constexpr const char* kFlat = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
 <office:master-styles>
  <style:master-page style:name="Standard"><style:header><text:p>Toshkent sarlavha</text:p></style:header></style:master-page>
 </office:master-styles>
 <office:body><office:text>
  <text:p>Toshkent shahri<text:note text:note-class="footnote"><text:note-citation>1</text:note-citation><text:note-body><text:p>Toshkent izohi</text:p></text:note-body></text:note> katta.</text:p>
  <table:table table:name="T"><table:table-column table:number-columns-repeated="2"/>
   <table:table-row><table:table-cell><text:p>Toshkent 2024</text:p></table:table-cell><table:table-cell><text:p>Samarqand 1999</text:p></table:table-cell></table:table-row>
  </table:table>
  <text:p>Oxiri: Toshkent.</text:p>
 </office:text></office:body>
</office:document>
)";

TEST(RichDocx, SearchReplaceAndUndoOverALibreOfficeFile) {
    if (!kavrin_test::on_path("soffice")) GTEST_SKIP() << "needs LibreOffice";
    kavrin_test::TempDir dir;
    const auto bytes = docx_tools::soffice_docx(dir.path(), dir.write("sample.fodt", kFlat));
    ASSERT_TRUE(bytes) << bytes.error();
    auto read = doc::docx::read(*bytes);
    ASSERT_TRUE(read) << read.error().display();
    RichEditor e(std::move(*read), 1);

    const auto [current, total] = e.search("Toshkent", {});
    EXPECT_EQ(total, 4u);  // two in the body, one in a cell, one in the note; the header is not searched
    EXPECT_EQ(current, 0u);
    bool cell = false, note = false;
    for (const Hit& h : e.search_state.hits) {
        cell |= std::holds_alternative<StoryId::Cell>(h.story.kind);
        note |= std::holds_alternative<StoryId::Note>(h.story.kind);
        EXPECT_FALSE(std::holds_alternative<StoryId::Header>(h.story.kind));
    }
    EXPECT_TRUE(cell);
    EXPECT_TRUE(note);

    const doc::Document before = e.document;
    e.search("(\\w+) (\\d+)", {.regex = true});
    EXPECT_EQ(e.replace_all("$2 $1"), 2u);
    std::string cells;
    for (const StoryId& s : e.stories())
        if (std::holds_alternative<StoryId::Cell>(s.kind)) cells += e.story_text(s) + "|";
    EXPECT_EQ(cells, "2024 Toshkent|1999 Samarqand|");

    e.focus = e.stories().front();
    e.selection = {0, 8};
    e.apply(Command::Bold{});
    e.apply(Command::Align{doc::Align::Center});
    e.apply(Command::Undo{});
    e.apply(Command::Undo{});
    e.apply(Command::Undo{});
    EXPECT_EQ(e.document, before);
    EXPECT_EQ(e.story_text(StoryId::Header{false}), "Toshkent sarlavha");
}

// How often `needle` occurs in `hay`.
std::size_t count(std::string_view hay, std::string_view needle) {
    std::size_t n = 0;
    for (std::size_t at = hay.find(needle); at != std::string_view::npos; at = hay.find(needle, at + 1)) ++n;
    return n;
}

std::string part_text(const doc::Bytes& package, std::string_view name) {
    auto opened = doc::package::Package::open(package);
    if (!opened) return {};
    auto part = opened->read(name);
    if (!part || !*part) return {};
    return std::string((*part)->begin(), (*part)->end());
}

doc::Bytes bookmarked_docx() {
    docx_fixture::Spec spec;
    spec.body =
        R"(<w:p><w:bookmarkStart w:id="0" w:name="Boshi"/><w:r><w:t>Toshkent shahri katta</w:t></w:r><w:bookmarkEnd w:id="0"/></w:p>)"
        R"(<w:p><w:r><w:t>Oxiri</w:t></w:r></w:p><w:sectPr/>)";
    spec.parts["[Content_Types].xml"] = docx_fixture::kOfficeContentTypes;
    return docx_fixture::package_of(spec);
}

struct Bookmarked {
    const char* name;
    doc::DocFormat format;
    doc::Bytes bytes;
    std::string part;        // the saved part holding the body; empty: the file itself
    std::string start, end;  // the bookmark's marks as the writer puts them
};

// The text of the body as saved.
std::string saved_body(const Bookmarked& c, const doc::Bytes& saved) {
    return c.part.empty() ? std::string(saved.begin(), saved.end()) : part_text(saved, c.part);
}

// The bookmark around the paragraph's text is kept as the paragraph's markup;
// Enter in the middle, then a save: one start and one end, the start before
// the first half's text and the end after the second's, and LibreOffice reads
// the bookmark so. Backspace joins the halves back into one paragraph.
TEST(RichDocx, EnterInABookmarkedParagraphSavesTheBookmarkOnce) {
    const std::vector<Bookmarked> cases = {
        {"docx", doc::DocFormat::Docx, bookmarked_docx(), "word/document.xml", "<w:bookmarkStart ", "<w:bookmarkEnd "},
        {"odt", doc::DocFormat::Odt,
         odt_fixture::package_of({R"(<text:p><text:bookmark-start text:name="Boshi"/>Toshkent shahri katta)"
                                  R"(<text:bookmark-end text:name="Boshi"/></text:p><text:p>Oxiri</text:p>)"}),
         "content.xml", R"(<text:bookmark-start text:name="Boshi")", R"(<text:bookmark-end text:name="Boshi")"},
        {"rtf", doc::DocFormat::Rtf,
         kavrin_test::bytes_of(R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}\pard\plain {\*\bkmkstart Boshi}Toshkent shahri katta)"
                               R"({\*\bkmkend Boshi}\par\pard\plain Oxiri\par})"),
         "", R"(\bkmkstart Boshi)", R"(\bkmkend Boshi)"},
    };
    for (const Bookmarked& c : cases) {
        SCOPED_TRACE(c.name);
        auto read = doc::read(c.bytes, c.format);
        ASSERT_TRUE(read) << read.error().display();
        const auto* first = std::get_if<doc::Paragraph>(&read->blocks.front());
        ASSERT_TRUE(first && first->native) << "the bookmark is kept as the paragraph's markup";

        RichEditor e(std::move(*read), 1);
        e.focus = e.stories().front();
        e.selection = {9, 9};  // "Toshkent |shahri katta"
        e.insert_text("\n");
        auto saved = doc::write(e.document_to_save(), c.format);
        ASSERT_TRUE(saved) << saved.error().display();
        const std::string body = saved_body(c, *saved);
        EXPECT_EQ(count(body, c.start), 1u) << body;
        EXPECT_EQ(count(body, c.end), 1u) << body;
        const std::size_t start = body.find(c.start), end = body.find(c.end);
        EXPECT_LT(start, body.find("Toshkent"));
        EXPECT_GT(end, body.find("shahri katta"));
        EXPECT_LT(end, body.find("Oxiri"));

        if (c.format == doc::DocFormat::Docx && kavrin_test::on_path("soffice")) {
            kavrin_test::TempDir dir;
            const auto path = dir.path() / "saved.docx";
            kavrin_test::write_file(path, std::string_view(reinterpret_cast<const char*>(saved->data()), saved->size()));
            auto odt = kavrin_test::soffice_convert(path, "odt", dir.path() / "out", dir.path() / "profile");
            ASSERT_TRUE(odt) << odt.error();
            const std::string content = part_text(kavrin_test::read_bytes(*odt), "content.xml");
            EXPECT_EQ(count(content, R"(<text:bookmark-start text:name="Boshi")"), 1u) << content;
            EXPECT_EQ(count(content, R"(<text:bookmark-end text:name="Boshi")"), 1u) << content;
            // The range runs from the first paragraph into the second.
            EXPECT_LT(content.find("bookmark-start"), content.find("Toshkent"));
            EXPECT_GT(content.find("bookmark-end"), content.find("shahri katta"));
        }

        e.selection = {9, 10};
        e.insert_text("");
        auto joined = doc::write(e.document_to_save(), c.format);
        ASSERT_TRUE(joined) << joined.error().display();
        const std::string again = saved_body(c, *joined);
        EXPECT_EQ(count(again, c.start), 1u) << again;
        EXPECT_EQ(count(again, c.end), 1u) << again;
        EXPECT_LT(again.find(c.end), again.find("Oxiri"));
        EXPECT_GT(again.find(c.end), again.find("Toshkent shahri katta"));
    }
}

// The text a saved part holds between two marks, tags dropped, "|" where a paragraph ends.
std::string marked_text(std::string_view xml, std::string_view start, std::string_view end) {
    const std::size_t a = xml.find(start);
    if (a == std::string_view::npos) return "(no start)";
    const std::size_t b = xml.find(end, a);
    if (b == std::string_view::npos) return "(no end)";
    std::string out;
    bool in_tag = false;
    for (std::size_t i = xml.find('>', a) + 1; i < b; ++i) {
        if (xml[i] == '<') {
            in_tag = true;
            if (xml.substr(i).starts_with("</w:p>") || xml.substr(i).starts_with("</text:p>")) out += '|';
        } else if (xml[i] == '>') {
            in_tag = false;
        } else if (!in_tag) {
            out += xml[i];
        }
    }
    return out;
}

// A bookmark round a word inside a paragraph keeps that word through edits
// before, inside and after it, Enter in the word included, in the save and
// as LibreOffice reads the save (a range, not a point).
TEST(RichDocx, ABookmarkInsideAParagraphKeepsItsRangeThroughEdits) {
    docx_fixture::Spec spec;
    spec.body =
        R"(<w:p><w:r><w:t xml:space="preserve">Belgi </w:t></w:r><w:bookmarkStart w:id="0" w:name="Belgi"/>)"
        R"(<w:r><w:t>belgilangan</w:t></w:r><w:bookmarkEnd w:id="0"/><w:r><w:t xml:space="preserve"> so'z.</w:t></w:r></w:p>)"
        R"(<w:p><w:r><w:t>Oxiri</w:t></w:r></w:p><w:sectPr/>)";
    spec.parts["[Content_Types].xml"] = docx_fixture::kOfficeContentTypes;
    const doc::Bytes source = docx_fixture::package_of(spec);
    struct Case {
        const char* name;
        std::size_t from, to;  // the selection replaced ("Belgi |belgilangan| so'z." is 6 to 17)
        const char* typed;
        const char* range;  // the bookmarked text saved
        bool libreoffice;
    };
    const Case cases[] = {
        {"no edit", 0, 0, "", "belgilangan", true},
        {"typing at the paragraph's end", 23, 23, " Yana", "belgilangan", true},
        {"typing at the paragraph's start", 0, 0, "Juda ", "belgilangan", false},
        {"typing inside the word", 11, 11, "X", "belgiXlangan", false},
        {"Enter inside the word", 11, 11, "\n", "belgi|langan", true},
        {"Backspace inside the word", 7, 8, "", "blgilangan", false},
        {"a deletion over the start", 4, 8, "", "lgilangan", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto read = doc::docx::read(source);
        ASSERT_TRUE(read) << read.error().display();
        RichEditor e(std::move(*read), 1);
        e.focus = e.stories().front();
        e.selection = {c.from, c.to};
        if (c.from != c.to || *c.typed) e.insert_text(c.typed);
        auto saved = doc::write(e.document_to_save(), doc::DocFormat::Docx);
        ASSERT_TRUE(saved) << saved.error().display();
        const std::string body = part_text(*saved, "word/document.xml");
        EXPECT_EQ(count(body, "<w:bookmarkStart "), 1u) << body;
        EXPECT_EQ(count(body, "<w:bookmarkEnd "), 1u) << body;
        EXPECT_EQ(marked_text(body, "<w:bookmarkStart ", "<w:bookmarkEnd "), c.range) << body;
        if (!c.libreoffice || !kavrin_test::on_path("soffice")) continue;
        kavrin_test::TempDir dir;
        const auto path = dir.path() / "saved.docx";
        kavrin_test::write_file(path, std::string_view(reinterpret_cast<const char*>(saved->data()), saved->size()));
        auto odt = kavrin_test::soffice_convert(path, "odt", dir.path() / "out", dir.path() / "profile");
        ASSERT_TRUE(odt) << odt.error();
        const std::string content = part_text(kavrin_test::read_bytes(*odt), "content.xml");
        EXPECT_EQ(marked_text(content, R"(<text:bookmark-start text:name="Belgi")", R"(<text:bookmark-end text:name="Belgi")"),
                  c.range)
            << content;
    }
}

// A paragraph closing a section, cut by Enter: the section ends after the
// second half, so LibreOffice sets both halves on the first page and no page
// of its own comes between them.
TEST(RichDocx, EnterInAParagraphClosingASectionKeepsOneBreak) {
    const doc::Bytes source = section_breaks::package({{"Birinchi bo'lim matni", ""}, {"Ikkinchi", "nextPage"}});
    auto read = doc::docx::read(source);
    ASSERT_TRUE(read) << read.error().display();
    RichEditor e(std::move(*read), 1);
    e.focus = e.stories().front();
    e.selection = {9, 9};  // "Birinchi |bo'lim matni"
    e.insert_text("\n");
    auto saved = doc::write(e.document_to_save(), doc::DocFormat::Docx);
    ASSERT_TRUE(saved) << saved.error().display();
    const std::string body = part_text(*saved, "word/document.xml");
    EXPECT_EQ(count(body, "<w:sectPr>"), 2u) << body;  // the paragraph's and the body's
    EXPECT_GT(body.find("<w:sectPr>"), body.find("Birinchi")) << "the first half closes no section: " << body;

    if (!kavrin_test::on_path("soffice") || !kavrin_test::on_path("pdftotext")) return;
    kavrin_test::TempDir dir;
    const auto pages = section_breaks::libreoffice_pages(dir.path(), *saved);
    ASSERT_TRUE(pages) << "LibreOffice made no PDF";
    EXPECT_EQ(*pages, (std::vector<std::string>{"Birinchi bo'lim matni", "Ikkinchi"}));
}

}  // namespace
