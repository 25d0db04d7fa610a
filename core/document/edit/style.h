// Character formatting of a flow: one change applied to a style or a range,
// and the style in effect at the caret or shared by a selection.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <span>
#include <vector>

#include "core/document/document.h"

namespace kavrin_core::document::edit {

// One formatting change. Set and Clear leave the link alone.
struct StyleChange {
    struct Set { RunStyle style; bool operator==(const Set&) const = default; };
    struct Bold { bool on = true; bool operator==(const Bold&) const = default; };
    struct Italic { bool on = true; bool operator==(const Italic&) const = default; };
    struct Underline { bool on = true; bool operator==(const Underline&) const = default; };
    struct Strike { bool on = true; bool operator==(const Strike&) const = default; };
    struct Size { std::optional<float> points; bool operator==(const Size&) const = default; };
    // Size grows by a step from the current size (11 when unset), kept within 1..1638.
    struct Grow { float step = 0.0f; bool operator==(const Grow&) const = default; };
    struct Color { std::optional<Rgb> rgb; bool operator==(const Color&) const = default; };
    struct Font { std::optional<Symbol> family; bool operator==(const Font&) const = default; };
    struct Highlight { std::optional<Rgb> rgb; bool operator==(const Highlight&) const = default; };
    // Toggles: a style already in this position goes back to the baseline.
    struct Script { VerticalAlign position = VerticalAlign::Superscript; bool operator==(const Script&) const = default; };
    struct Link { std::optional<Symbol> target; bool operator==(const Link&) const = default; };
    struct Clear { bool operator==(const Clear&) const = default; };
    using Kind = std::variant<Set, Bold, Italic, Underline, Strike, Size, Grow, Color, Font, Highlight, Script, Link,
                              Clear>;

    Kind kind;

    template <class V>
        requires std::is_constructible_v<Kind, V&&> && (!std::is_same_v<std::remove_cvref_t<V>, StyleChange>)
    StyleChange(V&& v) : kind(std::forward<V>(v)) {}  // NOLINT: StyleChange c = StyleChange::Bold{true};

    void apply(RunStyle& style) const;

    bool operator==(const StyleChange&) const = default;
};

// The default size of Grow and the bounds it keeps to, in points.
inline constexpr float kGrowBaseSize = 11.0f;
inline constexpr float kMinSize = 1.0f;
inline constexpr float kMaxSize = 1638.0f;

// Applies the change to every run (objects too) of the range start..end.
void apply(std::vector<Paragraph>& paragraphs, std::size_t start, std::size_t end, const StyleChange& change);
// The style new text typed at the offset takes: the last text run starting
// before it, else the paragraph's first text run, else the default.
RunStyle style_at(std::span<const Paragraph> paragraphs, std::size_t at);
// The style the text runs of a range share (flags when all have them, values
// when all agree); style_at(start) when the range holds no text.
RunStyle range_style(std::span<const Paragraph> paragraphs, std::size_t start, std::size_t end);
// The same over `count` paragraphs kept elsewhere (a flow's blocks in a document), `paragraph(k)` the k-th.
RunStyle range_style(std::size_t count, const std::function<const Paragraph&(std::size_t)>& paragraph,
                     std::size_t start, std::size_t end);

}  // namespace kavrin_core::document::edit
