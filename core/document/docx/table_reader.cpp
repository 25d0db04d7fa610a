// Tables: rows of cells with their spans and the grid widths; table, row and
// cell properties are kept in one skeleton for the writer.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ranges>

#include "core/document/docx/order.h"
#include "core/document/docx/reader.h"
#include "core/document/docx/wrappers.h"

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

// A width of type pct on the table or any of its cells, nested tables included:
// such a table's columns are shares of the text width, not its grid.
bool has_pct_width(const Element& tbl) {
    const Element* props = tbl.child("tblPr");
    const Element* table_width = props ? props->child("tblW") : nullptr;
    if (table_width && table_width->attr("type") == "pct") return true;
    for (const Element* w : tbl.descendants("tcW"))
        if (w->attr("type") == "pct") return true;
    return false;
}

// A pct width as a share of one: fiftieths of a percent, or "NN%".
std::optional<float> percent(std::string_view value) {
    const bool sign = value.ends_with('%');
    if (sign) value.remove_suffix(1);
    float v = 0.0f;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
    if (ec != std::errc() || end != value.data() + value.size() || !(v > 0.0f)) return std::nullopt;
    return std::min(sign ? v / 100.0f : v / 5000.0f, 1.0f);
}

// How wide a border of that style and w:sz (eighths of a point) stands in a
// row's height, as LibreOffice draws it: a thick or three-dimensional line is
// two of its width, a double line three.
float border_width(std::string_view style, float size) {
    const float w = size / 8.0f;
    if (style == "thick" || style == "threeDEmboss" || style == "threeDEngrave") return 2.0f * w;
    if (style == "inset" || style == "outset") return 2.0f * w + 0.05f;
    if (style == "double") return 3.0f * w;
    return w;
}

// The width of that side of a borders element in points; absent where it draws no line.
std::optional<float> side_width(const Element* borders, std::string_view name) {
    const Element* side = borders ? borders->child(name) : nullptr;
    const auto v = side ? side->attr("val") : std::nullopt;
    if (!v || *v == "none" || *v == "nil") return std::nullopt;
    const auto sz = parse_unsigned(attr_or(*side, "sz"), 96);
    if (!sz || *sz == 0) return std::nullopt;
    return border_width(*v, static_cast<float>(*sz));
}

void widen(std::optional<float>& to, std::optional<float> by) {
    if (by) to = std::max(to.value_or(0.0f), *by);
}

bool ruled(const Element* borders) {
    if (!borders) return false;
    for (const Element& side : borders->elements()) {
        const auto v = side.attr("val");
        if (v && *v != "none" && *v != "nil") return true;
    }
    return false;
}

// The table style and its basedOn ancestors in the sheet, the style first; the
// sheet's default table style when the table names none.
std::vector<const Element*> table_styles(const Element& sheet, std::optional<std::string_view> id) {
    auto find = [&](auto&& match) -> const Element* {
        for (const Element& style : sheet.elements())
            if (style.is("style") && style.attr("type") == "table" && match(style)) return &style;
        return nullptr;
    };
    const Element* style = id ? find([&](const Element& s) { return s.attr("styleId") == *id; })
                              : find([](const Element& s) { return s.attr("default") == "1"; });
    std::vector<const Element*> out;
    while (style && out.size() < 16) {
        out.push_back(style);
        const Element* based = style->child("basedOn");
        const auto parent = based ? based->attr("val") : std::nullopt;
        if (!parent) break;
        style = find([&](const Element& s) { return s.attr("styleId") == *parent; });
    }
    return out;
}

// Whether the table's look sets its first row apart (w:firstRow, or bit 0x0020
// of the older hexadecimal w:val); a table without a look has none.
bool first_row_apart(const Element* tblpr) {
    const Element* look = tblpr ? tblpr->child("tblLook") : nullptr;
    if (!look) return false;
    if (auto v = look->attr("firstRow")) return *v == "1" || *v == "true" || *v == "on";
    const std::string_view hex = attr_or(*look, "val");
    unsigned value = 0;
    const auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
    return error == std::errc() && end == hex.data() + hex.size() && (value & 0x0020) != 0;
}

// The cell margins and rules of the table's properties over its style's; DOCX
// cells have no room above and below and 0.19 cm at the sides unless told.
// `row_rules` gets each row's own line above it (absent: none).
TableLook table_look(const Element& tbl, const Element& sheet, std::vector<std::optional<float>>& row_rules) {
    TableLook look;
    const Element* tblpr = tbl.child("tblPr");
    const Element* style_ref = tblpr ? tblpr->child("tblStyle") : nullptr;
    std::vector<const Element*> chain = table_styles(sheet, style_ref ? style_ref->attr("val") : std::nullopt);
    std::vector<const Element*> props;  // nearest first
    if (tblpr) props.push_back(tblpr);
    for (const Element* style : chain)
        if (const Element* p = style->child("tblPr")) props.push_back(p);
    auto margin = [&](std::initializer_list<std::string_view> sides) -> std::optional<float> {
        for (const Element* p : props) {
            const Element* mar = p->child("tblCellMar");
            if (!mar) continue;
            for (std::string_view side : sides)
                if (const Element* m = mar->child(side)) return twips(*m, "w");
        }
        return std::nullopt;
    };
    look.inset_top = margin({"top"}).value_or(0.0f);
    look.inset_bottom = margin({"bottom"}).value_or(0.0f);
    look.inset_left = margin({"left", "start"}).value_or(5.4f);
    look.inset_right = margin({"right", "end"}).value_or(5.4f);
    // The table stands out by its first cell's margin, so that cell's text lines
    // up with the text around the table, then moves by its own indent.
    float indent = 0.0f;
    for (const Element* p : props) {
        if (const Element* ind = p->child("tblInd"); ind && ind->attr("type").value_or("dxa") == "dxa") {
            indent = twips(*ind, "w").value_or(0.0f);
            break;
        }
    }
    look.indent = indent - *look.inset_left;
    std::vector<const Element*> rows;
    if (!collect(tbl, "tr", 0, rows)) rows.clear();
    // A margin every cell gives alike (pages made into documents write them on
    // each cell) is the room inside the table's cells; the table still stands
    // out by its own.
    auto cells_margin = [&](std::initializer_list<std::string_view> sides) -> std::optional<float> {
        std::optional<float> common;
        bool any = false;
        for (const Element* tr : rows) {
            std::vector<const Element*> cells;
            if (!collect(*tr, "tc", 0, cells)) return std::nullopt;
            for (const Element* tc : cells) {
                const Element* tcpr = tc->child("tcPr");
                const Element* mar = tcpr ? tcpr->child("tcMar") : nullptr;
                const Element* m = nullptr;
                for (std::string_view side : sides)
                    if (!m && mar) m = mar->child(side);
                const auto w = m ? twips(*m, "w") : std::nullopt;
                if (!w || (any && std::abs(*w - *common) > 0.01f)) return std::nullopt;
                common = w;
                any = true;
            }
        }
        return common;
    };
    if (auto m = cells_margin({"top"})) look.inset_top = m;
    if (auto m = cells_margin({"bottom"})) look.inset_bottom = m;
    if (auto m = cells_margin({"left", "start"})) look.inset_left = m;
    if (auto m = cells_margin({"right", "end"})) look.inset_right = m;
    bool borders = false;
    for (const Element* p : props) borders = borders || ruled(p->child("tblBorders"));
    for (const Element* tc : tbl.descendants("tcBorders")) borders = borders || ruled(tc);
    look.borders = borders;
    // Each line across the table adds the widest border meeting there: the
    // table's top over its first row, its bottom under its last, the rule
    // between rows over every other row (a row starting a page too), and the
    // cells' own top and bottom where they meet those lines.
    // The nearest properties naming a side decide it.
    for (auto [name, to] : {std::pair{"top", &look.rule_top}, {"bottom", &look.rule_foot}, {"insideH", &look.rule}}) {
        for (const Element* p : props) {
            const Element* across = p->child("tblBorders");
            if (!across || !across->child(name)) continue;
            widen(*to, side_width(across, name));
            break;
        }
    }
    // Each row's own line: the widest of the line across above it and the
    // borders meeting there, its cells' tops and the row above's bottoms.
    row_rules.assign(rows.size(), std::nullopt);
    const std::optional<float> table_top = look.rule_top, inside = look.rule;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        widen(row_rules[r], r == 0 ? table_top : inside);
        std::vector<const Element*> cells;
        if (!collect(*rows[r], "tc", 0, cells)) continue;
        for (const Element* tc : cells) {
            const Element* tcpr = tc->child("tcPr");
            const Element* own = tcpr ? tcpr->child("tcBorders") : nullptr;
            if (!own) continue;
            const auto top = side_width(own, "top");
            const auto bottom = side_width(own, "bottom");
            widen(row_rules[r], top);
            if (r + 1 < rows.size()) widen(row_rules[r + 1], bottom);
            widen(r == 0 ? look.rule_top : look.rule, top);
            widen(r + 1 == rows.size() ? look.rule_foot : look.rule, bottom);
        }
    }
    // A line the table draws nowhere else adds nothing there.
    if (look.rule || look.rule_top || look.rule_foot) {
        look.rule = look.rule.value_or(0.0f);
        look.rule_top = look.rule_top.value_or(0.0f);
        look.rule_foot = look.rule_foot.value_or(0.0f);
    }
    return look;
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
    std::optional<StyleProps> first_row_paragraph;
    // The table style's paragraph properties lie under its cells' paragraph
    // styles (Table Grid's: no space after, single lines); a nested table has its own.
    std::optional<StyleProps> outer = std::move(table_paragraph_);
    struct Restore {
        std::optional<StyleProps>& slot;
        std::optional<StyleProps>& outer;
        ~Restore() { slot = std::move(outer); }
    } restore{table_paragraph_, outer};
    {
        const Element* tblpr = tbl.child("tblPr");
        const Element* style_ref = tblpr ? tblpr->child("tblStyle") : nullptr;
        const auto chain = table_styles(parts->styles.root, style_ref ? style_ref->attr("val") : std::nullopt);
        // Each level's paragraph and run properties, and its first row's over them
        // when the table's look asks for a first row apart.
        const auto read_level = [](const Element& props_of, StyleProps& into) {
            bool found = false;
            if (const Element* ppr = props_of.child("pPr")) {
                into.read_paragraph(*ppr);
                found = true;
            }
            if (const Element* rpr = props_of.child("rPr")) {
                into.read_run(*rpr);
                found = true;
            }
            return found;
        };
        StyleProps own, first;
        bool any = false, first_any = false;
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            StyleProps level;
            if (read_level(**it, level)) {
                own.overlay(level);
                any = true;
            }
        }
        first = own;
        if (first_row_apart(tblpr)) {
            for (auto it = chain.rbegin(); it != chain.rend(); ++it)
                for (const Element& conditional : (*it)->elements())
                    if (conditional.is("tblStylePr") && conditional.attr("type") == "firstRow") {
                        StyleProps level;
                        if (read_level(conditional, level)) {
                            first.overlay(level);
                            first_any = true;
                        }
                    }
        }
        if (any) table_paragraph_ = std::move(own);
        if (first_any) first_row_paragraph = std::move(first);
    }
    const std::optional<StyleProps> rows_paragraph = table_paragraph_;
    Element skeleton = tbl.shallow();
    for (const Element& child : tbl.elements()) {
        if (child.is("tblPr") || child.is("tblGrid")) skeleton.push(child);
    }
    // Rows and cells keep the content controls around them in the skeleton.
    auto rows = KV_TRY(wrapped_children(tbl, "tr"));
    WrapBuilder skeleton_rows(skeleton);
    for (const Wrapped& wrapped_row : rows) {
        const Element* tr = wrapped_row.element;
        // The first row's properties serve it alone.
        if (first_row_paragraph) table_paragraph_ = table.rows.empty() ? first_row_paragraph : rows_paragraph;
        Element row_skeleton = properties_only(*tr, {"tblPrEx", "trPr"});
        WrapBuilder skeleton_cells(row_skeleton);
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
            // hRule "auto" asks for no height of its own.
            if (const Element* h = trpr->child("trHeight"); h && h->attr("hRule").value_or("atLeast") != "auto")
                if (auto points = twips(*h, "val"); points && *points > 0.0f) row.height = std::min(*points, 1584.0f);
            if (const Element* keep = trpr->child("cantSplit")) row.keep_whole = is_on(*keep);
        }
        auto cells = KV_TRY(wrapped_children(*tr, "tc"));
        for (const Wrapped& wrapped_cell : cells) {
            const Element* tc = wrapped_cell.element;
            skeleton_cells.push(properties_only(*tc, {"tcPr"}), wrapped_cell.around);
            Cell cell;
            cell.paragraphs = KV_TRY(paragraphs(*tc));
            cell.span = 1;
            if (const Element* tcpr = tc->child("tcPr")) {
                if (const Element* w = tcpr->child("tcW")) {
                    const auto type = w->attr("type").value_or("dxa");
                    const auto points = twips(*w, "w");
                    if (type == "dxa" && points && *points > 0.0f) cell.width = points;
                    else if (type == "pct") cell.share = percent(attr_or(*w, "w"));
                }
                if (const Element* v = tcpr->child("vAlign")) {
                    const auto where = attr_or(*v, "val");
                    if (where == "center") cell.align = CellAlign::center;
                    else if (where == "bottom") cell.align = CellAlign::bottom;
                }
                // The cell's own margins over the table's, side by side.
                if (const Element* mar = tcpr->child("tcMar")) {
                    const auto side = [&](std::initializer_list<std::string_view> names) -> std::optional<float> {
                        for (std::string_view name : names)
                            if (const Element* m = mar->child(name)) {
                                const auto type = m->attr("type").value_or("dxa");
                                if (type == "nil") return 0.0f;
                                if (type != "dxa") return std::nullopt;
                                const auto points = twips(*m, "w");
                                if (points && *points >= 0.0f) return std::min(*points, 1584.0f);
                                return std::nullopt;
                            }
                        return std::nullopt;
                    };
                    cell.inset_top = side({"top"});
                    cell.inset_bottom = side({"bottom"});
                    cell.inset_left = side({"left", "start"});
                    cell.inset_right = side({"right", "end"});
                }
                // A merge's first cell says "restart"; the cells going on with it say nothing or "continue".
                if (const Element* merge = tcpr->child("vMerge"))
                    cell.merged_above = merge->attr("val").value_or("continue") != "restart";
                if (const Element* span = tcpr->child("gridSpan")) {
                    auto v = parse_unsigned(attr_or(*span, "val"), kMaxRowColumns);
                    if (v && *v > 0 && row_columns + *v <= kMaxRowColumns) cell.span = static_cast<std::size_t>(*v);
                }
            }
            row_columns += cell.span;
            row.cells.push_back(std::move(cell));
        }
        skeleton_cells.finish();
        skeleton_rows.push(std::move(row_skeleton), wrapped_row.around);
        table.rows.push_back(std::move(row));
    }
    skeleton_rows.finish();
    // Cells of their own widths, and automatic tables (whose tblW and tcW say
    // "auto", as pages made into documents write them), take the grid.
    const Element* grid = tbl.child("tblGrid");
    if (grid && (has_dxa_width(tbl) || !has_pct_width(tbl))) table.widths = grid_widths(*grid);
    table.native = package::structural(DocFormat::Docx, skeleton);
    std::vector<std::optional<float>> row_rules;
    table.look = table_look(tbl, parts->styles.root, row_rules);
    // Rows whose lines differ take their own; where they are alike the table's rule holds.
    if (row_rules.size() == table.rows.size() && table.look.rule) {
        const bool alike = std::ranges::all_of(row_rules | std::views::drop(1), [&](const std::optional<float>& w) {
            return std::abs(w.value_or(0.0f) - *table.look.rule) < 0.001f;
        });
        for (std::size_t r = 1; r < row_rules.size() && !alike; ++r) table.rows[r].rule = row_rules[r].value_or(0.0f);
    }
    // A table a share of the text wide keeps its grid's proportions at that width.
    const Element* props = tbl.child("tblPr");
    const Element* table_width = props ? props->child("tblW") : nullptr;
    if (grid && table.widths.empty() && table_width && table_width->attr("type") == "pct") {
        if (const auto share = percent(attr_or(*table_width, "w"))) {
            table.widths = grid_widths(*grid);
            table.look.share = share;
        }
    }
    return table;
}

}  // namespace kavrin_core::document::docx
