#include "core/document/rtf/shapes.h"

#include <fmt/format.h>

#include "core/document/rtf/rtf.h"

namespace kavrin_core::document::rtf {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// Shapes inside a text box inside a shape are read this deep, no deeper.
constexpr int kMaxShapeDepth = 3;
thread_local int shape_depth = 0;

// The end (past its "}") of the group opening at `open`; npos when it never closes.
std::size_t group_end(std::string_view s, std::size_t open) {
    int depth = 0;
    for (std::size_t i = open; i < s.size(); ++i) {
        if (s[i] == '\\') {
            ++i;
        } else if (s[i] == '{') {
            ++depth;
        } else if (s[i] == '}' && --depth == 0) {
            return i + 1;
        }
    }
    return npos;
}

// The control word `word` at or after `from`, not the start of a longer word.
std::size_t find_word(std::string_view s, std::string_view word, std::size_t from = 0) {
    for (std::size_t at = s.find(word, from); at != npos; at = s.find(word, at + 1)) {
        const std::size_t end = at + word.size();
        const bool letter_after = end < s.size() && ((s[end] >= 'a' && s[end] <= 'z') || (s[end] >= 'A' && s[end] <= 'Z'));
        if (!letter_after && (at == 0 || s[at - 1] != '\\')) return at;
    }
    return npos;
}

// The content of the group that `word` heads (what follows the word up to the group's end).
std::optional<std::string_view> group_of(std::string_view s, std::size_t word_at, std::size_t word_size) {
    const std::size_t open = s.rfind('{', word_at);
    if (open == npos) return std::nullopt;
    const std::size_t end = group_end(s, open);
    if (end == npos || end <= word_at + word_size) return std::nullopt;
    return s.substr(word_at + word_size, end - 1 - word_at - word_size);
}

std::optional<Document> read_piece(std::string_view body, std::optional<std::int32_t> codepage) {
    const std::string file = fmt::format("{{\\rtf1\\ansi{} {}}}", codepage ? fmt::format("\\ansicpg{}", *codepage) : "", body);
    auto doc = read(std::span(reinterpret_cast<const std::uint8_t*>(file.data()), file.size()));
    if (!doc) return std::nullopt;
    return std::move(*doc);
}

}  // namespace

ShapeContent read_shape(std::string_view markup, std::optional<std::int32_t> codepage) {
    ShapeContent out;
    if (shape_depth >= kMaxShapeDepth) return out;
    ++shape_depth;
    if (const std::size_t at = find_word(markup, "\\shptxt"); at != npos) {
        if (auto body = group_of(markup, at, 7)) {
            if (auto doc = read_piece(*body, codepage)) {
                for (char c : doc->plain_text()) out.text += c == '\n' ? ' ' : c;
                while (!out.text.empty() && out.text.back() == ' ') out.text.pop_back();
            }
        }
    }
    // {\sp{\sn pib}{\sv {\pict ...}}}: the picture the shape is filled with.
    for (std::size_t at = find_word(markup, "\\sn"); at != npos && !out.picture; at = find_word(markup, "\\sn", at + 1)) {
        auto name = group_of(markup, at, 3);
        if (!name || name->find("pib") == npos || name->find_first_not_of(" pib") != npos) continue;
        const std::size_t value = find_word(markup, "\\sv", at);
        if (value == npos) break;
        if (auto body = group_of(markup, value, 3)) {
            if (auto doc = read_piece(*body, codepage); doc && !doc->images.empty()) out.picture = std::move(doc->images.front());
        }
    }
    --shape_depth;
    return out;
}

}  // namespace kavrin_core::document::rtf
