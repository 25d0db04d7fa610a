// ToUnicode maps as PDF readers take them: each character in UTF-16.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kavrin_pdfengine {

// `cmap` as readers take it, its mappings rewritten as bfchar sections: every
// character past U+FFFF as a UTF-16 surrogate pair, and a joined Arabic or Hebrew
// form as the letters it shows; empty when it needs neither (or cannot be read).
// MuPDF writes such a character as five or six hex digits ("<1f600>"), which poppler
// cuts to four; and it names a glyph by the highest character reaching it, which for
// a joined letter is its presentation form, so a search for the word missed it.
std::string readable_to_unicode(std::string_view cmap);

// An Arabic or Hebrew presentation form: the map reads its glyph as the letters it shows.
bool presentation_form(char32_t c);

// What each code of `cmap` reads as, by code, once made readable: the character, or 0
// where it reads as none or several; empty when the map cannot be read. MuPDF names a
// glyph several characters share by one of them (the soft hyphen for the hyphen's,
// the no-break space for the space's), so the others need codes of their own.
std::vector<char32_t> single_readings(std::string_view cmap);

}  // namespace kavrin_pdfengine
