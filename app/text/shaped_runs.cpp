#include "app/text/shaped_runs.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>

namespace kavrin_desktop::text {

namespace {

constexpr char32_t kZeroWidthJoiner = 0x200D;

bool shaped_script(UScriptCode s) {
    switch (s) {
        case USCRIPT_DEVANAGARI:
        case USCRIPT_BENGALI:
        case USCRIPT_GURMUKHI:
        case USCRIPT_GUJARATI:
        case USCRIPT_ORIYA:
        case USCRIPT_TAMIL:
        case USCRIPT_TELUGU:
        case USCRIPT_KANNADA:
        case USCRIPT_MALAYALAM:
        case USCRIPT_SINHALA:
        case USCRIPT_THAI:
        case USCRIPT_LAO:
        case USCRIPT_TIBETAN:
        case USCRIPT_MYANMAR:
        case USCRIPT_KHMER:
            return true;
        default:
            return false;
    }
}

UScriptCode script_of(char32_t c) {
    UErrorCode err = U_ZERO_ERROR;
    const UScriptCode s = uscript_getScript(static_cast<UChar32>(c), &err);
    return U_FAILURE(err) ? USCRIPT_INVALID_CODE : s;
}

bool regional(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }
bool pictograph(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_EXTENDED_PICTOGRAPHIC); }
// What may follow an emoji inside one sequence: the emoji selector, skin tones,
// the keycap mark and the tags of a subdivision flag.
bool emoji_extender(char32_t c) {
    return c == 0xFE0F || (c >= 0x1F3FB && c <= 0x1F3FF) || c == 0x20E3 || (c >= 0xE0020 && c <= 0xE007F);
}

// Where the emoji sequence starting at `i` ends (i + 1 when it is a lone character).
std::size_t emoji_end(const std::vector<char32_t>& t, std::size_t i) {
    const std::size_t n = t.size();
    if (regional(t[i])) return i + 1 < n && regional(t[i + 1]) ? i + 2 : i + 1;
    const bool keycap_base = (t[i] >= U'0' && t[i] <= U'9') || t[i] == U'#' || t[i] == U'*';
    if (!keycap_base && !pictograph(t[i])) return i + 1;
    std::size_t j = i + 1;
    while (j < n) {
        if (emoji_extender(t[j])) {
            ++j;
        } else if (t[j] == kZeroWidthJoiner && !keycap_base && j + 1 < n && pictograph(t[j + 1])) {
            j += 2;
        } else {
            break;
        }
    }
    // A digit is a keycap only with its mark.
    if (keycap_base && (j == i + 1 || t[j - 1] != 0x20E3)) return i + 1;
    return j;
}

// A character that may begin something shaped; the rest of the text is passed over at once.
bool candidate(char32_t c) {
    return c >= 0x0900 && ((c <= 0x0DFF) || (c >= 0x0E00 && c <= 0x0FFF) || (c >= 0x1000 && c <= 0x109F) ||
                           (c >= 0x1780 && c <= 0x17FF) || (c >= 0x1CD0 && c <= 0x1CFF) || (c >= 0xA8E0 && c <= 0xA8FF) ||
                           c == 0xFE0F || c == 0x20E3 || c >= 0x1F000);
}

}  // namespace

std::vector<ShapedRun> shaped_runs(const std::vector<char32_t>& t) {
    std::vector<ShapedRun> out;
    bool any = false;
    for (char32_t c : t)
        if (candidate(c)) {
            any = true;
            break;
        }
    if (!any) return out;
    const std::size_t n = t.size();
    for (std::size_t i = 0; i < n;) {
        const char32_t c = t[i];
        if (c < 0x0900 && !((c >= U'0' && c <= U'9') || c == U'#' || c == U'*')) {
            ++i;
            continue;
        }
        if (const std::size_t e = emoji_end(t, i); e > i + 1) {
            out.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(e), true});
            i = e;
            continue;
        }
        const UScriptCode s = c >= 0x0900 ? script_of(c) : USCRIPT_COMMON;
        if (!shaped_script(s)) {
            ++i;
            continue;
        }
        // The word goes on through its signs and joiners (script "inherited") and the
        // dandas every Indic script shares.
        std::size_t j = i + 1;
        while (j < n) {
            const UScriptCode k = script_of(t[j]);
            if (k != s && k != USCRIPT_INHERITED && t[j] != 0x0964 && t[j] != 0x0965) break;
            ++j;
        }
        out.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j), false});
        i = j;
    }
    return out;
}

}  // namespace kavrin_desktop::text
