// Tables: rows of cells with their spans and the grid widths; table, row and
// cell properties are kept in one skeleton for the writer.

#include "core/document/docx/order.h"
#include "core/document/docx/reader.h"

namespace kavrin_core::document::docx {

namespace {

Result<void> collect(const Element& element, std::string_view name, std::size_t depth,
                     std::vector<const Element*>& out) {
    if (depth >= kMaxDepth) return fail(too_deep());
    for (const Element& child : element.elements()) {
        if (child.is(name)) {
            out.push_back(&child);
        } else if (child.is("sdt") || child.is("customXml")) {
            const Element* content = child.child("sdtContent");
            KV_CHECK(collect(content ? *content : child, name, depth + 1, out));
        }
    }
    return {};
}

// A tcW of type dxa anywhere inside the table, nested tables included.
bool has_dxa_width(const Element& tbl) {
    const Element* found = nullptr;
    std::vector<const Element*> all = tbl.descendants("tcW");
    for (const Element* w : all) {
        if (w->attr("type") == "dxa") {
            found = w;
            break;
        }
    }
    return found != nullptr;
}

}  // namespace

Result<std::vector<const Element*>> content_children(const Element& element, std::string_view name) {
    std::vector<const Element*> out;
    KV_CHECK(collect(element, name, 0, out));
    return out;
}

// Widths and grid columns are kept per column of a row, so spans may take a
// row to kMaxTableColumns at most; a span past it counts as 1.
constexpr std::size_t kMaxRowColumns = kMaxTableColumns;

Result<Table> Reader::table(const Element& tbl) {
    Table table;
    Element skeleton = tbl.shallow();
    for (const Element& child : tbl.elements()) {
        if (child.is("tblPr") || child.is("tblGrid")) skeleton.push(child);
    }
    auto rows = KV_TRY(content_children(tbl, "tr"));
    for (const Element* tr : rows) {
        Element row_skeleton = properties_only(*tr, {"tblPrEx", "trPr"});
        Row row;
        // Grid columns a row leaves empty before and after its cells.
        std::size_t row_columns = 0;
        if (const Element* trpr = tr->child("trPr")) {
            auto skipped = [&](std::string_view name) -> std::size_t {
                const Element* e = trpr->child(name);
                auto v = e ? parse_unsigned(attr_or(*e, "val"), kMaxRowColumns) : std::nullopt;
                if (!v || row_columns + *v > kMaxRowColumns) return 0;
                row_columns += static_cast<std::size_t>(*v);
                return static_cast<std::size_t>(*v);
            };
            row.skip_before = skipped("gridBefore");
            row.skip_after = skipped("gridAfter");
            if (const Element* h = trpr->child("tblHeader")) row.header = is_on(*h);
        }
        auto cells = KV_TRY(content_children(*tr, "tc"));
        for (const Element* tc : cells) {
            row_skeleton.push(properties_only(*tc, {"tcPr"}));
            Cell cell;
            cell.paragraphs = KV_TRY(paragraphs(*tc));
            cell.span = 1;
            if (const Element* tcpr = tc->child("tcPr")) {
                if (const Element* span = tcpr->child("gridSpan")) {
                    auto v = parse_unsigned(attr_or(*span, "val"), kMaxRowColumns);
                    if (v && *v > 0 && row_columns + *v <= kMaxRowColumns) cell.span = static_cast<std::size_t>(*v);
                }
            }
            row_columns += cell.span;
            row.cells.push_back(std::move(cell));
        }
        skeleton.push(std::move(row_skeleton));
        table.rows.push_back(std::move(row));
    }
    if (const Element* grid = tbl.child("tblGrid"); grid && has_dxa_width(tbl)) table.widths = grid_widths(*grid);
    table.native = package::structural(DocFormat::Docx, skeleton);
    return table;
}

}  // namespace kavrin_core::document::docx
