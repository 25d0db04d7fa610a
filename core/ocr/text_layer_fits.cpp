/*
 * Decides whether a text can belong to the requested languages. Unusable text is refused; the rest
 * passes unless it is long enough to judge and holds no marker letter. The markers of the
 * requested languages are pooled, so one letter from one of them is enough.
 */
#include <array>
#include <string_view>

#include "core/document/unicode.h"
#include "core/ocr/engine.h"
#include "core/utf8.h"

namespace kavrin_core::ocr {
namespace {

struct Markers {
    std::string_view code;
    std::u32string_view letters;
};

// Letters a text in these languages can hardly do without; a layer lacking all of
// them was most likely made for another language or with a lossy font.
constexpr std::array<Markers, 4> MARKERS = {{
    {"kaa_cyrl", U"\u04D9\u0493\u049B\u04A3\u04E9\u04AF\u045E\u04B3"},
    {"kaa_Latn", U"\u00E1\u01F5\u0131\u0144\u00F3\u00FA"},
    {"uzb_cyrl", U"\u045E\u049B\u0493\u04B3"},
    {"uzb", U"\u02BB\u2018\u2019'"},
}};

constexpr std::size_t ENOUGH_LETTERS = 200;

}  // namespace

bool text_layer_fits(std::string_view text, std::span<const std::string> languages) {
    if (!pdf::is_usable_text(text)) return false;
    std::u32string markers;
    for (const Markers& row : MARKERS)
        for (const std::string& code : languages)
            if (code == row.code) {
                markers += row.letters;
                break;
            }
    if (markers.empty()) return true;
    std::size_t letters = 0;
    for (std::size_t pos = 0; pos < text.size() && letters < ENOUGH_LETTERS;) {
        const utf8::Decoded d = utf8::decode(text, pos);
        pos += d.len;
        if (document::unicode::is_alphabetic(d.ch)) ++letters;
    }
    // Short text proves nothing by lacking a marker, so it passes: 199 letters without one are
    // accepted, 200 are not.
    if (letters < ENOUGH_LETTERS) return true;
    // The markers are listed in lower case only, so capitals are folded before the search.
    const std::string lower = document::unicode::to_lower(text);
    for (std::size_t pos = 0; pos < lower.size();) {
        const utf8::Decoded d = utf8::decode(lower, pos);
        pos += d.len;
        if (markers.find(d.ch) != std::u32string::npos) return true;
    }
    return false;
}

}  // namespace kavrin_core::ocr
