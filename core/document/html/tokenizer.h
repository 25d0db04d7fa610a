// The lexical layer of the HTML reader: a small forgiving scanner that cuts
// decoded HTML text into text, start-tag and end-tag tokens. It never fails and
// builds no tree; comments, doctypes, processing instructions and the content
// of raw-text elements produce nothing.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace kavrin_core::document::html {

struct Tag {
    std::string name;                                        // ASCII lower case
    std::vector<std::pair<std::string, std::string>> attrs;  // names lower case, values decoded, in source order
    std::string_view raw;                                    // the tag's own source text

    // The value of the first attribute named `name` (lower case).
    std::optional<std::string_view> attr(std::string_view name) const;
};

struct TextToken {
    std::string_view text;  // verbatim: character references are not decoded
};

struct EndTag {
    std::string name;  // ASCII lower case
};

using HtmlToken = std::variant<TextToken, Tag, EndTag>;

class Tokenizer {
public:
    explicit Tokenizer(std::string_view input) : input_(input) {}

    // The next token; nullopt at the end of the input.
    std::optional<HtmlToken> next();
    // Where in the input the next token's scan starts: the end of the last token.
    std::size_t offset() const { return pos_; }
    // Goes on scanning at `offset`, outside any raw-text element.
    void seek(std::size_t offset) {
        pos_ = offset < input_.size() ? offset : input_.size();
        raw_end_.reset();
    }

private:
    Tag read_tag(std::size_t start, bool end);
    void skip_raw_text();

    std::string_view input_;
    std::size_t pos_ = 0;
    std::optional<std::string> raw_end_;  // set after a style, script, textarea or template start tag
};

// HTML whitespace: tab, line feed, form feed, carriage return and space.
constexpr bool is_html_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

// A character reference at the start of `text` (which starts with "&"): the
// character and the bytes taken through the ";", or nullopt when there is none.
struct Entity {
    char32_t ch = 0;
    std::size_t length = 0;
};
std::optional<Entity> decode_entity(std::string_view text);

// ASCII lower case of `text`.
std::string ascii_lower(std::string_view text);

}  // namespace kavrin_core::document::html
