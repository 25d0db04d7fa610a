/*
 * Checks character style changes on a single style and on ranges of a flow, the style reported for
 * a caret or a selection, and the numbering and nesting of lists. Offsets count characters across
 * the flow, with one for each paragraph break and each object. Most tests are tables of flows in
 * the test notation, compared with the flow expected after the edit. The list tests work on the
 * paragraph formats of the same flows.
 */
#include <functional>

#include <gtest/gtest.h>

#include "core/document/edit/lists.h"
#include "core/document/edit/style.h"
#include "tests/core/document/edit/flow_notation.h"

namespace kavrin_core::document::edit {
namespace {

using testing::flow;
using testing::same_flow;

// A style with nothing but the size set; nullopt leaves the size unset.
RunStyle sized(std::optional<float> size) {
    RunStyle s;
    s.size = size;
    return s;
}

TEST(StyleChanges, ApplyToOneStyle) {
    const Symbol link = Symbol::intern("https://example.org/");
    const Symbol font = Symbol::intern("Noto Serif");
    RunStyle rich;
    rich.size = 14.0f;
    rich.font = font;
    rich.link = link;
    rich.color = Rgb{200, 0, 0};
    rich.highlight = Rgb{255, 255, 0};
    rich.bold = rich.italic = rich.underline = rich.strike = true;
    rich.vertical = VerticalAlign::Subscript;
    // What is left of rich after Set with an empty style or Clear: formatting goes, but the link
    // stays, since only a Link change may remove it.
    RunStyle plain_linked;
    plain_linked.link = link;
    RunStyle super;
    super.vertical = VerticalAlign::Superscript;

    struct Case {
        const char* name;
        RunStyle before;
        StyleChange change;
        // Edits a copy of the style before the change, so a case names just the fields it expects
        // to differ and the comparison covers the rest.
        std::function<void(RunStyle&)> want;
    };
    // An unset size grows from 11, so Grow{2} gives 13. Results are held between 1 and 1638: 2-2 =
    // 0 becomes 1, and 1630+10 = 1640 becomes 1638. Asking for the script position a style already
    // has returns it to the baseline.
    const std::vector<Case> cases = {
        {"grow unset", {}, StyleChange::Grow{2}, [](RunStyle& s) { s.size = 13.0f; }},
        {"shrink to the floor", sized(2), StyleChange::Grow{-2}, [](RunStyle& s) { s.size = 1.0f; }},
        {"grow to the ceiling", sized(1630), StyleChange::Grow{10}, [](RunStyle& s) { s.size = 1638.0f; }},
        {"size cleared", sized(12), StyleChange::Size{std::nullopt}, [](RunStyle& s) { s.size.reset(); }},
        {"superscript toggles off", super, StyleChange::Script{VerticalAlign::Superscript},
         [](RunStyle& s) { s.vertical = VerticalAlign::Baseline; }},
        {"subscript replaces superscript", super, StyleChange::Script{VerticalAlign::Subscript},
         [](RunStyle& s) { s.vertical = VerticalAlign::Subscript; }},
        {"set keeps the link", rich, StyleChange::Set{RunStyle{}}, [&](RunStyle& s) { s = plain_linked; }},
        {"clear keeps the link", rich, StyleChange::Clear{}, [&](RunStyle& s) { s = plain_linked; }},
        {"bold off", rich, StyleChange::Bold{false}, [](RunStyle& s) { s.bold = false; }},
        {"underline", {}, StyleChange::Underline{true}, [](RunStyle& s) { s.underline = true; }},
        {"strike", {}, StyleChange::Strike{true}, [](RunStyle& s) { s.strike = true; }},
        {"italic", {}, StyleChange::Italic{true}, [](RunStyle& s) { s.italic = true; }},
        {"colour cleared", rich, StyleChange::Color{std::nullopt}, [](RunStyle& s) { s.color.reset(); }},
        {"highlight", {}, StyleChange::Highlight{Rgb{1, 2, 3}}, [](RunStyle& s) { s.highlight = Rgb{1, 2, 3}; }},
        {"font", {}, StyleChange::Font{font}, [&](RunStyle& s) { s.font = font; }},
        {"link removed", rich, StyleChange::Link{std::nullopt}, [](RunStyle& s) { s.link.reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunStyle got = c.before;
        c.change.apply(got);
        RunStyle want = c.before;
        c.want(want);
        EXPECT_TRUE(got == want);
    }
}

TEST(StyleChanges, ApplyToRanges) {
    struct Case {
        const char* name;
        std::vector<std::string> before;
        std::size_t start, end;
        StyleChange change;
        std::vector<std::string> after;
    };
    // In the first case the break after one two is offset 7, so 5..11 covers wo, the break and
    // thr. Runs are split at both ends of the range, and runs that become equal in style are
    // merged again, as the second case shows.
    const std::vector<Case> cases = {
        {"middle of a word to the middle of the next paragraph", {"one two", "three four"}, 5, 11,
         StyleChange::Bold{true}, {"one t|*wo", "*thr|ee four"}},
        {"merges with neighbours of equal style", {"*ab|cd|*ef"}, 2, 4, StyleChange::Bold{true}, {"*abcdef"}},
        {"objects inside the range change too", {"a|#|b"}, 0, 3, StyleChange::Italic{true}, {"/a|/#|/b"}},
        {"empty paragraph inside is left alone", {"ab", "", "cd"}, 1, 5, StyleChange::Strike{true},
         {"a|~b", "", "~c|d"}},
        {"empty range", {"ab"}, 1, 1, StyleChange::Bold{true}, {"ab"}},
        {"range past the end", {"ab"}, 1, 50, StyleChange::Bold{true}, {"a|*b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = flow(c.before);
        apply(f, c.start, c.end, c.change);
        EXPECT_TRUE(same_flow(f, flow(c.after)));
    }
    std::vector<Paragraph> empty;
    // A flow without paragraphs stays without them; styling does not create one.
    apply(empty, 0, 3, StyleChange::Bold{true});
    EXPECT_TRUE(empty.empty());
}

TEST(StyleChanges, StyleAtTheCaret) {
    struct Case {
        const char* name;
        std::vector<std::string> paragraphs;
        std::size_t at;
        bool bold, italic;
    };
    // The caret takes the style of the text before it in its own paragraph, passing over objects.
    // At a paragraph start there is no such text, so the first text after it decides: offset 3 in
    // the sixth case is the start of cd, which is italic, and the bold of the paragraph above
    // plays no part.
    const std::vector<Case> cases = {
        {"end of a bold word", {"*ab|cd"}, 2, true, false},
        {"inside the second run", {"*ab|cd"}, 3, false, false},
        {"start of a paragraph takes its first text", {"*ab|cd"}, 0, true, false},
        {"start before a picture and italic text", {"#|/ab"}, 0, false, true},
        {"after a picture: the text before it", {"*a|#|/b"}, 2, true, false},
        {"second paragraph start", {"*ab", "/cd"}, 3, false, true},
        {"paragraph of objects only", {"#|%"}, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunStyle s = style_at(flow(c.paragraphs), c.at);
        EXPECT_EQ(s.bold, c.bold);
        EXPECT_EQ(s.italic, c.italic);
    }
    // With no paragraphs, any offset gives the default style.
    EXPECT_TRUE(style_at({}, 3) == RunStyle{});
}

TEST(StyleChanges, RangeStyle) {
    // Takes the flow by value and restyles one run of its first paragraph, so calls can be nested
    // and the flow passed in stays as it was.
    auto with = [](std::vector<Paragraph> f, std::size_t run, std::function<void(RunStyle&)> set) {
        set(f[0].runs[run].style.edit());
        return f;
    };
    // Bold and normal: bold false.
    EXPECT_FALSE(range_style(flow({"*ab|cd"}), 0, 4).bold);
    // The range holds b, the paragraph break and c; the break has no style and does not spoil the
    // agreement.
    EXPECT_TRUE(range_style(flow({"*ab", "*cd"}), 1, 4).bold);  // runs of two paragraphs
    // 12 pt and 14 pt: no size; 12 and 12: 12.
    auto sizes = with(with(flow({"ab|*cd"}), 0, [](RunStyle& s) { s.size = 12; }), 1,
                      [](RunStyle& s) { s.size = 14; });
    EXPECT_FALSE(range_style(sizes, 0, 4).size);
    // The range ends where the 14 pt run begins, so that run has no say.
    EXPECT_EQ(range_style(sizes, 0, 2).size, 12.0f);
    // A colour in one run only: no colour.
    auto colour = with(flow({"ab|*cd"}), 0, [](RunStyle& s) { s.color = Rgb{9, 9, 9}; });
    // The range 1..3 covers b with the colour and c without it, and an unset colour counts as a
    // different one.
    EXPECT_FALSE(range_style(colour, 1, 3).color);
    // Collapsed inside a run: that run; at a boundary: style_at (the run before).
    EXPECT_EQ(range_style(sizes, 3, 3).size, 14.0f);
    // Offset 2 is the boundary between the runs, so the bold run before it wins.
    EXPECT_TRUE(range_style(flow({"*ab|cd"}), 2, 2).bold);
    // Objects are ignored; only objects falls back to style_at of the start.
    EXPECT_TRUE(range_style(flow({"*ab|/#|*cd"}), 0, 5).bold);
    // The picture alone is italic, and its style must not show in the result.
    EXPECT_FALSE(range_style(flow({"*ab|/#|*cd"}), 0, 5).italic);
    // The range holds only the picture, so the answer comes from the bold text before offset 2.
    EXPECT_TRUE(range_style(flow({"*ab|/#|cd"}), 2, 3).bold);
    // The vertical position is the first run's.
    auto scripts = with(flow({"ab|*cd"}), 0, [](RunStyle& s) { s.vertical = VerticalAlign::Subscript; });
    // Unlike bold or size, a mixed vertical position is not reported as unset or baseline.
    EXPECT_EQ(range_style(scripts, 0, 4).vertical, VerticalAlign::Subscript);
    EXPECT_TRUE(range_style({}, 0, 2) == RunStyle{});
}

TEST(Lists, Numbers) {
    using Numbers = std::vector<std::optional<std::size_t>>;
    struct Case {
        const char* name;
        std::vector<std::string> paragraphs;
        Numbers want;
    };
    // Each level keeps its own counter. An item forgets the counters of deeper levels, a bullet
    // does so without a number of its own, and a paragraph outside a list forgets them all. In the
    // first case the two items at level 1 get 1 and 2, e goes on with 3, and g starts again at 1
    // after f.
    const std::vector<Case> cases = {
        {"nested and restarted by plain text",
         {"N0:a", "N0:b", "N1:c", "N1:d", "N0:e", "f", "N0:g"},
         {1, 2, 1, 2, 3, std::nullopt, 1}},
        {"a bullet does not restart its level", {"N0:a", "B0:b", "N0:c"}, {1, std::nullopt, 2}},
        {"a bullet drops deeper counters", {"N0:a", "N1:b", "B0:c", "N1:d"}, {1, 1, std::nullopt, 1}},
        {"deeper levels are forgotten on the way up", {"N0:a", "N1:b", "N2:c", "N0:d", "N2:e"},
         {1, 1, 1, 2, 1}},
        {"an empty paragraph restarts", {"N0:a", "", "N0:b"}, {1, std::nullopt, 1}},
        {"starting deep", {"N3:a", "N3:b", "N0:c"}, {1, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(list_numbers(flow(c.paragraphs)), c.want);
    }
    // A level counts from its start number, and again from it after each restart.
    std::vector<Paragraph> started = flow({"N0:a", "N1:b", "N1:c", "N0:d", "N1:e", "f", "N0:g"});
    // Zero is a start number like any other: level 1 counts 0, 1 and begins at 0 again under d,
    // while level 0 counts 5, 6 and returns to 5 after the plain paragraph.
    for (Paragraph& p : started)
        if (p.format.list) p.format.list->start = p.format.list->level == 0 ? 5u : 0u;
    EXPECT_EQ(list_numbers(started), (Numbers{5, 0, 1, 6, 0, std::nullopt, 5}));
}

TEST(Lists, ShiftLevel) {
    struct Case {
        const char* name;
        std::vector<std::string> before;
        std::size_t start, end;
        std::int8_t step;
        // The expected return value: true if at least one item got another level, so a shift
        // stopped at either end reports false.
        bool changed;
        std::vector<std::string> after;
    };
    // Levels stay within 0 and 8, so 2-3 gives 0 and still counts as a change. A paragraph is
    // shifted if the range touches it: in the fourth case offset 4 is the very start of c, and c
    // moves too.
    const std::vector<Case> cases = {
        {"deepest stays", {"N8:a"}, 0, 0, 1, false, {"N8:a"}},
        {"outermost stays", {"B0:a"}, 0, 1, -1, false, {"B0:a"}},
        {"no wrap below zero", {"N2:a"}, 0, 0, -3, true, {"N0:a"}},
        {"only list paragraphs move", {"N0:a", "b", "B1:c"}, 0, 4, 1, true, {"N1:a", "b", "B2:c"}},
        {"the caret's paragraph", {"N0:a", "N0:b"}, 2, 2, 1, true, {"N0:a", "N1:b"}},
        {"no list is started", {"a"}, 0, 1, 1, false, {"a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = flow(c.before);
        EXPECT_EQ(shift_list_level(f, c.start, c.end, c.step), c.changed);
        EXPECT_TRUE(same_flow(f, flow(c.after)));
    }
    std::vector<Paragraph> empty;
    EXPECT_FALSE(shift_list_level(empty, 0, 0, 1));

    // A moved item leaves its old level's start and label behind; one that stays keeps them.
    auto labelled = flow({"N0:a", "N8:b"});
    for (Paragraph& p : labelled) p.format.list->label = ListLabel{"\x01)", {}}, p.format.list->start = 4;
    EXPECT_TRUE(shift_list_level(labelled, 0, 3, 1));
    // Equality with a fresh item at level 1 shows that both the start number and the label were
    // dropped.
    EXPECT_EQ(labelled[0].format.list, (ListItem{ListKind::Numbered, 1}));
    // The second item was already at the deepest level, so the shift must leave its whole list
    // format alone, although the call returned true for the first.
    EXPECT_EQ(labelled[1].format.list->start, 4u);
    EXPECT_TRUE(labelled[1].format.list->label);
}

}  // namespace
}  // namespace kavrin_core::document::edit
