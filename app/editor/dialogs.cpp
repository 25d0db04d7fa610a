/*
 * Runs one dialog per frame in a centred modal window and supplies the parts the dialogs share,
 * such as unit conversion, the title and the button row. Dialog::show begins the modal, lets the
 * held dialog draw itself through std::visit and looks for a dismissal only while the outcome is
 * still pending. A settled outcome closes the popup. The check for dismissal reads the current
 * window, so it must run between begin_modal and ImGui::EndPopup.
 */
#include "app/editor/dialogs.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui_internal.h>

#include "app/editor/ribbon_draw.h"
#include "app/text/context.h"
#include "app/text/paint.h"
#include "app/theme.h"
#include "app/widgets/widgets.h"

namespace kavrin_desktop::editor::dialogs {

namespace {

constexpr float kPointsPerMm = 2.8346457f;

// The popup of the toolkit the dialog itself is; those above it are its own lists.
bool popup_above(ImGuiID id) {
    // The stack runs from the outermost popup inwards. With the dialog at index 0 and a combo list
    // at index 1, 1 < 2 gives true.
    ImGuiContext& g = *GImGui;
    for (int i = 0; i < g.OpenPopupStack.Size; ++i)
        if (g.OpenPopupStack[i].PopupId == id) return i + 1 < g.OpenPopupStack.Size;
    return false;
}

}  // namespace

float cm_to_pt(float cm) {
    const float mm = cm * 10.0f;
    return mm * kPointsPerMm;
}

float pt_to_cm(float pt) {
    const float mm = pt / kPointsPerMm;
    return mm / 10.0f;
}

void text_line(std::string_view text) { ImGui::TextUnformatted(text.data(), text.data() + text.size()); }

std::string_view title_text(std::string_view text) {
    // The ellipsis goes before the blanks, so "Link ..." ends as "Link".
    for (std::string_view dots : {std::string_view("\xE2\x80\xA6"), std::string_view("...")}) {
        if (text.ends_with(dots)) text.remove_suffix(dots.size());
    }
    while (text.ends_with(' ')) text.remove_suffix(1);
    return text;
}

void title(std::string_view text) {
    text = title_text(text);
    text::label(text::Context::current(), text, draw::format(text::kStrong, 18.0f, draw::u32(theme::text_strong())));
    ImGui::Dummy(ImVec2(0.0f, 6.0f));
}

void apply_row(const i18n::I18n& i18n, Outcome& outcome, const std::function<Commands()>& commands) {
    // Leaves the outcome alone when neither button is clicked, so the caller must start it as
    // pending.
    if (widgets::primary_button(i18n.t("editor.apply"), true).clicked) outcome = Outcome::apply(commands());
    draw::note_last_item();
    ImGui::SameLine();
    const std::string cancel = fmt::format("{}##cancel", i18n.t("common.cancel"));
    if (ImGui::Button(cancel.c_str())) outcome = Outcome::cancel();
    draw::note_last_item();
}

std::string drag_format(std::string_view number, std::string_view unit) {
    std::string out(number);
    out += ' ';
    // A lone '%' would start a printf conversion, so "%.2f" with the unit "%" gives "%.2f %%".
    for (char c : unit) {
        if (c == '%') out += '%';
        out += c;
    }
    return out;
}

// The negated test also catches NaN, which fails every comparison, and makes it 0.
bool cm_value(const char* id, float& value, std::string_view unit, float max) {
    // A value from a file may lie outside the range or be no number at all.
    if (!(value >= 0.0f)) value = 0.0f;
    if (value > max) value = max;
    const std::string format = drag_format("%.2f", unit);
    const bool changed = ImGui::DragFloat(id, &value, 0.05f, 0.0f, max, format.c_str(), ImGuiSliderFlags_AlwaysClamp);
    draw::note_last_item();
    return changed;
}

bool begin_modal(ImGuiID id) {
    // Opened only when not yet open, so this can be called on every frame.
    if (!ImGui::IsPopupOpen(id, 0)) ImGui::OpenPopupEx(id, ImGuiPopupFlags_None);
    const ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x / 2, io.DisplaySize.y / 2), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::PushStyleColor(ImGuiCol_ModalWindowDimBg, IM_COL32(0, 0, 0, 100));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(20.0f, 18.0f));
    const bool open = ImGui::BeginPopupEx(id, ImGuiWindowFlags_Modal | ImGuiWindowFlags_NoTitleBar |
                                                  ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                                                  ImGuiWindowFlags_NoMove);
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
    return open;
}

bool dismissed(ImGuiID id) {
    const ImGuiIO& io = ImGui::GetIO();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const bool own_popup_open = popup_above(id);
    // A list of the dialog may reach past its edge; a click there must not count as one on the
    // backdrop.
    const bool backdrop = ImGui::IsMouseClicked(0) && !window->Rect().Contains(io.MousePos) && !own_popup_open;
    bool escape = false;
    // With a list open the key is not consumed here.
    if (!own_popup_open && ImGui::GetTopMostPopupModal() == window)
        escape = text::Context::current().input().consume(text::Modifiers{}, text::Key::Escape);
    return backdrop || escape;
}

Outcome Dialog::show(ImGuiID id, const i18n::I18n& i18n) {
    if (!begin_modal(id)) return Outcome::cancel();

    const float width = std::holds_alternative<WordCount>(kind) ? 320.0f : 440.0f;
    // The window sizes itself to its content, so an empty item sets the least width.
    ImGui::Dummy(ImVec2(width, 0.0f));
    Outcome outcome = std::visit([&](auto& d) { return d.ui(i18n); }, kind);
    if (outcome.is_pending() && dismissed(id)) outcome = Outcome::cancel();
    if (!outcome.is_pending()) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return outcome;
}

}  // namespace kavrin_desktop::editor::dialogs
