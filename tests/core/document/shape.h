// A short picture of a block list for test expectations, shared by the
// format readers' tests.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "core/document/document.h"

namespace kavrin_core::document {

// Failure messages show a list item by its parts, not its bytes.
inline void PrintTo(const ListItem& item, std::ostream* out) {
    *out << (item.kind == ListKind::Numbered ? "Numbered" : "Bullet") << " level " << int{item.level};
    if (item.start) *out << " from " << *item.start;
    if (item.restart) *out << " counting anew";
    if (item.label) *out << " label of " << item.label->text.size() << " chars";
}

}  // namespace kavrin_core::document

namespace document_shape {

using namespace kavrin_core::document;

// "P:text" per paragraph, "T" per table, "B" per page break, "R" per rule,
// "N" per native block; joined by "|".
inline std::string shape(const std::vector<Block>& blocks) {
    std::string out;
    for (const Block& b : blocks) {
        if (!out.empty()) out += '|';
        if (auto* p = std::get_if<Paragraph>(&b)) out += "P:" + p->text();
        else if (std::holds_alternative<Table>(b)) out += "T";
        else if (std::holds_alternative<PageBreak>(b)) out += "B";
        else if (std::holds_alternative<Rule>(b)) out += "R";
        else out += "N";
    }
    return out;
}

inline const Paragraph& para(const Document& d, std::size_t i) { return std::get<Paragraph>(d.blocks.at(i)); }

// A list item as the structure checks see it: kind, level and start, without
// the label its file draws.
inline std::optional<ListItem> membership(std::optional<ListItem> item) {
    if (item) item->label.reset();
    return item;
}

}  // namespace document_shape
