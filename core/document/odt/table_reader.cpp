// Tables: rows of cells with their column spans and the column widths; the
// table, row and cell elements are kept in one shell for the writer.

#include "core/document/numbers.h"
#include "core/document/odt/reader.h"

namespace kavrin_core::document::odt {

using xml::Element;

namespace {

void gather_rows(const Element& element, bool header, std::vector<std::pair<const Element*, bool>>& out) {
    for (const Element& child : element.elements()) {
        if (child.is("table-row")) out.emplace_back(&child, header);
        else if (child.is("table-rows") || child.is("table-row-group")) gather_rows(child, header, out);
        else if (child.is("table-header-rows")) gather_rows(child, true, out);
    }
}

bool is_cell(const Element& element) {
    const std::string_view name = element.local();
    return name.size() >= 10 && name.ends_with("table-cell");
}

}  // namespace

std::vector<std::pair<const Element*, bool>> table_rows(const Element& element, bool header) {
    std::vector<std::pair<const Element*, bool>> out;
    gather_rows(element, header, out);
    return out;
}

Result<Table> Reader::table(const Element& element) {
    Table table;
    const std::vector<const Element*> definitions = column_elements(element);
    table.widths = sheet->column_widths(definitions);

    Element shell = element.shallow();
    for (const Element* definition : definitions) shell.push(*definition);

    std::optional<Element> header_group;
    for (const auto& [row_element, header] : table_rows(element, false)) {
        Element row_shell = row_element->shallow();
        Row row;
        row.header = header;
        std::size_t skip = 0;
        std::size_t columns = 0;
        for (const Element& candidate : row_element->elements()) {
            if (!is_cell(candidate)) continue;
            if (candidate.is("covered-table-cell") && skip > 0) {
                --skip;
                continue;
            }
            Cell cell;
            auto spanned = candidate.attr("number-columns-spanned");
            auto span = spanned ? parse_unsigned(*spanned, kMaxTableColumns) : std::nullopt;
            // A span that would take the row past the table column limit counts as 1.
            cell.span = span && *span > 0 && columns + *span <= kMaxTableColumns ? static_cast<std::size_t>(*span) : 1;
            columns += cell.span;
            row_shell.push(candidate.shallow());
            cell.paragraphs = KV_TRY(outside_body([&] { return collect_paragraphs(candidate); }));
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
    if (header_group) shell.push(std::move(*header_group));
    if (in_body)
        if (auto chain = section_chain()) shell.push(std::move(*chain));
    table.native = Native{shell.to_xml(), {}, DocFormat::Odt};
    return table;
}

}  // namespace kavrin_core::document::odt
