// Text the model keeps for an object it does not represent (a text box, a
// shape, a reference field) is text of the document: counted and written out.
#include <gtest/gtest.h>

#include "core/document/edit/stats.h"
#include "core/document/io/io.h"
#include "tests/core/document/docx/fixture.h"
#include "tests/core/document/io/texts.h"
#include "tests/core/document/odt/fixture.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/soffice.h"
#include "tests/support/temp_dir.h"

using namespace kavrin_core::document;
using io_texts::count;

namespace {

// A failed write gives an empty string, so the searches in the tests below fail on it instead of
// reading a missing result.
std::string txt(const Document& doc) {
    auto bytes = write(doc, DocFormat::Text);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// A DrawingML text box with its VML copy for older readers, as Word writes it.
std::string text_box(std::string_view words) {
    // Returns a run, so the caller supplies the paragraph around it. The words go unescaped
    // between <w:t> and </w:t>: a caller may close the text element, add breaks or symbols, and
    // open it again, as long as the last one is left open for this template to close. The content
    // then stands twice in the markup, in the Choice and in the Fallback, so a reader that took
    // both would double the words.
    const std::string content = fmt::format(R"(<w:txbxContent><w:p><w:r><w:t>{}</w:t></w:r></w:p></w:txbxContent>)", words);
    return fmt::format(
        R"(<w:r><mc:AlternateContent xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006">)"
        R"(<mc:Choice Requires="wps"><w:drawing><wp:anchor><wp:extent cx="100" cy="100"/><a:graphic><a:graphicData>)"
        R"(<wps:wsp xmlns:wps="http://schemas.microsoft.com/office/word/2010/wordprocessingShape"><wps:txbx>{0}</wps:txbx></wps:wsp>)"
        R"(</a:graphicData></a:graphic></wp:anchor></w:drawing></mc:Choice>)"
        R"(<mc:Fallback><w:pict><v:shape xmlns:v="urn:schemas-microsoft-com:vml"><v:textbox>{0}</v:textbox></v:shape></w:pict></mc:Fallback>)"
        R"(</mc:AlternateContent></w:r>)",
        content);
}

// Every format the model writes and reads back; DOCX without its source
// package, so kept markup goes out as the text it holds.
constexpr DocFormat kWriters[] = {DocFormat::Text, DocFormat::Html, DocFormat::Markdown,
                                  DocFormat::Rtf,  DocFormat::Odt,  DocFormat::Docx};

// The document comes by value, so dropping its source does not touch the caller's copy, which goes
// through the loop once for each format. A failed write or read is returned as text: it then shows
// up in the caller's word count check, with the error in the message.
std::string reread(Document doc, DocFormat format) {
    doc.source.reset();
    auto bytes = write(doc, format);
    if (!bytes) return "write failed: " + bytes.error().display();
    auto back = read(*bytes, format);
    if (!back) return "read failed: " + back.error().display();
    return back->plain_text();
}

// The callers pass words with no space at either end, so a gap between such a run and a box beside
// it has to come from the model, not from the markup.
std::string run_xml(std::string_view text) { return fmt::format(R"(<w:r><w:t xml:space="preserve">{}</w:t></w:r>)", text); }

}  // namespace

TEST(ObjectText, TextBoxWordsAreCountedAndWrittenOnce) {
    // The first box has both the DrawingML and the VML copy, the second only VML. The words are 4
    // in the first box, 1 in the plain run and 2 in the old box, 7 in all; counting the fallback
    // as well would give 11.
    auto doc = docx_fixture::read_body(
        "<w:p>" + text_box("Birinchi quti ichidagi matn") + "</w:p>" +
        R"(<w:p><w:r><w:t xml:space="preserve">Oddiy </w:t></w:r><w:r><w:pict><v:shape xmlns:v="urn:schemas-microsoft-com:vml"><v:textbox><w:txbxContent>)"
        R"(<w:p><w:r><w:t>Eski quti</w:t></w:r></w:p></w:txbxContent></v:textbox></v:shape></w:pict></w:r></w:p>)");
    ASSERT_TRUE(doc) << doc.error().display();
    EXPECT_EQ(edit::stats(doc->plain_text()).words, 7u);
    const std::string out = txt(*doc);
    // Exactly one, so that both a lost box and one written from each of its copies fail.
    EXPECT_EQ(count(out, "Birinchi quti ichidagi matn"), 1u) << out;
    EXPECT_EQ(count(out, "Eski quti"), 1u) << out;
    EXPECT_NE(out.find("Oddiy"), std::string::npos);

    // Frames side by side (LibreOffice puts each line of an imported PDF in one)
    // and a box after a sentence keep their words apart.
    auto frames = docx_fixture::read_body("<w:p><w:r><w:t>Gap.</w:t></w:r>" + text_box("Birinchi satr.") +
                                          text_box("Ikkinchi satr") + "</w:p>");
    ASSERT_TRUE(frames);
    // The source has no space between the sentence and the boxes, or between the two boxes; both
    // spaces here are put in on reading. Without them "Gap.Birinchi" would count as one word and
    // the total would be below 5.
    EXPECT_EQ(frames->plain_text(), "Gap. Birinchi satr. Ikkinchi satr");
    EXPECT_EQ(edit::stats(frames->plain_text()).words, 5u);
    EXPECT_NE(txt(*frames).find("Gap. Birinchi satr. Ikkinchi satr"), std::string::npos);
}

TEST(ObjectText, OdtReferenceFieldsGiveTheirCurrentResult) {
    // Each field carries its last result as the text of its element, and the sentence needs all
    // three in place: 5 words up to the first comma and 6 after it make 11.
    auto doc = odt_fixture::read_body(
        R"(<text:p>A reference to <text:bookmark-ref text:reference-format="text" text:ref-name="b">Some text</text:bookmark-ref>, )"
        R"(<text:reference-ref text:reference-format="text" text:ref-name="r">A list item</text:reference-ref> and )"
        R"(<text:chapter text:display="name" text:outline-level="1">A header</text:chapter>.</text:p>)");
    ASSERT_TRUE(doc) << doc.error().display();
    EXPECT_EQ(doc->plain_text(), "A reference to Some text, A list item and A header.");
    EXPECT_EQ(edit::stats(doc->plain_text()).words, 11u);
    EXPECT_NE(txt(*doc).find("A reference to Some text, A list item and A header."), std::string::npos);
}

TEST(ObjectText, BreaksInsideBoxesAndNestedTablesPartTheWords) {
    // Breaks, hyphens and a symbol inside a text box and inside a table nested in a cell.
    const std::string box = text_box(
        R"(alpha</w:t><w:br/><w:t>beta</w:t><w:noBreakHyphen/><w:t>gamma</w:t><w:cr/><w:t>delta</w:t>)"
        R"(<w:softHyphen/><w:t>zeta</w:t><w:sym w:font="Symbol" w:char="2192"/><w:t>eta)");
    // The inner table comes after a paragraph of the outer cell, and an empty paragraph follows it
    // because a Word cell must end with one.
    const std::string nested =
        R"(<w:tbl><w:tr><w:tc><w:p><w:r><w:t>outer</w:t></w:r></w:p><w:tbl><w:tr><w:tc><w:p><w:r><w:t>one</w:t><w:br/>)"
        R"(<w:t>two</w:t></w:r></w:p></w:tc></w:tr></w:tbl><w:p/></w:tc></w:tr></w:tbl>)";
    auto doc = docx_fixture::read_body("<w:p>" + box + "</w:p>" + nested);
    ASSERT_TRUE(doc) << doc.error().display();
    const std::string plain = doc->plain_text();
    // Both <w:br/> and <w:cr/> become the line separator U+2028, the two hyphens become U+2011 and
    // U+00AD, and the symbol becomes the character of its hex code, 2192. The separator parts
    // words, while the hyphens and the arrow leave them joined for the count.
    EXPECT_NE(plain.find("alpha\u2028beta\u2011gamma\u2028delta\u00ADzeta\u2192eta"), std::string::npos) << plain;
    EXPECT_NE(plain.find("one\u2028two"), std::string::npos) << plain;
    // alpha, beta-gamma, delta-zeta->eta, outer, one, two
    EXPECT_EQ(edit::stats(plain).words, 6u) << plain;

    // The count shows that a word was lost or two ran together; the glued pairs show which break
    // went missing. Formats may put different characters at a break, so the exact text is not
    // compared.
    for (DocFormat format : kWriters) {
        SCOPED_TRACE(extension(format));
        const std::string back = reread(*doc, format);
        EXPECT_EQ(edit::stats(back).words, 6u) << back;
        for (std::string_view glued : {"alphabeta", "gammadelta", "onetwo"}) EXPECT_EQ(back.find(glued), std::string::npos) << back;
    }
}

TEST(ObjectText, ATableNestedInAPageCellKeepsItsWordsInEveryWriter) {
    // The inner table stands between two pieces of text in one cell, so words can run together at
    // its start, at its end, between its cells, between its rows and at the <br>. The glued pairs
    // below take these in turn, and the count of 7 also covers "right" in the next outer cell.
    const std::string page = "<table><tr><td>outer<table><tr><td>one</td><td>two<br>three</td></tr>"
                             "<tr><td>four</td></tr></table>after</td><td>right</td></tr></table>";
    auto doc = read(Bytes(page.begin(), page.end()), DocFormat::Html);
    ASSERT_TRUE(doc) << doc.error().display();
    EXPECT_EQ(edit::stats(doc->plain_text()).words, 7u) << doc->plain_text();
    // Each format starts again from the document read from HTML, not from the result of the format
    // before it, so a failure belongs to one writer and its reader.
    for (DocFormat format : kWriters) {
        SCOPED_TRACE(extension(format));
        const std::string back = reread(*doc, format);
        EXPECT_EQ(edit::stats(back).words, 7u) << back;
        for (std::string_view glued : {"outerone", "onetwo", "twothree", "threefour", "fourafter"})
            EXPECT_EQ(back.find(glued), std::string::npos) << back;
    }
}

TEST(ObjectText, ObjectsStayApartFromTheWordsBesideThemInEveryWriter) {
    // Two shapes side by side, a box before a sentence and a sentence before a box.
    auto doc = docx_fixture::read_body("<w:p>" + text_box("May 1, 2017") + text_box("Using the form") + "</w:p>" +
                                       "<w:p>" + text_box("Text in a box") + run_xml("Footnote follows.") + "</w:p>" +
                                       "<w:p>" + run_xml("See") + text_box("Help") + "</w:p>");
    ASSERT_TRUE(doc) << doc.error().display();
    // No space at the edges of these runs and boxes exists in the source, so the three gaps inside
    // the lines all come from reading the objects. They are needed in each order: box and box, box
    // and run, run and box.
    EXPECT_EQ(doc->plain_text(), "May 1, 2017 Using the form\nText in a box Footnote follows.\nSee Help");
    // Taken from the document itself, after its text has been checked, so the loop measures only
    // what a format changes and does not depend on how the counter treats "1,".
    const std::size_t words = edit::stats(doc->plain_text()).words;

    for (DocFormat format : kWriters) {
        SCOPED_TRACE(extension(format));
        const std::string back = reread(*doc, format);
        EXPECT_EQ(edit::stats(back).words, words) << back;
        for (std::string_view glued : {"2017Using", "boxFootnote", "SeeHelp"}) EXPECT_EQ(back.find(glued), std::string::npos) << back;
    }
}

// DOCX puts the annotation before the base and ODT puts it after, so taking text in the order of
// the markup would give a different wrong sentence in each. The plain text must hold the base
// alone.
TEST(ObjectText, RubyGivesItsBaseAndKeepsTheAnnotation) {
    auto docx = docx_fixture::read_body(
        R"(<w:p><w:r><w:ruby><w:rubyPr><w:rubyAlign w:val="center"/></w:rubyPr><w:rt><w:r><w:t>とうきょう</w:t></w:r></w:rt>)"
        R"(<w:rubyBase><w:r><w:t>東京</w:t></w:r></w:rubyBase></w:ruby></w:r>)" + run_xml("に行く") + "</w:p>");
    ASSERT_TRUE(docx) << docx.error().display();
    EXPECT_EQ(docx->plain_text(), "東京に行く");
    // The source is still attached here, and the annotation, which the plain text leaves out, must
    // come back exactly once: neither dropped nor written a second time.
    auto saved = write(*docx, DocFormat::Docx);
    ASSERT_TRUE(saved);
    EXPECT_EQ(count(io_texts::entry(*saved, "word/document.xml"), "とうきょう"), 1u);

    auto odt = odt_fixture::read_body(
        R"(<text:p><text:ruby><text:ruby-base>東京</text:ruby-base><text:ruby-text>とうきょう</text:ruby-text></text:ruby>に行く</text:p>)");
    ASSERT_TRUE(odt) << odt.error().display();
    EXPECT_EQ(odt->plain_text(), "東京に行く");
    auto odt_saved = write(*odt, DocFormat::Odt);
    ASSERT_TRUE(odt_saved);
    EXPECT_EQ(count(io_texts::entry(*odt_saved, "content.xml"), "とうきょう"), 1u);
}

TEST(ObjectText, RubyCrossesToOdtAndHtmlWithItsAnnotation) {
    auto docx = docx_fixture::read_body(
        R"(<w:p><w:r><w:ruby><w:rubyPr><w:rubyAlign w:val="center"/></w:rubyPr><w:rt><w:r><w:t>とうきょう</w:t></w:r></w:rt>)"
        R"(<w:rubyBase><w:r><w:t>東京</w:t></w:r></w:rubyBase></w:ruby></w:r>)" + run_xml("に行く") + "</w:p>");
    ASSERT_TRUE(docx) << docx.error().display();
    auto odt_ruby = odt_fixture::read_body(
        R"(<text:p><text:ruby><text:ruby-base>東京</text:ruby-base><text:ruby-text>とうきょう</text:ruby-text></text:ruby>に行く</text:p>)");
    ASSERT_TRUE(odt_ruby) << odt_ruby.error().display();

    // Written into the other formats, each ruby keeps its base in the sentence and its annotation over it.
    auto odt = write(*docx, DocFormat::Odt);
    ASSERT_TRUE(odt);
    const std::string content = io_texts::entry(*odt, "content.xml");
    // The whole element is compared together with the text after it, which checks the order as
    // well: the annotation came first in the DOCX and has to follow the base here.
    EXPECT_NE(content.find("<text:ruby><text:ruby-base>東京</text:ruby-base><text:ruby-text>とうきょう</text:ruby-text></text:ruby>に行く"),
              std::string::npos)
        << content;
    // The two rubies were read by different readers and must give the same HTML, so one expected
    // string serves for both.
    for (const Document* source : {&*docx, &*odt_ruby}) {
        auto html = write(*source, DocFormat::Html);
        ASSERT_TRUE(html);
        const std::string page(html->begin(), html->end());
        EXPECT_NE(page.find("<ruby>東京<rt>とうきょう</rt></ruby>に行く"), std::string::npos) << page;
    }
    auto back = read(*odt, DocFormat::Odt);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->plain_text(), "東京に行く");

    // LibreOffice takes the ruby from our ODT.
    if (!kavrin_test::on_path("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
    kavrin_test::TempDir dir;
    kavrin_test::write_file(dir.path() / "ruby.odt", std::string(odt->begin(), odt->end()));
    // The part after the colon names the export filter. Output and profile both go under the
    // temporary directory, so the conversion does not use the profile of the person running the
    // tests.
    auto made = kavrin_test::soffice_convert(dir.path() / "ruby.odt", "docx:MS Word 2007 XML", dir.path() / "out",
                                             dir.path() / "profile");
    ASSERT_TRUE(made) << made.error();
    const std::string theirs = io_texts::entry(kavrin_test::read_bytes(*made), "word/document.xml");
    // The element and the annotation are checked apart, as the markup LibreOffice writes around
    // them is its own.
    EXPECT_NE(theirs.find("<w:ruby>"), std::string::npos) << theirs;
    EXPECT_NE(theirs.find("とうきょう"), std::string::npos) << theirs;
}
