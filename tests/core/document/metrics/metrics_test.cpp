/*
 * Checks the figures and labels that layout works from: font sizes, baseline shifts, left indents
 * and list markers. Sizes and single markers depend on the arguments alone, while the markers of a
 * whole flow also depend on the paragraphs before each one, so that test compares the complete
 * list in order.
 */
#include <gtest/gtest.h>

#include <initializer_list>

#include "core/document/metrics/metrics.h"

using namespace kavrin_core::document;
using namespace kavrin_core::document::metrics;

namespace {

ParagraphFormat with_role(Role role) {
    ParagraphFormat f;
    f.role = role;
    return f;
}

RunStyle sized(std::optional<float> size, VerticalAlign v = VerticalAlign::Baseline) {
    RunStyle s;
    s.size = size;
    s.vertical = v;
    return s;
}

}  // namespace

TEST(LayoutMetrics, SizesByRoleAndPosition) {
    EXPECT_FLOAT_EQ(role_size(Role::Normal{}), 11);
    EXPECT_FLOAT_EQ(role_size(Role::Title{}), 26);
    EXPECT_FLOAT_EQ(role_size(Role::Quote{}), 11);
    EXPECT_FLOAT_EQ(role_size(Role::Code{}), 10);
    // A heading level built directly can lie outside 1 to 3, so the lookup has to cope: 0 is sized
    // as level 1 and 7 gets 13.5. A size set on the run wins over the role's.
    EXPECT_FLOAT_EQ(run_size(with_role(Role::Heading{0}), {}), 20);
    EXPECT_FLOAT_EQ(run_size(with_role(Role::Heading{1}), {}), 20);
    EXPECT_FLOAT_EQ(run_size(with_role(Role::Heading{2}), {}), 16);
    EXPECT_FLOAT_EQ(run_size(with_role(Role::Heading{7}), {}), 13.5);
    EXPECT_FLOAT_EQ(run_size(with_role(Role::Heading{2}), sized(9)), 9);
    // Raised and lowered text is drawn at 0.65 of its size, 20 to 13. The shifts below are parts
    // of the full size, not the reduced one: 11 * -0.35 is -3.85, up, and 11 * 0.15 is 1.65, down.
    EXPECT_FLOAT_EQ(glyph_size(with_role(Role::Normal{}), sized(20, VerticalAlign::Subscript)), 13);
    EXPECT_FLOAT_EQ(glyph_size(with_role(Role::Normal{}), sized(20)), 20);
    EXPECT_FLOAT_EQ(baseline_shift(with_role(Role::Normal{}), sized(std::nullopt, VerticalAlign::Superscript)), -3.85f);
    EXPECT_FLOAT_EQ(baseline_shift(with_role(Role::Normal{}), sized(std::nullopt, VerticalAlign::Subscript)), 1.65f);
    EXPECT_FLOAT_EQ(baseline_shift(with_role(Role::Normal{}), sized(30)), 0);
}

TEST(LayoutMetrics, LeftIndent) {
    ParagraphFormat f = with_role(Role::Quote{});
    f.indent_left = 10;
    f.list = ListItem{ListKind::Bullet, 1};
    // The figure fits two list steps of 18, the paragraph's own 10 and 24 for the quote.
    EXPECT_FLOAT_EQ(left_indent(f), 70);
    ParagraphFormat item;
    item.list = ListItem{ListKind::Numbered, 0};
    EXPECT_FLOAT_EQ(left_indent(item), 18);
    EXPECT_FLOAT_EQ(left_indent(ParagraphFormat{}), 0);
}

TEST(LayoutMetrics, ListMarkers) {
    struct Case {
        ListKind kind;
        std::uint8_t level;
        std::optional<std::size_t> number;
        std::string_view want;
    };
    // The styles repeat every three levels: decimal, letters, roman, so level 7 uses letters like
    // level 1. Letters run on past z without a zero digit: 28 is 26 + 2, "ab", and 702 is 26 * 26
    // + 26, "zz". Zero has no letter or roman form and leaves the bare dot. A numbered item
    // without a number gets a bullet.
    for (const Case& c : std::initializer_list<Case>{
             {ListKind::Numbered, 0, 12, "12."},   {ListKind::Numbered, 1, 1, "a."},
             {ListKind::Numbered, 1, 26, "z."},    {ListKind::Numbered, 1, 28, "ab."},
             {ListKind::Numbered, 4, 702, "zz."},  {ListKind::Numbered, 7, 703, "aaa."},
             {ListKind::Numbered, 2, 1994, "mcmxciv."}, {ListKind::Numbered, 5, 4000, "mmmm."},
             {ListKind::Numbered, 3, 5, "5."},     {ListKind::Numbered, 0, 0, "0."},
             {ListKind::Numbered, 1, 0, "."},      {ListKind::Numbered, 2, 0, "."},
             {ListKind::Bullet, 4, 3, "\u25E6"},   {ListKind::Numbered, 0, std::nullopt, "\u2022"},
             {ListKind::Bullet, 2, std::nullopt, "\u25AA"},
         }) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(list_marker(c.kind, c.level, c.number), c.want);
    }
}

// The labels the editor draws for a flow: each level's own text and formats,
// the levels above shown by their running numbers, a bullet's own mark, a level
// without a label in the built-in style.
TEST(LayoutMetrics, ListMarkersFollowTheFilesLevelText) {
    auto item = [](std::uint8_t level, std::optional<ListLabel> label, std::optional<std::uint32_t> start = {}) {
        Paragraph p = Paragraph::plain("x");
        p.format.list = ListItem{ListKind::Numbered, level, start, false, std::move(label)};
        return p;
    };
    // The bytes \x01 to \x03 in a label are replaced by the running numbers of levels 0 to 2, each
    // in the format this label gives that level, or decimal where it gives none.
    ListLabel paren{"\x01)", {}};
    ListLabel outline{"\x01.\x02.", {NumberFormat::UpperRoman, NumberFormat::DecimalZero}};
    ListLabel letter{"(\x03)", {}};
    letter.formats[2] = NumberFormat::UpperLetter;
    Paragraph bullet = Paragraph::plain("b");
    bullet.format.list = ListItem{ListKind::Bullet, 1};
    Paragraph arrow = bullet;  // a bullet level that draws its file's mark
    arrow.format.list->label = ListLabel{"\u27A2", {}};
    // Level 0 starts at 3, and the outline label shows that number as III. The unlabelled item is
    // second on its level, so "b.". Bullets and deeper items do not end the outer list, which goes
    // on to 4; the plain paragraph does, and the start of 3 applies again.
    const std::vector<Paragraph> flow = {item(0, paren, 3), item(1, outline),     item(2, letter),
                                         item(2, letter),   item(1, std::nullopt), bullet,
                                         arrow,             item(0, paren, 3),     Paragraph::plain("-"),
                                         item(0, paren, 3)};
    EXPECT_EQ(list_markers(flow),
              (std::vector<std::string>{"3)", "III.01.", "(A)", "(B)", "b.", "\u25E6", "\u27A2", "4)", "", "3)"}));
}

// Roman numerals take the subtractive pairs at every place: 4, 9, 40, 90, 400, 900.
TEST(LayoutMetrics, RomanNumeralsSubtract) {
    const struct {
        std::size_t n;
        const char* lower;
    } cases[] = {{1, "i"},        {3, "iii"},    {4, "iv"},  {9, "ix"},      {14, "xiv"},  {19, "xix"},
                 {40, "xl"},      {49, "xlix"},  {90, "xc"}, {99, "xcix"},   {400, "cd"},  {900, "cm"},
                 {1999, "mcmxcix"}, {3888, "mmmdccclxxxviii"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(format_number(c.n, NumberFormat::LowerRoman), c.lower);
        std::string upper = c.lower;
        for (char& ch : upper) ch = static_cast<char>(ch - 'a' + 'A');
        EXPECT_EQ(format_number(c.n, NumberFormat::UpperRoman), upper);
        EXPECT_EQ(list_marker(ListKind::Numbered, 2, c.n), std::string(c.lower) + ".");
    }
}
