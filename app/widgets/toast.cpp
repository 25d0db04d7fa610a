/*
 * Draws the live notices as a stack of cards in one borderless window at the bottom right of the
 * main viewport. A call first drops what has expired, then lays out the cards from the oldest
 * down, and last removes the one whose close button was clicked. It has to run in every frame,
 * since expiry is only checked here; the repaint request at the end brings the next frame when no
 * input does.
 */
#include "app/widgets/toast.h"

#include <optional>

#include <imgui.h>

#include "app/icons.h"
#include "app/repaint.h"
#include "app/theme.h"

namespace kavrin_desktop::widgets::toast {

namespace {

constexpr float kMaxWidth = 420.0f;
constexpr float kMargin = 18.0f;

struct Look {
    const char* glyph;
    ImVec4 colour;
};

Look look(std::uint8_t level) {
    if (level == kInfo) return {icons::kInfo, theme::accent()};
    if (level == kSuccess) return {icons::kCheckCircle, theme::kSuccessGreen};
    return {icons::kWarningCircle, theme::kErrorRed};
}

}  // namespace

void Toasts::show(Clock::time_point now) {
    // A toast exactly kLifetime old is already dropped.
    std::erase_if(items, [&](const Toast& t) { return now - t.created >= kLifetime; });
    if (items.empty()) return;

    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const ImVec2 corner(viewport->WorkPos.x + viewport->WorkSize.x - 16.0f,
                        viewport->WorkPos.y + viewport->WorkSize.y - 16.0f);
    // The pivot (1, 1) pins the window's bottom right corner, 16 px inside the work area, so a
    // taller stack grows upwards.
    ImGui::SetNextWindowPos(corner, ImGuiCond_Always, ImVec2(1.0f, 1.0f));
    ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(kMaxWidth, FLT_MAX));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    // The window itself is invisible; the loop paints a background for each card.
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0, 0, 0, 0));
    // A tooltip-like layer: above dialogs and pop-ups, never moved, never focused.
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav |
                                   ImGuiWindowFlags_Tooltip;
    std::optional<std::size_t> dismiss;
    if (ImGui::Begin("##toasts", nullptr, flags)) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            const Toast& t = items[i];
            const Look l = look(t.level);
            ImGui::PushID(static_cast<int>(i));
            ImDrawList* draw = ImGui::GetWindowDrawList();
            // The card's height is known only after its text has wrapped. The content therefore
            // goes to channel 1 first and the background to channel 0 later; the merge puts
            // channel 0 underneath.
            draw->ChannelsSplit(2);
            draw->ChannelsSetCurrent(1);
            const ImVec2 card_min = ImGui::GetCursorScreenPos();
            const float inner_left = card_min.x + kMargin;
            const float inner_right = card_min.x + kMaxWidth - kMargin;
            ImGui::SetCursorScreenPos(ImVec2(inner_left, card_min.y + kMargin));
            ImGui::BeginGroup();
            {
                theme::FontScope glyph_font(theme::font(theme::Family::Proportional, 20.0f));
                ImGui::PushStyleColor(ImGuiCol_Text, l.colour);
                ImGui::TextUnformatted(l.glyph);
                ImGui::PopStyleColor();
            }
            ImGui::SameLine();
            const float close_w = ImGui::CalcTextSize(icons::kX).x + 8.0f;
            const float close_x = inner_right - close_w;
            // Wrap positions count from the window's left edge, while close_x is in screen space,
            // so the window's x is taken off.
            ImGui::PushTextWrapPos(close_x - 8.0f - ImGui::GetWindowPos().x);
            ImGui::TextUnformatted(t.text.c_str());
            ImGui::PopTextWrapPos();
            // Placed in screen space: a same-line offset inside a group counts from the
            // group's start, which would push the button onto the card's border.
            ImGui::SameLine();
            ImGui::SetCursorScreenPos(ImVec2(close_x, ImGui::GetCursorScreenPos().y));
            ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(4.0f, 2.0f));
            // Only noted here: erasing now would shift the items and leave t dangling while the
            // loop still runs.
            if (ImGui::SmallButton(icons::kX)) dismiss = i;
            ImGui::PopStyleVar();
            ImGui::EndGroup();
            const float card_bottom = ImGui::GetItemRectMax().y + kMargin;
            draw->ChannelsSetCurrent(0);
            const ImVec2 card_max(card_min.x + kMaxWidth, card_bottom);
            draw->AddRectFilled(card_min, card_max, ImGui::GetColorU32(theme::window_fill()), 10.0f);
            draw->AddRect(card_min, card_max, ImGui::GetColorU32(theme::outline()), 10.0f, 0, 1.0f);
            draw->ChannelsMerge();
            // The group ended inside the margins. Going back and submitting the whole card as one
            // item makes the next card start below the border and the window fit the full width.
            ImGui::SetCursorScreenPos(card_min);
            ImGui::Dummy(ImVec2(kMaxWidth, card_bottom - card_min.y));
            ImGui::PopID();
        }
    }
    ImGui::End();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(2);
    if (dismiss && *dismiss < items.size()) items.erase(items.begin() + static_cast<std::ptrdiff_t>(*dismiss));
    // Without a further frame an idle window would keep showing a toast past its lifetime.
    repaint::request_after(std::chrono::milliseconds(500));
}

}  // namespace kavrin_desktop::widgets::toast
