/*
 * Draws the paragraph styles as preview tiles and fills the menu for line and paragraph spacing.
 * One fixed list of roles feeds both forms of the style picker: a grid of tiles when there is
 * room, or a button with a drop-down of the same tiles when the bar is compact. A tile only draws
 * itself and reports its click; the picker compares roles to mark the current one and pushes the
 * command. The selectable entry defined here also serves the menus of the Layout tab. Nothing
 * changes the document directly.
 */
#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/editor/ribbon.h"
#include "app/editor/ribbon_draw.h"
#include "app/theme.h"
#include "app/widgets/widgets.h"
#include "core/document/metrics/metrics.h"

namespace kavrin_desktop::editor::ribbon {

namespace {

// Built on the first call and then shared by reference. The order is the order on screen, and the
// grid breaks its row by position, so adding or moving a role also affects the break in styles().
const std::array<doc::Role, 7>& gallery() {
    static const std::array<doc::Role, 7> roles{
        doc::Role{doc::Role::Normal{}},     doc::Role{doc::Role::Title{}},      doc::Role{doc::Role::Heading{1}},
        doc::Role{doc::Role::Heading{2}},   doc::Role{doc::Role::Heading{3}},   doc::Role{doc::Role::Quote{}},
        doc::Role{doc::Role::Code{}}};
    return roles;
}

// The same role, and for headings the same level.
bool same_role(const doc::Role& a, const doc::Role& b) {
    // Once the indexes match, ha and hb are either both set or both null, so testing ha is enough
    // before reading both levels. Heading 1 and Heading 2 share an index and differ only by level.
    if (a.kind.index() != b.kind.index()) return false;
    const auto* ha = std::get_if<doc::Role::Heading>(&a.kind);
    const auto* hb = std::get_if<doc::Role::Heading>(&b.kind);
    return !ha || ha->level == hb->level;
}

// Spacing present and above 0 offers removal.
void space_entry(Bar& bar, std::optional<float> value, const char* remove_key, const char* add_key, bool before) {
    // Unset spacing and a spacing of 0 are treated alike: both offer to add 12 points. With 6
    // points set, the entry offers removal and pushes 0.
    const bool has = value && *value > 0.0f;
    if (!selectable(bar.t(has ? remove_key : add_key), false)) return;
    const float points = has ? 0.0f : 12.0f;
    if (before) bar.push(Command::SpaceBefore{points});
    else bar.push(Command::SpaceAfter{points});
}

}  // namespace

// The flag stops ImGui from closing the popup on a click, so several settings can be tried in a
// row. The label is copied first because a string_view need not end in the null byte that ImGui
// expects.
bool selectable(std::string_view label, bool selected) {
    const std::string id(label);
    const bool clicked = ImGui::Selectable(id.c_str(), selected, ImGuiSelectableFlags_DontClosePopups);
    draw::note_last_item();
    return clicked;
}

void spacing_menu(Bar& bar, const doc::ParagraphFormat& paragraph) {
    widgets::colored_text(theme::text_weak(), bar.i18n.t("editor.line_spacing"));
    // A paragraph without a line spacing of its own is shown as 1.15.
    const float c = paragraph.line_spacing.value_or(1.15f);
    for (const float v : kLineSpacings) {
        const std::string label = format_number(v) + "##spacing";
        // Floats are compared with a tolerance, so 1.15 is still found after small rounding
        // errors. A spacing that is not near any entry leaves them all unmarked.
        if (selectable(label, std::fabs(c - v) < 0.01f)) bar.push(Command::LineSpacing{v});
    }
    ImGui::Dummy(ImVec2(0.0f, 2.0f));
    ImGui::Separator();
    ImGui::Dummy(ImVec2(0.0f, 2.0f));
    space_entry(bar, paragraph.space_before, "editor.remove_space_before", "editor.add_space_before", true);
    space_entry(bar, paragraph.space_after, "editor.remove_space_after", "editor.add_space_after", false);
    ImGui::Dummy(ImVec2(0.0f, 2.0f));
    ImGui::Separator();
    ImGui::Dummy(ImVec2(0.0f, 2.0f));
    if (selectable(bar.t("editor.paragraph_settings"), false)) bar.push(RibbonAction::ParagraphSettings{});
}

// The branch is chosen at compile time for each role type. The last one takes every type not named
// above it, so a new role would be labelled as normal text until it gets its own branch.
std::string role_label(const i18n::I18n& i18n, const doc::Role& role) {
    return std::visit(
        [&](const auto& r) -> std::string {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, doc::Role::Heading>)
                return i18n.tf("editor.heading", {{"level", fmt::format("{}", r.level)}});
            else if constexpr (std::is_same_v<R, doc::Role::Title>)
                return std::string(i18n.t("editor.style_title"));
            else if constexpr (std::is_same_v<R, doc::Role::Quote>)
                return std::string(i18n.t("editor.style_quote"));
            else if constexpr (std::is_same_v<R, doc::Role::Code>)
                return std::string(i18n.t("editor.style_code"));
            else
                return std::string(i18n.t("editor.normal"));
        },
        role.kind);
}

// Measures the names in all languages, not just the current one, so the button keeps its width
// when the style or the language changes.
float style_picker_width(const i18n::I18n& i18n) {
    std::vector<std::string> names;
    for (const char* key : {"editor.normal", "editor.style_title", "editor.style_quote", "editor.style_code"})
        for (std::string& name : widgets::in_every_language(i18n, key)) names.push_back(std::move(name));
    // The heading's number does not change its width much: one of two digits stands for all.
    for (std::string& name : widgets::in_every_language(i18n, "editor.heading")) {
        const auto at = name.find("{level}");
        // Seven is the length of "{level}". A translation without the placeholder is measured as
        // it stands.
        if (at != std::string::npos) name.replace(at, 7, "6");
        names.push_back(std::move(name));
    }
    return menu_button_width(names, 112.0f);
}

// Squeezes real text sizes into a range that fits a tile. A role of 11 points gives 12.5, one of
// 16 gives 14, and everything from about 22.7 points up stays at 16.
float tile_font_size(const doc::Role& role) {
    return std::clamp((kavrin_core::document::metrics::role_size(role) - 11.0f) * 0.3f + 12.5f, 12.5f, 16.0f);
}

text::Response style_tile(const i18n::I18n& i18n, const doc::Role& role, bool current) {
    const std::string label = role_label(i18n, role);
    const ImVec2 size(100.0f, 30.0f);
    // All tiles use the same "##tile" name, so the id must tell the roles apart. Sixteen places
    // per kind leave room for the level: index 2 with level 3 gives 35. A level of 16 or more
    // would run into the next kind.
    ImGui::PushID(static_cast<int>(role.kind.index() * 16 + (std::holds_alternative<doc::Role::Heading>(role.kind)
                                                                   ? std::get<doc::Role::Heading>(role.kind).level
                                                                   : 0)));
    const text::Response r = draw::hit("##tile", size);
    const ImVec2 min = r.rect.Min;
    ImGui::PopID();
    // The tile paints itself, so the disabled look has to be chosen by hand: weak text and no fill
    // under the pointer.
    const bool enabled = !widgets::region_disabled();
    ImDrawList* list = ImGui::GetWindowDrawList();
    // The current role keeps its selected fill under the pointer too, since hovering is only
    // looked at in the other branch.
    if (current) {
        list->AddRectFilled(r.rect.Min, r.rect.Max, selected_fill(), 6.0f);
        list->AddRect(r.rect.Min, r.rect.Max, accent(), 6.0f);
    } else {
        if (r.hovered && enabled) list->AddRectFilled(r.rect.Min, r.rect.Max, draw::u32(theme::hovered_fill()), 6.0f);
        list->AddRect(r.rect.Min, r.rect.Max, draw::u32(theme::outline()), 6.0f);
    }
    const bool strong = std::holds_alternative<doc::Role::Title>(role.kind) ||
                        std::holds_alternative<doc::Role::Heading>(role.kind);
    const char* family = strong ? text::kStrong
                         : std::holds_alternative<doc::Role::Code>(role.kind) ? text::kMonospace
                                                                               : text::kProportional;
    const text::TextFormat f = draw::format(family, tile_font_size(role),
                                            draw::u32(enabled ? theme::text_normal() : theme::text_weak()),
                                            std::holds_alternative<doc::Role::Quote>(role.kind));
    // One row at most, cut with an ellipsis inside the tile.
    const float room = size.x - 12.0f;
    // The room is 88, the width of 100 less 6 on each side, which matches the offset used when
    // painting.
    std::string shown = label;
    if (draw::size(shown, f).x > room) {
        // The ellipsis is measured together with the text, so the final string fits as a whole.
        // Removing "é" takes its second byte in the inner loop and its first byte after it, which
        // keeps the string valid UTF-8. If nothing fits, only the ellipsis remains.
        while (!shown.empty() && draw::size(shown + "…", f).x > room) {
            // The last character whole: its continuation bytes, then its first byte.
            while (!shown.empty() && (static_cast<unsigned char>(shown.back()) & 0xC0) == 0x80) shown.pop_back();
            if (!shown.empty()) shown.pop_back();
        }
        shown += "…";
    }
    const ImVec2 text_size = draw::size(shown, f);
    // Centred vertically and rounded down to a whole pixel, which keeps the glyphs from being
    // blurred by a fractional position.
    draw::paint(list, ImVec2(min.x + 6.0f, std::floor(min.y + (size.y - text_size.y) / 2)), shown, f);
    return r;
}

void styles(Bar& bar, const doc::Role& current) {
    if (!bar.compact) {
        for (std::size_t i = 0; i < gallery().size(); ++i) {
            // Starts a new row at the first and the fifth tile, giving rows of four and three.
            if (i != 0 && i != 4) ImGui::SameLine();
            const doc::Role& role = gallery()[i];
            if (style_tile(bar.i18n, role, same_role(role, current)).clicked) bar.push(Command::Role{role});
        }
        return;
    }
    // The button shows the name of the current role, even one that is not among the seven tiles.
    const text::Response button = menu_button("##styles", role_label(bar.i18n, current), style_picker_width(bar.i18n), false);
    toolkit_menu(button, [&](bool& close) {
        for (const doc::Role& role : gallery()) {
            if (style_tile(bar.i18n, role, same_role(role, current)).clicked) {
                bar.push(Command::Role{role});
                // Choosing a style ends the task, so this menu asks to be closed, unlike the
                // spacing entries.
                close = true;
            }
        }
    });
}

}  // namespace kavrin_desktop::editor::ribbon
