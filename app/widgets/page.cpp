/*
 * Opens and closes the scroll area and the centred column around a page's content; `page_end`
 * undoes in reverse order what `page_begin` pushed, so the two calls must be paired.
 */
#include "app/widgets/page.h"

namespace kavrin_desktop::widgets::detail {

void page_begin(Column& column) {
    // The scroll area fills everything left, whatever the content's size.
    ImGui::BeginChild("##page", ImVec2(0, 0), false, ImGuiWindowFlags_None);
    column = page_column(ImGui::GetContentRegionAvail().x);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + column.offset);
    ImGui::BeginGroup();
    ImGui::PushItemWidth(std::fmin(320.0f, column.width));
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + column.width);
    // ImGui adds the item spacing below the dummy, so it is subtracted to make 24 px in all: a
    // spacing of 8 leaves a dummy of 16.
    ImGui::Dummy(ImVec2(column.width, 24.0f - ImGui::GetStyle().ItemSpacing.y));
}

void page_end() {
    ImGui::Dummy(ImVec2(0, 24.0f - ImGui::GetStyle().ItemSpacing.y));
    ImGui::PopTextWrapPos();
    ImGui::PopItemWidth();
    ImGui::EndGroup();
    ImGui::EndChild();
}

}  // namespace kavrin_desktop::widgets::detail
