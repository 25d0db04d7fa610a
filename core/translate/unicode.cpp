#include "core/translate/unicode.h"

#include <algorithm>

namespace kavrin_core::translate::unicode {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool in(unsigned char b, unsigned char lo, unsigned char hi) { return b >= lo && b <= hi; }

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

Decoded decode_at(std::string_view text, size_t pos) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    const size_t avail = text.size() - pos;
    const unsigned char b0 = byte(0);
    if (b0 < 0x80) return {b0, 1};

    size_t need = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    char32_t c = 0;
    if (in(b0, 0xC2, 0xDF)) {
        need = 1;
        c = b0 & 0x1F;
    } else if (in(b0, 0xE0, 0xEF)) {
        need = 2;
        c = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (in(b0, 0xF0, 0xF4)) {
        need = 3;
        c = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return {kReplacement, 1, false};
    }
    for (size_t i = 1; i <= need; ++i) {
        if (i >= avail) return {kReplacement, i, false};
        const unsigned char b = byte(i);
        const bool ok = i == 1 ? in(b, lo, hi) : in(b, 0x80, 0xBF);
        if (!ok) return {kReplacement, i, false};
        c = (c << 6) | (b & 0x3F);
    }
    return {c, need + 1};
}

size_t char_count(std::string_view text) {
    size_t n = 0;
    for (size_t pos = 0; pos < text.size(); ++n) pos += decode_at(text, pos).len;
    return n;
}

std::string to_utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    size_t pos = 0;
    while (pos < bytes.size()) {
        // Copy the valid run in one go; most bodies are valid throughout.
        size_t run = pos;
        Decoded d{};
        while (run < bytes.size()) {
            d = decode_at(bytes, run);
            if (!d.valid) break;
            run += d.len;
        }
        out.append(bytes.substr(pos, run - pos));
        if (run >= bytes.size()) break;
        append_utf8(out, kReplacement);
        pos = run + d.len;
    }
    return out;
}

std::string_view trim_white_space(std::string_view text) {
    size_t start = 0;
    while (start < text.size()) {
        const Decoded d = decode_at(text, start);
        if (!is_white_space(d.ch)) break;
        start += d.len;
    }
    size_t end = start;
    for (size_t pos = start; pos < text.size();) {
        const Decoded d = decode_at(text, pos);
        pos += d.len;
        if (!is_white_space(d.ch)) end = pos;
    }
    return text.substr(start, end - start);
}

std::string without_xml_forbidden(std::string text) {
    size_t out = 0;
    for (size_t pos = 0; pos < text.size();) {
        const Decoded d = decode_at(text, pos);
        const char32_t c = d.ch;
        const bool forbidden = (c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D) || c == 0xFFFE || c == 0xFFFF;
        if (!forbidden) {
            if (out != pos) std::copy_n(text.begin() + pos, d.len, text.begin() + out);
            out += d.len;
        }
        pos += d.len;
    }
    text.resize(out);
    return text;
}

}  // namespace kavrin_core::translate::unicode
