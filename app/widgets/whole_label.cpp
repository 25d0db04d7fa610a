#include "app/widgets/whole_label.h"

#include <algorithm>
#include <string>

#include <imgui_internal.h>

namespace kavrin_desktop::widgets {

namespace {

// "##" before the caller's id, so the id shows nothing whatever it holds.
std::string hidden(const char* id) { return std::string("##") + id; }

}  // namespace

bool text_button(const char* id, std::string_view text, ImVec2 size) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    const ImVec2 text_size = ImGui::CalcTextSize(begin, end, false);
    if (size.x == 0.0f) size.x = text_size.x + style.FramePadding.x * 2;
    if (size.y == 0.0f) size.y = text_size.y + style.FramePadding.y * 2;
    const bool clicked = ImGui::Button(hidden(id).c_str(), size);
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    const ImVec2 room(max.x - min.x - style.FramePadding.x * 2, max.y - min.y - style.FramePadding.y * 2);
    const ImVec2 at(min.x + style.FramePadding.x + std::max(0.0f, room.x - text_size.x) * style.ButtonTextAlign.x,
                    min.y + style.FramePadding.y + std::max(0.0f, room.y - text_size.y) * style.ButtonTextAlign.y);
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->PushClipRect(min, max, true);
    list->AddText(at, ImGui::GetColorU32(ImGuiCol_Text), begin, end);
    list->PopClipRect();
    return clicked;
}

TextCheckbox text_checkbox(const char* id, std::string_view text, bool* value) {
    TextCheckbox out;
    ImGui::BeginGroup();
    out.changed = ImGui::Checkbox(hidden(id).c_str(), value);
    out.hovered = ImGui::IsItemHovered();
    ImGui::SameLine(0.0f, ImGui::GetStyle().ItemInnerSpacing.x);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    out.hovered = out.hovered || ImGui::IsItemHovered();
    if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) {
        *value = !*value;
        out.changed = true;
    }
    ImGui::EndGroup();
    return out;
}

}  // namespace kavrin_desktop::widgets
