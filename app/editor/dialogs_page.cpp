/*
 * Edits paper, orientation, margins and header and footer distances beside a small picture of the
 * resulting page. PageSetupDialog::make converts points to centimetres and keeps the original
 * setup. The ui method changes the dialog's fields, and setup turns them back into points, both
 * for the picture on each frame and for commands, which compares the result with the original and
 * emits only what differs. One table of margin presets serves matching, apply and the choices in
 * ui.
 */
#include <cmath>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/editor/dialogs.h"
#include "app/editor/ribbon_draw.h"
#include "app/text/format.h"
#include "app/theme.h"
#include "app/widgets/widgets.h"

namespace kavrin_desktop::editor::dialogs {

namespace {

// Rows stand in the order of MarginPreset, because values indexes them by the enum's number. Each
// row holds the same margins twice, such as 1.27 cm and 36 pt, so a change to one must be made to
// the other.
constexpr std::array<PresetValues, 5> kPresets{{
    {"editor.margins_normal", 2.54f, 2.54f, 2.54f, 72.0f, 72.0f, 72.0f},
    {"editor.margins_narrow", 1.27f, 1.27f, 1.27f, 36.0f, 36.0f, 36.0f},
    {"editor.margins_moderate", 2.54f, 1.91f, 1.91f, 72.0f, 54.141735f, 54.141735f},
    {"editor.margins_wide", 2.54f, 5.08f, 5.08f, 72.0f, 144.0f, 144.0f},
    {"editor.margins_official", 2.0f, 3.0f, 1.5f, 56.692917f, 85.039375f, 42.519688f},
}};

constexpr std::array<std::pair<page::Paper, const char*>, 4> kPapers{
    {{page::Paper::A4, "A4"}, {page::Paper::Letter, "Letter"}, {page::Paper::A5, "A5"}, {page::Paper::Legal, "Legal"}}};

const char* paper_name(page::Paper paper) {
    for (const auto& [p, name] : kPapers)
        if (p == paper) return name;
    return "";
}

// A selectable of its text's width that reports whether it was clicked.
bool choice(std::string_view label, const char* id, bool selected) {
    // What follows "##" counts towards the widget's id but is not shown, so the width below is
    // measured from the label alone.
    const std::string text = std::string(label) + "##" + id;
    // A selectable in a popup closes it on a click by default, which here would close the dialog.
    // The explicit width lets several choices share a line.
    const bool clicked = ImGui::Selectable(text.c_str(), selected, ImGuiSelectableFlags_DontClosePopups,
                                           ImVec2(ImGui::CalcTextSize(label.data(), label.data() + label.size()).x, 0));
    draw::note_last_item();
    return clicked;
}

}  // namespace

const PresetValues& values(MarginPreset preset) { return kPresets[static_cast<std::size_t>(preset)]; }

// Compares in centimetres, so slightly rounded points still match: 54.1 pt is about 1.9085 cm,
// within 0.01 of 1.91. A NaN margin fails every comparison and matches no preset.
std::optional<MarginPreset> matching(const page::Margins& m) {
    const float top = pt_to_cm(m.top), right = pt_to_cm(m.right), bottom = pt_to_cm(m.bottom), left = pt_to_cm(m.left);
    for (MarginPreset p : kMarginPresets) {
        const PresetValues& v = values(p);
        if (std::fabs(v.top_bottom_cm - top) < 0.01f && std::fabs(v.right_cm - right) < 0.01f &&
            std::fabs(v.top_bottom_cm - bottom) < 0.01f && std::fabs(v.left_cm - left) < 0.01f)
            return p;
    }
    return std::nullopt;
}

page::Margins apply(MarginPreset preset, const page::Margins& margins) {
    // Takes the point values from the table rather than converting the centimetres.
    const PresetValues& v = values(preset);
    page::Margins out = margins;
    out.top = out.bottom = v.top_bottom_pt;
    out.right = v.right_pt;
    out.left = v.left_pt;
    return out;
}

PageSetupDialog PageSetupDialog::make(const page::PageSetup& setup, bool different_first) {
    PageSetupDialog d;
    d.initial_setup = setup;
    const page::Margins& m = setup.margins;
    d.margins_cm = {pt_to_cm(m.top), pt_to_cm(m.right), pt_to_cm(m.bottom), pt_to_cm(m.left)};
    d.header_footer_cm = {pt_to_cm(m.header), pt_to_cm(m.footer)};
    d.paper = setup.paper();
    // A square page counts as portrait. PageSetupDialog::setup repeats this test to see whether
    // the orientation changed, so the two must agree.
    d.landscape = setup.width > setup.height;
    d.different_first = d.initial_different_first = different_first;
    return d;
}

page::PageSetup PageSetupDialog::setup() const {
    page::PageSetup s;
    if (paper) {
        const page::PaperSides sides = page::sides(*paper);
        s.width = landscape ? sides.long_side : sides.short_side;
        s.height = landscape ? sides.short_side : sides.long_side;
    } else {
        const float w = initial_setup.width, h = initial_setup.height;
        // A size without a known paper keeps its own sides and swaps them only when the
        // orientation was changed: 400 x 600 with landscape chosen becomes 600 x 400.
        const bool same = (w > h) == landscape;
        s.width = same ? w : h;
        s.height = same ? h : w;
    }
    s.margins.top = cm_to_pt(margins_cm[0]);
    s.margins.right = cm_to_pt(margins_cm[1]);
    s.margins.bottom = cm_to_pt(margins_cm[2]);
    s.margins.left = cm_to_pt(margins_cm[3]);
    s.margins.header = cm_to_pt(header_footer_cm[0]);
    s.margins.footer = cm_to_pt(header_footer_cm[1]);
    return s;
}

Commands PageSetupDialog::commands() const {
    Commands out;
    const page::PageSetup s = setup();
    const page::PageSetup& i = initial_setup;
    // Exact comparison on purpose: a NaN in the file counts as changed.
    const bool same = s.width == i.width && s.height == i.height && s.margins.top == i.margins.top &&
                      s.margins.right == i.margins.right && s.margins.bottom == i.margins.bottom &&
                      s.margins.left == i.margins.left && s.margins.header == i.margins.header &&
                      s.margins.footer == i.margins.footer;
    // The command carries the whole setup, so one changed margin sends all eight values.
    if (!same) out.emplace_back(Command::PageSetup{s});
    if (different_first != initial_different_first) out.emplace_back(Command::DifferentFirstPage{different_first});
    return out;
}

void page_preview(const page::PageSetup& setup) {
    const ImVec2 min = ImGui::GetCursorScreenPos();
    // The space is claimed before any check, so the layout stays the same when nothing is drawn.
    ImGui::Dummy(ImVec2(96.0f, 128.0f));
    const float w = setup.width, h = setup.height;
    // Written as a negation so that NaN is turned away too; the scale below divides by both sides.
    if (!(w > 0.0f && h > 0.0f && std::isfinite(w) && std::isfinite(h))) return;
    // The smaller ratio makes the page fit both ways. An 800 x 600 page gives min(0.12, 0.213) =
    // 0.12, so it is drawn 96 x 72 and centred with 28 px above it.
    const float s = std::min(96.0f / w, 128.0f / h);
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 page_min(min.x + (96.0f - w * s) / 2, min.y + (128.0f - h * s) / 2);
    const ImVec2 page_max(page_min.x + w * s, page_min.y + h * s);
    list->AddRectFilled(page_min, page_max, IM_COL32(255, 255, 255, 255));
    // The border lies one pixel outside the page and leaves the white area whole.
    list->AddRect(ImVec2(page_min.x - 1, page_min.y - 1), ImVec2(page_max.x + 1, page_max.y + 1),
                  draw::u32(theme::outline()));
    const page::Margins& m = setup.margins;
    const float left = page_min.x + m.left * s, right = page_max.x - m.right * s;
    const float top = page_min.y + m.top * s, bottom = page_max.y - m.bottom * s;
    // Margins that meet or cross leave no text area, so the page stays blank inside its border.
    if (!(left < right) || !(top < bottom)) return;
    const ImVec4 weak = theme::text_weak();
    // Takes a channel from 0 to 255; the added 0.5 rounds the half before the cast cuts it, so 201
    // gives 101.
    auto half = [](float c) { return static_cast<unsigned>(c * 0.5f + 0.5f); };
    // The weak colour premultiplied, each channel halved towards 1.
    const ImU32 line = text::premultiplied(half(weak.x * weak.w * 255), half(weak.y * weak.w * 255),
                                           half(weak.z * weak.w * 255), half(weak.w * 255));
    // Stands for lines of text. An area 20 px high gets lines at 5, 10 and 15, none on its lower
    // edge.
    for (float y = top + 5.0f; y < bottom; y += 5.0f) list->AddLine(ImVec2(left, y), ImVec2(right, y), line, 1.0f);
    const ImU32 outline = theme::is_dark() ? text::premultiplied(58, 94, 150, 153) : text::premultiplied(22, 59, 141, 153);
    list->AddRect(ImVec2(left + 0.5f, top + 0.5f), ImVec2(right - 0.5f, bottom - 0.5f), outline, 0.0f, 0, 1.0f);
}

Outcome PageSetupDialog::ui(const i18n::I18n& i18n) {
    title(i18n.t("editor.page_setup"));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(12.0f, 6.0f));
    ImGui::BeginGroup();
    if (ImGui::BeginTable("##paper_grid", 2)) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        text_line(i18n.t("editor.paper_size"));
        ImGui::TableNextColumn();
        const std::string shown = paper ? paper_name(*paper) : std::string(i18n.t("editor.paper_custom"));
        ImGui::SetNextItemWidth(140.0f);
        const bool combo = ImGui::BeginCombo("##paper", shown.c_str());
        // Noted before the list draws its entries, which would take over as the last item.
        draw::note_last_item();
        if (combo) {
            for (const auto& [p, name] : kPapers) {
                // An empty paper equals no entry, so a custom size highlights none. Picking a
                // paper leaves the orientation as it is.
                if (ImGui::Selectable(name, paper == p)) paper = p;
                draw::note_last_item();
            }
            ImGui::EndCombo();
        }
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        text_line(i18n.t("editor.orientation"));
        ImGui::TableNextColumn();
        if (choice(i18n.t("editor.portrait"), "portrait", !landscape)) landscape = false;
        ImGui::SameLine();
        if (choice(i18n.t("editor.landscape"), "landscape", landscape)) landscape = true;
        ImGui::EndTable();
    }
    ImGui::Dummy(ImVec2(0.0f, 0.0f));
    const float right_edge = ImGui::GetCursorScreenPos().x + 300.0f;
    for (std::size_t i = 0; i < kPresets.size(); ++i) {
        const PresetValues& v = kPresets[i];
        const std::string_view label = i18n.t(v.key);
        if (i > 0) {
            ImGui::SameLine();
            // SameLine has already put the cursor after the previous label, so this finds where
            // the next one would end. Past the 300 px edge, NewLine moves it to the row below.
            if (ImGui::GetCursorScreenPos().x + ImGui::CalcTextSize(label.data(), label.data() + label.size()).x >
                right_edge)
                ImGui::NewLine();
        }
        // Exact equality holds after a click, which copies these same floats into the fields.
        const bool selected = margins_cm[0] == v.top_bottom_cm && margins_cm[2] == v.top_bottom_cm &&
                              margins_cm[3] == v.left_cm && margins_cm[1] == v.right_cm;
        // The array runs top, right, bottom, left, unlike the table's columns. Header and footer
        // distances are left alone.
        if (choice(label, v.key, selected)) margins_cm = {v.top_bottom_cm, v.right_cm, v.top_bottom_cm, v.left_cm};
    }
    ImGui::EndGroup();
    ImGui::SameLine();
    // Built from the fields, so the picture shows a paper or preset picked in this frame. The
    // margin fields come later, and a drag there shows in the next one.
    page_preview(setup());
    ImGui::Dummy(ImVec2(0.0f, 0.0f));
    widgets::colored_text(theme::text_strong(), i18n.t("editor.margins"));
    const std::string_view unit = i18n.t("editor.unit_cm");
    if (ImGui::BeginTable("##margin_grid", 4)) {
        // Points into the dialog's own arrays, so the fields edit them in place. The indices
        // follow top, right, bottom, left: 2 is bottom and 3 is left.
        const std::array<std::tuple<const char*, float*, const char*, float*>, 3> rows{{
            {"editor.margin_top", &margins_cm[0], "editor.margin_bottom", &margins_cm[2]},
            {"editor.margin_left", &margins_cm[3], "editor.margin_right", &margins_cm[1]},
            {"editor.header_distance", &header_footer_cm[0], "editor.footer_distance", &header_footer_cm[1]},
        }};
        for (const auto& [k1, v1, k2, v2] : rows) {
            ImGui::TableNextRow();
            for (const auto& [k, v] : {std::pair{k1, v1}, std::pair{k2, v2}}) {
                ImGui::TableNextColumn();
                text_line(i18n.t(k));
                ImGui::TableNextColumn();
                ImGui::SetNextItemWidth(90.0f);
                // The translation key serves as the hidden id, which keeps it distinct for each
                // field and the same in every language.
                cm_value((std::string("##") + k).c_str(), *v, unit, 10.0f);
            }
        }
        ImGui::EndTable();
    }
    const std::string different = std::string(i18n.t("editor.different_first")) + "##different_first";
    ImGui::Checkbox(different.c_str(), &different_first);
    draw::note_last_item();
    // Popped ahead of the button row, so the tighter spacing covers only the fields.
    ImGui::PopStyleVar();
    ImGui::Dummy(ImVec2(0.0f, 6.0f));
    Outcome outcome = Outcome::pending();
    // Comes after all the fields, so a click on Apply takes in the edits of this frame.
    apply_row(i18n, outcome, [this] { return commands(); });
    return outcome;
}

}  // namespace kavrin_desktop::editor::dialogs
