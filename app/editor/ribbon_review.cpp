// The Review tab (spelling, tools, comments) and the View tab (layout, zoom,
// what is shown). Neither is ever disabled; view changes go to the editor at once.
#include <cfenv>
#include <cmath>
#include <string>

#include <fmt/format.h>
#include <imgui.h>

#include "app/editor/ribbon.h"
#include "app/editor/ribbon_draw.h"
#include "app/editor/rich.h"
#include "app/icons.h"
#include "app/theme.h"
#include "app/widgets/widgets.h"

namespace kavrin_desktop::editor::ribbon {

namespace {

// The distance from 1.0 to the next float above it. As the comparison below is strict, even that
// next float no longer counts as 100 percent.
constexpr float kFloatEpsilon = 1.1920929e-7f;

// Whole percent, an exact half to the even neighbour; 0 when no total is known.
long percent(float fraction) {
    // Ties show the rounding: 0.125 gives 12.5 and becomes 12, while 0.375 gives 37.5 and becomes
    // 38.
    const float p = fraction * 100.0f;
    // A division by a zero total yields NaN or infinity, for which lrint has no defined result, so
    // these must be caught first.
    if (!std::isfinite(p)) return 0;
    return std::lrint(p);  // the default rounding mode is to nearest, ties to even
}

void proofing(Bar& bar, const SpellView& spell) {
    row([&] {
        // Lit while spelling is on. The action carries the wanted state, the opposite of the
        // present one.
        if (small("\uE606", bar.t("editor.check_spelling"), spell.enabled).clicked)
            bar.push(RibbonAction::Spelling{!spell.enabled});
        ImGui::SameLine();
        // Stays as the general label when no language is chosen or when the chosen code is not in
        // the list.
        std::string shown = bar.t("editor.spell_language");
        for (const spell::SpellLanguage& l : spell.languages)
            if (spell.language && l.code == *spell.language) {
                shown = l.name;
                break;
            }
        ImGui::PushID("ribbon-spell-language");
        ImGui::SetNextItemWidth(150.0f);
        // Padding above and below brings the frame to a height of 30: a font of 16 gets 7 on each
        // side. It is popped right after BeginCombo, before the list entries are drawn, so they do
        // not take it over.
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(8.0f, (30.0f - ImGui::GetFontSize()) / 2));
        const bool open = ImGui::BeginCombo("##language", shown.c_str());
        ImGui::PopStyleVar();
        draw::note_last_item();
        // ImGui wants EndCombo only when BeginCombo returned true, so both the entries and the
        // closing call sit inside this branch.
        if (open) {
            for (const spell::SpellLanguage& l : spell.languages) {
                // ImGui hides what follows "##" but counts it in the id, so two languages with the
                // same shown name remain separate entries. A language that is not installed says
                // so in its label and can still be picked.
                const std::string label =
                    (l.installed ? l.name : bar.i18n.tf("editor.spell_not_installed", {{"language", l.name}})) +
                    "##" + l.code;
                if (ImGui::Selectable(label.c_str(), spell.language && *spell.language == l.code))
                    bar.push(RibbonAction::SpellLanguage{l.code});
                draw::note_last_item();
            }
            ImGui::EndCombo();
        }
        ImGui::PopID();
    });
    row([&] {
        const std::string label = fmt::format("{}  {}", icons::kDictionaries, bar.t("editor.dictionaries"));
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(8.0f, (30.0f - ImGui::GetFontSize()) / 2));
        // The click is kept in a variable so that the style is popped on every path before the
        // action is pushed.
        const bool clicked = ImGui::Button(label.c_str());
        ImGui::PopStyleVar();
        draw::note_last_item();
        if (clicked) bar.push(RibbonAction::Dictionaries{});
        ImGui::SameLine();
        // Lowers the text to the line of text in a framed item, as plain text would otherwise sit
        // at the top of the row.
        ImGui::AlignTextToFramePadding();
        widgets::colored_text(theme::text_weak(), spell_status_text(bar.i18n, spell.status));
    });
}

}  // namespace

// Only the downloading state carries a number to show. A status that is none of the four tested
// kinds is reported as missing.
std::string spell_status_text(const i18n::I18n& i18n, const spell::SpellStatus& status) {
    using S = spell::SpellStatus;
    if (const auto* d = std::get_if<S::Downloading>(&status.kind))
        return i18n.tf("editor.spell_downloading", {{"percent", fmt::format("{}", percent(d->fraction))}});
    if (status.is<S::Off>()) return std::string(i18n.t("editor.spell_off"));
    if (status.is<S::Loading>()) return std::string(i18n.t("spell.loading"));
    if (status.is<S::Ready>()) return std::string(i18n.t("editor.spell_ready"));
    return std::string(i18n.t("editor.spell_missing"));
}

// The editor is taken as mutable only for the comments switch, which is flipped in place. The
// other buttons push actions to the bar.
void Ribbon::review_tab(Flow& flow, Bar& bar, const SpellView& spell, rich::RichEditor& editor) {
    flow.group(bar.t("editor.group_proofing"), [&] { proofing(bar, spell); });
    flow.group(bar.t("editor.group_find"), [&] {
        row([&] {
            if (bar.big_with("\uE83C", "editor.find_replace", false, shortcuts::screen_shortcut(ScreenAction::Replace),
                             false)
                    .clicked)
                bar.push(RibbonAction::Screen{ScreenAction::Replace});
            ImGui::SameLine();
            if (bar.big("\uE2F6", "editor.word_count", false).clicked) bar.push(RibbonAction::WordCount{});
        });
    });
    flow.group(bar.t("editor.group_comments"), [&] {
        const std::size_t n = editor.document.comments.size();
        const std::string label = bar.i18n.tf("editor.comments_count", {{"count", fmt::format("{}", n)}});
        // Without comments the button is greyed out and unlit, yet show_comments keeps its value,
        // so the earlier choice holds again once a comment is added.
        ImGui::BeginDisabled(n == 0);
        if (big_button("\uE16E", label, label, n > 0 && editor.show_comments, bar.compact, false).clicked)
            editor.show_comments = !editor.show_comments;
        ImGui::EndDisabled();
    });
}

void Ribbon::view_tab(Flow& flow, Bar& bar, rich::RichEditor& editor) {
    flow.group(bar.t("editor.group_views"), [&] {
        row([&] {
            // The two view buttons work as a pair over one flag: clicking the lit one changes
            // nothing. The second reads the flag after the first may have changed it, so both
            // agree within the frame.
            if (bar.big("\uE23A", "editor.view_page", !editor.web_view).clicked) editor.web_view = false;
            ImGui::SameLine();
            if (bar.big("\uE0F4", "editor.view_web", editor.web_view).clicked) editor.web_view = true;
        });
    });
    flow.group(bar.t("editor.group_zoom"), [&] {
        row([&] {
            // Each state is read as the clicks before it in this frame left it.
            const bool hundred = editor.fit == 0 && std::fabs(editor.zoom() - 1.0f) < kFloatEpsilon;
            if (bar.big("\uE30C", "editor.zoom_100", hundred).clicked) editor.set_zoom(1.0f);
            ImGui::SameLine();
            for (const auto& [icon, key, mode] :
                 {std::tuple{"\uE534", "editor.zoom_fit_width", std::uint8_t{1}},
                  std::tuple{"\uE546", "editor.zoom_multi_page", std::uint8_t{2}}}) {
                // A lit mode is switched off by a second click. From fit 1, the multi-page button
                // sets 2, and clicking it again sets 0. Either click also leaves the web view.
                const bool on = editor.fit == mode;
                if (bar.big(icon, key, on).clicked) {
                    editor.fit = on ? 0 : mode;
                    editor.web_view = false;
                }
                ImGui::SameLine();
            }
            ImGui::BeginGroup();
            // Steps are factors, not fixed amounts: 1.0 goes to 1.1 and then 1.21. Zooming out
            // divides by the same factor, so one step each way returns to the start, apart from
            // rounding and whatever bounds set_zoom applies.
            if (small("\uE310", bar.t("viewer.zoom_in"), false).clicked) editor.set_zoom(editor.zoom() * 1.1f);
            if (small("\uE30E", bar.t("viewer.zoom_out"), false).clicked) editor.set_zoom(editor.zoom() / 1.1f);
            ImGui::EndGroup();
        });
    });
    flow.group(bar.t("editor.group_show"), [&] {
        const std::string ruler = bar.t("editor.ruler");
        // The checkbox writes straight into the editor's field, so there is no click to handle.
        ImGui::Checkbox(ruler.c_str(), &editor.show_ruler);
        draw::note_last_item();
        // Greys out the checkbox under the same condition as the comments button of the other tab,
        // again without touching the flag.
        ImGui::BeginDisabled(editor.document.comments.empty());
        const std::string comments = bar.t("editor.comments");
        ImGui::Checkbox(comments.c_str(), &editor.show_comments);
        draw::note_last_item();
        ImGui::EndDisabled();
    });
}

}  // namespace kavrin_desktop::editor::ribbon
