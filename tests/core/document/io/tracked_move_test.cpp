// A tracked move is a deletion where the text was and an insertion where it
// went: accepted, each text is there once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/document/io/io.h"
#include "tests/core/document/docx/fixture.h"
#include "tests/core/document/io/texts.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

using namespace kavrin_core::document;
using io_texts::count;
using io_texts::entry;

TEST(TrackedMove, ReadAsDeletionAndInsertionAndWrittenOnce) {
    // The two ranges carry different ids and are paired by the shared name move1. The moved
    // sentence is stored in full at both ends.
    auto doc = docx_fixture::read_body(
        R"(<w:p><w:r><w:t xml:space="preserve">Birinchi. </w:t></w:r><w:moveFromRangeStart w:id="1" w:name="move1"/>)"
        R"(<w:moveFrom w:id="2" w:author="Ann"><w:r><w:t>Ko'chirilgan gap.</w:t></w:r></w:moveFrom><w:moveFromRangeEnd w:id="1"/></w:p>)"
        R"(<w:p><w:moveToRangeStart w:id="3" w:name="move1"/><w:moveTo w:id="4" w:author="Ann"><w:r><w:t>Ko'chirilgan gap.</w:t></w:r></w:moveTo>)"
        R"(<w:moveToRangeEnd w:id="3"/><w:r><w:t xml:space="preserve"> Ikkinchi.</w:t></w:r></w:p>)");
    ASSERT_TRUE(doc) << doc.error().display();
    ASSERT_EQ(doc->blocks.size(), 2u);
    const auto& from = std::get<Paragraph>(doc->blocks[0]).runs;
    const auto& to = std::get<Paragraph>(doc->blocks[1]).runs;
    // The range markers add no runs: the first paragraph holds "Birinchi. " and the moved
    // sentence, the second the moved sentence and " Ikkinchi.". Both sizes are asserted because
    // the indexing below relies on them.
    ASSERT_EQ(from.size(), 2u);
    ASSERT_EQ(to.size(), 2u);
    EXPECT_EQ(from[1].text, "Ko'chirilgan gap.");
    ASSERT_TRUE(from[1].change);
    EXPECT_EQ(from[1].change->kind, RevisionKind::Deletion);
    EXPECT_EQ(to[0].text, "Ko'chirilgan gap.");
    ASSERT_TRUE(to[0].change);
    EXPECT_EQ(to[0].change->kind, RevisionKind::Insertion);

    auto txt = write(*doc, DocFormat::Text);
    ASSERT_TRUE(txt);
    const std::string text(txt->begin(), txt->end());
    // The model holds the sentence twice, so a count of 1 means the deleted copy was left out of
    // the text.
    EXPECT_EQ(count(text, "Ko'chirilgan gap."), 1u) << text;
    // If "Birinchi." were lost, its find would give npos and the comparison would fail.
    EXPECT_LT(text.find("Birinchi."), text.find("Ko'chirilgan gap."));

    // Written back, the move keeps its own markup.
    auto back = write(*doc, DocFormat::Docx);
    ASSERT_TRUE(back);
    const std::string main = entry(*back, "word/document.xml");
    // The space after the tag name keeps moveFromRangeStart and moveFromRangeEnd out of the count.
    EXPECT_EQ(count(main, "<w:moveFrom "), 1u) << main;
    EXPECT_EQ(count(main, "<w:moveTo "), 1u) << main;
    // One copy sits in moveFrom and one in moveTo.
    EXPECT_EQ(count(main, "Ko'chirilgan gap."), 2u);

    // A fresh DOCX accepted by pandoc holds the sentence once, at its new place.
    Document fresh = *doc;
    // Only the copy is changed; doc keeps its source and format.
    fresh.source.reset();
    fresh.format.reset();
    auto made = write(fresh, DocFormat::Docx);
    ASSERT_TRUE(made);
    kavrin_test::TempDir tmp;
    const auto file = tmp.path() / "move.docx";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // pandoc opens it.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(made->data()),
                                                static_cast<std::streamsize>(made->size()));
    std::string accepted;
    ASSERT_EQ(kavrin_test::run({"pandoc", "--track-changes=accept", "-t", "plain", file.string()}, &accepted), 0);
    EXPECT_EQ(count(accepted, "Ko'chirilgan gap."), 1u) << accepted;
    // Anything below npos means the word was found.
    EXPECT_LT(accepted.find("Ikkinchi"), std::string::npos);
    EXPECT_GT(accepted.find("Ko'chirilgan"), accepted.find("Birinchi"));
}
