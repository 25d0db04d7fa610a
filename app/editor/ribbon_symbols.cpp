// The Symbol menu: Uzbek and Karakalpak letters, the letters with the turned
// comma, common symbols, and the ones picked most recently.
#include <algorithm>
#include <cstring>
#include <span>
#include <string>

#include <imgui.h>

#include "app/editor/ribbon.h"
#include "app/editor/ribbon_draw.h"
#include "app/theme.h"

namespace kavrin_desktop::editor::ribbon {

namespace {

// The same number as the buttons in a row, so the recent symbols never take more than one line.
constexpr std::size_t kRecentLimit = 10;
constexpr std::size_t kPerRow = 10;

// The symbol itself serves as the id, as every button has the same inner name. A symbol that
// appears in two sections is kept apart by the section's own id.
text::Response symbol_button(const char* symbol) {
    ImGui::PushID(symbol);
    const text::Response r = draw::hit("##sym", ImVec2(kSymbolCell, 28.0f));
    ImGui::PopID();
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImU32 fill = ImGui::GetColorU32(r.hovered ? ImGuiCol_ButtonHovered : ImGuiCol_Button);
    list->AddRectFilled(r.rect.Min, r.rect.Max, fill, 4.0f);
    draw::paint_centred(list, r.rect.GetCenter(), symbol,
                        draw::format(text::kProportional, symbol_size(symbol), draw::u32(theme::text_normal())));
    return r;
}

}  // namespace

// Assumes that the width grows in step with the font size, and rounds down to half a point so the
// result never exceeds the room. With a room of 24 and a width of 30, 17 shrinks to 13.6 and is
// set at 13.5.
float symbol_size(std::string_view symbol) {
    constexpr float kSize = 17.0f;
    const float width = draw::size(symbol, draw::format(text::kProportional, kSize, 0)).x;
    const float room = kSymbolCell - 2 * kSymbolInset;
    // A word-like symbol ("soʻm") is set smaller to stay inside its cell.
    return width <= room ? kSize : std::floor(kSize * room / width * 2.0f) / 2.0f;
}

namespace {

// One titled grid of ten buttons a row; the entry clicked.
const char* section(const i18n::I18n& i18n, const char* key, std::span<const char* const> entries) {
    const text::TextFormat title = draw::format(text::kProportional, 11.0f, draw::u32(theme::text_weak()));
    const std::string_view label = i18n.t(key);
    const ImVec2 size = draw::size(label, title);
    draw::paint(ImGui::GetWindowDrawList(), ImGui::GetCursorScreenPos(), label, title);
    // Painting into the draw list does not move ImGui's cursor, so an empty item of the same size
    // reserves the space for the title.
    ImGui::Dummy(size);
    const char* picked = nullptr;
    ImGui::PushID(key);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(2.0f, 2.0f));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Entries 0, 10, 20 and so on begin a new row.
        if (i % kPerRow != 0) ImGui::SameLine();
        if (symbol_button(entries[i]).clicked) picked = entries[i];
    }
    ImGui::PopStyleVar();
    ImGui::PopID();
    return picked;
}

}  // namespace

// The list keeps the pointer, not a copy, so the text must outlive it. Comparing by content lets
// the same symbol from two tables count as one. Picking a known symbol moves it to the front; an
// eleventh different one pushes out the oldest.
void remember_symbol(std::vector<const char*>& recent, const char* pick) {
    std::erase_if(recent, [&](const char* s) { return std::strcmp(s, pick) == 0; });
    recent.insert(recent.begin(), pick);
    if (recent.size() > kRecentLimit) recent.resize(kRecentLimit);
}

const char* Ribbon::symbol_picker(const i18n::I18n& i18n) {
    // Recording a pick reorders the member list, so the grid is drawn from a copy and the member
    // changes only after all sections are done.
    const std::vector<const char*> recent = recent_symbols;  // as the frame began
    const char* pick = nullptr;
    // A section without a click returns null, which must not wipe out a pick made in an earlier
    // section.
    auto take = [&](const char* p) {
        if (p) pick = p;
    };
    // An empty list is skipped altogether, so no title stands over an empty grid.
    if (!recent.empty()) take(section(i18n, "editor.symbols_recent", recent));
    take(section(i18n, "editor.symbols_letters", SYMBOLS_LETTERS));
    take(section(i18n, "editor.symbols_digraphs", SYMBOLS_DIGRAPHS));
    take(section(i18n, "editor.symbols_common", SYMBOLS_COMMON));
    if (pick) remember_symbol(recent_symbols, pick);
    return pick;
}

void Ribbon::symbols_group(Bar& bar) {
    const text::Response button = bar.big_menu("\uEAB8", "editor.special_characters");
    // Picks leave the menu open for the next one.
    popup_menu(button, [&] {
        // The picker returns null on frames without a click, and then nothing is pushed. By this
        // point the pick has already been added to the recent symbols.
        if (const char* pick = symbol_picker(bar.i18n)) bar.push(Command::InsertText{std::string(pick)});
    });
}

}  // namespace kavrin_desktop::editor::ribbon
