// The rich editor over a DOCX file LibreOffice makes in the run: search and
// replace reach the body, the table cells and the footnote, never the header;
// commands change the read document and undo puts it back.
#include <gtest/gtest.h>

#include "app/editor/rich.h"
#include "core/document/docx/docx.h"
#include "tests/core/document/docx/tools.h"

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

}  // namespace
