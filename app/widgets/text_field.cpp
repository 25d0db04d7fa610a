/*
 * Lends a std::string's own buffer to the Dear ImGui input boxes. While the user types, the
 * toolkit calls grow, which sets the string's length to the new text and hands the buffer back.
 */
#include "app/widgets/text_field.h"

namespace kavrin_desktop::widgets::text_field {

namespace {

int grow(ImGuiInputTextCallbackData* data) {
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
        auto* value = static_cast<std::string*>(data->UserData);
        // resize can move the characters to a new allocation, so Buf must be taken again
        // afterwards; the toolkit would otherwise write through the old pointer.
        value->resize(static_cast<size_t>(data->BufTextLen));
        data->Buf = value->data();
    }
    return 0;
}

float width_or_available(float width) { return width > 0.0f ? width : ImGui::GetContentRegionAvail().x; }

}  // namespace

bool line(const char* id, std::string& value, float width, const char* hint) {
    ImGui::SetNextItemWidth(width_or_available(width));
    // The extra 1 is the terminating null, which capacity() leaves out.
    return ImGui::InputTextWithHint(id, hint, value.data(), value.capacity() + 1,
                                    ImGuiInputTextFlags_CallbackResize, grow, &value);
}

bool multiline(const char* id, std::string& value, float width, int rows) {
    const float height = ImGui::GetTextLineHeight() * static_cast<float>(rows) + ImGui::GetStyle().FramePadding.y * 2;
    return ImGui::InputTextMultiline(id, value.data(), value.capacity() + 1, ImVec2(width_or_available(width), height),
                                     ImGuiInputTextFlags_CallbackResize, grow, &value);
}

}  // namespace kavrin_desktop::widgets::text_field
