// The Layout tab: page setup menus, header and footer, paragraph settings.
#include <algorithm>
#include <string>

#include <fmt/format.h>
#include <imgui.h>

#include "app/editor/ribbon.h"
#include "app/editor/ribbon_draw.h"
#include "app/editor/rich.h"

namespace kavrin_desktop::editor::ribbon {

namespace {

namespace page = doc::page;

// One inch is 72 points and 25.4 mm, and 72 / 25.4 gives this factor.
constexpr float kPointsPerMm = 2.8346457f;

// Points to millimetres, then to centimetres: 595.28 points are 210 mm, shown as 21.
std::string cm(float points) { return format_number(points / kPointsPerMm / 10.0f); }

// The command carries a whole page setup, not just the changed part. Callers therefore start from
// a copy of the current setup and touch only their own fields, or the rest of the page settings
// would be lost.
Command with_setup(const page::PageSetup& setup) { return Command::PageSetup{setup}; }

}  // namespace

// The short side comes first whatever the orientation of the page, so a paper has the same label
// in portrait and in landscape.
std::string paper_label(const i18n::I18n& i18n, page::Paper paper) {
    const page::PaperSides s = page::sides(paper);
    return fmt::format("{}   {} × {} {}", dialogs::paper_name(paper), cm(s.short_side), cm(s.long_side),
                       i18n.t("editor.unit_cm"));
}

// A preset holds a single value for top and bottom, so it fills both places in the text, while
// left and right have their own.
std::string preset_detail(const i18n::I18n& i18n, dialogs::MarginPreset preset) {
    const dialogs::PresetValues& v = dialogs::values(preset);
    return i18n.tf("editor.margins_detail", {{"top", format_number(v.top_bottom_cm)},
                                             {"bottom", format_number(v.top_bottom_cm)},
                                             {"left", format_number(v.left_cm)},
                                             {"right", format_number(v.right_cm)}});
}

void margins_menu(Bar& bar, const page::PageSetup& setup) {
    const text::Response button = bar.big_menu("\uE626", "editor.margins");
    toolkit_menu(button, [&](bool&) {
        // Empty when the margins match no preset. An empty optional equals none of them, so no
        // entry is marked then.
        const std::optional<dialogs::MarginPreset> current = dialogs::matching(setup.margins);
        for (const dialogs::MarginPreset preset : dialogs::kMarginPresets) {
            const std::string label = fmt::format("{}\n{}", bar.t(dialogs::values(preset).key), preset_detail(bar.i18n, preset));
            if (selectable(label, current == preset)) {
                // Paper size and orientation stay as they are, since only the margins of the copy
                // are replaced.
                page::PageSetup changed = setup;
                changed.margins = dialogs::apply(preset, setup.margins);
                bar.push(with_setup(changed));
            }
        }
        ImGui::Dummy(ImVec2(0.0f, 6.0f));
        ImGui::Separator();
        ImGui::Dummy(ImVec2(0.0f, 6.0f));
        const std::string custom = bar.t("editor.custom_margins");
        // Leads to the same action as the large page setup button of this tab.
        if (ImGui::Button(custom.c_str())) bar.push(RibbonAction::PageSetup{});
        draw::note_last_item();
    });
}

void orientation_menu(Bar& bar, const page::PageSetup& setup) {
    const text::Response button = bar.big_menu("\uEDF2", "editor.orientation");
    toolkit_menu(button, [&](bool&) {
        // Sorting the sides first makes the result independent of how the page lies now. A page of
        // 842 by 595 gives low 595 and high 842: portrait sets 595 by 842, landscape 842 by 595.
        // Picking the orientation already in use sets the same size again.
        const float low = std::min(setup.width, setup.height);
        const float high = std::max(setup.width, setup.height);
        // A square page counts as portrait.
        for (const bool landscape : {false, true}) {
            if (!selectable(bar.t(landscape ? "editor.landscape" : "editor.portrait"), setup.is_landscape() == landscape))
                continue;
            page::PageSetup changed = setup;
            changed.width = landscape ? high : low;
            changed.height = landscape ? low : high;
            bar.push(with_setup(changed));
        }
    });
}

void paper_menu(Bar& bar, const page::PageSetup& setup) {
    const text::Response button = bar.big_menu("\uE230", "editor.paper_size");
    toolkit_menu(button, [&](bool&) {
        // Empty when the page size is no known paper, and then no entry is marked.
        const std::optional<page::Paper> current = setup.paper();
        for (const auto& [paper, name] : dialogs::kPapers) {
            if (!selectable(paper_label(bar.i18n, paper), current == paper)) continue;
            const page::PaperSides s = page::sides(paper);
            page::PageSetup changed = setup;
            // A new paper keeps the orientation of the page. Going from A4 to A5 in landscape sets
            // the long side, about 595 points, as the width and the short side, about 420, as the
            // height.
            changed.width = setup.is_landscape() ? s.long_side : s.short_side;
            changed.height = setup.is_landscape() ? s.short_side : s.long_side;
            bar.push(with_setup(changed));
        }
    });
}

void Ribbon::layout_tab(Flow& flow, Bar& bar, const rich::RichEditor& editor) {
    // A copy, so the three menus below all start from the same setup, whatever has been pushed
    // before them in this frame.
    const page::PageSetup setup = editor.document.section.page;
    ImGui::BeginDisabled(!editor.editable);
    flow.group(bar.t("editor.group_page_setup"), [&] {
        row([&] {
            margins_menu(bar, setup);
            ImGui::SameLine();
            orientation_menu(bar, setup);
            ImGui::SameLine();
            paper_menu(bar, setup);
            ImGui::SameLine();
            if (bar.big("\uE434", "editor.page_setup", false).clicked) bar.push(RibbonAction::PageSetup{});
        });
    });
    flow.group(bar.t("editor.group_header_footer"), [&] {
        row([&] {
            // Lit while header_footer_page holds a value. The same command is pushed whether it is
            // lit or not.
            if (bar.big("\uEB16", "editor.header_footer", editor.header_footer_page.has_value()).clicked)
                bar.push(Command::EditHeaderFooter{});
            ImGui::SameLine();
            // The group makes the spacer and the checkbox one item on the row, and the spacer
            // moves the checkbox down a little beside the tall button.
            ImGui::BeginGroup();
            ImGui::Dummy(ImVec2(0.0f, 6.0f));
            // The checkbox flips this local value, not the document. The command then carries the
            // new state: with no first page set, a click pushes true.
            bool first = editor.document.section.first_page.has_value();
            const std::string label = bar.t("editor.different_first");
            if (ImGui::Checkbox(label.c_str(), &first)) bar.push(Command::DifferentFirstPage{first});
            draw::note_last_item();
            ImGui::EndGroup();
        });
    });
    flow.group(bar.t("editor.group_paragraph"), [&] {
        if (bar.big("\uE960", "editor.paragraph_settings", false).clicked) bar.push(RibbonAction::ParagraphSettings{});
    });
    ImGui::EndDisabled();
}

}  // namespace kavrin_desktop::editor::ribbon
