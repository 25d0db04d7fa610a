// Cutting a text into the chunks sent to the translation service and the
// whitespace runs kept out of the requests.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace kavrin_core::translate {

// One slice of a cut text. Segments borrow the text they were cut from.
struct Segment {
    enum class Kind {
        Text,  // a chunk to translate: no whitespace at either end
        Keep,  // whitespace only, copied to the output unchanged
    };
    Kind kind;
    std::string_view text;

    static Segment chunk(std::string_view t) { return {Kind::Text, t}; }
    static Segment keep(std::string_view t) { return {Kind::Keep, t}; }
    bool is_text() const { return kind == Kind::Text; }
    bool operator==(const Segment&) const = default;
};

// Cuts `text` into chunks of at most `max_chars` characters (0 counts as 1)
// and kept whitespace runs. The segments concatenated give the text back
// exactly. Short paragraphs are packed together; a paragraph above the limit
// is cut at its last sentence end, else its last word break, else hard.
std::vector<Segment> segment_text(std::string_view text, size_t max_chars);

}  // namespace kavrin_core::translate
