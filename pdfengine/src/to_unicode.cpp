/*
 * Parses the bfchar and bfrange sections of a ToUnicode map into a list of codes with their
 * characters, then either writes that list back as map text or lays it out as a table indexed by
 * code. Both public readers start after the first "endcodespacerange", let read_mappings drive a
 * Scanner over the rest, and pass the mappings through letters_of. A map that cannot be parsed, or
 * an exception on the way, gives an empty result, never a partial one.
 */
#include "to_unicode.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace kavrin_pdfengine {
namespace {

struct Mapping {
    std::string code;          // the source code's hex digits, as written
    std::u32string characters;
};

// A cursor over text it does not own, so the text must outlive it. A failed call may still have
// moved the cursor past white space, and a failed hex() past the whole token, so callers give up
// on a failed hex() instead of trying another reading.
class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    void skip_space() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r' || text_[at_] == '\t'))
            ++at_;
    }
    bool peek(char c) {
        skip_space();
        return at_ < text_.size() && text_[at_] == c;
    }
    bool take(char c) {
        if (!peek(c)) return false;
        ++at_;
        return true;
    }
    // One or more decimal digits.
    bool number() {
        skip_space();
        const std::size_t start = at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
        return at_ > start;
    }
    bool take_word(std::string_view word) {
        skip_space();
        // `at_` never passes the end of the text, so substr cannot throw here; at the end it gives
        // an empty view, which matches no word.
        if (text_.substr(at_, word.size()) != word) return false;
        at_ += word.size();
        return true;
    }
    // <hex digits>
    bool hex(std::string& out) {
        if (!take('<')) return false;
        const std::size_t end = text_.find('>', at_);
        if (end == std::string_view::npos) return false;
        out.assign(text_.substr(at_, end - at_));
        at_ = end + 1;
        // White space between the digits is refused as well, and so is an empty <>, so value_of
        // gets at least one digit and nothing but digits.
        for (char c : out)
            if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        return !out.empty();
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

// Throws std::out_of_range when the value needs more than 64 bits; the public functions catch it
// and return empty.
std::uint64_t value_of(const std::string& hex) { return std::stoull(hex, nullptr, 16); }

// A destination string: UTF-16 (units of four digits), or one code point written whole.
bool characters_of(const std::string& hex, std::u32string& out) {
    out.clear();
    // Five or six digits cannot be whole UTF-16 units, so they are read as one code point: "1f600"
    // is U+1F600.
    if (hex.size() > 4 && hex.size() <= 6) {
        const std::uint64_t cp = value_of(hex);
        if (cp > 0x10FFFF) return false;
        out.push_back(static_cast<char32_t>(cp));
        return true;
    }
    if (hex.size() % 4 != 0) return false;
    for (std::size_t i = 0; i < hex.size(); i += 4) {
        const auto unit = static_cast<char32_t>(value_of(hex.substr(i, 4)));
        // A low half joins the high half just before it: D83D then DE00 gives 0x10000 + (0x3D <<
        // 10) + 0x200 = 0x1F600. A half without its partner is kept as it stands.
        if (unit >= 0xDC00 && unit < 0xE000 && !out.empty() && out.back() >= 0xD800 && out.back() < 0xDC00)
            out.back() = 0x10000 + ((out.back() - 0xD800) << 10) + (unit - 0xDC00);
        else
            out.push_back(unit);
    }
    return true;
}

// Pads to the width of `code`, since the number of digits tells how many bytes the code has:
// "00fe" plus 1 is "00ff", not "ff".
std::string code_plus(const std::string& code, std::uint64_t k) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*llx", static_cast<int>(code.size()), static_cast<unsigned long long>(value_of(code) + k));
    return buf;
}

std::string utf16_hex(const std::u32string& characters) {
    std::string out;
    char buf[16];
    for (char32_t c : characters) {
        if (c >= 0x10000)
            std::snprintf(buf, sizeof buf, "%04x%04x", static_cast<unsigned>(0xD800 + ((c - 0x10000) >> 10)),
                          static_cast<unsigned>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        else
            std::snprintf(buf, sizeof buf, "%04x", static_cast<unsigned>(c));
        out += buf;
    }
    return out;
}

// The mappings of the bfchar and bfrange sections up to "endcmap", and whether any
// character is written whole past four digits; false when they cannot be read.
bool read_mappings(std::string_view body, std::vector<Mapping>& out, bool& wide) {
    Scanner s(body);
    std::string src, hi, dst;
    std::u32string chars;
    for (;;) {
        s.skip_space();
        if (s.take_word("endcmap")) return true;
        if (!s.number()) return false;  // the section's count, written anew
        if (s.take_word("beginbfchar")) {
            // At the end of the text take_word keeps failing, but hex() fails too, so an unclosed
            // section returns false instead of looping.
            while (!s.take_word("endbfchar")) {
                if (!s.hex(src) || !s.hex(dst) || !characters_of(dst, chars)) return false;
                // Noted here because `chars` no longer shows whether U+1F600 was written as
                // "1f600" or as a surrogate pair.
                wide = wide || dst.size() == 5 || dst.size() == 6;
                out.push_back({src, chars});
            }
        } else if (s.take_word("beginbfrange")) {
            while (!s.take_word("endbfrange")) {
                if (!s.hex(src) || !s.hex(hi)) return false;
                const std::uint64_t first = value_of(src), last = value_of(hi);
                // The first test keeps the unsigned subtraction from wrapping; the second holds
                // one range to 65536 mappings, however few bytes it takes to write.
                if (last < first || last - first > 0xFFFF) return false;
                if (s.take('[')) {
                    for (std::uint64_t k = 0; !s.take(']'); ++k) {
                        if (!s.hex(dst) || !characters_of(dst, chars)) return false;
                        wide = wide || dst.size() == 5 || dst.size() == 6;
                        out.push_back({code_plus(src, k), chars});
                    }
                } else {
                    if (!s.hex(dst) || !characters_of(dst, chars) || chars.empty()) return false;
                    wide = wide || dst.size() == 5 || dst.size() == 6;
                    // The last character steps on with the code.
                    for (std::uint64_t k = 0; k <= last - first; ++k) {
                        std::u32string stepped = chars;
                        stepped.back() += static_cast<char32_t>(k);
                        out.push_back({code_plus(src, k), std::move(stepped)});
                    }
                }
            }
        } else {
            return false;
        }
    }
}

// The letters a run of presentation forms shows; false when it holds none.
bool letters_of(std::u32string& characters) {
    // Strings without such a form are left alone, because NFKC would also rewrite other
    // characters. On every false return `characters` is unchanged.
    if (std::none_of(characters.begin(), characters.end(), presentation_form)) return false;
    UErrorCode err = U_ZERO_ERROR;
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(err);
    if (U_FAILURE(err)) return false;
    icu::UnicodeString folded =
        nfkc->normalize(icu::UnicodeString::fromUTF32(reinterpret_cast<const UChar32*>(characters.data()),
                                                      static_cast<int32_t>(characters.size())),
                        err);
    if (U_FAILURE(err) || folded.isEmpty()) return false;
    // Sized in code points, not UTF-16 units, as toUTF32 writes one element for each code point.
    std::u32string out(static_cast<std::size_t>(folded.countChar32()), U'\0');
    folded.toUTF32(reinterpret_cast<UChar32*>(out.data()), static_cast<int32_t>(out.size()), err);
    if (U_FAILURE(err)) return false;
    // A joined pair (lam-alef) is drawn right to left as one glyph, which readers part
    // left to right before turning the line to reading order: its letters go in as shown.
    if (out.size() > 1) {
        // U+FEFB folds to lam, alef (U+0644 U+0627) and is stored as alef, lam. The first letter
        // decides the direction for the whole string.
        const auto dir = u_charDirection(static_cast<UChar32>(out.front()));
        if (dir == U_RIGHT_TO_LEFT || dir == U_RIGHT_TO_LEFT_ARABIC) std::reverse(out.begin(), out.end());
    }
    characters = std::move(out);
    return true;
}

}  // namespace

// The first range begins after the Latin ligatures (U+FB00 to U+FB06), which therefore stay as
// they are; the second stops short of U+FEFF, the byte order mark.
bool presentation_form(char32_t c) { return (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFE); }

std::string readable_to_unicode(std::string_view cmap) {
    const std::size_t space_end = cmap.find("endcodespacerange");
    const std::size_t end = cmap.rfind("endcmap");
    // Without both markers, in this order, there is no body to rewrite and no tail to put back.
    if (space_end == std::string_view::npos || end == std::string_view::npos || end < space_end) return {};
    const std::size_t body = space_end + std::string_view("endcodespacerange").size();
    std::vector<Mapping> mappings;
    bool wide = false;
    try {
        if (!read_mappings(cmap.substr(body), mappings, wide)) return {};
        bool forms = false;
        // letters_of stands first so that it runs for each mapping; the other way round, `||`
        // would skip it once one form was found.
        for (Mapping& m : mappings) forms = letters_of(m.characters) || forms;
        if (!wide && !forms) return {};
        std::string out(cmap.substr(0, body));
        out += '\n';
        // A section of a CMap may hold at most 100 entries, so 250 mappings become sections of
        // 100, 100 and 50.
        for (std::size_t k = 0; k < mappings.size(); k += 100) {
            const std::size_t n = std::min<std::size_t>(100, mappings.size() - k);
            out += std::to_string(n) + " beginbfchar\n";
            for (std::size_t i = k; i < k + n; ++i) out += "<" + mappings[i].code + "> <" + utf16_hex(mappings[i].characters) + ">\n";
            out += "endbfchar\n";
        }
        // The tail starts with "endcmap" itself, so the new sections end up just before it.
        out += cmap.substr(end);
        return out;
    } catch (const std::exception&) {
        return {};
    }
}

std::vector<char32_t> single_readings(std::string_view cmap) {
    const std::size_t space_end = cmap.find("endcodespacerange");
    const std::size_t end = cmap.rfind("endcmap");
    if (space_end == std::string_view::npos || end == std::string_view::npos || end < space_end) return {};
    const std::size_t body = space_end + std::string_view("endcodespacerange").size();
    try {
        std::vector<Mapping> mappings;
        bool wide = false;
        if (!read_mappings(cmap.substr(body), mappings, wide)) return {};
        std::vector<char32_t> out;
        for (Mapping& m : mappings) {
            const std::uint64_t code = value_of(m.code);
            // Holds the table to 65536 entries; a single longer code makes the whole map count as
            // unreadable.
            if (code > 0xFFFF) return {};
            // The result is not needed: on false the characters stay as they were and are judged
            // as such below.
            letters_of(m.characters);
            if (out.size() <= code) out.resize(code + 1, 0);
            // Codes without a mapping keep the 0 that resize gave them, and a code mapped twice
            // takes the later reading. A lam-alef form has become two letters by now, so it reads
            // as 0.
            out[code] = m.characters.size() == 1 ? m.characters[0] : 0;
        }
        return out;
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace kavrin_pdfengine
