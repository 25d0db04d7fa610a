/*
 * Cuts a table line into trimmed cells in one left-to-right pass, once its outer pipes are gone.
 */
#include "core/document/markdown/rows.h"

#include "core/document/unicode.h"

namespace kavrin_core::document::markdown {

std::vector<std::string> split_row(std::string_view line) {
    using unicode::trim_white_space;
    line = trim_white_space(line);
    if (line.starts_with('|')) line.remove_prefix(1);
    if (line.ends_with('|') && !(line.size() >= 2 && line[line.size() - 2] == '\\')) line.remove_suffix(1);
    std::vector<std::string> cells;
    std::string cell;
    for (std::size_t i = 0; i < line.size(); ++i) {
        // The pair is copied together, so "a\|b" stays one cell; a lone final backslash is kept as
        // text.
        if (line[i] == '\\' && i + 1 < line.size()) {
            cell += line[i];
            cell += line[++i];
        } else if (line[i] == '|') {
            cells.emplace_back(trim_white_space(cell));
            cell.clear();
        } else {
            cell += line[i];
        }
    }
    // No pipe ends the last cell; even an empty line gives one empty cell.
    cells.emplace_back(trim_white_space(cell));
    return cells;
}

}  // namespace kavrin_core::document::markdown
