// Hostile pages end cleanly and keep their text.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "core/document/html/html.h"
#include "tests/core/document/html/helpers.h"

using namespace doc_view;
namespace html = kavrin_core::document::html;


// The b tags are never closed, so 100,000 elements are open at once; a reader that used one stack
// frame for each would risk running out of stack.
TEST(HtmlHostile, DeepUnclosedTagsKeepEveryCharacter) {
    auto d = html::read(repeat("<b>x", 100000));
    ASSERT_TRUE(d);
    ASSERT_EQ(d->blocks.size(), 1u);
    EXPECT_EQ(para(*d, 0).text(), std::string(100000, 'x'));
    EXPECT_TRUE(para(*d, 0).runs.front().style->bold);

    auto divs = html::read(repeat("<div><p>y", 50000));
    ASSERT_TRUE(divs);
    // A div start tag ends an open p, so the divs nest 50,000 deep while their paragraphs still
    // come out side by side.
    EXPECT_EQ(divs->blocks.size(), 50000u);
}

// Tables nested hundreds deep: one object under the outer table holds the page's
// source from the second table on once, and every word once.
TEST(HtmlHostile, DeeplyNestedTablesKeepOneCopy) {
    std::string page, words;
    for (int level = 0; level < 300; ++level) {
        page += fmt::format("<table><tr><td>w{}", level);
        // Level 0 is left out because w0 is the outer cell's own text. The rest join as w1,
        // newline, w2 and so on, with no newline in front.
        if (level > 0) words += fmt::format("{}w{}", level > 1 ? "\n" : "", level);
    }
    auto d = html::read(page);
    ASSERT_TRUE(d);
    ASSERT_EQ(d->blocks.size(), 1u);
    const Cell& outer = table(*d, 0).rows.at(0).cells.at(0);
    ASSERT_EQ(outer.paragraphs.size(), 2u);
    EXPECT_EQ(outer.paragraphs[0].text(), "w0");
    const auto& kept = outer.paragraphs[1].runs.at(0).native;
    ASSERT_TRUE(kept);
    // Searching from offset 1 skips the outer table at offset 0. One end tag is added for the kept
    // table, not one for each of the 299 left open.
    EXPECT_EQ(kept->markup, page.substr(page.find("<table", 1)) + "</table>");
    EXPECT_EQ(kept->text, words);
}

TEST(HtmlHostile, HugeSpansAddNoColumns) {
    auto d = html::read(R"(<table><col span="4000000000" width=10><col span="1025" width=10><col span=3 width=10>)"
                        R"(<tr><td colspan="4000000000">a<td colspan=1023>b<td colspan=2>c</table>)");
    ASSERT_TRUE(d);
    const Table& t = table(*d, 0);
    ASSERT_EQ(t.rows.at(0).cells.size(), 3u);
    EXPECT_EQ(t.rows[0].cells[0].span, 1u);
    EXPECT_EQ(t.rows[0].cells[1].span, 1023u);
    // The first span counts as 1, and 1 + 1023 fills exactly 1,024 columns. Two more would make
    // 1,026, so this one counts as 1 too.
    EXPECT_EQ(t.rows[0].cells[2].span, 1u) << "past 1,024 columns a span counts as 1";
    EXPECT_TRUE(t.widths.empty());
}

TEST(HtmlHostile, ManyScriptsAndBrokenMarkupEndCleanly) {
    auto d = html::read(repeat("<script>var a = '<p>';</script>t", 10000));
    ASSERT_TRUE(d);
    ASSERT_EQ(d->blocks.size(), 2u) << "the first script stands between blocks, the others in the line";
    EXPECT_EQ(Document::plain_text_of(d->blocks[1]), std::string(10000, 't'));
    // Every script is kept whole for writing back, and none of its text is read.
    EXPECT_EQ(occurrences(html::write(*d), "<script>var a = '<p>';</script>"), 10000u);

    // Each input stops inside a construct or closes something never opened. The last one links to
    // note ids that no element has.
    for (std::string_view input : {"<", "<a", "<a href=\"", "</", "<!--", "&", "&#", "<p =", "<td><tr></table></td>",
                                   "</body></html><li><col><img>", "<a href=\"#fn\">x</a><a href=\"#fnref\">"}) {
        SCOPED_TRACE(input);
        EXPECT_TRUE(html::read(input));
    }
}
