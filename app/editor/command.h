// One editing command of the rich editor. The variant index is the command's
// tag, shared with the ribbon's actions 0 to 30, so the order is fixed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/document/document.h"
#include "core/document/edit/style.h"

namespace kavrin_desktop::editor::rich {

namespace doc = kavrin_core::document;

// Holds one editing command as a tagged value: nested structs carry the payloads and a variant
// says which one is set. A caller builds a payload and passes it where a Command is expected, as
// the context menu does with RemoveLink; the receiver reads the tag or asks for one payload by
// type. There is no default constructor, so a Command starts from a chosen payload. Alternatives
// are found by type, so payloads with the same fields, such as SpaceBefore and SpaceAfter, still
// need separate structs.
struct Command {
    struct Undo { bool operator==(const Undo&) const = default; };
    struct Redo { bool operator==(const Redo&) const = default; };
    struct Bold { bool operator==(const Bold&) const = default; };
    struct Italic { bool operator==(const Italic&) const = default; };
    struct Underline { bool operator==(const Underline&) const = default; };
    struct Strikethrough { bool operator==(const Strikethrough&) const = default; };
    struct Style { doc::edit::StyleChange change; bool operator==(const Style&) const = default; };
    struct FontStep { bool grow = true; bool operator==(const FontStep&) const = default; };
    // The doc:: prefix is required: inside Command the plain name Role means this struct. Align
    // and PageSetup follow the same rule.
    struct Role { doc::Role role; bool operator==(const Role&) const = default; };
    struct List { std::optional<doc::ListKind> kind; bool operator==(const List&) const = default; };
    struct ListLevel { std::int8_t delta = 0; bool operator==(const ListLevel&) const = default; };
    struct Align { doc::Align align = doc::Align::Left; bool operator==(const Align&) const = default; };
    // An empty value is a payload of its own and compares unequal to 0.0.
    struct LineSpacing { std::optional<float> value; bool operator==(const LineSpacing&) const = default; };
    struct SpaceBefore { std::optional<float> points; bool operator==(const SpaceBefore&) const = default; };
    struct SpaceAfter { std::optional<float> points; bool operator==(const SpaceAfter&) const = default; };
    struct Indents {
        float left = 0.0f;
        float right = 0.0f;
        float first_line = 0.0f;
        bool operator==(const Indents&) const = default;
    };
    struct Indent { std::int8_t steps = 0; bool operator==(const Indent&) const = default; };
    struct InsertText { std::string text; bool operator==(const InsertText&) const = default; };
    struct InsertTable {
        std::size_t rows = 0;
        std::size_t columns = 0;
        bool operator==(const InsertTable&) const = default;
    };
    struct InsertImage {
        doc::Bytes data;
        std::string format;
        bool operator==(const InsertImage&) const = default;
    };
    struct InsertLink {
        std::string text;
        std::string address;
        bool operator==(const InsertLink&) const = default;
    };
    struct RemoveLink { bool operator==(const RemoveLink&) const = default; };
    struct PageBreak { bool operator==(const PageBreak&) const = default; };
    struct HorizontalLine { bool operator==(const HorizontalLine&) const = default; };
    struct InsertField { doc::Field field = doc::Field::Page; bool operator==(const InsertField&) const = default; };
    struct InsertFootnote { bool operator==(const InsertFootnote&) const = default; };
    // Holds the TableOp as a raw byte; the context menu casts the enum to it, so its values must
    // fit in 0 to 255.
    struct Table { std::uint8_t op = 0; bool operator==(const Table&) const = default; };
    struct PageSetup { doc::PageSetup setup; bool operator==(const PageSetup&) const = default; };
    struct DifferentFirstPage { bool on = false; bool operator==(const DifferentFirstPage&) const = default; };
    struct EditHeaderFooter { bool operator==(const EditHeaderFooter&) const = default; };
    struct FormatPainter { bool operator==(const FormatPainter&) const = default; };

    using Kind = std::variant<Undo, Redo, Bold, Italic, Underline, Strikethrough, Style, FontStep, Role, List, ListLevel,
                              Align, LineSpacing, SpaceBefore, SpaceAfter, Indents, Indent, InsertText, InsertTable,
                              InsertImage, InsertLink, RemoveLink, PageBreak, HorizontalLine, InsertField,
                              InsertFootnote, Table, PageSetup, DifferentFirstPage, EditHeaderFooter, FormatPainter>;

    Kind kind;

    // Left implicit so that a payload converts at the call. The first test rejects types the
    // variant cannot take during overload resolution; the second leaves copying and moving a
    // Command to its ordinary constructors.
    template <class V>
        requires std::is_constructible_v<Kind, V&&> && (!std::is_same_v<std::remove_cvref_t<V>, Command>)
    Command(V&& v) : kind(std::forward<V>(v)) {}  // NOLINT: Command c = Command::Bold{};

    // Counts from zero in the order of Kind: Undo gives 0, Table 26 and FormatPainter 30. A new
    // alternative placed before Table would turn its tag into 27 and shift those after it.
    std::size_t tag() const { return kind.index(); }
    // Returns null when another alternative is held. The pointer refers into this Command, so it
    // must not outlive it or a change of kind.
    template <class V> const V* get() const { return std::get_if<V>(&kind); }

    // Payloads compare by value; floats as numbers, so a NaN payload never equals.
    bool operator==(const Command&) const = default;
};

// Stops the build when an alternative is added or removed without updating the count. Swapping two
// keeps the count at 31, so the order must be checked by hand.
static_assert(std::variant_size_v<Command::Kind> == 31);

}  // namespace kavrin_desktop::editor::rich
