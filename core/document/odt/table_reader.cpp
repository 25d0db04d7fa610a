// Tables: rows of cells with their column spans and the column widths; the
// table, row and cell elements are kept in one shell for the writer.

#include <algorithm>
#include <ranges>

#include <fmt/format.h>

#include "core/document/numbers.h"
#include "core/document/odt/reader.h"

namespace kavrin_core::document::odt {

using xml::Element;

namespace {

// Turns a table element into the model's Table and, in the same walk, builds a trimmed XML copy
// for the writer. table_rows first flattens nested row groups into one list of rows tagged as
// header or not; the tag carries down into groups nested in a header. Reader::table then goes
// through the rows in order, and a cell it keeps adds to the table's look, its row's line widths
// and the shell. The style helpers fall back to a default where a style or attribute is missing.
// Row rules wait until the walk is over, since a border in the last cell still counts.
void gather_rows(const Element& element, bool header, std::vector<std::pair<const Element*, bool>>& out) {
    for (const Element& child : element.elements()) {
        if (child.is("table-row")) out.emplace_back(&child, header);
        else if (child.is("table-rows") || child.is("table-row-group")) gather_rows(child, header, out);
        else if (child.is("table-header-rows")) gather_rows(child, true, out);
    }
}

// Matches both table-cell, ten characters long, and covered-table-cell, so the caller has to tell
// the two apart itself.
bool is_cell(const Element& element) {
    const std::string_view name = element.local();
    return name.size() >= 10 && name.ends_with("table-cell");
}

// Judges the whole border value by its start: "0pt solid #000000" is no rule, while "0.5pt solid
// #000000" is one because it begins with "0." and not "0pt".
bool ruled(std::optional<std::string_view> border) {
    return border && !border->empty() && *border != "none" && !border->starts_with("0pt") && !border->starts_with("0in") &&
           !border->starts_with("0cm");
}

// A cell style's padding and rules folded into the table's look: the first
// cell's padding, rules where any cell has one.
void take_cell_style(const StyleSheet& sheet, const Element& cell, bool first, TableLook& look) {
    const auto name = cell.attr("style-name");
    const StyleEntry* entry = name ? sheet.get("table-cell", *name) : nullptr;
    const Element* props = entry ? entry->element.child("table-cell-properties") : nullptr;
    if (first) {
        // A side's own padding is read after fo:padding and replaces it. With fo:padding 4pt and
        // fo:padding-top 6pt the top inset is 6 and the other three are 4.
        auto side = [&](std::string_view which) {
            std::optional<float> v;
            if (props) {
                if (auto all = props->qattr("fo:padding")) v = parse_length(*all);
                if (auto own = props->qattr(fmt::format("fo:padding-{}", which))) v = parse_length(*own);
            }
            return v.value_or(0.0f);
        };
        look.inset_top = side("top");
        look.inset_bottom = side("bottom");
        look.inset_left = side("left");
        look.inset_right = side("right");
    }
    // Starts from what earlier cells found, so one ruled cell keeps the flag true for the rest of
    // the table.
    bool borders = look.borders.value_or(false);
    if (props) {
        for (std::string_view attr : {"fo:border", "fo:border-top", "fo:border-bottom", "fo:border-left", "fo:border-right"})
            borders = borders || ruled(props->qattr(attr));
    }
    look.borders = borders;
}

// The room a cell style's line on that side takes in its row, in points: the
// width its fo:border-<side>, else its fo:border, gives; none where it draws none.
float line_room(const StyleSheet& sheet, const Element& cell, std::string_view side) {
    const auto name = cell.attr("style-name");
    const StyleEntry* entry = name ? sheet.get("table-cell", *name) : nullptr;
    const Element* props = entry ? entry->element.child("table-cell-properties") : nullptr;
    if (!props) return 0.0f;
    // The side's own value wins even when it is "none"; fo:border is consulted just where the side
    // is not named at all.
    auto line = props->qattr(fmt::format("fo:border-{}", side));
    if (!line) line = props->qattr("fo:border");
    if (!ruled(line)) return 0.0f;
    // The words may come in any order. "solid 1pt #000000" skips "solid", which is no length, and
    // gives 1; a width is held between 0 and 72 points.
    for (const auto word : *line | std::views::split(' ')) {
        const std::string_view token(word.begin(), word.end());
        if (token == "none" || token == "hidden") return 0.0f;
        if (const auto width = parse_length(token)) return std::clamp(*width, 0.0f, 72.0f);
    }
    return 0.0f;
}

// Whether the table draws collapsing borders: its style's model, else the
// default table style's.
bool collapsing(const StyleSheet& sheet, const Element& table) {
    const auto name = table.attr("style-name");
    const StyleEntry* entry = name ? sheet.get("table", *name) : nullptr;
    const Element* props = entry ? entry->element.child("table-properties") : nullptr;
    // A model named by the table's own style settles the matter, also when it is something other
    // than collapsing; the sheet's default counts just when the style is silent.
    if (auto model = props ? props->qattr("table:border-model") : std::nullopt) return *model == "collapsing";
    return sheet.collapsing_tables.value_or(false);
}

// The least height a row's style asks, a fixed one taken as a least one too.
std::optional<float> row_height(const StyleSheet& sheet, const Element& row) {
    const auto name = row.attr("style-name");
    const StyleEntry* entry = name ? sheet.get("table-row", *name) : nullptr;
    const Element* props = entry ? entry->element.child("table-row-properties") : nullptr;
    if (!props) return std::nullopt;
    // The fixed height is tried first. One that does not parse or is not above zero falls through
    // to the least height, and the result is capped at 1584 points, which is 22 inches.
    for (std::string_view attr : {"style:row-height", "style:min-row-height"})
        if (auto v = props->qattr(attr))
            if (auto points = parse_length(*v); points && *points > 0.0f) return std::min(*points, 1584.0f);
    return std::nullopt;
}

// The cell style's own padding, absent where the style gives none.
void take_cell_padding(const StyleSheet& sheet, const Element& element, Cell& cell) {
    const auto name = element.attr("style-name");
    const StyleEntry* entry = name ? sheet.get("table-cell", *name) : nullptr;
    const Element* props = entry ? entry->element.child("table-cell-properties") : nullptr;
    if (!props) return;
    const auto all = props->qattr("fo:padding");
    // Unlike take_cell_style, a side with no padding stays absent here and does not become 0, so
    // the cell can be told from one that asks for zero.
    auto side = [&](std::string_view which) -> std::optional<float> {
        std::optional<float> v = all ? parse_length(*all) : std::nullopt;
        if (auto own = props->qattr(fmt::format("fo:padding-{}", which))) v = parse_length(*own);
        if (v) v = std::clamp(*v, 0.0f, 1584.0f);
        return v;
    };
    cell.inset_top = side("top");
    cell.inset_bottom = side("bottom");
    cell.inset_left = side("left");
    cell.inset_right = side("right");
}

CellAlign cell_align(const StyleSheet& sheet, const Element& cell) {
    const auto name = cell.attr("style-name");
    const StyleEntry* entry = name ? sheet.get("table-cell", *name) : nullptr;
    const Element* props = entry ? entry->element.child("table-cell-properties") : nullptr;
    const auto where = props ? props->qattr("style:vertical-align") : std::nullopt;
    if (where == "middle") return CellAlign::center;
    if (where == "bottom") return CellAlign::bottom;
    return CellAlign::top;
}

}  // namespace

// The pointers lead into the element's own tree, so it must outlive the list and keep its children
// unchanged meanwhile.
std::vector<std::pair<const Element*, bool>> table_rows(const Element& element, bool header) {
    std::vector<std::pair<const Element*, bool>> out;
    gather_rows(element, header, out);
    return out;
}

Result<Table> Reader::table(const Element& element) {
    Table table;
    const std::vector<const Element*> definitions = column_elements(element);
    table.widths = sheet->column_widths(definitions);

    table.look.own_tops = true;
    Element shell = element.shallow();
    for (const Element* definition : definitions) shell.push(*definition);

    // Gathers consecutive header rows. A body row closes the group, so header rows parted by body
    // rows end up in separate groups and keep their place in the order.
    std::optional<Element> header_group;
    std::vector<std::pair<float, float>> rules;  // per row: its cells' widest top and bottom lines
    for (const auto& [row_element, header] : table_rows(element, false)) {
        Element row_shell = row_element->shallow();
        Row row;
        row.header = header;
        row.height = row_height(*sheet, *row_element);
        std::size_t skip = 0;
        std::size_t columns = 0;
        // Both names refer into the newest entry of rules. They stay valid because the next entry
        // is added only when the next row begins.
        auto& [rule_top, rule_bottom] = rules.emplace_back(0.0f, 0.0f);
        for (const Element& candidate : row_element->elements()) {
            if (!is_cell(candidate)) continue;
            // A span of 3 sets skip to 2, so the next two covered cells are dropped from both row
            // and shell. A third covered cell finds skip at 0 and is kept as a cell of its own.
            if (candidate.is("covered-table-cell") && skip > 0) {
                --skip;
                continue;
            }
            take_cell_style(*sheet, candidate, table.rows.empty() && row.cells.empty(), table.look);
            Cell cell;
            // A covered cell no column span accounts for lies under a cell spanning rows above it.
            cell.merged_above = candidate.is("covered-table-cell");
            cell.align = cell_align(*sheet, candidate);
            take_cell_padding(*sheet, candidate, cell);
            rule_top = std::max(rule_top, line_room(*sheet, candidate, "top"));
            rule_bottom = std::max(rule_bottom, line_room(*sheet, candidate, "bottom"));
            auto spanned = candidate.attr("number-columns-spanned");
            auto span = spanned ? parse_unsigned(*spanned, kMaxTableColumns) : std::nullopt;
            // A span that would take the row past the table column limit counts as 1.
            cell.span = span && *span > 0 && columns + *span <= kMaxTableColumns ? static_cast<std::size_t>(*span) : 1;
            columns += cell.span;
            row_shell.push(candidate.shallow());
            cell.paragraphs = KV_TRY(outside_body([&] { return collect_paragraphs(candidate); }));
            // Uses the span as accepted above: one rejected and counted as 1 leaves skip at 0, and
            // the covered cells behind it are then kept.
            skip = cell.span - 1;
            row.cells.push_back(std::move(cell));
        }
        if (header) {
            if (!header_group) header_group.emplace("table:table-header-rows");
            header_group->push(std::move(row_shell));
        } else {
            if (header_group) {
                shell.push(std::move(*header_group));
                header_group.reset();
            }
            shell.push(std::move(row_shell));
        }
        table.rows.push_back(std::move(row));
    }
    // A table that ends in header rows has no body row to close the group, so it is pushed here.
    if (header_group) shell.push(std::move(*header_group));
    // rules has one entry per row in the same order as table.rows, so the two can be matched by
    // index.
    if (table.look.borders.value_or(false)) set_row_rules(table, rules, collapsing(*sheet, element));
    if (in_body)
        if (auto chain = section_chain()) shell.push(std::move(*chain));
    table.native = Native{shell.to_xml(), {}, DocFormat::Odt};
    return table;
}

}  // namespace kavrin_core::document::odt
