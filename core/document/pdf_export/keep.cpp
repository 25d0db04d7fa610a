// Paragraphs kept with the next one: a chain of them moves to the next page
// with the first lines after it when they would part, unless the chain and
// those lines are more than a page; then the break comes as late as lets the
// rest fit one page, as LibreOffice breaks such chains.
#include <algorithm>
#include <numeric>

#include "core/document/metrics/metrics.h"
#include "core/document/pdf_export/layout.h"

namespace kavrin_core::document::pdf_export {
namespace {

const Paragraph* paragraph_at(const std::vector<Block>& blocks, std::size_t i) {
    return i < blocks.size() ? std::get_if<Paragraph>(&blocks[i]) : nullptr;
}

bool keeps(const Paragraph* p) {
    return p && (p->format.resolved->keep_next || p->format.resolved->keep_lines);
}

}  // namespace

Layout::Kept Layout::kept_heights(std::size_t index, ListCounter& counters) {
    for (const auto& [at, kept] : kept_)
        if (at == index) {
            if (const Paragraph* p = paragraph_at(typesetter_.document().blocks, index))
                counters.next(p->format.list);
            return kept;
        }
    const auto& blocks = typesetter_.document().blocks;
    Kept out;
    const Context context{std::nullopt, std::nullopt, body_height_};
    if (const Paragraph* p = paragraph_at(blocks, index)) {
        const Paragraph* previous = index > 0 ? paragraph_at(blocks, index - 1) : nullptr;
        const Paragraph* next = paragraph_at(blocks, index + 1);
        const auto number = counters.next(p->format.list);
        const std::vector<Line> lines =
            typesetter_.paragraph_lines(*p, text_width(page_), number, context, counters.levels());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            out.whole += lines[i].height;
            if (i < 2) out.start += lines[i].height;
        }
        out.before = metrics::space_before(p->format, previous ? &previous->format : nullptr);
        out.after = metrics::space_after(p->format, next ? &next->format : nullptr);
    } else if (const auto* t = std::get_if<Table>(&blocks[index]); t && !t->rows.empty()) {
        // The first row's first line with the cell's room above and below it.
        const Row& row = t->rows.front();
        float tallest = 0.0f;
        const std::vector<float> widths = t->laid_widths(text_width(page_));
        std::size_t column = row.skip_before;
        for (const Cell& cell : row.cells) {
            const std::size_t end = std::min(column + cell.effective_span(), widths.size());
            const float w = std::accumulate(widths.begin() + static_cast<std::ptrdiff_t>(std::min(column, end)),
                                            widths.begin() + static_cast<std::ptrdiff_t>(end), 0.0f);
            column = end;
            if (cell.paragraphs.empty()) continue;
            const float top = cell.inset_top.value_or(t->look.inset_top.value_or(kCellInset));
            const float bottom = cell.inset_bottom.value_or(t->look.inset_bottom.value_or(kCellInset));
            const float side = cell.inset_left.value_or(t->look.inset_left.value_or(kCellInset)) +
                               cell.inset_right.value_or(t->look.inset_right.value_or(kCellInset));
            const std::vector<Line> lines =
                typesetter_.paragraph_lines(cell.paragraphs.front(), std::max(w - side, 1.0f), std::nullopt, context);
            if (!lines.empty()) tallest = std::max(tallest, top + lines.front().height + bottom);
        }
        out.whole = out.start = tallest;
    }
    kept_.emplace_back(index, out);
    return out;
}

void Layout::keep_with_next(std::size_t index, const ListCounter& counters) {
    std::erase_if(kept_, [&](const auto& k) { return k.first < index; });
    const auto& blocks = typesetter_.document().blocks;
    const Paragraph* first = paragraph_at(blocks, index);
    if (!keeps(first) || y_ <= 0.0f) return;
    // What must share a page with the paragraph's top, from there; more than a
    // fresh page holds and it breaks where it falls.
    const float fresh = other_.height;
    ListCounter counting = counters;
    const Kept own = kept_heights(index, counting);
    float need = own.whole;
    for (std::size_t i = index; need <= fresh && first->format.resolved->keep_next;) {
        const Paragraph* p = paragraph_at(blocks, i);
        if (!p || !p->format.resolved->keep_next) break;
        need += kept_heights(i, counting).after;
        if (++i >= blocks.size()) break;
        const Paragraph* after = paragraph_at(blocks, i);
        if (!after && !std::holds_alternative<Table>(blocks[i])) break;  // a page break or a rule parts them anyway
        const Kept k = kept_heights(i, counting);
        need += k.before;
        if (!after || !after->format.resolved->keep_next) {
            need += k.start;
            break;
        }
        need += k.whole;
    }
    const float here = (y_ > 0.0f || broken_ ? own.before : 0.0f) + need;
    if (need <= fresh && here > std::max(body_height_ - notes_height_ - y_, 0.0f)) new_page();
}

}  // namespace kavrin_core::document::pdf_export
