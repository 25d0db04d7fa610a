// HTML pages and the document model: a tree-less reader over the tokenizer and
// a writer of self-contained pages that the reader reads back.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/document/document.h"
#include "core/document/style_table.h"
#include "core/error.h"

namespace kavrin_core::document::html {

// Decoded HTML text into a document. Never fails: malformed markup is read as
// far as it makes sense.
Result<Document> read(std::string_view text);

// The title, meta and style elements of a page's head as its source writes them, for
// writing the page back: the charset declarations and the writer's own style sheet left out.
std::optional<std::string> kept_head(std::string_view page);

// One complete page; never fails, drops what HTML cannot say. Its head declares UTF-8 and
// holds the writer's style sheet, then the document's kept head elements, or a title made
// from the first heading when those hold none.
std::string write(const Document& document);
// The style element every written page carries.
std::string own_style_element();

// Appends text to a paragraph's runs, extending the last run when it is a plain
// text run of an equal style and an equal tracked-change mark.
void push_revised(std::vector<Run>& runs, std::string_view text, const RunStyle& style,
                  const std::optional<Revision>& mark);
// The same, a new run taking its formatting from `styles`.
void push_revised(std::vector<Run>& runs, std::string_view text, const RunStyle& style,
                  const std::optional<Revision>& mark, StyleTable& styles);

// The style attribute (with its leading space) of a paragraph format, or "".
std::string paragraph_css(const ParagraphFormat& format);
// A "data:image/…;base64," URI of the picture.
std::string data_uri(const Image& image);
// The image subtype a writer may put in a URI: the format lower-cased, "jpeg"
// for "jpg", "png" when empty or holding anything but [a-z0-9.+-].
std::string image_subtype(std::string_view format);
// Character `index` of `chars`, escaped for HTML text.
void escape_char(std::string& out, std::span<const char32_t> chars, std::size_t index);
// Every character of `text` through escape_char.
std::string escape_plain(std::string_view text);

// A number in the shortest form that reads back to the same float, no exponent.
std::string number_text(float value);

}  // namespace kavrin_core::document::html
