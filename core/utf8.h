// UTF-8 well-formedness for the foundation: checking texts before they are written, and
// showing byte strings (paths) to the user.
#pragma once

#include <string>
#include <string_view>

namespace kavrin_core::utf8 {

// Whether `bytes` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool valid(std::string_view bytes);

// `bytes` with each ill-formed part replaced by U+FFFD: one replacement per maximal part that
// could have begun a character (a truncated sequence is one), so the text reads as the system's
// own lossy conversion shows it.
std::string lossy(std::string_view bytes);

}  // namespace kavrin_core::utf8
