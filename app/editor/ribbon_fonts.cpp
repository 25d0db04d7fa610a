/*
 * Runs the font family and font size pickers, from loading the installed families to pushing the
 * chosen style. The family list is built on a background thread and published through an atomic
 * pointer that the picker reads anew each frame, showing a spinner until it is set. Sizes can be
 * typed or taken from a fixed list; typed text lives in the `Ribbon` while the box is active and
 * becomes a command only on Enter. Nothing here changes the document, as every choice goes into
 * the bar.
 */
#include <atomic>
#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>
#include <thread>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "app/editor/ribbon.h"
#include "app/editor/ribbon_draw.h"
#include "app/repaint.h"
#include "app/text/context.h"
#include "app/theme.h"
#include "app/widgets/widgets.h"
#include "core/document/metrics/metrics.h"
#include "core/fonts/catalog.h"

namespace kavrin_desktop::editor::ribbon {

namespace {

// For the sizes compared here, from 1 up, neighbouring floats lie at least this far apart, so a
// difference below it means the values are equal.
constexpr float kEpsilon = std::numeric_limits<float>::epsilon();

std::once_flag LOAD_FAMILIES;
// Filled once by the family-list thread and never freed, so the program may end while it runs.
std::atomic<const std::vector<std::string>*> FAMILIES{nullptr};

// Folds only A to Z. The bytes of other UTF-8 characters pass through unchanged, so those letters
// match in the search only in the case they were typed.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

const std::vector<std::string>* font_families() {
    std::call_once(LOAD_FAMILIES, [] {
        std::thread([] {
            auto* list = new std::vector<std::string>(kavrin_core::fonts::FontCatalog::shared().families());
            // The release store pairs with the acquire load below: a reader that sees the pointer
            // also sees the finished vector. The list must not be changed after this point, since
            // the interface thread reads it without a lock.
            FAMILIES.store(list, std::memory_order_release);
        }).detach();
    });
    return FAMILIES.load(std::memory_order_acquire);
}

std::optional<float> parse_size(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    std::string s(text);
    for (char& c : s)
        if (c == ',') c = '.';
    // Only a plain decimal number: no "inf", "nan" or hexadecimal forms.
    const std::size_t sign = !s.empty() && (s[0] == '+' || s[0] == '-') ? 1 : 0;
    // Refuses an empty text, a lone sign and a doubled one such as "+-5", which would otherwise
    // get past the skipped plus further down.
    if (sign == s.size() || !(std::isdigit(static_cast<unsigned char>(s[sign])) || s[sign] == '.')) return std::nullopt;
    for (char c : std::string_view(s).substr(sign))
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.' && c != 'e' && c != 'E' && c != '+' && c != '-')
            return std::nullopt;
    // from_chars takes a minus sign only.
    const std::size_t start = s[0] == '+' ? 1 : 0;
    float value = 0.0f;
    const char* first = s.data() + start;
    const char* last = s.data() + s.size();
    const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
    // The whole text has to be used up: "1.234,5" becomes "1.234.5", parsing stops at the second
    // point and there is no result. A number too large for a float fails through `ec`.
    if (ec != std::errc() || end != last) return std::nullopt;
    if (!std::isfinite(value) || !(value > 0.0f)) return std::nullopt;
    // Small and large values are pulled into range rather than refused: "0,5" gives 1 and "1e5"
    // gives 1638.
    return std::clamp(value, 1.0f, 1638.0f);
}

// Whole sizes lose their decimals, so 12 gives "12", while 10.5 keeps its one decimal.
std::string format_size(float size) {
    if (std::fabs(size - std::trunc(size)) < kEpsilon) return fmt::format("{:.0f}", std::trunc(size));
    return fmt::format("{:.1f}", size);
}

// Only sets `close`; ending the popup is left to the caller. The default entry comes before the
// loading check and the filter, so it can be chosen while the families load and whatever the
// search says.
void family_list(Bar& bar, std::string& search, bool focus_search, const std::optional<std::string>& current,
                 const std::vector<std::string>* families, bool& close) {
    // Focus goes to the next widget added, so this has to stay directly ahead of the search box.
    if (focus_search) ImGui::SetKeyboardFocusHere();
    ImGui::SetNextItemWidth(-FLT_MIN);
    const std::string hint(bar.i18n.t("common.search"));
    ImGui::InputTextWithHint("##family_search", hint.c_str(), &search);
    draw::note_last_item();
    const std::string def = bar.t("editor.font_default") + "##font_default";
    if (ImGui::Selectable(def.c_str(), !current, ImGuiSelectableFlags_DontClosePopups)) {
        bar.push(Command::Style{doc::edit::StyleChange::Font{std::nullopt}});
        close = true;
    }
    draw::note_last_item();
    ImGui::Dummy(ImVec2(0.0f, 2.0f));
    ImGui::Separator();
    ImGui::Dummy(ImVec2(0.0f, 2.0f));
    if (!families) {
        widgets::spinner(14.0f);
        ImGui::SameLine();
        widgets::colored_text(theme::text_weak(), bar.i18n.t("editor.fonts_loading"));
        // The loading thread only stores its pointer and wakes nobody, so the frames asked for
        // here are what notice the finished list and keep the spinner turning.
        repaint::request_after(std::chrono::milliseconds(150));
        return;
    }
    const std::string needle = lower(search);
    // Pointers into `families`, which spares copying the names every frame; the list has to
    // outlive this call.
    std::vector<const std::string*> shown;
    shown.reserve(families->size());
    for (const std::string& f : *families)
        if (needle.empty() || lower(f).find(needle) != std::string::npos) shown.push_back(&f);
    const float row = 24.0f;
    // The clipper places rows by this step without measuring them, so it must equal the row height
    // plus the item spacing. With a spacing of 4 it is 28: eleven rows take 308 px, and from
    // twelve on the list is held at 320 and scrolls.
    const float step = row + ImGui::GetStyle().ItemSpacing.y;
    const float height = std::min(320.0f, step * static_cast<float>(shown.size()));
    if (ImGui::BeginChild("##families", ImVec2(0.0f, height), false)) {
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(shown.size()), step);
        while (clipper.Step()) {
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                const std::string& name = *shown[static_cast<std::size_t>(i)];
                ImGui::PushID(i);
                if (ImGui::Selectable(name.c_str(), current && *current == name, ImGuiSelectableFlags_DontClosePopups,
                                      ImVec2(0.0f, row))) {
                    bar.push(Command::Style{doc::edit::StyleChange::Font{doc::Symbol(name)}});
                    close = true;
                }
                draw::note_last_item();
                ImGui::PopID();
            }
        }
    }
    // ImGui wants this call even when `BeginChild` returned false.
    ImGui::EndChild();
}

float family_picker_width(const i18n::I18n& i18n, bool compact) {
    return menu_button_width(widgets::in_every_language(i18n, "editor.font_default"), compact ? 112.0f : 150.0f);
}

void Ribbon::family_picker(Bar& bar, const doc::RunStyle& style) {
    const std::vector<std::string>* families = font_families();
    std::optional<std::string> current;
    // An empty font means the default family. A named one counts as missing only once the list has
    // loaded, so no name is shown in italics as missing during loading.
    if (style.font) current = std::string(style.font->view());
    const bool missing =
        current && families && std::find(families->begin(), families->end(), *current) == families->end();
    const std::string label = current ? *current : bar.t("editor.font_default");
    const float width = family_picker_width(bar.i18n, bar.compact);
    const text::Response r = menu_button("##font_family", label, width, missing);
    if (r.hovered) {
        // A family name too long for the button is shown whole here.
        const bool cut = menu_label(label, width, missing).size() != label.size();
        widgets::tooltip(missing ? bar.i18n.tf("editor.font_missing", {{"font", *current}})
                                 : cut ? label : std::string(bar.t("editor.font")));
    }

    popup_menu(
        r,
        [&] {
            bool close = false;
            // `r.clicked` holds only in the frame of the click, so the search box takes the focus
            // once on opening and not again while the popup stays open.
            family_list(bar, family_search, r.clicked, current, families, close);
            if (close) ImGui::CloseCurrentPopup();
        },
        240.0f);
}

void Ribbon::size_picker(Bar& bar, const doc::RunStyle& style, const doc::ParagraphFormat& paragraph) {
    const float current = kavrin_core::document::metrics::run_size(paragraph, style);
    // While the box is active the typed text is carried over from the last frame; otherwise the
    // box follows the size at the selection.
    std::string edited = size_text ? *size_text : format_size(current);
    ImGui::SetNextItemWidth(38.0f);
    // The padding makes the box 30 px high like the buttons beside it: a 16 px font gets 7 px
    // above and below.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(6.0f, (30.0f - ImGui::GetFontSize()) / 2));
    ImGui::InputText("##font_size", &edited);
    ImGui::PopStyleVar();
    draw::note_last_item();
    if (ImGui::IsItemHovered()) widgets::tooltip(bar.t("editor.font_size"));
    if (ImGui::IsItemActive()) size_text = edited;
    // Leaving the box drops the stored text, so the document's size shows again. Only Enter
    // applies it, and `edited` still holds the text for that; clicking elsewhere or typing
    // something `parse_size` refuses changes nothing.
    if (ImGui::IsItemDeactivated()) {
        size_text.reset();
        if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
            ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false))
            if (const auto size = parse_size(edited)) bar.push(Command::Style{doc::edit::StyleChange::Size{*size}});
    }
    ImGui::SameLine(0.0f, 0.0f);
    const text::Response arrow = tool(kCaretDown, bar.t("editor.font_size"), false, ImVec2(14.0f, 30.0f), 11.0f);
    // `close` goes unused because any click already closes this kind of menu.
    toolkit_menu(arrow, [&](bool&) {
        const float height = std::min(320.0f, (ImGui::GetFrameHeight() + ImGui::GetStyle().ItemSpacing.y) *
                                                  static_cast<float>(kFontSizes.size()));
        if (ImGui::BeginChild("##sizes", ImVec2(80.0f, height), false)) {
            for (const float s : kFontSizes) {
                const std::string label = format_size(s);
                if (ImGui::Selectable(label.c_str(), std::fabs(s - current) < kEpsilon,
                                      ImGuiSelectableFlags_DontClosePopups))
                    bar.push(Command::Style{doc::edit::StyleChange::Size{s}});
                draw::note_last_item();
            }
        }
        ImGui::EndChild();
    });
}

}  // namespace kavrin_desktop::editor::ribbon
