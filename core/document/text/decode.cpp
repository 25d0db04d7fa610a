/*
 * Turns raw file bytes into a Decoded value: the encoding is settled first, then the bytes become
 * UTF-8, then finish() folds the line ends and records their style. Both decoding entry points
 * strip the byte-order mark of the encoding they decode with, so it survives only as the bom flag.
 * Every route ends in finish(), which expects text that is already UTF-8.
 */
#include "core/document/text/decode.h"

#include <utility>

#include "core/document/text/detect.h"
#include "core/document/text/encoding.h"
#include "core/utf8.h"

namespace kavrin_core::document::text {

namespace {

using Span = std::span<const std::uint8_t>;

bool has_utf8_bom(Span b) { return b.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF; }
bool has_le_bom(Span b) { return b.size() >= 2 && b[0] == 0xFF && b[1] == 0xFE; }
bool has_be_bom(Span b) { return b.size() >= 2 && b[0] == 0xFE && b[1] == 0xFF; }

Decoded decode_rest(Span bytes, Encoding encoding, bool bom) {
    std::string text;
    decode_into(encoding, bytes, text);
    return finish(std::move(text), encoding, bom);
}

}  // namespace

Decoded decode(Span bytes) {
    if (has_utf8_bom(bytes)) return decode_rest(bytes.subspan(3), Encoding::utf8(), true);
    if (has_le_bom(bytes)) return decode_rest(bytes.subspan(2), Encoding::utf16le(), true);
    if (has_be_bom(bytes)) return decode_rest(bytes.subspan(2), Encoding::utf16be(), true);
    // This has to come before the UTF-8 test: Latin text in UTF-16 is full of zero bytes, and 41
    // 00 is also valid UTF-8 for "A" followed by U+0000.
    if (std::optional<Encoding> utf16 = sniff_utf16(bytes)) return decode_rest(bytes, *utf16, false);
    std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (utf8::valid(view)) return finish(std::string(view), Encoding::utf8(), false);
    return decode_rest(bytes, detect_legacy(bytes), false);
}

Decoded decode_with(Span bytes, Encoding encoding) {
    if (encoding == Encoding::utf8() && has_utf8_bom(bytes)) return decode_rest(bytes.subspan(3), encoding, true);
    if (encoding == Encoding::utf16le() && has_le_bom(bytes)) return decode_rest(bytes.subspan(2), encoding, true);
    if (encoding == Encoding::utf16be() && has_be_bom(bytes)) return decode_rest(bytes.subspan(2), encoding, true);
    // The mark of a different encoding is not dropped: EF BB BF under windows-1251 is decoded as
    // three ordinary characters.
    return decode_rest(bytes, encoding, false);
}

Decoded finish(std::string text, Encoding encoding, bool bom) {
    Decoded out;
    out.encoding = encoding;
    out.bom = bom;
    std::size_t first_cr = text.find('\r');
    if (first_cr == std::string::npos) {
        out.newline = Newline::Lf;
        out.text = std::move(text);
        return out;
    }
    // Count and normalise in one pass; only texts holding a CR get here.
    std::size_t lone_lf = 0, pairs = 0, lone_cr = 0;
    // No CR precedes these LFs, so none of them can be half of a CRLF pair.
    for (std::size_t i = 0; i < first_cr; ++i) lone_lf += text[i] == '\n';
    // The write position never passes the read position, so the text can be folded in place.
    std::size_t w = first_cr;
    for (std::size_t i = first_cr; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++pairs;
                ++i;
            } else {
                ++lone_cr;
            }
            text[w++] = '\n';
        } else {
            lone_lf += c == '\n';
            text[w++] = c;
        }
    }
    text.resize(w);
    // LF wins ties with either style: "a\r\nb\rc\n" has one of each and gives Lf. Two pairs and
    // two lone CRs with no lone LF give CrLf.
    if (pairs > lone_lf && pairs >= lone_cr) out.newline = Newline::CrLf;
    else if (lone_cr > lone_lf && lone_cr > pairs) out.newline = Newline::Cr;
    else out.newline = Newline::Lf;
    out.text = std::move(text);
    return out;
}

}  // namespace kavrin_core::document::text
