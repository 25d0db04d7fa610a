// Inline tags of segment texts: '<n>' and '</n>' around a span in other
// formatting, '<xn/>' for an inline object without text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavrin_core::doc_translate::tags {

enum class TagKind : uint8_t { Open = 0, Close = 1, Empty = 2 };

struct Tag {
    TagKind kind;
    uint32_t number;

    // The written form: '<12>', '</12>' or '<x3/>'.
    std::string to_string() const;
    void write_to(std::string& out) const;

    bool operator==(const Tag&) const = default;
};

// One item of a tokenized text: a non-empty slice of the text, or a tag.
struct Token {
    enum class Kind : uint8_t { Text, Tag };
    Kind kind;
    std::string_view text;  // Kind::Text
    Tag tag{};              // Kind::Tag

    static Token of_text(std::string_view t) { return {Kind::Text, t, {}}; }
    static Token of_tag(Tag t) { return {Kind::Tag, {}, t}; }
    bool is_tag() const { return kind == Kind::Tag; }
    bool operator==(const Token&) const = default;
};

// Reading position inside one candidate tag: the text from its '<' onward.
class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {}

    // Moves past the character at the cursor when it is one of `one_of`
    // (ASCII characters); false at the end of the text or on another character.
    bool eat(std::string_view one_of);
    // Moves past White_Space characters.
    void skip_white_space();
    // The run of ASCII digits at the cursor as a number; none when the run is
    // empty or its value does not fit 32 bits.
    std::optional<uint32_t> number();

    size_t pos() const { return pos_; }

private:
    std::string_view text_;
    size_t pos_ = 0;
};

// Splits a (translated) text into text slices and well-formed tags. Never
// fails: whatever is not a tag stays text. Text tokens borrow from `text`.
std::vector<Token> tokenize(std::string_view text);

}  // namespace kavrin_core::doc_translate::tags
