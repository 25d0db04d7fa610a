#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "core/pdf/engine.h"

namespace kavrin_core::pdf {

// Broken font encodings surface as Latin-1 supplement codes, private-use
// characters or replacement characters; real text is mostly letters.
bool is_usable_text(std::string_view text) {
    std::uint32_t counted = 0, suspicious = 0;
    int32_t i = 0, len = static_cast<int32_t>(text.size());
    while (i < len) {
        UChar32 c = 0;
        U8_NEXT(text.data(), i, len, c);
        if (c < 0) c = 0xFFFD;
        bool odd = !u_isUWhiteSpace(c) &&
                   ((c >= 0x80 && c <= 0xFF) || (c >= 0xE000 && c <= 0xF8FF) || c == 0xFFFD);
        if (odd) ++suspicious;
        if (odd || u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) ++counted;
    }
    return counted > 0 && static_cast<float>(suspicious) <= 0.4f * static_cast<float>(counted);
}

}  // namespace kavrin_core::pdf
