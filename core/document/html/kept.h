// Elements the model does not read (scripts, form controls, embedded frames and
// media) kept whole as their source, so a save as a page writes them back.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/document/html/tokenizer.h"

namespace kavrin_core::document::html {

enum class KeptKind {
    Invisible,  // draws nothing (a script, a style sheet, a link)
    Inline,     // stands in the line (a control, a frame, a picture of its own kind)
};

// How an element of that name is kept, or nullopt for one the reader reads.
std::optional<KeptKind> kept_kind(std::string_view name);

// The source of one kept element and what a reader of it sees.
struct KeptElement {
    std::size_t end = 0;  // offset in the page just past the element
    std::string text;     // its shown words: a control's value, a button's label
};

// Finds where kept elements end. Remembers the names whose end tag is missing from
// some point on, so a page of unclosed elements is scanned once per name.
class KeptFinder {
public:
    explicit KeptFinder(std::string_view page) : page_(page) {}
    // `tag` starts in the page; an element whose end tag is missing is its start tag alone.
    KeptElement find(const Tag& tag);

private:
    std::optional<std::size_t> close_of(const std::string& name, std::size_t from);

    std::string_view page_;
    std::unordered_map<std::string, std::size_t> unclosed_from_;
};

// A kept element a browser draws nothing of, from its markup.
bool kept_markup_invisible(std::string_view markup);
// Kept markup a page holds between blocks (a table, a form's start or end, a script):
// written bare, never inside a paragraph element.
bool kept_markup_is_block(std::string_view markup);

}  // namespace kavrin_core::document::html
