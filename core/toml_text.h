// Every TOML text the program reads goes through here. toml++ recurses once per
// level of keys, tables, inline tables and arrays, so a hostile file nested some
// ten thousand levels deep would overflow the stack: such nesting is refused
// before toml++ sees the text.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <toml++/toml.h>

namespace kavrin_core::toml_text {

// Levels of dotted keys, table headers, inline tables and arrays together.
inline constexpr int MAX_DEPTH = 128;

// The line and column (both from 1) where `text` first nests deeper than MAX_DEPTH.
std::optional<toml::source_position> too_deep(std::string_view text);

// The parsed table, or the reason it could not be read as toml++ gives it (deep
// nesting comes the same way, naming its line and column) for the caller to word.
std::expected<toml::table, toml::parse_error> parse(std::string_view text);

// `s` as a TOML basic string: quoted, with quotes, backslashes and control
// characters escaped. The caller makes sure `s` is UTF-8.
std::string quote(std::string_view s);

}  // namespace kavrin_core::toml_text
