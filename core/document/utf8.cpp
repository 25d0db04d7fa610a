/*
 * Checks that text is well-formed UTF-8, passing over ASCII quickly and measuring every other
 * character with valid_char_len.
 */
#include "core/document/utf8.h"

namespace kavrin_core::document::utf8 {

bool is_valid(std::string_view s) {
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        // ASCII runs eight bytes at a time.
        while (i + 8 <= n) {
            std::uint64_t w;
            __builtin_memcpy(&w, s.data() + i, 8);
            // The mask picks the top bit of each byte, so one non-ASCII byte among the eight ends
            // the fast run.
            if (w & 0x8080808080808080ULL) break;
            i += 8;
        }
        if (i >= n) break;
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        std::size_t len = valid_char_len(s.substr(i));
        if (len == 0) return false;
        i += len;
    }
    return true;
}

}  // namespace kavrin_core::document::utf8
