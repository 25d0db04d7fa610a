// ToUnicode maps as PDF readers take them: each character in UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace kavrin_pdfengine {

// `cmap` with every character past U+FFFF given as a UTF-16 surrogate pair, its
// mappings rewritten as bfchar sections; empty when it has none (or cannot be read).
// MuPDF writes such a character as five or six hex digits ("<1f600>"), which poppler
// cuts to four.
std::string with_surrogate_pairs(std::string_view cmap);

}  // namespace kavrin_pdfengine
