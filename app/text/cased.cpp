/*
 * Works out which characters a glyph draws: the format's replacement text when it has one, else
 * the typed character under its letter case.
 */
#include "app/text/cased.h"

#include "core/document/metrics/metrics.h"
#include "core/document/unicode.h"
#include "core/utf8.h"

namespace kavrin_desktop::text {

float small_capitals_scale() { return kavrin_core::document::metrics::small_caps_scale; }

Drawn drawn_as(char32_t ch, LetterCase letter_case, std::string_view language) {
    if (letter_case == LetterCase::AsTyped || ch < U' ') return {std::u32string(1, ch), false};
    Drawn out{kavrin_core::document::unicode::to_upper(ch, language), false};
    // Small only if the mapping changed something: "a" gives a small "A", a typed "A" stays full
    // size.
    out.small = letter_case == LetterCase::SmallCapitals && (out.chars.size() != 1 || out.chars[0] != ch);
    return out;
}

Drawn drawn_as(char32_t ch, const TextFormat& format) {
    if (format.drawn.empty()) return drawn_as(ch, format.letter_case, format.language);
    Drawn out;
    // next() moves `pos` on, so the loop has no step.
    for (std::size_t pos = 0; pos < format.drawn.size();) out.chars += kavrin_core::utf8::next(format.drawn, pos);
    return out;
}

}  // namespace kavrin_desktop::text
