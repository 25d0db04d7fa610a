/*
 * Lays out, measures and paints pieces of text through the text engine, and makes the invisible
 * click areas that custom-drawn controls paint over. Each paint call lays its text out anew
 * through the current text context, so callers have no layout to keep.
 */
#include "app/editor/ribbon_draw.h"

#include <imgui_internal.h>

#include "app/text/context.h"
#include "app/text/paint.h"

namespace kavrin_desktop::editor::draw {

namespace {

std::shared_ptr<const text::Galley> laid(std::string_view s, const text::TextFormat& f, float wrap) {
    text::LayoutJob job;
    job.append(s, 0.0f, f);
    job.wrap_width = wrap;
    return text::Context::current().layout(std::move(job));
}

}  // namespace

text::TextFormat format(const char* family, float size, ImU32 color, bool italic) {
    text::TextFormat f;
    f.family = family;
    f.size = size;
    f.color = color;
    f.italic = italic;
    return f;
}

ImU32 u32(ImVec4 colour) { return ImGui::ColorConvertFloat4ToU32(colour); }

ImVec2 size(std::string_view s, const text::TextFormat& f, float wrap) {
    return text::measure(text::Context::current(), s, f, wrap);
}

void paint(ImDrawList* list, ImVec2 at, std::string_view s, const text::TextFormat& f, float wrap) {
    text::paint_galley(list, at, *laid(s, f, wrap), text::Context::current());
}

void paint_centred(ImDrawList* list, ImVec2 centre, std::string_view s, const text::TextFormat& f) {
    const auto g = laid(s, f, kNoWrap);
    const ImVec2 sz = g->rect.GetSize();
    // Rounded down to whole pixels, so the text does not start between two of them when its size
    // is odd.
    text::paint_galley(list, ImVec2(std::floor(centre.x - sz.x / 2), std::floor(centre.y - sz.y / 2)), *g,
                       text::Context::current());
}

void note_last_item() {
    ImGuiContext& g = *GImGui;
    text::Context::current().note_item(g.LastItemData.ID, g.LastItemData.Rect);
}

text::Response hit(const char* id, ImVec2 size) {
    text::Response r;
    // Read before the button is added, because that moves the cursor. Both sides of `size` must be
    // above 0: ImGui measures negative ones from the far edge, which `rect` would not follow.
    const ImVec2 min = ImGui::GetCursorScreenPos();
    r.clicked = ImGui::InvisibleButton(id, size);
    r.hovered = ImGui::IsItemHovered();
    r.id = ImGui::GetItemID();
    r.rect = ImRect(min, ImVec2(min.x + size.x, min.y + size.y));
    note_last_item();
    return r;
}

}  // namespace kavrin_desktop::editor::draw
