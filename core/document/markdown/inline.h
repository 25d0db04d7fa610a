// The inline parser of one Markdown paragraph: emphasis, links, images, code
// spans, escapes, references and a few HTML tags.
#pragma once

#include <cstddef>
#include <set>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/document/document.h"
#include "core/document/html/note_labels.h"
#include "core/document/style_table.h"

namespace kavrin_core::document::markdown {

// The labels of a text's link reference definitions, as reference_key gives them.
using References = std::set<std::string, std::less<>>;

// A label as references are matched: trimmed, white space runs made one space, lower case.
std::string reference_key(std::string_view label);

// The length of the HTML comment, open tag or closing tag at `p` of `s`; 0 when
// none is there.
std::size_t html_markup_at(std::string_view s, std::size_t p);

// Parses `text` into `paragraph`'s runs; images go to `images`, note
// references carry label ids of `labels`; links to `references` and inline HTML
// are kept as written.
void parse_inline(std::string_view text, Paragraph& paragraph, std::vector<Image>& images,
                  html::NoteLabels& labels, const References& references = {});
// The same, its runs' formatting shared through `styles`.
void parse_inline(std::string_view text, Paragraph& paragraph, std::vector<Image>& images,
                  html::NoteLabels& labels, const References& references, StyleTable& styles);

}  // namespace kavrin_core::document::markdown
