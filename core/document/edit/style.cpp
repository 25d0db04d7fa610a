/*
 * Applies one formatting change to a style or to the runs of a range, and finds the style at an
 * offset or shared by a range. Offsets run over the whole flow, with one extra position for the
 * break between paragraphs. The range form of apply turns the range into whole runs, edits each
 * through StyleChange::apply and then normalizes the paragraph. When no text run overlaps the
 * range, range_style falls back to style_at.
 */
#include "core/document/edit/style.h"

#include <algorithm>

#include "core/document/edit/flow.h"
#include "core/document/edit/text_edit.h"

namespace kavrin_core::document::edit {

namespace {

// Gathers the call operators of several lambdas in one object, so std::visit picks the branch by
// the type held. An alternative of Kind without a branch here does not compile.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Keeps a value only while every style agrees on it.
template <class T>
void keep_common(std::optional<T>& shared, const std::optional<T>& other) {
    // Once emptied, the value stays empty: sizes 11, 12, 11 end unset, because the last 11 differs
    // from the empty value and resets it again.
    if (shared != other) shared.reset();
}

}  // namespace

void StyleChange::apply(RunStyle& style) const {
    std::visit(Overloaded{
                   [&](const Set& c) {
                       // The assignment below overwrites every field, so the link has to be copied
                       // out first.
                       std::optional<Symbol> link = style.link;
                       style = c.style;
                       style.link = link;
                   },
                   // Complex-script letters (Arabic, Hebrew) of their own weight follow.
                   [&](const Bold& c) {
                       style.bold = c.on;
                       if (style.complex.bold) style.complex.bold = c.on;
                   },
                   [&](const Italic& c) {
                       style.italic = c.on;
                       if (style.complex.italic) style.complex.italic = c.on;
                   },
                   [&](const Underline& c) { style.underline = c.on; },
                   [&](const Strike& c) { style.strike = c.on; },
                   [&](const Size& c) { style.size = c.points; },
                   [&](const Grow& c) {
                       // An unset size with step 2 becomes 13; size 3 with step -5 stops at 1.
                       style.size = std::clamp(style.size.value_or(kGrowBaseSize) + c.step, kMinSize, kMaxSize);
                   },
                   [&](const Color& c) { style.color = c.rgb; },
                   [&](const Font& c) { style.font = c.family; },
                   [&](const Highlight& c) { style.highlight = c.rgb; },
                   [&](const Script& c) {
                       style.vertical = style.vertical == c.position ? VerticalAlign::Baseline : c.position;
                   },
                   [&](const Link& c) { style.link = c.target; },
                   [&](const Clear&) {
                       std::optional<Symbol> link = style.link;
                       StyledRun styled = style.styled;  // the file's character style stays
                       style = RunStyle{};
                       style.link = link;
                       style.styled = std::move(styled);
                   },
               },
               kind);
}

void apply(std::vector<Paragraph>& paragraphs, std::size_t start, std::size_t end, const StyleChange& change) {
    if (start >= end || paragraphs.empty()) return;
    std::size_t f = 0;
    for (Paragraph& p : paragraphs) {
        if (f >= end) break;  // no later paragraph overlaps
        std::size_t len = paragraph_len(p);
        std::size_t from = std::max(start, f);
        // The paragraph break is left out of the range. With "abc" and "de", the range 2..5 gives
        // 2..3 in the first paragraph; the second begins at 4, so its part is 4..5, which is 0..1
        // inside it.
        std::size_t to = std::min(end, f + len);
        if (from < to) {
            std::size_t a = boundary(p, from - f);
            // The far end is looked up second: cutting a run there changes only what follows a, so
            // a still names the first run of the range.
            std::size_t b = boundary(p, to - f);
            for (std::size_t i = a; i < b; ++i) {
                RunStyle& style = p.runs[i].style.edit();
                change.apply(style);
                // Where the paragraph gives complex-script letters a weight or slant of
                // their own, they take the new one too, as word processors set it.
                const ComplexScript& under = p.format.resolved->complex;
                // This follows change.apply, so a run with a complex-script weight of its own
                // already has the new one and is skipped. If the paragraph says bold and the
                // change says not bold, the run gets an explicit false; if both agree, the run's
                // value stays unset.
                if (const auto* bold = std::get_if<StyleChange::Bold>(&change.kind);
                    bold && !style.complex.bold && under.bold && *under.bold != bold->on)
                    style.complex.bold = bold->on;
                if (const auto* italic = std::get_if<StyleChange::Italic>(&change.kind);
                    italic && !style.complex.italic && under.italic && *under.italic != italic->on)
                    style.complex.italic = italic->on;
            }
            // The change may have made neighbouring runs equal, so they are merged again. This
            // ends the use of a and b, which are stale afterwards.
            normalize(p);
        }
        f += len + 1;
    }
}

RunStyle style_at(std::span<const Paragraph> paragraphs, std::size_t at) {
    if (paragraphs.empty()) return {};
    Location loc = locate(paragraphs, at);
    const Paragraph& p = paragraphs[loc.paragraph];
    const Run* last_before = nullptr;
    const Run* first_text = nullptr;
    std::size_t s = 0;
    for (const Run& run : p.runs) {
        // The walk goes on past the offset until some text run has been seen, so a paragraph that
        // starts with an object still yields the style of the text after it.
        if (s >= loc.offset && first_text) break;
        if (is_text_run(run)) {
            if (!first_text) first_text = &run;
            // The comparison is strict: between a bold "ab" and a plain "cd", offset 2 takes the
            // bold style, since "cd" starts at the offset and not before it.
            if (s < loc.offset) last_before = &run;
        }
        s += run_len(run);
    }
    if (last_before) return last_before->style;
    if (first_text) return first_text->style;
    return {};
}

RunStyle range_style(std::size_t count, const std::function<const Paragraph&(std::size_t)>& paragraph,
                     std::size_t start, std::size_t end) {
    std::optional<RunStyle> shared;
    const Paragraph* at_start = nullptr;  // the paragraph holding `start`, and where it begins
    std::size_t at_start_from = 0;
    std::size_t f = 0;
    for (std::size_t k = 0; k < count; ++k) {
        if (f > end) break;  // runs of later paragraphs start after the range
        const Paragraph& p = paragraph(k);
        std::size_t s = f;
        for (const Run& run : p.runs) {
            std::size_t e = s + run_len(run);
            // A run that only touches the range at an edge does not count. For an empty range
            // strictly inside a run the test still holds, so a caret in the middle of a word gets
            // that run's style without style_at.
            if (is_text_run(run) && e > start && s < end) {
                if (!shared) {
                    shared = run.style;
                } else {
                    RunStyle& r = *shared;
                    r.bold = r.bold && run.style->bold;
                    r.italic = r.italic && run.style->italic;
                    r.underline = r.underline && run.style->underline;
                    r.strike = r.strike && run.style->strike;
                    r.caps = r.caps && run.style->caps;
                    r.small_caps = r.small_caps && run.style->small_caps;
                    keep_common(r.size, run.style->size);
                    keep_common(r.font, run.style->font);
                    keep_common(r.link, run.style->link);
                    keep_common(r.color, run.style->color);
                    keep_common(r.highlight, run.style->highlight);
                }
            }
            s = e;
        }
        // An offset at a paragraph's end belongs to that paragraph: with "abc" and "de", start 3
        // is offset 3 of the first and start 4 is offset 0 of the second. The first match is kept,
        // so the subtraction further down cannot wrap.
        if (!at_start && start <= s) {
            // The pointer is used after the loop, so paragraph(k) must return a reference that
            // stays valid for the whole call.
            at_start = &p;
            at_start_from = f;
        }
        f = s + 1;
    }
    if (shared) return *shared;
    if (at_start) return style_at(std::span(at_start, 1), start - at_start_from);
    return count == 0 ? RunStyle{} : style_at(std::span(&paragraph(count - 1), 1), start);
}

RunStyle range_style(std::span<const Paragraph> paragraphs, std::size_t start, std::size_t end) {
    // The return type is spelled out because a plain lambda would return a copy of the paragraph,
    // and the reference handed on would not outlive it.
    return range_style(paragraphs.size(), [&](std::size_t k) -> const Paragraph& { return paragraphs[k]; }, start, end);
}

}  // namespace kavrin_core::document::edit
