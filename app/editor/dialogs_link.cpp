/*
 * Edits the text and address of a link and turns them into an editing command. LinkDialog::make
 * fills the fields from the caret; on each frame ui draws them and then asks command for a result,
 * which passes the address through normalize_url. That one optional result both enables the insert
 * button and guards the Enter key, so an empty address is never applied.
 */
#include <imgui.h>
#include <imgui_stdlib.h>

#include "app/editor/dialogs.h"
#include "app/editor/ribbon_draw.h"
#include "app/editor/rich.h"
#include "app/widgets/widgets.h"

namespace kavrin_desktop::editor::dialogs {

namespace {

// Unicode White_Space, as UTF-8 lead sequences at either end of an address.
std::size_t space_at(std::string_view s, std::size_t at) {
    // Entries are one to three bytes long, and space_before relies on three as the limit.
    static constexpr std::string_view kSpaces[] = {
        "\t", "\n", "\v", "\f", "\r", " ", "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
        "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
        "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
    for (std::string_view sp : kSpaces)
        if (s.substr(at, sp.size()) == sp) return sp.size();
    return 0;
}

std::size_t space_before(std::string_view s, std::size_t end) {
    // A space must fill the bytes up to the end exactly. For a closing no-break space (C2 A0), n =
    // 1 sees only A0 and fails, then n = 2 matches. The test against end keeps the subtraction
    // from wrapping.
    for (std::size_t n = 1; n <= 3 && n <= end; ++n)
        if (space_at(s, end - n) == n) return n;
    return 0;
}

// Both helpers give 0 on an empty view, so a text of blanks alone ends as empty.
std::string_view trim(std::string_view s) {
    while (std::size_t n = space_at(s, 0)) s.remove_prefix(n);
    while (std::size_t n = space_before(s, s.size())) s.remove_suffix(n);
    return s;
}

}  // namespace

std::string normalize_url(std::string_view text) {
    const std::string_view t = trim(text);
    if (t.empty()) return {};
    if (t.find("://") != std::string_view::npos || t.starts_with("mailto:")) return std::string(t);
    // A slash rules out mail: "a@b" counts as mail, "b/@a" does not.
    if (t.find('@') != std::string_view::npos && t.find('/') == std::string_view::npos)
        return "mailto:" + std::string(t);
    return "https://" + std::string(t);
}

LinkDialog LinkDialog::make(const rich::CaretInfo& caret) {
    LinkDialog d;
    d.text = caret.selected;
    d.selected_text = caret.selected;
    if (caret.link) {
        d.url = std::string(caret.link->view());
        d.has_link = true;
    }
    return d;
}

std::optional<Command> LinkDialog::command() const {
    std::string address = normalize_url(url);
    if (address.empty()) return std::nullopt;
    // Text that still equals the selection is sent empty; edited text is sent as typed.
    std::string shown = !selected_text.empty() && text == selected_text ? std::string() : text;
    return Command::InsertLink{std::move(shown), std::move(address)};
}

Outcome LinkDialog::ui(const i18n::I18n& i18n) {
    title(i18n.t("editor.link_title"));
    text_line(i18n.t("editor.link_text"));
    ImGui::SetNextItemWidth(300.0f);
    ImGui::InputText("##link_text", &text);
    draw::note_last_item();
    text_line(i18n.t("editor.link_url"));
    // Asks for the focus on the first frame only, and ahead of the field because the call acts on
    // the next widget.
    if (std::exchange(focus_url, false)) ImGui::SetKeyboardFocusHere();
    ImGui::SetNextItemWidth(300.0f);
    ImGui::InputTextWithHint("##link_url", "https://", &url);
    draw::note_last_item();
    // IsItemDeactivated reads the last item, so this must follow the address field. The field also
    // deactivates on a click elsewhere, hence the test for Enter.
    const bool submit = ImGui::IsItemDeactivated() && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false);
    ImGui::Dummy(ImVec2(0.0f, 12.0f));

    Outcome outcome = Outcome::pending();
    std::optional<Command> cmd = command();
    const bool insert = widgets::primary_button(i18n.t("editor.insert"), cmd.has_value()).clicked;
    draw::note_last_item();
    if ((insert || submit) && cmd) outcome = Outcome::apply({std::move(*cmd)});
    if (has_link) {
        ImGui::SameLine();
        const std::string remove = std::string(i18n.t("editor.remove_link")) + "##remove_link";
        if (ImGui::Button(remove.c_str())) outcome = Outcome::apply({Command::RemoveLink{}});
        draw::note_last_item();
    }
    ImGui::SameLine();
    const std::string cancel = std::string(i18n.t("common.cancel")) + "##cancel";
    if (ImGui::Button(cancel.c_str())) outcome = Outcome::cancel();
    draw::note_last_item();
    return outcome;
}

}  // namespace kavrin_desktop::editor::dialogs
