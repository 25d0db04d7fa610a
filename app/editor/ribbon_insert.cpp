// The Insert tab: tables, pictures, links, pages, fields, symbols, date and
// time, footnotes. What fits only the main flow is offered only there.
#include <ctime>
#include <string>

#include <fmt/format.h>
#include <imgui.h>

#include "app/editor/ribbon.h"
#include "app/editor/ribbon_draw.h"
#include "app/editor/rich.h"

namespace kavrin_desktop::editor::ribbon {

namespace {

// Reads the clock through localtime_r, which fills the tm given to it instead of a buffer shared
// by the whole process. tm counts years from 1900 and months from 0, so a tm_year of 124 and a
// tm_mon of 2 come out as March 2024, with the month in the range 1 to 12.
LocalTime system_local_time() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min};
}

}  // namespace

// The month must be 1 to 12, as it becomes part of a translation key. For 5 March 2024 at 14:07
// the entries are "05.03.2024", "2024-03-05", the long date in the wording of the translation,
// "14:07" and "05.03.2024 14:07". Only the long date changes with the language.
std::array<std::string, 5> date_formats(const i18n::I18n& i18n, const LocalTime& t) {
    const std::string numeric = fmt::format("{:02}.{:02}.{}", t.day, t.month, t.year);
    const std::string time = fmt::format("{:02}:{:02}", t.hour, t.minute);
    const std::string month = std::string(i18n.t(fmt::format("editor.month_{}", t.month)));
    return {numeric, fmt::format("{}-{:02}-{:02}", t.year, t.month, t.day),
            i18n.tf("editor.date_long",
                    {{"day", fmt::format("{}", t.day)}, {"month", month}, {"year", fmt::format("{}", t.year)}}),
            time, numeric + " " + time};
}

// Nothing here edits the document: each click pushes a command or an action to the bar. The editor
// is read only to decide what is enabled and what is lit.
void Ribbon::insert(Flow& flow, Bar& bar, const rich::RichEditor& editor) {
    const std::optional<rich::StoryId>& story = editor.focus;
    // With no story in focus both flags are false, so the main-flow buttons and the footnote
    // button are greyed out.
    const bool main_flow = story && std::holds_alternative<rich::StoryId::Flow>(story->kind);
    // A footnote may be started from every kind of story but a note itself, so this test is wider
    // than the one for the main flow.
    const bool footnote = story && !std::holds_alternative<rich::StoryId::Note>(story->kind);
    const bool link = editor.selection_style().link.has_value();
    // The active flag can only narrow what the outer disabled block allows. ImGui keeps nested
    // items disabled once an outer block is, so a button passed true here still cannot be clicked
    // in an editor that is not editable.
    auto button = [&](bool active, const char* icon, const char* key, bool selected,
                      const std::optional<shortcuts::Shortcut>& shortcut, RibbonAction action) {
        ImGui::BeginDisabled(!active);
        if (bar.big_with(icon, key, selected, shortcut, false).clicked) bar.push(std::move(action));
        ImGui::EndDisabled();
    };

    ImGui::BeginDisabled(!editor.editable);
    flow.group(bar.t("editor.group_tables"), [&] {
        ImGui::BeginDisabled(!main_flow);
        tables_group(bar);
        ImGui::EndDisabled();
    });
    flow.group(bar.t("editor.group_illustrations"),
               [&] { button(main_flow, "\uE2CA", "editor.image", false, std::nullopt, RibbonAction::InsertImage{}); });
    flow.group(bar.t("editor.group_links"), [&] {
        // Lit when the selection already carries a link. The same action is pushed either way.
        button(true, "\uE2E2", "editor.link", link, shortcuts::screen_shortcut(ScreenAction::InsertLink),
               RibbonAction::Screen{ScreenAction::InsertLink});
    });
    flow.group(bar.t("editor.group_pages"), [&] {
        row([&] {
            button(main_flow, "\uE05C", "editor.page_break", false, shortcuts::shortcut_for(Command::PageBreak{}),
                   Command::PageBreak{});
            ImGui::SameLine();
            button(main_flow, "\uE32A", "editor.horizontal_line", false, std::nullopt, Command::HorizontalLine{});
        });
    });
    flow.group(bar.t("editor.group_header_footer"), [&] {
        row([&] {
            button(true, "\uE2A2", "editor.page_number", false, std::nullopt, Command::InsertField{doc::Field::Page});
            ImGui::SameLine();
            button(true, "\uE466", "editor.page_count", false, std::nullopt,
                   Command::InsertField{doc::Field::NumPages});
        });
    });
    flow.group(bar.t("editor.group_symbols"), [&] {
        row([&] {
            symbols_group(bar);
            ImGui::SameLine();
            const text::Response date = bar.big_menu("\uE108", "editor.date_time");
            popup_menu(date, [&] {
                // Rebuilt every frame it is open, so it follows the clock.
                for (const std::string& text : date_formats(bar.i18n, local_now ? local_now() : system_local_time())) {
                    // The label is the very text that will be inserted, so the user picks by
                    // seeing the result.
                    if (ImGui::Button(text.c_str())) {
                        bar.push(Command::InsertText{text});
                        // One date is normally enough, so the popup closes, unlike the symbol menu
                        // beside it.
                        ImGui::CloseCurrentPopup();
                    }
                    draw::note_last_item();
                }
            });
        });
    });
    flow.group(bar.t("editor.group_references"), [&] {
        button(footnote, "\uEC9A", "editor.footnote", false, std::nullopt, Command::InsertFootnote{});
    });
    ImGui::EndDisabled();
}

}  // namespace kavrin_desktop::editor::ribbon
