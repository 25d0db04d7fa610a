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

struct Case {
    const char* name;
    Specs before;
    std::function<std::size_t(Flow&)> op;
    Specs after;
    std::size_t result;
};

void run_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Flow f = flow(c.before);
        EXPECT_EQ(c.op(f), c.result);
        EXPECT_TRUE(same_flow(f, flow(c.after)));
    }
}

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

TEST(TextEdit, DeleteAndReplace) {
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

TEST(TextEdit, Normalize) {
    Paragraph p;
    p.runs = {Run::text_run("a"), Run::text_run(""), Run::text_run("b")};
    normalize(p);
    EXPECT_TRUE(p == para("ab"));
    p.runs = {Run::text_run("a"), Run::image_run(0), Run::text_run("b")};
    normalize(p);
    EXPECT_EQ(p.runs.size(), 3u);
    p = para("@a|+b|@+c|*d|*e");
    p.runs.insert(p.runs.begin() + 1, para("@").runs[0]);  // empty text run with properties
    normalize(p);
    EXPECT_TRUE(p == para("@a|+b|@+c|*de")) << testing::describe(p);
}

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
    f[1].runs.push_back(Run::text_run(""));
    f[3].runs.push_back(Run::text_run("i"));
    std::size_t len = flow_len(f);
    for (std::size_t s = 0; s <= len + 1; ++s) {
        for (std::size_t e = 0; e <= len + 1; ++e) {
            Flow want = f;
            delete_range(want, std::min(e, len), len);
            delete_range(want, 0, std::min(s, e));
            EXPECT_TRUE(slice(f, s, e) == want) << s << ".." << e << " " << testing::describe(slice(f, s, e))
                                                << " want " << testing::describe(want);
        }
    }
}

}  // namespace
}  // namespace kavrin_core::document::edit
