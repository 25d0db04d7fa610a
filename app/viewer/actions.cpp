/*
 * Draws the right-aligned row of document buttons and turns a click into a Pick, which becomes a
 * navigation, a side-by-side request handed back to the caller, or a conversion job to Word. The
 * labels to show come in from outside: widths measures the buttons, labeled_actions chooses from
 * those measurements, and ui takes the choice. The job handle in word_job_ is the state that ties
 * frames together. While it is set, the bar shows a spinner and the Word entry is disabled. poll
 * has to be called repeatedly, since it is what collects the result and clears the handle.
 */
#include "app/viewer/actions.h"

#include <imgui.h>
#include <imgui_internal.h>

#include "app/icons.h"
#include "app/text/context.h"
#include "app/theme.h"
#include "app/widgets/toast.h"
#include "app/widgets/widgets.h"

namespace kavrin_desktop::viewer::actions {

namespace {

using context::Intent;
using context::Route;
using context::ToolKind;

// Height of the bar's buttons in points. The spinner takes 0.6 of it, 20.4 points, and both
// bar_width and ui work that out, so the two expressions have to stay equal.
constexpr float kRowHeight = 34.0f;

// The label and hint are catalog keys, not display text, and the label key also serves as the
// button's probe key. menu adds the caret to the button text.
struct Spec {
    const char* icon;
    const char* label;
    const char* hint;
    bool menu;
};

// The enum value is the row index, so the rows must stay in the numeric order of Action; a new
// action needs its row at the matching position.
const Spec& spec(Action action) {
    static const Spec specs[] = {
        {icons::kColumns, "viewer.side_by_side", "viewer.side_by_side_hint", false},
        {icons::kScan, "viewer.action_ocr", "viewer.action_ocr_hint", false},
        {icons::kPencilSimpleLine, "viewer.action_edit", "viewer.action_edit_hint", true},
        {icons::kExport, "viewer.action_export", "viewer.action_export_hint", true},
        {icons::kSparkle, "viewer.action_ask", "viewer.action_ask_hint", false},
        {icons::kTextAa, "viewer.action_translate", "viewer.action_translate_hint", false},
    };
    return specs[static_cast<std::size_t>(action)];
}

bool contains(std::span<const Action> list, Action action) {
    for (Action a : list)
        if (a == action) return true;
    return false;
}

// Reads the rectangle of the last submitted item, so it must run right after the control it
// reports and before another item is drawn.
void note_last(std::string_view key) {
    text::Context::current().note_item(probe_id(key), ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
}

bool menu_item(std::string_view icon, std::string_view key, std::string_view label, bool enabled) {
    ImGui::BeginDisabled(!enabled);
    std::string text = widgets::glyph_label(icon, label);
    bool clicked = ImGui::Selectable(text.c_str(), false, enabled ? 0 : ImGuiSelectableFlags_Disabled);
    note_last(key);
    ImGui::EndDisabled();
    // An entry counts as chosen only when it was enabled in this frame, whatever the widget
    // returned.
    return clicked && enabled;
}

// A button with the hover text; true when clicked.
bool clicked(bool pressed, std::string_view key, std::string_view hint) {
    note_last(key);
    if (ImGui::IsItemHovered()) widgets::tooltip(hint);
    return pressed;
}

bool button(const std::string& text) { return ImGui::Button(text.c_str(), ImVec2(0, kRowHeight)); }

Pick navigate(Route route, std::optional<Intent> intent = std::nullopt) {
    return Pick{Pick::Navigate{route, std::move(intent)}};
}

}  // namespace

// The hash of "viewer" seeds the hash of the key, so the same key hashed without that seed gives a
// different id.
unsigned int probe_id(std::string_view key) { return ImHashStr(key.data(), key.size(), ImHashStr("viewer")); }

std::string action_text(Action action, const i18n::I18n& i18n, bool labelled) {
    const Spec& s = spec(action);
    std::string text = s.icon;
    if (labelled) {
        text += "  ";
        text += i18n.t(s.label);
        text += ' ';
    }
    // The space added after the label separates it from the caret. Without a caret it would widen
    // the button, so the loop below strips trailing spaces: a labelled Ask ends with its last
    // letter.
    if (s.menu) text += icons::kCaretDown;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// Starts with all buttons as bare icons and upgrades them greedily in kLabelPriority order. With
// three 40-point icons, 215 available and labelled widths of 120 for Translate, 140 for Side by
// side and 50 for Edit, the total goes from 120 to 200, Side by side would need 300 and is passed
// over, and Edit still fits at 210. A label that does not fit therefore does not stop narrower
// ones after it.
std::vector<Action> labeled_actions(float available, std::span<const ActionWidth> widths) {
    float total = 0;
    for (const ActionWidth& w : widths) total += w.icon;
    std::vector<Action> granted;
    for (Action action : kLabelPriority) {
        const ActionWidth* entry = nullptr;
        for (const ActionWidth& w : widths)
            if (w.action == action) {
                entry = &w;
                break;
            }
        // An action without a measured width is not on the bar and cannot be granted a label.
        if (!entry) continue;
        float candidate = total + (entry->labelled - entry->icon);
        if (available >= candidate) {
            granted.push_back(action);
            total = candidate;
        }
    }
    return granted;
}

std::vector<ActionWidth> DocumentActions::widths(const i18n::I18n& i18n) const {
    const ImGuiStyle& style = ImGui::GetStyle();
    // Frame padding on both sides of the text plus the gap to the next button, so the widths can
    // simply be summed.
    const float pad = 2 * style.FramePadding.x + style.ItemSpacing.x;
    std::vector<ActionWidth> out;
    for (Action action : kBarOrder) {
        std::string icon = action_text(action, i18n, false);
        std::string labelled = action_text(action, i18n, true);
        out.push_back({ImGui::CalcTextSize(icon.c_str()).x + pad, ImGui::CalcTextSize(labelled.c_str()).x + pad, action});
    }
    return out;
}

float DocumentActions::bar_width(std::span<const ActionWidth> widths, std::span<const Action> labeled) const {
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    float total = 0;
    for (const ActionWidth& w : widths) total += contains(labeled, w.action) ? w.labelled : w.icon;
    // The spinner drawn before the buttons while a job is held, with the gap after it. Leaving it
    // out would push the last button past the right edge.
    if (word_job_) total += kRowHeight * 0.6f + spacing;
    // Each measured width holds the spacing after its button; the last button has none.
    return total - spacing;
}

std::optional<Pick> edit_menu(const i18n::I18n& i18n, bool busy) {
    std::optional<Pick> pick;
    struct Entry { const char* icon; const char* label; ToolKind tool; };
    static const Entry entries[] = {
        {icons::kArrowCounterClockwise, "tools.rotate", ToolKind::Rotate},
        {icons::kTrash, "tools.delete", ToolKind::Delete},
        {icons::kArrowsDownUp, "tools.reorder", ToolKind::Reorder},
        {icons::kScissors, "tools.split", ToolKind::Split},
        {icons::kStamp, "tools.watermark", ToolKind::Watermark},
        {icons::kFileZip, "tools.compress", ToolKind::Compress},
    };
    // An item of no height that holds the popup at least 220 points wide.
    ImGui::Dummy(ImVec2(220, 0));
    // The loop runs on after a click so that the menu is drawn whole in that frame too.
    for (const Entry& e : entries)
        if (menu_item(e.icon, e.label, i18n.t(e.label), true)) pick = navigate(Route::Tools, Intent{Intent::Tool{e.tool}});
    ImGui::Separator();
    // Disabled while a conversion is held, because starting another would replace the handle in
    // word_job_.
    if (menu_item(icons::kWordLogo, "viewer.edit_in_word", i18n.t("viewer.edit_in_word"), !busy)) pick = Pick{Pick::EditInWord{}};
    return pick;
}

// The Word and text entries both open the OCR route without an intent, so the chosen format is not
// passed on. The two image entries carry theirs in a ConvertTo intent.
std::optional<Pick> export_menu(const i18n::I18n& i18n) {
    std::optional<Pick> pick;
    ImGui::Dummy(ImVec2(200, 0));
    if (menu_item(icons::kFileDoc, "format.docx", i18n.t("format.docx"), true)) pick = navigate(Route::Ocr);
    if (menu_item(icons::kFile, "format.txt", i18n.t("format.txt"), true)) pick = navigate(Route::Ocr);
    if (menu_item(icons::kFileImage, "format.png", i18n.t("format.png"), true))
        pick = navigate(Route::Convert, Intent{Intent::ConvertTo{kavrin_core::convert::Format::Png}});
    if (menu_item(icons::kFileImage, "format.jpeg", i18n.t("format.jpeg"), true))
        pick = navigate(Route::Convert, Intent{Intent::ConvertTo{kavrin_core::convert::Format::Jpg}});
    return pick;
}

bool DocumentActions::ui(context::AppCtx& ctx, const std::filesystem::path& path, bool side_by_side_open,
                         std::span<const Action> labeled) {
    const i18n::I18n& i18n = ctx.i18n;
    std::optional<Pick> pick;
    // Added right to left, so the bar reads Side by side … Translate with Translate at the right edge.
    const float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
    std::vector<Action> order(kBarOrder.begin(), kBarOrder.end());
    // Starts the row so that its computed width ends at the right edge. When the bar is wider than
    // the space left, it starts at the current cursor instead of sliding back over what the row
    // already holds.
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right - bar_width(widths(i18n), labeled)));
    if (word_job_) {
        widgets::spinner(kRowHeight * 0.6f);
        if (ImGui::IsItemHovered()) widgets::tooltip(i18n.t("viewer.word_preparing"));
        ImGui::SameLine();
    }
    for (Action a : order) {
        const Spec& s = spec(a);
        std::string text = action_text(a, i18n, contains(labeled, a));
        // Edit and Export both name their popup "##menu"; the action's id on the stack keeps the
        // two apart. OpenPopup and BeginPopup must run under the same id to meet.
        ImGui::PushID(static_cast<int>(a));
        switch (a) {
            case Action::SideBySide: {
                if (side_by_side_open) ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetColorU32(ImGuiCol_ButtonActive));
                if (clicked(button(text), s.label, i18n.t(s.hint))) pick = Pick{Pick::SideBySide{}};
                if (side_by_side_open) ImGui::PopStyleColor();
                break;
            }
            case Action::Ocr:
                if (clicked(button(text), s.label, i18n.t(s.hint))) pick = navigate(Route::Ocr);
                break;
            case Action::Edit:
            case Action::Export: {
                if (clicked(button(text), s.label, i18n.t(s.hint))) ImGui::OpenPopup("##menu");
                // Runs in each frame, not just on the click, because an open popup has to be
                // submitted again to stay visible. EndPopup belongs inside the branch, as it may
                // be called only when BeginPopup returned true.
                if (ImGui::BeginPopup("##menu")) {
                    auto chosen = a == Action::Edit ? edit_menu(i18n, busy()) : export_menu(i18n);
                    if (chosen) {
                        pick = std::move(chosen);
                        ImGui::CloseCurrentPopup();
                    }
                    ImGui::EndPopup();
                }
                break;
            }
            case Action::Ask:
                if (clicked(button(text), s.label, i18n.t(s.hint))) pick = navigate(Route::Ask);
                break;
            case Action::Translate: {
                ImGui::PushStyleColor(ImGuiCol_Button, theme::accent());
                ImGui::PushStyleColor(ImGuiCol_ButtonHovered, theme::fade(theme::accent(), 0.88f));
                ImGui::PushStyleColor(ImGuiCol_ButtonActive, theme::fade(theme::accent(), 0.75f));
                ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 1));
                if (clicked(button(text), s.label, i18n.t(s.hint))) pick = navigate(Route::TextTranslate);
                // The count must equal the four colours pushed above, or the style stack leaks
                // into later widgets.
                ImGui::PopStyleColor(4);
                break;
            }
        }
        ImGui::PopID();
        // Translate is last in kBarOrder, so the line is left to end after it.
        if (a != Action::Translate) ImGui::SameLine();
    }
    if (!pick) return false;
    // The pick is carried out after the loop, when the id, colour and popup stacks are balanced
    // again. A job started here first shows its spinner in the next frame, so the width used above
    // still holds.
    return perform(ctx, path, *pick);
}

bool DocumentActions::perform(context::AppCtx& ctx, const std::filesystem::path& path, const Pick& pick) {
    if (auto* nav = std::get_if<Pick::Navigate>(&pick.kind)) {
        if (nav->intent)
            ctx.navigate_with(nav->route, {path}, *nav->intent);
        else
            ctx.navigate(nav->route, {path});
        return false;
    }
    if (std::holds_alternative<Pick::SideBySide>(pick.kind)) return true;
    // The one alternative left in the variant is EditInWord; a new kind of Pick would fall through
    // to here unless handled above.
    edit_in_word(ctx, path);
    return false;
}

void DocumentActions::edit_in_word(context::AppCtx& ctx, const std::filesystem::path& path) {
    kit::Kit kit = ctx.kit();
    // A bare file name such as scan.pdf has no parent and gives an empty folder.
    std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path();
    kit::OcrChoice choice = ctx.ocr_choice();
    // The lambda owns its copies of the kit, paths and OCR choice, because the job can outlive
    // this call and the references passed to it.
    word_job_ = ctx.jobs.spawn<std::filesystem::path>(
        [kit = std::move(kit), path, folder = std::move(folder), choice = std::move(choice)](
            const kavrin_core::job::JobContext& job) {
            return kit.convert(path, folder, kavrin_core::convert::Format::Docx, choice, job);
        });
    ctx.notify(widgets::toast::kInfo, "viewer.word_preparing");
}

void DocumentActions::poll(context::AppCtx& ctx) {
    if (!word_job_) return;
    word_job_->poll();
    if (!word_job_->result) return;
    // The result is moved out before the reset, which destroys the handle that holds it. Resetting
    // before the outcome is reported makes busy() false on success and failure alike, so a failed
    // conversion can be tried again.
    auto result = std::move(*word_job_->result);
    word_job_.reset();
    if (!result) {
        ctx.report(result.error());
        return;
    }
    ctx.notify(widgets::toast::kSuccess, "viewer.word_ready");
    ctx.open_path(*result);
}

}  // namespace kavrin_desktop::viewer::actions
