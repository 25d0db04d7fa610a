/*
 * Feeds the paragraph settings dialog. A paragraph format is unpacked into plain fields, with
 * indents in centimetres and spacing in points, and the fields are edited in place while the
 * dialog is drawn frame by frame. On the way out they are packed into four commands and compared
 * with a snapshot taken when the dialog was made, so only what differs is sent.
 */
#include <string>

#include <imgui.h>

#include "app/editor/dialogs.h"
#include "app/editor/ribbon_draw.h"

namespace kavrin_desktop::editor::dialogs {

namespace {

// A value from a file clamped into the field's range when first shown; no number gives the low end.
void clamp_field(float& v, float lo, float hi) {
    // Every comparison with NaN is false, so the negated test catches it where v < lo would let it
    // through.
    if (!(v >= lo)) v = lo;
    if (v > hi) v = hi;
}

bool drag(const char* id, float& v, float speed, float lo, float hi, const std::string& format) {
    // AlwaysClamp acts only while the user edits, so a stored value out of range is limited before
    // it is drawn: a spacing of 200 becomes 144.
    clamp_field(v, lo, hi);
    ImGui::SetNextItemWidth(120.0f);
    const bool changed = ImGui::DragFloat(id, &v, speed, lo, hi, format.c_str(), ImGuiSliderFlags_AlwaysClamp);
    draw::note_last_item();
    return changed;
}

}  // namespace

ParagraphDialog ParagraphDialog::make(const doc::ParagraphFormat& format) {
    ParagraphDialog d;
    // The snapshot below is built from the same fallbacks, so a value the format leaves unset
    // yields no command until the user changes it.
    d.line_spacing = format.line_spacing.value_or(1.15f);
    d.space_before = format.space_before.value_or(0.0f);
    d.space_after = format.space_after.value_or(0.0f);
    d.indent_left_cm = pt_to_cm(format.indent_left);
    d.indent_right_cm = pt_to_cm(format.indent_right);
    // The sign carries the kind: -18 pt becomes Hanging with a positive 0.635 cm in the field.
    // Zero keeps the default kind.
    const float x = format.first_line;
    if (x > 0.0f) {
        d.first_line = FirstLine::Indent;
        d.first_line_cm = pt_to_cm(x);
    } else if (x < 0.0f) {
        d.first_line = FirstLine::Hanging;
        d.first_line_cm = pt_to_cm(-x);
    }
    // Has to come after all fields are filled. It runs the same conversions as commands(), so
    // rounding between points and centimetres does not show up as a change.
    d.initial = d.current();
    return d;
}

std::array<Command, 4> ParagraphDialog::current() const {
    const float amount = cm_to_pt(first_line_cm);
    // Restores the sign that make() took off. With None the result is zero, whatever amount the
    // hidden field still holds.
    const float first = first_line == FirstLine::Indent ? amount : first_line == FirstLine::Hanging ? -amount : 0.0f;
    // The order matters, because commands() compares by position. The three indents travel in one
    // command, so changing one sends all three.
    return {Command::LineSpacing{line_spacing}, Command::SpaceBefore{space_before}, Command::SpaceAfter{space_after},
            Command::Indents{cm_to_pt(indent_left_cm), cm_to_pt(indent_right_cm), first}};
}

Commands ParagraphDialog::commands() const {
    Commands out;
    const std::array<Command, 4> now = current();
    for (std::size_t i = 0; i < now.size(); ++i)
        if (!(now[i] == initial[i])) out.push_back(now[i]);
    return out;
}

Outcome ParagraphDialog::ui(const i18n::I18n& i18n) {
    title(i18n.t("editor.paragraph_settings"));
    const std::string pt = drag_format("%g", i18n.t("editor.unit_pt"));
    const std::string_view cm = i18n.t("editor.unit_cm");
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(12.0f, 6.0f));
    if (ImGui::BeginTable("##paragraph_grid", 2)) {
        // Leaves the cursor in the second column, so the widget drawn next lands beside its label.
        auto label = [&](std::string_view key) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            text_line(i18n.t(key));
            ImGui::TableNextColumn();
        };
        label("editor.line_spacing");
        drag("##line_spacing", line_spacing, 0.05f, 0.5f, 5.0f, "%.2f");
        label("editor.space_before");
        drag("##space_before", space_before, 0.5f, 0.0f, 144.0f, pt);
        label("editor.space_after");
        drag("##space_after", space_after, 0.5f, 0.0f, 144.0f, pt);
        label("editor.indent_left");
        ImGui::SetNextItemWidth(120.0f);
        cm_value("##indent_left", indent_left_cm, cm, 15.0f);
        label("editor.indent_right");
        ImGui::SetNextItemWidth(120.0f);
        cm_value("##indent_right", indent_right_cm, cm, 15.0f);
        label("editor.first_line");
        constexpr std::array<std::pair<FirstLine, const char*>, 3> kinds{{{FirstLine::None, "editor.first_line_none"},
                                                                         {FirstLine::Indent, "editor.first_line_indent"},
                                                                         {FirstLine::Hanging, "editor.first_line_hanging"}}};
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            if (i > 0) ImGui::SameLine();
            const std::string_view text = i18n.t(kinds[i].second);
            // ImGui hides what follows "##" but hashes it into the id, so two kinds with the same
            // translated text stay distinct.
            const std::string id = std::string(text) + "##" + kinds[i].second;
            // An explicit width is needed because a Selectable of zero width fills the column and
            // leaves no room for the next kind on the line. The flag keeps a choice from closing
            // the popup around it.
            if (ImGui::Selectable(id.c_str(), first_line == kinds[i].first, ImGuiSelectableFlags_DontClosePopups,
                                  ImVec2(ImGui::CalcTextSize(text.data(), text.data() + text.size()).x, 0)))
                first_line = kinds[i].first;
            draw::note_last_item();
        }
        // Hiding the row does not reset the amount, so switching back from None shows it again.
        if (first_line != FirstLine::None) {
            label("editor.first_line_by");
            ImGui::SetNextItemWidth(120.0f);
            cm_value("##first_line_by", first_line_cm, cm, 15.0f);
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
    ImGui::Dummy(ImVec2(0.0f, 12.0f));
    Outcome outcome = Outcome::pending();
    apply_row(i18n, outcome, [this] { return commands(); });
    return outcome;
}

}  // namespace kavrin_desktop::editor::dialogs
