#include <algorithm>
#include <cstdlib>
#include <ranges>

#include <fmt/format.h>

#include "core/document/rtf/parser.h"

namespace kavrin_core::document::rtf {

namespace {

// The room a cell's line of that style and \brdrw takes in its row, in points,
// as LibreOffice lays it out: a double line three of its width, an embossed
// one two, an inset or outset one two and a little; 0.75 pt where no width is
// given; no room for a thick, triple or wavy line, nor for none.
float line_room(std::string_view style, std::optional<std::int32_t> twips) {
    const float w = static_cast<float>(std::clamp(twips.value_or(15), 0, 1440)) / 20.0f;
    if (style.empty() || style == "brdrnone" || style == "brdrnil" || style == "brdrth" || style == "brdrtriple" ||
        style == "brdrwavy")
        return 0.0f;
    if (style == "brdrdb") return 3.0f * w;
    if (style == "brdremboss" || style == "brdrengrave") return 2.0f * w;
    if (style == "brdrinset" || style == "brdroutset") return 2.0f * w + 0.05f;
    return w;
}

}  // namespace

void TableBuilder::close_side() {
    const float room = line_room(side_.style, side_.width);
    if (side_.which == 't') rule_top_ = room;
    else if (side_.which == 'b') rule_bottom_ = room;
    side_ = {};
}

bool TableBuilder::border_word(std::string_view name, std::optional<std::int32_t> param, std::optional<Rgb> color) {
    // A cell merged with the ones below it, or into the one above: kept with the cell's
    // borders, so that a save merges the same cells (the model holds no merge down).
    if (name == "clvmgf" || name == "clvmrg") {
        borders_ += '\\';
        borders_.append(name);
        in_border_ = false;
        return true;
    }
    if (name.starts_with("clbrdr")) {
        close_side();
        in_border_ = true;
        side_.which = name.size() == 7 ? name.back() : '\0';
    } else if (!in_border_ || !(name.starts_with("brdr") || name == "brsp")) {
        return false;
    } else if (name == "brdrw") {
        side_.width = param;
    } else if (name != "brdrcf" && name != "brdrsh" && name != "brdrframe") {
        side_.style.assign(name);
    }
    if (name == "brdrcf") {
        if (color) borders_ += fmt::format("\\brdrcf#{:02x}{:02x}{:02x}", color->red, color->green, color->blue);
        return true;
    }
    borders_ += '\\';
    borders_.append(name);
    if (param) borders_ += fmt::format("{}", *param);
    return true;
}

void TableBuilder::set_row_height(std::int32_t twips) {
    const std::int64_t size = std::abs(std::int64_t{twips});
    if (size == 0) height_.reset();
    else height_ = std::min(static_cast<float>(size) / 20.0f, 1584.0f);
}

bool TableBuilder::padding_word(std::string_view name, std::int32_t twips) {
    const std::int32_t size = std::clamp(twips, 0, 31680);
    // Whatever unit \clpadf.. names, LibreOffice reads the room in twips.
    if (name == "clpadt") pads_.left = size;
    else if (name == "clpadl") pads_.top = size;
    else if (name == "clpadb") pads_.bottom = size;
    else if (name == "clpadr") pads_.right = size;
    if (name.starts_with("clpad")) return name.size() == 6 || name.starts_with("clpadf");
    if (name != "trgaph" && !name.starts_with("trpadd")) return false;
    // The layout keeps one room for all rows: the first row's.
    if (!rows_.empty()) return true;
    if (name == "trgaph") gap_ = size;
    else if (name == "trpaddl") pad_left_ = size;
    else if (name == "trpaddr") pad_right_ = size;
    else if (name == "trpaddt") pad_top_ = size;
    else if (name == "trpaddb") pad_bottom_ = size;
    return true;
}

void TableBuilder::define_cell(std::int32_t edge) {
    close_side();
    definitions_.push_back(CellDef{edge, merge_pending_, std::move(borders_), align_, pads_, rule_top_, rule_bottom_});
    rule_top_ = rule_bottom_ = 0.0f;
    align_ = CellAlign::top;
    pads_ = CellPads{};
    borders_.clear();
    in_border_ = false;
    merge_pending_ = false;
}

void TableBuilder::end_cell() {
    Cell cell = std::move(cell_);
    cell_ = Cell{{}, 1};
    std::size_t index = next_cell_++;
    if (index < definitions_.size()) {
        const CellDef& def = definitions_[index];
        if (def.merged && !row_.empty()) {
            // Merged into its left neighbour; the merged cell's own text is dropped.
            std::size_t columns = 0;
            for (const Cell& c : row_) columns += c.effective_span();
            if (columns < kMaxRowColumns) row_.back().span = row_.back().effective_span() + 1;
            edges_.back() = def.edge;
            return;
        }
        cell.align = def.align;
        cell.merged_above = def.borders.find("\\clvmrg") != std::string::npos;
        const auto points = [](std::optional<std::int32_t> twips) {
            return twips ? std::optional<float>(static_cast<float>(*twips) / 20.0f) : std::nullopt;
        };
        cell.inset_top = points(def.pads.top);
        cell.inset_left = points(def.pads.left);
        cell.inset_bottom = points(def.pads.bottom);
        cell.inset_right = points(def.pads.right);
        row_rule_top_ = std::max(row_rule_top_, def.rule_top);
        row_rule_bottom_ = std::max(row_rule_bottom_, def.rule_bottom);
        row_.push_back(std::move(cell));
        edges_.push_back(def.edge);
        if (row_.size() > 1) row_borders_ += '|';
        row_borders_ += def.borders;
        any_border_ = any_border_ || !def.borders.empty();
        return;
    }
    row_.push_back(std::move(cell));
    edges_.push_back(std::nullopt);
    if (row_.size() > 1) row_borders_ += '|';
}

void TableBuilder::end_row() {
    next_cell_ = 0;
    if (row_.empty()) return;
    rows_.push_back(Row{std::move(row_)});
    rows_.back().height = height_;
    row_rules_.emplace_back(row_rule_top_, row_rule_bottom_);
    row_rule_top_ = row_rule_bottom_ = 0.0f;
    row_lefts_.push_back(left_);
    row_edges_.push_back(std::move(edges_));
    table_borders_.push_back(std::move(row_borders_));
    row_borders_.clear();
    row_.clear();
    edges_.clear();
}

// Each row adds the widest line where it meets the row above, its cells' tops
// and that row's bottoms, as LibreOffice sets RTF rows; the last row's bottoms
// stand under the table.
void TableBuilder::take_rules(Table& table) {
    const std::vector<std::pair<float, float>> rules = std::move(row_rules_);
    row_rules_.clear();
    set_row_rules(table, rules, true);
}

std::optional<Table> TableBuilder::take() {
    if (!cell_.paragraphs.empty()) {
        row_.push_back(std::move(cell_));
        edges_.push_back(std::nullopt);
        cell_ = Cell{{}, 1};
    }
    end_row();
    if (rows_.empty()) return std::nullopt;
    Table table;
    table.rows = std::move(rows_);
    std::vector<std::vector<std::optional<std::int32_t>>> edges = std::move(row_edges_);
    const std::vector<std::int32_t> lefts = std::move(row_lefts_);
    rows_.clear();
    row_edges_.clear();
    row_lefts_.clear();
    // The cells' borders, a line per row, kept for writing back.
    if (any_border_) {
        std::string kept;
        for (const std::string& row : table_borders_) kept += row + '\n';
        table.native = Native{std::move(kept), {}, DocFormat::Rtf};
    }
    table_borders_.clear();
    take_rules(table);
    // No room above and below a cell's text unless told, and half the gap
    // between cells at each side.
    auto points = [](std::optional<std::int32_t> twips) { return static_cast<float>(twips.value_or(0)) / 20.0f; };
    table.look.inset_top = points(pad_top_);
    table.look.inset_bottom = points(pad_bottom_);
    // The row's room (\trpaddl, else \trgaph) moves the cells' edges out of
    // their \cellx places by as much, as LibreOffice sets them; a cell's own
    // room stands over the row's inside its edges.
    table.look.inset_left = points(pad_left_ ? pad_left_ : gap_);
    table.look.inset_right = points(pad_right_ ? pad_right_ : gap_);
    const float edges_out = *table.look.inset_left;
    gap_ = pad_left_ = pad_right_ = pad_top_ = pad_bottom_ = std::nullopt;
    any_border_ = false;
    if (nested_) table.native = Native{std::string(kNestedTables), {}, DocFormat::Rtf};
    nested_ = false;

    bool complete = true;
    for (const auto& row : edges) {
        for (const auto& e : row) complete = complete && e.has_value();
    }
    if (!complete) return table;

    // The grid starts where the leftmost row does (\trleft); a row starting
    // further right skips the columns before it.
    std::vector<std::int32_t> grid(lefts.begin(), lefts.end());
    for (const auto& row : edges) {
        for (const auto& e : row) grid.push_back(*e);
    }
    std::sort(grid.begin(), grid.end());
    grid.erase(std::unique(grid.begin(), grid.end()), grid.end());
    if (const float indent = static_cast<float>(grid.front()) / 20.0f - edges_out; indent != 0.0f)
        table.look.indent = indent;
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        std::int32_t left = r < lefts.size() ? lefts[r] : grid.front();
        std::size_t columns = 0;
        const auto skipped = static_cast<std::size_t>(std::lower_bound(grid.begin(), grid.end(), left) - grid.begin());
        if (skipped > 0 && skipped < kMaxRowColumns) {
            table.rows[r].skip_before = skipped;
            columns = skipped;
        }
        for (std::size_t k = 0; k < table.rows[r].cells.size(); ++k) {
            std::int32_t edge = *edges[r][k];
            // Grid values g with left < g <= edge, counted by binary search.
            auto from = std::upper_bound(grid.begin(), grid.end(), left);
            auto to = std::upper_bound(grid.begin(), grid.end(), edge);
            std::size_t span = to > from ? static_cast<std::size_t>(to - from) : 0;
            if (span == 0 || columns + span > kMaxRowColumns) span = 1;
            columns += span;
            table.rows[r].cells[k].span = span;
            left = std::max(left, edge);
        }
    }
    for (std::size_t g = 1; g < grid.size(); ++g)
        table.widths.push_back(static_cast<float>(std::int64_t{grid[g]} - grid[g - 1]) / 20.0f);
    return table;
}

}  // namespace kavrin_core::document::rtf
