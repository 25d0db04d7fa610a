// The markup of one office paragraph: its pieces of character data with their
// byte ranges in the part, grouped into spans of equal formatting, and the
// inline objects between them. Gives the display and tagged texts of a
// segment, and turns a translated tagged text back into byte edits of the
// part. Nothing here parses XML: the new part is the old one with byte
// ranges replaced.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/doc_translate/locate.h"
#include "core/doc_translate/tags/tags.h"

namespace kavrin_core::doc_translate::markup {

enum class PieceKind : uint8_t {
    Loose,    // character data directly in a paragraph or wrapper
    Element,  // character data inside a text element whose start tag is known
    Space,    // a space element standing for a number of blanks
};

struct Piece {
    PieceKind kind = PieceKind::Loose;
    size_t tag_start = 0;  // the enclosing text element's start tag (Element pieces)
    size_t tag_end = 0;
    std::string text;      // decoded text; for a Space piece its blanks
    size_t start = 0;      // the bytes an edit of this piece replaces, end exclusive
    size_t end = 0;
};

// The formatting identity of a piece: the start offsets of the enclosing
// wrappers (innermost first) and the canonical run properties.
struct SpanKey {
    std::vector<uint64_t> wrappers;
    std::string properties;
    bool operator==(const SpanKey&) const = default;
};

struct Span {
    SpanKey key;
    std::vector<Piece> pieces;
    std::string text() const;
};

// An inline object without translatable text (tab, break, drawing ...).
struct Opaque {};

using Item = std::variant<Span, Opaque>;

struct Role {
    enum class Kind : uint8_t { Plain, Wrapped, Placeholder };
    Kind kind = Kind::Plain;
    uint32_t number = 0;  // Wrapped, Placeholder
    bool operator==(const Role&) const = default;
};

// How translated text is written into a part.
struct WriteRules {
    bool preserve_space = false;  // text elements take xml:space="preserve" for edge whitespace
    // OpenDocument: the space element's and its count's qualified names ("text:s", "text:c").
    // A reader collapses a space that starts a text or follows another; such spaces are
    // written as the element with their count. Empty: spaces are written as they are.
    std::string space_element, space_count;
};

// One byte edit of a part.
struct Edit {
    std::string text;  // already escaped for XML
    size_t start = 0;
    size_t end = 0;
};

// The items of a paragraph being scanned.
struct ItemsBuilder {
    std::vector<Item> items;

    // Appends the piece to the last span when its key is equal, else opens a
    // new span.
    void piece(SpanKey key, Piece piece);
    void opaque() { items.emplace_back(Opaque{}); }
};

// The key with the most characters; ties go to the key met first. None when
// there is no span.
std::optional<SpanKey> base_key(std::span<const Item> items);

struct Paragraph {
    locate::Location location;
    std::vector<Item> items;
    std::vector<Role> roles;
    SpanKey base;

    // Numbers wrapped spans and opaque items 1, 2, 3 ... in document order.
    void assign_roles();

    // Span texts with one blank per inline object.
    std::string plain() const;
    // Span texts with '<n>…</n>' around spans in other formatting and '<xn/>'
    // for inline objects.
    std::string tagged() const;
    std::string item_text(size_t index) const;
    std::string joined(std::span<const size_t> indices) const;
    std::vector<tags::Tag> expected_tags() const;

    // New text per item (absent: the span is emptied), or none when the
    // tokens do not fit the paragraph's tags.
    std::optional<std::vector<std::optional<std::string>>> distribute(std::span<const tags::Token> tokens) const;

    // The edits that write the translation into the part, and whether the
    // paragraph had to be simplified (all text in its first span).
    std::pair<std::vector<Edit>, bool> restore(std::string_view part, std::span<const tags::Token> tokens,
                                               const WriteRules& rules) const;
};

std::vector<Edit> span_edits(std::string_view part, const Span& span, std::string_view text, const WriteRules& rules);
std::vector<Edit> piece_edits(std::string_view part, const Piece& piece, std::string_view text, const WriteRules& rules);

// The part with the edits applied in order of their start (stable); an edit
// that starts inside the previous applied one is dropped.
std::string splice(std::string_view part, std::vector<Edit> edits);

// Text escaped for XML character data: & < > only.
void escape_text(std::string_view text, std::string& out);
// The same, with the spaces a reader would collapse written as the rules' space element.
void write_text(std::string_view text, const WriteRules& rules, std::string& out);

}  // namespace kavrin_core::doc_translate::markup
