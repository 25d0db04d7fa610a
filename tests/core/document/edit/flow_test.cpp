/*
 * Pins down how a list of paragraphs is addressed as one text: character offsets, paragraph
 * indexes, run boundaries and word ranges. Most tests build models with the flow notation and walk
 * a table of cases, with SCOPED_TRACE naming the failing one. Later tests move up to blocks,
 * checking how a document splits into flows, how an edited flow is written back and when a
 * paragraph is added for typing.
 */
#include <gtest/gtest.h>

#include "core/document/edit/flow.h"
#include "core/document/edit/text_edit.h"
#include "core/utf8.h"
#include "tests/core/document/edit/flow_notation.h"

namespace kavrin_core::document::edit {
namespace {

using testing::flow;
using testing::para;

// Held as a std::string so that expressions such as "ab" + kObj + "\nc" concatenate.
const std::string kObj(kObjectReplacement);

TEST(FlowPositions, TextAndLength) {
    struct Case {
        const char* name;
        std::vector<Paragraph> paragraphs;
        std::string text;
    };
    // Each object run counts as one character and each gap between paragraphs as one newline, with
    // none after the last. So "ab|#" and "c" make 3 + 1 + 1 = 5 characters, and one empty
    // paragraph reads the same as an empty flow.
    const std::vector<Case> cases = {
        {"empty flow", {}, ""},
        {"one empty paragraph", flow({""}), ""},
        {"two empty paragraphs", flow({"", ""}), "\n"},
        {"picture and second paragraph", flow({"ab|#", "c"}), "ab" + kObj + "\nc"},
        {"cyrillic and note", flow({"тил|%|*ʻ"}), "тил" + kObj + "ʻ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(flow_text(c.paragraphs), c.text);
        // Offsets are characters of the flow text, whatever their UTF-8 size.
        EXPECT_EQ(flow_len(c.paragraphs), utf8::count(c.text));
    }
}

TEST(FlowPositions, LocateAndParagraphStart) {
    const auto f = flow({"ab|#", "c", "", "дом"});  // lengths 3, 1, 0, 3; starts 0, 4, 6, 7
    struct Case {
        std::size_t at;
        Location want;
    };
    // Offset 3 is still the end of paragraph 0, since the newline lies between 3 and 4. Offset 6
    // is the only position in the empty paragraph, and 999 is clamped to the end of the last one.
    for (const Case& c : std::vector<Case>{{0, {0, 0}},
                                           {3, {0, 3}},
                                           {4, {1, 0}},
                                           {5, {1, 1}},
                                           {6, {2, 0}},
                                           {7, {3, 0}},
                                           {10, {3, 3}},
                                           {999, {3, 3}}}) {
        SCOPED_TRACE(c.at);
        EXPECT_EQ(locate(f, c.at), c.want);
    }
    // An empty flow still gives a location, {0, 0}, although no paragraph exists there to index.
    EXPECT_EQ(locate({}, 5), (Location{0, 0}));
    EXPECT_EQ(paragraph_start(f, 0), 0u);
    EXPECT_EQ(paragraph_start(f, 3), 7u);
    // Any index past the last paragraph gives the place where a next one would start: 7 characters
    // plus 3 newlines is a length of 10, so the result is 11.
    EXPECT_EQ(paragraph_start(f, 4), flow_len(f) + 1);
    EXPECT_EQ(paragraph_start(f, 99), flow_len(f) + 1);
    EXPECT_EQ(paragraph_start({}, 3), 0u);

    // Ranges are half-open, and a bare caret still covers its own paragraph. Offsets 2 to 7 touch
    // all four, because 7 is the start of the last.
    EXPECT_EQ(paragraphs_in(f, 3, 3), (IndexRange{0, 1}));
    EXPECT_EQ(paragraphs_in(f, 4, 4), (IndexRange{1, 2}));
    EXPECT_EQ(paragraphs_in(f, 2, 7), (IndexRange{0, 4}));
    EXPECT_EQ(paragraphs_in(f, 5, 1), (IndexRange{1, 2}));  // end before start: the start's paragraph
    // The range holds one index even though the flow is empty, so a caller must not index with it
    // unchecked.
    EXPECT_EQ(paragraphs_in({}, 0, 4), (IndexRange{0, 1}));
}

// The result is the index of the run that starts at the offset, or the run count at the end. The
// paragraph changes only when the offset falls inside a text run, and then both halves keep the
// style, properties and change. In "*оʻzbek", offset 2 counts characters rather than bytes, so the
// cut falls after "оʻ".
TEST(FlowPositions, BoundarySplitsOnlyInsideTextRuns) {
    struct Case {
        const char* name;
        const char* paragraph;
        std::size_t offset;
        std::size_t index;
        const char* after;
    };
    const std::vector<Case> cases = {
        {"start", "ab|*cd", 0, 0, "ab|*cd"},
        {"between runs", "ab|*cd", 2, 1, "ab|*cd"},
        {"end", "ab|*cd", 4, 2, "ab|*cd"},
        {"past the end", "ab", 9, 1, "ab"},
        {"inside a multi-byte text", "*оʻzbek", 2, 1, "*оʻ|*zbek"},
        {"after a picture", "#|ab", 1, 1, "#|ab"},
        {"keeps properties and change", "@+abc", 1, 1, "@+a|@+bc"},
        {"no runs", "", 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Paragraph p = para(c.paragraph);
        EXPECT_EQ(boundary(p, c.offset), c.index);
        EXPECT_TRUE(p == para(c.after)) << testing::describe(p);
    }
}

TEST(FlowPositions, Segments) {
    std::vector<Block> blocks;
    EXPECT_TRUE(segments(blocks).empty());
    blocks = {para("a"), para("b|%|$"), para("c")};
    EXPECT_EQ(segments(blocks), (std::vector<Segment>{Segment::Flow{0, 3}}));  // notes and fields stay in flow
    // A picture makes its whole paragraph a block of its own, so "x|#" cuts the flow between "a"
    // and "c". Neighbouring blocks stay separate segments: the table and the rule are 3 and 4.
    blocks = {para("a"), para("x|#"), para("c"), Table::grid(1, 1), Rule{}, para("d"), PageBreak{}};
    EXPECT_EQ(segments(blocks), (std::vector<Segment>{Segment::Flow{0, 1}, Segment::Block{1}, Segment::Flow{2, 3},
                                                      Segment::Block{3}, Segment::Block{4}, Segment::Flow{5, 6},
                                                      Segment::Block{6}}));
}

TEST(FlowPositions, WithFlowPutsTheResultBack) {
    std::vector<Block> blocks = {Rule{}, para("ab"), para("cd"), PageBreak{}};
    // The range covers only "ab" and "cd", which read as "ab\ncd". Inserting at 2, the end of
    // "ab", leaves "cd" whole and makes four paragraphs from two.
    std::size_t end = with_flow(blocks, 1, 3, [](std::vector<Paragraph>& ps) {
        return insert(ps, 2, "\nx\ny", RunStyle{});
    });
    // A flow offset, not a block index: the insertion point 2 plus the four characters of
    // "\nx\ny".
    EXPECT_EQ(end, 6u);
    ASSERT_EQ(blocks.size(), 6u);
    EXPECT_TRUE(std::holds_alternative<Rule>(blocks[0]));
    EXPECT_EQ(std::get<Paragraph>(blocks[1]).text(), "ab");
    EXPECT_EQ(std::get<Paragraph>(blocks[2]).text(), "x");
    EXPECT_EQ(std::get<Paragraph>(blocks[3]).text(), "y");
    EXPECT_EQ(std::get<Paragraph>(blocks[4]).text(), "cd");
    EXPECT_TRUE(std::holds_alternative<PageBreak>(blocks[5]));

    // Other blocks in the range are dropped; a void operation works as well.
    with_flow(blocks, 3, 6, [](std::vector<Paragraph>& ps) { delete_range(ps, 0, flow_len(ps)); });
    // Blocks 3 to 5 were "y", "cd" and the page break. Deleting all the text still leaves one
    // empty paragraph, so three blocks before the range plus one make four.
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_TRUE(std::get<Paragraph>(blocks[3]).runs.empty());
}

TEST(FlowPositions, EnsureEditable) {
    std::vector<Block> blocks;
    ensure_editable(blocks);
    EXPECT_EQ(blocks.size(), 1u);
    blocks = {para("a"), Table::grid(1, 1)};
    // The returned reference is to the paragraph added after the table, so the run pushed here
    // shows up in blocks[2].
    ensure_editable(blocks).runs.push_back(Run::text_run("z"));
    ensure_editable(blocks);  // ends in a text paragraph now: nothing added
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(std::get<Paragraph>(blocks[2]).text(), "z");
    // A last paragraph holding a picture does not count as editable, so another is added after it.
    blocks = {para("a|#")};
    ensure_editable(blocks);
    EXPECT_EQ(blocks.size(), 2u);
}

TEST(FlowPositions, WordAt) {
    const std::string text = "oʻzbek tili, — o’rta";
    struct Case {
        std::size_t at;
        CharRange want;
    };
    // A caret touching either edge of a word selects it, so 6 gives the first word and 11 the
    // second. At 12, between the comma and a space, there is no word and the range is empty at the
    // caret. Past the end, 99 picks the last word.
    for (const Case& c : std::vector<Case>{{0, {0, 6}},
                                           {3, {0, 6}},
                                           {6, {0, 6}},
                                           {7, {7, 11}},
                                           {11, {7, 11}},
                                           {12, {12, 12}},
                                           {16, {15, 20}},
                                           {20, {15, 20}},
                                           {99, {15, 20}}}) {
        SCOPED_TRACE(c.at);
        EXPECT_EQ(word_at(text, c.at), c.want);
    }
    EXPECT_EQ(word_at("", 0), (CharRange{0, 0}));
    // Soft hyphens (hidden inside a line) stay inside their word.
    const std::string soft = "mah\u00ADsu\u00ADlot\u00ADlari bor";
    // Offsets 3 and 4 lie on either side of the first soft hyphen. The word is 12 letters plus 3
    // hyphens, hence the end at 15.
    for (const std::size_t at : {0u, 3u, 4u, 13u, 15u}) EXPECT_EQ(word_at(soft, at), (CharRange{0, 15})) << at;
    EXPECT_EQ(word_at(soft, 17), (CharRange{16, 19}));
}

TEST(FlowPositions, WordCharacters) {
    // U+02BB, U+02BC, U+2019 and the plain apostrophe count as letters, which keeps words such as
    // "oʻzbek" and "o’rta" whole. U+2018 does not, and U+FFFC, the Unicode object replacement
    // character, ends a word.
    for (char32_t c : {U'7', U'é', U'ж', U'_', U'\'', U'\u02BB', U'\u02BC', U'\u2019', U'Ⅻ'}) EXPECT_TRUE(is_word_char(c));
    for (char32_t c : {U' ', U'-', U'.', U'\u2018', U'\uFFFC'}) EXPECT_FALSE(is_word_char(c));
}

}  // namespace
}  // namespace kavrin_core::document::edit
