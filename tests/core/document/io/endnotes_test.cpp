// A DOCX endnote is a note of the model, and every writer gives it out again:
// read back by pandoc, its text is there.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/document/io/io.h"
#include "tests/core/document/docx/fixture.h"
#include "tests/core/document/io/texts.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

using namespace kavrin_core::document;
using io_texts::entry;
namespace fs = std::filesystem;

namespace {

// Builds a package whose body refers to one real endnote, id 1. The part also holds the separator
// and continuationSeparator entries that Word keeps under ids -1 and 0. The test expects exactly
// one note back, so these two have to stay in the sample: they show that the reader does not take
// them for notes.
docx_fixture::Spec endnote_docx() {
    docx_fixture::Spec spec;
    spec.rels = {{"rId1", "endnotes", "endnotes.xml"}};
    spec.parts["word/endnotes.xml"] = docx_fixture::part_xml("endnotes", R"(
        <w:endnote w:type="separator" w:id="-1"><w:p><w:r><w:separator/></w:r></w:p></w:endnote>
        <w:endnote w:type="continuationSeparator" w:id="0"><w:p><w:r><w:continuationSeparator/></w:r></w:p></w:endnote>
        <w:endnote w:id="1"><w:p><w:r><w:rPr><w:rStyle w:val="EndnoteReference"/></w:rPr><w:endnoteRef/></w:r><w:r><w:t xml:space="preserve"> Oxirgi izoh matni</w:t></w:r></w:p></w:endnote>)");
    // The reference's w:id="1" picks the third entry of the part, and its run comes last in the
    // paragraph, which is why the test looks for the note on runs.back().
    spec.body = R"(<w:p><w:r><w:t>Asosiy matn</w:t></w:r><w:r><w:rPr><w:rStyle w:val="EndnoteReference"/></w:rPr><w:endnoteReference w:id="1"/></w:r></w:p>)";
    return spec;
}

}  // namespace

TEST(Endnotes, ReadIntoTheNotesAndWrittenByEveryWriter) {
    auto doc = docx_fixture::read(endnote_docx());
    ASSERT_TRUE(doc) << doc.error().display();
    ASSERT_EQ(doc->notes.size(), 1u);
    EXPECT_TRUE(doc->notes[0].endnote);
    ASSERT_EQ(doc->notes[0].paragraphs.size(), 1u);
    // The leading space survives because the run is marked xml:space="preserve", and the
    // endnoteRef mark before it adds no text of its own.
    EXPECT_EQ(doc->notes[0].paragraphs[0].text(), " Oxirgi izoh matni");
    ASSERT_EQ(doc->blocks.size(), 1u);
    EXPECT_TRUE(std::get<Paragraph>(doc->blocks[0]).runs.back().note.has_value());

    // The unchanged write-back keeps the endnotes part as it was.
    auto back = write(*doc, DocFormat::Docx);
    ASSERT_TRUE(back) << back.error().display();
    EXPECT_EQ(entry(*back, "word/endnotes.xml"), entry(docx_fixture::package_of(endnote_docx()), "word/endnotes.xml"));

    // Without its source and format the copy has no original package to lean on, so each writer
    // has to build the endnote from the model alone.
    Document fresh = *doc;
    fresh.source.reset();
    fresh.format.reset();
    kavrin_test::TempDir tmp;
    for (DocFormat format : {DocFormat::Docx, DocFormat::Odt, DocFormat::Rtf, DocFormat::Html, DocFormat::Markdown,
                             DocFormat::Text}) {
        SCOPED_TRACE(std::string(extension(format)));
        auto bytes = write(fresh, format);
        ASSERT_TRUE(bytes) << bytes.error().display();
        const fs::path file = tmp.path() / fmt::format("out.{}", extension(format));
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before pandoc opens it.
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()),
                                                    static_cast<std::streamsize>(bytes->size()));
        std::string text;
        if (format == DocFormat::Text) {
            text = kavrin_test::read_file(file);
        } else {
            // The file extension doubles as pandoc's name for the input format, except for
            // Markdown, whose extension is not the name pandoc is given.
            const std::string from = format == DocFormat::Markdown ? "markdown" : std::string(extension(format));
            ASSERT_EQ(kavrin_test::run({"pandoc", "-f", from, "-t", "plain", file.string()}, &text), 0);
        }
        EXPECT_NE(text.find("Oxirgi izoh matni"), std::string::npos) << text;
        EXPECT_NE(text.find("Asosiy matn"), std::string::npos) << text;
        // Each format's own way of saying "endnote".
        const std::string raw = kavrin_test::read_file(file);
        // Markdown, HTML and plain text have no branch here, so for them the text search above is
        // the whole check.
        if (format == DocFormat::Docx) {
            EXPECT_NE(entry(*bytes, "word/endnotes.xml").find("Oxirgi izoh matni"), std::string::npos);
            EXPECT_NE(entry(*bytes, "word/document.xml").find("w:endnoteReference"), std::string::npos);
            auto again = read(*bytes, DocFormat::Docx);
            ASSERT_TRUE(again);
            ASSERT_EQ(again->notes.size(), 1u);
            EXPECT_TRUE(again->notes[0].endnote);
        } else if (format == DocFormat::Odt) {
            EXPECT_NE(entry(*bytes, "content.xml").find("text:note-class=\"endnote\""), std::string::npos);
        } else if (format == DocFormat::Rtf) {
            // In RTF an endnote is a footnote group marked with \ftnalt. Reading the bytes back
            // then shows that the mark sets the endnote flag again.
            EXPECT_NE(raw.find("\\ftnalt"), std::string::npos);
            auto again = read(*bytes, DocFormat::Rtf);
            ASSERT_TRUE(again);
            ASSERT_EQ(again->notes.size(), 1u);
            EXPECT_TRUE(again->notes[0].endnote);
        }
    }
}
