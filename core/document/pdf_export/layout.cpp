#include "core/document/pdf_export/layout.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <ranges>

#include <unicode/uchar.h>

#include "core/document/metrics/metrics.h"
#include "core/document/pdf_export/borders.h"
#include "core/document/unicode.h"
#include "core/utf8.h"

namespace kavrin_core::document::pdf_export {
namespace {

constexpr float kMinExtent = 36.0f;
constexpr float kNoteGap = 8.0f;        // room for the separator above a page's first footnote
constexpr float kRuleHeight = 12.75f;
constexpr Rgb kBlack{0, 0, 0};

using metrics::space_after;
using metrics::space_before;

bool blank(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();)
        if (!unicode::is_white_space(utf8::next(text, pos))) return false;
    return true;
}

}  // namespace

float text_width(const PageSetup& page) {
    return std::max(page.width - page.margins.left - page.margins.right, kMinExtent);
}
float body_height(const PageSetup& page) {
    return std::max(page.height - page.margins.top - page.margins.bottom, kMinExtent);
}

Layout::Layout(Typesetter typesetter, PageSetup page)
    : typesetter_(std::move(typesetter)),
      page_(page),
      body_height_(body_height(page)),
      top_(page.margins.top),
      first_{page.margins.top, body_height_},
      other_{page.margins.top, body_height_},
      even_{page.margins.top, body_height_} {}

// A header taller than the room above the top margin pushes the body down, a
// footer up, on the pages that show it: the first page's bands may differ.
void Layout::push_by_bands() {
    if (!every_band_) {
        const Section& section = typesetter_.document().section;
        every_band_ = &section.header_footer;
        first_band_ = section.first_page ? &*section.first_page : nullptr;
        even_band_ = section.even_page ? &*section.even_page : nullptr;
    }
    const float width = text_width(page_);
    const Context context{PageFields{1, 1}, std::nullopt, body_height_};
    auto extent = [&](const HeaderFooter& band) {
        const auto& m = page_.margins;
        const float room = page_.height - kMinExtent * 2.0f;  // the body keeps an inch at least
        const float header = band.header.empty() ? 0.0f : stack(band.header, width, context).height;
        const float footer = band.footer.empty() ? 0.0f : stack(band.footer, width, context).height;
        // Only a band there pushes the body: without one the margin holds, however far the band would stand.
        const float top = std::min(band.header.empty() ? m.top : std::max(m.top, m.header + header),
                                   std::max(room - m.bottom, m.top));
        const float bottom = std::min(band.footer.empty() ? m.bottom : std::max(m.bottom, m.footer + footer),
                                      std::max(room - top, m.bottom));
        return Extent{top, std::max(page_.height - top - bottom, kMinExtent)};
    };
    other_ = extent(*every_band_);
    first_ = first_band_ ? extent(*first_band_) : other_;
    even_ = even_band_ ? extent(*even_band_) : other_;
    top_ = first_.top;
    body_height_ = first_.height;
}

Page& Layout::page_items(std::size_t index) {
    if (pages_.size() <= index) pages_.resize(index + 1);
    return pages_[index];
}

void Layout::mark_note_pages(const std::vector<std::size_t>& notes) {
    const std::size_t count = typesetter_.document().notes.size();
    if (note_pages_.size() != count) note_pages_.assign(count, 0);
    for (std::size_t n : notes)
        if (n < count) note_pages_[n] = page_index_;
}

// A section of its own page size, orientation or margins starts: its bands are
// measured again for its pages.
void Layout::take_setup(const PageSetup& setup) {
    page_ = setup;
    body_height_ = body_height(page_);
    top_ = page_.margins.top;
    push_by_bands();
}

void Layout::new_page(bool starts_section) {
    ++page_index_;
    number_ = page::next_page_number(number_, starts_section, page_);
    const bool own = starts_section && first_band_;
    // Even and odd go by the page's shown number.
    const bool even = !own && even_band_ && number_ % 2 == 0;
    const Extent body = own ? first_ : even ? even_ : other_;
    top_ = body.top;
    body_height_ = body.height;
    const HeaderFooter* shown = own ? first_band_ : even ? even_band_ : every_band_;
    const Frame frame{page_, body, bands_ ? shown : nullptr, starts_section};
    if (frames_.size() <= page_index_) frames_.resize(page_index_ + 1, frame);
    frames_[page_index_] = frame;
    y_ = 0.0f;
    broken_ = false;
    notes_height_ = 0.0f;
    std::vector<Line> waiting = std::move(pending_);
    pending_.clear();
    attach(std::move(waiting));
}

void Layout::attach(std::vector<Line> lines) {
    if (notes_.size() <= page_index_) notes_.resize(page_index_ + 1);
    auto& here = notes_[page_index_];
    for (Line& line : lines) {
        const float h = line.height;
        if (!pending_.empty()) {
            pending_.push_back(std::move(line));
        } else if (here.empty()) {
            here.push_back(std::move(line));
            notes_height_ += h + kNoteGap;
        } else if (h <= std::max(body_height_ - notes_height_ - y_, 0.0f)) {
            here.push_back(std::move(line));
            notes_height_ += h;
        } else {
            pending_.push_back(std::move(line));
        }
    }
}

std::vector<Line> Layout::footnote_lines(const std::vector<std::size_t>& notes) {
    std::vector<Line> lines;
    const Context context{std::nullopt, 9.0f, body_height_};
    for (std::size_t note : notes) {
        if (note < typesetter_.document().notes.size() && typesetter_.document().notes[note].endnote) continue;
        auto more = typesetter_.note_lines(note, text_width(page_), context);
        std::move(more.begin(), more.end(), std::back_inserter(lines));
    }
    return lines;
}

// The room a line of that height takes with its footnote lines.
float Layout::need_of(float height, const std::vector<Line>& notes) const {
    float need = height;
    if (!notes.empty()) {
        for (const Line& l : notes) need += l.height;
        if (notes_.size() <= page_index_ || notes_[page_index_].empty()) need += kNoteGap;
    }
    return need;
}

std::pair<std::size_t, float> Layout::place(float height, const std::vector<std::size_t>& notes, float below) {
    std::vector<Line> lines = footnote_lines(notes);
    const float need = need_of(height - below, lines);
    if (y_ > 0 && need > std::max(body_height_ - notes_height_ - y_, 0.0f)) new_page();
    mark_note_pages(notes);
    const float top = y_;
    y_ += height;
    broken_ = false;
    attach(std::move(lines));
    return {page_index_, top_ + top};
}

void Layout::paragraph(const Paragraph& paragraph, ListCounter& counters, const Paragraph* previous,
                       const Paragraph* next) {
    const auto number = counters.next(paragraph.format.list);
    const Context context{std::nullopt, std::nullopt, body_height_};
    const auto holds_table = [](const Run& r) { return r.native && r.native->table; };
    std::vector<Line> lines;
    if (std::ranges::none_of(paragraph.runs, holds_table)) {
        lines = typesetter_.paragraph_lines(paragraph, text_width(page_), number, context, counters.levels());
    } else {
        // Words beside a box the paragraph holds stand above and below it; the
        // box moves to the next page whole.
        Paragraph piece;
        piece.format = paragraph.format;
        bool first = true;  // the list marker goes with the first words
        const auto flush = [&] {
            if (piece.runs.empty()) return;
            for (Line& l : typesetter_.paragraph_lines(piece, text_width(page_), first ? number : std::nullopt, context,
                                                       counters.levels()))
                lines.push_back(std::move(l));
            first = false;
            piece.runs.clear();
        };
        for (const Run& run : paragraph.runs) {
            if (!holds_table(run)) {
                piece.runs.push_back(run);
                continue;
            }
            flush();
            Line whole;
            for (Line& band : table_bands(typesetter_, *run.native->table, text_width(page_), context)) {
                for (Placed& placed : band.inner) {
                    placed.y += whole.height;
                    whole.inner.push_back(std::move(placed));
                }
                for (Edge edge : band.edges) {
                    edge.y0 += whole.height;
                    edge.y1 += whole.height;
                    whole.edges.push_back(edge);
                }
                whole.notes.insert(whole.notes.end(), band.notes.begin(), band.notes.end());
                whole.width = whole.used = band.width;
                whole.height += band.height;
            }
            lines.push_back(std::move(whole));
        }
        // A paragraph of nothing but boxes keeps its empty line below them. That
        // line, pushed below the boxes, starts lower by its paragraph's space above
        // once more and by what spacing above single adds to it and the line before.
        if (first && piece.runs.empty()) {
            const float above = space_before(paragraph.format, previous ? &previous->format : nullptr) +
                                (previous ? space_after(previous->format, &paragraph.format) : 0.0f);
            for (Line& l : typesetter_.paragraph_lines(piece, text_width(page_), number, context, counters.levels())) {
                if (!lines.empty())
                    lines.back().height += above + (previous ? last_extra_ : 0.0f) +
                                           metrics::line_extra(paragraph.format, l.height);
                lines.push_back(std::move(l));
            }
        }
        flush();
    }
    const std::size_t entry_page = page_index_;
    const float entry = top_ + y_;
    if (y_ > 0 || broken_)
        y_ = std::min(y_ + space_before(paragraph.format, previous ? &previous->format : nullptr), body_height_);
    // A page that cuts a box ends its part with the bottom line: a line needs that room below it.
    const float box_foot = metrics::border_bottom_room(paragraph.format);
    // Orphans and widows are kept by lines of text alone: a box or a footnote takes its own room.
    metrics::KeptLines kept;
    if (lines.size() >= 2 && std::ranges::none_of(paragraph.runs, holds_table) &&
        std::ranges::all_of(lines, [](const Line& l) { return l.notes.empty(); })) {
        std::vector<float> heights;
        heights.reserve(lines.size());
        for (const Line& l : lines) heights.push_back(l.height);
        const ResolvedFormat& held = paragraph.format.resolved.get();
        kept = metrics::kept_lines(heights, std::max(body_height_ - notes_height_ - y_ - box_foot, 0.0f), y_ <= 0,
                                   body_height_, held.orphans, held.widows);
    }
    if (kept.next_page && y_ > 0) new_page();
    // A box's line opening a page stands under the box's top line, as where a
    // page cuts the box.
    const float box_top = metrics::border_top_room(paragraph.format);
    std::vector<std::pair<std::size_t, BoxPart>> parts;  // the box's part on each page
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const Line& line = lines[k];
        if (kept.early && k == *kept.early && y_ > 0) new_page();
        auto [page, top] = place(line.height, line.notes, -box_foot);
        if (box_top > 0.0f && y_ - line.height <= 0.0f) {
            top += box_top;
            y_ += box_top;
        }
        layout::emit(typesetter_.faces().loaded(), page_items(page), line, page_.margins.left, top);
        if (!paragraph.format.resolved->borders) continue;
        if (parts.empty() || parts.back().first != page) parts.emplace_back(page, BoxPart{.top = top});
        parts.back().second.bottom = top + line.height;
    }
    if (!lines.empty()) last_extra_ = metrics::line_extra(paragraph.format, lines.back().height);
    if (y_ > 0) y_ = std::min(y_ + space_after(paragraph.format, next ? &next->format : nullptr), body_height_);
    const ParagraphFormat* before = previous ? &previous->format : nullptr;
    const ParagraphFormat* after = next ? &next->format : nullptr;
    // The box's part before this paragraph closes where this one starts another page.
    if (box_tail_) {
        box_tail_->part.closes = parts.empty() || parts.front().first != box_tail_->page;
        close_box_tail();
    }
    for (std::size_t k = 0; k < parts.size(); ++k) {
        auto& [page, part] = parts[k];
        part.left = page_.margins.left + metrics::indent_left(paragraph.format);
        part.right = page_.margins.left + text_width(page_) - metrics::indent_right(paragraph.format);
        part.opens = k > 0 || page != entry_page || !metrics::same_box(paragraph.format, before);
        part.closes = k + 1 < parts.size() || !metrics::same_box(paragraph.format, after);
        part.above = entry;
        part.below = top_ + y_;
        // The box goes on in the next paragraph: whether this part closes waits for its page.
        if (!part.closes && k + 1 == parts.size())
            box_tail_ = BoxTail{page, part, &*paragraph.format.resolved->borders};
        else
            box_rules(page_items(page), *paragraph.format.resolved->borders, part);
    }
}

void Layout::close_box_tail() {
    if (!box_tail_) return;
    box_rules(page_items(box_tail_->page), *box_tail_->borders, box_tail_->part);
    box_tail_.reset();
}

Stack Layout::stack(const std::vector<Paragraph>& paragraphs, float width, const Context& context, bool cell) {
    return stack_lines(typesetter_, paragraphs, width, context, cell);
}

Layout::RowLaid Layout::lay_row(const Row& row, const std::vector<float>& widths, const std::vector<bool>& runs_down) {
    const auto down = [&](std::size_t c) { return c < runs_down.size() && runs_down[c]; };
    const std::size_t columns = widths.size();
    const Context context{std::nullopt, std::nullopt, body_height_};
    RowLaid out;
    std::size_t cursor = row.skip_before;
    float tallest = 0.0f;
    for (const Cell& cell : row.cells) {
        const std::size_t end = std::min(cursor + cell.effective_span(), columns);
        const std::size_t start = std::min(cursor, end);
        const float offset = std::accumulate(widths.begin(), widths.begin() + static_cast<std::ptrdiff_t>(start), 0.0f);
        const float w = std::accumulate(widths.begin() + static_cast<std::ptrdiff_t>(start),
                                        widths.begin() + static_cast<std::ptrdiff_t>(end), 0.0f);
        const float top = cell.inset_top ? *cell.inset_top + rule_ : inset_top_;
        const float bottom = cell.inset_bottom.value_or(inset_bottom_);
        const float left = cell.inset_left.value_or(inset_left_);
        const float right = cell.inset_right.value_or(inset_right_);
        Stack s = stack(cell.paragraphs, w - left - right, context, true);
        if (!down(out.cells.size())) tallest = std::max(tallest, s.height + top + bottom);
        for (const auto& [_, line] : s.lines) out.notes.insert(out.notes.end(), line.notes.begin(), line.notes.end());
        out.cells.push_back(CellLaid{offset, w, std::move(s), top, bottom, left});
        cursor = end;
    }
    // Every cell's text stands below the row's largest top margin, as office programs set it;
    // an ODT cell's stands below its own.
    if (!own_tops_) {
        float top = 0.0f;
        for (const CellLaid& cell : out.cells) top = std::max(top, cell.top);
        for (std::size_t c = 0; c < out.cells.size(); ++c) {
            CellLaid& cell = out.cells[c];
            if (!down(c)) tallest = std::max(tallest, cell.stack.height + top + cell.bottom);
            cell.top = top;
        }
    }
    out.height = row_height_of(row, tallest, 0.0f);
    for (std::size_t c = 0; c < out.cells.size(); ++c)
        if (!down(c))
            align_in_row(out.cells[c].stack, row.cells[c].align,
                         out.height - out.cells[c].top - out.cells[c].bottom - out.cells[c].stack.height);
    return out;
}

// A merged cell's text stands over all its rows, which keep their own heights;
// the last grows by what the text needs past them. Each covered row takes the
// lines that end within the rows so far, so rows going to another page take
// theirs along. Returns the merges moved down by their alignment.
std::vector<Layout::Shifted> Layout::merge_down(const Table& table, std::vector<RowLaid>& rows) {
    std::vector<Shifted> shifted;
    if (!has_merges(table)) return shifted;
    for (std::size_t r = 0; r < rows.size() && r < table.rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].cells.size() && c < table.rows[r].cells.size(); ++c) {
            const std::size_t n = rows_covered(table, r, c);
            if (n < 2 || r + n > rows.size()) continue;
            const std::size_t last = r + n - 1;
            CellLaid& cell = rows[r].cells[c];
            const float need = cell.stack.height + cell.top + cell.bottom;
            float have = 0.0f;
            for (std::size_t k = r; k <= last; ++k) have += rows[k].height;
            if (need > have) {
                rows[last].height += need - have;
                have = need;
            }
            const float before = cell.stack.lines.empty() ? 0.0f : cell.stack.lines.front().first;
            align_in_row(cell.stack, table.rows[r].cells[c].align, have - need);
            if (!cell.stack.lines.empty() && cell.stack.lines.front().first > before)
                shifted.push_back(Shifted{r, c, last, cell.stack.lines.front().first - before});
            spread(table, rows, r, c, last, std::exchange(cell.stack.lines, {}));
        }
    return shifted;
}

void Layout::spread(const Table& table, std::vector<RowLaid>& rows, std::size_t r, std::size_t c, std::size_t last,
                    std::vector<std::pair<float, Line>> lines) {
    CellLaid& cell = rows[r].cells[c];
    const std::size_t g = table.rows[r].column_of(c);
    cell.stack.lines.clear();
    cell.stack.height = 0.0f;
    cell.open_below = true;
    std::size_t next = 0;
    float from = 0.0f;  // the covered row's top below the merge's
    for (std::size_t k = r; k <= last; ++k) {
        const float end = from + rows[k].height;
        CellLaid* piece = &cell;
        if (k > r) {
            const auto at = table.rows[k].cell_at(g);
            if (!at || *at >= rows[k].cells.size()) break;
            piece = &rows[k].cells[*at];
            piece->stack = Stack{};
            piece->top = cell.top;
            piece->bottom = cell.bottom;
            piece->left = cell.left;
            piece->open_above = true;
            piece->open_below = k < last;
        }
        for (; next < lines.size(); ++next) {
            auto& [offset, line] = lines[next];
            if (k < last && cell.top + offset + line.height > end + 0.01f) break;
            piece->stack.lines.emplace_back(offset - from, std::move(line));
            piece->stack.height = std::max(piece->stack.height, offset - from + piece->stack.lines.back().second.height);
        }
        from = end;
    }
}

// A merge a page's end splits stands at its top, whatever its alignment, as
// LibreOffice sets it: its lines gathered from its rows, moved up and spread again.
void Layout::top_merge(const Table& table, std::vector<RowLaid>& rows, const Shifted& merge) {
    const std::size_t g = table.rows[merge.row].column_of(merge.cell);
    std::vector<std::pair<float, Line>> lines;
    float from = 0.0f;
    for (std::size_t k = merge.row; k <= merge.last; ++k) {
        const auto at = k == merge.row ? std::optional<std::size_t>(merge.cell) : table.rows[k].cell_at(g);
        if (!at || *at >= rows[k].cells.size()) break;
        for (auto& [offset, line] : rows[k].cells[*at].stack.lines) lines.emplace_back(offset + from - merge.shift, std::move(line));
        if (k > merge.row) rows[k].cells[*at].stack = Stack{};
        from += rows[k].height;
    }
    spread(table, rows, merge.row, merge.cell, merge.last, std::move(lines));
}

// A merged cell's lines going on in a row that starts a page start at the row's text.
Layout::RowLaid Layout::at_page_top(const RowLaid& row) {
    RowLaid out = row;
    for (CellLaid& cell : out.cells)
        if (cell.open_above && !cell.stack.lines.empty()) {
            const float first = cell.stack.lines.front().first;
            for (auto& [offset, line] : cell.stack.lines) offset -= first;
        }
    return out;
}

void Layout::frame(std::size_t page, float x0, float y0, float x1, float y1, bool open_above, bool open_below) {
    if (!ruled_) return;
    if (!open_above && !open_below) {
        page_items(page).push_back(item::Frame{x0, y0, x1, y1, 0.5f, kBlack});
        return;
    }
    // The sides of a cell merged down, without the lines between the rows it shares.
    Page& items = page_items(page);
    items.push_back(item::Rule{x0, y0, x0, y1, 0.5f, kBlack});
    items.push_back(item::Rule{x1, y0, x1, y1, 0.5f, kBlack});
    if (!open_above) items.push_back(item::Rule{x0, y0, x1, y0, 0.5f, kBlack});
    if (!open_below) items.push_back(item::Rule{x0, y1, x1, y1, 0.5f, kBlack});
}

void Layout::put_row(const RowLaid& row, std::size_t page, float top) {
    const float left = table_left_;
    for (const CellLaid& cell : row.cells) {
        const float x = left + cell.offset;
        for (const auto& [offset, line] : cell.stack.lines)
            layout::emit(typesetter_.faces().loaded(), page_items(page), line, x + cell.left, top + cell.top + offset);
        frame(page, x, top, x + cell.width, top + row.height, cell.open_above, cell.open_below);
    }
}

void Layout::repeat(const std::vector<RowLaid>& headers) {
    for (const RowLaid& h : headers) {
        const auto [page, top] = place(h.height, {});
        put_row(h, page, top);
    }
}

// A row taller than a page: each cell's lines fill the room left and go on
// on the next pages, under the repeated heading rows, so no line is lost below
// the page's foot. A page's frames reach down to its footnotes.
void Layout::split_row(const RowLaid& row, const std::vector<RowLaid>& headers, float under) {
    const float left = table_left_;
    std::vector<std::size_t> next(row.cells.size(), 0);
    // A footnote from a cell after the first, in a cell whole in the room left, starts
    // the row on the next page, as LibreOffice lays it out; a note from a cell that runs
    // on over the page does not.
    float heads = 0.0f;
    for (const RowLaid& h : headers) heads += h.height;
    const float room_left = std::max(body_height_ - notes_height_ - y_, 0.0f);
    const bool later_noted = std::ranges::any_of(row.cells | std::views::drop(1), [&](const CellLaid& cell) {
        std::vector<std::size_t> notes;
        for (const auto& [_, line] : cell.stack.lines) notes.insert(notes.end(), line.notes.begin(), line.notes.end());
        return !notes.empty() &&
               need_of(cell.stack.height + cell.top + cell.bottom + under, footnote_lines(notes)) <= room_left;
    });
    bool fresh = y_ <= 0.0f;
    if (later_noted && y_ > heads) {
        new_page();
        repeat(headers);
        fresh = true;
    }
    for (;;) {
        const float top = y_;
        float used = 0.0f;  // below the segment's inset
        bool took = false;
        for (std::size_t c = 0; c < row.cells.size(); ++c) {
            const CellLaid& cell = row.cells[c];
            const auto& lines = cell.stack.lines;
            if (next[c] >= lines.size()) continue;
            // The row's first lines keep the room above them (their space before); a merged
            // cell's lines going on from the rows above start at a fresh page's top.
            const float base = next[c] == 0 ? (fresh ? std::min(0.0f, lines[0].first) : 0.0f) : lines[next[c]].first;
            const std::size_t first = next[c];
            for (std::size_t& k = next[c]; k < lines.size(); ++k) {
                const auto& [offset, line] = lines[k];
                const float room = std::max(body_height_ - notes_height_ - top, 0.0f) - cell.top - cell.bottom - under;
                const float bottom = offset - base + line.height;
                std::vector<Line> notes = footnote_lines(line.notes);
                const float need = need_of(std::max(used, bottom), notes);
                // On a fresh page every cell shows at least a line, so each page moves the row on.
                if (need > room && !(fresh && k == first)) break;
                layout::emit(typesetter_.faces().loaded(), page_items(page_index_), line, left + cell.offset + cell.left,
                             top_ + top + cell.top + offset - base);
                used = std::max(used, bottom);
                took = true;
                mark_note_pages(line.notes);
                attach(std::move(notes));
            }
        }
        if (!took && !fresh) {
            // Not a line fits in the room left: the row starts on the next page,
            // whole with its cells' spaces where it fits there.
            new_page();
            repeat(headers);
            fresh = true;
            if (need_of(row.height, footnote_lines(row.notes)) <= std::max(body_height_ - notes_height_ - y_, 0.0f)) {
                const auto [page, at] = place(row.height, row.notes);
                put_row(at_page_top(row), page, at);
                return;
            }
            continue;
        }
        bool done = true;
        for (std::size_t c = 0; c < row.cells.size(); ++c) done = done && next[c] >= row.cells[c].stack.lines.size();
        float insets = 0.0f;
        for (const CellLaid& cell : row.cells) insets = std::max(insets, cell.top + cell.bottom);
        const float height = done ? used + insets : std::max(body_height_ - notes_height_ - top, used + insets);
        for (const CellLaid& cell : row.cells) {
            const float x = left + cell.offset;
            const float y0 = top_ + top;
            frame(page_index_, x, y0, x + cell.width, y0 + height);
        }
        y_ = top + height;
        if (done) return;
        new_page();
        repeat(headers);
        fresh = true;
    }
}

void Layout::table(const Table& table) {
    inset_top_ = table.look.inset_top.value_or(kCellInset);
    inset_bottom_ = table.look.inset_bottom.value_or(kCellInset);
    inset_left_ = table.look.inset_left.value_or(kCellInset);
    inset_right_ = table.look.inset_right.value_or(kCellInset);
    ruled_ = table.look.borders.value_or(true);
    own_tops_ = table.look.own_tops;
    // The line above each row stands above its text (the table's top line over
    // its first row), and one more below the last row.
    const float rule = ruled_ ? table.look.rule.value_or(0.0f) : 0.0f;
    const float rule_foot = ruled_ ? table.look.rule_foot.value_or(rule) : 0.0f;
    const float inset_top = inset_top_;
    table_left_ = page_.margins.left + table.look.indent.value_or(0.0f);
    const std::vector<float> widths = table.laid_widths(text_width(page_));
    std::vector<RowLaid> rows;
    std::vector<float> rules;
    rows.reserve(table.rows.size());
    rules.reserve(table.rows.size());
    const bool merges = has_merges(table);
    for (const Row& row : table.rows) {
        const std::size_t r = rules.size();
        rule_ = rule_above(table, r);
        inset_top_ = inset_top + rule_;
        rules.push_back(rule_);
        std::vector<bool> runs_down(merges ? row.cells.size() : 0, false);
        for (std::size_t c = 0; c < runs_down.size(); ++c)
            runs_down[c] = rows_covered(table, r, c) > 1 || covered_by_merge(table, r, c);
        rows.push_back(lay_row(row, widths, runs_down));
    }
    const std::vector<Shifted> shifted = merge_down(table, rows);
    // The leading heading rows repeat on every page the rest runs onto, unless
    // they would leave less than half a page to it.
    std::size_t heads = 0;
    float heads_height = 0.0f;
    while (heads < table.rows.size() && table.rows[heads].header) heads_height += rows[heads++].height;
    std::vector<RowLaid> headers;
    if (heads < rows.size() && heads_height <= body_height_ / 2.0f)
        headers.assign(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(heads));
    const std::vector<RowLaid> none;
    std::vector<std::size_t> row_pages;  // the page each row (its end) went to
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const RowLaid& row = rows[r];
        const std::vector<RowLaid>& over = r < heads ? none : headers;
        // The rule below the row (the next row's, or the table's foot) stays on the page with it.
        const float under = r + 1 < rows.size() ? rules[r + 1] : rule_foot;
        const float fit = row.height - std::min(row_tail(table.rows[r]), row.height) + under;
        float fresh_room = body_height_;
        for (const RowLaid& h : over) fresh_room -= h.height;
        // A row that does not fit the room left runs on over the page's end, as
        // office programs break rows, unless it may not break.
        const bool overflows =
            y_ > 0 && need_of(fit, footnote_lines(row.notes)) > std::max(body_height_ - notes_height_ - y_, 0.0f);
        const bool splits = fit > fresh_room || (overflows && table.rows[r].may_break());
        // A merge aligned down from this row that the page's end will split goes back to its top.
        for (const Shifted& m : shifted) {
            if (m.row != r) continue;
            float span = 0.0f;
            for (std::size_t k = r; k <= m.last; ++k) span += rows[k].height;
            const float last_under = m.last + 1 < rows.size() ? rules[m.last + 1] : rule_foot;
            span -= std::min(row_tail(table.rows[m.last]), rows[m.last].height) - last_under;
            const bool here = y_ <= 0 || !overflows;
            const float room = here ? std::max(body_height_ - notes_height_ - y_, 0.0f) : fresh_room;
            if (splits || span > room + 0.01f) top_merge(table, rows, m);
        }
        if (splits) {
            split_row(row, over, under);
            row_pages.push_back(page_index_);
            continue;
        }
        if (!over.empty() && y_ > 0 &&
            need_of(fit, footnote_lines(row.notes)) > std::max(body_height_ - notes_height_ - y_, 0.0f)) {
            new_page();
            repeat(over);
        }
        const std::size_t page_before = page_index_;
        const auto [page, top] = place(row.height, row.notes, row.height - fit);
        row_pages.push_back(page);
        if (page != page_before || (r > 0 && page != row_pages[r - 1])) put_row(at_page_top(row), page, top);
        else put_row(row, page, top);
    }
    if (rule_foot > 0.0f && y_ > 0) y_ = std::min(y_ + rule_foot, body_height_);
    // No room of the table's own below it: the next paragraph's space before is the gap, as in the file.
}

void Layout::decorate(std::size_t p, const PageFields& fields) {
    const PageSetup& setup = frames_[p].setup;
    const float left = setup.margins.left;
    const float width = text_width(setup);
    Page& items = page_items(p);
    const auto& loaded = typesetter_.faces().loaded();
    const Extent body = frames_[p].body;
    if (!notes_[p].empty()) {
        float total = 0.0f;
        for (const Line& l : notes_[p]) total += l.height;
        float y = body.top + body.height - total;
        items.push_back(item::Rule{left, y - 4.0f, left + width / 3.0f, y - 4.0f, 0.5f, kBlack});
        for (const Line& l : notes_[p]) {
            layout::emit(loaded, items, l, left, y);
            y += l.height;
        }
    }
    if (!frames_[p].bands) return;
    const HeaderFooter& band = *frames_[p].bands;
    const Context context{fields, std::nullopt, body.height};
    const Stack header = stack(band.header, width, context);
    for (const auto& [offset, line] : header.lines)
        layout::emit(typesetter_.faces().loaded(), items, line, left, setup.margins.header + offset);
    const Stack footer = stack(band.footer, width, context);
    const float foot = setup.height - setup.margins.footer - footer.height;
    for (const auto& [offset, line] : footer.lines)
        layout::emit(typesetter_.faces().loaded(), items, line, left, foot + offset);
}

Laid Layout::run() && {
    const auto& blocks = typesetter_.document().blocks;
    // Each block's section page setup: a break closing a section gives its own to the
    // blocks back to the previous such break; those after the last take the document's.
    // Its bands likewise: the break's own, else the document's.
    struct Setting {
        PageSetup setup;
        const HeaderFooter* every;
        const HeaderFooter* first;
        const HeaderFooter* even;
        bool operator==(const Setting&) const = default;
    };
    const Section& last = typesetter_.document().section;
    Setting current{page_, &last.header_footer, last.first_page ? &*last.first_page : nullptr,
                    last.even_page ? &*last.even_page : nullptr};
    std::vector<Setting> sections(blocks.size(), current);
    for (std::size_t b = blocks.size(); b-- > 0;) {
        if (const auto* br = std::get_if<PageBreak>(&blocks[b]); br && br->closes) {
            current.setup = *br->closes;
            if (br->bands) {
                current.every = &br->bands->header_footer;
                current.first = br->bands->first_page ? &*br->bands->first_page : nullptr;
                current.even = br->bands->even_page ? &*br->bands->even_page : nullptr;
            } else {
                current.every = &last.header_footer;
                current.first = last.first_page ? &*last.first_page : nullptr;
                current.even = last.even_page ? &*last.even_page : nullptr;
            }
        }
        sections[b] = current;
    }
    auto enter = [&](const Setting& s) {
        every_band_ = s.every;
        first_band_ = s.first;
        even_band_ = s.even;
        take_setup(s.setup);
    };
    if (!blocks.empty()) {
        enter(sections[0]);
    } else {
        take_setup(page_);
    }
    number_ = page::next_page_number(0, true, page_);
    if (!first_band_ && even_band_ && number_ % 2 == 0) {
        top_ = even_.top;
        body_height_ = even_.height;
        frames_.assign(1, Frame{page_, even_, even_band_, true});
    } else {
        frames_.assign(1, Frame{page_, first_, first_band_ ? first_band_ : every_band_, true});
    }
    ListCounter counters;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        const float left = page_.margins.left;
        const Block& block = blocks[b];
        if (const auto* p = std::get_if<Paragraph>(&block)) {
            // Its neighbours, where they are paragraphs, for contextual spacing.
            const Paragraph* previous = b > 0 ? std::get_if<Paragraph>(&blocks[b - 1]) : nullptr;
            const Paragraph* next = b + 1 < blocks.size() ? std::get_if<Paragraph>(&blocks[b + 1]) : nullptr;
            keep_with_next(b, counters);
            paragraph(*p, counters, previous, next);
        } else if (const auto* t = std::get_if<Table>(&block)) {
            table(*t);
        } else if (const auto* br = std::get_if<PageBreak>(&block)) {
            if (break_opens_no_page(blocks, b, typesetter_.document().format)) continue;
            const bool closes = br->closes && b + 1 < blocks.size();
            // A section kept to odd or even pages: a blank page without bands before it where the
            // next would be of the other side. It counts in the numbers.
            if (closes && page::needs_blank_before(page_index_ + 2, sections[b + 1].setup)) {
                new_page();
                frames_[page_index_].bands = nullptr;
            }
            if (closes && !(sections[b + 1] == sections[b])) enter(sections[b + 1]);
            new_page(closes);
            broken_ = true;
        } else if (std::holds_alternative<document::Rule>(block)) {
            const auto [page, top] = place(kRuleHeight, {});
            const float y = top + kRuleHeight / 2.0f;
            page_items(page).push_back(item::Rule{left, y, left + text_width(page_), y, 0.75f, Rgb{154, 160, 168}});
        } else if (const auto* n = std::get_if<Native>(&block)) {
            if (!shows_nothing_outside_html(*n)) paragraph(Paragraph::plain(n->text), counters);
        }
    }
    if (box_tail_) {
        box_tail_->part.closes = true;
        close_box_tail();
    }
    // Endnotes start a page of their own after the body, as LibreOffice sets them.
    const auto& notes = typesetter_.document().notes;
    bool first_endnote = true;
    for (std::size_t n = 0; n < notes.size(); ++n) {
        if (!notes[n].endnote) continue;
        if (first_endnote) {
            page_ = page::endnote_page(page_);
            other_ = Extent{page_.margins.top, body_height(page_)};
            bands_ = false;
            new_page();
        }
        first_endnote = false;
        for (const Line& line : typesetter_.note_lines(n, text_width(page_), Context{std::nullopt, 9.0f, body_height_})) {
            const auto [page, top] = place(line.height, {});
            layout::emit(typesetter_.faces().loaded(), page_items(page), line, page_.margins.left, top);
        }
    }
    // Footnotes that found no room get pages of their own.
    while (!pending_.empty()) new_page();
    if (pages_.size() < page_index_ + 1) pages_.resize(page_index_ + 1);
    notes_.resize(pages_.size());
    frames_.resize(pages_.size(), frames_.back());
    const auto count = static_cast<std::uint32_t>(pages_.size());
    std::vector<PageFields> numbers;
    std::size_t number = 0;
    for (std::size_t p = 0; p < pages_.size(); ++p) {
        const Frame& f = frames_[p];
        number = page::next_page_number(number, f.opens, f.setup);
        numbers.push_back(PageFields{static_cast<std::uint32_t>(std::min<std::size_t>(number, UINT32_MAX)), count,
                                     f.setup.number_format.value_or(NumberFormat::Decimal)});
        decorate(p, numbers.back());
    }
    note_pages_.resize(typesetter_.document().notes.size());
    std::vector<PageSetup> setups;
    for (const Frame& f : frames_) setups.push_back(f.setup);
    return Laid{std::move(pages_), std::move(typesetter_).release(), std::move(note_pages_), std::move(setups),
                std::move(numbers)};
}

Laid lay_out(const Document& document, const fonts::FontCatalog& catalog) {
    Laid laid = Layout(Typesetter(FaceSet::make(catalog), document), document.section.page).run();
    if (!document.section.footnotes_by_page) return laid;
    Typesetter again(FaceSet::make(catalog), document);
    again.set_note_pages(laid.note_pages);
    return Layout(std::move(again), document.section.page).run();
}

namespace layout {

// Its fills, its lines over them and its texts as text.
void sketch(const std::vector<Loaded>& faces, Page& items, const Sketch& drawn, float x, float y, float width) {
    const svm::Drawing& d = *drawn.drawing;
    const float k = d.width > 0.0f ? width / d.width : 1.0f;
    for (const svm::Fill& f : d.fills) items.push_back(item::Fill{x + k * f.x0, y + k * f.y0, x + k * f.x1, y + k * f.y1, f.color});
    for (const svm::Area& a : d.areas) {
        item::Area area{{}, a.color, a.rings};
        for (auto [px, py] : a.points) area.points.emplace_back(x + k * px, y + k * py);
        items.push_back(std::move(area));
    }
    for (const svm::Stroke& s : d.strokes)
        items.push_back(item::Rule{x + k * s.x0, y + k * s.y0, x + k * s.x1, y + k * s.y1, k * s.width, s.color});
    for (std::size_t i = 0; i < d.labels.size() && i < drawn.looks.size(); ++i) {
        const svm::Label& l = d.labels[i];
        Look look = drawn.looks[i];
        look.size *= k;
        look.nominal *= k;
        float base = y + k * l.y;
        if (look.face < faces.size()) {
            if (l.anchor == svm::Anchor::Top) base += faces[look.face].ascent * look.size;
            else if (l.anchor == svm::Anchor::Bottom) base -= faces[look.face].descent * look.size;
        }
        if (!blank(l.text)) items.push_back(item::Text{l.text, look, x + k * l.x, base, false});
    }
}

void emit(const std::vector<Loaded>& faces, Page& items, const Line& line, float x, float y) {
    const float x0 = x + line.indent;
    const float bottom = y + line.height;
    const float base = y + line.baseline;
    if (line.role.is<Role::Quote>())
        items.push_back(item::Rule{x0 - 12.0f, y, x0 - 12.0f, bottom, 2.0f, Rgb{192, 198, 207}});
    else if (line.role.is<Role::Code>())
        items.push_back(item::Fill{x0 - 4.0f, y, x0 + line.width + 4.0f, bottom, Rgb{242, 244, 247}});

    // Whether a piece's text layer needs it marked mirrored, or unmarked.
    const auto must_mirror = [](const Piece& p, bool mirrored) {
        if (p.mirrored != mirrored) return false;
        for (std::size_t pos = 0; pos < p.text.size();) {
            const char32_t c = utf8::next(p.text, pos);
            if (u_charMirror(static_cast<UChar32>(c)) != static_cast<UChar32>(c)) return true;
        }
        return false;
    };
    std::vector<Piece> merged;
    for (const Piece& p : line.pieces) {
        // A tab's room is no glyph's advance: what follows it is drawn from its own place.
        if (!merged.empty() && !p.tab && !merged.back().tab && merged.back().look == p.look &&
            std::abs(merged.back().x + merged.back().width - p.x) < 0.01f &&
            !(must_mirror(merged.back(), true) && must_mirror(p, false)) &&
            !(must_mirror(merged.back(), false) && must_mirror(p, true))) {
            merged.back().mirrored = must_mirror(merged.back(), true) || must_mirror(p, true);
            merged.back().text += p.text;
            merged.back().width += p.width;
        } else {
            merged.push_back(p);
        }
    }
    for (Piece& p : merged) {
        const Look& look = p.look;
        const float a = look.face < faces.size() ? faces[look.face].ascent : 0.0f;
        const float d = look.face < faces.size() ? faces[look.face].descent : 0.0f;
        const float left = x0 + p.x;
        const float right = left + p.width;
        const float b = base + look.shift;
        const float top = b - a * look.size;
        const float lower = b + d * look.size;
        const float stroke = 0.05f * look.size;
        if (look.highlight) items.push_back(item::Fill{left, top, right, lower, *look.highlight});
        if (look.underline) {
            const float u = b + 0.12f * look.size;
            items.push_back(item::Rule{left, u, right, u, stroke, look.color});
        }
        if (look.strike) {
            const float s = b - 0.3f * look.size;
            items.push_back(item::Rule{left, s, right, s, stroke, look.color});
        }
        if (look.link) items.push_back(item::Link{left, top, right, lower, *look.link});
        if (!blank(p.text)) items.push_back(item::Text{std::move(p.text), look, left, b, p.mirrored});
    }
    for (const Picture& pic : line.pictures) {
        if (pic.sketch) sketch(faces, items, *pic.sketch, x0 + pic.x, base + pic.top, pic.width);
        else items.push_back(item::Image{x0 + pic.x, base + pic.top, x0 + pic.x + pic.width, base + pic.top + pic.height, pic.image});
    }
    for (const Placed& inner : line.inner) emit(faces, items, inner.line, x0 + inner.x, y + inner.y);
    for (const Edge& e : line.edges) items.push_back(item::Rule{x0 + e.x0, y + e.y0, x0 + e.x1, y + e.y1, 0.5f, kBlack});
}

}  // namespace layout
}  // namespace kavrin_core::document::pdf_export
