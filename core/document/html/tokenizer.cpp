/*
 * Cuts HTML text into tokens in a single forward pass. Each call of next() goes on where the last
 * one stopped and returns a stretch of text, a start tag or an end tag; comments and declarations
 * are stepped over inside its loop. A start tag with a raw-text name leaves that name in raw_end_,
 * and the following call first jumps to the matching end tag. Attribute values are decoded here,
 * while text tokens stay undecoded. Text tokens and Tag::raw are views of the input, which must
 * outlive them.
 */
#include "core/document/html/tokenizer.h"

#include <array>
#include <charconv>

#include "core/utf8.h"

namespace kavrin_core::document::html {

namespace {

// Must be lower case, since next() compares them with a tag name that read_tag has already
// lowered.
constexpr std::array<std::string_view, 4> kRawText = {"style", "script", "textarea", "template"};

constexpr bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

struct Named {
    std::string_view name;
    char32_t ch;
};

// Matched by exact spelling and case, without the "&" and ";": "&lt;" is found, "&LT;" is not.
constexpr std::array<Named, 24> kNamed = {{
    {"lt", U'<'},          {"gt", U'>'},          {"amp", U'&'},         {"quot", U'"'},
    {"apos", U'\''},       {"nbsp", 0xA0},        {"shy", 0xAD},         {"copy", 0xA9},
    {"reg", 0xAE},         {"deg", 0xB0},         {"bull", 0x2022},      {"euro", 0x20AC},
    {"ndash", 0x2013},     {"mdash", 0x2014},     {"laquo", 0xAB},       {"raquo", 0xBB},
    {"lsquo", 0x2018},     {"rsquo", 0x2019},     {"ldquo", 0x201C},     {"rdquo", 0x201D},
    {"times", 0xD7},       {"hellip", 0x2026},    {"middot", 0xB7},      {"trade", 0x2122},
}};

// Attribute values with their references decoded; an unrecognised "&" stays.
std::string decode_value(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    std::size_t i = 0;
    while (i < value.size()) {
        std::size_t amp = value.find('&', i);
        if (amp == std::string_view::npos) {
            out.append(value.substr(i));
            break;
        }
        out.append(value.substr(i, amp - i));
        // On a miss only the "&" is copied and the search resumes right after it, so a later
        // reference is still found: "a&b&lt;c" first fails on "b&lt", then gives "a&b<c".
        if (auto e = decode_entity(value.substr(amp))) {
            utf8::append(out, e->ch);
            i = amp + e->length;
        } else {
            out += '&';
            i = amp + 1;
        }
    }
    return out;
}

}  // namespace

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lower(c);
    return out;
}

// The view points into this Tag and is valid only while it lives. An attribute written without a
// value gives an empty view, not nullopt.
std::optional<std::string_view> Tag::attr(std::string_view wanted) const {
    for (const auto& [name, value] : attrs) {
        if (name == wanted) return std::string_view(value);
    }
    return std::nullopt;
}

std::optional<Entity> decode_entity(std::string_view text) {
    if (text.empty() || text[0] != '&') return std::nullopt;
    // The ";" must be within the first 33 bytes, so a name has at most 31. This bounds the search
    // when a long text has many "&" and no ";".
    std::size_t semi = text.substr(0, 33).find(';', 1);
    if (semi == std::string_view::npos || semi == 1) return std::nullopt;
    std::string_view name = text.substr(1, semi - 1);
    if (name[0] == '#') {
        std::string_view digits = name.substr(1);
        int base = 10;
        if (!digits.empty() && (digits[0] == 'x' || digits[0] == 'X')) {
            base = 16;
            digits.remove_prefix(1);
        }
        // from_chars takes neither a plus sign nor an "x" prefix, so both are removed first.
        // "&#x41;" becomes "41" in base 16, which is 65, with length 6.
        if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
        if (digits.empty()) return std::nullopt;
        std::uint32_t value = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
        // Overflow sets ec, and a stray character leaves end short of the last digit, so "&#12a;"
        // is no reference.
        if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
        // Surrogates and values above the Unicode maximum are not characters that UTF-8 can
        // encode.
        if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
        return Entity{static_cast<char32_t>(value), semi + 1};
    }
    for (const Named& n : kNamed) {
        if (n.name == name) return Entity{n.ch, semi + 1};
    }
    return std::nullopt;
}

// Needs raw_end_ set. Stops on the "<" of the end tag, so next() then reads it like any other;
// with no end tag the rest of the input is passed over.
void Tokenizer::skip_raw_text() {
    // Case-insensitive search for "</name" without copying the rest of the input.
    const std::string& name = *raw_end_;
    std::size_t at = pos_;
    while (true) {
        std::size_t lt = input_.find("</", at);
        if (lt == std::string_view::npos) {
            pos_ = input_.size();
            break;
        }
        std::string_view after = input_.substr(lt + 2);
        bool match = after.size() >= name.size();
        for (std::size_t i = 0; match && i < name.size(); ++i) match = lower(after[i]) == name[i];
        if (match) {
            pos_ = lt;
            break;
        }
        at = lt + 1;
    }
    raw_end_.reset();
}

// Expects `start` at the "<" and pos_ at the name. It has no failure result: a tag cut off by the
// end of the input is returned with what was read.
Tag Tokenizer::read_tag(std::size_t start, bool end) {
    Tag tag;
    std::size_t n = input_.size();
    std::size_t p = pos_;
    while (p < n && (is_ascii_letter(input_[p]) || is_ascii_digit(input_[p]) || input_[p] == ':' || input_[p] == '-')) {
        tag.name += lower(input_[p]);
        ++p;
    }
    // Each pass takes at least one character, so the loop ends: an empty name can only mean that p
    // is at "=", and the value branch consumes that.
    while (true) {
        while (p < n && (is_html_space(input_[p]) || input_[p] == '/')) ++p;
        if (p >= n) break;
        if (input_[p] == '>') {
            ++p;
            break;
        }
        std::size_t name_start = p;
        while (p < n && !is_html_space(input_[p]) && input_[p] != '/' && input_[p] != '=' && input_[p] != '>') ++p;
        std::string name = ascii_lower(input_.substr(name_start, p - name_start));
        while (p < n && is_html_space(input_[p])) ++p;
        std::string value;
        if (p < n && input_[p] == '=') {
            ++p;
            while (p < n && is_html_space(input_[p])) ++p;
            std::string_view raw_value;
            if (p < n && (input_[p] == '"' || input_[p] == '\'')) {
                char quote = input_[p++];
                std::size_t close = input_.find(quote, p);
                // Without a closing quote the value takes the rest of the input.
                if (close == std::string_view::npos) close = n;
                raw_value = input_.substr(p, close - p);
                p = close < n ? close + 1 : n;
            } else {
                // A "/" does not end an unquoted value, so href=a/b stays whole.
                std::size_t value_start = p;
                while (p < n && !is_html_space(input_[p]) && input_[p] != '>') ++p;
                raw_value = input_.substr(value_start, p - value_start);
            }
            value = decode_value(raw_value);
        }
        // A value without a name ("=" where a name should start) is dropped.
        if (!name.empty() && !end) tag.attrs.emplace_back(std::move(name), std::move(value));
    }
    pos_ = p;
    tag.raw = input_.substr(start, p - start);
    return tag;
}

std::optional<HtmlToken> Tokenizer::next() {
    // Has to come before the loop, or the content of the raw element would be cut into tokens.
    if (raw_end_) skip_raw_text();
    std::size_t n = input_.size();
    while (pos_ < n) {
        if (input_[pos_] != '<') {
            std::size_t lt = input_.find('<', pos_);
            if (lt == std::string_view::npos) lt = n;
            std::string_view text = input_.substr(pos_, lt - pos_);
            pos_ = lt;
            return TextToken{text};
        }
        std::size_t start = pos_;
        if (pos_ + 1 == n) {
            pos_ = n;
            return TextToken{input_.substr(start, 1)};
        }
        char c = input_[pos_ + 1];
        if (input_.substr(pos_ + 1, 3) == "!--") {
            // The search starts at the "<", so "<!-->" is already a complete comment.
            std::size_t close = input_.find("-->", pos_);
            pos_ = close == std::string_view::npos ? n : close + 3;
            continue;
        }
        if (c == '!' || c == '?') {
            std::size_t close = input_.find('>', pos_);
            pos_ = close == std::string_view::npos ? n : close + 1;
            continue;
        }
        // In "a < b" the "<" is a text token by itself, so one stretch of text can arrive as
        // several tokens.
        if (c != '/' && !is_ascii_letter(c)) {
            ++pos_;
            return TextToken{input_.substr(start, 1)};
        }
        bool end = c == '/';
        pos_ += end ? 2 : 1;
        Tag tag = read_tag(start, end);
        // Returned before the raw-text check, so only start tags set raw_end_.
        if (end) return EndTag{std::move(tag.name)};
        for (std::string_view raw : kRawText) {
            if (tag.name == raw) raw_end_ = tag.name;
        }
        return tag;
    }
    return std::nullopt;
}

}  // namespace kavrin_core::document::html
