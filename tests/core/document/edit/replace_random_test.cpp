// Replace-all in one pass against the plain one-by-one replacement on many
// random small flows: both must give the very same paragraphs and count.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/document/edit/replace.h"
#include "tests/core/document/edit/flow_notation.h"

namespace kavrin_core::document::edit {
namespace {

struct Random {
    std::uint64_t x = 0x2545F4914F6CDD1Dull;
    std::size_t below(std::size_t n) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        return n == 0 ? 0 : static_cast<std::size_t>(x % n);
    }
    bool one_in(std::size_t n) { return below(n) == 0; }
    template <class T, std::size_t N>
    const T& pick(const T (&items)[N]) { return items[below(N)]; }
};

// Texts rich in the letters the patterns look for. Empty runs, neighbouring
// runs of one style and line breaks inside a run are left in on purpose: flows
// from files need not be canonical. Some flows are mostly objects and single
// letters, where the style of new text comes from further along the paragraph.
Run random_run(Random& rnd, bool sparse) {
    static const char* texts[] = {"a",  "b",  "ab", "ba",  "aab", "x",  " ",  "-",   "ё",  "Ё",
                                  "oʻ", "zb", "ек", "ЁЛ", "$",   "a b", "",   "tili", "о’", "1",  "a\nb", "\r"};
    static const char* sparse_texts[] = {"a", "", "b", " "};
    switch (rnd.below(sparse ? 3 : 14)) {
    case 0: return Run::image_run(0);
    case 1: return Run::note_run(0);
    case 2: return Run::field_run(Field::Page);
    default: break;
    }
    Run run = Run::text_run(sparse ? rnd.pick(sparse_texts) : rnd.pick(texts));
    run.style.edit().bold = rnd.one_in(3);
    run.style.edit().italic = rnd.one_in(5);
    if (rnd.one_in(6)) run.properties = Native{"<b/>", "", DocFormat::Docx};
    if (rnd.one_in(8)) run.change = Revision{std::nullopt, RevisionKind::Insertion};
    return run;
}

Paragraph random_paragraph(Random& rnd, bool sparse) {
    Paragraph p;
    std::size_t runs = rnd.below(sparse ? 7 : 5);
    for (std::size_t i = 0; i < runs; ++i) p.runs.push_back(random_run(rnd, sparse));
    switch (rnd.below(5)) {
    case 0: p.format.role = Role::Title{}; break;
    case 1: p.format.role = Role::Heading{2}; break;
    case 2: p.format.align = Align::Center; break;
    default: break;
    }
    if (rnd.one_in(4)) p.native = Native{"<p/>", "", DocFormat::Docx};
    return p;
}

struct Search {
    const char* pattern;
    bool regex;
};

TEST(ReplaceAllRandom, OnePassEqualsOneByOne) {
    static const Search searches[] = {
        {"a", false},        {"ab", false},      {"b\na", false},     {"\n", false},       {"ё", false},
        {"oʻ", false},       {"$", false},       {"a b", false},      {"\xEF\xBF\xBC", false},
        {"a+", true},        {"(a)(b)?", true},  {"(?P<n>a|b)\\n?", true}, {"^a", true},  {"b$", true},
        {"\\ba", true},      {"a\\b", true},     {"\\Bb", true},      {"[a-zё]+", true},   {".", true},
        {"\\s", true},       {"a|ab", true},     {"(a+?)b*", true},   {"\\W", true},       {".\\n.?", true},
        {"(\\w)(\\w)", true}, {"\\n+", true},    {"(?i)ЁЛ|ек", true}, {"(a)|(b)", true},   {"[^a]", true},
        {"\\w+\\s*\\n?", true}, {"(", true},      {"(ё)|(\\W)", true}, {"(\xEF\xBF\xBC)|(a)|\n", true},
        {"\xEF\xBF\xBC\\W*\\w?", true}, {"[^a]+", true},  {"(\\W)|(a)", true}, {"(\\W)(a)?", true},
    };
    static const char* replacements[] = {"",      "y",     "$1",       "${1}x", "$n",   "[$0]", "$$", "\n",
                                         "y\nz",  "\r\n",  "\n\n",     "yy\n",  "\nq",  "$1\n$2", "$2$1", "${n}é",
                                         "ʻ",     "$1x",   "a$",       "$0$0",  "$2",   "$1",   "$2"};
    Random rnd;
    int replaced_somewhere = 0;
    for (int round = 0; round < 4000; ++round) {
        std::vector<Paragraph> flow;
        std::size_t paragraphs = 1 + rnd.below(4);
        const bool sparse = rnd.one_in(3);
        for (std::size_t i = 0; i < paragraphs; ++i) flow.push_back(random_paragraph(rnd, sparse));
        const Search& search = rnd.pick(searches);
        const char* replacement = rnd.pick(replacements);
        FindOptions options{rnd.one_in(2), rnd.one_in(3), search.regex};

        std::vector<Paragraph> want = flow;
        std::size_t want_count = replace_all_one_by_one(want, search.pattern, replacement, options);
        std::vector<Paragraph> got = flow;
        std::size_t got_count = replace_all_with(got, search.pattern, replacement, options);

        ASSERT_EQ(got_count, want_count) << "round " << round;
        ASSERT_TRUE(got == want) << "round " << round << ": pattern \"" << search.pattern << "\" replacement \""
                                 << replacement << "\" case " << options.match_case << " words "
                                 << options.whole_word << "\n  before " << testing::describe(flow) << "\n  want   "
                                 << testing::describe(want) << "\n  got    " << testing::describe(got);
        replaced_somewhere += want_count > 0;
    }
    // The flows must give the patterns something to do.
    EXPECT_GT(replaced_somewhere, 1600);
}

// Cases the random flows reach too rarely, each against the plain way.
TEST(ReplaceAllRandom, RareShapes) {
    struct Case {
        const char* name;
        std::vector<Paragraph> flow;
        std::string pattern, replacement;
        FindOptions options;
    };
    RunStyle bold;
    bold.bold = true;
    Paragraph objects;  // two objects, then text the next match removes, then bold text
    objects.runs = {Run::image_run(0), Run::note_run(0), Run::text_run("b"), Run::text_run("c", bold)};
    std::vector<Paragraph> words;  // long words: many searches with \b, each of some thousands of steps
    for (int i = 0; i < 20; ++i) {
        std::string line;
        for (int w = 0; w < 8; ++w) line += std::string(100, 'a') + " ";
        words.push_back(Paragraph::plain(line));
    }
    Paragraph odd = testing::para("ab|#|ab");  // an object run with other text goes the plain way
    odd.runs[1].text = "xx";
    // Paragraphs keeping a bookmark: a replacement that splits or joins them gives it to one paragraph.
    std::vector<Paragraph> marked = {testing::para("ab ab"), testing::para("cd")};
    marked[0].native = Native{R"(<w:p><w:bookmarkStart w:id="0" w:name="x"/><w:r/><w:bookmarkEnd w:id="0"/></w:p>)", "",
                              DocFormat::Docx};
    marked[1].native = Native{R"(<w:p><w:r/><w:bookmarkStart w:id="1" w:name="y"/><w:bookmarkEnd w:id="1"/></w:p>)", "",
                              DocFormat::Docx};
    const std::vector<Case> cases = {
        {"a bookmarked paragraph split by line feeds", marked, " ", "\n", {}},
        {"bookmarked paragraphs joined", marked, "b\nc", "-", {}},
        {"bookmarked paragraphs, nothing split", marked, "b", "-", {}},
        {"style from the far side of an emptied match", {objects}, "(^\xEF\xBF\xBC)|b", "$1", {false, false, true}},
        {"many expansions checking word boundaries", words, "(a+)\\b", "<$1>", {false, false, true}},
        {"a match that fails alone", {testing::para("aaa b")}, "(a+?)\\B", "<$1>", {false, false, true}},
        {"odd object text", {odd}, "x", "y", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Paragraph> want = c.flow;
        std::vector<Paragraph> got = c.flow;
        EXPECT_EQ(replace_all_with(got, c.pattern, c.replacement, c.options),
                  replace_all_one_by_one(want, c.pattern, c.replacement, c.options));
        EXPECT_TRUE(got == want) << "want " << testing::describe(want) << "\n got " << testing::describe(got);
    }
}

}  // namespace
}  // namespace kavrin_core::document::edit
