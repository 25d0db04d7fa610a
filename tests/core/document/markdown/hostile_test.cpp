// Hostile Markdown ends cleanly and keeps its text.
#include <gtest/gtest.h>

#include "core/document/markdown/markdown.h"
#include "tests/core/document/html/helpers.h"

using namespace doc_view;
namespace markdown = kavrin_core::document::markdown;

namespace {

// Joins the paragraphs' text with nothing between, so the wanted strings show no mark where one
// paragraph ends and the next begins.
std::string all_text(const Document& d) {
    std::string out;
    for (const Block& b : d.blocks) {
        for (const Paragraph& p : Document::block_paragraphs(b)) out += p.text();
    }
    return out;
}

}  // namespace

TEST(MarkdownHostile, PathologicalParagraphsReadInFull) {
    struct Case {
        std::string_view name;
        std::string input, want;
    };
    // The stars and underscores inputs end in a space, which the reader drops from the end of the
    // paragraph. That is why 350000 copies of "_a " are wanted back as 350000 * 3 - 1 characters.
    for (const Case& c : std::initializer_list<Case>{
             {"underscores", repeat("_a ", 350000), repeat("_a ", 350000).substr(0, 350000 * 3 - 1)},
             {"brackets", std::string(100000, '['), std::string(100000, '[')},
             {"note openers", repeat("[^", 100000), repeat("[^", 100000)},
             {"backticks", repeat("`a``", 100000), ""},
             {"stars", repeat("*a ", 300000), repeat("*a ", 300000).substr(0, 300000 * 3 - 1)},
             {"link openers", repeat("[a](", 100000), repeat("[a](", 100000)},
         }) {
        SCOPED_TRACE(c.name);
        auto d = markdown::read(c.input);
        ASSERT_TRUE(d);
        // No wanted text means that the case checks only that reading succeeds.
        if (!c.want.empty()) {
            EXPECT_EQ(all_text(*d), c.want);
        }
    }
}

TEST(MarkdownHostile, DeepListsStopAt255) {
    std::string text;
    // Item i is indented by i spaces, so each item nests one level below the one before it. The
    // last would be at level 299, but levels stop at 255, the most that eight bits hold.
    for (std::size_t i = 0; i < 300; ++i) text += std::string(i, ' ') + "- x\n";
    auto d = markdown::read(text);
    ASSERT_TRUE(d);
    ASSERT_EQ(d->blocks.size(), 300u);
    EXPECT_EQ(para(*d, 299).format.list->level, 255);
    EXPECT_EQ(para(*d, 100).format.list->level, 100);
}
