/*
 * Splits text into plain slices and numbered inline tags, and writes such tags back out. tokenize
 * hands the text from each '<' it finds to read_tag, which steps a Cursor over it and yields a tag
 * with its length, or nothing, in which case the '<' stays ordinary text. Reading is looser than
 * writing: '< / 12 >' is read as the tag that is written '</12>'.
 */
#include "core/doc_translate/tags/tags.h"

#include <fmt/format.h>

#include "core/translate/unicode.h"
#include "core/utf8.h"

namespace kavrin_core::doc_translate::tags {

namespace unicode = translate::unicode;

void Tag::write_to(std::string& out) const {
    switch (kind) {
        case TagKind::Open: fmt::format_to(std::back_inserter(out), "<{}>", number); break;
        case TagKind::Close: fmt::format_to(std::back_inserter(out), "</{}>", number); break;
        case TagKind::Empty: fmt::format_to(std::back_inserter(out), "<x{}/>", number); break;
    }
}

std::string Tag::to_string() const {
    std::string out;
    write_to(out);
    return out;
}

bool Cursor::eat(std::string_view one_of) {
    if (pos_ >= text_.size() || one_of.find(text_[pos_]) == std::string_view::npos) return false;
    ++pos_;
    return true;
}

void Cursor::skip_white_space() {
    while (pos_ < text_.size()) {
        // Decoded as UTF-8 because White_Space has members longer than one byte, such as U+00A0.
        const auto d = utf8::decode(text_, pos_);
        if (!unicode::is_white_space(d.ch)) return;
        pos_ += d.len;
    }
}

std::optional<uint32_t> Cursor::number() {
    const size_t start = pos_;
    uint64_t value = 0;
    bool too_big = false;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
        value = value * 10 + static_cast<uint64_t>(text_[pos_] - '0');
        if (value > UINT32_MAX) {
            too_big = true;
            value = UINT32_MAX;  // keep reading the run without overflowing
        }
        ++pos_;
    }
    if (pos_ == start || too_big) return std::nullopt;
    return static_cast<uint32_t>(value);
}

namespace {

// The tag at the start of `text` (which begins with '<') and its length.
std::optional<std::pair<Tag, size_t>> read_tag(std::string_view text) {
    Cursor c(text);
    c.eat("<");
    c.skip_white_space();
    const bool leading_slash = c.eat("/");
    c.skip_white_space();
    const bool x_marker = c.eat("xX");
    // No whitespace is skipped between the x and the digits, so '<x 3/>' stays text while '<x3 /
    // >' is a tag.
    const auto number = c.number();
    if (!number) return std::nullopt;
    c.skip_white_space();
    const bool trailing_slash = c.eat("/");
    c.skip_white_space();
    if (!c.eat(">")) return std::nullopt;

    TagKind kind;
    if (leading_slash) {
        if (x_marker || trailing_slash) return std::nullopt;
        kind = TagKind::Close;
    } else if (x_marker) {
        // The marker alone decides: '<x3>' counts as Empty without its slash too.
        kind = TagKind::Empty;
    } else {
        if (trailing_slash) return std::nullopt;
        kind = TagKind::Open;
    }
    return std::pair{Tag{kind, *number}, c.pos()};
}

}  // namespace

std::vector<Token> tokenize(std::string_view text) {
    std::vector<Token> tokens;
    size_t pending = 0;
    size_t search = 0;
    while (true) {
        const size_t b = text.find('<', search);
        if (b == std::string_view::npos) {
            if (pending < text.size()) tokens.push_back(Token::of_text(text.substr(pending)));
            return tokens;
        }
        const auto tag = read_tag(text.substr(b));
        if (!tag) {
            // Only search moves on. pending keeps the start of the text not yet handed out, so
            // 'a<b<1>' gives the single slice 'a<b' before the tag.
            search = b + 1;
            continue;
        }
        // Skipped when two tags touch, which keeps text tokens non-empty.
        if (b > pending) tokens.push_back(Token::of_text(text.substr(pending, b - pending)));
        tokens.push_back(Token::of_tag(tag->first));
        pending = search = b + tag->second;
    }
}

}  // namespace kavrin_core::doc_translate::tags
