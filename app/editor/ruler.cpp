/*
 * Draws the ruler strip, its ticks and five draggable handles, and turns a finished drag into new
 * indents or margins in points. While a handle is held, drag() rewrites its x in the context's
 * temporary store and show() only previews it. In the first frame it is no longer held, released()
 * takes that x out and show() turns its distance from the handle's resting place into an edit. The
 * caller has to apply the returned edit, since nothing here keeps the new value.
 */
#include "app/editor/ruler.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <imgui_internal.h>

#include "app/editor/handle.h"
#include "app/text/context.h"
#include "app/text/paint.h"

namespace kavrin_desktop::editor::ruler {

namespace {

constexpr ImU32 kStrip = IM_COL32(227, 231, 236, 255);
constexpr ImU32 kInk = IM_COL32(91, 100, 114, 255);
constexpr ImU32 kActive = IM_COL32(37, 99, 235, 255);
// A quarter of a centimetre in points: 0.25 / 2.54 * 72 = 7.0866.
constexpr float kQuarterCm = 7.0866146f;  // pt

ImGuiID x_key(ImGuiID ruler, int handle) { return ImHashStr("x", 0, handle_id(ruler, handle)); }

struct Drag {
    bool dragged = false;
    float x = 0.0f;
};

Drag drag(text::Context& ui, ImGuiID ruler, int handle, float x, float top, float bottom, bool editable,
          ImGuiMouseCursor cursor) {
    if (!editable) return {};
    const float middle = top + kHeight / 2.0f;
    ImRect hit;
    // The first-line marker takes the upper half and the other indent markers the lower, so the
    // first-line and left ones can be grabbed apart even when both sit at the same x.
    if (handle == 0) hit = ImRect(ImVec2(x - 5.0f, top), ImVec2(x + 5.0f, middle));
    else if (handle <= 2) hit = ImRect(ImVec2(x - 5.0f, middle), ImVec2(x + 5.0f, bottom));
    else hit = ImRect(ImVec2(x - 4.0f, top), ImVec2(x + 4.0f, bottom));
    const ImGuiID id = handle_id(ruler, handle);
    const HandleState state = drag_handle(ui, id, hit);
    if (state.hovered || state.held) ImGui::SetMouseCursor(cursor);
    if (!state.held) return {};
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    // Without a valid mouse position the handle's resting x stands in.
    const float at = ImGui::IsMousePosValid(&mouse) ? mouse.x : x;
    ui.temp().insert(x_key(ruler, handle), at);
    return {true, at};
}

}  // namespace

ImGuiID handle_id(ImGuiID ruler, int handle) { return ImHashData(&handle, sizeof handle, ruler); }

std::optional<float> released(text::Context& ui, ImGuiID ruler, int handle) {
    const ImGuiID key = x_key(ruler, handle);
    const float* x = ui.temp().get<float>(key);
    if (!x) return std::nullopt;
    const float value = *x;
    ui.temp().remove(key);
    return value;
}

std::optional<RulerEdit> show(text::Context& ui, ImGuiID area, const page::PageGrid& grid, float x0,
                              const Indents& indents, bool editable) {
    const ImVec2 corner = ImGui::GetCursorScreenPos();
    const float full = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    ImGui::Dummy(ImVec2(full, kHeight));
    const float top = corner.y, bottom = corner.y + kHeight, middle = top + kHeight / 2.0f;
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->PushClipRect(corner, ImVec2(corner.x + full, bottom), true);

    const auto& setup = grid.setup;
    // Screen pixels per point at this zoom; dividing by it further down turns a drag distance back
    // into points.
    const float k = page::kPxPerPt * grid.zoom;
    const float ml = x0 + setup.margins.left * k;
    const float mr = x0 + (setup.width - setup.margins.right) * k;
    const float right_end = x0 + setup.width * k;
    list->AddRectFilled(ImVec2(x0, top), ImVec2(right_end, bottom), kStrip);
    list->AddRectFilled(ImVec2(ml, top), ImVec2(mr, bottom), IM_COL32_WHITE);

    const float s = kQuarterCm * k;
    text::TextFormat number;
    number.size = 9.0f;
    number.color = kInk;
    // i counts quarters from the left margin: 4 is labelled 1 and 8 is labelled 2, while 6 gets
    // the longer half-centimetre line and 5 the shorter one.
    auto tick = [&](int i, float x) {
        if (i >= 1 && i % 4 == 0) {
            const std::string label = std::to_string(i / 4);
            const ImVec2 size = text::measure(ui, label, number);
            ImGui::SetCursorScreenPos(ImVec2(x - size.x / 2.0f, middle - size.y / 2.0f));
            text::label(ui, label, number);
        } else {
            const float h = i % 2 == 0 ? 7.0f : 5.0f;
            list->AddLine(ImVec2(x, bottom - h), ImVec2(x, bottom - 2.0f), kInk, 1.0f);
        }
    };
    // A step of zero would never carry the loops past the page edge, and one under half a pixel
    // would only crowd the ticks.
    if (s > 0.5f && std::isfinite(s)) {
        for (int i = 1; ml - static_cast<float>(i) * s >= x0; ++i) {
            const float x = ml - static_cast<float>(i) * s;
            if (x <= right_end) tick(i, x);
        }
        for (int i = 0; ml + static_cast<float>(i) * s <= right_end; ++i) {
            const float x = ml + static_cast<float>(i) * s;
            if (x >= x0) tick(i, x);
        }
    }

    const ImGuiID ruler = ImHashStr("ruler", 0, area);
    // In handle-number order, as h indexes it. The first-line indent is relative to the left one,
    // and the right indent grows leftwards from the right margin.
    const float positions[] = {ml + (indents.left + indents.first_line) * k, ml + indents.left * k,
                               mr - indents.right * k, ml, mr};
    std::optional<RulerEdit> result;
    for (int h = 0; h < 5; ++h) {
        const float x = positions[h];
        // The toolkit's horizontal resize cursor stands for the column one as well.
        const Drag d = drag(ui, ruler, h, x, top, bottom, editable, ImGuiMouseCursor_ResizeEW);
        if (h < 3) {
            const float mx = d.dragged ? d.x : x;
            const ImU32 fill = d.dragged ? kActive : kInk;
            if (h == 0)
                list->AddTriangleFilled(ImVec2(mx - 5.0f, top), ImVec2(mx + 5.0f, top), ImVec2(mx, top + 7.0f), fill);
            else
                list->AddTriangleFilled(ImVec2(mx - 5.0f, bottom), ImVec2(mx + 5.0f, bottom),
                                        ImVec2(mx, bottom - 7.0f), fill);
        } else if (d.dragged) {
            list->AddLine(ImVec2(d.x, top), ImVec2(d.x, bottom), kActive, 1.0f);
        }
        if (d.dragged) continue;
        const auto done = released(ui, ruler, h);
        if (!done) continue;
        // With k = 2, a marker resting at 100 and let go at 120 has moved 10 pt.
        const float delta = (*done - x) / k;
        const auto& m = setup.margins;
        const Margins margins{m.top, m.right, m.bottom, m.left, m.header, m.footer};
        switch (h) {
            case 0: result = Indents{indents.left, indents.right, indents.first_line + delta}; break;
            case 1: {
                const float left = std::max(indents.left + delta, 0.0f);
                // first_line absorbs the change so that the first line stays put: left 36 and
                // first_line 18 moved by -10 become 26 and 28, still 54 in total. Using the
                // clamped left keeps this true at zero.
                result = Indents{left, indents.right, indents.left + indents.first_line - left};
                break;
            }
            case 2: result = Indents{indents.left, std::max(indents.right - delta, 0.0f), indents.first_line}; break;
            case 3: {
                // A page too narrow for an inch of text keeps its margin.
                const float most = setup.width - 72.0f - m.right;
                Margins changed = margins;
                // On a 612 pt page with a 72 pt right margin the left one may reach 468. The check
                // also keeps clamp from getting an upper bound below its lower one, which is
                // undefined.
                if (most >= 0.0f) changed.left = std::clamp(m.left + delta, 0.0f, most);
                result = changed;
                break;
            }
            default: {
                const float most = setup.width - 72.0f - m.left;
                Margins changed = margins;
                if (most >= 0.0f) changed.right = std::clamp(m.right - delta, 0.0f, most);
                result = changed;
                break;
            }
        }
    }
    list->PopClipRect();
    // The tick labels moved the cursor, so it is put back to where the next item belongs, below
    // the strip.
    ImGui::SetCursorScreenPos(ImVec2(corner.x, bottom + ImGui::GetStyle().ItemSpacing.y));
    return result;
}

}  // namespace kavrin_desktop::editor::ruler
