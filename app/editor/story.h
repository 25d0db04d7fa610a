// The identity of one independently edited story of a document: a body flow, a
// table cell, a header or footer, or a footnote.
#pragma once

#include <cstddef>
#include <optional>
#include <variant>

#include <imgui.h>

namespace kavrin_desktop::editor::story {

struct StoryId {
    struct Flow {
        std::size_t block = 0;
        bool operator==(const Flow&) const = default;
    };
    struct Cell {
        std::size_t block = 0;
        std::size_t row = 0;
        std::size_t col = 0;
        bool operator==(const Cell&) const = default;
    };
    // A band: the document's, or that of the section the page break at `block` closes;
    // every page's, the first page's or the even pages'.
    struct Header {
        bool first = false;
        std::optional<std::size_t> block;
        bool even = false;
        bool operator==(const Header&) const = default;
    };
    struct Footer {
        bool first = false;
        std::optional<std::size_t> block;
        bool even = false;
        bool operator==(const Footer&) const = default;
    };
    struct Note {
        std::size_t index = 0;
        bool operator==(const Note&) const = default;
    };
    // The variant's index is the tag hashed into widget ids.
    using Kind = std::variant<Flow, Cell, Header, Footer, Note>;

    Kind kind;

    StoryId() = default;
    template <class V>
        requires std::is_constructible_v<Kind, V&&> && (!std::is_same_v<std::remove_cvref_t<V>, StoryId>)
    StoryId(V&& v) : kind(std::forward<V>(v)) {}  // NOLINT: StoryId id = StoryId::Flow{3};

    std::size_t tag() const { return kind.index(); }
    bool operator==(const StoryId&) const = default;
};

// The widget id of the story's text edit under the editor's id: the tag, then
// the fields in declaration order.
ImGuiID widget_id(ImGuiID editor, const StoryId& story);

}  // namespace kavrin_desktop::editor::story
