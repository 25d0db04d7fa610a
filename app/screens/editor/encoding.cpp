// The text encoding menu of a plain file: decode the file's bytes again with
// another encoding, or choose the encoding and byte-order mark the next save writes.
#include <array>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/context.h"
#include "app/editor/ribbon_draw.h"
#include "app/screens/editor/chrome.h"
#include "app/screens/editor/screen.h"
#include "app/text/context.h"
#include "app/theme.h"
#include "core/document/text/decode.h"
#include "core/document/text/encode.h"
#include "core/document/text/encoding.h"

namespace kavrin_desktop::screens::editor {

namespace text_format = kavrin_core::document::text;

namespace {

using kavrin_desktop::editor::draw::note_last_item;

void strong_label(std::string_view text) {
    theme::FontScope font(theme::strong_font(theme::kBody));
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
}

void menu_contents(const context::AppCtx& ctx, std::optional<Encoding>& reopen, Encoding& save_encoding, bool& bom) {
    // The menu reads at body size, whatever the status bar around its button uses.
    theme::FontScope font(theme::font(theme::Family::Proportional, theme::kBody));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(6.0f, 3.0f));
    strong_label(ctx.i18n.t("editor.reopen_with"));
    ImGui::PushID("reopen");
    for (const Encoding encoding : offered_encodings()) {
        const std::string name = text_format::encoding_label(encoding);
        if (ImGui::Selectable(name.c_str(), false)) reopen = encoding;
        note_last_item();
    }
    ImGui::PopID();
    ImGui::Separator();
    strong_label(ctx.i18n.t("editor.save_with"));
    ImGui::PushID("save");
    for (const Encoding encoding : offered_encodings()) {
        const std::string name = text_format::encoding_label(encoding);
        if (ImGui::Selectable(name.c_str(), encoding == save_encoding)) {
            save_encoding = encoding;
            bom = false;
        }
        note_last_item();
    }
    ImGui::PopID();
    const std::string bom_label(ctx.i18n.t("editor.bom"));
    // Outlined: the box's fill is the menu's own white.
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
    ImGui::Checkbox(bom_label.c_str(), &bom);
    note_last_item();
    ImGui::PopStyleVar(2);
}

}  // namespace

std::span<const Encoding> offered_encodings() {
    static const std::array<Encoding, 10> list = [] {
        constexpr std::array<std::string_view, 10> kNames{"UTF-8",        "UTF-16LE", "UTF-16BE",     "windows-1251",
                                                          "KOI8-R",       "IBM866",   "windows-1252", "ISO-8859-5",
                                                          "KOI8-U",       "windows-1254"};
        std::array<Encoding, 10> out{};
        for (std::size_t i = 0; i < kNames.size(); ++i)
            out[i] = text_format::encoding_for_label(kNames[i]).value_or(Encoding::utf8());
        return out;
    }();
    return list;
}

void encoding_menu(text::Context&, context::AppCtx& ctx, std::string_view button_text, std::optional<Encoding>& reopen,
                   Encoding& save_encoding, bool& bom) {
    const std::string label = std::string(button_text) + "###encoding";
    // Inside an open menu it opens sideways, as a submenu.
    if ((ImGui::GetCurrentWindow()->Flags & (ImGuiWindowFlags_Popup | ImGuiWindowFlags_ChildMenu)) != 0) {
        const bool open = ImGui::BeginMenu(label.c_str());
        note_last_item();
        if (open) {
            menu_contents(ctx, reopen, save_encoding, bom);
            ImGui::EndMenu();
        }
        return;
    }
    const bool clicked = ImGui::Button(label.c_str());
    note_last_item();
    const ImVec2 above = ImGui::GetItemRectMin();
    if (clicked) ImGui::OpenPopup("##encoding-menu");
    // The status bar is at the bottom: the menu opens upwards from the button.
    ImGui::SetNextWindowPos(above, ImGuiCond_Appearing, ImVec2(0.0f, 1.0f));
    if (ImGui::BeginPopup("##encoding-menu")) {
        menu_contents(ctx, reopen, save_encoding, bom);
        ImGui::EndPopup();
    }
}

void EditorScreen::reopen_with(Encoding encoding) {
    PlainEditor* plain = body.plain();
    // A running conversion is about to write into this text.
    if (!plain || plain->locked) return;
    text_format::Decoded decoded = text_format::decode_with(plain->file_bytes, encoding);
    plain->text = std::move(decoded.text);
    plain->format = decoded.format();
    plain->dirty = false;
    ++plain->revision;
    // Nothing worked out for the old text may be used again: search hits, the
    // line index, the counts, and the edit widget's caret and undo steps.
    plain->hits.clear();
    plain->searched.reset();
    plain->current = 0;
    plain->reveal.reset();
    plain->stats_cache.reset();
    plain->lines = plain->large ? kavrin_desktop::editor::plain::line_index(plain->text.flat())
                                : std::vector<std::pair<std::size_t, std::size_t>>{};
    plain->forget_history();
}

}  // namespace kavrin_desktop::screens::editor
