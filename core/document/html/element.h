// The formatting an open HTML element carries: the run style and tracked-change
// mark its text inherits, and the paragraph properties of the element itself.
#pragma once

#include <optional>
#include <string>

#include "core/document/html/css.h"
#include "core/document/html/tokenizer.h"
#include "core/document/paragraph.h"

namespace kavrin_core::document::html {

struct Element {
    std::string name;
    RunStyle style;
    std::optional<float> space_before;
    std::optional<float> space_after;
    std::optional<float> line_spacing;
    std::optional<float> indent_left;
    std::optional<float> indent_right;
    std::optional<float> first_line;
    std::optional<Revision> change;
    std::optional<Role> role;
    bool break_after = false;
    bool skip_text = false;  // a footnote link: its text (the note number) is not read
    // The start tags of the spans around its text that carry classes or styles the model
    // does not read, outermost first: kept on the text's runs for writing back.
    std::string spans;
    std::optional<Align> align;
};

// The run style of the tag's text: the parent's, then the tag's own meaning, then
// its style declarations.
RunStyle inline_style(const Tag& tag, const Declarations& declarations, const RunStyle& parent);

// The whole formatting of a start tag; `parent` is the top open element, if any.
Element element_formatting(const Tag& tag, const Declarations& declarations, const Element* parent);

// The class attribute holds `word` among its whitespace-separated words.
bool has_class(const Tag& tag, std::string_view word);

}  // namespace kavrin_core::document::html
