/*
 * Draws the find-and-replace row and passes what the user does to the body. Each frame starts with
 * a search for the current query and options, and its match count drives the counter and enables
 * the buttons for the rest of that frame. Typing searches again at once, while a toggled option is
 * picked up by the next frame's search. Helpers end with SameLine, which keeps the controls on one
 * row.
 */
#include "app/editor/find.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include "app/i18n.h"
#include "app/widgets/widgets.h"
#include "core/document/search/find.h"

namespace kavrin_desktop::editor::find {

namespace {

constexpr float kButton = 34.0f;
constexpr float kGlyph = 18.0f;
constexpr float kFieldWidth = 200.0f;

bool icon(const char* glyph, std::string_view tip, bool selected, bool enabled = true) {
    if (!enabled) ImGui::BeginDisabled();
    const bool clicked = widgets::sized_tool_button(glyph, tip, selected, kButton, kButton, kGlyph).clicked;
    if (!enabled) ImGui::EndDisabled();
    ImGui::SameLine();
    return clicked && enabled;
}

void weak(std::string_view text) {
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopStyleColor();
    ImGui::SameLine();
}

}  // namespace

std::string counter_text(const i18n::I18n& i18n, const std::string& query, std::size_t current, std::size_t total) {
    if (query.empty()) return {};
    if (total == 0) return std::string(i18n.t("viewer.no_matches"));
    // current counts from zero, so 1 of 3 matches is shown as 2.
    return i18n.tf("viewer.match_of", {{"current", std::to_string(current + 1)}, {"total", std::to_string(total)}});
}

void FindBar::close(EditorBody& body) {
    // The query, replacement and options are kept for the next opening.
    open = false;
    body.clear_search();
}

std::optional<std::size_t> FindBar::ui(const i18n::I18n& i18n, EditorBody& body) {
    const auto [current, total] = body.search(query, options);
    // Stays empty unless Replace all is pressed while there are matches.
    std::optional<std::size_t> replaced;
    ImGui::PushID("find_bar");

    ImGui::SetNextItemWidth(kFieldWidth);
    // The focus request is used up once, and must come before the field because it applies to the
    // next item drawn.
    if (std::exchange(focus, false)) ImGui::SetKeyboardFocusHere();
    const bool edited = ImGui::InputTextWithHint("##query", std::string(i18n.t("editor.find")).c_str(), &query);
    if (edited) {
        // The search at the top may have run on the text before this keystroke, so the new query
        // is searched before its match is revealed.
        const auto [c, n] = body.search(query, options);
        (void)c;
        if (n > 0) body.reveal_current();
    }
    // Enter ends editing of the field, and the key test tells that from a click elsewhere. Shift
    // steps backwards, and asking for focus again lets repeated Enter walk through the matches.
    if (ImGui::IsItemDeactivated() && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter))) {
        body.step_search(!ImGui::GetIO().KeyShift);
        focus = true;
    }
    ImGui::SameLine();
    weak(counter_text(i18n, query, current, total));

    if (icon(kGlyphPrevious, i18n.t("viewer.search_prev"), false, total > 0)) body.step_search(false);
    if (icon(kGlyphNext, i18n.t("viewer.search_next"), false, total > 0)) body.step_search(true);
    if (icon(kGlyphMatchCase, i18n.t("editor.match_case"), options.match_case)) options.match_case = !options.match_case;
    if (icon(kGlyphWholeWord, i18n.t("editor.whole_word"), options.whole_word)) options.whole_word = !options.whole_word;
    if (icon(kGlyphRegex, i18n.t("editor.regex"), options.regex)) options.regex = !options.regex;
    if (options.regex && !kavrin_core::document::edit::is_valid_pattern(query, options))
        weak(i18n.t("editor.regex_invalid"));

    // A read-only body hides the replace controls without changing show_replace.
    if (!body.read_only()) {
        if (icon(kGlyphReplace, i18n.t("editor.replace"), show_replace)) show_replace = !show_replace;
        if (show_replace) {
            widgets::toolbar_separator();
            ImGui::SameLine();
            ImGui::SetNextItemWidth(kFieldWidth);
            ImGui::InputTextWithHint("##replacement", std::string(i18n.t("editor.replace_with")).c_str(),
                                     &replacement);
            ImGui::SameLine();
            // total is fixed for the frame, so this and the EndDisabled below stay paired even
            // when a replacement changes the matches.
            if (total == 0) ImGui::BeginDisabled();
            if (ImGui::Button(std::string(i18n.t("editor.replace")).c_str()) && total > 0)
                body.replace_current(replacement);
            ImGui::SameLine();
            if (ImGui::Button(std::string(i18n.t("editor.replace_all")).c_str()) && total > 0)
                replaced = body.replace_all(replacement);
            if (total == 0) ImGui::EndDisabled();
            ImGui::SameLine();
        }
    }

    // The close button at the row's right end.
    const float right = ImGui::GetWindowContentRegionMax().x - kButton;
    // Moves only rightwards: when the controls already reach past this point, the close button
    // follows them instead of covering them.
    if (ImGui::GetCursorPosX() < right) ImGui::SetCursorPosX(right);
    if (widgets::sized_tool_button(kGlyphClose, i18n.t("viewer.search_close"), false, kButton, kButton, kGlyph).clicked)
        close(body);
    ImGui::PopID();
    return replaced;
}

}  // namespace kavrin_desktop::editor::find
