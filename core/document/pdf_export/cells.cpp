#include "core/document/pdf_export/cells.h"

#include <algorithm>
#include <numeric>

#include "core/document/metrics/metrics.h"

namespace kavrin_core::document::pdf_export {
namespace {

using metrics::space_after;
using metrics::space_before;

// Below this, two offsets are one (a line's bottom against the next one's top).
constexpr float kTouch = 0.01f;

struct CellSet {
    float x = 0.0f, width = 0.0f;
    Stack stack;
    float top = 0.0f, left = 0.0f;  // the room inside its edges, its own sides over the table's
};

// Where bands of a row end: after a line no other line runs across, and the
// row's foot. One sweep over the lines by their tops, so a cell of many lines
// costs no more than sorting them.
std::vector<float> band_ends(const std::vector<CellSet>& cells, float height) {
    std::vector<std::pair<float, float>> spans;  // (top, bottom) in the row
    for (const CellSet& cell : cells)
        for (const auto& [offset, line] : cell.stack.lines)
            spans.emplace_back(cell.top + offset, cell.top + offset + line.height);
    std::sort(spans.begin(), spans.end());
    std::vector<float> ends;
    ends.reserve(spans.size());
    for (const auto& span : spans) ends.push_back(span.second);
    std::sort(ends.begin(), ends.end());
    std::vector<float> out;
    std::size_t begun = 0;  // spans starting above the end looked at
    float reach = 0.0f;     // the lowest bottom of those
    for (float end : ends) {
        if (end >= height - kTouch || (!out.empty() && end - out.back() < kTouch)) continue;
        for (; begun < spans.size() && spans[begun].first < end - kTouch; ++begun)
            reach = std::max(reach, spans[begun].second);
        if (reach <= end + kTouch) out.push_back(end);
    }
    out.push_back(height);
    return out;
}

// Without a width per grid column (a grid narrower than its rows, as pages
// saved from the web have) a row's cells take the widths they ask for, points
// or shares of the table, and those asking none share what is left, at least
// their margins; cells asking shares give up what the rest needs.
std::vector<float> row_widths(const Row& row, float total, float margins) {
    std::vector<float> out;
    float asked = 0.0f, shared = 0.0f;
    std::size_t free = 0;
    for (const Cell& cell : row.cells) {
        if (cell.width) {
            out.push_back(*cell.width);
        } else if (cell.share) {
            out.push_back(*cell.share * total);
            shared += out.back();
        } else {
            out.push_back(margins);
            ++free;
        }
        asked += out.back();
    }
    const float left = total - asked;
    for (std::size_t c = 0; c < row.cells.size(); ++c) {
        const Cell& cell = row.cells[c];
        if (left > 0.0f && free > 0 && !cell.width && !cell.share) out[c] += left / static_cast<float>(free);
        if (left < 0.0f && shared > 0.0f && cell.share && !cell.width)
            out[c] = std::max(out[c] + left * out[c] / shared, margins);
    }
    if (out.empty()) out.push_back(total);
    return out;
}

}  // namespace

const Table* nested_table(const Paragraph& paragraph) {
    if (paragraph.runs.size() != 1) return nullptr;
    const Run& run = paragraph.runs.front();
    return run.native && run.native->table ? run.native->table.get() : nullptr;
}

bool hidden_after_table(const Paragraph* before, const Paragraph& paragraph, bool last) {
    if (!last || !before || !nested_table(*before) || paragraph.format.list) return false;
    return std::ranges::all_of(paragraph.runs, [](const Run& r) { return r.text.empty() && !r.native; });
}

namespace {

bool hidden_at(const std::vector<Paragraph>& paragraphs, std::size_t i) {
    return i > 0 && hidden_after_table(&paragraphs[i - 1], paragraphs[i], i + 1 == paragraphs.size());
}

}  // namespace

float row_tail(const Row& row) {
    float tail = 0.0f;
    bool first = true;
    for (const Cell& cell : row.cells) {
        const Paragraph* last = cell.paragraphs.empty() ? nullptr : &cell.paragraphs.back();
        const bool hidden = last && hidden_at(cell.paragraphs, cell.paragraphs.size() - 1);
        const float after = last && !nested_table(*last) && !hidden ? metrics::cell_space_after(last->format) : 0.0f;
        tail = first ? after : std::min(tail, after);
        first = false;
    }
    return tail;
}

Stack stack_lines(Typesetter& typesetter, const std::vector<Paragraph>& paragraphs, float width,
                  const Context& context, bool cell) {
    Stack out;
    ListCounter counters;
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        const Paragraph& p = paragraphs[i];
        if (cell && hidden_at(paragraphs, i)) break;
        // A table is no paragraph: it takes no paragraph spacing.
        const Table* table = nested_table(p);
        const auto beside = [&](std::size_t k) -> const ParagraphFormat* {
            return k < paragraphs.size() && !nested_table(paragraphs[k]) ? &paragraphs[k].format : nullptr;
        };
        if (i > 0 && !table) out.height += space_before(p.format, beside(i - 1));
        if (i == 0 && cell && !table) out.height += metrics::cell_space_before(p.format);
        const auto take = [&](std::vector<Line> lines) {
            for (Line& line : lines) {
                const float h = line.height;
                out.lines.emplace_back(out.height, std::move(line));
                out.height += h;
            }
        };
        const auto number = table ? std::nullopt : counters.next(p.format.list);
        if (table) {
            take(table_bands(typesetter, *table, width, context));
        } else if (std::ranges::none_of(p.runs, [](const Run& r) { return r.native && r.native->table; })) {
            take(typesetter.paragraph_lines(p, width, number, context, counters.levels()));
        } else {
            // Words typed beside a nested table: they stand above and below it, the table stays a table.
            Paragraph piece;
            piece.format = p.format;
            bool first = true;  // the list marker goes with the first words
            const auto flush = [&] {
                if (piece.runs.empty()) return;
                take(typesetter.paragraph_lines(piece, width, first ? number : std::nullopt, context, counters.levels()));
                first = false;
                piece.runs.clear();
            };
            for (const Run& run : p.runs) {
                if (!run.native || !run.native->table) {
                    piece.runs.push_back(run);
                    continue;
                }
                flush();
                take(table_bands(typesetter, *run.native->table, width, context));
            }
            flush();
        }
        if (i + 1 < paragraphs.size() && !table) out.height += space_after(p.format, beside(i + 1));
        if (i + 1 == paragraphs.size() && cell && !table) out.height += metrics::cell_space_after(p.format);
    }
    return out;
}

std::vector<Line> table_bands(Typesetter& typesetter, const Table& table, float width, const Context& context) {
    const TableLook& look = table.look;
    const bool ruled = look.borders.value_or(true);
    // The line above each row stands above its text, and one more below the last row.
    const float rule = ruled ? look.rule.value_or(0.0f) : 0.0f;
    const float rule_foot = ruled ? look.rule_foot.value_or(rule) : 0.0f;
    const float inset_bottom = look.inset_bottom.value_or(kCellInset);
    const float inset_left = look.inset_left.value_or(kCellInset);
    const float inset_right = look.inset_right.value_or(kCellInset);
    const float left = look.indent.value_or(0.0f);
    const std::vector<float> laid = table.laid_widths(width);
    const float total = std::accumulate(laid.begin(), laid.end(), 0.0f);
    const bool own = table.widths.size() == laid.size();
    std::vector<Line> out;
    for (const Row& row : table.rows) {
        const float inset_top = look.inset_top.value_or(kCellInset) +
                                rule_above(table, static_cast<std::size_t>(&row - table.rows.data()));
        const std::vector<float> widths = own ? laid : row_widths(row, total, inset_left + inset_right);
        std::vector<CellSet> cells;
        // Widths of a row's own are one a cell.
        std::size_t cursor = own ? row.skip_before : 0;
        float tallest = 0.0f;
        for (const Cell& cell : row.cells) {
            const std::size_t end = std::min(cursor + (own ? cell.effective_span() : 1), widths.size());
            const std::size_t start = std::min(cursor, end);
            const auto at = [&](std::size_t k) { return widths.begin() + static_cast<std::ptrdiff_t>(k); };
            const float x = std::accumulate(widths.begin(), at(start), 0.0f);
            const float w = std::accumulate(at(start), at(end), 0.0f);
            const float top = cell.inset_top ? *cell.inset_top + (inset_top - look.inset_top.value_or(kCellInset))
                                             : inset_top;
            const float bottom = cell.inset_bottom.value_or(inset_bottom);
            const float own_left = cell.inset_left.value_or(inset_left);
            const float own_right = cell.inset_right.value_or(inset_right);
            Stack s = stack_lines(typesetter, cell.paragraphs, std::max(w - own_left - own_right, 1.0f), context, true);
            tallest = std::max(tallest, s.height + top + bottom);
            cells.push_back(CellSet{left + x, w, std::move(s), top, own_left});
            cursor = end;
        }
        // Every cell's text stands below the row's largest top margin, as office programs set it;
        // an ODT cell's stands below its own.
        float row_top = 0.0f;
        for (const CellSet& cell : cells) row_top = std::max(row_top, cell.top);
        for (std::size_t c = 0; c < cells.size() && !look.own_tops; ++c) {
            cells[c].top = row_top;
            tallest =
                std::max(tallest, cells[c].stack.height + row_top + row.cells[c].inset_bottom.value_or(inset_bottom));
        }
        const float height = row_height_of(row, tallest, 0.0f);
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const float bottom = row.cells[c].inset_bottom.value_or(inset_bottom);
            align_in_row(cells[c].stack, row.cells[c].align, height - cells[c].top - bottom - cells[c].stack.height);
        }
        const std::vector<float> ends = band_ends(cells, height);
        std::vector<std::size_t> next(cells.size(), 0);  // each cell's first line not yet in a band
        float from = 0.0f;
        for (std::size_t b = 0; b < ends.size(); ++b) {
            Line band;
            band.height = ends[b] - from;
            band.width = band.used = left + total;
            for (std::size_t c = 0; c < cells.size(); ++c) {
                CellSet& cell = cells[c];
                for (auto& lines = cell.stack.lines; next[c] < lines.size(); ++next[c]) {
                    auto& [offset, line] = lines[next[c]];
                    const float top = cell.top + offset;
                    if (b + 1 < ends.size() && top >= ends[b] - kTouch) break;
                    band.notes.insert(band.notes.end(), line.notes.begin(), line.notes.end());
                    band.inner.push_back(Placed{cell.x + cell.left, top - from, std::move(line)});
                }
                if (!ruled) continue;
                const float x0 = cell.x, x1 = cell.x + cell.width;
                band.edges.push_back(Edge{x0, 0.0f, x0, band.height});
                band.edges.push_back(Edge{x1, 0.0f, x1, band.height});
                if (b == 0) band.edges.push_back(Edge{x0, 0.0f, x1, 0.0f});
                if (b + 1 == ends.size()) band.edges.push_back(Edge{x0, band.height, x1, band.height});
            }
            out.push_back(std::move(band));
            from = ends[b];
        }
    }
    if (rule_foot > 0.0f && !out.empty()) out.back().height += rule_foot;
    return out;
}

}  // namespace kavrin_core::document::pdf_export
