/*
 * Draws the ribbon's colour controls and turns clicks on them into text colour or highlight
 * commands. The main half of the split button applies the remembered colour again, while its arrow
 * opens a menu with a clearing entry and a grid of swatches. The grid only reports which colour
 * was clicked; the split button then stores it in the `Ribbon`, where it outlives the frame, and
 * pushes the command into the bar.
 */
#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/editor/ribbon.h"
#include "app/editor/ribbon_draw.h"
#include "app/theme.h"
#include "app/widgets/widgets.h"

namespace kavrin_desktop::editor::ribbon {

namespace {

using doc::edit::StyleChange;

// An empty `rgb` makes a command that takes the colour away: no highlight, or the automatic text
// colour.
Command colour_command(bool highlight, std::optional<doc::Rgb> rgb) {
    if (highlight) return Command::Style{StyleChange::Highlight{rgb}};
    return Command::Style{StyleChange::Color{rgb}};
}

ImU32 opaque(doc::Rgb c) { return IM_COL32(c.red, c.green, c.blue, 255); }

}  // namespace

std::string hex(doc::Rgb c) { return fmt::format("#{:02X}{:02X}{:02X}", c.red, c.green, c.blue); }

text::Response swatch(doc::Rgb colour, bool selected) {
    // The colour itself is the id, (192, 0, 0) giving 12582912, since all swatches share one
    // widget name. Equal colours within one palette would therefore clash.
    ImGui::PushID(static_cast<int>(colour.red << 16 | colour.green << 8 | colour.blue));
    const text::Response r = draw::hit("##swatch", ImVec2(20.0f, 20.0f));
    ImGui::PopID();
    const ImVec2 min = r.rect.Min;
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 a(min.x + 1.0f, min.y + 1.0f), b(min.x + 19.0f, min.y + 19.0f);
    list->AddRectFilled(a, b, opaque(colour), 3.0f);
    if (selected || r.hovered) {
        list->AddRect(ImVec2(a.x + 1.0f, a.y + 1.0f), ImVec2(b.x - 1.0f, b.y - 1.0f), accent(), 3.0f, 0, 2.0f);
    } else {
        list->AddRect(ImVec2(a.x + 0.5f, a.y + 0.5f), ImVec2(b.x - 0.5f, b.y - 0.5f), draw::u32(theme::outline()), 3.0f);
    }
    if (r.hovered) widgets::tooltip(hex(colour));
    return r;
}

std::optional<doc::Rgb> palette(std::span<const doc::Rgb> colours, std::optional<doc::Rgb> current) {
    std::optional<doc::Rgb> picked;
    ImGui::PushID("palette");
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(2.0f, 2.0f));
    for (std::size_t i = 0; i < colours.size(); ++i) {
        // Cells 0, 5, 10 and so on begin a new row, so the 20 text colours fill four rows.
        if (i % 5 != 0) ImGui::SameLine();
        if (swatch(colours[i], current && *current == colours[i]).clicked) picked = colours[i];
    }
    ImGui::PopStyleVar();
    ImGui::PopID();
    return picked;
}

void Ribbon::color_split(Bar& bar, bool highlight, std::optional<doc::Rgb> current) {
    const std::string label = bar.t(highlight ? "editor.highlight" : "editor.text_color");
    // A reference, so that a pick in the menu changes the member; `current` only marks the
    // matching cell.
    doc::Rgb& remembered = highlight ? last_highlight : last_text_color;
    const text::Response main = tool(highlight ? kHighlighter : kTextColor, label, false, ImVec2(30.0f, 30.0f), 17.0f);
    const float cx = main.rect.GetCenter().x;
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(cx - 8.0f, main.rect.Max.y - 5.75f),
                                              ImVec2(cx + 8.0f, main.rect.Max.y - 2.25f), opaque(remembered), 1.0f);
    if (main.clicked) bar.push(colour_command(highlight, remembered));
    ImGui::SameLine(0.0f, 0.0f);
    const text::Response arrow = tool(kCaretDown, label, false, ImVec2(14.0f, 30.0f), 11.0f);
    toolkit_menu(arrow, [&](bool& close) {
        const std::string clear =
            fmt::format("{}  {}##clear", kProhibit, bar.i18n.t(highlight ? "editor.no_color" : "editor.color_automatic"));
        // Clearing leaves `remembered` as it was, so the main half still offers the last picked
        // colour.
        if (ImGui::Button(clear.c_str())) bar.push(colour_command(highlight, std::nullopt));
        draw::note_last_item();
        if (const auto picked = palette(highlight ? std::span<const doc::Rgb>(HIGHLIGHT_PALETTE)
                                                  : std::span<const doc::Rgb>(TEXT_PALETTE),
                                        current)) {
            remembered = *picked;
            bar.push(colour_command(highlight, *picked));
            close = true;
        }
    });
}

}  // namespace kavrin_desktop::editor::ribbon
