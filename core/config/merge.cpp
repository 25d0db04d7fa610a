/*
 * Overlays one TOML tree on another and words a parser failure for the user. The merge recurses
 * while both sides hold a table and otherwise moves the overlay's value in, so the overlay is
 * spent afterwards. The error text finds its line by counting line feeds in the source, which must
 * therefore be the very text that was parsed.
 */
#include "core/config/merge.h"

#include <fmt/format.h>

#include <string>

#include "core/utf8.h"

namespace kavrin_core::config {

void merge(toml::table& base, toml::table&& overlay) {
    for (auto&& [key, value] : overlay) {
        toml::node* existing = base.get(key.str());
        // A table meeting another kind is not merged: the overlay's value takes the key, whichever
        // side the table is on.
        if (existing && existing->is_table() && value.is_table()) {
            merge(*existing->as_table(), std::move(*value.as_table()));
            continue;
        }
        std::string name(key.str());
        // visit hands over the concrete kind (table, array or value), which the table can take.
        value.visit([&](auto&& concrete) { base.insert_or_assign(name, std::move(concrete)); });
    }
}

CoreError config_error(const toml::parse_error& error, std::string_view source) {
    const auto line = static_cast<size_t>(error.source().begin.line);
    const auto column = static_cast<size_t>(error.source().begin.column);
    // No position is known, so there is no line to show.
    if (line == 0) return CoreError::config(std::string(error.description()));

    std::string_view content = source;
    for (size_t i = 1; i < line; ++i) {
        auto nl = content.find('\n');
        content = nl == std::string_view::npos ? std::string_view{} : content.substr(nl + 1);
    }
    content = content.substr(0, content.find('\n'));
    if (content.ends_with('\r')) content.remove_suffix(1);

    // A line of thousands of characters would make a toast taller than the window: show
    // the part around the column, cut ends marked with an ellipsis.
    constexpr size_t kAround = 60;
    size_t caret = column == 0 ? 1 : column;
    std::string shown;
    size_t pos = 0, index = 1;
    const size_t first = caret > kAround ? caret - kAround : 1;
    if (first > 1) {
        shown = "\u2026";
        // For column 200, first is 140 and the caret becomes 62: the ellipsis takes place 1 and
        // characters 140 to 199 take places 2 to 61.
        caret = caret - first + 2;
    }
    while (pos < content.size()) {
        const size_t start = pos;
        utf8::next(content, pos);
        if (index >= first + 2 * kAround) {
            shown += "\u2026";
            break;
        }
        if (index >= first) shown.append(content.substr(start, pos - start));
        ++index;
    }

    const std::string number = std::to_string(line);
    const std::string gutter(number.size() + 1, ' ');
    return CoreError::config(fmt::format("TOML parse error at line {}, column {}\n{}|\n{} | {}\n{}|{}^\n{}", line,
                                         column, gutter, number, shown, gutter, std::string(caret, ' '),
                                         error.description()));
}

}  // namespace kavrin_core::config
