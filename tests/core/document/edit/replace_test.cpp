/*
 * Checks replace-all, and the search under it, on small flows written in the test notation. A
 * search sees the flow as one text, with a line feed between paragraphs and one character per
 * object, so a match may cross runs and paragraphs. The replacement is then written back into the
 * runs, which can join paragraphs, split them or take over a style. The cases compare both the
 * count and the resulting flow, and the last test looks at how style records are shared.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/document/edit/flow.h"
#include "core/document/edit/replace.h"
#include "tests/core/document/edit/flow_notation.h"

namespace kavrin_core::document::edit {
namespace {

using testing::flow;
using testing::same_flow;

// The three flags are match case, whole word and regular expression, in that order; the default
// ignores case and takes the pattern literally.
constexpr FindOptions kLiteral{};
constexpr FindOptions kCase{true, false, false};
constexpr FindOptions kWords{false, true, false};
constexpr FindOptions kRegex{false, false, true};

TEST(ReplaceAll, Cases) {
    struct Case {
        const char* name;
        std::vector<std::string> before;
        std::string pattern, replacement;
        FindOptions options;
        std::size_t count;
        std::vector<std::string> after;
    };
    // In a replacement, $1x names a group 1x that does not exist and expands to nothing, while
    // ${1}x is group 1 followed by x. In $$$1 the first two signs give one dollar sign and the
    // rest gives group 1, so 5 becomes $5. An invalid or empty pattern counts 0 and leaves the
    // flow alone.
    const std::vector<Case> cases = {
        {"each in the style of its first character", {"a|*x|bx"}, "x", "yy", kLiteral, 2, {"a|*yy|byy"}},
        {"style inside the match start", {"a|*bc|d"}, "bcd", "Z", kLiteral, 1, {"a|*Z"}},
        {"empty replacement deletes", {"a-b-c"}, "-", "", kLiteral, 2, {"abc"}},
        {"literal dot", {"a.b axb"}, "a.b", "_", kLiteral, 1, {"_ axb"}},
        {"cyrillic ignoring case", {"Ёлка и ёлка"}, "ёлка", "ель", kLiteral, 2, {"ель и ель"}},
        {"cyrillic with case", {"Ёлка и ёлка"}, "ёлка", "ель", kCase, 1, {"Ёлка и ель"}},
        {"cyrillic whole words", {"тил тили тил"}, "тил", "til", kWords, 2, {"til тили til"}},
        {"uzbek ʻ and ’ join words", {"oʻzbek o tili o’rta"}, "o", "U", kWords, 1, {"oʻzbek U tili o’rta"}},
        {"uzbek word with ʻ as a whole", {"Oʻzbekiston oʻzbek oʻzbekcha"}, "oʻzbek", "X", kWords, 1,
         {"Oʻzbekiston X oʻzbekcha"}},
        {"numbered groups", {"ab-cd ef-gh"}, "(\\w+)-(\\w+)", "$2-$1", kRegex, 2, {"cd-ab gh-ef"}},
        {"braced group before a letter", {"ab-cd"}, "(\\w+)-(\\w+)", "${1}x", kRegex, 1, {"abx"}},
        {"unbraced name runs on", {"ab-cd ."}, "(\\w+)-(\\w+)", "$1x", kRegex, 1, {" ."}},
        {"named groups", {"ўзб-тил"}, "(?P<a>\\w+)-(?<b>\\w+)", "${b} $a", kRegex, 1, {"тил ўзб"}},
        {"dollar sign", {"5 sum"}, "(\\d+)", "$$$1", kRegex, 1, {"$5 sum"}},
        {"line start in each paragraph", {"a", "b"}, "^b", "B", kRegex, 1, {"a", "B"}},
        {"a match across paragraphs joins them", {"ab", "*cd"}, "b\\sc", "X", kRegex, 1, {"aX|*d"}},
        {"a line feed in the replacement splits", {"H:a;b"}, ";", "\r\n", kLiteral, 1, {"H:a", "H:b"}},
        {"objects are one character", {"a|#|b"}, "a.b", "z", kRegex, 1, {"z"}},
        {"invalid expression", {"a(b"}, "(", "x", kRegex, 0, {"a(b"}},
        {"the same text taken literally", {"a(b"}, "(", "x", kLiteral, 1, {"axb"}},
        {"empty pattern", {"ab"}, "", "x", kRegex, 0, {"ab"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = flow(c.before);
        EXPECT_EQ(replace_all(f, c.pattern, c.replacement, c.options), c.count);
        EXPECT_TRUE(same_flow(f, flow(c.after)));
    }
}

TEST(ReplaceAll, FindsInTheFlowText) {
    // Offsets of a flow search are editing offsets: a picture is one character.
    auto f = flow({"ab|#|тил", "тил"});
    const std::string text = flow_text(f);
    // The text is a, b, the picture at 2, three letters at 3 to 5, a line feed at 6 and three more
    // letters. In bytes the first match would begin at 5.
    EXPECT_EQ(find(text, "ТИЛ", kWords), (std::vector<CharRange>{{3, 6}, {7, 10}}));
    EXPECT_TRUE(is_valid_pattern("(", kLiteral));
    EXPECT_FALSE(is_valid_pattern("(", kRegex));
}

TEST(ReplaceAll, RunsOfOneFormatKeepOneFormatRecord) {
    // Runs of two formats in turn, each format one record, as a read gives them.
    document::Run bold = document::Run::text_run("xa");
    bold.style.edit().bold = true;
    const document::Run plain = document::Run::text_run("xa");
    Paragraph p;
    for (int i = 0; i < 500; ++i) {
        p.runs.push_back(bold);
        p.runs.push_back(plain);
    }
    std::vector<Paragraph> f{p};
    ASSERT_EQ(replace_all(f, "x", "yy", kLiteral), 1000u);
    ASSERT_EQ(f.size(), 1u);
    // Neighbouring runs differ in bold, so none may merge after the replacement.
    ASSERT_EQ(f[0].runs.size(), 1000u);
    // Collects the addresses of the bold records: 500 bold runs must still point to one, so a
    // replacement may not make its own copy for each run it touches.
    std::set<const RunStyle*> records;
    for (std::size_t i = 0; i < f[0].runs.size(); ++i) {
        const document::Run& run = f[0].runs[i];
        ASSERT_EQ(run.text, "yya");
        ASSERT_EQ(run.style->bold, i % 2 == 0);
        if (run.style->bold) records.insert(&run.style.get());
    }
    EXPECT_EQ(records.size(), 1u);
}

}  // namespace
}  // namespace kavrin_core::document::edit
