/*
 * Reads JSON in one forward pass, straight into C++ values and without building a tree. The
 * Reader's methods share one position: peek passes white space and tells the kind of the next
 * value, and the other readers move past what they accept. A container is walked by its begin
 * method and then by next_key or next_item, with a `first` flag that the caller sets to true and
 * keeps, until they report the end. record drives that walk over a table of fields, whose own
 * readers consume the values. An error carries line and column and leaves the position where
 * reading stopped, so the caller gives up there; finish comes last and refuses leftovers.
 */
#include "core/account/json_reader.h"

#include <fmt/format.h>

#include <charconv>
#include <limits>

#include "core/utf8.h"

namespace kavrin_core::account::json {

namespace {

bool is_white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// The words that type_error puts into its message, as in "invalid type: map, expected a string".
std::string_view kind_name(Kind kind) {
    switch (kind) {
        case Kind::Null: return "null";
        case Kind::Bool: return "boolean";
        case Kind::Number: return "number";
        case Kind::String: return "string";
        case Kind::Object: return "map";
        case Kind::Array: return "sequence";
    }
    return "value";
}

CoreError Reader::error(std::string_view reason, std::optional<size_t> end) const {
    const size_t at = std::min(end.value_or(pos_), text_.size());
    size_t line = 1;
    size_t line_start = 0;
    for (size_t i = 0; i < at; ++i) {
        if (text_[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    return CoreError::other(fmt::format("{} at line {} column {}", reason, line, at - line_start));
}

void Reader::skip_white() {
    while (pos_ < text_.size() && is_white(text_[pos_])) ++pos_;
}

// Judges by the first byte alone and does not consume it, so it can be called again. A word such
// as "nul" still counts as Null here and fails later in literal.
Result<Kind> Reader::peek() {
    skip_white();
    if (pos_ >= text_.size()) return fail(error("EOF while parsing a value"));
    switch (text_[pos_]) {
        case 'n': return Kind::Null;
        case 't':
        case 'f': return Kind::Bool;
        case '"': return Kind::String;
        case '{': return Kind::Object;
        case '[': return Kind::Array;
        default:
            if (text_[pos_] == '-' || is_digit(text_[pos_])) return Kind::Number;
            return fail(error("expected value", pos_ + 1));
    }
}

Result<void> Reader::literal(std::string_view word) {
    for (char c : word) {
        if (pos_ >= text_.size()) return fail(error("EOF while parsing a value"));
        if (text_[pos_] != c) return fail(error("expected ident", pos_ + 1));
        ++pos_;
    }
    return {};
}

// `reason` names what was being read and appears only when the text ends; a wrong byte is reported
// with the character expected.
Result<void> Reader::expect(char c, std::string_view reason) {
    skip_white();
    if (pos_ >= text_.size()) return fail(error(fmt::format("EOF while parsing {}", reason)));
    if (text_[pos_] != c) return fail(error(fmt::format("expected `{}`", c), pos_ + 1));
    ++pos_;
    return {};
}

Result<void> Reader::null() {
    skip_white();
    return literal("null");
}

Result<bool> Reader::boolean() {
    skip_white();
    if (pos_ < text_.size() && text_[pos_] == 't') {
        KV_CHECK(literal("true"));
        return true;
    }
    // Whatever does not start with "t" is tried as "false", so callers peek for Kind::Bool first.
    KV_CHECK(literal("false"));
    return false;
}

// Checks the JSON grammar and keeps the number as written, leaving conversion to the caller.
// `integer` is about the spelling: "12" has it, "12.0" and "1e2" do not.
Result<Number> Reader::number() {
    skip_white();
    const size_t start = pos_;
    auto digits = [&] {
        const size_t from = pos_;
        while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
        return pos_ - from;
    };
    if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
    if (pos_ >= text_.size()) return fail(error("EOF while parsing a value"));
    // A leading zero must stand alone before any fraction or exponent: "0.5" passes and "012" is
    // refused at the 1.
    if (text_[pos_] == '0') {
        ++pos_;
        if (pos_ < text_.size() && is_digit(text_[pos_])) return fail(error("invalid number", pos_ + 1));
    } else if (digits() == 0) {
        return fail(error("invalid number", pos_ + 1));
    }
    bool integer = true;
    if (pos_ < text_.size() && text_[pos_] == '.') {
        ++pos_;
        integer = false;
        if (digits() == 0) return fail(error("invalid number", pos_ + 1));
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
        ++pos_;
        integer = false;
        if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
        if (digits() == 0) return fail(error("invalid number", pos_ + 1));
    }
    return Number{text_.substr(start, pos_ - start), integer};
}

// Each digit shifts the value by four bits, so "00e9" goes through 0, 0, 0xe to 0xe9. On success
// the position is just past the fourth digit.
Result<uint32_t> Reader::hex4() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i, ++pos_) {
        if (pos_ >= text_.size()) return fail(error("EOF while parsing a string"));
        const char c = text_[pos_];
        v <<= 4;
        if (is_digit(c)) v |= static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f') v |= static_cast<uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') v |= static_cast<uint32_t>(c - 'A' + 10);
        else return fail(error("invalid escape", pos_ + 1));
    }
    return v;
}

Result<std::string> Reader::string() {
    KV_CHECK(expect('"', "a string"));
    std::string out;
    for (;;) {
        if (pos_ >= text_.size()) return fail(error("EOF while parsing a string"));
        const char c = text_[pos_++];
        if (c == '"') {
            // Escapes always give well-formed UTF-8, so any fault here came in raw.
            if (!utf8::valid(out)) return fail(error("invalid unicode code point"));
            return out;
        }
        // The cast matters where char is signed: bytes from 0x80 up, which are parts of UTF-8
        // sequences, would be negative and be refused as control characters.
        if (static_cast<unsigned char>(c) < 0x20)
            return fail(error("control character (\\u0000-\\u001F) found while parsing a string"));
        if (c != '\\') {
            out += c;
            continue;
        }
        if (pos_ >= text_.size()) return fail(error("EOF while parsing a string"));
        switch (text_[pos_++]) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                uint32_t cp = KV_TRY(hex4());
                if (cp >= 0xDC00 && cp <= 0xDFFF) return fail(error("lone trailing surrogate in hex escape"));
                // A code point above U+FFFF comes as two escapes, and the second must follow at
                // once.
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    if (pos_ + 1 >= text_.size() || text_[pos_] != '\\' || text_[pos_ + 1] != 'u')
                        return fail(error("lone leading surrogate in hex escape"));
                    pos_ += 2;
                    const uint32_t low = KV_TRY(hex4());
                    if (low < 0xDC00 || low > 0xDFFF) return fail(error("lone leading surrogate in hex escape"));
                    // Each half brings ten bits. For D83D and DE00: 0x3D << 10 is 0xF400, the low
                    // half gives 0x200, and with 0x10000 the result is 0x1F600.
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                utf8::append(out, static_cast<char32_t>(cp));
                break;
            }
            default: return fail(error("invalid escape"));
        }
    }
}

Result<void> Reader::begin_object() { return expect('{', "an object"); }
Result<void> Reader::begin_array() { return expect('[', "a list"); }

// Gives the next key with its colon consumed, or an empty optional once the closing brace is
// consumed. The caller must read or skip the value before the next call. An empty key "" is still
// a key, so test the optional and not the string.
Result<std::optional<std::string>> Reader::next_key(bool& first) {
    skip_white();
    if (pos_ >= text_.size()) return fail(error("EOF while parsing an object"));
    if (text_[pos_] == '}') {
        ++pos_;
        return std::optional<std::string>{};
    }
    if (!first) {
        if (text_[pos_] != ',') return fail(error("expected `,` or `}`", pos_ + 1));
        ++pos_;
        skip_white();
        // The closing brace was accepted above only when no comma came before it; here it follows
        // one, as in {"a":1,}.
        if (pos_ < text_.size() && text_[pos_] == '}') return fail(error("trailing comma", pos_ + 1));
    }
    first = false;
    skip_white();
    if (pos_ >= text_.size()) return fail(error("EOF while parsing an object"));
    if (text_[pos_] != '"') return fail(error("key must be a string", pos_ + 1));
    std::string key = KV_TRY(string());
    KV_CHECK(expect(':', "an object"));
    return std::optional<std::string>(std::move(key));
}

// True leaves the position before an item that the caller must read; false means that the closing
// bracket has been consumed. In "[,1]" the comma is refused by the read of the item, not here.
Result<bool> Reader::next_item(bool& first) {
    skip_white();
    if (pos_ >= text_.size()) return fail(error("EOF while parsing a list"));
    if (text_[pos_] == ']') {
        ++pos_;
        return false;
    }
    if (!first) {
        if (text_[pos_] != ',') return fail(error("expected `,` or `]`", pos_ + 1));
        ++pos_;
        skip_white();
        if (pos_ < text_.size() && text_[pos_] == ']') return fail(error("trailing comma", pos_ + 1));
    }
    first = false;
    return true;
}

// Passes over one whole value and still checks its syntax. The open containers are kept in a
// vector and not by recursion, so deep nesting does not use up the call stack. For {"a":[1]} it
// opens the object, passes the key, opens the array, reads 1, then closes both and returns.
Result<void> Reader::skip() {
    // The open containers, innermost last, each with whether a member has been read.
    struct Open {
        Kind kind;
        bool first;
    };
    std::vector<Open> open;
    for (;;) {
        // Read one value, or open a container.
        const Kind kind = KV_TRY(peek());
        switch (kind) {
            case Kind::Null: KV_CHECK(null()); break;
            case Kind::Bool: KV_CHECK(boolean()); break;
            case Kind::Number: KV_CHECK(number()); break;
            case Kind::String: KV_CHECK(string()); break;
            case Kind::Object: KV_CHECK(begin_object()); open.push_back({kind, true}); break;
            case Kind::Array: KV_CHECK(begin_array()); open.push_back({kind, true}); break;
        }
        // Close what ends here; stop at the next member to read.
        for (;;) {
            if (open.empty()) return {};
            // A reference, so that the change next_key or next_item makes to `first` stays with
            // the container; it is not used after pop_back.
            Open& top = open.back();
            bool more = false;
            if (top.kind == Kind::Object) {
                more = KV_TRY(next_key(top.first)).has_value();
            } else {
                more = KV_TRY(next_item(top.first));
            }
            if (more) break;
            open.pop_back();
        }
    }
}

Result<void> Reader::finish() {
    skip_white();
    if (pos_ < text_.size()) return fail(error("trailing characters", pos_ + 1));
    return {};
}

// The value is read over before the complaint, so broken JSON is reported as a syntax error rather
// than as a wrong type. The position in the message is therefore the end of the value.
CoreError Reader::type_error(std::string_view expected) {
    auto kind = peek();
    if (!kind) return kind.error();
    if (auto skipped = skip(); !skipped) return skipped.error();
    return error(fmt::format("invalid type: {}, expected {}", kind_name(*kind), expected));
}

// Null is refused here; a member that may be null needs the optional overload.
Result<void> read(Reader& r, std::string& out) {
    if (KV_TRY(r.peek()) != Kind::String) return fail(r.type_error("a string"));
    out = KV_TRY(r.string());
    return {};
}

Result<void> read(Reader& r, std::optional<std::string>& out) {
    if (KV_TRY(r.peek()) == Kind::Null) {
        out.reset();
        return r.null();
    }
    std::string value;
    KV_CHECK(read(r, value));
    out = std::move(value);
    return {};
}

Result<void> read(Reader& r, bool& out) {
    if (KV_TRY(r.peek()) != Kind::Bool) return fail(r.type_error("a boolean"));
    out = KV_TRY(r.boolean());
    return {};
}

Result<void> read(Reader& r, std::vector<std::string>& out) {
    if (KV_TRY(r.peek()) != Kind::Array) return fail(r.type_error("a sequence"));
    KV_CHECK(r.begin_array());
    // Replaces what the list held. A failing item returns at once and leaves the items read before
    // it in `out`.
    out.clear();
    bool first = true;
    while (KV_TRY(r.next_item(first))) {
        std::string item;
        KV_CHECK(read(r, item));
        out.push_back(std::move(item));
    }
    return {};
}

// Gives nothing, and no error, for a number that is no int64: a fraction, an exponent, "-0" or a
// value out of range such as 9223372036854775808.
std::optional<int64_t> tolerant_number(const Number& n) {
    if (!n.integer || n.text == "-0") return std::nullopt;
    int64_t v = 0;
    const auto [end, ec] = std::from_chars(n.text.data(), n.text.data() + n.text.size(), v);
    if (ec != std::errc() || end != n.text.data() + n.text.size()) return std::nullopt;
    return v;
}

// Takes an optional sign and decimal digits, nothing else: "+5" is 5 and "007" is 7, while an
// empty string, a lone sign or a space gives nothing.
std::optional<int64_t> tolerant_string(std::string_view s) {
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;
    for (char c : s)
        if (!is_digit(c)) return std::nullopt;
    // Accumulate towards the negative side, which holds the one extra value.
    int64_t v = 0;
    for (char c : s) {
        const int d = c - '0';
        // Asks whether v * 10 - d would pass the minimum without computing it. Division truncates
        // towards zero, which gives the exact bound: at v = -922337203685477580 a digit 8 fits and
        // lands on the minimum, while a digit 9 moves the bound to -922337203685477579 and is
        // refused.
        if (v < (std::numeric_limits<int64_t>::min() + d) / 10) return std::nullopt;
        v = v * 10 - d;
    }
    if (negative) return v;
    // The minimum has no positive counterpart, so "9223372036854775808" gives nothing while the
    // same digits with a minus are accepted.
    if (v == std::numeric_limits<int64_t>::min()) return std::nullopt;
    return -v;
}

Result<std::optional<int64_t>> optional_int64(Reader& r) {
    switch (KV_TRY(r.peek())) {
        case Kind::Number: return tolerant_number(KV_TRY(r.number()));
        case Kind::String: return tolerant_string(KV_TRY(r.string()));
        // Null, booleans, objects and arrays count as no value, but must be consumed so that the
        // caller finds the next member. Malformed JSON inside them is still an error.
        default: KV_CHECK(r.skip()); return std::optional<int64_t>{};
    }
}

// Does not tell a missing or unusable value from a real 0; the optional overload keeps them apart.
Result<int64_t> int64(Reader& r) { return KV_TRY(optional_int64(r)).value_or(0); }

Result<void> read(Reader& r, int64_t& out) {
    out = KV_TRY(int64(r));
    return {};
}

Result<void> read(Reader& r, std::optional<int64_t>& out) {
    out = KV_TRY(optional_int64(r));
    return {};
}

// Fills the fields from an object by key or from an array by position. Fields that the input
// leaves out are not touched and keep what they held, so the caller's defaults stand. `name` is
// used only in the type error.
Result<void> record(Reader& r, std::string_view name, std::span<const Field> fields) {
    const Kind kind = KV_TRY(r.peek());
    if (kind == Kind::Array) {
        KV_CHECK(r.begin_array());
        bool first = true;
        for (size_t i = 0;; ++i) {
            // A shorter array is accepted; one element more than there are fields is an error.
            if (!KV_TRY(r.next_item(first))) return {};
            if (i >= fields.size()) return fail(r.error("trailing characters"));
            KV_CHECK(fields[i].read(r));
        }
    }
    if (kind != Kind::Object) return fail(r.type_error(name));
    KV_CHECK(r.begin_object());
    std::vector<bool> seen(fields.size(), false);
    bool first = true;
    for (;;) {
        const auto key = KV_TRY(r.next_key(first));
        if (!key) return {};
        size_t i = 0;
        while (i < fields.size() && fields[i].key != *key) ++i;
        if (i == fields.size()) {
            // Unknown keys are passed over, so the service can add members without breaking this
            // reader.
            KV_CHECK(r.skip());
            continue;
        }
        // Only known keys are held to one appearance; a repeated unknown key is skipped each time.
        if (seen[i]) return fail(r.error(fmt::format("duplicate field `{}`", *key)));
        seen[i] = true;
        KV_CHECK(fields[i].read(r));
    }
}

}  // namespace kavrin_core::account::json
