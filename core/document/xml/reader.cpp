/*
 * Splits XML bytes into events, one per call of Reader::next, which looks at the byte at pos_ and
 * passes control to the matching read function. That function scans to the end of its construct,
 * moves pos_ past it and returns an Event whose views point into the input, so the input must
 * outlive the events. Start tags push their name on open_ and end tags pop it, which gives the
 * nesting and name checks. Attribute lists come out raw and are split later, either by the lenient
 * AttributeCursor or by strict_attributes. References are resolved on request by resolve_reference
 * and unescape.
 */
#include "core/document/xml/reader.h"

#include <algorithm>
#include <fmt/format.h>

#include "core/utf8.h"

namespace kavrin_core::document::xml {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Bytes that end a name inside markup.
bool ends_name(char c) {
    // '<' is in the set so that a name stops at a new tag, and read_tag can then report the '<'
    // itself.
    return is_space(c) || c == '/' || c == '>' || c == '<' || c == '=' || c == '"' || c == '\'' || c == '?';
}

// Bytes of an entity or character reference name.
bool reference_char(char c) {
    auto u = static_cast<unsigned char>(c);
    // Bytes from 0x80 up pass undecoded, so names outside ASCII are accepted. Spaces are not, so
    // the ampersand in "a & b;" counts as bare.
    return u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#' ||
           c == '_' || c == '-' || c == '.' || c == ':';
}

// A name may not start with a digit, a hyphen or a full stop.
bool bad_name_start(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '.'; }

SyntaxError error_at(std::size_t offset, std::string message) { return SyntaxError{std::move(message), offset}; }

// XML 1.0 Char production.
bool legal_char(char32_t cp) {
    if (cp == 0x9 || cp == 0xA || cp == 0xD) return true;
    if (cp < 0x20) return false;
    if (cp >= 0xD800 && cp <= 0xDFFF) return false;
    if (cp == 0xFFFE || cp == 0xFFFF) return false;
    // Also turns away the 0x110000 that resolve_reference uses for values that are too large.
    return cp <= 0x10FFFF;
}

}  // namespace

std::string SyntaxError::display() const { return fmt::format("{} at byte {}", message, offset); }

std::optional<char32_t> predefined_entity(std::string_view name) {
    if (name == "lt") return U'<';
    if (name == "gt") return U'>';
    if (name == "amp") return U'&';
    if (name == "apos") return U'\'';
    if (name == "quot") return U'"';
    return std::nullopt;
}

// There are three outcomes: a code point, success with nothing inside for an unknown name, and an
// error for a bad character reference. Callers have to test both layers.
Parsed<std::optional<char32_t>> resolve_reference(std::string_view name) {
    if (!name.starts_with('#')) return predefined_entity(name);
    std::string_view digits = name.substr(1);
    int base = 10;
    // Just the lower-case x marks hexadecimal; in "#X41" the X is taken for a decimal digit and
    // refused.
    if (digits.starts_with('x')) {
        base = 16;
        digits.remove_prefix(1);
    }
    // Catches "#" and "#x". The offset 0 is a placeholder that append_reference and unescape
    // overwrite with the position of the '&'.
    if (digits.empty()) return std::unexpected(error_at(0, fmt::format("malformed character reference &{};", name)));
    char32_t cp = 0;
    for (char c : digits) {
        int v = -1;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') v = c - 'A' + 10;
        if (v < 0) return std::unexpected(error_at(0, fmt::format("malformed character reference &{};", name)));
        // For "#x41" cp goes 0, 4, then 4 * 16 + 1 = 65, which is 'A'.
        cp = cp * base + static_cast<char32_t>(v);
        // The clamp also keeps the next step within 32 bits, as 0x110000 * 16 + 15 is 0x110000F.
        // Without it a long run of digits could wrap round to a legal value.
        if (cp > 0x10FFFF) cp = 0x110000;  // stays out of range however long
    }
    if (!legal_char(cp)) {
        return std::unexpected(error_at(0, fmt::format("character reference &{}; is not a legal character", name)));
    }
    return std::optional<char32_t>(cp);
}

// Copies the stretches between references unchanged and resolves each reference in turn. In
// "a&lt;b" the ampersand is at 1 and the ';' at 4, so "a" is copied, "lt" gives '<', and the scan
// resumes at 5 with "b".
Parsed<std::string> unescape(std::string_view raw, std::string* unknown_entity) {
    std::string out;
    out.reserve(raw.size());
    std::size_t i = 0;
    while (i < raw.size()) {
        auto amp = raw.find('&', i);
        if (amp == std::string_view::npos) {
            out.append(raw.substr(i));
            break;
        }
        out.append(raw.substr(i, amp - i));
        std::size_t j = amp + 1;
        while (j < raw.size() && reference_char(raw[j])) ++j;
        // Three cases end here: the input ran out, another byte came before the ';', or the name
        // is empty as in "&;".
        if (j >= raw.size() || raw[j] != ';' || j == amp + 1) {
            return std::unexpected(error_at(amp, "bare '&' (an unescaped ampersand or an unterminated reference)"));
        }
        std::string_view name = raw.substr(amp + 1, j - amp - 1);
        auto resolved = resolve_reference(name);
        if (!resolved) {
            resolved.error().offset = amp;
            return std::unexpected(std::move(resolved.error()));
        }
        if (!*resolved) {
            // `unknown_entity` may be null; the caller then cannot tell this result from an empty
            // value.
            if (unknown_entity) *unknown_entity = std::string(name);
            return std::string{};
        }
        utf8::append(out, **resolved);
        i = j + 1;
    }
    return out;
}

// A pass of the loop either returns an attribute or drops something unusable and goes on behind
// it. pos_ moves forward over the whole list, so the cursor can be walked just once.
std::optional<RawAttribute> AttributeCursor::next() {
    auto skip_space = [&] {
        while (pos_ < end_ && is_space(input_[pos_])) ++pos_;
    };
    while (true) {
        skip_space();
        if (pos_ >= end_) return std::nullopt;
        std::size_t name_begin = pos_;
        while (pos_ < end_ && !ends_name(input_[pos_])) ++pos_;
        // No name means that a delimiter such as '=' or '/' stands here. At least one byte is
        // consumed, or the loop would stay on it for good.
        if (pos_ == name_begin) {
            // A stray byte; a stray quoted run is skipped whole.
            char c = input_[pos_++];
            // Skipping the run whole keeps its contents from being read as attributes.
            if (c == '"' || c == '\'') {
                auto close = input_.find(c, pos_);
                pos_ = close == std::string_view::npos || close >= end_ ? end_ : close + 1;
            }
            continue;
        }
        std::string_view name = input_.substr(name_begin, pos_ - name_begin);
        std::size_t after_name = pos_;
        skip_space();
        if (pos_ >= end_ || input_[pos_] != '=') {
            // Going back to the end of the name lets the next pass start cleanly: in a b="1", a is
            // dropped and b is returned.
            pos_ = after_name;  // an attribute without value: dropped
            continue;
        }
        ++pos_;
        skip_space();
        if (pos_ >= end_) return std::nullopt;
        char quote = input_[pos_];
        // In a=1 b="2" this drops a up to the space, and b is still found.
        if (quote != '"' && quote != '\'') {
            while (pos_ < end_ && !is_space(input_[pos_])) ++pos_;  // unquoted value: dropped
            continue;
        }
        auto close = input_.find(quote, pos_ + 1);
        // find searches the whole input, so a quote at or beyond end_ belongs to later markup and
        // does not close this value.
        if (close == std::string_view::npos || close >= end_) {
            pos_ = end_;
            return std::nullopt;
        }
        // begin and end span the attribute from the first byte of its name to just past the
        // closing quote, while value leaves the quotes out.
        RawAttribute attribute{name, input_.substr(pos_ + 1, close - pos_ - 1), quote, name_begin, close + 1};
        pos_ = close + 1;
        return attribute;
    }
}

Reader::Reader(std::string_view input, ReaderOptions options) : input_(input), options_(options) {
    // The mark is skipped but still counted, so the first event begins at 3 and offsets fit the
    // input as given.
    if (input_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
}

// Fills in the kind, the range and the raw bytes; name and content stay empty until the caller
// sets them.
Event Reader::make(EventKind kind, std::size_t begin, std::size_t end) const {
    Event event;
    event.kind = kind;
    event.begin = begin;
    event.end = end;
    event.raw = input_.substr(begin, end - begin);
    return event;
}

Parsed<Event> Reader::next() {
    // The scope of an Empty or End event is closed one call late, so that namespaces() still shows
    // its declarations while the caller handles the event.
    if (pop_scope_) {
        resolver_.pop();
        pop_scope_ = false;
    }
    if (pos_ >= input_.size()) return make(EventKind::Eof, input_.size(), input_.size());
    char c = input_[pos_];
    if (c == '<') return read_markup();
    // With split_references off, '&' is ordinary text and goes to read_text, which then stops at
    // '<' alone.
    if (c == '&' && options_.split_references) return read_reference();
    return read_text();
}

Parsed<Event> Reader::read_text() {
    std::size_t begin = pos_;
    // next comes here when the byte at pos_ does not end a text, so the event holds at least one
    // byte and pos_ advances.
    std::size_t end = options_.split_references ? input_.find_first_of("<&", pos_) : input_.find('<', pos_);
    if (end == std::string_view::npos) end = input_.size();
    pos_ = end;
    Event event = make(EventKind::Text, begin, end);
    event.content = event.raw;
    return event;
}

Parsed<Event> Reader::read_reference() {
    std::size_t begin = pos_;
    std::size_t j = begin + 1;
    while (j < input_.size() && reference_char(input_[j])) ++j;
    // Checks the form of the reference and no more: an unknown name such as "foo" still makes an
    // event, and the caller decides what to do with it.
    if (j >= input_.size() || input_[j] != ';' || j == begin + 1) {
        return std::unexpected(error_at(begin, "bare '&' (an unescaped ampersand or an unterminated reference)"));
    }
    pos_ = j + 1;
    Event event = make(EventKind::EntityRef, begin, pos_);
    event.name = input_.substr(begin + 1, j - begin - 1);
    return event;
}

Parsed<Event> Reader::read_markup() {
    if (pos_ + 1 >= input_.size()) return std::unexpected(error_at(pos_, "unexpected end of input after '<'"));
    switch (input_[pos_ + 1]) {
        case '/': return read_end_tag();
        case '?': return read_pi();
        case '!': return read_bang();
        default: return read_tag();
    }
}

Parsed<Event> Reader::read_tag() {
    std::size_t begin = pos_;
    std::size_t i = begin + 1;
    while (i < input_.size() && !ends_name(input_[i])) ++i;
    std::string_view name = input_.substr(begin + 1, i - begin - 1);
    // A space straight after '<' ends up here, as the name stops before its first byte.
    if (name.empty()) return std::unexpected(error_at(begin, "malformed tag: missing element name"));
    if (bad_name_start(name.front())) {
        return std::unexpected(error_at(begin, fmt::format("malformed tag: invalid element name '{}'", name)));
    }
    std::size_t attrs_begin = i;
    // Find the closing '>' outside quoted values.
    char quote = 0;
    // A '>' inside quotes does not end the tag, as in t="1>0". A '<' inside quotes also passes
    // here and is refused by strict_attributes.
    for (; i < input_.size(); ++i) {
        char c = input_[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            break;
        } else if (c == '<') {
            return std::unexpected(error_at(i, fmt::format("malformed tag <{}: unexpected '<'", name)));
        }
    }
    if (i >= input_.size()) return std::unexpected(error_at(begin, fmt::format("unclosed tag <{}", name)));
    // For <a/> at offset 0, attrs_begin is 2 and i is 3, so byte 2 is the '/', the tag is empty
    // and its attribute list has no bytes. For <a> both are 2 and the test stops at the
    // comparison.
    bool empty = i > attrs_begin && input_[i - 1] == '/';
    std::size_t attrs_end = empty ? i - 1 : i;
    pos_ = i + 1;

    Event event = make(empty ? EventKind::Empty : EventKind::Start, begin, pos_);
    event.name = name;
    event.content = input_.substr(attrs_begin, attrs_end - attrs_begin);
    if (!empty) {
        // Tested before the push, so open_ never holds more than max_depth names. An empty tag
        // opens nothing and is allowed even at the limit.
        if (open_.size() >= options_.max_depth) {
            return std::unexpected(
                error_at(begin, fmt::format("elements nested deeper than {} levels", options_.max_depth)));
        }
        open_.push_back(name);
    }
    if (options_.track_namespaces) {
        std::vector<std::pair<std::string_view, std::string>> declarations;
        AttributeCursor cursor(input_, attrs_begin, attrs_end);
        while (auto attribute = cursor.next()) {
            // Only xmlns and names that start with xmlns: declare a namespace; other attributes do
            // not concern the resolver.
            if (attribute->name != "xmlns" && !attribute->name.starts_with("xmlns:")) continue;
            auto value = unescape(attribute->value, nullptr);
            // A value that cannot be unescaped is kept as written, and the tag is not refused for
            // it.
            declarations.emplace_back(attribute->name, value ? *value : std::string(attribute->value));
        }
        // Pushed even without declarations, since the matching End event pops one scope
        // regardless.
        resolver_.push(declarations);
        pop_scope_ = empty;
    }
    return event;
}

Parsed<Event> Reader::read_end_tag() {
    std::size_t begin = pos_;
    std::size_t i = begin + 2;
    while (i < input_.size() && !ends_name(input_[i])) ++i;
    std::string_view name = input_.substr(begin + 2, i - begin - 2);
    while (i < input_.size() && is_space(input_[i])) ++i;
    // Nothing but whitespace may stand between the name and the '>', so </a > is accepted and </a
    // b> is not.
    if (name.empty() || i >= input_.size() || input_[i] != '>') {
        return std::unexpected(error_at(begin, "malformed end tag"));
    }
    // Has to come before the name check, which reads open_.back().
    if (open_.empty()) {
        return std::unexpected(error_at(begin, fmt::format("end tag </{}> without an open element", name)));
    }
    // With check_end_names off, an end tag closes the innermost element whatever name it carries.
    if (options_.check_end_names && open_.back() != name) {
        return std::unexpected(
            error_at(begin, fmt::format("mismatched end tag: expected </{}>, found </{}>", open_.back(), name)));
    }
    open_.pop_back();
    pos_ = i + 1;
    Event event = make(EventKind::End, begin, pos_);
    event.name = name;
    pop_scope_ = options_.track_namespaces;
    return event;
}

Parsed<Event> Reader::read_bang() {
    std::size_t begin = pos_;
    std::string_view rest = input_.substr(begin);
    // A comment or CDATA section: its content runs from after `open` up to `close`.
    auto section = [&](EventKind kind, std::string_view open, std::string_view close,
                       const char* unclosed) -> Parsed<Event> {
        std::size_t content = begin + open.size();
        // The search starts behind the opening delimiter, so the dashes of "<!--" cannot serve as
        // part of the closing "-->".
        auto end = input_.find(close, content);
        if (end == std::string_view::npos) return std::unexpected(error_at(begin, unclosed));
        // For <![CDATA[a]]> at offset 0 the content starts at 9, `end` is 10 and pos_ becomes 13.
        pos_ = end + close.size();
        Event event = make(kind, begin, pos_);
        event.content = input_.substr(content, end - content);
        return event;
    };
    if (rest.starts_with("<!--")) return section(EventKind::Comment, "<!--", "-->", "unclosed comment");
    if (rest.starts_with("<![CDATA[")) return section(EventKind::CData, "<![CDATA[", "]]>", "unclosed CDATA section");
    if (rest.starts_with("<!DOCTYPE")) {
        // Skip the internal subset by bracket depth, minding quoted literals.
        int brackets = 0;
        char quote = 0;
        // Starts after the 9 bytes of "<!DOCTYPE". The '>' of a declaration inside [ ] is met at
        // depth 1 and passed over, and brackets or '>' inside quotes do not count.
        std::size_t i = begin + 9;
        for (; i < input_.size(); ++i) {
            char c = input_[i];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '[') {
                ++brackets;
            } else if (c == ']') {
                --brackets;
            } else if (c == '>' && brackets <= 0) {
                break;
            }
        }
        if (i >= input_.size()) return std::unexpected(error_at(begin, "unclosed document type declaration"));
        pos_ = i + 1;
        Event event = make(EventKind::DocType, begin, pos_);
        event.content = input_.substr(begin + 9, i - begin - 9);
        return event;
    }
    return std::unexpected(error_at(begin, "malformed markup after '<!'"));
}

Parsed<Event> Reader::read_pi() {
    std::size_t begin = pos_;
    // The first "?>" ends the instruction, even inside quotes. Searching from begin + 2 keeps the
    // '?' of the opening from being used twice.
    auto close = input_.find("?>", begin + 2);
    if (close == std::string_view::npos) return std::unexpected(error_at(begin, "unclosed processing instruction"));
    std::size_t target_end = begin + 2;
    while (target_end < close && !is_space(input_[target_end])) ++target_end;
    std::string_view target = input_.substr(begin + 2, target_end - begin - 2);
    if (target.empty()) return std::unexpected(error_at(begin, "processing instruction without a target"));
    pos_ = close + 2;
    // The target must be exactly "xml" to give a Decl; xml-stylesheet is a PI.
    Event event = make(target == "xml" ? EventKind::Decl : EventKind::PI, begin, pos_);
    event.name = target;
    // The target is part of the content, so putting "<?" and "?>" round it restores the
    // instruction.
    event.content = input_.substr(begin + 2, close - begin - 2);
    return event;
}

AttributeCursor Reader::attributes(const Event& tag) const {
    // Turns the view back into offsets, so `tag` must be a Start or Empty event of this reader. An
    // empty attribute list still points into the input.
    std::size_t begin = static_cast<std::size_t>(tag.content.data() - input_.data());
    return AttributeCursor(input_, begin, begin + tag.content.size());
}

// Takes the list apart from left to right and returns the first fault, then looks for repeated
// names once the list is complete.
Parsed<std::vector<RawAttribute>> Reader::strict_attributes(const Event& tag) const {
    std::vector<RawAttribute> out;
    const std::size_t end = static_cast<std::size_t>(tag.content.data() - input_.data()) + tag.content.size();
    std::size_t pos = end - tag.content.size();
    auto skip_space = [&] {
        while (pos < end && is_space(input_[pos])) ++pos;
    };
    while (true) {
        // Noted before the space is skipped: in b="1"c="2" the scan stands on c right after the
        // quote, spaced is false, and c is refused.
        bool spaced = pos < end && is_space(input_[pos]);
        skip_space();
        if (pos >= end) break;
        std::size_t name_begin = pos;
        while (pos < end && !ends_name(input_[pos])) ++pos;
        std::string_view name = input_.substr(name_begin, pos - name_begin);
        // The name is empty when a delimiter stands where it should start, such as a lone '=' or a
        // quote.
        if (name.empty() || bad_name_start(name.front())) {
            return std::unexpected(error_at(name_begin, fmt::format("malformed attribute in tag <{}", tag.name)));
        }
        if (!spaced) {
            return std::unexpected(error_at(name_begin, fmt::format("missing space before attribute {}", name)));
        }
        skip_space();
        if (pos >= end || input_[pos] != '=') {
            return std::unexpected(error_at(name_begin, fmt::format("attribute {} has no value", name)));
        }
        ++pos;
        skip_space();
        // At the end of the list quote is 0, which fails the next test like an unquoted value.
        char quote = pos < end ? input_[pos] : 0;
        if (quote != '"' && quote != '\'') {
            return std::unexpected(error_at(name_begin, fmt::format("value of attribute {} is not quoted", name)));
        }
        auto close = input_.find(quote, pos + 1);
        if (close == std::string_view::npos || close >= end) {
            return std::unexpected(error_at(name_begin, fmt::format("unclosed value of attribute {}", name)));
        }
        std::string_view value = input_.substr(pos + 1, close - pos - 1);
        // The reported offset is the start of the attribute, not that of the '<'.
        if (value.find('<') != std::string_view::npos) {
            return std::unexpected(error_at(name_begin, fmt::format("'<' in the value of attribute {}", name)));
        }
        out.push_back(RawAttribute{name, value, quote, name_begin, close + 1});
        pos = close + 1;
    }
    // Repeated names: pairwise for the usual few attributes, a sorted copy
    // for huge tags.
    auto duplicate_at = [&](std::string_view name) {
        // Call this only with a name that occurs at least twice: `first + 1` and the access to
        // `second` rely on it. The error points at the second occurrence.
        auto first = std::find_if(out.begin(), out.end(), [&](const RawAttribute& a) { return a.name == name; });
        auto second = std::find_if(first + 1, out.end(), [&](const RawAttribute& a) { return a.name == name; });
        return std::unexpected(error_at(second->begin, fmt::format("duplicate attribute {}", name)));
    };
    // Up to 16 attributes take at most 16 * 15 / 2 = 120 comparisons and need no extra memory.
    if (out.size() <= 16) {
        for (std::size_t i = 0; i < out.size(); ++i) {
            for (std::size_t j = i + 1; j < out.size(); ++j) {
                if (out[i].name == out[j].name) return duplicate_at(out[i].name);
            }
        }
        return out;
    }
    std::vector<std::string_view> names;
    names.reserve(out.size());
    for (const auto& a : out) names.push_back(a.name);
    // Sorting puts equal names side by side, so one pass finds a repeat. The views in `names` are
    // sorted and not `out`, which stays in document order. With several repeated names the lowest
    // in sort order is reported.
    std::sort(names.begin(), names.end());
    auto dup = std::adjacent_find(names.begin(), names.end());
    if (dup != names.end()) return duplicate_at(*dup);
    return out;
}

}  // namespace kavrin_core::document::xml
