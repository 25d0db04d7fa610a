/*
 * Turns inline CSS text into typed values: declarations, colours, lengths in points, font names,
 * page breaks and embedded images. Declarations keep their written order, and lookup searches them
 * from the back and hands out views, so the list must outlive what lookup returns. Text that a
 * value parser cannot read gives an empty optional, which lets a caller pass over that one value.
 */
#include "core/document/html/css.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "core/base64.h"
#include "core/document/html/tokenizer.h"
#include "core/document/unicode.h"
#include "core/utf8.h"

namespace kavrin_core::document::html {

namespace {

struct NamedColor {
    std::string_view name;
    Rgb rgb;
};

// Names are in lower case because parse_color lowers its text before comparing.
constexpr std::array<NamedColor, 14> kColors = {{
    {"black", {0, 0, 0}},       {"white", {255, 255, 255}}, {"red", {255, 0, 0}},      {"green", {0, 128, 0}},
    {"blue", {0, 0, 255}},      {"yellow", {255, 255, 0}},  {"gray", {128, 128, 128}}, {"orange", {255, 165, 0}},
    {"purple", {128, 0, 128}},  {"navy", {0, 0, 128}},      {"maroon", {128, 0, 0}},   {"teal", {0, 128, 128}},
    {"silver", {192, 192, 192}}, {"grey", {128, 128, 128}},
}};

// Capital digits are not accepted here; parse_color has already lowered them.
std::optional<int> hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return std::nullopt;
}

std::optional<Rgb> parse_hash(std::string_view hex) {
    std::array<int, 6> d{};
    // Only the 3 and 6 digit forms pass, which also keeps the loop inside the six slots of d.
    if (hex.size() != 3 && hex.size() != 6) return std::nullopt;
    for (std::size_t i = 0; i < hex.size(); ++i) {
        auto v = hex_digit(hex[i]);
        if (!v) return std::nullopt;
        d[i] = *v;
    }
    if (hex.size() == 3) {
        // Multiplying by 17 repeats the digit: a is 10, and 10 * 17 = 170, the same as aa.
        return Rgb{static_cast<std::uint8_t>(d[0] * 17), static_cast<std::uint8_t>(d[1] * 17),
                   static_cast<std::uint8_t>(d[2] * 17)};
    }
    return Rgb{static_cast<std::uint8_t>(d[0] * 16 + d[1]), static_cast<std::uint8_t>(d[2] * 16 + d[3]),
               static_cast<std::uint8_t>(d[4] * 16 + d[5])};
}

// Reads the first three comma-separated parts and ignores the rest, so the alpha of "0,0,0,0.5"
// has no effect and the result is black.
std::optional<Rgb> parse_rgb(std::string_view inside) {
    std::array<std::uint8_t, 3> channel{};
    std::size_t at = 0;
    for (std::size_t k = 0; k < 3; ++k) {
        if (at > inside.size()) return std::nullopt;
        std::size_t comma = inside.find(',', at);
        std::string_view part = inside.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at);
        auto v = parse_float(trim(part));
        if (!v) return std::nullopt;
        // NaN is replaced first because clamp would let it through and converting it to an integer
        // is undefined. The conversion drops the fraction: 127.9 becomes 127.
        float c = std::isnan(*v) ? 0.0f : std::clamp(*v, 0.0f, 255.0f);
        channel[k] = static_cast<std::uint8_t>(c);
        // Without a further comma, at moves beyond the end as a sign that no part is left: "1,2"
        // sets it to 4 after the second part, and the third round fails.
        at = comma == std::string_view::npos ? inside.size() + 1 : comma + 1;
    }
    return Rgb{channel[0], channel[1], channel[2]};
}

bool ends_with(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

}  // namespace

std::string_view trim(std::string_view text) { return unicode::trim_white_space(text); }

std::optional<float> parse_float(std::string_view text) {
    // from_chars does not accept a leading plus, so it is removed here. A second sign has to be
    // refused, or "+-5" would be read as -5.
    if (!text.empty() && text[0] == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text[0] == '+' || text[0] == '-')) return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    float value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Too large for a float: the sign decides the infinity; too small is zero.
        double wide = 0;
        // from_chars reports too large and too small with the same code, so a wider type tells
        // them apart: "1e40" gives infinity and "1e-50" gives 0.
        auto r = std::from_chars(text.data(), text.data() + text.size(), wide);
        if (r.ptr != text.data() + text.size()) return std::nullopt;
        return std::fabs(wide) >= 1 ? std::copysign(INFINITY, static_cast<float>(wide)) : 0.0f;
    }
    // The whole text must be a number: "12px" fails, so units have to be removed beforehand.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

Declarations parse_css(std::string_view style) {
    Declarations out;
    std::size_t at = 0;
    // The test allows at to equal the size, as it does after a closing semicolon; the last piece
    // is then empty, has no colon and is skipped.
    while (at <= style.size()) {
        std::size_t semi = style.find(';', at);
        std::string_view piece = style.substr(at, semi == std::string_view::npos ? std::string_view::npos : semi - at);
        if (std::size_t colon = piece.find(':'); colon != std::string_view::npos) {
            // Only the first colon separates, so a value may contain others. The name is lowered
            // for lookup, while the value keeps its case, which font names need.
            out.emplace_back(ascii_lower(trim(piece.substr(0, colon))), std::string(trim(piece.substr(colon + 1))));
        }
        if (semi == std::string_view::npos) break;
        at = semi + 1;
    }
    return out;
}

std::optional<std::string_view> lookup(const Declarations& declarations, std::string_view property) {
    // Going backwards makes the last declaration win: "color:red;color:blue" gives blue. Names are
    // compared exactly, so property must be in lower case.
    for (auto it = declarations.rbegin(); it != declarations.rend(); ++it) {
        if (it->first == property) return std::string_view(it->second);
    }
    return std::nullopt;
}

std::optional<Rgb> parse_color(std::string_view text) {
    std::string value = ascii_lower(trim(text));
    if (value.empty()) return std::nullopt;
    std::string_view v = value;
    if (v[0] == '#') return parse_hash(v.substr(1));
    if ((v.starts_with("rgb(") || v.starts_with("rgba(")) && v.ends_with(')')) {
        std::size_t open = v.find('(');
        // Takes what stands between the brackets: "rgb(1,2,3)" has 10 characters with the bracket
        // at 3, so 5 characters are taken from position 4.
        return parse_rgb(v.substr(open + 1, v.size() - open - 2));
    }
    for (const NamedColor& c : kColors) {
        if (c.name == v) return c.rgb;
    }
    return std::nullopt;
}

std::optional<float> parse_signed_length(std::string_view text) {
    std::string value = ascii_lower(trim(text));
    std::string_view number = value;
    // CSS has 96 pixels and 72 points to the inch, hence 0.75: "16px" gives 12 points. A number
    // without a unit counts as pixels, and other units such as "2em" fail in parse_float.
    float factor = 0.75f;
    if (ends_with(number, "pt")) {
        number.remove_suffix(2);
        factor = 1.0f;
    } else if (ends_with(number, "px")) {
        number.remove_suffix(2);
    }
    auto v = parse_float(trim(number));
    // parse_float can return infinity, which is no usable length.
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return *v * factor;
}

std::optional<Symbol> font_family(std::string_view text) {
    // Only the first family of the list is used; without a comma, find returns npos and the whole
    // text is taken.
    std::string_view name = trim(text.substr(0, text.find(',')));
    while (!name.empty() && (name.front() == '"' || name.front() == '\'')) name.remove_prefix(1);
    while (!name.empty() && (name.back() == '"' || name.back() == '\'')) name.remove_suffix(1);
    // Spaces that stood inside the quotes are removed too, so quotes around nothing but blanks
    // count as no name.
    name = trim(name);
    if (name.empty()) return std::nullopt;
    return Symbol::intern(name);
}

// Accepts either spelling: for the side "before", "page-break-before: always" or "break-before:
// page". Another value in the first does not stop the second from being checked.
bool has_page_break(const Declarations& declarations, std::string_view side) {
    std::string property = "page-break-";
    property += side;
    if (auto v = lookup(declarations, property); v && ascii_lower(*v) == "always") return true;
    auto v = lookup(declarations, std::string("break-").append(side));
    return v && ascii_lower(*v) == "page";
}

std::optional<DataUri> parse_data_uri(std::string_view text) {
    text = trim(text);
    if (!text.starts_with("data:")) return std::nullopt;
    // The search starts after the 5 characters of "data:"; the 8 added further down is the length
    // of the marker itself.
    std::size_t marker = text.find(";base64,", 5);
    if (marker == std::string_view::npos) return std::nullopt;
    std::string_view media = text.substr(5, marker - 5);
    if (!media.starts_with("image/")) return std::nullopt;
    std::string_view subtype = media.substr(6);
    // Both spellings of JPEG come out as one name; other subtypes pass unchanged.
    std::string format = subtype == "jpg" || subtype == "jpeg" ? std::string("jpeg") : std::string(subtype);

    std::string_view payload = text.substr(marker + 8);
    std::string packed;
    packed.reserve(payload.size());
    std::size_t at = 0;
    while (at < payload.size()) {
        // The unsigned type matters: where char is signed, bytes from 0x80 up would be negative
        // and pass for ASCII below.
        auto c = static_cast<unsigned char>(payload[at]);
        if (c < 0x80) {
            if (!unicode::is_white_space(c)) packed += static_cast<char>(c);
            ++at;
            continue;
        }
        // A character beyond ASCII is decoded whole, so that wide white space is dropped as well;
        // others are kept and left for the decoder to judge.
        utf8::Decoded d = utf8::decode(payload, at);
        if (!unicode::is_white_space(d.ch)) packed.append(payload.substr(at, d.len));
        at += d.len;
    }
    // Too large a picture is left where it is, like an outside one.
    if (packed.size() / 4 * 3 > kMaxDataUriBytes) return std::nullopt;
    // The limit is tested before decoding, counting 3 bytes for every 4 characters, so an
    // oversized picture never gets a buffer here.
    auto bytes = base64_decode(packed);
    if (!bytes) return std::nullopt;
    return DataUri{std::move(*bytes), std::move(format)};
}

}  // namespace kavrin_core::document::html
