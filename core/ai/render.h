// Placeholders: "{name}" with a name of ASCII letters, digits and "_". There is no
// escape: a "{" that opens no placeholder is plain text, and values are never rescanned.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace kavrin_core::ai {

using ValueMap = std::map<std::string_view, std::string_view, std::less<>>;

// The most a rendered prompt (both texts together) may hold: what the client sends at most.
inline constexpr std::size_t MAX_PROMPT_BYTES = 16u << 20;

// `text` with every placeholder replaced in one pass; a name without a value is a Config
// error naming `template_id` and the placeholder. A text that would grow past `limit`
// bytes (a large value repeated) stops there: Config "template {id}: the prompt is larger
// than 16 MiB".
Result<std::string> fill_placeholders(std::string_view template_id, std::string_view text, const ValueMap& values,
                                      std::size_t limit = MAX_PROMPT_BYTES);

// The first `limit` characters (code points) of `text`, or all of it: a view, no copy.
std::string_view truncate_chars(std::string_view text, std::optional<std::size_t> limit);

}  // namespace kavrin_core::ai
