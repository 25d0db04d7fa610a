// A body ending in a table gets an empty paragraph for the caret when it is
// opened; a save writes that paragraph only when something was typed into it.
#include <gtest/gtest.h>

#include <string>

#include "app/editor/rich.h"
#include "core/document/io/io.h"
#include "core/document/package/package.h"
#include "tests/support/bytes.h"

namespace {

using namespace kavrin_desktop::editor::rich;
namespace doc = kavrin_core::document;

// One sample per file format. Each holds the same body, the paragraph "Boshi" followed by a table
// of one row with a1 and b1, and nothing after the table. The name is for the failure trace only.
struct Source {
    std::string name;
    doc::DocFormat format;
    doc::Bytes bytes;
};

// Builds the smallest package the test needs from three parts: the content types, the relationship
// that points at word/document.xml, and the document itself. In the body w:sectPr follows w:tbl
// directly, so no paragraph stands after the table. If finish fails, the result is empty bytes and
// the caller has to notice.
doc::Bytes docx_ending_in_table() {
    doc::package::Package p;
    p.put("[Content_Types].xml",
          kavrin_test::bytes_of(R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
                                R"(<Default Extension="xml" ContentType="application/xml"/></Types>)"));
    p.put("_rels/.rels",
          kavrin_test::bytes_of(R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                                R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>)"));
    p.put("word/document.xml",
          kavrin_test::bytes_of(
              R"(<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)"
              R"(<w:p><w:r><w:t>Boshi</w:t></w:r></w:p><w:tbl><w:tblPr><w:tblW w:w="0" w:type="auto"/></w:tblPr>)"
              R"(<w:tblGrid><w:gridCol w:w="2000"/><w:gridCol w:w="2000"/></w:tblGrid><w:tr><w:tc><w:p><w:r><w:t>a1</w:t></w:r></w:p></w:tc>)"
              R"(<w:tc><w:p><w:r><w:t>b1</w:t></w:r></w:p></w:tc></w:tr></w:tbl><w:sectPr/></w:body></w:document>)"));
    auto out = doc::package::Package::finish(std::move(p));
    return out ? std::move(*out) : doc::Bytes{};
}

std::vector<Source> sources() {
    return {
        {"docx", doc::DocFormat::Docx, docx_ending_in_table()},
        {"html", doc::DocFormat::Html,
         kavrin_test::bytes_of("<!DOCTYPE html><html><head><title>t</title></head><body><p>Boshi</p>"
                               "<table><tr><td>a1</td><td>b1</td></tr></table></body></html>")},
        {"rtf", doc::DocFormat::Rtf,
         kavrin_test::bytes_of(R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}\pard\plain Boshi\par)"
                               R"(\trowd\cellx2000\cellx4000\pard\intbl a1\cell b1\cell\row})")},
    };
}

}  // namespace

// Saved unchanged, the file is what a save without the editor writes: no paragraph
// after the table. Typed into, the paragraph and its text are saved.
TEST(SavedTail, ParagraphAfterAFinalTableIsSavedOnlyWhenTypedInto) {
    for (const Source& source : sources()) {
        SCOPED_TRACE(source.name);
        auto read = doc::read(source.bytes, source.format);
        ASSERT_TRUE(read) << read.error().display();
        // The premise of the test: if the reader itself put a paragraph after the table, the
        // comparisons below would prove nothing.
        ASSERT_TRUE(std::holds_alternative<doc::Table>(read->blocks.back()));
        // The reference is what the writer makes of the document as read, not the source bytes,
        // because a writer need not reproduce its input byte for byte.
        auto plain = doc::write(*read, source.format);
        ASSERT_TRUE(plain) << plain.error().display();

        RichEditor editor(*read, 1);
        // The sample has two blocks, so the editor has to hold three. The document in read keeps
        // its two and serves as the yardstick further down.
        ASSERT_EQ(editor.document.blocks.size(), read->blocks.size() + 1);  // the caret's place
        auto unchanged = doc::write(editor.document_to_save(), source.format);
        ASSERT_TRUE(unchanged) << unchanged.error().display();
        EXPECT_EQ(std::string(unchanged->begin(), unchanged->end()), std::string(plain->begin(), plain->end()));

        // Typed into and emptied again, it is the caret's place still.
        const std::size_t tail = editor.document.blocks.size() - 1;
        // A flow is named by the index of its first block, and the added paragraph is the last
        // block, behind the table, so it is a flow of its own.
        editor.focus = StoryId::Flow{tail};
        editor.selection = {0, 0};
        editor.insert_text("x");
        // The selection 0 to 1 covers the "x", and inserting an empty text over it deletes it.
        editor.selection = {0, 1};
        editor.insert_text("");
        auto emptied = doc::write(editor.document_to_save(), source.format);
        ASSERT_TRUE(emptied);
        EXPECT_EQ(std::string(emptied->begin(), emptied->end()), std::string(plain->begin(), plain->end()));

        editor.selection = {0, 0};
        editor.insert_text("Yozildi");
        auto typed = doc::write(editor.document_to_save(), source.format);
        ASSERT_TRUE(typed);
        auto back = doc::read(*typed, source.format);
        ASSERT_TRUE(back) << back.error().display();
        // Reading the typed file back has to give three blocks: "Boshi", the table and the new
        // paragraph.
        ASSERT_EQ(back->blocks.size(), read->blocks.size() + 1);
        ASSERT_TRUE(std::holds_alternative<doc::Paragraph>(back->blocks.back()));
        EXPECT_EQ(std::get<doc::Paragraph>(back->blocks.back()).text(), "Yozildi");
    }
}

// A source that itself ends in an empty paragraph after its table keeps it.
TEST(SavedTail, EmptyParagraphTheFileHadIsKept) {
    auto read = doc::read(kavrin_test::bytes_of("<html><body><table><tr><td>a1</td></tr></table><p>x</p></body></html>"),
                          doc::DocFormat::Html);
    ASSERT_TRUE(read);
    // The HTML carries an "x" so that the reader yields a paragraph there; it is emptied only
    // afterwards, in the model.
    std::get<doc::Paragraph>(read->blocks.back()) = doc::Paragraph{};
    RichEditor editor(*read, 1);
    // Two blocks in and two out: the editor must tell an empty paragraph that came with the
    // document from one it added itself.
    EXPECT_EQ(editor.document_to_save().blocks.size(), read->blocks.size());
}
