/*
 * Checks turning pages of text into a txt or docx file and reading a docx back as lines. The
 * writing tests send pages through write_pages or pages_docx, then look at the raw bytes, the XML
 * inside, or what docx_lines returns. The reading tests build small packages by hand, so they can
 * hold markup such as nested tables and text boxes.
 */
#include "core/convert/page_text.h"

#include <gtest/gtest.h>

#include "core/document/docx/docx.h"
#include "core/document/xml/tree.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"
#include "core/document/package/package.h"

namespace {

using namespace kavrin_core::convert;
namespace fs = std::filesystem;
namespace xml = kavrin_core::document::xml;

namespace package = kavrin_core::document::package;

// The span borrows the string's bytes, so the string must outlive it. A temporary passed inside a
// call lasts until that full expression ends.
std::span<const std::uint8_t> as_bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string zip(const std::vector<std::pair<std::string, std::string>>& parts) {
    package::Package p;
    for (const auto& [name, text] : parts) p.put(name, kavrin_core::document::Bytes(text.begin(), text.end()));
    auto bytes = package::Package::finish(std::move(p));
    return std::string(bytes->begin(), bytes->end());
}

std::string part_of(const std::string& zip_bytes, std::string_view name) {
    auto p = package::Package::open(as_bytes(zip_bytes));
    auto bytes = p->read(name);
    return std::string((*bytes)->begin(), (*bytes)->end());
}

// The body of a written DOCX as a list: the paragraph's text, or "<break>".
std::vector<std::string> body_of(const std::vector<std::string>& pages) {
    auto docx = pages_docx(pages);
    EXPECT_TRUE(docx);
    auto lines = docx_lines(as_bytes(*docx), "x.docx");
    EXPECT_TRUE(lines);
    std::vector<std::string> out;
    // A page break comes back as a paragraph holding nothing but a form feed, and only that exact
    // match is renamed.
    for (auto& line : *lines) out.push_back(line == "\f" ? "<break>" : line);
    return out;
}

TEST(WritePages, PlainTextJoinsPagesWithFormFeeds) {
    kavrin_test::TempDir dir;
    const fs::path out = dir / "out.txt";
    const std::vector<std::string> pages{"a", "b", "\xD0\xB6"};
    ASSERT_EQ(write_pages(pages, Format::Txt, out), out);
    EXPECT_EQ(kavrin_test::read_file(out), "a\fb\f\xD0\xB6");
    // An empty list still gives a file, and it replaces the three pages written above.
    ASSERT_TRUE(write_pages({}, Format::Txt, out));
    EXPECT_EQ(kavrin_test::read_file(out), "");
}

TEST(WritePages, DocxHasOneParagraphPerLineAndBreaksBetweenPages) {
    using V = std::vector<std::string>;
    struct Case {
        V pages;
        V body;
    };
    // CRLF counts as one line end, and a final newline adds no empty paragraph, while a blank line
    // in the middle keeps one. A form feed inside a page only splits the line. Three pages give
    // two breaks even when the middle page is empty, and that page adds no paragraph.
    const Case cases[] = {
        {{"one\r\ntwo\n"}, {"one", "two"}},
        {{"a\n\nb"}, {"a", "", "b"}},
        {{"left\fright"}, {"left", "right"}},
        {{"a", "", "b"}, {"a", "<break>", "<break>", "b"}},
        {{"  <x> & y "}, {"  <x> & y "}},
        {{}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(body_of(c.pages), c.body) << c.pages.size();
}

TEST(WritePages, DocxIsA4WithTheHouseMarginsAndOpensInOurReader) {
    kavrin_test::TempDir dir;
    const fs::path out = dir / "pages.docx";
    const std::vector<std::string> pages{"first page", "second\tpage"};
    ASSERT_TRUE(write_pages(pages, Format::Docx, out));
    const std::string bytes = kavrin_test::read_file(out);
    auto doc = kavrin_core::document::docx::read(as_bytes(bytes));
    ASSERT_TRUE(doc) << doc.error().display();
    auto root = xml::parse(part_of(bytes, "word/document.xml"));
    ASSERT_TRUE(root);
    const xml::Element* size = root->find("pgSz");
    const xml::Element* margins = root->find("pgMar");
    ASSERT_TRUE(size && margins);
    // Page sizes in WordprocessingML are twentieths of a point: 11906 / 1440 inches is 210 mm and
    // 16838 / 1440 inches is 297 mm.
    EXPECT_EQ(size->attr("w"), "11906");
    EXPECT_EQ(size->attr("h"), "16838");
    for (auto [name, value] : {std::pair{"top", "1985"}, {"left", "1701"}, {"bottom", "1701"}, {"right", "1701"},
                               {"header", "851"}, {"footer", "992"}})
        EXPECT_EQ(margins->attr(name), value) << name;
    // Without this attribute a reader may drop blanks at the ends of a run, and the indent of a
    // line would be lost.
    for (const xml::Element* t : root->descendants("t")) EXPECT_EQ(t->qattr("xml:space"), "preserve");
}

// The body goes in as raw markup, so a caller can also make the XML malformed. The main part is
// main/doc.xml instead of the usual word/document.xml, so a reader has to follow the relationship
// in _rels/.rels to find it.
std::string docx_with_body(const std::string& body) {
    const std::string document =
        R"(<?xml version="1.0"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
        "<w:body>" + body + "</w:body></w:document>";
    return zip({
        {"[Content_Types].xml", R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)"},
        {"_rels/.rels",
         R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
         R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="main/doc.xml"/>)"
         "</Relationships>"},
        {"main/doc.xml", document},
    });
}

TEST(DocxLines, WalksParagraphsHyperlinksAndTables) {
    const std::string body =
        "<w:p><w:r><w:t>Hello</w:t><w:tab/><w:t>World</w:t></w:r></w:p>"
        "<w:p><w:r><w:t>a</w:t><w:br w:type=\"page\"/><w:t>b</w:t><w:br/><w:cr/></w:r>"
        "<w:hyperlink><w:r><w:t>link</w:t></w:r><w:hyperlink><w:r><w:t>!</w:t></w:r></w:hyperlink></w:hyperlink>"
        "<w:ins><w:r><w:t>inserted</w:t></w:r></w:ins><w:sdt><w:sdtContent><w:r><w:t>control</w:t></w:r></w:sdtContent></w:sdt>"
        "<w:r><w:delText>gone</w:delText><w:sym w:char=\"F020\"/></w:r></w:p>"
        "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>1</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>2</w:t></w:r></w:p>"
        "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>inner</w:t></w:r></w:p></w:tc></w:tr></w:tbl><w:p/></w:tc></w:tr>"
        "<w:tr><w:tc><w:p><w:r><w:t>3</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>4</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
        "<w:sdt><w:sdtContent><w:p><w:r><w:t>block control</w:t></w:r></w:p></w:sdtContent></w:sdt>"
        "<w:p/>";
    auto lines = docx_lines(as_bytes(docx_with_body(body)), "in.docx");
    ASSERT_TRUE(lines) << lines.error().display();
    // In the second paragraph the page break gives \f, and the br and cr give one \n each.
    // Inserted text, content controls, deleted text and symbols leave nothing. Each table cell
    // paragraph is a line of its own, read row by row with the inner table in place, and the empty
    // strings are the two bare w:p elements.
    const std::vector<std::string> want{"Hello\tWorld", "a\fb\n\nlink!", "1", "2", "inner", "", "3", "4", ""};
    EXPECT_EQ(*lines, want);
}

TEST(DocxLines, TextBoxesGiveTheirTextOnce) {
    const std::string box =
        "<w:txbxContent><w:p><w:r><w:t>boxed</w:t><w:br/><w:t>words</w:t></w:r></w:p></w:txbxContent>";
    const std::string body =
        "<w:p><w:r><w:t>before</w:t></w:r><w:r><mc:AlternateContent xmlns:mc=\"urn:mc\" xmlns:wps=\"urn:wps\" xmlns:v=\"urn:v\">"
        "<mc:Choice><w:drawing><wps:txbx>" + box +
        "</wps:txbx></w:drawing></mc:Choice><mc:Fallback><w:pict><v:textbox>" + box +
        "</v:textbox></w:pict></mc:Fallback></mc:AlternateContent></w:r></w:p>"
        "<w:p><w:r><w:pict xmlns:v=\"urn:v\"><v:textbox>" + box + "</v:textbox></w:pict></w:r></w:p>";
    auto lines = docx_lines(as_bytes(docx_with_body(body)), "in.docx");
    ASSERT_TRUE(lines) << lines.error().display();
    // The first box stands in both Choice and Fallback, yet its text appears once. Text before a
    // box is closed with a newline, and the box paragraph ends with one, so the second paragraph,
    // which has only a box, starts directly with its words.
    const std::vector<std::string> want{"before\nboxed\nwords\n", "boxed\nwords\n"};
    EXPECT_EQ(*lines, want);
}

TEST(DocxLines, BrokenInputNamesTheFile) {
    auto not_zip = docx_lines(as_bytes(std::string("plain text")), "/in/bad.docx");
    ASSERT_FALSE(not_zip);
    EXPECT_TRUE(not_zip.error().display().starts_with("conversion error: /in/bad.docx: broken package: "))
        << not_zip.error().display();
    // The package itself opens here; the unclosed w:p makes the parse of the main part fail, so
    // the message names a different stage after the same path prefix.
    auto bad_xml = docx_lines(as_bytes(docx_with_body("<w:p>")), "/in/x.docx");
    ASSERT_FALSE(bad_xml);
    EXPECT_TRUE(bad_xml.error().display().starts_with("conversion error: /in/x.docx: malformed xml"))
        << bad_xml.error().display();
}

}  // namespace
