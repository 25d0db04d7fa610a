#pragma once

#include <string_view>

namespace kavrin_core::config {

// Whether `bytes` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool valid_utf8(std::string_view bytes);

}  // namespace kavrin_core::config
