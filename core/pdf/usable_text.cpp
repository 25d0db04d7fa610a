#include "core/document/unicode.h"
#include "core/pdf/engine.h"
#include "core/utf8.h"

namespace kavrin_core::pdf {

// Broken font encodings surface as Latin-1 supplement codes, private-use
// characters or replacement characters; real text is mostly letters.
bool is_usable_text(std::string_view text) {
    namespace uni = document::unicode;
    std::uint32_t counted = 0, suspicious = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const utf8::Decoded d = utf8::decode(text, pos);
        pos += d.len;
        const char32_t c = d.ch;
        bool odd = !uni::is_white_space(c) &&
                   ((c >= 0x80 && c <= 0xFF) || (c >= 0xE000 && c <= 0xF8FF) || c == 0xFFFD);
        if (odd) ++suspicious;
        if (odd || uni::is_alphabetic(c)) ++counted;
    }
    return counted > 0 && static_cast<float>(suspicious) <= 0.4f * static_cast<float>(counted);
}

}  // namespace kavrin_core::pdf
