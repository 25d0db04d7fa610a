// The TOML side of settings loading: the overlay merge and the reader's errors.
#pragma once

#include <toml++/toml.h>

#include "core/error.h"

namespace kavrin_core::config {

// Lays `overlay` over `base` in place: tables merge key by key at any depth; every other
// value (arrays included) replaces what the base held under its key.
void merge(toml::table& base, toml::table&& overlay);

// A syntax or structure error of `source` as a Config error naming its line and column and
// showing the line.
CoreError config_error(const toml::parse_error& error, std::string_view source);

}  // namespace kavrin_core::config
