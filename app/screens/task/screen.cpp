#include "app/screens/task/screen.h"

#include <algorithm>
#include <string>

#include "app/theme.h"

namespace kavrin_desktop::screens::task {

void step_title(int number, std::string_view title) {
    constexpr float kDisc = 24.0f;
    const float row_height = std::max(kDisc, theme::strong_font(16.0f)->FontSize);
    const ImVec2 top = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(ImVec2(top.x, top.y + (row_height - kDisc) / 2));
    ImGui::Dummy(ImVec2(kDisc, kDisc));  // hover only: no id, no clicks
    const ImVec2 centre(top.x + kDisc / 2, top.y + row_height / 2);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddCircleFilled(centre, kDisc / 2, ImGui::GetColorU32(theme::accent()), 32);
    ImFont* number_font = theme::strong_font(12.5f);
    const std::string digits = std::to_string(number);
    const ImVec2 size = number_font->CalcTextSizeA(12.5f, 1e9f, 0.0f, digits.c_str());
    draw->AddText(number_font, 12.5f, ImVec2(centre.x - size.x / 2, centre.y - size.y / 2), IM_COL32_WHITE,
                  digits.c_str());
    ImGui::SameLine();
    ImFont* title_font = theme::strong_font(16.0f);
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, top.y + (row_height - title_font->FontSize) / 2));
    ImGui::PushFont(title_font);
    ImGui::TextUnformatted(title.data(), title.data() + title.size());
    ImGui::PopFont();
    widgets::gap(6.0f);
}

bool choice_button(widgets::WrapRow& row, std::string_view text, bool selected) {
    const std::string label(text);
    const ImVec2 padding = ImGui::GetStyle().FramePadding;
    const ImVec2 size = ImGui::CalcTextSize(label.c_str());
    const ImVec2 button(size.x + 2 * padding.x, size.y + 2 * padding.y);
    row.next(button.x);
    ImGui::PushStyleVar(ImGuiStyleVar_SelectableTextAlign, ImVec2(0.5f, 0.5f));
    // The toolkit fills a selectable over half the item spacing around it; the fill
    // is drawn here instead, inside the frame, and only for the selected choice.
    const ImVec4 none(0, 0, 0, 0);
    ImGui::PushStyleColor(ImGuiCol_Header, none);
    ImGui::PushStyleColor(ImGuiCol_HeaderHovered, none);
    ImGui::PushStyleColor(ImGuiCol_HeaderActive, none);
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 max(min.x + button.x, min.y + button.y);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    // A splitter of its own: the row may sit inside a box that splits the list too.
    ImDrawListSplitter layers;
    layers.Split(draw, 2);
    layers.SetCurrentChannel(draw, 1);  // the label, over the fill
    const bool clicked = ImGui::Selectable(label.c_str(), selected, ImGuiSelectableFlags_None, button);
    ImGui::PopStyleColor(3);
    const bool hovered = ImGui::IsItemHovered() || ImGui::IsItemActive();
    layers.SetCurrentChannel(draw, 0);
    if (selected)
        draw->AddRectFilled(min, max, ImGui::GetColorU32(hovered ? ImGuiCol_HeaderHovered : ImGuiCol_Header), 6.0f);
    if (selected || hovered) draw->AddRect(min, max, ImGui::GetColorU32(theme::outline()), 6.0f);
    layers.Merge(draw);
    ImGui::PopStyleVar();
    return clicked;
}

}  // namespace kavrin_desktop::screens::task
