// The small value parsers behind HTML element formatting: style attributes,
// colours, lengths, font names, page-break properties and image data URIs.
// None fails: a value that does not parse has no effect.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/document/document.h"
#include "core/document/numbers.h"

namespace kavrin_core::document::html {

// (property, value) pairs of a style attribute in source order.
using Declarations = std::vector<std::pair<std::string, std::string>>;

// Split at ";" and the first ":"; properties trimmed and lower-cased, values trimmed.
Declarations parse_css(std::string_view style);
// The value of the last declaration of `property`.
std::optional<std::string_view> lookup(const Declarations& declarations, std::string_view property);

// #rgb, #rrggbb, rgb()/rgba() and the fourteen named colours.
std::optional<Rgb> parse_color(std::string_view text);
// Points from "12pt", "16px" or a bare number of CSS pixels.
std::optional<float> parse_signed_length(std::string_view text);
// The first family of a font-family list, quotes removed.
std::optional<Symbol> font_family(std::string_view text);
// page-break-<side>: always, or break-<side>: page.
bool has_page_break(const Declarations& declarations, std::string_view side);

// The largest picture a data URI may carry: the package layer's part cap.
inline constexpr std::size_t kMaxDataUriBytes = 512ull << 20;

struct DataUri {
    Bytes data;
    std::string format;  // the image subtype as written; "jpg" and "jpeg" give "jpeg"
};
// A Base64 "data:image/…;base64," URI; nullopt for anything else.
std::optional<DataUri> parse_data_uri(std::string_view text);

// A decimal floating-point number of the whole text (one leading "+" allowed).
std::optional<float> parse_float(std::string_view text);

// Unicode White_Space trimmed from both ends.
std::string_view trim(std::string_view text);

}  // namespace kavrin_core::document::html
