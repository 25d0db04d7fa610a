/*
 * Turns a paragraph's and a run's formatting into the numbers and strings a layout needs: sizes,
 * fonts, spacing, border room, indents, tab targets, list labels and where lines break over pages.
 * Most values come from layers asked in turn: what the run or paragraph gives itself, then the
 * run's `styled` layer, then `format.resolved`, then a default that may depend on the role. The
 * indent functions feed `left_indent`, from which label placing and tabs are worked out, and the
 * border functions feed the spacing between neighbours. Label positions count from the text's
 * indent, tab positions from the text column, so list code converts between the two. The functions
 * keep no state between calls; the numbering of a list lives in a counter local to `list_markers`.
 */
#include "core/document/metrics/metrics.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <unicode/locid.h>
#include <unicode/rbnf.h>
#include <unicode/uscript.h>
#include <unicode/unistr.h>

#include "core/document/document.h"
#include "core/document/list_numbering.h"
#include "core/utf8.h"

namespace kavrin_core::document::metrics {

namespace {

// Bijective base 26: 1 a, 26 z, 27 aa.
std::string letters(std::size_t n) {
    std::string out;
    // The decrement before each digit is what leaves no zero digit: 28 becomes 27, giving b and a
    // rest of 1, which becomes 0 and gives a, so "ab". Zero never enters the loop and gives an
    // empty string.
    while (n > 0) {
        --n;
        out.insert(out.begin(), static_cast<char>('a' + n % 26));
        n /= 26;
    }
    return out;
}

// a ... z, aa, bb ... zz, aaa: the letter repeated once more each time round.
std::string synced_letters(std::size_t n) {
    // Zero has no letter, and `n - 1` below would wrap round. 28 gives 27 / 26 + 1 = 2 copies of
    // letter 27 % 26 = 1, so "bb".
    if (n == 0) return {};
    return std::string((n - 1) / 26 + 1, static_cast<char>('a' + (n - 1) % 26));
}

// Changes ASCII letters alone, which is enough for the letter and roman numbers it is given.
std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Takes the largest value that still fits, again and again, so the table must stay in falling
// order with the subtractive pairs in their places: 1994 gives m, cm, xc, iv. Zero gives an empty
// string, and from 4000 on the m simply repeats.
std::string roman(std::size_t n) {
    static constexpr std::pair<std::size_t, const char*> values[] = {
        {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
        {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
    std::string out;
    for (const auto& [value, text] : values) {
        while (n >= value) {
            out += text;
            n -= value;
        }
    }
    return out;
}

// The number in ICU's rule-based words of that language: "1st", "One", "First".
std::string spelled(std::size_t number, NumberFormat format, std::optional<Symbol> language) {
    const std::string tag = language ? std::string(language->view()) : std::string("en");
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(tag.c_str(), status);
    // A tag ICU can't read falls back to English words rather than to digits.
    if (U_FAILURE(status)) locale = icu::Locale::getEnglish();
    // ICU calls do nothing when handed a status that already failed, so it is cleared before each
    // new attempt.
    status = U_ZERO_ERROR;
    const bool words = format != NumberFormat::Ordinal;
    icu::RuleBasedNumberFormat rules(words ? icu::URBNF_SPELLOUT : icu::URBNF_ORDINAL, locale, status);
    // Without rules for the locale the number still shows, in digits.
    if (U_FAILURE(status)) return fmt::format("{}", number);
    // Ordinal words need a rule set chosen by name, as the spellout default counts in cardinals.
    // The first name the locale knows wins; if it knows neither, digits are returned.
    if (format == NumberFormat::OrdinalText) {
        // Languages whose ordinals agree with a gender name them by it.
        for (const char* set : {"%spellout-ordinal", "%spellout-ordinal-masculine"}) {
            status = U_ZERO_ERROR;
            rules.setDefaultRuleSet(icu::UnicodeString(set), status);
            if (U_SUCCESS(status)) break;
        }
        if (U_FAILURE(status)) return fmt::format("{}", number);
    }
    icu::UnicodeString text;
    // ICU takes a signed number, so a larger count is held at the top of that range instead of
    // turning negative.
    rules.format(static_cast<int64_t>(std::min<std::size_t>(number, INT64_MAX)), text);
    // The label's words start with a capital, as office programs write them.
    if (words && text.length() > 0) text.replace(0, 1, icu::UnicodeString(text, 0, 1).toUpper(locale));
    std::string out;
    text.toUTF8String(out);
    return out;
}

// "①" to "⑳", then the number in digits.
std::string circled(std::size_t number) {
    // The circled signs used here are one unbroken run of twenty, so zero and anything above 20
    // must leave before the offset is added.
    if (number < 1 || number > 20) return fmt::format("{}", number);
    std::string out;
    const char32_t c = U'\u2460' + static_cast<char32_t>(number - 1);
    // UTF-8 by hand in its three-byte form, which fits since the whole run lies between U+0800 and
    // U+FFFF: U+2460 becomes E2 91 A0.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
    return out;
}

}  // namespace

// The last fallback for a size, in points. Headings of level 3 and deeper share 13.5.
float role_size(const Role& role) {
    if (role.is<Role::Title>()) return 26.0f;
    if (auto level = role.heading_level()) {
        if (*level <= 1) return 20.0f;
        if (*level == 2) return 16.0f;
        return 13.5f;
    }
    if (role.is<Role::Code>()) return 10.0f;
    return 11.0f;  // Normal and Quote
}

// Empty when no layer names a size, which lets a caller tell a given size from the role's default
// that `run_size` fills in.
std::optional<float> given_size(const ParagraphFormat& format, const RunStyle& style) {
    if (style.size) return style.size;
    if (style.styled.size) return style.styled.size;
    return format.resolved->size;
}

float run_size(const ParagraphFormat& format, const RunStyle& style) {
    if (auto size = given_size(format, style)) return *size;
    return role_size(format.role);
}

// Unlike the size, the font has no default by role, so the result can be empty.
std::optional<Symbol> run_font(const ParagraphFormat& format, const RunStyle& style) {
    if (style.font) return style.font;
    if (style.styled.font) return style.styled.font;
    return format.resolved->font;
}

bool complex_script(char32_t c) {
    // Hebrew's block starts at U+0590, so Latin, Greek and Cyrillic text skips the ICU lookup.
    if (c < 0x0590) return false;
    UErrorCode err = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(static_cast<UChar32>(c), &err);
    if (U_FAILURE(err)) return false;
    switch (script) {
        case USCRIPT_ARABIC: case USCRIPT_HEBREW: case USCRIPT_SYRIAC: case USCRIPT_THAANA: case USCRIPT_NKO:
        case USCRIPT_DEVANAGARI: case USCRIPT_BENGALI: case USCRIPT_GURMUKHI: case USCRIPT_GUJARATI:
        case USCRIPT_ORIYA: case USCRIPT_TAMIL: case USCRIPT_TELUGU: case USCRIPT_KANNADA: case USCRIPT_MALAYALAM:
        case USCRIPT_SINHALA: case USCRIPT_THAI: case USCRIPT_LAO: case USCRIPT_TIBETAN: case USCRIPT_KHMER:
        case USCRIPT_MYANMAR: return true;
        default: return false;
    }
}

// Each field is settled by itself: the run's complex-script value, the paragraph's, then what the
// run's ordinary formatting comes to. Size, bold and italic therefore always hold a value; the
// font may stay empty.
ComplexScript run_complex(const ParagraphFormat& format, const RunStyle& style) {
    const ComplexScript& own = style.complex;
    const ComplexScript& paragraph = format.resolved->complex;
    ComplexScript out;
    out.size = own.size ? own.size : paragraph.size ? paragraph.size : std::optional<float>(run_size(format, style));
    out.font = own.font ? own.font : paragraph.font ? paragraph.font : run_font(format, style);
    out.bold = own.bold ? own.bold : paragraph.bold ? paragraph.bold : std::optional<bool>(run_bold(format, style));
    out.italic = own.italic     ? own.italic
                 : paragraph.italic ? paragraph.italic
                                    : std::optional<bool>(run_italic(format, style));
    return out;
}

// Folds the complex-script values into an ordinary style, so that `run_size`, `run_font`,
// `run_bold` and the rest can be used on it unchanged.
RunStyle complex_style(const ParagraphFormat& format, const RunStyle& style) {
    const ComplexScript cs = run_complex(format, style);
    RunStyle own = style;
    own.size = cs.size;
    own.font = cs.font;
    own.styled.size.reset();
    own.styled.font.reset();
    own.bold = cs.bold.value_or(false);
    // `run_bold` takes either the run's flag or the `styled` one, so both must be set. With an
    // empty `styled.bold`, a bold paragraph style or a heading would make the text bold again
    // although the complex-script value says false; italic works the same way.
    own.styled.bold = own.bold;
    own.italic = cs.italic.value_or(false);
    own.styled.italic = own.italic;
    return own;
}

// Gives the byte offsets where the text changes between complex and other scripts. The stretches
// alternate, the first one being non-complex unless the list starts with 0. Two Latin letters, a
// space and a Hebrew word give {3}; text with no letters of a definite script gives no cuts.
std::vector<std::size_t> complex_cuts(std::string_view text) {
    std::vector<std::size_t> cuts;
    std::optional<bool> current;  // the stretch's kind; unknown before the first letter
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const char32_t c = utf8::next(text, pos);
        UErrorCode err = U_ZERO_ERROR;
        const UScriptCode script = uscript_getScript(static_cast<UChar32>(c), &err);
        // Digits, spaces, punctuation and combining marks have no side of their own, so they leave
        // `current` as it is and cause no cut.
        if (U_FAILURE(err) || script == USCRIPT_COMMON || script == USCRIPT_INHERITED) continue;
        const bool cs = complex_script(c);
        if (!current) {
            // The cut goes to 0 and not to `start`, so digits or spaces before the first complex
            // letter join its stretch.
            if (cs) cuts.push_back(0);
        } else if (*current != cs) {
            // Marks and spaces between two stretches stay with the one before.
            cuts.push_back(start);
        }
        current = cs;
    }
    return cuts;
}

float width_scale(const RunStyle& style) {
    // Tested apart because `std::clamp` would let a NaN through, and an infinite scale would
    // become 6 instead of the neutral 1.
    if (!std::isfinite(style.width_scale)) return 1.0f;
    return std::clamp(style.width_scale, 0.01f, 6.0f);
}

// The run's own flags come first and can only switch capitals on, so its small capitals win over
// full ones from a style. In the layers below, a `styled` value of false does switch off what the
// paragraph has.
Capitals capitals(const ParagraphFormat& format, const RunStyle& style) {
    if (style.caps) return Capitals::All;
    if (style.small_caps) return Capitals::Small;
    if (style.styled.caps.value_or(format.resolved->caps)) return Capitals::All;
    if (style.styled.small_caps.value_or(format.resolved->small_caps)) return Capitals::Small;
    return Capitals::None;
}

namespace {
bool strong(const Role& role) { return role.is<Role::Title>() || role.is<Role::Heading>(); }
}  // namespace

// The run's own flag can add bold but not take it away. A `styled` false does override the
// paragraph, and the role's default counts only when neither layer says anything.
bool run_bold(const ParagraphFormat& format, const RunStyle& style) {
    return style.bold || style.styled.bold.value_or(format.resolved->bold.value_or(strong(format.role)));
}

bool run_italic(const ParagraphFormat& format, const RunStyle& style) {
    return style.italic || style.styled.italic.value_or(format.resolved->italic.value_or(format.role.is<Role::Quote>()));
}

// The paragraph's wish by itself, without neighbours or borders; the overload with `previous` adds
// those.
float space_before(const ParagraphFormat& f) {
    if (f.space_before) return *f.space_before;
    return f.resolved->space_before.value_or(strong(f.role) ? 12.0f : 0.0f);
}

float space_after(const ParagraphFormat& f) {
    if (f.space_after) return *f.space_after;
    return f.resolved->space_after.value_or(strong(f.role) ? 4.0f : 6.0f);
}

namespace {
bool same_style_context(const ParagraphFormat& f, const ParagraphFormat* neighbour) {
    // Just the flag of `f` is asked, so one paragraph can drop its space while its neighbour keeps
    // its own. Two paragraphs that both lack a style don't count as alike.
    return neighbour && f.resolved->contextual_spacing && f.resolved->style && f.resolved->style == neighbour->resolved->style;
}
}  // namespace

namespace {
float spacing_after(const ParagraphFormat& f, const ParagraphFormat* next) {
    // Kept apart from the border's room, since the `larger_space` sum in `space_before` must
    // compare bare spacing.
    return same_style_context(f, next) ? 0.0f : space_after(f);
}

float room(const std::optional<BorderLine>& line) { return line ? border_width(*line) + line->space : 0.0f; }
}  // namespace

// Tells whether two neighbours are drawn as one box. A list item with indent 36 and first line -18
// has its box's left edge at 18, and so has a plain paragraph indented by 18. The edges are
// compared exactly, with no tolerance, and a null `b` gives false, so the first and last
// paragraphs get a full border.
bool same_box(const ParagraphFormat& a, const ParagraphFormat* b) {
    // A box's left edge stands where its paragraph's first line hangs to: a list
    // item and the plain paragraph under its label share one, as in LibreOffice.
    const auto box_left = [](const ParagraphFormat& f) { return indent_left(f) + std::min(first_line(f), 0.0f); };
    return b && a.resolved->borders && b->resolved->borders && a.resolved->borders->joins &&
           *a.resolved->borders == *b->resolved->borders && box_left(a) == box_left(*b) && indent_right(a) == indent_right(*b);
}

// Without a neighbour in the same box this is the top line's room. Inside one it is the line
// between, which the lower paragraph of the pair lays; `border_below` must not count that line
// again.
float border_above(const ParagraphFormat& f, const ParagraphFormat* previous) {
    const Boxed<ParagraphBorders>& borders = f.resolved->borders;
    if (!borders) return 0.0f;
    if (!same_box(f, previous)) return room(borders->top);
    // Inside a box only a line between takes room, with its own space.
    return room(borders->between);
}

float border_below(const ParagraphFormat& f, const ParagraphFormat* next) {
    const Boxed<ParagraphBorders>& borders = f.resolved->borders;
    if (!borders) return 0.0f;
    if (!same_box(f, next)) return room(borders->bottom);
    // Above a line between, the bottom line's space stays below the text.
    return borders->between && borders->bottom ? borders->bottom->space : 0.0f;
}

// The top line's full room whatever the neighbours are, unlike `border_above`.
float border_top_room(const ParagraphFormat& f) {
    return f.resolved->borders ? room(f.resolved->borders->top) : 0.0f;
}

float border_bottom_room(const ParagraphFormat& f) {
    return f.resolved->borders ? room(f.resolved->borders->bottom) : 0.0f;
}

float space_before(const ParagraphFormat& f, const ParagraphFormat* previous) {
    const float border = border_above(f, previous);
    // Contextual spacing drops the space but not the border, which still needs its room.
    if (same_style_context(f, previous)) return border;
    // The space after the paragraph before is laid already: only what this one asks beyond it is added.
    if (previous && f.resolved->larger_space)
        return std::max(space_before(f) - spacing_after(*previous, &f), 0.0f) + border;
    return space_before(f) + border;
}

float space_after(const ParagraphFormat& f, const ParagraphFormat* next) {
    return spacing_after(f, next) + border_below(f, next);
}

// Leaves out the role's default: a paragraph in a cell gets space only where it or its styles name
// one, so a plain heading's 12 points become 0.
float cell_space_before(const ParagraphFormat& f) {
    return f.space_before || f.resolved->space_before ? space_before(f) : 0.0f;
}

float cell_space_after(const ParagraphFormat& f) {
    return f.space_after || f.resolved->space_after ? space_after(f) : 0.0f;
}

// The paragraph's own multiple wins even over a measure from its styles. A rule with a measure
// carries a multiple of 1, and with nothing given the multiple is 1.15.
LineRule line_rule(const ParagraphFormat& f) {
    if (f.line_spacing) return {*f.line_spacing, std::nullopt};
    if (f.resolved->line_measure) return {1.0f, f.resolved->line_measure};
    return {f.resolved->line_spacing.value_or(1.15f), std::nullopt};
}

float line_height(const LineRule& rule, float extent, float gap) {
    // The multiple stretches the text's extent but not the gap: extent 12, gap 1 and multiple 1.5
    // give 19. An at-least measure of 14 gives max(14, 13) = 14, while an exact one gives its
    // points even when the text is taller.
    const float natural = extent * rule.multiple + gap;
    if (!rule.measure) return natural;
    if (rule.measure->at_least) return std::max(rule.measure->points, extent + gap);
    return rule.measure->points;
}

// The part of a line's height that the multiple added: 18 at 1.5 is 18 - 12 = 6. Lines under a
// measure, or with a multiple of 1 or less, have none.
float line_extra(const ParagraphFormat& format, float height) {
    const LineRule rule = line_rule(format);
    if (rule.measure || !(rule.multiple > 1.0f)) return 0.0f;
    return height - height / rule.multiple;
}

namespace {
// What side lines standing inside the indents take of the text's width.
float inside_room(const ParagraphFormat& f, const std::optional<BorderLine> ParagraphBorders::*side) {
    // `side` is a pointer to a member, so one body serves left and right. Lines not marked as
    // inside take nothing from the text's width.
    const Boxed<ParagraphBorders>& b = f.resolved->borders;
    return b && b->inside && *b.*side ? border_width(*(*b.*side)) + (*b.*side)->space : 0.0f;
}
}  // namespace

// An own indent of zero stands for none given and lets the styles' value through. The room of an
// inside line is added on top of whichever one applies.
float indent_left(const ParagraphFormat& f) {
    return (f.indent_left != 0.0f ? f.indent_left : f.resolved->indent_left.value_or(0.0f)) +
           inside_room(f, &ParagraphBorders::left);
}
float indent_right(const ParagraphFormat& f) {
    return (f.indent_right != 0.0f ? f.indent_right : f.resolved->indent_right.value_or(0.0f)) +
           inside_room(f, &ParagraphBorders::right);
}
// Left doubles as the value for none given, so it yields to the styles.
Align align(const ParagraphFormat& f) {
    return f.align != Align::Left ? f.align : f.resolved->align.value_or(Align::Left);
}
// In a right-to-left paragraph Left means the starting side, so the text is placed at the right.
// Other alignments pass unchanged.
Align placed_align(const ParagraphFormat& f) {
    const Align own = align(f);
    return own == Align::Left && f.resolved->right_to_left.value_or(false) ? Align::Right : own;
}
// Counts from the left indent; a negative value hangs the line out to the left of it.
float first_line(const ParagraphFormat& f) {
    return f.first_line != 0.0f ? f.first_line : f.resolved->first_line.value_or(0.0f);
}

float glyph_size(const ParagraphFormat& format, const RunStyle& style) {
    float size = run_size(format, style);
    return style.vertical == VerticalAlign::Baseline ? size : size * script_scale;
}

// Negative moves up. The shift is taken from the full run size and not from the reduced
// `glyph_size`.
float baseline_shift(const ParagraphFormat& format, const RunStyle& style) {
    switch (style.vertical) {
        case VerticalAlign::Superscript: return -superscript_rise * run_size(format, style);
        case VerticalAlign::Subscript: return subscript_drop * run_size(format, style);
        case VerticalAlign::Baseline: break;
    }
    return 0.0f;
}

float left_indent(const ParagraphFormat& format) {
    // Never left of the text column: a list label always has its room.
    float indent = std::max(metrics::indent_left(format), 0.0f);
    // Level 0 already gets one step. When the styles bring the list's indents themselves, adding
    // steps would indent the item twice.
    if (format.list && !format.resolved->list_indents)
        indent += static_cast<float>(format.list->level + 1) * list_level_indent;
    if (format.role.is<Role::Quote>()) indent += quote_indent;
    return indent;
}

// Lays the label's own look over the style passed in; fields the look leaves empty keep that
// style's values.
RunStyle label_style(const ParagraphFormat& format, RunStyle first) {
    const LabelLook& look = format.resolved->label;
    if (look.font) first.font = look.font;
    if (look.size) first.size = look.size;
    if (look.bold) first.bold = *look.bold;
    if (look.italic) first.italic = *look.italic;
    return first;
}

// Gives the label's left edge counted from the text's indent, so it is usually negative, and
// -indent is the text column's edge, which it never passes.
float label_start(const ParagraphFormat& format, float label_width, float space) {
    const float indent = left_indent(format);
    const float at = std::max(first_line(format), -indent);
    const LabelAlign align = format.resolved->label_align;
    if (align == LabelAlign::Start) return at;
    // The part of the free width, or of the label's own width, that the label is moved by: half
    // when centred, all of it when aligned to the end.
    const float share = align == LabelAlign::Center ? 0.5f : 1.0f;
    // The older mode's room runs from the first line's indent to the text's, the gap kept inside it.
    if (const auto gap = format.resolved->label_gap) return at + std::max(-at - *gap - label_width, 0.0f) * share;
    const float own = label_width + (format.resolved->label_suffix == LabelSuffix::Space ? space : 0.0f);
    // Here the first line's indent is the point the label is aligned on: an end-aligned label ends
    // there and a centred one straddles it.
    return std::max(at - own * share, -indent);
}

// Both `label_end` and the result count from the text's indent, so 0 means the text starts right
// at it.
float list_text_start(const ParagraphFormat& format, float label_end, float space) {
    switch (format.resolved->label_suffix) {
        case LabelSuffix::Nothing: return label_end;
        case LabelSuffix::Space: return label_end + space;
        case LabelSuffix::Tab: break;
    }
    // The text starts at the indent unless the label and its gap reach beyond it, in which case
    // they push it right.
    if (const auto gap = format.resolved->label_gap) return std::max(label_end + *gap, 0.0f);
    const float indent = left_indent(format);
    if (label_end <= 0.0f) {
        // A label inside its room tabs to the indent, or to a stop of the file's before it.
        if (format.tabs) {
            // Stops are measured from the column, hence the `indent` added and taken off. With
            // indent 36 and a label ending at -10, a stop at 30 gives -6. The first one that fits
            // is taken, so the stops need to be in rising order.
            for (const TabStop& t : *format.tabs) {
                const bool stops = t.kind != TabKind::Clear && t.kind != TabKind::Bar;
                if (stops && t.pos > indent + label_end + 0.01f && t.pos < indent - 0.01f) return t.pos - indent;
            }
        }
        return 0.0f;
    }
    // The label has run past the indent, so the text goes on to the next stop as after any tab.
    return next_tab(format, indent + label_end).pos - indent;
}

float tab_interval(const ParagraphFormat& format) {
    // 1.25 cm where the file gives no interval.
    constexpr float kDefaultTab = 1.25f / 2.54f * 72.0f;
    // `next_tab` divides by this, so an interval of zero or below is raised to one point.
    return std::max(format.resolved->tab_interval.value_or(kDefaultTab), 1.0f);
}

TabTarget next_tab(const ParagraphFormat& format, float x) {
    // A stop the tab stands on already takes it no further.
    constexpr float kSame = 0.01f;
    // A hanging first line's text before the indent tabs to the indent, or to a stop of the paragraph's before it.
    const float indent = left_indent(format);
    // List items are left out because `list_text_start` handles the tab after their label.
    const bool hanging = !format.list && first_line(format) < 0.0f && x + kSame < indent;
    if (format.tabs) {
        for (const TabStop& t : *format.tabs)
            if (t.kind != TabKind::Clear && t.kind != TabKind::Bar && t.pos > x + kSame) {
                // The indent comes before this stop, so it acts as the nearer one; leaving the
                // loop here relies on the stops being in rising order.
                if (hanging && t.pos > indent) break;
                return {t.pos, t.kind, t.leader};
            }
    }
    if (hanging) return {indent, TabKind::Left, TabLeader::None};
    const float interval = tab_interval(format);
    // An ODT's default stops count from the paragraph's indent, a DOCX's from the margin.
    const float origin = format.resolved->tabs_from_indent ? indent : 0.0f;
    // Finds the first multiple of the interval beyond `x`. From the margin with an interval of 36,
    // 40 goes to 72, and so does 36 itself, as a tab on a stop moves on to the next. Counted from
    // an indent of 20, 30 goes to 56.
    return {origin + (std::floor((x - origin + kSame) / interval) + 1.0f) * interval, TabKind::Left, TabLeader::None};
}

// True when `pos` lies beyond the margin and matches one of the paragraph's own stops, so a
// default stop out there doesn't count.
bool own_stop_past(const ParagraphFormat& format, float pos, float margin) {
    constexpr float kSame = 0.01f;
    return pos > margin + kSame && format.tabs &&
           std::ranges::any_of(*format.tabs, [&](const TabStop& t) { return std::abs(t.pos - pos) < kSame; });
}

// Zero means that nothing fills the tab's width.
char32_t leader_char(TabLeader leader) {
    switch (leader) {
        case TabLeader::None: return 0;
        case TabLeader::Dot: return U'.';
        case TabLeader::Hyphen: return U'-';
        case TabLeader::Underscore: return U'_';
        case TabLeader::MiddleDot: return U'\u00B7';
    }
    return 0;
}

// The plain label, for lists without a label text: digits, letters and roman numbers take turns by
// depth, so number 3 at level 4 gives "c.". A numbered item without a number falls through to the
// bullet.
std::string list_marker(ListKind kind, std::uint8_t level, std::optional<std::size_t> number) {
    if (kind == ListKind::Numbered && number) {
        switch (level % 3) {
            case 0: return fmt::format("{}.", *number);
            case 1: return letters(*number) + ".";
            default: return roman(*number) + ".";
        }
    }
    return std::string(default_bullet(level));
}

// `language` matters just to the formats written in words or as ordinals. Zero comes out empty in
// the letter and roman formats, while `DecimalZero` pads to two digits and leaves longer numbers
// whole: 07, 123.
std::string format_number(std::size_t number, NumberFormat format, std::optional<Symbol> language) {
    switch (format) {
        case NumberFormat::Ordinal:
        case NumberFormat::CardinalText:
        case NumberFormat::OrdinalText: return spelled(number, format, language);
        case NumberFormat::DecimalEnclosedCircle: return circled(number);
        case NumberFormat::Decimal: break;
        case NumberFormat::DecimalZero: return fmt::format("{:02}", number);
        case NumberFormat::LowerLetter: return letters(number);
        case NumberFormat::UpperLetter: return upper(letters(number));
        case NumberFormat::LowerLetterSync: return synced_letters(number);
        case NumberFormat::UpperLetterSync: return upper(synced_letters(number));
        case NumberFormat::LowerRoman: return roman(number);
        case NumberFormat::UpperRoman: return upper(roman(number));
    }
    return fmt::format("{}", number);
}

// `nth` counts from zero, so the first note shows the section's start number itself.
std::string note_number(const Section& section, bool endnote, std::size_t nth) {
    if (endnote)
        return format_number(section.endnote_start + nth, section.endnote_format.value_or(NumberFormat::LowerRoman));
    return format_number(section.footnote_start + nth, section.footnote_format.value_or(NumberFormat::Decimal));
}

std::string list_marker(const ListItem& item, std::optional<std::size_t> number,
                        std::span<const std::optional<std::size_t>> levels) {
    // A bullet level's label is its mark as it is.
    if (item.kind == ListKind::Bullet && item.label && !item.label->text.empty()) return item.label->text;
    if (item.kind != ListKind::Numbered || !number || !item.label) return list_marker(item.kind, item.level, number);
    std::string out;
    for (char c : item.label->text) {
        const auto at = static_cast<unsigned char>(c);
        // Bytes 1 to 9 in the label text stand for the numbers of levels 0 to 8; all others are
        // copied, including those of multi-byte characters. Byte 1, a dot and byte 2 at level 1,
        // with number 3 in lower letters under an outer 2 in digits, give "2.c".
        if (at < 1 || at > 9) {
            out += c;
            continue;
        }
        // A level deeper than the item's has no number of its own to show.
        const std::size_t level = at - 1u;
        if (level > item.level) continue;
        // The item's own level uses the number passed in. An outer level that has no count yet
        // shows 1. `formats` needs an entry for each level reached here.
        const std::size_t n = level == item.level ? *number : level < levels.size() && levels[level] ? *levels[level] : 1;
        out += format_number(n, item.label->formats[level], item.label->language);
    }
    return out;
}

std::vector<std::string> list_markers(const std::vector<Paragraph>& paragraphs) {
    ListCounter counter;
    std::vector<std::string> out;
    out.reserve(paragraphs.size());
    for (const Paragraph& p : paragraphs) {
        // The counter is handed each paragraph in document order, also those outside a list, and
        // `levels()` is read before the next call moves it on. The result has one entry per
        // paragraph, empty for those without a list, so indexes match.
        const std::optional<std::size_t> number = counter.next(p.format.list);
        out.push_back(p.format.list ? list_marker(*p.format.list, number, counter.levels()) : std::string());
    }
    return out;
}

namespace {

// The lines that start a page as the pagers place them: a line goes on while it fits
// or while nothing stands on its page.
std::vector<std::size_t> natural_breaks(std::span<const float> heights, float room, bool fresh, float page) {
    std::vector<std::size_t> out;
    float left = room;
    bool empty = fresh;
    for (std::size_t i = 0; i < heights.size(); ++i) {
        if (!empty && left < heights[i]) {
            out.push_back(i);
            left = page;
        }
        left -= heights[i];
        empty = false;
    }
    return out;
}

}  // namespace

// Adjusts the natural breaks so that at least `orphans` lines stay at the foot of a page and
// `widows` go over to the last one. The answer is either to start the paragraph on the next page
// or to begin its last page at line `early`; both can be set together.
KeptLines kept_lines(std::span<const float> heights, float room, bool fresh, float page, std::uint8_t orphans,
                     std::uint8_t widows) {
    KeptLines out;
    // A single line can't be split, and limits of 0 or 1 are met by any break.
    if (heights.size() < 2 || (orphans < 2 && widows < 2)) return out;
    std::vector<std::size_t> breaks = natural_breaks(heights, room, fresh, page);
    // Too few lines at the foot: the paragraph starts the next page.
    if (!fresh && !breaks.empty() && breaks.front() > 0 && breaks.front() < orphans) {
        out.next_page = true;
        // Moving the paragraph gives its first lines a whole page, so the old breaks no longer
        // hold. A first break at 0 doesn't come here, since no line stands at the foot then.
        breaks = natural_breaks(heights, page, true, page);
    }
    if (breaks.empty() || heights.size() - breaks.back() >= widows) return out;
    // Too few lines at the top of its last page: more go over, if enough stay behind.
    const std::size_t early = heights.size() > widows ? heights.size() - widows : 0;
    const std::size_t before = breaks.size() >= 2 ? breaks[breaks.size() - 2] : 0;
    const bool first_page = breaks.size() == 1;
    // `early` must lie after the start of the page before, or that page would be left empty. The
    // orphan limit matters just when that page is the partly filled one the paragraph began on.
    // Three lines breaking at 2 with both limits 2 would leave one line behind, so the whole
    // paragraph moves instead; on a fresh page moving gains nothing and the early break is taken.
    if (early > before && (!first_page || out.next_page || fresh || early >= orphans)) out.early = early;
    else if (first_page && !out.next_page && !fresh) out.next_page = true;
    return out;
}

}  // namespace kavrin_core::document::metrics
