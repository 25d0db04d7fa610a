/*
 * Draws a card around contents whose height is known only after they are drawn. surface_begin()
 * notes the card's place and starts the contents in an upper draw channel; surface_end() measures
 * them, paints the background in the lower channel and merges the two. The calls must come in
 * pairs, as they share the open card and the split draw list. The height is kept in the window's
 * state storage for the next frame's hover test.
 */
#include "app/widgets/home_cards.h"

#include <algorithm>

#include <imgui_internal.h>

namespace kavrin_desktop::widgets::home_cards {

namespace detail {

namespace {

struct Open {
    ImVec2 min;
    float width;
    ImGuiID id;
};
// Cards do not nest; one open card at a time.
Open g_open;

}  // namespace

bool surface_begin(const char* id, const SurfaceStyle& style, float width) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    g_open = Open{ImGui::GetCursorScreenPos(), width, window->GetID(id)};
    // The card's area from the last frame decides its colours now.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    // A card drawn for the first time has no stored height and counts as not hovered for that
    // frame.
    const float last_height = storage->GetFloat(g_open.id, 0.0f);
    const ImRect last(g_open.min, ImVec2(g_open.min.x + width, g_open.min.y + last_height));
    const bool hovered = last_height > 0.0f && ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) &&
                         last.Contains(ImGui::GetIO().MousePos);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->ChannelsSplit(2);
    draw->ChannelsSetCurrent(1);
    ImGui::SetCursorScreenPos(ImVec2(g_open.min.x + style.margin_left, g_open.min.y + style.margin_top));
    ImGui::BeginGroup();
    // The cursor already includes the left margin, so the wrap edge lies at the card's width less
    // the right margin: with width 300 and margins of 16, text runs from 16 to 284.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width - style.margin_left - style.margin_right);
    return hovered;
}

Response surface_end(const SurfaceStyle& style, bool hovered) {
    ImGui::PopTextWrapPos();
    ImGui::EndGroup();
    const float bottom = ImGui::GetItemRectMax().y + style.margin_bottom;
    const ImVec2 max(g_open.min.x + g_open.width, bottom);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->ChannelsSetCurrent(0);
    const Stroke& stroke = hovered ? style.hover_stroke : style.stroke;
    draw->AddRectFilled(g_open.min, max, ImGui::GetColorU32(hovered ? style.hover_fill : style.fill), 12.0f);
    if (stroke.width > 0.0f) {
        draw->AddRect(g_open.min, max, ImGui::GetColorU32(stroke.colour), 12.0f, 0, stroke.width);
    }
    draw->ChannelsMerge();
    ImGui::GetStateStorage()->SetFloat(g_open.id, bottom - g_open.min.y);

    // The group ended without the right and bottom margins. Going back and placing an item of the
    // full card size makes the layout continue below the whole card.
    ImGui::SetCursorScreenPos(g_open.min);
    ImGui::Dummy(ImVec2(g_open.width, std::max(1.0f, bottom - g_open.min.y)));
    // A press and release anywhere on the card is its click, on its text and its widgets too.
    Response r;
    r.hovered = hovered;
    const ImRect card(g_open.min, max);
    // The press must have begun on the card too, so a drag that started elsewhere and ends here is
    // no click.
    r.clicked = hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Left) &&
                card.Contains(ImGui::GetIO().MouseClickedPos[ImGuiMouseButton_Left]);
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    return r;
}

}  // namespace detail

}  // namespace kavrin_desktop::widgets::home_cards
