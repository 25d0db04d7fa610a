// A LibreOffice RTF list (\li360\fi-360\ls1\ilvl0) keeps room for its labels:
// no indent below 0 in the model or in a DOCX written from it.
#include <gtest/gtest.h>

#include "core/document/io/io.h"
#include "core/document/list_numbering.h"
#include "core/document/metrics/metrics.h"
#include "tests/core/document/io/texts.h"
#include "tests/support/bytes.h"

using namespace kavrin_core::document;

TEST(ListLabels, LibreOfficeRtfListsKeepTheirLabelsRoom) {
    // Indents are in twips, 20 to the point: the first item has its text at 18 pt and its label at
    // 0, the second, one level deeper, has its text at 36 pt. The third is the hard one: \li0 with
    // \fi-283 hangs the label 14.15 pt left of the margin, so there is no indent to take the
    // label's room from.
    const std::string rtf =
        "{\\rtf1\\ansi{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc23{\\leveltext\\'01\\u8226 ?;}}\\listid1}}"
        "{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}}"
        "\\pard{\\listtext\\pard\\plain \\u8226\\'95\\tab}\\ilvl0\\ls1\\li360\\ri0\\lin360\\fi-360 Birinchi band\\par"
        "\\pard{\\listtext\\pard\\plain \\u8226\\'95\\tab}\\ilvl1\\ls1\\li720\\fi-360 Ichki band\\par"
        "\\pard{\\listtext\\pard\\plain \\u8226\\'95\\tab}\\ilvl0\\ls1\\li0\\fi-283 Chetsiz band\\par}";
    auto doc = read(kavrin_test::byte_view(rtf), DocFormat::Rtf);
    ASSERT_TRUE(doc) << doc.error().display();
    ASSERT_EQ(doc->blocks.size(), 3u);
    for (const Block& b : doc->blocks) {
        const auto& p = std::get<Paragraph>(b);
        SCOPED_TRACE(p.text());
        // Must stop the test when it fails, since the level is read through this optional below.
        ASSERT_TRUE(p.format.list);
        EXPECT_GE(p.format.indent_left, 0.0f);
        // The label sits left of the text, inside the text column.
        EXPECT_GE(metrics::left_indent(p.format), metrics::list_level_indent * (p.format.list->level + 1));
    }
    // With the source and its format dropped, the DOCX is built from the model alone, so an indent
    // below 0 kept there would show in the XML.
    Document fresh = *doc;
    fresh.source.reset();
    fresh.format.reset();
    auto docx = write(fresh, DocFormat::Docx);
    ASSERT_TRUE(docx);
    const std::string xml = io_texts::entry(*docx, "word/document.xml");
    ASSERT_FALSE(xml.empty());
    // The minus right after the quote finds a negative value of any size. Both names are searched
    // because WordprocessingML may call the same indent left or start.
    EXPECT_EQ(xml.find("w:left=\"-"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("w:start=\"-"), std::string::npos) << xml;
}

// A negative indent counts as none: at level 0 the result is exactly one list_level_indent, not
// that less 30. The same paragraph taken out of its list lands on 0.
TEST(ListLabels, ANegativeIndentNeverTakesTheLabelsRoom) {
    ParagraphFormat f;
    f.list = ListItem{ListKind::Numbered, 0};
    f.indent_left = -30.0f;
    EXPECT_FLOAT_EQ(metrics::left_indent(f), metrics::list_level_indent);
    f.list.reset();
    EXPECT_FLOAT_EQ(metrics::left_indent(f), 0.0f);
}

// A Markdown list from 5 saved in another format counts from 5 there, and that
// file saved as Markdown writes it from 5 again.
TEST(ListLabels, AListsFirstNumberCrossesFormats) {
    // Two lists parted by a plain paragraph: the first starts at 5, the second at 0, a start that
    // is easily taken for "not set".
    auto markdown = read(kavrin_test::byte_view(std::string("5. a\n6. b\n\ntext\n\n0) c\n")), DocFormat::Markdown);
    ASSERT_TRUE(markdown) << markdown.error().display();
    for (DocFormat format : {DocFormat::Docx, DocFormat::Odt, DocFormat::Rtf, DocFormat::Html}) {
        SCOPED_TRACE(static_cast<int>(format));
        auto bytes = write(*markdown, format);
        ASSERT_TRUE(bytes);
        auto back = read(*bytes, format);
        ASSERT_TRUE(back) << back.error().display();
        // The counter carries state from paragraph to paragraph, so each format gets a new one and
        // it is fed in document order, the plain paragraph included. That one has no list and
        // gives no number, so its text stands in the expected sequence.
        ListCounter counter;
        std::vector<std::string> numbers;
        for (const Block& b : back->blocks) {
            const auto* p = std::get_if<Paragraph>(&b);
            if (!p) continue;
            auto n = counter.next(p->format.list);
            numbers.push_back(n ? std::to_string(*n) : p->text());
        }
        EXPECT_EQ(numbers, (std::vector<std::string>{"5", "6", "text", "0"}));
        Document fresh = *back;
        fresh.source.reset();
        fresh.format.reset();
        auto saved = write(fresh, DocFormat::Markdown);
        ASSERT_TRUE(saved);
        // The second list was read as "0)" and comes out as "0.": the number crosses the formats,
        // the bracket does not.
        EXPECT_EQ(std::string(saved->begin(), saved->end()), "5. a\n6. b\n\ntext\n\n0. c\n");
    }
}
