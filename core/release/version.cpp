/*
 * Parses version texts and orders them by semantic-versioning precedence. Version::parse peels the
 * text from the outside in, then passes each dotted piece to numeric() or identifier(); one
 * refused piece refuses the whole version. The comparison goes through the three numbers first and
 * the pre-release parts after them. Equality uses the same comparison, so two texts that differ
 * only in build metadata are equal.
 */
#include "core/release/version.h"

#include <charconv>

#include "core/utf8.h"

namespace kavrin_core::release {

namespace {

// Unicode White_Space.
bool is_white(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_white(std::string_view text) {
    size_t start = 0;
    while (start < text.size()) {
        utf8::Decoded d = utf8::decode(text, start);
        if (!d.valid || !is_white(d.ch)) break;
        start += d.len;
    }
    size_t end = text.size();
    while (end > start) {
        size_t p = end;
        do {
            --p;
        } while (p > start && !utf8::is_lead(static_cast<unsigned char>(text[p])));
        // The loop above backed up to a lead byte because UTF-8 decodes forwards only: U+00A0 is
        // C2 A0, so p moves from A0 to C2. The length test below stops the trim when the character
        // does not reach exactly to the end.
        utf8::Decoded d = utf8::decode(text, p);
        if (!d.valid || p + d.len != end || !is_white(d.ch)) break;
        end = p;
    }
    return text.substr(start, end - start);
}

// Splits at every `sep`, keeping empty pieces.
std::vector<std::string_view> split(std::string_view text, char sep) {
    std::vector<std::string_view> out;
    size_t start = 0;
    while (true) {
        size_t at = text.find(sep, start);
        // After a trailing separator start equals the text's size, which find and substr both
        // accept, so "1.2." ends in an empty piece that numeric() refuses.
        out.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return out;
        start = at + 1;
    }
}

}  // namespace

std::optional<uint64_t> numeric(std::string_view text) {
    if (text.empty()) return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    if (text.size() > 1 && text[0] == '0') return std::nullopt;
    uint64_t value = 0;
    // With the digits already checked, overflow is the failure left to catch: 18446744073709551615
    // passes and one more is refused.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<Identifier> identifier(std::string_view text) {
    if (text.empty()) return std::nullopt;
    for (char c : text) {
        bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
        if (!ok) return std::nullopt;
    }
    // Digits that numeric() refuses, such as "01", stay a text and therefore rank above every
    // number.
    if (auto n = numeric(text)) return Identifier(*n);
    return Identifier(std::string(text));
}

std::optional<Version> Version::parse(std::string_view text) {
    text = trim_white(text);
    if (text.starts_with('v')) text.remove_prefix(1);
    // Build metadata has to go before the search for "-", or "1.2.3+a-b" would seem to have a
    // pre-release.
    text = text.substr(0, text.find('+'));
    std::string_view core = text;
    std::optional<std::string_view> pre_text;
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        core = text.substr(0, dash);
        pre_text = text.substr(dash + 1);
    }
    std::vector<std::string_view> parts = split(core, '.');
    if (parts.size() != 3) return std::nullopt;
    Version v;
    uint64_t* fields[] = {&v.major, &v.minor, &v.patch};
    for (size_t i = 0; i < 3; ++i) {
        auto n = numeric(parts[i]);
        if (!n) return std::nullopt;
        *fields[i] = *n;
    }
    // The optional tells "1.2.3" from "1.2.3-": the second has one empty piece, which identifier()
    // refuses.
    if (pre_text) {
        for (std::string_view piece : split(*pre_text, '.')) {
            auto id = identifier(piece);
            if (!id) return std::nullopt;
            v.pre.push_back(std::move(*id));
        }
    }
    return v;
}

std::strong_ordering Version::operator<=>(const Version& other) const {
    if (auto c = major <=> other.major; c != 0) return c;
    if (auto c = minor <=> other.minor; c != 0) return c;
    if (auto c = patch <=> other.patch; c != 0) return c;
    // A release ranks above its own pre-releases.
    if (pre.empty() || other.pre.empty()) return pre.empty() <=> other.pre.empty();
    for (size_t i = 0; i < pre.size() && i < other.pre.size(); ++i) {
        const Identifier& a = pre[i];
        const Identifier& b = other.pre[i];
        if (a.index() != b.index()) return a.index() <=> b.index();  // numbers before texts
        // The indexes are equal here, so b holds the same alternative and std::get cannot throw.
        if (auto* n = std::get_if<uint64_t>(&a)) {
            if (auto c = *n <=> std::get<uint64_t>(b); c != 0) return c;
        } else if (auto c = std::get<std::string>(a).compare(std::get<std::string>(b)); c != 0) {
            return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
        }
    }
    // All shared parts are equal, so the longer list ranks higher: 1.0.0-alpha is older than
    // 1.0.0-alpha.1.
    return pre.size() <=> other.pre.size();
}

}  // namespace kavrin_core::release
