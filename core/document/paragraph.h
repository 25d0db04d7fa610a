// Paragraphs and their formatting.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "core/document/boxed.h"
#include "core/document/run.h"
#include "core/shared_value.h"

namespace kavrin_core::document {

enum class ListKind : std::uint8_t { Bullet, Numbered };

// How a number of a list label is written.
// Ordinal "1st", CardinalText "One", OrdinalText "First" (words in the label's
// language), DecimalEnclosedCircle "①". Letters go on past z as aa, ab ... az, ba;
// the synced ones as aa, bb ... zz, aaa (a DOCX's letters, an ODT's with letter sync).
enum class NumberFormat : std::uint8_t {
    Decimal,
    DecimalZero,
    LowerLetter,
    UpperLetter,
    LowerRoman,
    UpperRoman,
    Ordinal,
    CardinalText,
    OrdinalText,
    DecimalEnclosedCircle,
    LowerLetterSync,
    UpperLetterSync,
};

// The format with its letters synced; any other format as it is.
constexpr NumberFormat letters_synced(NumberFormat format) {
    if (format == NumberFormat::LowerLetter) return NumberFormat::LowerLetterSync;
    if (format == NumberFormat::UpperLetter) return NumberFormat::UpperLetterSync;
    return format;
}

// A level's label as its file gives it: the level text, where the characters
// U+0001 to U+0009 stand for the numbers of levels 1 to 9 ("\x01)" draws "1)",
// "\x01.\x02." "1.2."), and the number format of each level; a bullet level's
// text is its mark ("o", "\u25AA"), a symbol font's code already read as the
// Unicode mark it shows. Readers fill it for display; a writer whose format
// names a level's look puts it out where its own markup does not keep it.
struct ListLabel {
    std::string text;
    std::array<NumberFormat, 9> formats{};
    std::optional<Symbol> language;  // of numbers written as words; absent: English

    bool operator==(const ListLabel&) const = default;
};

// List membership of a paragraph: kind and nesting level, 0 (outermost) to 8,
// the number its level counts from when that is not 1 (a file's "start at 5"),
// and the label its file draws, when known.
struct ListItem {
    ListKind kind = ListKind::Bullet;
    std::uint8_t level = 0;
    std::optional<std::uint32_t> start;
    // The item begins its level's count again at its start even where the list
    // before it began at that number too (another list of the file).
    bool restart = false;
    std::optional<ListLabel> label;

    bool operator==(const ListItem&) const = default;
};

// The role of a paragraph; Heading carries its level (1 to 3).
struct Role {
    struct Normal { bool operator==(const Normal&) const = default; };
    struct Title { bool operator==(const Title&) const = default; };
    struct Heading {
        std::uint8_t level = 1;
        bool operator==(const Heading&) const = default;
    };
    struct Quote { bool operator==(const Quote&) const = default; };
    struct Code { bool operator==(const Code&) const = default; };
    using Kind = std::variant<Normal, Title, Heading, Quote, Code>;

    Kind kind;

    Role() = default;
    template <class V>
        requires std::is_constructible_v<Kind, V&&> && (!std::is_same_v<std::remove_cvref_t<V>, Role>)
    Role(V&& v) : kind(std::forward<V>(v)) {}  // NOLINT: Role r = Role::Quote{};

    // Heading with the level clamped to 1..3 (0 gives 1).
    static Role heading(std::uint8_t level);

    template <class V> bool is() const { return std::holds_alternative<V>(kind); }
    // The heading level, absent for every other role.
    std::optional<std::uint8_t> heading_level() const;

    bool operator==(const Role&) const = default;
};

enum class Align { Left, Center, Right, Justify };

// What stands between a list label and the text: a tab to the text's indent
// (or the next tab stop past a label wider than its room), a space, nothing.
enum class LabelSuffix : std::uint8_t { Tab, Space, Nothing };
// Where a list label stands in its room: at its start, centred, at its end.
enum class LabelAlign : std::uint8_t { Start, Center, End };

// A list label's own run properties (its level's), over those of the
// paragraph's first run.
struct LabelLook {
    std::optional<Symbol> font;
    std::optional<float> size;  // points
    std::optional<bool> bold;
    std::optional<bool> italic;

    bool operator==(const LabelLook&) const = default;
};

// A custom tab stop. Its position counts from the text's left margin, points.
// A clearing stop takes away the style's stop at its position: it keeps its
// place in the list so a writer can say so, and lays nothing out.
enum class TabKind : std::uint8_t { Left, Center, Right, Decimal, Bar, Clear };
enum class TabLeader : std::uint8_t { None, Dot, Hyphen, Underscore, MiddleDot };
struct TabStop {
    float pos = 0.0f;
    TabKind kind = TabKind::Left;
    TabLeader leader = TabLeader::None;
    bool own = true;  // the paragraph's own, not its style's: what a writer puts out

    bool operator==(const TabStop&) const = default;
};
// In order of position; rare, so boxed.
using TabStops = std::vector<TabStop>;

// A line height the file fixes in points, or the least a line may be.
struct LineMeasure {
    float points = 0.0f;
    bool at_least = false;

    bool operator==(const LineMeasure&) const = default;
};

// One border line of a paragraph: its width and the space between it and the
// text, points, and its colour (0xRRGGBB). A double line is two lines of the
// width with a gap of the width between; a thick line is drawn twice as wide.
// A None side draws nothing and keeps only its space as room (an ODT's padding
// on a side without a line).
enum class BorderStyle : std::uint8_t { Single, Double, Dotted, Dashed, DashSmallGap, DashDot, DashDotDot, Thick, None };
struct BorderLine {
    BorderStyle style = BorderStyle::Single;
    float width = 0.0f;
    float space = 0.0f;
    std::uint32_t colour = 0;

    bool operator==(const BorderLine&) const = default;
};

// The room a line takes across: a double's two lines and the gap between them,
// a thick line's double width.
inline float border_width(const BorderLine& line) {
    switch (line.style) {
    case BorderStyle::Double: return 3.0f * line.width;
    case BorderStyle::Thick: return 2.0f * line.width;
    default: return line.width;
    }
}

// The lines around a paragraph. Consecutive paragraphs with equal borders share
// one box: its top line above the first, its bottom below the last, and
// `between` (when set) between each two.
struct ParagraphBorders {
    std::optional<BorderLine> top, bottom, left, right, between;
    // The side lines and their spaces stand inside the paragraph's indents,
    // narrowing its text (an ODT's), not outside them in the margin (a DOCX's).
    bool inside = false;
    // Whether the paragraph may share a box with its equal neighbours (an ODT's
    // style:join-border, on unless "false").
    bool joins = true;

    bool any() const { return top || bottom || left || right || between; }
    bool operator==(const ParagraphBorders&) const = default;
};

// What a file's styles and document defaults give a paragraph below its own
// formatting, and the exact or at-least line height its markup keeps. Readers
// fill it for layout; writers never put it out, so a save writes back only what
// the paragraph itself had. An absent member leaves the program's default.
struct ResolvedFormat {
    std::optional<float> line_spacing;  // multiple of the face's line height
    std::optional<LineMeasure> line_measure;
    std::optional<float> space_before;
    std::optional<float> space_after;
    std::optional<float> indent_left;
    std::optional<float> indent_right;
    std::optional<float> first_line;
    std::optional<Align> align;
    std::optional<float> size;  // points, for runs that give none
    std::optional<Symbol> font;
    bool caps = false;  // the paragraph style's capitals, for runs that give none
    bool small_caps = false;
    // The paragraph style's weight and slant, for runs that give none; absent: the role's.
    std::optional<bool> bold;
    std::optional<bool> italic;
    // Where the paragraph breaks over a page, at least this many of its lines stay at
    // the page's foot (orphans) and go to the next page's top (widows); 0: any.
    std::uint8_t orphans = 0;
    std::uint8_t widows = 0;
    ComplexScript complex;  // the paragraph style's and the defaults', for runs that give none
    // The paragraph's style, and whether the space between it and a neighbour of
    // that same style is left out (contextual spacing).
    std::optional<Symbol> style;
    bool contextual_spacing = false;
    // The gap to the paragraph before is the larger of its space after and
    // this one's space before, not their sum (a DOCX with document settings).
    bool larger_space = false;
    // The paragraph stays on the page of the next one's first lines; its own
    // lines stay on one page.
    bool keep_next = false;
    bool keep_lines = false;
    // The direction the file gives the paragraph; absent: each line's first
    // strong letter decides.
    std::optional<bool> right_to_left;
    // The indents above are the list level's own (a DOCX numbering level's):
    // the label stands at the first line's indent, the text at the left
    // indent, and no indent of the program's is added for the level.
    bool list_indents = false;
    // With list_indents: the label's look, what follows it, and the distance
    // between the default tab stops from the margin, points (absent: 1.25 cm).
    LabelLook label;
    LabelSuffix label_suffix = LabelSuffix::Tab;
    // With list_indents: the label (and a space after it) ends or is centred at
    // the first line's indent; with label_gap, in the room before the gap.
    LabelAlign label_align = LabelAlign::Start;
    // The default stops count from the left indent (an ODT's), not the margin.
    bool tabs_from_indent = false;
    std::optional<float> tab_interval;
    // With list_indents, a level that gives its label a least room (an ODT's older
    // mode): the text at the left indent, or this far past a label wider than that
    // room, with no tab between.
    std::optional<float> label_gap;
    // The paragraph's borders, its own over its style's: rare, so boxed, and
    // kept here so a plain paragraph does not grow. A DOCX keeps its own in the
    // kept properties; an ODT's writer puts them out.
    Boxed<ParagraphBorders> borders;

    bool operator==(const ResolvedFormat&) const = default;
};

// Every paragraph of one style holds the same record; an edit copies it first.
using SharedResolved = kavrin_core::SharedValue<ResolvedFormat>;

// Rarely set members are boxed and the style's part shared, so a plain paragraph
// of a long document stays a few dozen bytes.
struct ParagraphFormat {
    std::optional<float> line_spacing;  // multiple of the normal line height; absent = single
    std::optional<float> space_before;  // points
    std::optional<float> space_after;   // points
    float indent_left = 0.0f;
    float indent_right = 0.0f;
    float first_line = 0.0f;  // negative: hanging indent
    Boxed<ListItem> list;
    Role role;
    Align align = Align::Left;
    Boxed<TabStops> tabs;
    SharedResolved resolved;

    bool operator==(const ParagraphFormat&) const = default;
};

struct Paragraph {
    std::vector<Run> runs;        // may be empty: an empty paragraph
    Boxed<Native> native;         // the paragraph's markup in its source format
    ParagraphFormat format;

    // One plain text run of that text in the default style, even for empty text.
    static Paragraph plain(std::string text);

    // The texts of the runs joined; atomic runs give U+FFFC.
    std::string text() const;
    // Characters of all runs; an atomic run counts 1.
    std::size_t char_len() const;
    // Some run is atomic.
    bool has_atomic() const;
    // Appends text in a style: extends the last run when it is a plain text run of
    // an equal style, else adds a run. Empty text changes nothing.
    void push_text(std::string_view text, const RunStyle& style);

    bool operator==(const Paragraph&) const = default;
};

}  // namespace kavrin_core::document
