/*
 * Shows text statistics as a two-column table of labels and right-aligned numbers. On each frame
 * WordCount::ui takes finished strings from rows and draws them. Its button returns a cancel
 * outcome, since there is nothing to apply. With a selection, the table counts the selection and a
 * line above it carries the document's word total.
 */
#include <string>

#include <fmt/format.h>
#include <imgui.h>

#include "app/editor/dialogs.h"
#include "app/editor/ribbon_draw.h"
#include "app/theme.h"
#include "app/widgets/widgets.h"

namespace kavrin_desktop::editor::dialogs {

std::vector<std::pair<std::string, std::string>> WordCount::rows(const i18n::I18n& i18n) const {
    std::vector<std::pair<std::string, std::string>> out;
    auto add = [&](std::string_view key, std::size_t n) { out.emplace_back(std::string(i18n.t(key)), fmt::format("{}", n)); };
    // The selection's counts replace the document's. Pages are listed only for the whole document,
    // which makes five rows without a selection and four with one.
    const doc::edit::Stats& s = selection ? *selection : document;
    if (!selection) add("editor.count_pages", pages);
    add("editor.count_words", s.words);
    add("editor.count_chars", s.characters);
    add("editor.count_chars_no_spaces", s.characters_without_spaces);
    add("editor.count_paragraphs", s.lines);
    return out;
}

Outcome WordCount::ui(const i18n::I18n& i18n) const {
    title(i18n.t("editor.word_count"));
    if (selection) {
        const std::string total = fmt::format("{}", document.words);
        widgets::colored_text(theme::text_weak(), i18n.tf("editor.count_selection", {{"total", total}}));
    }
    if (ImGui::BeginTable("##counts", 2, ImGuiTableFlags_RowBg)) {
        ImGui::TableSetupColumn("label", ImGuiTableColumnFlags_WidthFixed, 150.0f);
        ImGui::TableSetupColumn("value", ImGuiTableColumnFlags_WidthStretch, 150.0f);
        for (const auto& [label, value] : rows(i18n)) {
            ImGui::TableNextRow(0, 0.0f);
            ImGui::TableNextColumn();
            text_line(label);
            ImGui::TableNextColumn();
            // Right-aligned in its column.
            const float w = ImGui::CalcTextSize(value.c_str()).x;
            // Moves the cursor by the free width less the text's: 150 px free and a 40 px number
            // shift it by 110. The max keeps a number wider than the column from moving left.
            ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, ImGui::GetContentRegionAvail().x - w));
            widgets::colored_text(theme::text_strong(), value);
        }
        ImGui::EndTable();
    }
    ImGui::Dummy(ImVec2(0.0f, 12.0f));
    const std::string close = std::string(i18n.t("common.close")) + "##close";
    const bool closed = ImGui::Button(close.c_str());
    draw::note_last_item();
    return closed ? Outcome::cancel() : Outcome::pending();
}

}  // namespace kavrin_desktop::editor::dialogs
