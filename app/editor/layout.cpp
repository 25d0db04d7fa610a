#include "app/editor/layout.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <type_traits>

#include "app/editor/keep.h"
#include "app/editor/paragraph_print.h"
#include "core/document/edit/chars.h"
#include "core/document/html/kept.h"
#include "core/document/list_numbering.h"
#include "core/document/edit/lists.h"
#include "core/document/metrics/metrics.h"
#include "core/document/pdf_export/cells.h"
#include "core/utf8.h"

namespace kavrin_desktop::editor::layout {

namespace {

namespace metrics = kavrin_core::document::metrics;
using kavrin_core::document::Align;
using kavrin_core::document::TabKind;
using kavrin_core::document::TabStop;
using kavrin_core::document::RevisionKind;
using kavrin_core::document::VerticalAlign;

constexpr ImU32 rgb(int r, int g, int b) { return IM_COL32(r, g, b, 255); }
// U+2022: every bundled and common document face has it (U+25C6 is missing from Noto Sans).
constexpr std::size_t kLeanFlow = 1000;
constexpr std::string_view kDiamond = "\xE2\x80\xA2";
constexpr std::string_view kZeroWidthSpace = "\xE2\x80\x8B";   // U+200B
constexpr std::string_view kCommentIcon = "\xEE\x85\xA6";      // U+E166
// U+202F: the one character of an object shown by its own text; a space that
// breaks no line, so the text's room wraps with it.
constexpr std::string_view kObjectTextHolder = "\xE2\x80\xAF";
// The room a page number or count takes in the lines, as the export lays it out.
constexpr std::string_view kFieldPlaceholder = "00";

std::string_view trim_white_space(std::string_view s) {
    std::size_t pos = 0;
    while (pos < s.size()) {
        std::size_t next = pos;
        const char32_t c = kavrin_core::utf8::next(s, next);
        const bool white = c == 0x20 || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
                           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
                           c == 0x205F || c == 0x3000;
        if (!white) break;
        pos = next;
    }
    return s.substr(pos);
}

// The run's characters as shown: same count, atoms replaced.
std::string shown_text(const Run& run, const std::vector<std::string>* note_marks) {
    if (run.is_atomic() && run.has_native_text()) return std::string(kObjectTextHolder);
    if (run.is_atomic()) {
        std::string atom = display_atom(run, note_marks);
        // A note's longer label is drawn by its first character's glyph: one glyph a character.
        if (run.note && !atom.empty()) {
            std::size_t first = 0;
            kavrin_core::utf8::next(atom, first);
            atom.resize(first);
        }
        std::string out;
        for (std::size_t i = 0, n = kavrin_core::document::edit::count_chars(run.text); i < std::max<std::size_t>(n, 1); ++i)
            out += atom;
        return out;
    }
    // Only U+2028 and U+FFFC change; both start with a byte rare in text.
    const std::string_view t = run.text;
    std::string out;
    out.reserve(t.size());
    std::size_t done = 0;
    for (std::size_t pos = 0; pos < t.size(); ++pos) {
        if (t[pos] != '\xE2' && t[pos] != '\xEF') continue;
        const std::string_view three = t.substr(pos, 3);
        if (three != "\xE2\x80\xA8" && three != "\xEF\xBF\xBC") continue;
        out.append(t.substr(done, pos - done));
        out += three[0] == '\xE2' ? std::string_view("\n") : kDiamond;
        done = pos + 3;
        pos += 2;
    }
    out.append(t.substr(done));
    return out;
}

float note_height(const FlowStyle& style, std::size_t note) {
    return style.note_heights && note < style.note_heights->size() ? (*style.note_heights)[note] : 0.0f;
}

using Highlights = std::vector<std::pair<std::pair<std::int64_t, std::int64_t>, ImU32>>;

// The highlights that reach a paragraph's characters [offset, offset + len],
// moved to its start: all its job reads of them.
Highlights paragraph_highlights(const FlowStyle& style, std::size_t offset, std::size_t len) {
    Highlights out;
    for (const auto& [span, colour] : style.highlights)
        if (span.first <= offset + len && span.second >= offset)
            out.push_back({{static_cast<std::int64_t>(span.first) - static_cast<std::int64_t>(offset),
                            static_cast<std::int64_t>(span.second) - static_cast<std::int64_t>(offset)},
                           colour});
    return out;
}

// Where the last pass laid out a paragraph equal to `paragraph` at this width,
// zoom and fonts: at the same index from the start or from the end (an edit
// before it adds or removes paragraphs). Its highlights are still to compare.
// Paragraphs the caller vouches for are not compared.
// `print` is the paragraph's, made when first needed.
std::optional<std::size_t> reusable(const std::vector<ParagraphLayout>& last, std::size_t index, std::size_t count,
                                    const Paragraph& paragraph, std::optional<std::uint64_t>& print, float width,
                                    float zoom, std::uint64_t fonts, Unchanged unchanged, float lead = 0.0f) {
    auto fits = [&](std::size_t j, bool known) {
        const ParagraphLayout& e = last[j];
        if (!e.laid || e.width != width || e.zoom != zoom || e.fonts != fonts || e.lead != lead) return false;
        if (known) return true;
        if (!print) print = paragraph_print(paragraph);
        return e.print == *print;
    };
    const bool head = index < unchanged.head;
    const bool tail = count - index <= unchanged.tail;
    if (index < last.size() && !tail && fits(index, head)) return index;
    const std::size_t from_end = index + last.size();
    if (from_end >= count && from_end - count < last.size() && fits(from_end - count, tail)) return from_end - count;
    return std::nullopt;
}

bool same_pager(const std::optional<Pager>& a, const std::optional<Pager>& b) {
    if (!a || !b) return !a && !b;
    return a->notes == b->notes && a->grid == b->grid && a->page == b->page && a->section == b->section && a->limit == b->limit &&
           a->used == b->used && a->reserved == b->reserved && a->head == b->head && a->origin.x == b->origin.x &&
           a->origin.y == b->origin.y && a->kept == b->kept && a->then == b->then;
}

bool same_inputs(const FlowInputs& a, const FlowInputs& b) {
    return a.wrap == b.wrap && a.zoom == b.zoom && a.fonts == b.fonts && a.highlights == b.highlights &&
           a.note_heights == b.note_heights && same_pager(a.pager, b.pager);
}

// The last pass whole when it was over these very paragraphs and inputs.
// With `vouched`, the caller knows them to be its paragraphs: they are not compared.
const FlowLayout* last_whole(const ParagraphMemo& memo, const Paragraphs& paragraphs,
                             const FlowInputs& inputs, bool vouched) {
    if (!memo.whole || memo.entries.size() != paragraphs.size() || !same_inputs(memo.whole->first, inputs))
        return nullptr;
    if (vouched) return &memo.whole->second;
    for (std::size_t i = 0; i < paragraphs.size(); ++i)
        if (!memo.entries[i].laid || memo.entries[i].print != paragraph_print(paragraphs[i])) return nullptr;
    return &memo.whole->second;
}

}  // namespace

// ---- Paragraphs ----

namespace {
thread_local std::size_t paragraphs_read_ = 0;
}  // namespace

std::size_t paragraphs_read() { return paragraphs_read_; }

const Paragraph& Paragraphs::operator[](std::size_t i) const {
    ++paragraphs_read_;
    if (list_) return (*list_)[i];
    static const Paragraph kNone;
    const auto* p = std::get_if<Paragraph>(&(*blocks_)[first_ + i]);
    return p ? *p : kNone;
}

// ---- Placement ----

namespace {
const PlacementMarks kNoMarks;

// A cell's empty last paragraph right after a nested table, which takes no room, as in the export.
bool hidden_in_cell(const Paragraphs& paragraphs, std::size_t i) {
    return i > 0 && kavrin_core::document::pdf_export::hidden_after_table(&paragraphs[i - 1], paragraphs[i],
                                                                          i + 1 == paragraphs.size());
}
}  // namespace

const std::vector<std::pair<std::size_t, std::size_t>>& Placement::anchors() const {
    return marks ? marks->anchors : kNoMarks.anchors;
}

const std::vector<std::pair<std::size_t, const Run*>>& Placement::objects() const {
    return marks ? marks->objects : kNoMarks.objects;
}

// ---- Pager ----

Pager Pager::start(const page::PageGrid& grid) {
    Pager p;
    p.grid = grid;
    p.limit = grid.content_height();
    p.origin = grid.content_origin(0);
    // A page's room above its text (its own header's) comes off the count as its notes' does.
    p.reserved = grid.kept(0);
    p.broken = true;
    return p;
}

void Pager::next_page() {
    ++page;
    // Past a section's own first page: the section's others' setup.
    if (!grid.web && !grid.spans.empty() && grid.spans.back().opening && grid.spans.back().first + 1 == page &&
        grid.spans.back().section < grid.sections.size())
        grid.begin_section(page, grid.sections[grid.spans.back().section], grid.spans.back().section);
    // A page of another section's size moves the limit by its difference only: a cell's pager keeps its own.
    if (!grid.web) limit += grid.content_height(page) - grid.content_height(page - 1);
    used = head;
    reserved = grid.kept(page);
    for (const auto& [on, room] : kept)
        if (on == page) reserved += room;
    broken = false;
}

void Pager::next_section() {
    const std::size_t next = section + 1;
    if (next < grid.sections.size() && next < grid.firsts.size() && grid.firsts[next])
        grid.begin_section(page + 1, *grid.firsts[next], next, true);
    else if (next < grid.sections.size() && (grid.banded || grid.sections[next] != grid.sections[section] ||
                                              grid.sections[next].number_start))
        grid.begin_section(page + 1, grid.sections[next], next);
    section = next;
    next_page();
}

ImVec2 Pager::place(float h, float below) {
    if (used > 0.0f && h - below > std::max(limit - reserved - used, 0.0f)) next_page();
    const ImVec2 at = cursor();
    used += h;
    broken = false;
    return at;
}

ImVec2 Pager::cursor() const {
    const ImVec2 o = grid.content_origin(page);
    return {o.x, o.y + used};
}

// ---- Fonts ----

fonts::Resolved FontCache::resolve(const ParagraphFormat& format, const RunStyle& style) {
    const Role& role = format.role;
    fonts::FaceRequest req;
    req.family = metrics::run_font(format, style);
    req.bold = metrics::run_bold(format, style);
    req.italic = metrics::run_italic(format, style);
    if (role.is<Role::Code>()) req.generic = fonts::Generic::Mono;
    auto it = map_.find(req);
    if (it != map_.end()) return it->second;
    return map_.emplace(req, fonts::resolve(ctx_, req)).first->second;
}

FontSpec FontCache::font(const ParagraphFormat& format, const RunStyle& style, float zoom) {
    return {resolve(format, style).family, px(metrics::glyph_size(format, style), zoom)};
}

text::TextFormat FontCache::format(const ParagraphFormat& format, const Run& run, float zoom, ImU32 highlight) {
    const RunStyle& st = run.style;
    const fonts::Resolved face = resolve(format, st);
    const bool note = run.note.has_value();
    const bool script = st.vertical != VerticalAlign::Baseline;
    text::TextFormat f = document_format();
    f.family = face.family;
    f.size = px(metrics::glyph_size(format, st), zoom) * (note ? metrics::script_scale : 1.0f);
    if (!script && !note) {
        // The face's own line height, as the export sets it: a multiple of it, an exact or an at-least height.
        const metrics::LineRule rule = metrics::line_rule(format);
        if (rule.measure && !rule.measure->at_least) {
            f.line_height = px(rule.measure->points, zoom);
        } else {
            f.line_scale = rule.measure ? 1.0f : rule.multiple;
            if (rule.measure) f.line_least = px(rule.measure->points, zoom);
        }
    }
    const bool insertion = run.change && run.change->kind == RevisionKind::Insertion;
    const bool deletion = run.change && run.change->kind == RevisionKind::Deletion;
    if ((run.native || run.image || run.comment) && !run.field && !note) f.color = rgb(138, 147, 160);
    else if (insertion) f.color = rgb(27, 127, 59);
    else if (deletion) f.color = rgb(198, 40, 40);
    else if (st.color) f.color = rgb(st.color->red, st.color->green, st.color->blue);
    else if (st.link) f.color = rgb(26, 95, 214);
    else f.color = rgb(31, 35, 40);
    if (highlight != 0) f.background = highlight;
    else if (st.highlight) f.background = rgb(st.highlight->red, st.highlight->green, st.highlight->blue);
    else if (format.role.is<Role::Code>()) f.background = rgb(242, 244, 247);
    const text::Stroke stroke{std::max(zoom, 1.0f), f.color};
    if (st.underline || st.link || insertion) f.underline = stroke;
    if (st.strike || deletion) f.strike = stroke;
    f.italic = face.synthetic && (st.italic || format.role.is<Role::Quote>());
    f.valign = st.vertical == VerticalAlign::Superscript || note ? text::VAlign::Top : text::VAlign::Bottom;
    f.width_scale = metrics::width_scale(st);
    if (st.language) f.language = std::string(st.language->view());
    switch (metrics::capitals(format, st)) {
        case metrics::Capitals::All: f.letter_case = text::LetterCase::Capitals; break;
        case metrics::Capitals::Small: f.letter_case = text::LetterCase::SmallCapitals; break;
        case metrics::Capitals::None: break;
    }
    return f;
}

ImVec2 FontCache::measure(const FontSpec& font, std::string_view text, float width) {
    const auto galley = ctx_.layout(object_text_job(font, text, width));
    return galley->rect.GetSize();
}

text::FontMetrics FontCache::metrics(const FontSpec& font) {
    text::TextMetrics& m = ctx_.metrics();
    return m.metrics(m.font(font.family, font.size));
}

float FontCache::advance(const FontSpec& font, char32_t ch) {
    text::TextMetrics& m = ctx_.metrics();
    return m.advance(m.font(font.family, font.size), ch);
}

// ---- Jobs ----

text::LayoutJob object_text_job(const FontSpec& font, std::string_view text, float wrap) {
    text::LayoutJob job;
    job.wrap_width = wrap;
    text::TextFormat format = document_format();
    format.family = font.family;
    format.size = font.size;
    format.color = rgb(89, 99, 112);
    // Paragraph ends and line breaks inside the object become line ends; trailing ones add nothing.
    // The job lays tabs out as glyphs, which no face has: in grey object text they are spaces.
    std::string lines;
    lines.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t hit = text.find("\xE2\x80\xA8", at);
        lines.append(text.substr(at, hit == std::string_view::npos ? std::string_view::npos : hit - at));
        if (hit == std::string_view::npos) break;
        lines += '\n';
        at = hit + 3;
    }
    while (!lines.empty() && (lines.back() == '\n' || lines.back() == '\r')) lines.pop_back();
    std::replace(lines.begin(), lines.end(), '\t', ' ');
    job.append(lines, 0.0f, format);
    return job;
}

void run_notes(const Run& run, std::vector<std::size_t>& out) {
    if (run.note) out.push_back(*run.note);
    if (!run.native || !run.native->table) return;
    for (const auto& row : run.native->table->rows)
        for (const auto& cell : row.cells)
            for (const Paragraph& p : cell.paragraphs)
                for (const Run& r : p.runs) run_notes(r, out);
}

std::shared_ptr<const nested::Laid> object_table(const Run& run, float width, float zoom,
                                                 const std::vector<std::string>* note_marks) {
    if (run.native && run.native->drawing) {
        if (auto drawn = nested::drawn(run.native->drawing, width / px(1.0f, zoom))) return drawn;
    }
    if (!run.native || !run.native->table) return nullptr;
    return nested::lay(run.native->table, width / px(1.0f, zoom), note_marks);
}

std::string display_atom(const Run& run, const std::vector<std::string>* note_marks) {
    if (run.note && note_marks && *run.note < note_marks->size()) return (*note_marks)[*run.note];
    if (run.note) return std::to_string(*run.note + 1);
    if (run.field) return *run.field == kavrin_core::document::Field::Page ? "\xEF\xA3\xB0" : "\xEF\xA3\xB1";
    if (run.comment) return std::string(kCommentIcon);
    if (!run.native || run.native->markup.empty()) return std::string(kDiamond);
    const std::string_view markup = trim_white_space(run.native->markup);
    for (std::string_view invisible : {"<text:change", "<office:annotation-end", "<w:commentRangeStart",
                                       "<w:commentRangeEnd"})
        if (markup.starts_with(invisible)) return std::string(kZeroWidthSpace);
    // A page's script, style sheet or hidden field draws nothing in the browser either.
    if (run.native->format == kavrin_core::document::DocFormat::Html &&
        kavrin_core::document::html::kept_markup_invisible(markup))
        return std::string(kZeroWidthSpace);
    return std::string(kDiamond);
}

std::optional<Paragraph> beside_pictures(const Paragraph& paragraph) {
    Paragraph rest;
    rest.format = paragraph.format;
    rest.native = paragraph.native;
    bool shows = false;
    for (const Run& run : paragraph.runs) {
        if (run.image) continue;
        const std::string_view text = run.shown_text();
        shows = shows || ((!run.is_atomic() || run.has_native_text()) && !trim_white_space(text).empty());
        rest.runs.push_back(run);
    }
    if (!shows) return std::nullopt;
    return rest;
}

namespace {

// The run's text with its complex-script stretches (Arabic, Hebrew ...) in the
// face and size the file gives them, as the export sets them.
void append_text(text::LayoutJob& job, text::FormatTable& formats, FontCache& cache, const ParagraphFormat& format,
                 const Run& run, std::string_view text, float zoom, ImU32 highlight) {
    const std::vector<std::size_t> cuts = metrics::complex_cuts(text);
    if (cuts.empty()) {
        job.append(text, 0.0f, formats.intern(cache.format(format, run, zoom, highlight)));
        return;
    }
    Run complex = run;
    complex.style = metrics::complex_style(format, run.style);
    std::size_t from = 0;
    bool cs = false;
    for (std::size_t i = 0; i <= cuts.size(); ++i) {
        const std::size_t to = i < cuts.size() ? cuts[i] : text.size();
        if (to > from)
            job.append(text.substr(from, to - from), 0.0f,
                       formats.intern(cache.format(format, cs ? complex : run, zoom, highlight)));
        from = to;
        cs = !cs;
    }
}

}  // namespace

namespace {

// The paragraph's stops as the export sets them, from the margin.
text::SharedTabs tab_rule(const ParagraphFormat& fmt, float zoom, float width) {
    text::TabRule rule;
    if (fmt.tabs)
        for (const TabStop& t : *fmt.tabs) {
            if (t.kind == TabKind::Clear || t.kind == TabKind::Bar) continue;
            using A = text::TabStopPx::Align;
            const A align = t.kind == TabKind::Right    ? A::Right
                            : t.kind == TabKind::Center ? A::Center
                            : t.kind == TabKind::Decimal ? A::Decimal
                                                         : A::Left;
            rule.stops.push_back({px(t.pos, zoom), align, metrics::leader_char(t.leader)});
        }
    rule.interval = px(metrics::tab_interval(fmt), zoom);
    rule.margin = px(metrics::left_indent(fmt), zoom);
    if (metrics::first_line(fmt) < 0.0f && !fmt.list) rule.first_row_shift = px(metrics::first_line(fmt), zoom);
    if (fmt.resolved->tabs_from_indent) rule.stops_from = rule.margin;
    rule.edge = rule.margin + width + px(metrics::indent_right(fmt), zoom);
    return text::SharedTabs(std::move(rule));
}

}  // namespace

text::LayoutJob paragraph_job(FontCache& cache, const Paragraph& paragraph, std::size_t offset,
                              const FlowStyle& style, float width, float lead) {
    text::LayoutJob job;
    job.wrap_width = width;
    job.break_on_newline = true;
    job.justify = metrics::align(paragraph.format) == Align::Justify;
    const ParagraphFormat& fmt = paragraph.format;
    std::size_t at = offset;
    std::vector<std::pair<CharSpan, ImU32>> selected;
    // Runs in a few formats share a few: a paragraph of millions of runs holds no format per run,
    // and a long flow's one-line paragraphs no format a line.
    text::FormatTable& formats = cache.formats();
    job.sections.reserve(paragraph.runs.size());
    for (const Run& run : paragraph.runs) {
        const std::size_t len = kavrin_core::document::edit::run_len(run);
        const std::size_t end = at + len;
        selected.clear();
        for (const auto& h : style.highlights)
            if (h.first.first < end && h.first.second > at) selected.push_back(h);
        // A run shown as typed is read in place: a paragraph of millions of characters is not copied.
        std::string replaced;
        const bool as_typed = !run.is_atomic() && run.text.find("\xE2\x80\xA8") == std::string::npos &&
                              run.text.find("\xEF\xBF\xBC") == std::string::npos;
        const std::string_view shown =
            as_typed ? std::string_view(run.text) : std::string_view(replaced = shown_text(run, style.note_marks.get()));
        if (run.image && style.picture_rooms && *run.image < style.picture_rooms->size() && len == 1) {
            // One character holding the picture's room, as an object's: the picture is painted into it.
            const ImVec2 size = (*style.picture_rooms)[*run.image];
            text::TextFormat f = cache.format(fmt, run, style.zoom, selected.empty() ? 0 : selected.back().second);
            f.line_height = std::max(f.line_height.value_or(0.0f), size.y);
            job.append(kObjectTextHolder, size.x, formats.intern(std::move(f)));
        } else if (run.is_atomic() && run.has_native_text()) {
            // One character whose room is the text's (or the table's): it is painted into it.
            const auto table = object_table(run, width, style.zoom, style.note_marks.get());
            const ImVec2 size = table ? ImVec2(px(table->width, style.zoom), px(table->height, style.zoom))
                                      : cache.measure(cache.font(fmt, run.style, style.zoom), run.native->text, width);
            text::TextFormat f = cache.format(fmt, run, style.zoom, selected.empty() ? 0 : selected.back().second);
            f.line_height = std::max(f.line_height.value_or(0.0f), size.y);
            job.append(shown, size.x, formats.intern(std::move(f)));
        } else if (run.note) {
            // The mark's glyph draws the note's whole label ("10", "ii").
            text::TextFormat f = cache.format(fmt, run, style.zoom, selected.empty() ? 0 : selected.back().second);
            f.drawn = display_atom(run, style.note_marks.get());
            job.append(shown, 0.0f, formats.intern(std::move(f)));
        } else if (run.field) {
            // As wide as the export's placeholder: the lines break where its lines break, and the
            // page's own number is drawn in its room.
            text::TextFormat f = cache.format(fmt, run, style.zoom, selected.empty() ? 0 : selected.back().second);
            f.drawn = kFieldPlaceholder;
            job.append(shown, 0.0f, formats.intern(std::move(f)));
        } else if (selected.empty()) {
            if (!shown.empty()) append_text(job, formats, cache, fmt, run, shown, style.zoom, 0);
        } else {
            // Groups of characters by the colour of the last highlight holding them.
            std::size_t pos = 0, group_start = 0, ch = at;
            ImU32 group = 0;
            bool open = false;
            auto colour_at = [&](std::size_t c) {
                ImU32 col = 0;
                for (const auto& h : selected)
                    if (h.first.first <= c && c < h.first.second) col = h.second;
                return col;
            };
            while (pos < shown.size()) {
                const ImU32 col = colour_at(ch);
                if (open && col != group) {
                    append_text(job, formats, cache, fmt, run, shown.substr(group_start, pos - group_start),
                                style.zoom, group);
                    group_start = pos;
                }
                group = col;
                open = true;
                ++pos;
                while (pos < shown.size() && !kavrin_core::utf8::is_lead(static_cast<unsigned char>(shown[pos]))) ++pos;
                ++ch;
            }
            if (open)
                append_text(job, formats, cache, fmt, run, shown.substr(group_start), style.zoom, group);
        }
        at = end;
    }
    if (job.sections.empty()) {
        const Run fallback = paragraph.runs.empty() ? Run{} : paragraph.runs.front();
        job.append("", 0.0f, cache.format(fmt, fallback, style.zoom, 0));
    }
    // A last row of spaces and tabs alone stands in the paragraph's own face, as the export sets it.
    if (job.text.ends_with(' ') || job.text.ends_with('\t')) job.bare = formats.intern(cache.format(fmt, Run{}, style.zoom, 0));
    if (metrics::first_line(fmt) > 0.0f && !fmt.list)
        job.sections.front().leading_space = px(metrics::first_line(fmt), style.zoom);
    if (lead != 0.0f) job.sections.front().leading_space = lead;
    // A label in a look of its own stands on the first row's baseline: a taller one
    // makes the row taller, its face's line gap above it, as the export sets it.
    if (fmt.list && fmt.resolved->list_indents) {
        const RunStyle first_style = paragraph.runs.empty() ? RunStyle{} : paragraph.runs.front().style.get();
        const text::FontMetrics label = cache.metrics(cache.font(fmt, metrics::label_style(fmt, first_style), style.zoom));
        job.first_row_above = label.ascent + label.gap;
        job.first_row_below = label.descent;
    }
    // A first line hanging left of the others holds as much more, as in the export.
    if (metrics::first_line(fmt) < 0.0f && !fmt.list) job.first_row_room = px(-metrics::first_line(fmt), style.zoom);
    if (std::any_of(paragraph.runs.begin(), paragraph.runs.end(),
                    [](const Run& r) { return r.text.find('\t') != std::string::npos; }))
        job.tabs = tab_rule(fmt, style.zoom, width);
    return job;
}

// ---- The flow ----

namespace {

// Where a list label in its own look stands below its first row's top, for
// it to stand on the row's baseline (a label of another face or size).
float label_top(FontCache& cache, const Paragraph& paragraph, const text::Row* row, float zoom) {
    const ParagraphFormat& fmt = paragraph.format;
    if (!row || !fmt.list || !fmt.resolved->list_indents) return 0.0f;
    const RunStyle first_style = paragraph.runs.empty() ? RunStyle{} : paragraph.runs.front().style.get();
    const text::FontMetrics label = cache.metrics(cache.font(fmt, metrics::label_style(fmt, first_style), zoom));
    std::optional<float> baseline;  // below the row's top
    std::uint32_t seen = static_cast<std::uint32_t>(-1);
    for (const text::Glyph& g : row->glyphs) {
        if (g.section == seen) continue;
        seen = g.section;
        const text::TextFormat& f = row->format_of(g);
        const float at = g.y + cache.metrics(FontSpec{f.family.str(), f.size}).ascent;
        baseline = std::max(baseline.value_or(at), at);
    }
    return baseline ? *baseline - label.ascent : 0.0f;
}

// A list paragraph's label: its face, where it stands and the room it takes
// before the first line's text.
struct Label {
    bool own = false;  // a level with its own indents
    FontSpec font;
    float x = 0.0f;
    float lead = 0.0f;
};

Label label_of(FontCache& cache, const Paragraph& p, const std::vector<std::string>& markers, std::size_t i,
               float left, float zoom) {
    const ParagraphFormat& fmt = p.format;
    // A level with its own indents has its label at the first line's indent in
    // its own look, and the text after it where the level puts it, as the export does.
    Label out;
    out.own = fmt.list && fmt.resolved->list_indents;
    if (fmt.list) {
        const RunStyle first_style = p.runs.empty() ? RunStyle{} : p.runs.front().style.get();
        out.font = cache.font(fmt, out.own ? metrics::label_style(fmt, first_style) : first_style, zoom);
    }
    out.x = out.own ? std::max(px(metrics::first_line(fmt), zoom), -left) : left - 8.0f * zoom;
    if (out.own && i < markers.size()) {
        const float unit = px(1.0f, zoom);
        const float width = cache.measure(out.font, markers[i], 1e9f).x;
        const float space = cache.advance(out.font, U' ') / unit;
        out.x = std::max(px(metrics::label_start(fmt, width / unit, space), zoom), -left);
        out.lead = px(metrics::list_text_start(fmt, (out.x + width) / unit, space), zoom);
    }
    return out;
}

// The first row of the paragraph a label or a bar is drawn beside.
std::size_t decoration_row(const Decoration& d) {
    if (const auto* m = std::get_if<Marker>(&d)) return m->row;
    if (const auto* b = std::get_if<Bar>(&d)) return b->rows.first;
    if (const auto* b = std::get_if<Box>(&d)) return b->rows.first;
    return std::get<ObjectText>(d).row;
}

// The box a bordered paragraph draws beside its rows [first, end), its neighbours in the flow
// (none beside a table) deciding where its box opens and closes.
Box box_of(const ParagraphFormat& fmt, const ParagraphFormat* before, const ParagraphFormat* after, CharSpan rows,
           float left, float right, const Placement& pl) {
    return Box{rows, left, right, pl.space_before, pl.space_after, !metrics::same_box(fmt, before),
               !metrics::same_box(fmt, after), *fmt.resolved->borders};
}

// Each paragraph's list label, counted over the flow's list formats alone.
std::vector<std::string> flow_markers(const Paragraphs& paragraphs) {
    if (paragraphs.list()) return metrics::list_markers(*paragraphs.list());
    kavrin_core::document::ListCounter counter;
    std::vector<std::string> out(paragraphs.size());
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        const auto& list = paragraphs[i].format.list;
        const std::optional<std::size_t> number = counter.next(list);
        if (list) out[i] = metrics::list_marker(*list, number, counter.levels());
    }
    return out;
}

// A galley for the pass: one the memo made before and nobody holds any more
// (its room kept), or a new one. With `held`, the one handed out keeps the
// layouts it held, for the pass to write over only those that changed.
// An idle galley of a long flow gives its room back: a row and a reference a paragraph, kept
// for a pass that may never come.
void let_go_room(text::Galley& g) {
    std::vector<text::Row>().swap(g.rows);
    std::vector<std::shared_ptr<const void>>().swap(g.storage);
    g.chars = 0;
}

float sole_row_bottom(const Paragraph& p, const text::Galley& g) {
    const kavrin_core::document::ResolvedFormat& held = p.format.resolved.get();
    // A row that needs a box's bottom line below it is placed the long way.
    if (held.keep_next || held.keep_lines || g.rows.size() != 1 || g.rows.front().rect.Min.y != 0.0f ||
        metrics::border_bottom_room(p.format) > 0.0f)
        return -1.0f;
    return g.rows.front().rect.Max.y;
}

std::shared_ptr<text::Galley> fresh_galley(ParagraphMemo* memo, bool held, bool lean) {
    constexpr std::size_t kKept = 3;
    if (memo) {
        // An idle galley lets go of the paragraph layouts its rows viewed: they
        // may be a whole earlier pass the memo no longer keeps.
        std::shared_ptr<text::Galley> idle;
        for (auto& g : memo->galleys)
            if (g.use_count() == 1) {
                if (lean && idle) {
                    let_go_room(*g);
                    continue;
                }
                g->rows.clear();
                if (!held || idle) g->storage.clear();
                g->chars = 0;
                g->rect = ImRect();
                if (!idle) idle = g;
            }
        if (idle) return idle;
    }
    auto g = std::make_shared<text::Galley>();
    if (memo && memo->galleys.size() < kKept) memo->galleys.push_back(g);
    return g;
}

PlaceMark mark_of(const std::optional<Pager>& pager, float y) {
    if (!pager) return PlaceMark{0, 0.0f, 0.0f, 0, y};
    return PlaceMark{pager->page, pager->used, pager->reserved, static_cast<std::uint32_t>(pager->notes.size()), 0.0f};
}

// What the last pass left to place this one from: its placed rows, its pager
// at the end and where each of its paragraphs began.
struct Previous {
    std::shared_ptr<const text::Galley> galley;
    std::optional<Pager> pager;
    std::vector<Placement> placements;
    std::vector<Decoration> decorations;  // in paragraph order
    bool plain = false;    // it drew no decoration
    bool objects = false;  // it drew an object by its text
};

// The paragraphs [from, to) of a flow laid out again in place of the last
// pass's [from, then_to), with their labels and bars: their rows and places are
// spliced in. Where the flow draws labels or bars (`keep_rows`), each new layout
// must fill the rows the last pass gave it, as those are drawn by row. None when
// one of them no longer fits, or draws what the rows cannot (a note, an object),
// or one they replace did: the pass then goes the long way.
struct Relaid {
    std::vector<ParagraphLayout> layouts;
    std::vector<Placement> placements;  // without their start and rows
    std::vector<Decoration> decorations;
    std::size_t made = 0;  // layouts made anew, not taken from the last pass
};

std::optional<Relaid> relay(text::Context& ui, FontCache& cache, const Paragraphs& paragraphs,
                            std::size_t from, std::size_t to, std::size_t then_to, const FlowStyle& style, float wrap,
                            std::uint64_t fonts, const std::vector<ParagraphLayout>& last,
                            const std::vector<Placement>& then, std::size_t offset, Unchanged unchanged,
                            const std::vector<std::string>& markers, bool keep_rows) {
    const float zoom = style.zoom;
    const std::size_t n = paragraphs.size();
    const auto is_table = [&](std::size_t k) {
        return k < n && kavrin_core::document::pdf_export::nested_table(paragraphs[k]) != nullptr;
    };
    const auto marked = [](const Run& run) {
        return run.note || run.is_atomic() || (run.native && run.native->table);
    };
    for (std::size_t j = from; j < then_to; ++j)
        if (!then[j].anchors().empty() || !last[j].laid) return std::nullopt;
    Relaid out;
    for (std::size_t i = from; i < to; ++i) {
        const Paragraph& p = paragraphs[i];
        const ParagraphFormat& fmt = p.format;
        if (std::any_of(p.runs.begin(), p.runs.end(), marked) ||
            (!keep_rows && (fmt.list || fmt.role.is<Role::Quote>() || fmt.resolved->borders)) ||
            (style.cell && hidden_in_cell(paragraphs, i)))
            return std::nullopt;
        const float left = px(metrics::left_indent(fmt), zoom);
        const float right = px(metrics::indent_right(fmt), zoom);
        const float width = std::max(wrap - left - right, 1.0f);
        const Label label = label_of(cache, p, markers, i, left, zoom);
        std::optional<std::uint64_t> print;
        const auto j = reusable(last, i, n, p, print, width, zoom, fonts, unchanged, label.lead);
        if (j) {
            ParagraphLayout kept = last[*j];
            out.layouts.push_back(std::move(kept));
        } else {
            ++out.made;
            auto laid = ui.layout(paragraph_job(cache, p, offset, style, width, label.lead));
            const float bottom = sole_row_bottom(p, *laid);
            out.layouts.push_back(ParagraphLayout{print ? *print : paragraph_print(p), {},
                                                  kavrin_core::document::edit::paragraph_len(p), width, zoom, fonts,
                                                  label.lead, bottom, std::move(laid)});
        }
        const auto& rows = out.layouts.back().laid->rows;
        if (keep_rows) {
            if (rows.size() != then[i].rows.second) return std::nullopt;
            if (fmt.list && i < markers.size()) {
                const float x = label.own ? left + label.x : label.x;
                const float top = label_top(cache, p, rows.empty() ? nullptr : &rows.front(), zoom);
                out.decorations.push_back(Marker{label.font, markers[i], then[i].rows.first, x, label.own, top});
            }
            if (fmt.role.is<Role::Quote>())
                out.decorations.push_back(
                    Bar{{then[i].rows.first, then[i].rows.first + then[i].rows.second}, left - 16.0f * zoom});
        }
        Placement pl;
        pl.indent = left;
        pl.right = right;
        const ParagraphFormat* before_fmt = i > 0 && !is_table(i - 1) ? &paragraphs[i - 1].format : nullptr;
        const ParagraphFormat* after_fmt = i + 1 < n && !is_table(i + 1) ? &paragraphs[i + 1].format : nullptr;
        pl.space_before = px(metrics::space_before(fmt, before_fmt), zoom);
        pl.space_after = px(metrics::space_after(fmt, after_fmt), zoom);
        if (style.cell && i == 0) pl.space_before = px(metrics::cell_space_before(fmt), zoom);
        if (style.cell && i + 1 == n) pl.space_after = px(metrics::cell_space_after(fmt), zoom);
        if (keep_rows && fmt.resolved->borders)
            out.decorations.push_back(box_of(fmt, before_fmt, after_fmt,
                                             {then[i].rows.first, then[i].rows.first + then[i].rows.second}, left,
                                             wrap - right, pl));
        out.placements.push_back(std::move(pl));
        offset += out.layouts.back().length + 1;
    }
    return out;
}

// A row's sides taken into or out of the count of rows reaching the extent across.
void tally_row(ParagraphMemo::Across& a, const text::Row& row, bool in) {
    const float l = row.rect.Min.x, r = row.rect.Max.x;
    if (!in) {
        if (l == a.left) --a.at_left;
        if (r == a.right) --a.at_right;
        return;
    }
    if (l < a.left) a.left = l, a.at_left = 0;
    if (l == a.left) ++a.at_left;
    if (r > a.right) a.right = r, a.at_right = 0;
    if (r == a.right) ++a.at_right;
}

// The galley's rect from all its rows, as update_rect makes it, and the count of rows at each side.
void box_rows(text::Galley& g, ParagraphMemo& memo) {
    g.update_rect();
    memo.boxed += g.rows.size();
    memo.across = {};
    if (g.rows.empty()) return;
    memo.across = {g.rows.front().rect.Min.x, g.rows.front().rect.Max.x, 0, 0, true};
    for (const text::Row& row : g.rows) tally_row(memo.across, row, true);
}

}  // namespace

FlowLayout layout_flow(text::Context& ui, const Paragraphs& paragraphs, float wrap, const FlowStyle& style,
                       std::optional<Pager> pager, ParagraphMemo* memo, Unchanged unchanged) {
    namespace edit = kavrin_core::document::edit;
    const float zoom = style.zoom;
    FontCache cache(ui);
    FlowLayout out;
    std::vector<Placement> placements;

    // Other note marks make other layouts, as other fonts do.
    std::uint64_t fonts = ui.galleys().generation();
    if (style.note_marks)
        for (const std::string& mark : *style.note_marks) fonts = fonts * 1099511628211ull ^ std::hash<std::string>{}(mark);
    // The paragraphs of a long flow keep no glyphs: those on view lay theirs out
    // again when drawn, the others hold only their rows' places.
    const bool lean = paragraphs.size() >= kLeanFlow;
    std::optional<FlowInputs> inputs;
    std::vector<ParagraphLayout> last;
    bool stale = false;
    std::optional<Previous> previous;
    if (memo) {
        inputs = FlowInputs{wrap, zoom, fonts, style.highlights,
                            style.note_heights ? *style.note_heights : std::vector<float>{}, pager};
        // A hint is taken only where it fits the last pass; an edited paragraph is never the last pass whole.
        if (unchanged.head + unchanged.tail > std::min(paragraphs.size(), memo->entries.size())) unchanged = {};
        const bool edited = unchanged.head + unchanged.tail > 0 && unchanged.head + unchanged.tail < paragraphs.size();
        const bool vouched = unchanged.whole && !paragraphs.empty() && unchanged.head == paragraphs.size();
        if (const FlowLayout* whole = edited ? nullptr : last_whole(*memo, paragraphs, *inputs, vouched)) {
            memo->visited = vouched ? 0 : paragraphs.size();  // each compared
            memo->read = memo->visited;
            memo->made = 0;
            return *whole;
        }
        if (edited && memo->whole && same_inputs(memo->whole->first, *inputs) &&
            memo->placements.size() == memo->entries.size()) {
            auto& was = memo->whole->second.decorations;
            const bool plain = was.empty();
            const bool objects = std::any_of(was.begin(), was.end(),
                                             [](const Decoration& d) { return std::holds_alternative<ObjectText>(d); });
            previous = Previous{memo->whole->second.galley, memo->whole->second.pager, std::move(memo->placements),
                                std::move(was), plain, objects};
        }
        memo->whole.reset();
        memo->visited = 0;
        memo->read = 0;
        memo->shifted = 0;
        memo->made = 0;
        memo->chased = 0;
        memo->boxed = 0;
        last = std::exchange(memo->entries, std::move(memo->spare));
        // Laid out under other fonts or zoom, none of them can be kept.
        stale = !last.empty() && (last.front().fonts != fonts || last.front().zoom != zoom);
        // None of them can be kept: they go before the new ones are made, not after.
        if (stale) {
            if (lean) std::vector<ParagraphLayout>().swap(last);
            else last.clear();
        }
        memo->entries.clear();
        placements = std::move(memo->spare_placements);
        // A long flow keeps no spare: the last pass's placements, unread unless an edit starts
        // from them, go before this pass makes its own.
        if (lean && !previous) std::vector<Placement>().swap(memo->placements);
    }
    // Around an edit, the paragraphs the caller vouches for are taken from the last pass
    // without reading them: their records, rows and placements are as they were. Only
    // where that pass drew no object and nothing is highlighted (highlights are counted
    // from the flow's start); one that drew a label or a bar is read again. The paragraphs beside
    // the edited ones go the long way: their spacing looks at their neighbours.
    const std::size_t n = paragraphs.size();
    const bool plain = previous && previous->plain && !stale && style.highlights.empty();
    // Labels and bars are kept by row: an edit that keeps the row counts is laid
    // into place beside them too. An object drawn by its text is not.
    const bool relayable = previous && !previous->objects && !stale && style.highlights.empty();
    // Beside objects drawn by their text the edit is laid into place only where it moves no row
    // (checked once it is laid out): their text is drawn by its row's place.
    const bool beside_objects = previous && previous->objects && !stale && style.highlights.empty();
    std::size_t quick_head = (relayable || beside_objects) && unchanged.head > 1 ? unchanged.head - 1 : 0;
    std::size_t quick_tail = (relayable || beside_objects) && unchanged.tail > 1 ? n - unchanged.tail + 1 : n;
    std::vector<std::string> markers;
    bool counted = false;  // `markers` holds the flow's labels
    std::vector<std::size_t> starts;
    constexpr std::size_t kSmallEdit = 64;
    // A small edit is laid into the last pass's own rows when nobody else holds
    // them: the paragraphs it replaced give way to those it made (a line split or
    // joined, a paragraph wrapped onto more rows), the other paragraphs' records,
    // rows and places stay as they are, and placing stops where rows fall as they
    // fell or only moves the rest along. A key in a long flow then costs what it
    // changed.
    std::shared_ptr<text::Galley> in_place;
    // In place, the galley's rect is kept by count: the rows [box_from, box_to) are counted again.
    bool box_kept = false;
    bool box_descend = true;
    std::size_t box_from = 0, box_to = 0;
    const std::size_t m = last.size();  // the last pass's paragraphs
    std::size_t then_tail = quick_tail + m - n;  // `quick_tail` in the last pass
    // Objects drawn by their text above the edit alone, and no label or bar: nothing drawn by row
    // follows the rows the edit adds, removes or moves.
    bool objects_above = false;
    if (beside_objects && quick_head < previous->placements.size()) {
        const std::size_t row_from = previous->placements[quick_head].rows.first;
        objects_above = std::all_of(previous->decorations.begin(), previous->decorations.end(), [&](const Decoration& d) {
            return std::holds_alternative<ObjectText>(d) && decoration_row(d) < row_from;
        });
    }
    // Labels and bars are drawn by row: where the last pass drew any, the edit keeps the paragraph count.
    if ((relayable || beside_objects) && n > 0 && m > 0 && (previous->plain || m == n || objects_above) &&
        m == previous->placements.size() &&
        memo->starts.size() == m && quick_head < quick_tail && quick_head < then_tail &&
        quick_tail - quick_head <= kSmallEdit && then_tail - quick_head <= kSmallEdit && (!pager || previous->pager)) {
        for (const auto& g : memo->galleys)
            if (g.get() == previous->galley.get() && g.use_count() == 2 && g->storage.size() == m) in_place = g;
    }
    bool keep_rows = false;  // the edit is laid into rows that labels or bars are drawn by
    // The placements from `rows_moved_from` on still name their first rows as the last pass
    // had them: `rows_moved` is added to each as it is reached.
    std::ptrdiff_t rows_moved = 0;
    std::size_t rows_moved_from = 0;
    const auto rows_moved_to = [&](std::size_t end) {
        if (rows_moved == 0) return;
        for (; rows_moved_from < end; ++rows_moved_from) {
            auto& first = placements[rows_moved_from].rows.first;
            first = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(first) + rows_moved);
        }
    };
    if (in_place) {
        // Numbering is counted over the whole flow: a label the edit changed
        // elsewhere (an item renumbered) is laid out again with the edit.
        std::vector<std::pair<std::size_t, const std::string*>> was;  // (paragraph, label) of the last pass
        const auto& then = previous->placements;
        for (const Decoration& d : previous->decorations)
            if (const auto* mark = std::get_if<Marker>(&d)) {
                const auto at = std::upper_bound(then.begin(), then.end(), mark->row,
                                                 [](std::size_t row, const Placement& pl) { return row < pl.rows.first; });
                was.emplace_back(static_cast<std::size_t>(at - then.begin()) - 1, &mark->text);
            }
        bool lists = !was.empty();
        for (std::size_t i = quick_head; i < quick_tail && !lists; ++i) lists = paragraphs[i].format.list.has_value();
        keep_rows = (!previous->plain && !objects_above) || lists;
        if (lists && n != m) {
            in_place.reset();
        } else if (lists) {
            markers = flow_markers(paragraphs);
            counted = true;
            std::size_t lo = quick_head, hi = quick_tail;
            auto w = was.begin();
            for (std::size_t i = 0; i < n; ++i) {
                const std::string* label = nullptr;
                while (w != was.end() && w->first < i) ++w;
                if (w != was.end() && w->first == i) label = w->second;
                if (i >= quick_head && i < quick_tail) continue;
                const bool listed = paragraphs[i].format.list.has_value();
                if (listed != (label != nullptr) || (listed && *label != markers[i])) {
                    lo = std::min(lo, i);
                    hi = std::max(hi, i + 1);
                }
            }
            if (hi - lo > kSmallEdit) {
                in_place.reset();
            } else {
                quick_head = lo;
                quick_tail = then_tail = hi;
            }
        }
    }
    std::optional<Relaid> relaid;
    std::vector<std::size_t> drawn;  // the first rows of the last pass's paragraphs with a label or a bar
    if (in_place)
        relaid = relay(ui, cache, paragraphs, quick_head, quick_tail, then_tail, style, wrap, fonts, last,
                       previous->placements, memo->starts[quick_head], unchanged, markers, keep_rows);
    if (relaid && beside_objects) {
        // Every row of the edit as tall as it was, spaced as it was, none placed again with the
        // paragraph before: the rows after it, and the objects' text in them, stay where they are.
        const auto& then = previous->placements;
        bool same = quick_head == 0 || !paragraphs[quick_head - 1].format.resolved->keep_next;
        for (std::size_t i = quick_head, k = 0; same && !objects_above && i < quick_tail; ++i, ++k) {
            const auto& rows = relaid->layouts[k].laid->rows;
            same = rows.size() == then[i].rows.second && relaid->placements[k].space_before == then[i].space_before &&
                   relaid->placements[k].space_after == then[i].space_after &&
                   relaid->placements[k].indent == then[i].indent && relaid->placements[k].right == then[i].right;
            // Measured on the last pass's own layout, before placing moved it far down.
            for (std::size_t r = 0; same && r < rows.size(); ++r)
                same = last[i].laid && r < last[i].laid->rows.size() && rows[r].height() == last[i].laid->rows[r].height();
        }
        if (!same) relaid.reset();
    }
    if (!relaid) in_place.reset();
    if (!in_place) {
        // The long way takes paragraphs without reading them only where the last pass drew nothing beside them.
        // A paragraph that drew a label or a bar is read again: its label may be renumbered.
        if (!relayable) {
            quick_head = 0;
            quick_tail = n;
        } else {
            quick_head = unchanged.head > 1 ? unchanged.head - 1 : 0;
            quick_tail = unchanged.tail > 1 ? n - unchanged.tail + 1 : n;
        }
        bool lists = false;
        if (relayable && !plain)
            for (const Decoration& d : previous->decorations) {
                drawn.push_back(decoration_row(d));
                lists = lists || std::holds_alternative<Marker>(d);
            }
        // Numbering is counted over the whole flow, so only where there is a list.
        for (std::size_t i = quick_head; i < quick_tail && !lists; ++i) lists = paragraphs[i].format.list.has_value();
        if (lists && !counted) markers = flow_markers(paragraphs);
    }
    if (in_place) {
        std::swap(memo->entries, last);  // the spare goes back as it came
        std::swap(placements, previous->placements);
        starts = std::move(memo->starts);
        // Characters: the paragraphs' own and a line end between each two.
        std::ptrdiff_t grown = static_cast<std::ptrdiff_t>(n) - static_cast<std::ptrdiff_t>(m);
        for (std::size_t j = quick_head; j < then_tail; ++j)
            grown -= static_cast<std::ptrdiff_t>(memo->entries[j].length);
        const std::size_t row_from = placements[quick_head].rows.first;
        const std::size_t row_to = placements[then_tail - 1].rows.first + placements[then_tail - 1].rows.second;
        std::size_t new_rows = 0;
        for (const ParagraphLayout& e : relaid->layouts) new_rows += e.laid->rows.size();
        // The rows placed again (the edit's, and those kept with the paragraph before it) leave the
        // count across; they come back once placed. The rows after them only move up or down.
        box_kept = memo->across.valid && in_place->rows_descend && !previous->objects;
        if (box_kept) {
            std::size_t lead = quick_head;
            while (lead > 0 && paragraphs[lead - 1].format.resolved->keep_next) --lead;
            box_from = placements[lead].rows.first;
            box_to = row_from + new_rows;
            for (std::size_t r = box_from; r < row_to; ++r) tally_row(memo->across, in_place->rows[r], false);
            memo->boxed += row_to - box_from;
        }
        // The paragraphs and rows the edit added or removed, at the end of its range.
        const auto splice = [&](auto& v, std::size_t at, std::size_t was, std::size_t now) {
            using T = typename std::remove_reference_t<decltype(v)>::value_type;
            if (now > was) {
                // Grown by a little, not doubled: a long flow's records are most of its memory.
                if (v.capacity() < v.size() + now - was) v.reserve(v.size() + now - was + v.size() / 64);
                std::vector<T> added(now - was);
                v.insert(v.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(added.begin()),
                         std::make_move_iterator(added.end()));
            } else if (now < was) {
                v.erase(v.begin() + static_cast<std::ptrdiff_t>(at - (was - now)), v.begin() + static_cast<std::ptrdiff_t>(at));
            }
        };
        if (n != m) {
            splice(memo->entries, then_tail, m, n);
            splice(placements, then_tail, m, n);
            splice(starts, then_tail, m, n);
            splice(in_place->storage, then_tail, m, n);
        }
        if (new_rows != row_to - row_from) {
            splice(in_place->rows, row_to, row_to - row_from, new_rows);
            // The later paragraphs' first rows move by the difference as placing reaches them:
            // one walk over them, not two.
            rows_moved = static_cast<std::ptrdiff_t>(new_rows) - static_cast<std::ptrdiff_t>(row_to - row_from);
            rows_moved_from = quick_tail;
        }
        std::size_t row_at = row_from;
        for (std::size_t i = quick_head, k = 0; i < quick_tail; ++i, ++k) {
            ParagraphLayout& e = relaid->layouts[k];
            grown += static_cast<std::ptrdiff_t>(e.length);
            Placement& pl = placements[i];
            const Placement& now = relaid->placements[k];
            if (pl.marks) {
                pl.marks->anchors.clear();
                pl.marks->objects.clear();
                pl.marks->bands.clear();
            }
            pl.rows = {row_at, e.laid->rows.size()};
            pl.sole_row_bottom = e.sole_row_bottom;
            row_at += pl.rows.second;
            pl.indent = now.indent;
            pl.right = now.right;
            pl.space_before = now.space_before;
            pl.space_after = now.space_after;
            for (std::size_t r = 0; r < pl.rows.second; ++r) {
                text::Row& row = in_place->rows[pl.rows.first + r];
                row = e.laid->rows[r];
                if (r + 1 == pl.rows.second && i + 1 < n) row.ends_with_newline = true;
            }
            in_place->storage[i] = e.laid;
            memo->entries[i] = std::move(e);
            if (i + 1 < n) starts[i + 1] = starts[i] + memo->entries[i].length + 1;
        }
        in_place->row_starts.replaced(row_from, row_to, row_from + new_rows, in_place->rows);
        in_place->chars = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(in_place->chars) + grown);
        if (grown != 0)
            for (std::size_t i = quick_tail + 1; i < n; ++i)
                starts[i] = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(starts[i]) + grown);
        memo->visited += quick_tail - quick_head;
        memo->read += quick_tail - quick_head;
        memo->made += relaid->made;
        // The labels and bars of the paragraphs laid again are this pass's, the others' as they were
        // (the rows they stand by kept their places: a flow that draws any kept its row count).
        out.decorations.reserve(previous->decorations.size() + relaid->decorations.size());
        for (Decoration& d : previous->decorations)
            if (decoration_row(d) < row_from) out.decorations.push_back(std::move(d));
        for (Decoration& d : relaid->decorations) out.decorations.push_back(std::move(d));
        for (Decoration& d : previous->decorations)
            if (decoration_row(d) >= row_to) out.decorations.push_back(std::move(d));
        // Idle galleys let go of the layouts they held, as when a fresh one is asked for.
        for (auto& g : memo->galleys)
            if (g.use_count() == 1) {
                if (lean) {
                    let_go_room(*g);
                    continue;
                }
                g->rows.clear();
                g->storage.clear();
                g->chars = 0;
            }
    } else if (memo) {
        starts = std::move(memo->starts);
        starts.clear();
        starts.reserve(paragraphs.size());
    }
    // Reserved only for a pass that fills them: the in-place one keeps the last pass's.
    if (!in_place) {
        if (memo) memo->entries.reserve(paragraphs.size());
        placements.reserve(paragraphs.size());
    }
    // Around a small edit nearly every paragraph keeps its layout: the galley's
    // references to them are written over only where they changed, rather than
    // all let go and taken again (two atomic counts a paragraph).
    const bool held = plain && unchanged.head + unchanged.tail + kSmallEdit >= n;
    auto galley = in_place ? in_place : fresh_galley(memo, held, lean);
    std::size_t holding = in_place ? n : 0;  // entries of the galley's storage written this pass
    const auto hold = [&](std::shared_ptr<const text::Galley> laid) {
        if (holding == galley->storage.size()) galley->storage.push_back(std::move(laid));
        else if (galley->storage[holding] != laid) galley->storage[holding] = std::move(laid);
        ++holding;
    };
    galley->storage.reserve(paragraphs.size());
    // Every paragraph takes a row at least: a first pass grows no room it leaves unused.
    if (memo && !in_place) galley->rows.reserve(std::max(memo->rows + memo->rows / 16, paragraphs.size()));

    // The paragraphs from `kept_head` on the start side and from `kept_from` to
    // the end keep the last pass's layouts at their places.
    std::size_t kept_head = 0;
    std::size_t kept_from = paragraphs.size();
    std::size_t offset = 0;
    bool objects = false;  // some paragraph shows an object by its own text
    // Whether the paragraph before, this one and the next are nested tables: each is asked once.
    const auto is_table = [&](std::size_t k) {
        return k < paragraphs.size() && kavrin_core::document::pdf_export::nested_table(paragraphs[k]) != nullptr;
    };
    bool table_before = false;
    bool table_here = false;
    std::size_t rolled = static_cast<std::size_t>(-1);  // the paragraph `table_here` is about
    // Last pass's placements are written over, not destroyed and made again.
    const std::size_t reused_placements = placements.size();
    for (std::size_t i = in_place ? n : 0; i < paragraphs.size(); ++i) {
        if (memo) ++memo->visited;
        if (memo) starts.push_back(offset);
        if (i < quick_head || i >= quick_tail) {
            const std::size_t j = i < quick_head ? i : i + last.size() - n;
            if (j < last.size() && j < previous->placements.size() && last[j].laid && last[j].fonts == fonts &&
                last[j].zoom == zoom &&
                !std::binary_search(drawn.begin(), drawn.end(), previous->placements[j].rows.first)) {
                memo->entries.push_back(std::move(last[j]));
                last[j].laid = nullptr;
                if (j == i && kept_head == i) kept_head = i + 1;
                if (j + n != i + last.size()) kept_from = n;
                else if (kept_from == n) kept_from = i;
                const ParagraphLayout& e = memo->entries.back();
                const std::size_t first_row = galley->rows.size();
                galley->rows.insert(galley->rows.end(), e.laid->rows.begin(), e.laid->rows.end());
                if (i + 1 < n) galley->rows.back().ends_with_newline = true;
                galley->chars += e.laid->chars + (i + 1 < n ? 1 : 0);
                hold(e.laid);
                if (i >= reused_placements) placements.emplace_back();
                Placement& pl = placements[i];
                const Placement& then = previous->placements[j];
                if (!then.anchors().empty()) {
                    pl.marked() = PlacementMarks{then.marks->anchors, {}, {}};
                } else if (pl.marks) {
                    pl.marks->anchors.clear();
                    pl.marks->objects.clear();
                    pl.marks->bands.clear();
                }
                pl.rows = {first_row, galley->rows.size() - first_row};
                pl.indent = then.indent;
                pl.right = then.right;
                pl.space_before = then.space_before;
                pl.space_after = then.space_after;
                pl.start = PlaceMark{};
                pl.sole_row_bottom = e.sole_row_bottom;
                offset += e.length + 1;
                continue;
            }
        }
        if (memo) ++memo->read;
        const Paragraph& p = paragraphs[i];
        if (rolled != i) {
            table_before = i > 0 && is_table(i - 1);
            table_here = is_table(i);
        }
        rolled = i + 1;
        const bool table_after = is_table(i + 1);
        const ParagraphFormat& fmt = p.format;
        const float left = px(metrics::left_indent(fmt), zoom);
        const float right = px(metrics::indent_right(fmt), zoom);
        const float width = std::max(wrap - left - right, 1.0f);
        const Label label = label_of(cache, p, markers, i, left, zoom);
        const bool own = label.own;
        const float lead = label.lead;
        std::size_t length = 0;
        std::shared_ptr<const text::Galley> laid;
        // Each stale layout goes as its paragraph is laid out again: the pass
        // never holds two layouts of the document, and the new ones take the
        // room of the old in the same order.
        if (stale && i < last.size()) last[i] = ParagraphLayout{};
        if (memo) {
            std::optional<std::uint64_t> print;
            const auto j = reusable(last, i, paragraphs.size(), p, print, width, zoom, fonts, unchanged, lead);
            length = j ? last[*j].length : edit::paragraph_len(p);
            Highlights highlights = paragraph_highlights(style, offset, length);
            const bool kept = j && last[*j].highlights == highlights;
            if (kept) {
                memo->entries.push_back(std::move(last[*j]));
                last[*j].laid = nullptr;
            } else {
                ++memo->made;
                auto made = ui.layout(paragraph_job(cache, p, offset, style, width, lead), lean);
                const float bottom = sole_row_bottom(p, *made);
                memo->entries.push_back(ParagraphLayout{print ? *print : paragraph_print(p), std::move(highlights),
                                                        length, width, zoom, fonts, lead, bottom, std::move(made)});
            }
            if (kept && *j == i && kept_head == i) kept_head = i + 1;
            if (!kept || *j + paragraphs.size() != i + last.size()) kept_from = paragraphs.size();
            else if (kept_from == paragraphs.size()) kept_from = i;
            laid = memo->entries.back().laid;
        } else {
            length = edit::paragraph_len(p);
            laid = ui.layout(paragraph_job(cache, p, offset, style, width, lead), lean);
        }

        // The rows are views of the paragraph's galley, which the joined one keeps.
        const std::size_t first_row = galley->rows.size();
        galley->rows.insert(galley->rows.end(), laid->rows.begin(), laid->rows.end());
        if (i + 1 < paragraphs.size()) galley->rows.back().ends_with_newline = true;
        galley->chars += laid->chars + (i + 1 < paragraphs.size() ? 1 : 0);
        hold(std::move(laid));

        if (i >= reused_placements) placements.emplace_back();
        Placement& pl = placements[i];
        if (i < reused_placements) {
            if (pl.marks) {
                pl.marks->anchors.clear();
                pl.marks->objects.clear();
                pl.marks->bands.clear();
            }
            pl.start = PlaceMark{};
        }
        pl.rows = {first_row, galley->rows.size() - first_row};
        pl.indent = left;
        pl.right = right;
        pl.sole_row_bottom = memo ? memo->entries.back().sole_row_bottom : -1.0f;
        // A nested table is no paragraph: it takes no paragraph spacing, as in the export.
        const bool table = table_here;
        // Its neighbours in the flow, for contextual spacing, as in the export.
        const ParagraphFormat* before_fmt = i > 0 && !table_before ? &paragraphs[i - 1].format : nullptr;
        const ParagraphFormat* after_fmt =
            i + 1 < paragraphs.size() && !table_after ? &paragraphs[i + 1].format : nullptr;
        table_before = table_here;
        table_here = table_after;
        pl.space_before = table ? 0.0f : px(metrics::space_before(fmt, before_fmt), zoom);
        pl.space_after = table ? 0.0f : px(metrics::space_after(fmt, after_fmt), zoom);
        if (style.cell && i == 0 && !table) pl.space_before = px(metrics::cell_space_before(fmt), zoom);
        if (style.cell && i + 1 == paragraphs.size() && !table) pl.space_after = px(metrics::cell_space_after(fmt), zoom);
        if (style.cell && hidden_in_cell(paragraphs, i)) pl.space_before = pl.space_after = 0.0f;
        const auto boxed = [](const Run& run) { return run.native && run.native->table; };
        if (!style.cell && !p.runs.empty() && std::all_of(p.runs.begin(), p.runs.end(), boxed)) {
            // A paragraph of nothing but floating boxes keeps its spacing and its
            // empty line below them, as in the export. That line starts lower by
            // its paragraph's space above once more and by what spacing above
            // single adds to it and the line before.
            text::LayoutJob mark;
            mark.append("", 0.0f, cache.format(fmt, Run{}, zoom, 0));
            const float line = ui.layout(std::move(mark))->rows.front().height();
            const ParagraphFormat* prior = i > 0 ? &paragraphs[i - 1].format : nullptr;
            float again = px(metrics::space_before(fmt, prior) + (prior ? metrics::space_after(*prior, &fmt) : 0.0f), zoom);
            if (prior && first_row > 0) again += metrics::line_extra(*prior, galley->rows[first_row - 1].height());
            pl.space_before = px(metrics::space_before(fmt, before_fmt), zoom);
            pl.space_after = again + metrics::line_extra(fmt, line) + line + px(metrics::space_after(fmt, after_fmt), zoom);
        }
        const auto marked = [](const Run& run) {
            return run.note || (run.is_atomic() && run.has_native_text()) || (run.native && run.native->table);
        };
        if (std::any_of(p.runs.begin(), p.runs.end(), marked)) {
            std::size_t at = 0;
            std::vector<std::size_t> notes;
            for (const Run& run : p.runs) {
                // A nested table's notes stand at its place, with the line it breaks at.
                notes.clear();
                run_notes(run, notes);
                for (std::size_t note : notes) pl.marked().anchors.emplace_back(at, note);
                if (run.is_atomic() && run.has_native_text()) {
                    pl.marked().objects.emplace_back(at, &run);
                    objects = true;
                }
                at += edit::run_len(run);
            }
        }
        if (fmt.list) {
            const float x = own ? left + label.x : label.x;
            const float top =
                label_top(cache, p, first_row < galley->rows.size() ? &galley->rows[first_row] : nullptr, zoom);
            out.decorations.push_back(Marker{label.font, markers[i], first_row, x, own, top});
        }
        if (fmt.role.is<Role::Quote>())
            out.decorations.push_back(Bar{{first_row, galley->rows.size()}, left - 16.0f * zoom});
        if (fmt.resolved->borders)
            out.decorations.push_back(
                box_of(fmt, before_fmt, after_fmt, {first_row, galley->rows.size()}, left, wrap - right, pl));
        offset += length + 1;
    }
    placements.resize(paragraphs.size());
    if (galley->rows.empty()) {
        // No paragraph at all: one empty row so the caret has somewhere to be.
        text::LayoutJob job;
        job.append("", 0.0f, cache.format(ParagraphFormat{}, Run{}, zoom, 0));
        const auto empty = ui.layout(std::move(job));
        galley->rows = empty->rows;
        hold(empty);
    }
    galley->storage.resize(holding);  // what it held past this pass's layouts goes

    // Placing. After an edit the paragraphs before it are where the last pass
    // put them: their rows are taken placed, and placing starts at the edit.
    float y = 0.0f;
    std::size_t from = 0;
    const std::size_t before = previous ? previous->placements.size() : 0;  // the last pass's paragraphs
    // The last kept paragraph's space after looks at the edited one: changed, it is placed again too.
    std::size_t head = kept_head;
    if (head > 0 && head <= before && head <= placements.size() &&
        placements[head - 1].space_after != previous->placements[head - 1].space_after)
        --head;
    // A paragraph kept with the next one is placed again with it.
    while (head > 0 && head <= n && paragraphs[head - 1].format.resolved->keep_next) --head;
    if (in_place) {
        from = quick_head;
        while (from > 0 && paragraphs[from - 1].format.resolved->keep_next) --from;
        if (from > 0) {
            const PlaceMark& then = placements[from].start;
            y = then.y;
            if (pager) {
                pager->page = then.page;
                pager->used = then.used;
                pager->reserved = then.reserved;
                pager->notes.assign(previous->pager->notes.begin(),
                                    previous->pager->notes.begin() + static_cast<std::ptrdiff_t>(then.notes));
            }
        }
    } else if (previous && head > 0 && head < placements.size() && head < before &&
        previous->placements[head].rows.first == placements[head].rows.first && (!pager || previous->pager)) {
        from = head;
        const Placement& then = previous->placements[from];
        std::copy_n(previous->galley->rows.begin(), then.rows.first, galley->rows.begin());
        y = then.start.y;
        if (pager) {
            pager->page = then.start.page;
            pager->used = then.start.used;
            pager->reserved = then.start.reserved;
            pager->notes.assign(previous->pager->notes.begin(),
                                previous->pager->notes.begin() + static_cast<std::ptrdiff_t>(then.start.notes));
        }
    }
    // The rest placed as the last pass placed it: the pager ends where that pass's did,
    // with its footnotes from `notes_from` on after those placed now.
    const auto end_as_before = [&](std::size_t notes_from) {
        const Pager& end = *previous->pager;
        pager->page = end.page;
        pager->used = end.used;
        pager->reserved = end.reserved;
        pager->notes.insert(pager->notes.end(), end.notes.begin() + static_cast<std::ptrdiff_t>(notes_from),
                            end.notes.end());
    };
    // The page's content origin, asked once a page rather than once a row.
    std::size_t origin_page = static_cast<std::size_t>(-1);
    ImVec2 page_origin;
    // Every page's text starts at one x: a row moved to another page keeps its x.
    const auto one_x_as = [&](const kavrin_core::document::page::PageSetup& s) {
        return s.width == pager->grid.setup.width && s.margins.left == pager->grid.setup.margins.left;
    };
    const bool one_x = !pager || pager->grid.web ||
                       (pager->grid.column_count() == 1 && std::ranges::all_of(pager->grid.sections, one_x_as) &&
                        std::ranges::all_of(pager->grid.spans, [&](const page::Span& s) { return one_x_as(s.setup); }) &&
                        std::ranges::all_of(pager->grid.firsts, [&](const auto& s) { return !s || one_x_as(*s); }));
    // The paragraphs from `placed_to` on were taken placed as the last pass placed them, rows and all.
    std::size_t placed_to = placements.size();
    bool retally = false;  // the paragraph placed now left the count across
    for (std::size_t i = from; i < placements.size(); ++i) {
        Placement& pl = placements[i];
        rows_moved_to(i + 1);
        // A row of a box opening a page stands under the box's top line. Asked only there: the
        // rows moved along after an edit read their paragraphs nowhere else.
        const auto box_top = [&] { return px(metrics::border_top_room(paragraphs[i].format), zoom); };
        // A page that cuts a box ends its part with the bottom line: a row needs that room below
        // it. A sole row (see `sole_row_bottom`) has none.
        const auto box_foot = [&] {
            return pager ? px(metrics::border_bottom_room(paragraphs[i].format), zoom) : 0.0f;
        };
        if (in_place && i >= quick_tail) {
            // Past the edit, placed from where the last pass placed it: it and the rest stand.
            const PlaceMark now = mark_of(pager, y);
            if (pl.start.same_place(now)) {
                const std::size_t was = pl.start.notes;
                if (now.notes != was)
                    for (std::size_t k = i; k < placements.size(); ++k)
                        placements[k].start.notes = placements[k].start.notes + now.notes - was;
                if (pager) end_as_before(was);
                placed_to = i;
                break;
            }
            // A one-row paragraph kept with nothing is known from its placement: neither it, its
            // entry nor its galley is read (a pointer chased per later paragraph is most of an Enter's cost).
            const bool sole = pl.rows.second == 1 && pl.sole_row_bottom >= 0.0f;
            const auto alone = [&] {
                const kavrin_core::document::ResolvedFormat& held = paragraphs[i].format.resolved.get();
                return !held.keep_next && !held.keep_lines && held.orphans < 2 && held.widows < 2;
            };
            if (one_x && pl.anchors().empty() && (sole || alone())) {
                // Nothing of it but its rows moves: each goes where a fresh pass puts it, by the
                // same sums, its x as the last pass placed it. One kept with the next is placed
                // the long way, which keeps them together.
                ++memo->shifted;
                if (!sole) ++memo->chased;
                pl.start = now;
                if (pager) {
                    if (pager->used > 0.0f || pager->broken)
                        pager->used = std::min(pager->used + pl.space_before, pager->limit);
                } else if (i > 0 || style.cell) {
                    y += pl.space_before;
                }
                const text::Row* own = sole ? nullptr : memo->entries[i].laid->rows.data();
                for (std::size_t r = 0; r < pl.rows.second; ++r) {
                    const float own_top = sole ? 0.0f : own[r].rect.Min.y;
                    const float own_bottom = sole ? pl.sole_row_bottom : own[r].rect.Max.y;
                    const float h = own_bottom - own_top;
                    float top = y;
                    if (!pager) {
                        y += h;
                    } else {
                        if (pager->used > 0.0f &&
                            std::max(pager->limit - pager->reserved - pager->used, 0.0f) < h + (sole ? 0.0f : box_foot()))
                            pager->next_page();
                        if (pager->page != origin_page) {
                            origin_page = pager->page;
                            page_origin = pager->grid.content_origin(origin_page);
                        }
                        if (pager->used <= 0.0f) pager->used += box_top();
                        top = pager->used + page_origin.y - pager->origin.y;
                        pager->used += h;
                    }
                    text::Row& row = galley->rows[pl.rows.first + r];
                    const float dy = top - own_top;
                    row.rect.Min.y = own_top + dy;
                    row.rect.Max.y = own_bottom + dy;
                    if (box_kept && pl.rows.first + r > 0) {
                        const text::Row& above = galley->rows[pl.rows.first + r - 1];
                        if (row.rect.Min.y < above.rect.Min.y || row.rect.Max.y < above.rect.Max.y) box_descend = false;
                    }
                }
                if (pager) {
                    if (pager->used > 0.0f) pager->used = std::min(pager->used + pl.space_after, pager->limit);
                } else if (i + 1 < placements.size() || style.cell) {
                    y += pl.space_after;
                }
                continue;
            }
            // Placed again from its own layout's rows, as a fresh pass places them.
            retally = box_kept;
            const auto& own = memo->entries[i].laid->rows;
            for (std::size_t r = 0; r < pl.rows.second; ++r) {
                text::Row& row = galley->rows[pl.rows.first + r];
                if (retally) tally_row(memo->across, row, false);
                row = own[r];
                if (r + 1 == pl.rows.second && i + 1 < n) row.ends_with_newline = true;
            }
        }
        if (memo) ++memo->visited;
        pl.start = mark_of(pager, y);
        // Past the edit, a paragraph the last pass placed from the same mark
        // starts rows that fall as they fell: the rest is taken placed.
        if (previous && i >= kept_from && i > from && i + before > placements.size()) {
            const std::size_t j = i + before - placements.size();
            const Placement& then = previous->placements[j];
            const std::size_t rest = galley->rows.size() - pl.rows.first;
            // Its space before looks at the paragraph before it, which may be the edited one.
            if (then.start.same_place(pl.start) && then.space_before == pl.space_before &&
                previous->galley->rows.size() - then.rows.first == rest &&
                (!pager || previous->pager)) {
                std::copy_n(previous->galley->rows.begin() + static_cast<std::ptrdiff_t>(then.rows.first), rest,
                            galley->rows.begin() + static_cast<std::ptrdiff_t>(pl.rows.first));
                // `pl` is placements[i], overwritten first: its footnote count is taken before.
                const std::size_t notes_now = pl.start.notes;
                for (std::size_t k = i; k < placements.size(); ++k) {
                    const PlaceMark& m = previous->placements[k + before - placements.size()].start;
                    placements[k].start = m;
                    placements[k].start.notes = m.notes - then.start.notes + notes_now;
                }
                if (pager) end_as_before(then.start.notes);
                placed_to = i;
                break;
            }
        }
        const ParagraphFormat& fmt = paragraphs[i].format;
        // Takes no room: its row stands at the cell's foot with no height.
        const bool hidden = !pager && style.cell && hidden_in_cell(paragraphs, i);
        const float text_width = std::max(wrap - pl.indent - pl.right, 1.0f);
        const float first_line = fmt.list ? 0.0f : px(metrics::first_line(fmt), zoom);
        if (pager) {
            // Kept with the next paragraph, it starts the next page rather than part from it.
            if (pager->used > 0.0f) {
                const float fresh = pager->limit - pager->head;
                // It looks on through the paragraphs kept with this one.
                std::size_t chain = i;
                while (chain + 1 < placements.size() && paragraphs[chain].format.resolved->keep_next) ++chain;
                rows_moved_to(chain + 1);
                const float need = kept_need(paragraphs, placements, *galley, i, fresh, pager->then);
                if (need > 0.0f && need <= fresh &&
                    pl.space_before + need > std::max(pager->limit - pager->reserved - pager->used, 0.0f))
                    pager->next_page();
            }
            if (pager->used > 0.0f || pager->broken)
                pager->used = std::min(pager->used + pl.space_before, pager->limit);
        } else if (i > 0 || style.cell) {
            y += pl.space_before;
        }
        // Orphans and widows are kept by rows of text alone, as the export keeps them.
        metrics::KeptLines lone;
        if (pager && !style.cell && pl.rows.second >= 2 && pl.anchors().empty() && pl.objects().empty()) {
            const kavrin_core::document::ResolvedFormat& held = fmt.resolved.get();
            if (held.orphans >= 2 || held.widows >= 2) {
                std::vector<float> heights(pl.rows.second);
                for (std::size_t k = 0; k < heights.size(); ++k) heights[k] = galley->rows[pl.rows.first + k].height();
                const float room = std::max(pager->limit - pager->reserved - pager->used - box_foot(), 0.0f);
                lone = metrics::kept_lines(heights, room,
                                           pager->used <= 0.0f, pager->limit - pager->head - pager->grid.kept(pager->page),
                                           held.orphans, held.widows);
            }
            if (lone.next_page && pager->used > 0.0f) pager->next_page();
        }
        std::size_t span_start = 0;
        for (std::size_t k = 0; k < pl.rows.second; ++k) {
            text::Row& row = galley->rows[pl.rows.first + k];
            const std::size_t span_end = span_start + row.char_count();
            float notes = 0.0f;
            std::vector<std::size_t> collected;
            for (const auto& [at, note] : pl.anchors())
                if (at >= span_start && at < span_end) {
                    collected.push_back(note);
                    notes += note_height(style, note);
                }
            float align = 0.0f;
            const Align aligned = metrics::placed_align(fmt);
            const float room = text_width - (k == 0 && first_line < 0.0f ? first_line : 0.0f);
            if (aligned == Align::Center) align = std::max((room - row.width()) / 2.0f, 0.0f);
            else if (aligned == Align::Right) align = std::max(room - row.width(), 0.0f);
            const float x = (k == 0 && first_line < 0.0f ? first_line : 0.0f) + pl.indent + row.rect.Min.x + align;
            const float h = row.height();
            ImVec2 to;
            if (!pager) {
                to = ImVec2(x, y);
                if (!hidden) y += h;
            } else {
                // An object's text (a nested table's words) no page can hold goes on over the pages.
                const Run* object = nullptr;
                for (const auto& [at, run] : pl.objects())
                    if (at >= span_start && at < span_end) object = run;
                // Its lines (a nested table's bands) from the object's top: (top, bottom).
                std::vector<std::pair<float, float>> lines;
                const auto table = object ? object_table(*object, text_width, zoom, style.note_marks.get()) : nullptr;
                if (table) {
                    // A table breaks between its bands wherever the page ends, as the export breaks it.
                    for (const auto& [top, bottom] : table->bands) lines.emplace_back(px(top, zoom), px(bottom, zoom));
                } else if (object && h > std::max(pager->limit - pager->head, 1.0f)) {
                    const auto words = ui.layout(
                        object_text_job(cache.font(fmt, object->style, zoom), object->native->text, text_width));
                    for (const text::Row& line : words->rows) lines.emplace_back(line.rect.Min.y, line.rect.Max.y);
                }
                const bool over = !lines.empty();
                const float above = over ? std::max(h - (lines.back().second - lines.front().first), 0.0f) : 0.0f;
                const float first_part = over ? above + lines.front().second - lines.front().first : h;
                if (lone.early && k == *lone.early && pager->used > 0.0f) pager->next_page();
                if (pager->used > 0.0f &&
                    std::max(pager->limit - pager->reserved - pager->used, 0.0f) < first_part + notes + box_foot())
                    pager->next_page();
                if (pager->page != origin_page) {
                    origin_page = pager->page;
                    page_origin = pager->grid.content_origin(origin_page);
                }
                if (pager->used <= 0.0f) pager->used += box_top();
                to = ImVec2(x + page_origin.x - pager->origin.x, pager->used + page_origin.y - pager->origin.y);
                pager->reserved += notes;
                for (std::size_t n : collected) pager->notes.emplace_back(pager->page, n);
                if (!over) {
                    pager->used += h;
                } else {
                    // Whole lines to each page, the first band under the row's room above the words.
                    const auto story_y = [&](float used) { return used + page_origin.y - pager->origin.y; };
                    std::vector<ObjectBand> bands;
                    float used = pager->used + above;
                    const float row_left = page_origin.x;
                    ObjectBand band{lines.front().first, story_y(used), 0.0f, 0.0f};
                    float line_bottom = band.line_top;
                    for (const auto& [line_top, line_foot] : lines) {
                        if (line_top > band.line_top && used + line_foot - band.line_top > pager->limit - pager->reserved) {
                            band.bottom = story_y(used + line_bottom - band.line_top);
                            bands.push_back(band);
                            pager->next_page();
                            origin_page = pager->page;
                            page_origin = pager->grid.content_origin(origin_page);
                            used = pager->used;
                            band = ObjectBand{line_top, story_y(used), 0.0f, page_origin.x - row_left};
                        }
                        line_bottom = line_foot;
                    }
                    band.bottom = story_y(used + line_bottom - band.line_top);
                    bands.push_back(band);
                    pager->used = used + line_bottom - band.line_top;
                    // The row itself keeps to its first page.
                    const float first_bottom = bands.front().bottom;
                    row.translate(ImVec2(to.x - row.rect.Min.x, to.y - row.rect.Min.y));
                    row.rect.Max.y = std::max(first_bottom, row.rect.Min.y);
                    pl.marked().bands.emplace_back(pl.rows.first + k, std::move(bands));
                    span_start = span_end;
                    continue;
                }
            }
            row.translate(ImVec2(to.x - row.rect.Min.x, to.y - row.rect.Min.y));
            if (hidden) row.rect.Max.y = row.rect.Min.y;
            span_start = span_end;
        }
        if (retally) {
            // Past the edit and placed the long way: its rows are counted back as placed.
            for (std::size_t r = pl.rows.first; r < pl.rows.first + pl.rows.second; ++r) {
                const text::Row& row = galley->rows[r];
                tally_row(memo->across, row, true);
                if (r > 0 && (row.rect.Min.y < galley->rows[r - 1].rect.Min.y ||
                              row.rect.Max.y < galley->rows[r - 1].rect.Max.y))
                    box_descend = false;
            }
            memo->boxed += 2 * pl.rows.second;
            retally = false;
        }
        if (pager) {
            if (pager->used > 0.0f) pager->used = std::min(pager->used + pl.space_after, pager->limit);
        } else if (i + 1 < placements.size() || style.cell) {
            y += pl.space_after;
        }
    }
    rows_moved_to(placements.size());  // those past where placing stopped
    if (from > 0 && !in_place)
        for (std::size_t i = 0; i < from; ++i) placements[i].start = previous->placements[i].start;
    for (std::size_t i = 0; objects && i < placements.size(); ++i) {
        Placement& pl = placements[i];
        std::size_t k = 0, row_start = 0;
        if (!pl.marks) continue;
        for (const auto& [at, run] : pl.marks->objects) {
            while (k < pl.rows.second && at >= row_start + galley->rows[pl.rows.first + k].glyphs.size()) {
                row_start += galley->rows[pl.rows.first + k].char_count();
                ++k;
            }
            if (k >= pl.rows.second) break;
            const text::Row& row = galley->rows[pl.rows.first + k];
            const float text_width = std::max(wrap - pl.indent - pl.right, 1.0f);
            std::vector<ObjectBand> bands;
            bool placed = false;
            for (auto& [r, b] : pl.marks->bands)
                if (r == pl.rows.first + k) {
                    bands = std::move(b);
                    placed = true;
                }
            // Not placed in this pass, its row stands where the last pass put it: so do its object's bands.
            if (!placed && previous && (i < from || i >= placed_to)) {
                const std::size_t then_row = i < from ? pl.rows.first + k
                                                      : pl.rows.first + k + previous->galley->rows.size() - galley->rows.size();
                const auto& was = previous->decorations;
                auto at = std::lower_bound(was.begin(), was.end(), then_row,
                                           [](const Decoration& d, std::size_t row) { return decoration_row(d) < row; });
                for (; at != was.end() && decoration_row(*at) == then_row; ++at)
                    if (const auto* o = std::get_if<ObjectText>(&*at); o && o->text == run->native->text) bands = o->bands;
            }
            out.decorations.push_back(ObjectText{cache.font(paragraphs[i].format, run->style, zoom), run->native->text,
                                                 pl.rows.first + k, row.rect.Min.x + row.glyphs[at - row_start].x,
                                                 text_width, std::move(bands),
                                                 object_table(*run, text_width, zoom, style.note_marks.get())});
        }
        pl.marks->objects.clear();  // they point into this pass's paragraphs
        pl.marks->bands.clear();
    }
    if (memo) {
        memo->rows = galley->rows.size();
        last.clear();
        // Kept whole: the next pass writes over them. A long flow keeps none: its typing
        // passes write over the last pass's own, and a whole pass asks for its room anew.
        if (lean) {
            std::vector<ParagraphLayout>().swap(memo->spare);
            std::vector<Placement>().swap(memo->spare_placements);
        } else {
            memo->spare = std::move(last);
            memo->spare_placements = previous ? std::move(previous->placements) : std::move(memo->placements);
        }
        memo->placements = std::move(placements);
        memo->starts = std::move(starts);
    }
    if (memo && lean) {
        // The last pass's galley, idle unless its caller still shows it.
        if (previous) previous->galley.reset();
        for (auto& g : memo->galleys)
            if (g != galley && g.use_count() == 1) let_go_room(*g);
    }
    if (box_kept && !objects && !galley->rows.empty()) {
        ParagraphMemo::Across& across = memo->across;
        for (std::size_t r = box_from; r < box_to; ++r) tally_row(across, galley->rows[r], true);
        // Each row placed again against the one above it, and the first row left standing against its new neighbour.
        const auto descends = [&](std::size_t r) {
            return r == 0 || r >= galley->rows.size() ||
                   (galley->rows[r].rect.Min.y >= galley->rows[r - 1].rect.Min.y &&
                    galley->rows[r].rect.Max.y >= galley->rows[r - 1].rect.Max.y);
        };
        for (std::size_t r = box_from; r <= box_to; ++r) box_descend = box_descend && descends(r);
        if (placed_to < placements.size()) box_descend = box_descend && descends(placements[placed_to].rows.first);
        memo->boxed += box_to - box_from + 1;
        box_kept = box_descend && across.at_left > 0 && across.at_right > 0;
        if (box_kept) {
            galley->rows_descend = true;
            galley->rect = ImRect(across.left, galley->rows.front().rect.Min.y, across.right, galley->rows.back().rect.Max.y);
        }
    }
    if (!box_kept) {
        // Laid in place, the rows' starts were kept up to date with them.
        text::RowStarts starts = in_place ? std::move(galley->row_starts) : text::RowStarts{};
        if (memo) box_rows(*galley, *memo);
        else galley->update_rect();
        galley->row_starts = std::move(starts);
    }
    galley->rect.Min = ImVec2(std::min(galley->rect.Min.x, 0.0f), std::min(galley->rect.Min.y, 0.0f));
    if (style.cell && !pager && !placements.empty()) galley->rect.Max.y += placements.back().space_after;
    out.galley = std::move(galley);
    out.pager = std::move(pager);
    if (memo) memo->whole.emplace(std::move(*inputs), out);
    return out;
}

}  // namespace kavrin_desktop::editor::layout
