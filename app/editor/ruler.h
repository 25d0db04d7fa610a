// The ruler above the pages: quarter-centimetre ticks from the left margin,
// three indent markers of the caret's paragraph and the two margin lines, each
// reporting its new value once, in the frame after its drag ends.
#pragma once

#include <optional>
#include <variant>

#include <imgui.h>

#include "app/editor/page.h"

namespace kavrin_desktop::text {
class Context;
}

namespace kavrin_desktop::editor::ruler {

inline constexpr float kHeight = 22.0f;

struct Indents {
    float left = 0.0f;
    float right = 0.0f;
    float first_line = 0.0f;
    bool operator==(const Indents&) const = default;
};

struct Margins {
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    float left = 0.0f;
    float header = 0.0f;
    float footer = 0.0f;
    bool operator==(const Margins&) const = default;
};

using RulerEdit = std::variant<Indents, Margins>;

// Handles: 0 first-line indent, 1 left indent, 2 right indent, 3 left margin, 4 right margin.
ImGuiID handle_id(ImGuiID ruler, int handle);
// The stored x of a finished drag, taken (present once).
std::optional<float> released(text::Context& ui, ImGuiID ruler, int handle);
// Draws the ruler at the cursor, `x0` being the pages' left edge on screen.
std::optional<RulerEdit> show(text::Context& ui, ImGuiID area, const page::PageGrid& grid, float x0,
                              const Indents& indents, bool editable);

}  // namespace kavrin_desktop::editor::ruler
