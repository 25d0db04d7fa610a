// ToUnicode maps as PDF readers take them: each character in UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace kavrin_pdfengine {

// `cmap` as readers take it, its mappings rewritten as bfchar sections: every
// character past U+FFFF as a UTF-16 surrogate pair, and a joined Arabic or Hebrew
// form as the letters it shows; empty when it needs neither (or cannot be read).
// MuPDF writes such a character as five or six hex digits ("<1f600>"), which poppler
// cuts to four; and it names a glyph by the highest character reaching it, which for
// a joined letter is its presentation form, so a search for the word missed it.
std::string readable_to_unicode(std::string_view cmap);

}  // namespace kavrin_pdfengine
