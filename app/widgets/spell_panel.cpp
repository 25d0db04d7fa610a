/*
 * Draws the spelling dictionaries as rows and turns clicks into calls on the spelling center.
 * `show` takes a copy of the list, asks for the status of each dictionary and draws it with `row`,
 * which only reports an action; `carry_out` then performs it. Keeping drawing apart from acting
 * means the row functions never change the center. Inside a row the controls are laid out before
 * the name, so the cursor is moved back up between the two halves.
 */
#include "app/widgets/spell_panel.h"

#include <imgui.h>

#include <string>
#include <vector>

#include "app/files.h"
#include "app/icons.h"
#include "app/theme.h"
#include "app/widgets/file_picker.h"
#include "app/widgets/layout.h"
#include "app/widgets/toast.h"
#include "app/widgets/widgets.h"

namespace kavrin_desktop::widgets::spell_panel {

namespace fs = std::filesystem;
using spell::DictionaryState;
using spell::SpellStatus;

namespace {

constexpr float kProgressWidth = 160.0f;

// `wanted` must be lower case and without a dot. Only ASCII letters are folded, so ".AFF" matches
// "aff". A file named just ".aff" has no extension for the filesystem library and does not match.
bool has_extension(const fs::path& path, std::string_view wanted) {
    std::string ext = path.extension().string();
    if (ext.empty()) return false;
    ext.erase(0, 1);
    if (ext.size() != wanted.size()) return false;
    for (size_t i = 0; i < ext.size(); ++i) {
        const char c = (ext[i] >= 'A' && ext[i] <= 'Z') ? static_cast<char>(ext[i] + 32) : ext[i];
        if (c != wanted[i]) return false;
    }
    return true;
}

// The padding is counted on both sides, as `ImGui::Button` does, so a button can be placed by its
// right edge before it is drawn.
float button_width(const std::string& label) {
    return ImGui::CalcTextSize(label.c_str()).x + ImGui::GetStyle().FramePadding.x * 2;
}

void small_label(ImVec4 colour, std::string_view text) {
    theme::FontScope font(theme::font(theme::Family::Proportional, theme::kSmall));
    colored_text(colour, text);
}

// A small weak label made to read as a link: accent coloured, hand pointer, opens `url`.
void link(context::AppCtx& ctx, std::string_view text, const std::string& url) {
    theme::FontScope font(theme::font(theme::Family::Proportional, theme::kSmall));
    colored_text(theme::accent(), text);
    // The hover and click tests refer to the last item, so they must directly follow the text. An
    // empty `url` gives neither a tooltip nor a click.
    if (ImGui::IsItemHovered()) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        if (!url.empty()) tooltip(url);
    }
    if (ImGui::IsItemClicked() && !url.empty()) ctx.open_url(url);
}

// Radio selection: the chosen language, else the UI language when the list has it.
bool is_effective(const spell::SpellCenter& center, const std::string& code) {
    // A null language leaves the radio button of every row unselected.
    const std::string* effective = center.language();
    return effective && *effective == code;
}

void carry_out(context::AppCtx& ctx, RowAction action, const std::string& code) {
    spell::SpellCenter& center = ctx.spell;
    switch (action) {
        case RowAction::Use: center.set_language(code); break;
        case RowAction::Install: center.install(code); break;
        case RowAction::Import: {
            const files::FileKind kinds[] = {files::FileKind::Dictionary};
            const std::vector<fs::path> chosen = file_picker::pick_files(ctx.i18n, kinds, true);
            // An empty choice ends quietly; the error toast is only for files that do not form a
            // pair.
            if (chosen.empty()) break;
            if (auto pair = dictionary_pair(chosen)) {
                center.import(code, std::move(pair->first), std::move(pair->second));
            } else {
                ctx.notify(toast::kError, "spell.import_pair");
            }
            break;
        }
        case RowAction::Remove: center.remove(code); break;
        case RowAction::Cancel: center.cancel(code); break;
    }
}

}  // namespace

// Counts both kinds and keeps a pointer to the last match, which is used only when each count is
// exactly 1. One .aff, one .dic and a .txt give a pair, since other extensions are ignored; two
// .aff files and one .dic give nothing. The paths are copied into the result, so it does not
// depend on `paths`.
std::optional<std::pair<fs::path, fs::path>> dictionary_pair(std::span<const fs::path> paths) {
    const fs::path* aff = nullptr;
    const fs::path* dic = nullptr;
    size_t affs = 0, dics = 0;
    for (const fs::path& p : paths) {
        if (has_extension(p, "aff")) {
            aff = &p;
            ++affs;
        } else if (has_extension(p, "dic")) {
            dic = &p;
            ++dics;
        }
    }
    if (affs != 1 || dics != 1) return std::nullopt;
    return std::pair{*aff, *dic};
}

void details(context::AppCtx& ctx, const DictionaryState& state) {
    const ImVec4 weak = theme::text_weak();
    // The right edge is taken once, before any label moves the cursor, and serves for each wrap
    // test below.
    const float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
    // Labels follow each other on one line and wrap when the next would not fit.
    bool first = true;
    // Must be called just before its label is drawn, with the same text. The first call only
    // clears the flag; later ones go to the end of the previous label and break the line if
    // needed: with the edge at 300, a cursor at 250 and a text 60 wide, 310 is too far and the
    // label wraps.
    auto place = [&](std::string_view text) {
        if (first) {
            first = false;
            return;
        }
        // The text is measured in the small font because `small_label` and `link` draw with it;
        // another font would give a wrong wrap point.
        theme::FontScope font(theme::font(theme::Family::Proportional, theme::kSmall));
        const float width = ImGui::CalcTextSize(text.data(), text.data() + text.size()).x;
        ImGui::SameLine();
        if (ImGui::GetCursorPosX() + width > right) ImGui::NewLine();
    };
    place(state.entry.code);
    small_label(weak, state.entry.code);
    // An imported dictionary shows the imported note even when its entry has a download source, so
    // that source's author and licence are not credited for the user's own files.
    const bool imported = state.installed && state.installed->imported;
    if (state.entry.source) {
        const auto& source = *state.entry.source;
        if (imported) {
            const std::string text = ctx.t("spell.imported_label");
            place(text);
            small_label(weak, text);
        } else {
            const std::string author = "\u00B7 " + source.author;
            place(author);
            small_label(weak, author);
            const std::string licence = ctx.i18n.tf("spell.license", {{"license", source.license}});
            place(licence);
            link(ctx, licence, source.license_url);
        }
    } else {
        // Without a source, an installed dictionary can only be shown as imported, whatever its
        // `imported` flag says.
        const std::string text = ctx.t(state.installed ? "spell.imported_label" : "spell.unavailable");
        place(text);
        small_label(weak, text);
    }
}

// The first matching case wins, so the order matters: a running download or loading hides the
// remove button even if the dictionary is installed. Each case adds up the widths of its items and
// starts that far left of `right`, so a change to the items needs the same change in the sum.
std::optional<RowAction> controls(context::AppCtx& ctx, const DictionaryState& state, const SpellStatus& status) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float spacing = style.ItemSpacing.x;
    const float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
    const float height = ImGui::GetFrameHeight();
    std::optional<RowAction> action;

    if (const auto* downloading = std::get_if<SpellStatus::Downloading>(&status.kind)) {
        // With `right` at 600, a frame height of 24 and a spacing of 8, the bar starts at 408 and
        // ends at 568, and the cancel button fills 576 to 600.
        ImGui::SetCursorPosX(right - height - spacing - kProgressWidth);
        ImGui::ProgressBar(downloading->fraction, ImVec2(kProgressWidth, height), "");
        ImGui::SameLine();
        if (sized_tool_button(icons::kX, ctx.t("job.cancel"), false, height, height, theme::kBody).clicked)
            action = RowAction::Cancel;
        return action;
    }
    if (status.is<SpellStatus::Loading>()) {
        const std::string text = ctx.t("spell.loading");
        const float size = ImGui::GetFontSize();
        ImGui::SetCursorPosX(right - size - spacing - ImGui::CalcTextSize(text.c_str()).x);
        spinner(size);
        ImGui::SameLine();
        colored_text(theme::text_weak(), text);
        return action;
    }
    if (state.installed) {
        const std::string size = glyph_label(icons::kCheckCircle, files::human_size(ctx.i18n, state.installed->size));
        const std::string label = glyph_label(icons::kTrash, ctx.t("spell.remove"));
        ImGui::SetCursorPosX(right - button_width(label) - spacing - ImGui::CalcTextSize(size.c_str()).x);
        colored_text(theme::kSuccessGreen, size);
        ImGui::SameLine();
        if (ImGui::Button(label.c_str())) action = RowAction::Remove;
        return action;
    }
    if (state.entry.source) {
        const std::string size = files::human_size(ctx.i18n, state.entry.source->size);
        const std::string label = glyph_label(icons::kDownloadSimple, ctx.t("spell.install"));
        ImGui::SetCursorPosX(right - button_width(label) - spacing - ImGui::CalcTextSize(size.c_str()).x);
        colored_text(theme::text_weak(), size);
        ImGui::SameLine();
        if (ImGui::Button(label.c_str())) action = RowAction::Install;
        if (ImGui::IsItemHovered()) tooltip(ctx.t("common.needs_internet"));
        return action;
    }
    // Reached only when the dictionary is neither installed nor downloadable, so the user's own
    // files are the one way to get it.
    const std::string label = glyph_label(icons::kFilePlus, ctx.t("spell.import"));
    ImGui::SetCursorPosX(right - button_width(label));
    if (ImGui::Button(label.c_str())) action = RowAction::Import;
    return action;
}

void name_half(context::AppCtx& ctx, const DictionaryState& state) {
    // The group makes the detail line, and the lines `details` wraps, start at the left of the
    // name and not at the window's edge.
    ImGui::BeginGroup();
    {
        // The inner block ends the strong font before `details` picks its own.
        theme::FontScope font(theme::strong_font(theme::kBody));
        colored_text(theme::text_strong(), state.entry.name);
    }
    details(ctx, state);
    ImGui::EndGroup();
}

void controls_half(context::AppCtx& ctx, const DictionaryState& state, const SpellStatus& status,
                   std::optional<RowAction>& slot) {
    // `slot` is written only when there is an action, so a Use already stored by the radio button
    // is kept.
    if (auto action = controls(ctx, state, status)) slot = action;
}

std::optional<RowAction> row(context::AppCtx& ctx, const DictionaryState& state, const SpellStatus& status) {
    std::optional<RowAction> action;
    // The code sets the ids of this row apart; "##use" and the button labels are the same in other
    // rows.
    ImGui::PushID(state.entry.code.c_str());
    const float top = ImGui::GetCursorPosY();
    // An installed dictionary stays selectable even when its status is Unavailable.
    const bool unusable = status.is<SpellStatus::Unavailable>() && !state.installed;
    ImGui::BeginDisabled(unusable);
    if (ImGui::RadioButton("##use", is_effective(ctx.spell, state.entry.code)) && !unusable) action = RowAction::Use;
    ImGui::EndDisabled();
    // ImGui reports no hover on a disabled item without this flag, and the tooltip should also
    // show there.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) tooltip(ctx.t("spell.active"));
    ImGui::SameLine();
    const float left = ImGui::GetCursorPosX();
    // The controls first, at the right, so the name column can stop before them.
    ImGui::SetCursorPosY(top);
    const float right = left + ImGui::GetContentRegionAvail().x;
    controls_half(ctx, state, status, action);
    const float controls_left = ImGui::GetItemRectMin().x - ImGui::GetWindowPos().x + ImGui::GetScrollX();
    const float bottom_controls = ImGui::GetCursorPosY();
    ImGui::SetCursorPos(ImVec2(left, top));
    {
        // `WidthLimit` takes a screen position, so the window's position is added to the local x
        // and the scroll offset is taken off.
        WidthLimit limit(ImGui::GetWindowPos().x - ImGui::GetScrollX() +
                         std::min(right, controls_left - ImGui::GetStyle().ItemSpacing.x * 4));
        name_half(ctx, state);
    }
    // The next row starts below the taller half; the name is drawn last and may end above the
    // controls.
    ImGui::SetCursorPosY(std::max(ImGui::GetCursorPosY(), bottom_controls));
    ImGui::PopID();
    return action;
}

void show(context::AppCtx& ctx) {
    const BoxStyle style{10.0f, 18.0f, theme::window_fill(), theme::outline(), 1.0f};
    framed(style, 0.0f, [&] {
        section_title(ctx.t("spell.title"));
        hint(ctx.t("spell.hint"));
        // The checkbox flips this local copy, and the setting changes only through `set_enabled`.
        bool enabled = ctx.spell.settings().enabled;
        if (ImGui::Checkbox(ctx.t("spell.enabled").c_str(), &enabled)) ctx.spell.set_enabled(enabled);
        gap(12.0f);
        // A copy: an action may change the center's list while the rows are drawn.
        const std::vector<DictionaryState> rows = ctx.spell.dictionaries();
        for (const DictionaryState& state : rows) {
            // The status is read anew for each row, after any action of the rows above has been
            // carried out.
            const SpellStatus status = ctx.spell.status_of(state.entry.code);
            if (auto action = row(ctx, state, status)) carry_out(ctx, *action, state.entry.code);
            gap(6.0f);
            rule();
            gap(6.0f);
        }
    });
}

}  // namespace kavrin_desktop::widgets::spell_panel
