/*
 * Checks the editing operations on a flow, a list of paragraphs addressed by one running character
 * offset in which the break between two paragraphs takes up one position. Expected and starting
 * flows are written as short strings, built by flow() and compared with same_flow() or describe().
 * The table tests go through run_cases, which also checks the number the operation returns. The
 * tests of kept file markup set the native field by hand and read it back after splits, joins and
 * pastes. The last test holds slice to the outcome of two delete_range calls, so the two have to
 * change together.
 */
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "core/document/edit/flow.h"
#include "core/document/edit/text_edit.h"
#include "tests/core/document/edit/flow_notation.h"

namespace kavrin_core::document::edit {
namespace {

using testing::flow;
using testing::para;
using testing::same_flow;
using Specs = std::vector<std::string>;

RunStyle bold() {
    RunStyle s;
    s.bold = true;
    return s;
}

RunStyle italic() {
    RunStyle s;
    s.italic = true;
    return s;
}

// One row of a table test. In the strings "|" separates runs, "*" marks bold, "/" italic, "#" an
// image run and "%" a note run; a prefix up to ":" gives the paragraph format. What result means
// depends on op: the offset after the new content for the insert calls and replace, the index of
// the new paragraph for split_at, and a fixed 0 for deletions.
struct Case {
    const char* name;
    Specs before;
    std::function<std::size_t(Flow&)> op;
    Specs after;
    std::size_t result;
};

// Builds a new flow for each row, so rows cannot affect one another. The operation has to run
// before same_flow looks at f, because it edits f in place.
void run_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Flow f = flow(c.before);
        EXPECT_EQ(c.op(f), c.result);
        EXPECT_TRUE(same_flow(f, flow(c.after)));
    }
}

// Offsets count characters, not bytes or runs, and a dropped carriage return adds nothing:
// "x\r\ny\r\nz" at 1 gives 1 + 5 = 6. An offset past the end puts the text at the end, yet the
// result still counts from the offset given, so 99 plus two characters is 101. A break at the end
// of a heading opens a normal paragraph, while one inside it leaves two headings and a list item
// is continued. New text joins the run before it when the styles match, even if that run has
// preserved properties, but not when it is a tracked insertion.
TEST(TextEdit, Insert) {
    run_cases({
        {"into an empty flow", {}, [](Flow& f) { return insert(f, 0, "hi", bold()); }, {"*hi"}, 2},
        {"crlf pairs become paragraph breaks", {"ab"}, [](Flow& f) { return insert(f, 1, "x\r\ny\r\nz", {}); },
         {"ax", "y", "zb"}, 6},
        {"lone carriage returns dropped", {"ab"}, [](Flow& f) { return insert(f, 1, "\rx\r", {}); }, {"axb"}, 2},
        {"enter at the end of a heading", {"H:Title"}, [](Flow& f) { return insert(f, 5, "\n", {}); },
         {"H:Title", ""}, 6},
        {"enter inside a heading", {"H:Title"}, [](Flow& f) { return insert(f, 2, "\n", {}); }, {"H:Ti", "H:tle"},
         3},
        {"enter in a list item continues the list", {"N1:ab"}, [](Flow& f) { return insert(f, 1, "\n", {}); },
         {"N1:a", "N1:b"}, 2},
        {"same style merges into the run before", {"ab|*cd"}, [](Flow& f) { return insert(f, 2, "x", {}); },
         {"abx|*cd"}, 3},
        {"other style splits the run in three", {"abcd"}, [](Flow& f) { return insert(f, 2, "X", bold()); },
         {"ab|*X|cd"}, 3},
        {"next to preserved properties", {"@ab"}, [](Flow& f) { return insert(f, 2, "c", {}); }, {"@abc"}, 3},
        {"at the start before a picture", {"#|@ab"}, [](Flow& f) { return insert(f, 0, "x", {}); },
         {"x|#|@ab"}, 1},
        {"after a tracked insertion no mark", {"+ab"}, [](Flow& f) { return insert(f, 2, "c", {}); }, {"+ab|c"},
         3},
        {"at the start of the next paragraph", {"ab", "cd"}, [](Flow& f) { return insert(f, 3, "x", {}); },
         {"ab", "xcd"}, 4},
        {"past the end lands at the end", {"ab", "c"}, [](Flow& f) { return insert(f, 99, "zя", {}); },
         {"ab", "czя"}, 101},
        {"multi-byte inside a multi-byte run", {"*дом"}, [](Flow& f) { return insert(f, 1, "ʻ", {}); },
         {"*д|ʻ|*ом"}, 2},
    });
}

// A picture or a note takes up one position. The first paragraph of a fragment flows into the
// paragraph at the offset, which keeps its own format, so "H:*XY" inside "C:abcd" leaves a "C:"
// paragraph. With several paragraphs the last one keeps its fragment format and takes the text
// after the offset. Breaks count in the result: x, y and z are three characters and two breaks, so
// 2 + 5 = 7. An empty fragment returns the offset untouched and does not create a paragraph.
TEST(TextEdit, InsertObjectsAndFragments) {
    run_cases({
        {"picture into an empty flow", {}, [](Flow& f) { return insert_atom(f, 0, Run::image_run(0)); }, {"#"}, 1},
        {"note inside a word", {"abc"}, [](Flow& f) { return insert_atom(f, 1, Run::note_run(0)); },
         {"a|%|bc"}, 2},
        {"one paragraph inside a word", {"C:abcd"},
         [](Flow& f) { return insert_fragment(f, 2, flow({"H:*XY"})); }, {"C:ab|*XY|cd"}, 4},
        {"three paragraphs at a paragraph end", {"C:ab", "next"},
         [](Flow& f) { return insert_fragment(f, 2, flow({"H:x", "N0:y", "T:z"})); },
         {"C:abx", "N0:y", "T:z", "next"}, 7},
        {"three paragraphs inside a word", {"abcd"},
         [](Flow& f) { return insert_fragment(f, 2, flow({"x", "y", "*z"})); }, {"abx", "y", "*z|cd"}, 7},
        {"equal styles join across the seams", {"*abcd"},
         [](Flow& f) { return insert_fragment(f, 2, flow({"*x", "*y"})); }, {"*abx", "*ycd"}, 5},
        {"into an empty flow", {}, [](Flow& f) { return insert_fragment(f, 0, flow({"a", "H:b"})); },
         {"a", "H:b"}, 3},
        {"an empty fragment changes nothing", {}, [](Flow& f) { return insert_fragment(f, 4, {}); }, {}, 4},
    });
}

// When a deletion spans paragraphs, the first one's format survives: in one/two/three the third
// word starts at 8, so 2 to 10 leaves "on" and "ree" in a "C:" paragraph. Removing only a
// paragraph's text leaves it empty with its format. An end past the flow is cut to its length, and
// a start at or after the end changes nothing. Replace returns the offset after the new text, here
// 1 + 3, where the line break counts once.
TEST(TextEdit, DeleteAndReplace) {
    // Adapts delete_range to the op signature. The bounds are captured by value because the inner
    // lambda outlives this call, and the constant 0 only fills the result column.
    auto del = [](std::size_t a, std::size_t b) {
        return [a, b](Flow& f) {
            delete_range(f, a, b);
            return std::size_t{0};
        };
    };
    run_cases({
        {"across three paragraphs", {"C:one", "H:two", "three"}, del(2, 10), {"C:onree"}, 0},
        {"the paragraph break joins equal runs", {"*ab", "*cd"}, del(2, 3), {"*abcd"}, 0},
        {"across runs of one paragraph", {"ab|*cd|ef"}, del(1, 5), {"af"}, 0},
        {"the whole text keeps the paragraph", {"ab", "N0:cd"}, del(3, 5), {"ab", "N0:"}, 0},
        {"only a picture; its neighbours merge", {"a|#|b"}, del(1, 2), {"ab"}, 0},
        {"text around a note", {"ab|%|cd"}, del(1, 4), {"ad"}, 0},
        {"multi-byte characters", {"оʻzbek"}, del(1, 3), {"оbek"}, 0},
        {"end past the flow", {"ab", "cd"}, del(1, 99), {"a"}, 0},
        {"start after end", {"ab"}, del(2, 1), {"ab"}, 0},
        {"empty range", {"ab"}, del(1, 1), {"ab"}, 0},
        {"empty flow", {}, del(0, 3), {}, 0},
        {"replace with lines in a style", {"ab|*cd"}, [](Flow& f) { return replace(f, 1, 3, "X\r\nY", italic()); },
         {"a|/X", "/Y|*d"}, 4},
    });
}

// The result is the index of the second half: in "x", "N2:ab|*cd" the list item starts at offset
// 2, so 5 falls after its third character and the tail is paragraph 2. An empty flow first needs a
// paragraph to split, which is why it ends up with two. A title's tail turns into a normal
// paragraph only if nothing follows the offset, and a picture counts as something.
TEST(TextEdit, Split) {
    run_cases({
        {"empty flow", {}, [](Flow& f) { return split_at(f, 0); }, {"", ""}, 1},
        {"heading end starts a normal paragraph", {"H:ab"}, [](Flow& f) { return split_at(f, 2); }, {"H:ab", ""},
         1},
        {"title before a picture stays a title", {"T:ab|#"}, [](Flow& f) { return split_at(f, 2); },
         {"T:ab", "T:#"}, 1},
        {"inside a run of a list item", {"x", "N2:ab|*cd"}, [](Flow& f) { return split_at(f, 5); },
         {"x", "N2:ab|*c", "N2:*d"}, 2},
    });
    // The tail keeps the native markup, and its runs come over as they were.
    Paragraph p = para("ab|cd");
    p.native = Native{"<w:pPr/>", "", DocFormat::Docx};
    Paragraph tail = split_paragraph(p, 1);
    EXPECT_EQ(tail.native, p.native);
    EXPECT_EQ(testing::describe(p), "a");
    EXPECT_EQ(testing::describe(tail), "b|cd");
}

// Kept markup of a paragraph "abcd" through Enter at an offset: range marks
// name something the file holds once, so each goes to one half; properties go
// to both; a DOCX section break stays with the half that ends the section.
namespace marks {

constexpr std::string_view kDocx =
    R"(<w:p><w:pPr><w:jc w:val="center"/></w:pPr><w:bookmarkStart w:id="0" w:name="x"/><w:r/><w:bookmarkEnd w:id="0"/></w:p>)";
constexpr std::string_view kDocxSection = R"(<w:p><w:pPr><w:jc w:val="center"/><w:sectPr/></w:pPr></w:p>)";
constexpr std::string_view kOdt =
    R"(<text:p text:style-name="P1"><text:bookmark-start text:name="x"/><text:span/><text:bookmark-end text:name="x"/></text:p>)";
// Before the text "x" opens; "y" spans "bc"; "x" closes after the text.
constexpr std::string_view kRtf = "style\ns3\nbookmarks\nbsx\nms1 y\nme3 y\naex\nl4\n";
constexpr std::string_view kHtml = R"( id="x" class="c")";

// The second field of Native stays empty here; the marks tests look only at the markup.
Boxed<Native> kept(DocFormat format, std::string_view markup) { return Native{std::string(markup), {}, format}; }

// Gives a null box its own text, so a half left with no markup at all can be told from one holding
// an empty string.
std::string shown(const Boxed<Native>& n) { return n ? n->markup : "(none)"; }

}  // namespace marks

TEST(TextEdit, SplitGivesEachKeptMarkToOneHalf) {
    using marks::kept;
    struct SplitCase {
        const char* name;
        DocFormat format;
        std::string_view markup;
        std::size_t offset;
        std::string head, tail;
        std::string rejoined = {};  // what Backspace joins back, when not the markup read
    };
    // The RTF rows store marks by position, so a cut has to renumber them. Cut at 2, "me3 y"
    // becomes "me1 y" in the tail, and l4 becomes l2 in both halves. Cut at 1, the start of y lies
    // exactly on the cut and goes to the tail as "bsy", with its end at 3 - 1 = 2. In the row with
    // l9 the number does not fit the four characters of "abcd", so the positions are not used and
    // the marks move to the outer ends.
    const std::vector<SplitCase> cases = {
        {"docx in the middle", DocFormat::Docx, marks::kDocx, 2,
         R"(<w:p><w:pPr><w:jc w:val="center"/></w:pPr><w:bookmarkStart w:id="0" w:name="x"/></w:p>)",
         R"(<w:p><w:pPr><w:jc w:val="center"/></w:pPr><w:r/><w:bookmarkEnd w:id="0"/></w:p>)"},
        {"docx at the start: the marks go with the text", DocFormat::Docx, marks::kDocx, 0,
         R"(<w:p><w:pPr><w:jc w:val="center"/></w:pPr></w:p>)", std::string(marks::kDocx)},
        {"docx at the end", DocFormat::Docx, marks::kDocx, 4, std::string(marks::kDocx),
         R"(<w:p><w:pPr><w:jc w:val="center"/></w:pPr></w:p>)"},
        {"docx section break ends the tail", DocFormat::Docx, marks::kDocxSection, 2,
         R"(<w:p><w:pPr><w:jc w:val="center"/></w:pPr></w:p>)", std::string(marks::kDocxSection)},
        {"odt in the middle", DocFormat::Odt, marks::kOdt, 1,
         R"(<text:p text:style-name="P1"><text:bookmark-start text:name="x"/></text:p>)",
         R"(<text:p text:style-name="P1"><text:span/><text:bookmark-end text:name="x"/></text:p>)"},
        {"rtf by position", DocFormat::Rtf, marks::kRtf, 2, "style\ns3\nbookmarks\nbsx\nms1 y\nl2\n",
         "style\ns3\nbookmarks\nme1 y\naex\nl2\n"},
        {"rtf at a mark: the start goes with the text after it", DocFormat::Rtf, marks::kRtf, 1,
         "style\ns3\nbookmarks\nbsx\n", "style\ns3\nbookmarks\nbsy\nme2 y\naex\nl3\n"},
        {"rtf edited since reading: marks at the ends", DocFormat::Rtf, "bookmarks\nms1 y\nme3 y\nl9\n", 2,
         "bookmarks\nbsy\n", "bookmarks\naey\n", "bookmarks\nbsy\naey\n"},
        {"html id stays with the start", DocFormat::Html, marks::kHtml, 2, std::string(marks::kHtml),
         R"( class="c")"},
        {"html id at the start moves with the text", DocFormat::Html, marks::kHtml, 0, R"( class="c")",
         std::string(marks::kHtml)},
        {"docx properties alone go to both", DocFormat::Docx, "<w:p><w:pPr><w:jc w:val=\"right\"/></w:pPr></w:p>", 2,
         "<w:p><w:pPr><w:jc w:val=\"right\"/></w:pPr></w:p>", "<w:p><w:pPr><w:jc w:val=\"right\"/></w:pPr></w:p>"},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        Flow f = flow({"abcd"});
        f[0].native = kept(c.format, c.markup);
        // Enter goes through insert rather than split_at, so the whole path of a typed line break
        // is covered.
        EXPECT_EQ(insert(f, c.offset, "\n", {}), c.offset + 1);
        ASSERT_EQ(f.size(), 2u);
        EXPECT_EQ(marks::shown(f[0].native), c.head);
        EXPECT_EQ(marks::shown(f[1].native), c.tail);
        // Backspace at the tail's start joins them back into what was read.
        delete_range(f, c.offset, c.offset + 1);
        ASSERT_EQ(f.size(), 1u);
        // An empty rejoined field means the join must restore the markup byte for byte; only the
        // row with outdated positions expects something else.
        EXPECT_EQ(marks::shown(f[0].native), c.rejoined.empty() ? std::string(c.markup) : c.rejoined);
        EXPECT_EQ(testing::describe(f[0]), "abcd");
    }
}

TEST(TextEdit, JoinsAndPastesKeepEachKeptMarkOnce) {
    using marks::kept;
    auto docx = [](std::string_view m) { return kept(DocFormat::Docx, m); };
    const std::string start = R"(<w:p><w:bookmarkStart w:id="1" w:name="a"/></w:p>)";
    const std::string end_and_section = R"(<w:p><w:pPr><w:sectPr/></w:pPr><w:r/><w:bookmarkEnd w:id="1"/></w:p>)";
    {
        SCOPED_TRACE("delete at the end of a paragraph whose mark opens a range the next one closes");
        Flow f = flow({"ab", "cd"});
        f[0].native = docx(start);
        f[1].native = docx(end_and_section);
        // Offset 2 to 3 is just the break between "ab" and "cd". The start mark must stay ahead of
        // the end mark, and the section break has to come along from the second paragraph, since
        // that is the one that ends the section.
        delete_range(f, 2, 3);
        ASSERT_EQ(f.size(), 1u);
        EXPECT_EQ(marks::shown(f[0].native),
                  R"(<w:p><w:pPr><w:sectPr/></w:pPr><w:bookmarkStart w:id="1" w:name="a"/><w:r/><w:bookmarkEnd w:id="1"/></w:p>)");
    }
    {
        SCOPED_TRACE("a selection over three paragraphs keeps the marks of the text it takes, where it was");
        Flow f = flow({"ab", "cd", "ef"});
        f[0].native = docx(R"(<w:p><w:pPr><w:jc w:val="center"/></w:pPr></w:p>)");
        f[1].native = docx(R"(<w:p><w:commentRangeStart w:id="4"/><w:r/><w:commentRangeEnd w:id="4"/></w:p>)");
        f[2].native = docx(R"(<w:p><w:bookmarkStart w:id="2" w:name="b"/></w:p>)");
        // In "ab", "cd", "ef" this removes everything between "a" at 0 and "f" at 7. The marks of
        // the lost text now sit after one remaining character, which the joined markup records as
        // a run with chars="1".
        delete_range(f, 1, 7);
        ASSERT_EQ(f.size(), 1u);
        EXPECT_EQ(testing::describe(f[0]), "af");
        EXPECT_EQ(marks::shown(f[0].native),
                  R"(<w:p><w:pPr><w:jc w:val="center"/></w:pPr><w:r chars="1"/><w:commentRangeStart w:id="4"/><w:commentRangeEnd w:id="4"/><w:bookmarkStart w:id="2" w:name="b"/></w:p>)");
    }
    {
        SCOPED_TRACE("a pasted copy of a bookmarked paragraph leaves the bookmark to the original");
        const std::string bookmarked =
            R"(<w:p><w:pPr><w:jc w:val="center"/></w:pPr><w:bookmarkStart w:id="1" w:name="a"/><w:r/><w:bookmarkEnd w:id="1"/></w:p>)";
        const std::string after_text = R"(<w:p><w:r/><w:bookmarkStart w:id="3" w:name="c"/><w:bookmarkEnd w:id="3"/></w:p>)";
        Flow f = flow({"x", "ab", "cd"});
        f[1].native = docx(bookmarked);
        f[2].native = docx(after_text);
        // The slice starts at the end of "x", so the copy is an empty paragraph followed by "ab".
        // Pasted at 6, it ends "c" with its break and puts "ab" in front of "d". The bookmark must
        // not come with it, or the document would hold the same id twice.
        const Flow copy = slice(f, 1, 4);  // the break after "x" and the whole of "ab"
        insert_fragment(f, 6, copy);       // between "c" and "d"
        EXPECT_EQ(testing::describe(f), testing::describe(flow({"x", "ab", "c", "abd"})));
        ASSERT_EQ(f.size(), 4u);
        EXPECT_EQ(marks::shown(f[1].native), bookmarked);
        EXPECT_EQ(marks::shown(f[2].native), "(none)");
        // The copy keeps its properties, and the mark after "cd" goes on with "d".
        EXPECT_EQ(marks::shown(f[3].native),
                  R"(<w:p><w:pPr><w:jc w:val="center"/></w:pPr><w:r/><w:bookmarkStart w:id="3" w:name="c"/><w:bookmarkEnd w:id="3"/></w:p>)");
    }
}

TEST(TextEdit, Normalize) {
    Paragraph p;
    p.runs = {Run::text_run("a"), Run::text_run(""), Run::text_run("b")};
    normalize(p);
    EXPECT_TRUE(p == para("ab"));
    // With a picture in place of the empty run, the two text runs are no longer neighbours and
    // must stay apart although their styles are equal.
    p.runs = {Run::text_run("a"), Run::image_run(0), Run::text_run("b")};
    normalize(p);
    EXPECT_EQ(p.runs.size(), 3u);
    p = para("@a|+b|@+c|*d|*e");
    // An empty text run goes even when it carries properties. Its neighbours differ in preserved
    // properties or tracking and stay separate; only the two bold runs join.
    p.runs.insert(p.runs.begin() + 1, para("@").runs[0]);  // empty text run with properties
    normalize(p);
    EXPECT_TRUE(p == para("@a|+b|@+c|*de")) << testing::describe(p);
}

// The first paragraph of a slice takes the format of the flow's first paragraph, not of the one it
// was cut from: 3 to 99 starts in the "H:" paragraph but yields "C:cd|*ef". A reversed range or
// one past the end gives a single empty paragraph in that format, and only an empty flow gives an
// empty result.
TEST(TextEdit, Slice) {
    const Flow f = flow({"C:ab", "H:cd|*ef", "gh"});  // "ab\ncdef\ngh"
    struct SliceCase {
        std::size_t start, end;
        Specs want;
    };
    for (const SliceCase& c : std::vector<SliceCase>{{1, 6, {"C:b", "H:cd|*e"}},
                                                     {3, 99, {"C:cd|*ef", "gh"}},
                                                     {4, 5, {"C:d"}},
                                                     {6, 2, {"C:"}},
                                                     {99, 100, {"C:"}}}) {
        SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end));
        EXPECT_TRUE(same_flow(slice(f, c.start, c.end), flow(c.want)));
    }
    EXPECT_TRUE(slice({}, 0, 3).empty());
}

TEST(TextEdit, SliceEqualsCuttingACopyOfTheFlow) {
    // slice copies only what the range touches; it must match cutting a copy of
    // the whole flow, non-canonical paragraphs included.
    Flow f = flow({"C:ab|%", "H:cd|*ef", "", "N0:g|#|h"});
    // Leaves an empty run here and two joinable runs, "h" and "i", in the last paragraph, so slice
    // must also match deletion in what it tidies and what it leaves alone.
    f[1].runs.push_back(Run::text_run(""));
    f[3].runs.push_back(Run::text_run("i"));
    std::size_t len = flow_len(f);
    // Both bounds run to one past the length, and s may exceed e, so reversed and overlong ranges
    // are compared too.
    for (std::size_t s = 0; s <= len + 1; ++s) {
        for (std::size_t e = 0; e <= len + 1; ++e) {
            Flow want = f;
            // The tail is cut first because removing the front would shift the offsets that e
            // refers to. Taking min(s, e) turns a reversed range into an empty one.
            delete_range(want, std::min(e, len), len);
            delete_range(want, 0, std::min(s, e));
            EXPECT_TRUE(slice(f, s, e) == want) << s << ".." << e << " " << testing::describe(slice(f, s, e))
                                                << " want " << testing::describe(want);
        }
    }
}

}  // namespace
}  // namespace kavrin_core::document::edit
