/*
 * Draws the step indicator and the footer of a wizard screen. `look` alone decides how a step
 * appears, and `stepper` paints each step from that. Circles, lines and numbers go straight to the
 * draw list, while dummies of the same size reserve their place in the layout. `footer` reports
 * the pressed button and changes no step itself; the caller passes the current step in again each
 * frame.
 */
#include "app/widgets/stepper.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <imgui.h>

#include "app/icons.h"
#include "app/theme.h"
#include "app/widgets/layout.h"
#include "app/widgets/widgets.h"

namespace kavrin_desktop::widgets::stepper {

namespace {

constexpr float kCircle = 30.0f;
constexpr float kConnector = 36.0f;

}  // namespace

// With `current` at 1, step 0 is filled with a weak name, step 1 is filled with an accent line and
// a strong name, and step 2 is muted. A `current` past the last step fills them all and makes no
// name strong.
StepLook look(std::size_t index, std::size_t current) {
    return StepLook{index > 0 && index <= current, index <= current, index == current};
}

void stepper(const i18n::I18n& i18n, std::span<const std::string_view> steps, std::size_t current) {
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImU32 accent = ImGui::ColorConvertFloat4ToU32(theme::accent());
    const ImU32 muted = ImGui::ColorConvertFloat4ToU32(theme::outline());
    ImFont* number_font = theme::strong_font(14.0f);
    // Kept for the whole row, because centring a label moves the cursor down and the next circle
    // must return to this height.
    const float row_top = ImGui::GetCursorScreenPos().y;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const StepLook l = look(i, current);
        if (i > 0) {
            ImGui::SameLine();
            // On the row's top, not on the label before, which sits lower to be centred.
            ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, row_top));
            const ImVec2 min = ImGui::GetCursorScreenPos();
            // The dummy advances the layout by the connector's size; the line itself is painted at
            // half the circle's height, 15 px down, to meet the circles at their centres.
            ImGui::Dummy(ImVec2(kConnector, kCircle));
            const float y = min.y + kCircle / 2;
            draw->AddLine(ImVec2(min.x, y), ImVec2(min.x + kConnector, y), l.connector_accent ? accent : muted, 2.0f);
            ImGui::SameLine();
        }
        const ImVec2 min = ImGui::GetCursorScreenPos();
        ImGui::Dummy(ImVec2(kCircle, kCircle));
        const ImVec2 centre(min.x + kCircle / 2, min.y + kCircle / 2);
        if (l.filled) draw->AddCircleFilled(centre, kCircle / 2, accent, 32);
        // A 2 px stroke is centred on its radius, so a radius of 14 puts its outer edge on the 15
        // px circle.
        draw->AddCircle(centre, kCircle / 2 - 1.0f, l.filled ? accent : muted, 32, 2.0f);
        const std::string number = std::to_string(i + 1);
        // The number's own font does the measuring, since it is not the current ImGui font.
        // Rounding the position down keeps the text on whole pixels.
        const ImVec2 size = number_font->CalcTextSizeA(number_font->FontSize, FLT_MAX, 0.0f, number.c_str());
        draw->AddText(number_font, number_font->FontSize,
                      ImVec2(std::floor(centre.x - size.x / 2), std::floor(centre.y - size.y / 2)),
                      l.filled ? IM_COL32_WHITE : ImGui::ColorConvertFloat4ToU32(theme::text_weak()), number.c_str());
        ImGui::SameLine();
        // Centres the label on the circle: a line height of 16 starts it 7 px below the top of the
        // row.
        ImGui::SetCursorScreenPos(
            ImVec2(ImGui::GetCursorScreenPos().x, row_top + (kCircle - ImGui::GetTextLineHeight()) / 2));
        colored_text(l.name_strong ? theme::text_strong() : theme::text_weak(), i18n.t(steps[i]));
    }
    if (steps.empty()) ImGui::Dummy(ImVec2(0.0f, 0.0f));
    // A label may end above the bottom of the circles, so the cursor is brought at least one
    // circle and one item spacing below the row's top. An empty `steps` takes up that height too.
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, std::max(ImGui::GetCursorScreenPos().y,
                                                                           row_top + kCircle +
                                                                               ImGui::GetStyle().ItemSpacing.y)));
    gap(24.0f);
}

FooterAction footer(const i18n::I18n& i18n, bool back_allowed, std::string_view next_key, bool next_enabled) {
    FooterAction action = FooterAction::None;
    gap(24.0f);
    // A rule across the content column, ending where the cards above it end (the toolkit's
    // separator runs to the window's edges).
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 6.0f));
    rule();
    ImGui::PopStyleVar();
    gap(12.0f);
    const float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
    const float row_top = ImGui::GetCursorPosY();
    if (back_allowed) {
        const std::string back = glyph_label(icons::kArrowLeft, i18n.t("wizard.back"));
        // Centres the back button in a band of 36 px: a frame height of 24 puts it 6 px down.
        ImGui::SetCursorPosY(row_top + (36.0f - ImGui::GetFrameHeight()) / 2);
        if (ImGui::Button(back.c_str())) action = FooterAction::Back;
        ImGui::SameLine();
    }
    const std::string_view next = i18n.t(next_key);
    ImFont* f = theme::strong_font(15.0f);
    // The width is that of the text and its padding, but at least 120: a text of 60 with 8 px on
    // each side needs 76 and gets 120, one of 130 gets 146. The end pointer is passed because a
    // string view need not end in a null.
    const float width = std::max(120.0f, f->CalcTextSizeA(f->FontSize, FLT_MAX, 0.0f, next.data(),
                                                          next.data() + next.size())
                                                 .x +
                                             ImGui::GetStyle().FramePadding.x * 2);
    // Right-aligned while there is room; in a narrow column the button starts after the back
    // button and does not cover it.
    ImGui::SetCursorPos(ImVec2(std::max(ImGui::GetCursorPosX(), right - width), row_top));
    // Testing `next_enabled` again means Next is never returned while the step is incomplete for
    // the caller.
    if (primary_button(next, next_enabled).clicked && next_enabled) action = FooterAction::Next;
    return action;
}

}  // namespace kavrin_desktop::widgets::stepper
