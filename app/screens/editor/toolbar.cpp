// The editor's toolbar: the file buttons, the ribbon's tab strip and body over
// a rich document, the view toggles and zoom of a plain one, and the find
// button. It keeps no state; every click goes to the screen or the body.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/context.h"
#include "app/files.h"
#include "app/icons.h"
#include "app/screens/editor/chrome.h"
#include "app/screens/editor/screen.h"
#include "app/theme.h"
#include "app/widgets/file_picker.h"
#include "app/widgets/widgets.h"

namespace kavrin_desktop::screens::editor {

namespace shortcuts = kavrin_desktop::editor::shortcuts;
namespace ribbon = kavrin_desktop::editor::ribbon;

namespace {

constexpr float kButton = 34.0f;
constexpr float kGlyph = 18.0f;
constexpr float kSpacing = 4.0f;
// The tab strip's height; the row centres it.
constexpr float kTabsHeight = 26.0f;

bool tool(std::string_view glyph, std::string_view tooltip, bool selected) {
    return probed_tool(glyph, tooltip, selected, kButton, kGlyph);
}

// The right edge of the region the toolbar is drawn in.
float right_edge() { return ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x; }

// The next item on the row: beside the last one, or on a new line when `width` does not fit.
void next(float width) {
    ImGui::SameLine();
    if (ImGui::GetCursorScreenPos().x + width > right_edge()) ImGui::NewLine();
}

std::string with_shortcut(const context::AppCtx& ctx, std::string_view key, ScreenAction action) {
    return shortcuts::tooltip(ctx.i18n.t(key), shortcuts::screen_shortcut(action));
}

ribbon::SpellView spell_view(const spell::SpellCenter& center) {
    ribbon::SpellView view;
    view.languages = center.languages();
    if (const std::string* language = center.language()) view.language = *language;
    view.status = center.status();
    view.enabled = center.settings().enabled;
    return view;
}

}  // namespace

void centred_in_row(float row_height, float height, const std::function<void()>& draw) {
    ImGui::BeginGroup();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + std::floor((row_height - height) / 2)));
    draw();
    ImGui::EndGroup();
}

void divider_line() {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(kDividerWidth, kDividerHeight));
    const float x = std::floor(at.x + kDividerWidth / 2) + 0.5f;
    ImGui::GetWindowDrawList()->AddLine(ImVec2(x, at.y), ImVec2(x, at.y + kDividerHeight),
                                        ImGui::GetColorU32(theme::outline()));
}

void divider(float row_height) { centred_in_row(row_height, kDividerHeight, divider_line); }

void EditorScreen::toolbar(text::Context& ui, context::AppCtx& ctx) {
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(kSpacing, style.ItemSpacing.y));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                        ImVec2(style.FramePadding.x, std::max(style.FramePadding.y, (kButton - ImGui::GetFontSize()) / 2)));
    if (RichEditor* rich = body.rich()) {
        const bool in_table = rich->caret().in_table;
        rich_toolbar(ui, ctx, in_table);
        // The separator below the row, 6 px away on each side.
        const ImVec2 at = ImGui::GetCursorScreenPos();
        const float width = ImGui::GetContentRegionAvail().x;
        ImGui::SetCursorScreenPos(ImVec2(at.x, at.y - style.ItemSpacing.y + 6.0f));
        const ImVec2 line = ImGui::GetCursorScreenPos();
        ImGui::GetWindowDrawList()->AddLine(line, ImVec2(line.x + width, line.y), ImGui::GetColorU32(ImGuiCol_Separator));
        ImGui::SetCursorScreenPos(ImVec2(line.x, line.y + 7.0f));
        const ribbon::SpellView spell = spell_view(ctx.spell);
        std::vector<RibbonAction> actions;
        // A click in the row may have replaced the body.
        if (RichEditor* still = body.rich()) actions = ribbon.body(ctx.i18n, *still, spell);
        apply_ribbon(std::move(actions), ctx);
    } else {
        plain_row(*this, ui, ctx);
    }
    ImGui::PopStyleVar(2);
}

void EditorScreen::rich_toolbar(text::Context& ui, context::AppCtx& ctx, bool in_table) {
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float right = right_edge();
    file_controls(ui, ctx);
    ImGui::SameLine();
    divider(kButton);
    ImGui::SameLine();
    centred_in_row(kButton, kTabsHeight, [&] { ribbon.tabs(ctx.i18n, in_table); });
    const float tabs_right = ImGui::GetItemRectMax().x;
    // Right to left from the row's right end: the document actions, then the find button.
    // When the tabs would run under them (long tab names in a narrow window), the
    // transliteration menu gives up its name.
    const bool compact = tabs_right + 2 * kSpacing + kButton + document_actions_width(ctx) > right;
    ImGui::SetCursorScreenPos(ImVec2(right, start.y));
    document_actions(ui, ctx, compact);
    const float left_of_actions = ImGui::GetCursorScreenPos().x;
    ImGui::SetCursorScreenPos(ImVec2(left_of_actions - kSpacing - kButton, start.y));
    find_button(ui, ctx);
    ImGui::SetCursorScreenPos(start);
    ImGui::Dummy(ImVec2(right - start.x, kButton));
}

void plain_row(EditorScreen& screen, text::Context& ui, context::AppCtx& ctx) {
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float right = right_edge();
    PlainEditor* plain = screen.body.plain();
    screen.file_controls(ui, ctx);
    next(kDividerWidth);
    divider(kButton);
    if (plain) {
        next(kButton);
        if (tool(icons::kTextWrap, ctx.t("editor.wrap"), plain->wrap)) plain->wrap = !plain->wrap;
        next(kButton);
        if (tool(icons::kCode, ctx.t("editor.monospace"), plain->monospace)) plain->monospace = !plain->monospace;
        if (plain->delimiter) {
            next(kButton);
            if (tool(icons::kTable, ctx.t("editor.table_preview"), plain->table_preview))
                plain->table_preview = !plain->table_preview;
        }
    }
    next(kDividerWidth);
    divider(kButton);
    next(kButton);
    screen.find_button(ui, ctx);
    // A click above may have replaced the body: read it again.
    if (PlainEditor* shown = screen.body.plain()) {
        next(kButton);
        if (tool(icons::kZoomOut, ctx.t("viewer.zoom_out"), false)) shown->set_zoom(shown->zoom() / kZoomStep);
        const std::string percent = zoom_percent(shown->zoom());
        const ImGuiStyle& style = ImGui::GetStyle();
        const ImVec2 size(std::max(52.0f, ImGui::CalcTextSize(percent.c_str()).x + style.FramePadding.x * 2), kButton);
        next(size.x);
        if (hover_framed_button(percent + "###zoom-percent", size, ctx.t("viewer.zoom_reset"))) shown->set_zoom(1.0f);
        next(kButton);
        if (tool(icons::kZoomIn, ctx.t("viewer.zoom_in"), false)) shown->set_zoom(shown->zoom() * kZoomStep);
    }
    // The document actions at the right end of the last line, on a line of their own when they do not fit.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID width_id = ImGui::GetID("##actions-width");
    const float actions_width = storage->GetFloat(width_id, 0.0f);
    float top = ImGui::GetItemRectMin().y;
    if (ImGui::GetItemRectMax().x + kSpacing + actions_width > right) top += kButton + ImGui::GetStyle().ItemSpacing.y;
    ImGui::SetCursorScreenPos(ImVec2(right, top));
    screen.document_actions(ui, ctx);
    storage->SetFloat(width_id, right - ImGui::GetCursorScreenPos().x);
    ImGui::SetCursorScreenPos(ImVec2(start.x, top));
    ImGui::Dummy(ImVec2(right - start.x, kButton));
}

void EditorScreen::file_controls(text::Context&, context::AppCtx& ctx) {
    const bool has_rich = body.rich() != nullptr;
    if (tool(icons::kFolderOpen, ctx.t("viewer.open"), false)) request(std::nullopt, ctx);
    const EditorBody* shown = body.editor();
    ImGui::BeginDisabled(saving());
    next(kButton);
    if (tool(icons::kFloppyDisk, ctx.t("editor.save"), shown && shown->is_dirty())) save(ctx);
    next(kButton);
    if (tool(icons::kFloppyDiskBack, ctx.t("editor.save_as"), false)) save_as(ctx);
    if (has_rich) {
        next(kButton);
        if (tool(icons::kFilePdf, ctx.t("editor.export_pdf"), false) && path) {
            static constexpr std::array kPdf{files::FileKind::Pdf};
            const fs::path suggested = files::parent_dir(*path) / (files::stem(*path) + ".pdf");
            if (auto chosen = widgets::file_picker::save_file(ctx.i18n, kPdf, suggested))
                save_to(*chosen, SaveFormat::Pdf{}, ctx, false);
        }
    }
    ImGui::EndDisabled();
    if (has_rich) {
        ImGui::BeginDisabled(print_job.has_value());
        next(kButton);
        if (tool(icons::kPrinter, with_shortcut(ctx, "editor.print", ScreenAction::Print), false))
            screen_action(ScreenAction::Print, ctx);
        ImGui::EndDisabled();
    }
    if (save_job) {
        next(kButton);
        widgets::spinner(kButton);
    }
    // A print's spinner turns around its cancel control: lp may wait for a print server that
    // never answers.
    if (print_job) {
        next(kButton);
        if (tool(icons::kX, ctx.t("editor.print_cancel"), false)) print_job->cancel();
        const ImVec2 min = ImGui::GetItemRectMin();
        const ImVec2 max = ImGui::GetItemRectMax();
        widgets::paint_spinner(ImGui::GetWindowDrawList(), ImVec2((min.x + max.x) / 2, (min.y + max.y) / 2), kButton);
    }
}

void EditorScreen::find_button(text::Context&, context::AppCtx& ctx) {
    if (tool(icons::kMagnifyingGlass, with_shortcut(ctx, "editor.find", ScreenAction::Find), find.open))
        screen_action(ScreenAction::Find, ctx);
}

}  // namespace kavrin_desktop::screens::editor
