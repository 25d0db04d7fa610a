// The page canvas: the body's segments walked once per frame, flows shown as
// stories at the pager's cursor, every other block placed whole on the page.
// Measured heights of blocks and rows are kept for the next frame's layout.
#include <algorithm>
#include <limits>
#include <map>
#include <tuple>
#include <cmath>
#include <ranges>

#include <imgui_internal.h>

#include "app/editor/handle.h"
#include "app/editor/rich.h"
#include "app/text/paint.h"
#include "core/document/edit/flow.h"
#include "core/document/pdf_export/cells.h"
#include "core/document/unicode.h"

namespace kavrin_desktop::editor::rich {

namespace edit = kavrin_core::document::edit;
namespace pdf_export = kavrin_core::document::pdf_export;

namespace {

constexpr ImU32 kLine = IM_COL32(201, 207, 216, 255);
constexpr ImU32 kRawText = IM_COL32(138, 147, 160, 255);
constexpr float kUnbounded = 10'000'000.0f;
constexpr float kBlockGap = 8.0f;
constexpr std::size_t kKeptFlowRoom = 1000;  // paragraphs
constexpr float kCellPadding = 4.0f;  // pt, where the file gives a table no margins
constexpr const char* kLockGlyph = "\uE308";

// Cursor placement and a clip rectangle stand in for a child window: the
// story draws at `at`, `width` wide, and may use any height below.
struct Area {
    Area(ImVec2 at, float width) {
        ImGui::SetCursorScreenPos(at);
        // No bottom: a story can run past any fixed height (a paragraph of millions of characters).
        ImGui::PushClipRect(at, ImVec2(at.x + width, std::numeric_limits<float>::max()), true);
    }
    ~Area() { ImGui::PopClipRect(); }
    Area(const Area&) = delete;
    Area& operator=(const Area&) = delete;
};

// Stores a measured height; a new or changed one repaints and drops the body's marks.
template <typename Map>
void measured(Map& map, const typename Map::key_type& key, float height, text::Context& ui, BodyCache& cache) {
    auto it = map.find(key);
    if (it == map.end() || std::fabs(it->second - height) > 0.5f) {
        ui.request_repaint();
        cache.invalidate();
    }
    map[key] = height;
}

// How a table's cells are drawn on screen, in pixels: the room inside a
// cell's edges, whether its cells are ruled and how far in it starts, as the
// file says (the export takes the same look).
struct CellLook {
    float top, bottom, left, right;
    bool ruled;
    float indent;
    float foot = 0.0f;  // the rule below the last row (each row's own is in `top`)
    float rule = 0.0f;  // the line above the row, in `top`
    bool own_tops = false;  // each cell's text below its own top margin, not the row's largest

    float across() const { return left + right; }
    float down() const { return top + bottom; }
};

CellLook look_of(const doc::Table& table, float z) {
    const doc::TableLook& look = table.look;
    const bool ruled = look.borders.value_or(true);
    // The lines across a ruled table add their width above each row's text, as in the export.
    const float rule = ruled ? look.rule.value_or(0.0f) : 0.0f;
    CellLook out{layout::px(look.inset_top.value_or(kCellPadding) + rule, z),
                 layout::px(look.inset_bottom.value_or(kCellPadding), z),
                 layout::px(look.inset_left.value_or(kCellPadding), z),
                 layout::px(look.inset_right.value_or(kCellPadding), z),
                 ruled,
                 layout::px(look.indent.value_or(0.0f), z),
                 layout::px(ruled ? look.rule_foot.value_or(rule) : 0.0f, z),
                 layout::px(rule, z)};
    out.own_tops = look.own_tops;
    return out;
}

// The table's look for row r: the line above that row (the table's top line
// over its first) in place of the rule across.
CellLook row_look(const CellLook& pad, const doc::Table& table, std::size_t r, float z) {
    CellLook out = pad;
    out.rule = layout::px(doc::rule_above(table, r), z);
    out.top = pad.top - pad.rule + out.rule;
    return out;
}

// A cell's look: its own margins over the table's, its text below the row's
// largest top margin, as the export and office programs set it.
CellLook cell_look(const CellLook& pad, const doc::Row& row, const doc::Cell& cell, float z) {
    CellLook own = pad;
    own.top = 0.0f;
    for (const doc::Cell& c : row.cells)
        own.top = std::max(own.top, c.inset_top ? layout::px(*c.inset_top, z) + pad.rule : pad.top);
    if (row.cells.empty()) own.top = pad.top;
    if (pad.own_tops) own.top = cell.inset_top ? layout::px(*cell.inset_top, z) + pad.rule : pad.top;
    if (cell.inset_bottom) own.bottom = layout::px(*cell.inset_bottom, z);
    if (cell.inset_left) own.left = layout::px(*cell.inset_left, z);
    if (cell.inset_right) own.right = layout::px(*cell.inset_right, z);
    return own;
}

// The cell's width: its columns' widths, never narrower than its margins.
float cell_width(const std::vector<float>& widths, std::size_t first, std::size_t span, const CellLook& pad) {
    float width = 0.0f;
    for (std::size_t g = first; g < std::min(first + span, widths.size()); ++g) width += widths[g];
    return std::max(width, pad.across() + 1.0f);
}

// The flow style of a cell's text at zoom `z`.
layout::FlowStyle cell_style(float z) {
    layout::FlowStyle style;
    style.zoom = z;
    style.cell = true;
    return style;
}

// Calls `f(cell, look, width)` for each cell of `row` with its own look and the
// px width of the grid columns it spans; grid columns the row skips leave their
// room empty, as when the row is shown.
template <class F>
void each_cell(const doc::Row& row, const std::vector<float>& widths, const CellLook& pad, float z, F&& f) {
    std::size_t k = std::min(row.skip_before, widths.size());
    for (const doc::Cell& cell : row.cells) {
        const CellLook own = cell_look(pad, row, cell, z);
        const std::size_t span = cell.effective_span();
        const float width = cell_width(widths, k, span, own);
        k += span;
        f(cell, own, width);
    }
}

// Whether cell c of row r is merged down over the rows below: its text stands
// over them all and leaves its own row's height alone.
bool runs_down(const doc::Table* table, std::size_t r, std::size_t c) {
    return table && doc::rows_covered(*table, r, c) > 1;
}

// Whether the cell takes no part in its row's height: merged down, or covered by a merge from above.
bool merge_part(const doc::Table* table, std::size_t r, std::size_t c) {
    return runs_down(table, r, c) || (table && doc::covered_by_merge(*table, r, c));
}

// The height a row's cells take when shown, found by laying them out only;
// `table`, the row's (row r), leaves out the cells merged down.
float row_height(text::Context& ui, const doc::Row& row, const std::vector<float>& widths, const CellLook& pad,
                 float z, const doc::Table* table = nullptr, std::size_t r = 0) {
    const layout::FlowStyle style = cell_style(z);
    float tallest = 0.0f;
    each_cell(row, widths, pad, z, [&](const doc::Cell& cell, const CellLook& own, float width) {
        if (merge_part(table, r, static_cast<std::size_t>(&cell - row.cells.data()))) return;
        const auto laid = layout::layout_flow(ui, cell.paragraphs, width - own.across(), style, std::nullopt);
        tallest = std::max(tallest, std::max(laid.galley->rect.Max.y, 1.0f) + own.down());
    });
    return std::max(tallest, layout::px(row.height.value_or(0.0f), z));
}

// The px cell c of row r takes with its margins, as shown.
float cell_need(text::Context& ui, const doc::Table& table, std::size_t r, std::size_t c, const std::vector<float>& widths,
                const CellLook& pad, float z) {
    float need = 0.0f;
    const doc::Row& row = table.rows[r];
    each_cell(row, widths, pad, z, [&](const doc::Cell& cell, const CellLook& own, float width) {
        if (static_cast<std::size_t>(&cell - row.cells.data()) != c) return;
        const auto laid = layout::layout_flow(ui, cell.paragraphs, width - own.across(), cell_style(z), std::nullopt);
        need = std::max(laid.galley->rect.Max.y, 1.0f) + own.down();
    });
    return need;
}

// Row `last`'s height `h` grown by what the cells merged down to it need past
// the rows they cover (`ending`: their rows and cells; `height_of`: the rows'
// heights), as the export and office programs grow a merge's last row.
template <class Height>
float merge_grown(text::Context& ui, const doc::Table& table, std::size_t last,
                  const std::vector<std::pair<std::size_t, std::size_t>>& ending, const std::vector<float>& widths,
                  const CellLook& pad, float z, float h, Height&& height_of) {
    for (const auto& [r, c] : ending) {
        float above = 0.0f;
        for (std::size_t k = r; k < last; ++k) above += height_of(k);
        h = std::max(h, cell_need(ui, table, r, c, widths, row_look(pad, table, r, z), z) - above);
    }
    return h;
}

// The px of a table's first line with its cell's margins, the tallest of its
// first row's cells: what a paragraph kept with the table moves along with.
float first_line_of(text::Context& ui, const doc::Table& table, float content_width, float z) {
    if (table.rows.empty()) return 0.0f;
    const float reference = std::max(content_width / layout::px(1.0f, z), 1.0f);
    std::vector<float> widths;
    for (float w : table.laid_widths(reference)) widths.push_back(std::isfinite(w) ? layout::px(w, z) : 0.0f);
    const layout::FlowStyle style = cell_style(z);
    float tallest = 0.0f;
    const CellLook pad = look_of(table, z);
    each_cell(table.rows.front(), widths, pad, z, [&](const doc::Cell& cell, const CellLook& own, float width) {
        if (cell.paragraphs.empty()) return;
        const std::vector<Paragraph> lead{cell.paragraphs.front()};
        const auto laid = layout::layout_flow(ui, lead, width - own.across(), style, std::nullopt);
        if (!laid.galley->rows.empty()) tallest = std::max(tallest, laid.galley->rows.front().height() + own.down());
    });
    return tallest;
}

// How far below its row's top margin a cell's text stands in a row `h` tall, as
// its alignment asks.
float align_shift(text::Context& ui, const doc::Cell& cell, float width, const CellLook& pad, float h, float z) {
    if (cell.align == doc::CellAlign::top) return 0.0f;
    const auto laid = layout::layout_flow(ui, cell.paragraphs, width - pad.across(), cell_style(z), std::nullopt);
    const float room = h - pad.down() - std::max(laid.galley->rect.Max.y, 1.0f);
    if (room <= 0.0f) return 0.0f;
    return cell.align == doc::CellAlign::center ? room / 2.0f : room;
}

// The footnotes a row's cells refer to, in reading order (a nested table's
// among them), and the room they take.
std::pair<std::vector<std::size_t>, float> row_notes(const doc::Row& row, const std::vector<float>* heights) {
    std::pair<std::vector<std::size_t>, float> out{{}, 0.0f};
    for (const doc::Cell& cell : row.cells)
        for (const Paragraph& p : cell.paragraphs)
            for (const doc::Run& run : p.runs) layout::run_notes(run, out.first);
    if (heights)
        for (std::size_t note : out.first)
            if (note < heights->size()) out.second += (*heights)[note];
    return out;
}

bool holds_picture(const doc::Block& block) {
    const auto* p = std::get_if<Paragraph>(&block);
    return p && std::ranges::any_of(p->runs, [](const doc::Run& r) { return r.image.has_value(); });
}

}  // namespace

bool RichEditor::wants_turn(std::size_t block, std::optional<std::size_t> row) const {
    auto at = [&](const StoryId& s) {
        if (const auto* f = std::get_if<StoryId::Flow>(&s.kind)) return f->block == block;
        const auto* c = std::get_if<StoryId::Cell>(&s.kind);
        return c && c->block == block && (!row || c->row == *row);
    };
    return (focus && at(*focus)) || (select_request && at(select_request->story)) ||
           (reveal_request && at(reveal_request->first)) || column_drag.has_value();
}

std::vector<std::size_t> RichEditor::turn_blocks() const {
    std::vector<std::size_t> out;
    for (const std::optional<StoryId>& s : {focus, select_request ? std::optional(select_request->story) : std::nullopt,
                                            reveal_request ? std::optional(reveal_request->first) : std::nullopt}) {
        if (!s) continue;
        if (const auto* f = std::get_if<StoryId::Flow>(&s->kind)) out.push_back(f->block);
        else if (const auto* c = std::get_if<StoryId::Cell>(&s->kind)) out.push_back(c->block);
    }
    return out;
}

BodyKey RichEditor::body_key(text::Context& ui, const page::PageGrid& grid,
                             const std::vector<float>& note_heights) const {
    return BodyKey{revision,           block_stamp(document.blocks), ui.galleys().generation(),
                   grid,               note_heights,                 search_state.hits,
                   search_state.current, header_footer_page,         editable};
}

layout::Pager RichEditor::body(text::Context& ui, ImVec2 origin, const page::PageGrid& grid,
                               std::shared_ptr<const std::vector<float>> note_heights) {
    layout::Pager pager = layout::Pager::start(grid);
    const std::uint64_t revision_before = revision;
    const std::uint64_t invalidations_before = body_cache.invalidations();
    BodyKey key = body_key(ui, grid, *note_heights);
    frame.note_heights = note_heights;

    // Segments wholly on pages out of view keep last frame's place and are not shown.
    const std::vector<edit::Segment>* kept_segments = body_cache.segments(key);
    bool reuse = kept_segments != nullptr && !column_drag;
    // A command that changed paragraphs where they stand, bringing in no picture, left them as they were.
    const bool standing = !kept_segments && segments_kept_ && segments_kept_->second == revision &&
                          body_cache.made_at(segments_kept_->first, key.stamp);
    segments_kept_.reset();
    if (!kept_segments && !standing) ++body_scans;
    std::vector<edit::Segment> segments =
        kept_segments || standing ? body_cache.take_segments() : edit::segments(document.blocks);
    std::vector<std::pair<PagerMark, PagerMark>> marks;
    std::size_t view_first = 0, view_end = 0;
    std::vector<std::size_t> turns;
    if (reuse) {
        marks = body_cache.take_marks();
        const ImRect clip(ImGui::GetWindowDrawList()->GetClipRectMin(), ImGui::GetWindowDrawList()->GetClipRectMax());
        // The pages stand where the frame that made the marks put them.
        page::PageGrid seen = grid;
        seen.spans = body_cache.spans();
        const std::vector<std::size_t> visible = page::visible_pages(seen, origin, clip, frame.page_count);
        if (grid.web) {
            const float top = origin.y + grid.content_origin(0).y;
            std::tie(view_first, view_end) =
                meeting(marks, {0, clip.Min.y - top}, {0, clip.Max.y - top});
        } else if (!visible.empty()) {
            const auto [low, high] = std::ranges::minmax(visible);
            std::tie(view_first, view_end) = meeting(marks, {low, -kUnbounded}, {high, kUnbounded});
        }
        for (std::size_t b : turn_blocks()) {
            auto after = std::ranges::upper_bound(segments, b, {}, [](const edit::Segment& g) {
                return g.flow() ? g.flow()->start : g.block()->index;
            });
            if (after != segments.begin()) turns.push_back(static_cast<std::size_t>(after - segments.begin()) - 1);
        }
        std::ranges::sort(turns);
    }
    // The next segment to show from `i` on: in view or holding a story that wants its turn.
    auto next_shown = [&](std::size_t i) {
        std::size_t next = i < view_end ? std::max(i, view_first) : segments.size();
        if (view_first >= view_end) next = segments.size();
        for (std::size_t t : turns)
            if (t >= i) {
                next = std::min(next, t);
                break;
            }
        return next;
    };

    bool skipped = false;
    std::ptrdiff_t offset = 0;
    // The section breaks frame_grid found are those of the blocks as they stand at the frame's start.
    const bool closes_known = closed_at_ == std::pair{revision_before, key.stamp};
    // The segments whose flows changed their paragraph count: the first, and how many.
    std::size_t moved_at = 0, moved = 0;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (reuse) {
            const std::size_t next = next_shown(i);
            if (next != i) {
                skipped = true;
                i = next - 1;
                continue;
            }
            if (std::exchange(skipped, false)) body_cache.restore(pager, marks[i].first);
        }
        const edit::Segment& segment = segments[i];
        const PagerMark from = mark_of(pager);
        if (const edit::Segment::Flow* flow = segment.flow()) {
            const auto start = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(flow->start) + offset);
            const auto end = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(flow->end) + offset);
            const std::size_t kept = flow_step(ui, start, end, pager, origin, note_heights);
            // The first flow that grew or shrank moves what was measured of the blocks after it along with them.
            if (kept != end - start && moved == 0)
                move_measures(end, static_cast<std::ptrdiff_t>(kept) - static_cast<std::ptrdiff_t>(end - start),
                              revision_before);
            if (kept != end - start && moved++ == 0) moved_at = i;
            offset += static_cast<std::ptrdiff_t>(kept) - static_cast<std::ptrdiff_t>(end - start);
        } else {
            const auto b = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(segment.block()->index) + offset);
            block_step(ui, b, pager, origin);
        }
        const std::pair<PagerMark, PagerMark> made{from, mark_of(pager)};
        // Past a segment that moved, the rest is laid out again.
        if (reuse && marks[i] != made) reuse = false;
        if (i < marks.size()) marks[i] = made;
        else marks.push_back(made);
    }
    if (skipped) body_cache.restore(pager, marks.back().second);
    if (revision != revision_before || offset != 0) {
        // Memos not shown this frame are stale; one its own typing kept has moved on with it.
        std::erase_if(flow_memos, [&](const auto& m) {
            return m.second.key.revision != revision_before && m.second.key.revision != revision;
        });
        key.revision = revision;
        key.stamp = block_stamp(document.blocks);
        // Typing in one flow makes no segment and ends none: counting them again reads every
        // block. A line split or joined there moves the later ones along.
        const bool stand = revision == revision_before + 1 && segments_stand_at_ == revision && moved <= 1;
        if (!stand) {
            ++body_scans;
            segments = edit::segments(document.blocks);
        } else if (offset != 0) {
            const auto moved_by = [&](std::size_t& b) {
                b = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(b) + offset);
            };
            for (std::size_t j = moved_at; j < segments.size(); ++j) {
                if (auto* f = std::get_if<edit::Segment::Flow>(&segments[j].kind)) {
                    if (j > moved_at) moved_by(f->start);
                    moved_by(f->end);
                } else {
                    moved_by(std::get<edit::Segment::Block>(segments[j].kind).index);
                }
            }
        }
        // Nor does it add or remove a section break: those past it only move along.
        if (stand && closes_known) {
            if (offset != 0) {
                const std::size_t flow_start = segments[moved_at].flow()->start;
                for (std::size_t& b : closing_blocks_)
                    if (b > flow_start) b = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(b) + offset);
            }
            closed_at_ = {revision, key.stamp};
        }
    }
    segments_stand_at_.reset();
    // Marks laid out with a height measured anew this frame would hold the old
    // height for the segments the next frame skips.
    if (segments.size() == marks.size() && body_cache.invalidations() == invalidations_before)
        body_cache.store(std::move(key), std::move(segments), std::move(marks), pager.notes, pager.grid.spans,
                         pager.grid.blanks);
    else body_cache.invalidate();
    return pager;
}

void RichEditor::move_measures(std::size_t from, std::ptrdiff_t by, std::uint64_t laid_at) {
    const auto moved = [&](std::size_t b) {
        return b < from ? b : static_cast<std::size_t>(static_cast<std::ptrdiff_t>(b) + by);
    };
    const auto move_keys = [&](auto& map, auto key_of) {
        std::remove_reference_t<decltype(map)> out;
        out.reserve(map.size());
        for (auto& [key, value] : map) out.emplace(key_of(key), std::move(value));
        map = std::move(out);
    };
    const auto by_block = [&](std::size_t b) { return moved(b); };
    const auto by_row = [&](const std::pair<std::size_t, std::size_t>& at) { return std::pair{moved(at.first), at.second}; };
    move_keys(frame.block_heights, by_block);
    move_keys(frame.row_heights, by_row);
    move_keys(frame.row_sources, by_row);
    move_keys(frame.split_notes, by_row);
    move_keys(frame.row_places, by_row);
    // A later flow's paragraphs are those it was laid out from when the only edit since is this one.
    const bool only_edit = revision == laid_at + 1;
    std::unordered_map<std::size_t, FlowMemoEntry> memos;
    memos.reserve(flow_memos.size());
    for (auto& [start, entry] : flow_memos) {
        if (start >= from) {
            const bool laid = entry.key.revision == laid_at && entry.key.end > start;
            entry.key.end = moved(entry.key.end);
            if (only_edit && laid)
                entry.changed = FlowMemoEntry::Changed{laid_at, revision, {entry.key.end - moved(start), 0, true}};
        }
        memos.emplace(moved(start), std::move(entry));
    }
    flow_memos = std::move(memos);
}

void RichEditor::block_step(text::Context& ui, std::size_t b, layout::Pager& pager, ImVec2 origin) {
    const page::PageGrid& grid = pager.grid;
    const float z = grid.zoom;
    if (b >= document.blocks.size()) return;
    const doc::Block& block = document.blocks[b];
    if (holds_picture(block)) {
        // Its own spaces around it, as the export and LibreOffice set it, not the canvas's gap.
        const doc::ParagraphFormat& format = std::get<Paragraph>(block).format;
        namespace metrics = kavrin_core::document::metrics;
        if (pager.used > 0.0f) pager.used = std::min(pager.used + layout::px(metrics::space_before(format), z), pager.limit);
        picture_step(ui, b, pager, origin);
        if (pager.used > 0.0f) pager.used = std::min(pager.used + layout::px(metrics::space_after(format), z), pager.limit);
        return;
    } else if (std::holds_alternative<doc::Table>(block)) {
        table_step(ui, b, pager, origin);
    } else if (const auto* br = std::get_if<doc::PageBreak>(&block)) {
        // The empty paragraph this editor added for the caret is none of the file's.
        std::span<const doc::Block> blocks = document.blocks;
        if (added_tail_ && blocks.size() >= 2 && std::get_if<Paragraph>(&blocks.back()) &&
            std::get<Paragraph>(blocks.back()) == Paragraph{})
            blocks = blocks.first(blocks.size() - 1);
        if (!grid.web) {
            if (!doc::break_opens_no_page(blocks, b, document.format)) {
                if (br->closes) {
                    const std::size_t next = pager.section + 1;
                    if (next < grid.sections.size() &&
                        doc::page::needs_blank_before(pager.page + 2, grid.sections[next])) {
                        pager.next_page();
                        pager.grid.blanks.push_back(pager.page);
                    }
                    pager.next_section();
                } else {
                    pager.next_page();
                }
                pager.broken = true;
            }
        } else {
            const ImVec2 at = pager.place(24.0f * z);
            const float y = origin.y + at.y + 12.0f * z;
            const float left = origin.x + at.x;
            const float right = left + grid.content_width();
            ImDrawList* list = ImGui::GetWindowDrawList();
            for (float x = left; x < right; x += 12.0f)
                list->AddLine(ImVec2(x, y), ImVec2(std::min(x + 6.0f, right), y), kLine, 1.0f);
        }
    } else if (std::holds_alternative<doc::Rule>(block)) {
        const ImVec2 at = pager.place(16.0f * z);
        const float y = origin.y + at.y + 8.0f * z;
        ImGui::GetWindowDrawList()->AddLine(ImVec2(origin.x + at.x, y),
                                            ImVec2(origin.x + at.x + grid.content_width(pager.page), y), kLine, z);
    } else if (const auto* native = std::get_if<doc::Native>(&block)) {
        // A kept object with nothing of its own to show (a bookmark end after a table) takes no room.
        if (kavrin_core::document::unicode::trim_white_space(native->text).empty()) {
            measured(frame.block_heights, b, 0.0f, ui, body_cache);
            return;
        }
        native_step(ui, b, pager, origin);
    }
    // A table leaves no room of its own below it: the next paragraph's space before is the gap, as in the file.
    if (std::holds_alternative<doc::Table>(block)) return;
    if (pager.used > 0.0f) pager.used = std::min(pager.used + kBlockGap * z, pager.limit);
}

std::size_t RichEditor::flow_step(text::Context& ui, std::size_t start, std::size_t end, layout::Pager& pager,
                                  ImVec2 origin, const std::shared_ptr<const std::vector<float>>& note_heights) {
    // The paragraphs leave the document only when the frame needs them (an edit, a new
    // layout, the text): a frame of a long flow without either moves none. They go into the
    // room of the last list taken, not a new one each time. Each is moved, not swapped for a
    // new empty one: the places left are filled again before anything reads them. The room
    // keeps the emptied paragraphs of the last frame, moved over rather than made again.
    // `count`: the places the flow holds now (an edit where it stands may have added or dropped some).
    const auto take = [this, start](std::size_t count) {
        std::vector<Paragraph> taken = std::exchange(flow_room_, {});
        taken.reserve(count);
        std::size_t n = 0;
        for (std::size_t b = start; b < start + count && b < document.blocks.size(); ++b)
            if (auto* p = std::get_if<Paragraph>(&document.blocks[b])) {
                if (n < taken.size()) taken[n] = std::move(*p);
                else taken.push_back(std::move(*p));
                ++n;
            }
        taken.resize(n);
        paragraphs_taken += n;
        return taken;
    };
    const StoryId story{StoryId::Flow{start}};
    const page::PageGrid& grid = pager.grid;
    // A flow never crosses a section's end: it wraps at the width of the page it starts on.
    const float width = grid.content_width(pager.page);
    story::StoryInput input = story_input(ui, story, width, grid.zoom);
    input.style.note_heights = note_heights;
    input.interactive = grid.column_count() == 1 && !header_footer_page;
    layout::Pager copy = pager;
    copy.origin = pager.cursor();
    // A last paragraph kept with the next goes to the next page with the table after it.
    if (end > start && end < document.blocks.size())
        if (const auto* table = std::get_if<doc::Table>(&document.blocks[end]))
            if (const auto* last = std::get_if<Paragraph>(&document.blocks[end - 1]);
                last && last->format.resolved->keep_next)
                copy.then = first_line_of(ui, *table, width, grid.zoom);
    input.pager = copy;
    input.fields = page_fields(copy.grid, origin);
    FlowKey key{revision,   block_stamp(document.blocks), ui.galleys().generation(), end,
                grid,       mark_of(copy),                note_heights,              input.style.highlights,
                input.interactive, copy.then};
    FlowMemoEntry& memo = flow_memos[start];
    // Only the one change since the last layout, and the flow kept its length.
    if (const auto changed = std::exchange(memo.changed, std::nullopt);
        changed && changed->to == revision && memo.key.revision == changed->from && memo.key.end == end)
        input.kept = changed->kept;
    memo.memo->reusable = memo.memo->reusable && memo.key == key;
    memo.key = std::move(key);
    input.memo = memo.memo;
    input.source = take;
    input.count = end - start;
    if (end <= document.blocks.size()) {
        input.blocks = &document.blocks;
        input.first = start;
    }

    story::StoryOutput out;
    const std::uint64_t revision_before = revision;
    {
        ImGui::PushID(static_cast<int>(start));
        Area area(ImVec2(origin.x + copy.origin.x, origin.y + copy.origin.y), width);
        out = story::show_story(ui, {}, input);
        ImGui::PopID();
    }
    // A copy, a paint, a menu or a selection read the story as a list: edited in place, it leaves
    // the document edits and all, as any other frame's that needs it.
    if (out.in_place && (copy_selection || painter || out.response.secondary_clicked || !out.cursor ||
                         out.cursor->first != out.cursor->second)) {
        out.paragraphs = take(out.count);
        out.taken = true;
        out.in_place = false;
        out.retaken = true;
    }
    // A caret moved inside one paragraph reads its style where the paragraph stands.
    if (!out.taken && !out.in_place && turn_needs_paragraphs(story, out) && !caret_style_in_place(out, start, end)) {
        out.paragraphs = take(out.count);
        out.taken = true;
    }
    // The places the flow's paragraphs left in the document: as many as edits where they stood left.
    const std::size_t places = out.count;
    finish_story(ui, story, out);
    if (out.pager) {
        // A kept layout holds the footnote places before the flow as they were when it was made
        // (its key counts them only): those given now come first.
        std::vector<std::pair<std::size_t, std::size_t>>& notes = out.pager->notes;
        if (notes.size() >= copy.notes.size() && !std::equal(copy.notes.begin(), copy.notes.end(), notes.begin()))
            std::copy(copy.notes.begin(), copy.notes.end(), notes.begin());
        pager = std::move(*out.pager);
        pager.then = 0.0f;
    }
    // Not taken, nothing was edited and the paragraphs never left their places.
    if (!out.taken && !out.in_place) return end - start;
    std::vector<Paragraph> kept = commit_story(story, out);
    // Typing moved the revision on, and nothing else did: the memo already
    // holds the layout of the paragraphs going back, so the next frame keeps it.
    const bool own_edit = out.edited() && revision == revision_before + 1 && (out.in_place || !kept.empty());
    if (kept.empty()) kept.emplace_back();
    std::size_t count = out.in_place ? out.count : kept.size();
    if (out.in_place) {
        // Edited where they stand: nothing goes back.
    } else if (kept.size() == places) {
        // The usual frame: put the paragraphs back in place, nothing after them moves.
        for (std::size_t k = 0; k < kept.size(); ++k) document.blocks[start + k] = std::move(kept[k]);
        // Only a short flow keeps its room: a long one's would hold an emptied paragraph
        // for each of its own between the rare frames that take them (typing edits in place).
        if (kept.size() <= kKeptFlowRoom) flow_room_ = std::move(kept);
    } else {
        const auto first = document.blocks.begin() + static_cast<std::ptrdiff_t>(start);
        document.blocks.erase(first, first + static_cast<std::ptrdiff_t>(places));
        std::vector<doc::Block> back;
        back.reserve(kept.size());
        for (Paragraph& p : kept) back.emplace_back(std::move(p));
        document.blocks.insert(document.blocks.begin() + static_cast<std::ptrdiff_t>(start),
                               std::make_move_iterator(back.begin()), std::make_move_iterator(back.end()));
    }
    if (own_edit) {
        // Only the paragraphs the typing touched are counted again.
        const layout::Unchanged kept_ends = out.journal.unchanged(count);
        if (kept_ends.head + kept_ends.tail <= std::min(count, end - start))
            recount(start + kept_ends.head, end - start - kept_ends.head - kept_ends.tail,
                    count - kept_ends.head - kept_ends.tail, revision_before);
        // A picture the edit brought in makes a segment of its own.
        bool pictures = false;
        if (kept_ends.head + kept_ends.tail <= std::min(count, end - start))
            for (std::size_t b = start + kept_ends.head; !pictures && b < start + count - kept_ends.tail; ++b) {
                const auto* p = std::get_if<Paragraph>(&document.blocks[b]);
                pictures = !p || edit::has_image(*p);
            }
        else pictures = true;
        if (!pictures) segments_stand_at_ = revision;
        memo.key.revision = revision;
        memo.key.stamp = block_stamp(document.blocks);
        memo.key.end = start + count;
        memo.memo->reusable = true;
    }
    return count;
}

void RichEditor::native_step(text::Context& ui, std::size_t b, layout::Pager& pager, ImVec2 origin) {
    const float z = pager.grid.zoom;
    const float width = pager.grid.content_width(pager.page);
    auto known = frame.block_heights.find(b);
    const float height = known == frame.block_heights.end() ? 24.0f * z : known->second;
    const ImVec2 at = pager.place(height);
    const ImVec2 top(origin.x + at.x, origin.y + at.y);

    const auto& native = std::get<doc::Native>(document.blocks[b]);
    ImGui::PushID("raw");
    ImGui::PushID(static_cast<int>(b));
    Area area(top, width);
    text::TextFormat icon;
    icon.family = text::kIcons;
    icon.color = kRawText;
    const ImVec2 glyph = text::measure(ui, kLockGlyph, icon);
    text::TextFormat label;
    label.italic = true;
    label.color = kRawText;
    const float gap = text::measure(ui, "  ", label).x;
    ImGui::SetCursorScreenPos(top);
    text::label(ui, kLockGlyph, icon);
    ImGui::SetCursorScreenPos(ImVec2(top.x + glyph.x + gap, top.y));
    const text::Response r = text::label(ui, native.text, label, std::max(width - glyph.x - gap, 1.0f));
    ImGui::PopID();
    ImGui::PopID();
    measured(frame.block_heights, b, std::max(glyph.y, r.rect.GetHeight()), ui, body_cache);
}

void RichEditor::table_step(text::Context& ui, std::size_t b, layout::Pager& pager, ImVec2 origin) {
    const page::PageGrid& grid = pager.grid;
    const float z = grid.zoom;
    const doc::page::PageSetup& setup = grid.setup_of(pager.page);
    const float reference = std::max(setup.width - setup.margins.left - setup.margins.right, 36.0f);
    const std::vector<float> widths_pt = std::get<doc::Table>(document.blocks[b]).laid_widths(reference);
    const float scale = grid.content_width(pager.page) / std::max(reference, 1.0f);
    std::vector<float> widths;
    widths.reserve(widths_pt.size());
    for (float w : widths_pt) widths.push_back(std::isfinite(w) ? w * scale : 0.0f);
    const std::size_t n = widths.size();
    const CellLook pad = look_of(std::get<doc::Table>(document.blocks[b]), z);
    ImDrawList* list = ImGui::GetWindowDrawList();

    const ImRect clip(list->GetClipRectMin(), list->GetClipRectMax());
    const std::uint64_t fonts = ui.galleys().generation();
    const std::size_t rows = std::get<doc::Table>(document.blocks[b]).rows.size();
    auto estimate_of = [&](std::size_t r) {
        auto known = frame.row_heights.find({b, r});
        return known == frame.row_heights.end() ? 26.666668f * z : known->second;
    };
    // The leading heading rows come again on top of each page the table runs
    // onto, unless they would take half a page.
    std::size_t heads = 0;
    float heads_height = 0.0f;
    {
        const auto& table = std::get<doc::Table>(document.blocks[b]);
        while (heads < rows && table.rows[heads].header) heads_height += estimate_of(heads++);
        if (heads == rows || grid.web || heads_height > pager.limit / 2.0f) heads = 0;
    }
    // The cells merged down, by the row each ends at, and the rows each covers.
    std::vector<std::vector<std::pair<std::size_t, std::size_t>>> ending;
    std::map<std::pair<std::size_t, std::size_t>, std::size_t> covering;
    const bool merges = doc::has_merges(std::get<doc::Table>(document.blocks[b]));
    if (merges) {
        ending.resize(rows);
        const auto& table = std::get<doc::Table>(document.blocks[b]);
        for (std::size_t r = 0; r < rows; ++r)
            for (std::size_t c = 0; c < table.rows[r].cells.size(); ++c)
                if (const std::size_t m = doc::rows_covered(table, r, c); m > 1) {
                    ending[r + m - 1].emplace_back(r, c);
                    covering[{r, c}] = m;
                }
    }
    const auto grown = [&](std::size_t r, float h) {
        if (r >= ending.size() || ending[r].empty()) return h;
        return merge_grown(ui, std::get<doc::Table>(document.blocks[b]), r, ending[r], widths, pad, z, h, estimate_of);
    };
    // The px a cell merged down spans: the rows it covers.
    const auto spanned = [&](std::size_t r, std::size_t c, float own) {
        const auto it = covering.find({r, c});
        if (it == covering.end()) return own;
        float h = own;
        for (std::size_t k = r + 1; k < r + it->second; ++k) h += estimate_of(k);
        return h;
    };
    // Where row r stands, kept for the merges over it; whether it stood there last frame too.
    const auto keep_place = [&](std::size_t r, const FrameInfo::RowPlace& at) {
        if (!merges) return true;
        FrameInfo::RowPlace& kept = frame.row_places[{b, r}];
        if (kept == at) return true;
        kept = at;
        ui.request_repaint();
        return false;
    };
    // A merge starting at row r whose rows stood on more than one page last frame: its
    // pages, its top on the first and each page's foot of its rows there.
    struct Split {
        std::size_t first = 0, final = 0;
        float top = 0.0f;
        std::vector<float> bottoms;  // by page from the first; below 0: the whole page
    };
    // Where the merges split over pages ended this frame, by their last row: (page, px from its text's top).
    std::map<std::size_t, std::pair<std::size_t, float>> merge_ends;
    const auto split_of = [&](std::size_t r, std::size_t c) -> std::optional<Split> {
        const auto it = covering.find({r, c});
        if (it == covering.end() || grid.web || grid.column_count() != 1) return std::nullopt;
        std::vector<FrameInfo::RowPlace> at;
        for (std::size_t k = r; k < r + it->second; ++k) {
            const auto p = frame.row_places.find({b, k});
            if (p == frame.row_places.end() || (!at.empty() && p->second.page < at.back().end_page)) return std::nullopt;
            at.push_back(p->second);
        }
        if (at.back().end_page <= at.front().page || at.back().end_page - at.front().page > rows) return std::nullopt;
        Split out{at.front().page, at.back().end_page, at.front().top,
                  std::vector<float>(at.back().end_page - at.front().page + 1, 0.0f)};
        for (const FrameInfo::RowPlace& a : at) {
            // A row going on over a page's end fills that page.
            for (std::size_t q = a.page; q < a.end_page; ++q) out.bottoms[q - out.first] = -1.0f;
            float& foot = out.bottoms[a.end_page - out.first];
            if (foot >= 0.0f) foot = std::max(foot, a.bottom);
        }
        return out;
    };
    for (std::size_t r = 0; r < rows; ++r) {
        auto known = frame.row_heights.find({b, r});
        const float estimate = estimate_of(r);
        // The rule below the row (the next row's, or the table's foot) stays on the page with it.
        const float under =
            r + 1 < rows ? layout::px(doc::rule_above(std::get<doc::Table>(document.blocks[b]), r + 1), z) : pad.foot;
        const CellLook row_pad = row_look(pad, std::get<doc::Table>(document.blocks[b]), r, z);
        const float tail = std::min(layout::px(pdf_export::row_tail(std::get<doc::Table>(document.blocks[b]).rows[r]), z),
                                    estimate) - under;
        const bool headed = heads > 0 && r >= heads;
        // The row's footnotes go to the foot of the page it stands on, as a body line's do.
        const auto [notes, notes_height] =
            row_notes(std::get<doc::Table>(document.blocks[b]).rows[r], frame.note_heights.get());
        const float room = std::max(pager.limit - pager.reserved - pager.used, 0.0f);
        // A row that does not fit the room left runs on over the page's end, unless it may not break.
        const bool overflows = pager.used > 0.0f && estimate - tail + notes_height > room &&
                               std::get<doc::Table>(document.blocks[b]).rows[r].may_break();
        if (!grid.web && (estimate - tail > pager.limit - (headed ? heads_height : 0.0f) || overflows)) {
            // A merge ending here keeps the row's height at least what it needs past the rows above.
            const auto end = merge_ends.find(r);
            const FrameInfo::RowPlace at =
                split_row(ui, b, r, widths, headed ? heads : 0, headed ? heads_height : 0.0f, under, pager, origin,
                          grown(r, 0.0f), end == merge_ends.end() ? std::nullopt : std::optional(end->second));
            keep_place(r, at);
            continue;
        }
        if (pager.used > 0.0f && estimate - tail + notes_height > room) {
            pager.next_page();
            if (headed) repeat_heads(ui, b, heads, widths, pager, origin);
        }
        const ImVec2 at = pager.place(estimate, tail);
        // Merges over rows that moved since last frame are shown in one piece until the rows settle.
        const bool settled = keep_place(r, {pager.page, pager.used - estimate, pager.page, pager.used});
        pager.reserved += notes_height;
        for (std::size_t note : notes) pager.notes.emplace_back(pager.page, note);
        const ImVec2 row_top(origin.x + at.x + pad.indent, origin.y + at.y);
        // A merge starting in the row shows its text over the rows it covers, on each page they stand on.
        float reach = estimate;
        for (auto it = covering.lower_bound({r, 0}); it != covering.end() && it->first.first == r; ++it) {
            const auto split = settled ? split_of(r, it->first.second) : std::nullopt;
            reach = std::max(reach, split ? grid.content_origin(split->final).y + std::max(split->bottoms.back(), 0.0f) -
                                                grid.content_origin(split->first).y - split->top
                                          : spanned(r, it->first.second, estimate));
        }
        const ImRect row_rect(row_top, ImVec2(row_top.x + grid.content_width(pager.page), row_top.y + reach));
        if (!row_rect.Overlaps(clip) && !wants_turn(b, r)) {
            // Out of view: nothing drawn; a row whose kept height is not its own is measured by layout alone.
            const auto& row = std::get<doc::Table>(document.blocks[b]).rows[r];
            // A merge's last row depends on the rows above it: measured each time.
            if (known == frame.row_heights.end() || !frame.row_measured_from({b, r}, row, widths, fonts, z) ||
                (r < ending.size() && !ending[r].empty())) {
                const auto* table = merges ? &std::get<doc::Table>(document.blocks[b]) : nullptr;
                const float h = grown(r, std::max(row_height(ui, row, widths, row_pad, z, table, r), 13.333334f * z));
                measured(frame.row_heights, {b, r}, h, ui, body_cache);
                frame.row_measured({b, r}, row, widths, fonts, z);
            }
            continue;
        }
        // A cell's frame: whole (over `height` px, its row's when 0); or its sides only, a merge's part
        // below its first row (with its foot at its last); or a merge's first part, open below.
        enum class Edge { whole, sides, foot, head };
        std::vector<std::tuple<float, float, float, Edge>> edges;  // (left, width, height, kind) per cell
        float tallest = 0.0f;
        // Grid columns the row skips leave their room empty.
        std::size_t k = std::min(std::get<doc::Table>(document.blocks[b]).rows[r].skip_before, n);
        float left = row_top.x;
        for (std::size_t g = 0; g < k; ++g) left += widths[g];
        const std::size_t cells = std::get<doc::Table>(document.blocks[b]).rows[r].cells.size();
        for (std::size_t c = 0; c < cells; ++c) {
            auto* table = std::get_if<doc::Table>(&document.blocks[b]);
            if (!table || r >= table->rows.size() || c >= table->rows[r].cells.size()) break;
            const std::size_t span = table->rows[r].cells[c].effective_span();
            const CellLook own = cell_look(row_pad, table->rows[r], table->rows[r].cells[c], z);
            const float width = cell_width(widths, k, span, own);
            k += span;
            // A cell going on with a merge above shows none of its own: the merge's text stands there.
            if (merges && doc::covered_by_merge(*table, r, c)) {
                const std::size_t g = table->rows[r].column_of(c);
                const auto below = r + 1 < rows ? table->rows[r + 1].cell_at(g) : std::nullopt;
                const bool foot = !below || !doc::covered_by_merge(*table, r + 1, *below);
                edges.emplace_back(left, width, estimate, foot ? Edge::foot : Edge::sides);
                left += width;
                continue;
            }
            const StoryId story{StoryId::Cell{b, r, c}};
            const bool down = merges && runs_down(table, r, c);
            const float span_height = spanned(r, c, estimate);
            // A merge the page's end splits stands at its top, as LibreOffice sets it, and goes on with its rows.
            const auto split = down && settled ? split_of(r, c) : std::nullopt;
            const float shift = split ? 0.0f : align_shift(ui, table->rows[r].cells[c], width, own, span_height, z);
            std::vector<Paragraph> taken = std::exchange(table->rows[r].cells[c].paragraphs, {});
            story::StoryInput input = story_input(ui, story, width - own.across(), z);
            input.interactive = grid.column_count() == 1 && !header_footer_page;
            input.fields = page_fields(grid, origin);
            if (split) {
                // Its lines fill each page down to the foot of its rows there, then go on below
                // the next page's heading rows; placed as if without its top margin.
                layout::Pager cell = pager;
                cell.page = split->first;
                cell.used = split->top;
                cell.origin = ImVec2(grid.content_origin(split->first).x, grid.content_origin(split->first).y + split->top);
                // The foot of the merge's rows on page q, its bottom margin above a whole page's.
                const auto foot = [&](std::size_t q) {
                    const float at = split->bottoms[q - split->first];
                    return at >= 0.0f ? at : pager.limit - (q == split->first ? pager.reserved : grid.kept(q)) - own.bottom;
                };
                cell.reserved = pager.limit - (foot(split->first) - own.top);
                cell.head = headed ? heads_height : 0.0f;
                cell.kept.clear();
                for (std::size_t q = split->first + 1; q < split->final; ++q)
                    cell.kept.emplace_back(q, pager.limit - (foot(q) - own.top) - grid.kept(q));
                cell.broken = split->top <= 0.0f;
                cell.then = 0.0f;
                input.pager = cell;
            }
            story::StoryOutput out;
            {
                ImGui::PushID(static_cast<int>(b));
                ImGui::PushID(static_cast<int>(r));
                ImGui::PushID(static_cast<int>(c));
                Area area(ImVec2(left + own.left, row_top.y + own.top + shift), width - own.across());
                out = story::show_story(ui, std::move(taken), input);
                ImGui::PopID();
                ImGui::PopID();
                ImGui::PopID();
            }
            finish_story(ui, story, out);
            if (split && out.pager) {
                auto& end = merge_ends[r + covering.at({r, c}) - 1];
                end = std::max(end, std::pair{out.pager->page, out.pager->used + own.down()});
            }
            if (!down) tallest = std::max(tallest, out.response.rect.GetHeight() + own.down());
            put_story(story, commit_story(story, out));
            edges.emplace_back(left, width, down && !split ? span_height : 0.0f, split ? Edge::head : Edge::whole);
            left += width;
        }
        const float h = grown(r, std::max({tallest, 13.333334f * z,
                                           layout::px(std::get<doc::Table>(document.blocks[b]).rows[r].height.value_or(0.0f), z)}));
        // A merge's frame spans its rows; the cells it covers draw only their sides.
        for (const auto& [x, w, own_h, kind] : pad.ruled ? edges : decltype(edges){}) {
            if (kind == Edge::whole) {
                list->AddRect(ImVec2(x + 0.5f, row_top.y + 0.5f),
                              ImVec2(x + w - 0.5f, row_top.y + (own_h > 0.0f ? own_h : h) - 0.5f), kLine, 0.0f, 0, 1.0f);
                continue;
            }
            list->AddLine(ImVec2(x + 0.5f, row_top.y), ImVec2(x + 0.5f, row_top.y + h), kLine, 1.0f);
            list->AddLine(ImVec2(x + w - 0.5f, row_top.y), ImVec2(x + w - 0.5f, row_top.y + h), kLine, 1.0f);
            if (kind == Edge::head)
                list->AddLine(ImVec2(x, row_top.y + 0.5f), ImVec2(x + w, row_top.y + 0.5f), kLine, 1.0f);
            if (kind == Edge::foot)
                list->AddLine(ImVec2(x, row_top.y + h - 0.5f), ImVec2(x + w, row_top.y + h - 0.5f), kLine, 1.0f);
        }
        if (editable && n >= 2) {
            float x = row_top.x;
            for (std::size_t g = 0; g + 1 < n; ++g) {
                x += widths[g];
                const ImGuiID handle = ImHashStr("column", 0, ImHashData(&b, sizeof b, ImHashData(&r, sizeof r,
                                                                         ImHashData(&g, sizeof g, id))));
                const ImRect zone(ImVec2(x - 3.0f, row_top.y), ImVec2(x + 3.0f, row_top.y + h));
                const HandleState state = drag_handle(ui, handle, zone);
                if (state.hovered || state.held) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
                const ImVec2 mouse = ImGui::GetIO().MousePos;
                if (state.pressed && ImGui::IsMousePosValid(&mouse)) {
                    record(snapshot_state());
                    column_drag = std::pair{widths[g], mouse.x};
                    handle_press = mouse;
                }
                // A press on the boundary let go where it was is a click: the caret goes to the nearest text.
                if (state.released && handle_press && ImGui::IsMousePosValid(&mouse) &&
                    std::fabs(mouse.x - handle_press->x) < 2.0f && std::fabs(mouse.y - handle_press->y) < 2.0f)
                    frame.click_beside = *handle_press;
                if (state.released) handle_press.reset();
                if (state.held && column_drag && ImGui::IsMousePosValid(&mouse)) {
                    if (auto* table = std::get_if<doc::Table>(&document.blocks[b])) {
                        const float wanted = (column_drag->first + mouse.x - column_drag->second) / scale;
                        table->set_width(g, wanted, reference);
                        ++revision;
                    }
                }
                if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) column_drag.reset();
            }
        }
        measured(frame.row_heights, {b, r}, h, ui, body_cache);
        if (const auto* table = std::get_if<doc::Table>(&document.blocks[b]); table && r < table->rows.size())
            frame.row_measured({b, r}, table->rows[r], widths, fonts, z);
    }
    if (pad.foot > 0.0f && pager.used > 0.0f) pager.used = std::min(pager.used + pad.foot, pager.limit);
}

// A row no page can hold: its cells are laid out over the pages from where the
// row starts, each going on at the top of the next page, so no line lies under
// the page's foot. Drawn whenever its table is, since its rows reach far.
FrameInfo::RowPlace RichEditor::split_row(text::Context& ui, std::size_t b, std::size_t r, const std::vector<float>& widths,
                                          std::size_t heads, float heads_height, float under, layout::Pager& pager,
                                          ImVec2 origin, float least,
                                          std::optional<std::pair<std::size_t, float>> merge_end) {
    const page::PageGrid& grid = pager.grid;
    const float z = grid.zoom;
    const auto* shown = std::get_if<doc::Table>(&document.blocks[b]);
    if (!shown || r >= shown->rows.size()) return {pager.page, pager.used, pager.page, pager.used};
    const CellLook pad = row_look(look_of(*shown, z), *shown, r, z);
    // Too little room for a line and its margins: the row starts on the next page. So
    // does a row with a footnote from a cell after its first, in a cell whole in the
    // room left, as LibreOffice lays it out; a note from a cell that runs on does not.
    bool later_noted = false;
    {
        const doc::Row& row = shown->rows[r];
        const float room = pager.limit - pager.reserved - pager.used;
        const layout::FlowStyle style = cell_style(z);
        std::size_t k = std::min(row.skip_before, widths.size());
        for (std::size_t c = 0; c < row.cells.size() && !later_noted; ++c) {
            const doc::Cell& cell = row.cells[c];
            const std::size_t span = cell.effective_span();
            const std::size_t first = k;
            k += span;
            std::vector<std::size_t> notes;
            for (const Paragraph& p : cell.paragraphs)
                for (const doc::Run& run : p.runs) layout::run_notes(run, notes);
            if (c == 0 || notes.empty()) continue;
            float need = under;
            for (std::size_t note : notes)
                if (frame.note_heights && note < frame.note_heights->size()) need += (*frame.note_heights)[note];
            const CellLook own = cell_look(pad, row, cell, z);
            const auto laid = layout::layout_flow(ui, cell.paragraphs, cell_width(widths, first, span, own) - own.across(),
                                                  style, std::nullopt);
            later_noted = std::max(laid.galley->rect.Max.y, 1.0f) + own.down() + need <= room;
        }
    }
    if ((pager.used > 0.0f && pager.limit - pager.reserved - pager.used < pad.down() + under + 26.666668f * z) ||
        (later_noted && pager.used > heads_height + 0.5f)) {
        pager.next_page();
        repeat_heads(ui, b, heads, widths, pager, origin);
    }
    const std::size_t first_page = pager.page;
    const float first_used = pager.used;
    const ImVec2 first_origin = grid.content_origin(first_page);

    std::vector<std::pair<float, float>> edges;  // (offset from the content's left, width) per cell
    std::vector<std::pair<std::size_t, std::size_t>> cell_notes;  // (page, footnote), cell by cell
    std::vector<std::tuple<std::size_t, std::size_t, float>> placed;  // (cell, page, height)
    const std::vector<float>* note_heights = frame.note_heights.get();
    const auto before_it = frame.split_notes.find({b, r});
    std::size_t last_page = first_page;
    float last_used = 0.0f;
    const std::size_t n = widths.size();
    std::size_t k = std::min(shown->rows[r].skip_before, n);
    float left = pad.indent;
    for (std::size_t g = 0; g < k; ++g) left += widths[g];
    // The largest margins above and below a cell's lines.
    float down = shown->rows[r].cells.empty() ? pad.down() : 0.0f;
    const std::size_t cells = shown->rows[r].cells.size();
    for (std::size_t c = 0; c < cells; ++c) {
        auto* table = std::get_if<doc::Table>(&document.blocks[b]);
        if (!table || r >= table->rows.size() || c >= table->rows[r].cells.size()) break;
        const std::size_t span = table->rows[r].cells[c].effective_span();
        const CellLook own = cell_look(pad, table->rows[r], table->rows[r].cells[c], z);
        const float width = cell_width(widths, k, span, own);
        k += span;
        const StoryId story{StoryId::Cell{b, r, c}};
        std::vector<Paragraph> taken = std::exchange(table->rows[r].cells[c].paragraphs, {});
        story::StoryInput input = story_input(ui, story, width - own.across(), z);
        input.interactive = grid.column_count() == 1 && !header_footer_page;
        input.fields = page_fields(grid, origin);
        // The cell's lines fill each page less its margins above and below:
        // placed as if without them, they all stand one top margin lower.
        if (frame.note_heights) input.style.note_heights = frame.note_heights;
        layout::Pager cell = pager;
        cell.broken = pager.used <= 0.0f;  // a row starting a page keeps its first space before
        cell.used = first_used;
        cell.limit = std::max(pager.limit - own.down() - under, 1.0f);
        down = std::max(down, own.down());
        cell.head = heads_height;
        cell.origin = ImVec2(first_origin.x, first_origin.y + first_used);
        // The other cells' footnotes keep their room on each page this cell's lines reach.
        if (before_it != frame.split_notes.end())
            for (const auto& [other, page, h] : before_it->second) {
                if (other == c) continue;
                cell.kept.emplace_back(page, h);
                if (page == first_page) cell.reserved += h;
            }
        input.pager = cell;
        story::StoryOutput out;
        {
            ImGui::PushID(static_cast<int>(b));
            ImGui::PushID(static_cast<int>(r));
            ImGui::PushID(static_cast<int>(c));
            // Pages side by side take the cell's later lines to the right of its column.
            Area area(ImVec2(origin.x + first_origin.x + left + own.left, origin.y + cell.origin.y + own.top),
                      grid.column_count() > 1 ? kUnbounded : width - own.across());
            out = story::show_story(ui, std::move(taken), input);
            ImGui::PopID();
            ImGui::PopID();
            ImGui::PopID();
        }
        finish_story(ui, story, out);
        if (out.pager) {
            // The footnotes the cell's lines placed, each on the page its line went to.
            if (out.pager->notes.size() > pager.notes.size()) {
                cell_notes.insert(cell_notes.end(), out.pager->notes.begin() + static_cast<std::ptrdiff_t>(pager.notes.size()),
                                  out.pager->notes.end());
                for (std::size_t k = pager.notes.size(); k < out.pager->notes.size(); ++k) {
                    const auto [page, note] = out.pager->notes[k];
                    const float h = note_heights && note < note_heights->size() ? (*note_heights)[note] : 0.0f;
                    if (h > 0.0f) placed.emplace_back(c, page, h);
                }
            }
            if (out.pager->page > last_page) last_used = 0.0f;
            if (out.pager->page >= last_page) {
                last_page = out.pager->page;
                last_used = std::max(last_used, out.pager->used);
            }
        }
        put_story(story, commit_story(story, out));
        edges.emplace_back(left, width);
        left += width;
    }
    last_used = std::min(std::max(last_used, last_page == first_page ? first_used : 0.0f) + down, pager.limit);
    // The merges ending in the row go on past its own cells: the foot of their text ends the row,
    // as the export grows and splits it; laid in one piece this frame, the height they need says where.
    std::pair<std::size_t, float> end{last_page, last_used};
    if (merge_end) {
        end = std::max(end, *merge_end);
    } else if (least > 0.0f && last_page == first_page) {
        const float room = pager.limit - pager.reserved;
        if (first_used + least > room) end = std::max(end, {first_page + 1, heads_height + first_used + least - room});
    }
    last_page = end.first;
    last_used = std::min(end.second, pager.limit);

    // Laid out with last frame's notes: a change is laid out again.
    std::vector<std::tuple<std::size_t, std::size_t, float>>& kept_notes = frame.split_notes[{b, r}];
    if (kept_notes != placed) {
        kept_notes = placed;
        ui.request_repaint();
    }
    // The footnotes' room on a page: those above the row on its first page, and the row's own.
    auto notes_room = [&](std::size_t q) {
        float room = q == first_page ? pager.reserved : grid.kept(q);
        for (const auto& [cell, page, h] : placed)
            if (page == q) room += h;
        return room;
    };
    ImDrawList* list = ImGui::GetWindowDrawList();
    for (std::size_t q = first_page; q <= last_page; ++q) {
        if (q > first_page && heads > 0) {
            layout::Pager above = pager;
            above.page = q;
            above.used = 0.0f;
            above.reserved = 0.0f;
            repeat_heads(ui, b, heads, widths, above, origin);
        }
        const ImVec2 content = grid.content_origin(q);
        const float top = origin.y + content.y + (q == first_page ? first_used : heads_height);
        const float bottom = origin.y + content.y + (q == last_page ? last_used : pager.limit - notes_room(q));
        for (const auto& [x, w] : pad.ruled ? edges : decltype(edges){}) {
            const float x0 = origin.x + content.x + x;
            list->AddRect(ImVec2(x0 + 0.5f, top + 0.5f), ImVec2(x0 + w - 0.5f, bottom - 0.5f), kLine, 0.0f, 0, 1.0f);
        }
    }
    if (last_page != first_page) {
        pager.page = last_page;
        pager.reserved = grid.kept(last_page);
    }
    pager.used = last_used;
    const std::vector<float>* heights = frame.note_heights.get();
    for (const auto& [page, note] : cell_notes) {
        pager.notes.emplace_back(page, note);
        if (page == pager.page && heights && note < heights->size()) pager.reserved += (*heights)[note];
    }
    // The row's own height, as if on one page, decides from the next frame on whether it still goes on.
    if (const auto* table = std::get_if<doc::Table>(&document.blocks[b]); table && r < table->rows.size()) {
        const float h = std::max({row_height(ui, table->rows[r], widths, pad, z, doc::has_merges(*table) ? table : nullptr, r),
                                  13.333334f * z, least});
        measured(frame.row_heights, {b, r}, h, ui, body_cache);
    }
    return {first_page, first_used, last_page, last_used};
}

// The table's heading rows drawn again, read-only, at the pager's place: the
// cells are edited where the rows first stand.
void RichEditor::repeat_heads(text::Context& ui, std::size_t b, std::size_t heads, const std::vector<float>& widths,
                              layout::Pager& pager, ImVec2 origin) {
    const float z = pager.grid.zoom;
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImRect clip(list->GetClipRectMin(), list->GetClipRectMax());
    const auto* shown = std::get_if<doc::Table>(&document.blocks[b]);
    if (!shown) return;
    const doc::Table& table = *shown;
    const CellLook pad = look_of(table, z);
    const layout::FlowStyle style = cell_style(z);
    for (std::size_t r = 0; r < heads && r < table.rows.size(); ++r) {
        auto known = frame.row_heights.find({b, r});
        const float h = known == frame.row_heights.end() ? 26.666668f * z : known->second;
        const ImVec2 at = pager.place(h);
        const ImVec2 top(origin.x + at.x + pad.indent, origin.y + at.y);
        if (!ImRect(top, ImVec2(top.x + pager.grid.content_width(pager.page), top.y + h)).Overlaps(clip)) continue;
        std::size_t k = std::min(table.rows[r].skip_before, widths.size());
        float left = top.x;
        for (std::size_t g = 0; g < k; ++g) left += widths[g];
        for (const doc::Cell& cell : table.rows[r].cells) {
            const CellLook own = cell_look(row_look(pad, table, r, z), table.rows[r], cell, z);
            const float width = cell_width(widths, k, cell.effective_span(), own);
            k += cell.effective_span();
            const auto laid = layout::layout_flow(ui, cell.paragraphs, width - own.across(), style, std::nullopt);
            const float shift = align_shift(ui, cell, width, own, h, z);
            if (laid.galley) text::paint_galley(list, ImVec2(left + own.left, top.y + own.top + shift), *laid.galley, ui);
            if (pad.ruled)
                list->AddRect(ImVec2(left + 0.5f, top.y + 0.5f), ImVec2(left + width - 0.5f, top.y + h - 0.5f), kLine, 0.0f,
                          0, 1.0f);
            left += width;
        }
    }
}

}  // namespace kavrin_desktop::editor::rich
