// The Home tab: clipboard, font, paragraph and styles groups.
#include "app/editor/ribbon.h"

#include <imgui.h>

#include "app/editor/rich.h"
#include "core/document/metrics/metrics.h"

namespace kavrin_desktop::editor::ribbon {

namespace {

using doc::edit::StyleChange;

constexpr const char* kUndo = "\uE038";
constexpr const char* kRedo = "\uE036";
constexpr const char* kPainter = "\uE6F0";
constexpr const char* kEraser = "\uE21E";
// One glyph serves both font steps; the shrink button draws it at 13 px instead of 17.
constexpr const char* kFontStep = "\uE6EE";
constexpr const char* kBold = "\uE5BE";
constexpr const char* kItalic = "\uE5C0";
constexpr const char* kUnderline = "\uE5C4";
constexpr const char* kStrike = "\uE5C2";
constexpr const char* kSuperscript = "\uEC9A";
constexpr const char* kSubscript = "\uEC98";
constexpr const char* kBullets = "\uE2F2";
constexpr const char* kNumbering = "\uE2F6";
constexpr const char* kOutdent = "\uEA1C";
constexpr const char* kIndent = "\uEA1E";
constexpr const char* kPilcrow = "\uE960";

// One alignment button: its glyph, the translation key of its tooltip, and the alignment it both
// applies and lights up for.
struct AlignButton {
    const char* icon;
    const char* key;
    doc::Align align;
};
constexpr AlignButton kAligns[] = {{"\uE484", "editor.align_left", doc::Align::Left},
                                   {"\uE480", "editor.align_center", doc::Align::Center},
                                   {"\uE486", "editor.align_right", doc::Align::Right},
                                   {"\uE482", "editor.align_justify", doc::Align::Justify}};

// Each button sets its own disabled state, as `home` draws this group outside its own disabled
// block. Undo and redo depend only on their stacks, and the format painter stays usable in a
// document that cannot be edited, while clearing the formatting does not.
void clipboard(Bar& bar, const rich::RichEditor& editor) {
    row([&] {
        ImGui::BeginDisabled(editor.history.undo_stack.empty());
        bar.command(kUndo, "editor.undo", false, Command::Undo{});
        ImGui::EndDisabled();
        ImGui::SameLine();
        ImGui::BeginDisabled(editor.history.redo_stack.empty());
        bar.command(kRedo, "editor.redo", false, Command::Redo{});
        ImGui::EndDisabled();
    });
    row([&] {
        bar.command(kPainter, "editor.format_painter", editor.painter.has_value(), Command::FormatPainter{});
        ImGui::SameLine();
        ImGui::BeginDisabled(!editor.editable);
        bar.command(kEraser, "editor.clear_formatting", false, Command::Style{StyleChange::Clear{}});
        ImGui::EndDisabled();
    });
}

void paragraph_group(Bar& bar, const doc::ParagraphFormat& paragraph) {
    // A paragraph outside any list gives false for both. Clicking the lit kind pushes an empty
    // kind and so takes the list away; clicking the other one pushes that kind directly, so going
    // from numbers to bullets takes one click.
    const bool bulleted = paragraph.list && paragraph.list->kind == doc::ListKind::Bullet;
    const bool numbered = paragraph.list && paragraph.list->kind == doc::ListKind::Numbered;
    row([&] {
        // Only a click that would apply bullets has a key of its own.
        bar.command(kBullets, "editor.bullets", bulleted,
                    Command::List{bulleted ? std::nullopt : std::optional(doc::ListKind::Bullet)});
        ImGui::SameLine();
        const std::string numbering = bar.t("editor.numbering");
        // Drawn with `small` and pushed by hand, so the tooltip is the bare name with no shortcut
        // looked up.
        if (small(kNumbering, numbering, numbered).clicked)
            bar.push(Command::List{numbered ? std::nullopt : std::optional(doc::ListKind::Numbered)});
        ImGui::SameLine();
        const bool in_list = paragraph.list.has_value();
        // The same two buttons serve lists and plain paragraphs: inside a list a click moves the
        // item by one level, -1 or 1, and elsewhere it moves the paragraph's indent by one step.
        for (const auto& [icon, key, step] : {std::tuple{kOutdent, "editor.decrease_indent", std::int8_t{-1}},
                                              std::tuple{kIndent, "editor.increase_indent", std::int8_t{1}}}) {
            if (small(icon, bar.t(key), false).clicked) {
                if (in_list) bar.push(Command::ListLevel{step});
                else bar.push(Command::Indent{step});
            }
            // Runs after the second button too, which keeps the line spacing button on this row.
            ImGui::SameLine();
        }
        const text::Response spacing = small(kLineSpacing, bar.t("editor.line_spacing"), false);
        toolkit_menu(spacing, [&](bool&) { spacing_menu(bar, paragraph); });
    });
    row([&] {
        for (const AlignButton& a : kAligns) {
            // Compares the alignment worked out by `metrics::align` rather than a raw field of the
            // format, so the lit button follows what that function resolves for the paragraph.
            bar.command(a.icon, a.key, doc::metrics::align(paragraph) == a.align, Command::Align{a.align});
            ImGui::SameLine();
        }
        if (small(kPilcrow, bar.t("editor.paragraph_settings"), false).clicked)
            bar.push(RibbonAction::ParagraphSettings{});
    });
}

}  // namespace

// Reads the editor once at the top and hands the same values to all the groups, so the buttons of
// a frame agree with each other. Character buttons follow the style of the selection, while the
// paragraph and styles groups follow the format at the caret.
void Ribbon::home(Flow& flow, Bar& bar, const rich::RichEditor& editor) {
    const doc::RunStyle style = editor.selection_style();
    const doc::ParagraphFormat& paragraph = editor.caret_format;
    flow.group(bar.t("editor.group_clipboard"), [&] { clipboard(bar, editor); });

    // Opened only after the clipboard group, so that undo, redo and the painter keep their own
    // conditions. It covers the three groups below and must be matched by the `EndDisabled` at the
    // end.
    ImGui::BeginDisabled(!editor.editable);
    flow.group(bar.t("editor.group_font"), [&] {
        row([&] {
            family_picker(bar, style);
            ImGui::SameLine();
            size_picker(bar, style, paragraph);
            ImGui::SameLine();
            bar.command(kFontStep, "editor.grow_font", false, Command::FontStep{true});
            ImGui::SameLine();
            // Built by hand because `Bar::command` offers no choice of icon size. The same command
            // value is used to look up the shortcut for the tooltip and to push on a click, so the
            // two cannot drift apart.
            const Command shrink = Command::FontStep{false};
            const std::string tooltip = Bar::tip(bar.i18n, "editor.shrink_font", shortcuts::shortcut_for(shrink));
            if (tool(kFontStep, tooltip, false, ImVec2(30.0f, 30.0f), 13.0f).clicked) bar.push(shrink);
        });
        row([&] {
            bar.command(kBold, "editor.bold", style.bold, Command::Bold{});
            ImGui::SameLine();
            bar.command(kItalic, "editor.italic", style.italic, Command::Italic{});
            ImGui::SameLine();
            bar.command(kUnderline, "editor.underline", style.underline, Command::Underline{});
            ImGui::SameLine();
            bar.command(kStrike, "editor.strike", style.strike, Command::Strikethrough{});
            ImGui::SameLine();
            bar.command(kSuperscript, "editor.superscript", style.vertical == doc::VerticalAlign::Superscript,
                        Command::Style{StyleChange::Script{doc::VerticalAlign::Superscript}});
            ImGui::SameLine();
            bar.command(kSubscript, "editor.subscript", style.vertical == doc::VerticalAlign::Subscript,
                        Command::Style{StyleChange::Script{doc::VerticalAlign::Subscript}});
            ImGui::SameLine();
            // The selection's own colours only mark a cell in the two palettes; the main halves
            // apply the colours remembered in the `Ribbon`.
            color_split(bar, false, style.color);
            ImGui::SameLine();
            color_split(bar, true, style.highlight);
        });
    });
    flow.group(bar.t("editor.group_paragraph"), [&] { paragraph_group(bar, paragraph); });
    flow.group(bar.t("editor.group_styles"), [&] { styles(bar, paragraph.role); });
    ImGui::EndDisabled();
}

}  // namespace kavrin_desktop::editor::ribbon
