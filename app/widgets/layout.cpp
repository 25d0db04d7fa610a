/*
 * Steers ImGui's layout by moving the cursor and the right edges that the current window lays
 * items out against. A box comes in two halves: box_begin narrows those edges, splits the draw
 * list and opens a group, and box_end reads the group's height, paints the frame and puts the
 * edges back, so they run as a pair in one window. WrapRow breaks lines by the rectangle of the
 * last item drawn.
 */
#include "app/widgets/layout.h"

#include <algorithm>
#include <cmath>

#include <imgui_internal.h>

#include "app/widgets/home_tiles.h"

namespace kavrin_desktop::widgets {

// Only narrows: std::min keeps an edge that already lies left of `right`, so nested limits
// combine. The destructor writes to whichever window is current then, so the object has to end in
// the window it was made in.
WidthLimit::WidthLimit(float right) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    content_max_ = window->ContentRegionRect.Max.x;
    work_max_ = window->WorkRect.Max.x;
    window->ContentRegionRect.Max.x = std::min(content_max_, right);
    window->WorkRect.Max.x = std::min(work_max_, right);
}

WidthLimit::~WidthLimit() {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    window->ContentRegionRect.Max.x = content_max_;
    window->WorkRect.Max.x = work_max_;
}

WrapRow::WrapRow(float spacing)
    : right_(ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x), spacing_(spacing) {}

void WrapRow::next(float width) {
    // With right_ 500, spacing 8 and the last item ending at 400, a width of 92 stays on the line
    // (400 + 8 + 92 = 500) and 93 wraps.
    if (!first_ && ImGui::GetItemRectMax().x + spacing_ + width <= right_) ImGui::SameLine(0.0f, spacing_);
    first_ = false;
}

namespace detail {

OpenBox box_begin(const BoxStyle& style, float width) {
    if (width <= 0.0f) width = ImGui::GetContentRegionAvail().x;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const OpenBox open{ImGui::GetCursorScreenPos(), width, window->ContentRegionRect.Max.x, window->WorkRect.Max.x};
    window->ContentRegionRect.Max.x = std::min(open.content_max, open.min.x + width - style.margin);
    window->WorkRect.Max.x = std::min(open.work_max, open.min.x + width - style.margin);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->ChannelsSplit(2);
    // The contents go to channel 1 so that box_end can paint the fill in channel 0, beneath them,
    // once their height is known.
    draw->ChannelsSetCurrent(1);
    ImGui::SetCursorScreenPos(ImVec2(open.min.x + style.margin, open.min.y + style.margin));
    ImGui::BeginGroup();
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width - 2 * style.margin);
    // Items that take the available width stop at the inner margin.
    ImGui::Dummy(ImVec2(width - 2 * style.margin, 0.0f));
    // The Dummy above moved the cursor to a new line; without this the body would start lower by
    // the item spacing.
    ImGui::SetCursorScreenPos(ImVec2(open.min.x + style.margin, open.min.y + style.margin));
    return open;
}

std::pair<ImVec2, ImVec2> box_end(const OpenBox& open, const BoxStyle& style) {
    ImGui::PopTextWrapPos();
    ImGui::EndGroup();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    window->ContentRegionRect.Max.x = open.content_max;
    window->WorkRect.Max.x = open.work_max;
    const ImVec2 max(open.min.x + open.width, ImGui::GetItemRectMax().y + style.margin);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->ChannelsSetCurrent(0);
    draw->AddRectFilled(open.min, max, ImGui::GetColorU32(style.fill), style.radius);
    if (style.stroke_width > 0.0f) {
        // A stroke straddles its path, so moving it inward by half its width keeps the outline
        // inside the box.
        const float inset = style.stroke_width / 2;
        draw->AddRect(ImVec2(open.min.x + inset, open.min.y + inset), ImVec2(max.x - inset, max.y - inset),
                      ImGui::GetColorU32(style.stroke), style.radius, 0, style.stroke_width);
    }
    draw->ChannelsMerge();
    ImGui::SetCursorScreenPos(open.min);
    // Makes the whole box the last item, so what follows is placed below the frame and not below
    // the contents.
    ImGui::Dummy(ImVec2(open.width, max.y - open.min.y));
    return {open.min, max};
}

}  // namespace detail

void centre_next(float left, float width, float item_width) {
    // With left 10, width 200 and an item of 50 the cursor goes to 85; an item wider than the
    // column starts at `left`.
    ImGui::SetCursorScreenPos(
        ImVec2(std::floor(left + std::max(0.0f, (width - item_width) / 2)), ImGui::GetCursorScreenPos().y));
}

void centred_text(std::string_view text, ImFont* font, ImVec4 colour, float left, float width) {
    const home_cards::TextLayout layout = home_cards::clamped(text, font, colour, width, 64);
    const ImVec2 top(left, ImGui::GetCursorScreenPos().y);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImU32 c = ImGui::ColorConvertFloat4ToU32(colour);
    float y = top.y;
    for (const std::string& row : layout.rows) {
        const float w = font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, row.data(), row.data() + row.size()).x;
        draw->AddText(font, font->FontSize, ImVec2(std::floor(left + (width - w) / 2), y), c, row.data(),
                      row.data() + row.size());
        y += font->FontSize;
    }
    ImGui::SetCursorScreenPos(top);
    // Text put straight into the draw list takes no room in the layout; this item claims it.
    ImGui::Dummy(ImVec2(width, layout.size.y));
}

}  // namespace kavrin_desktop::widgets
