// The editor's status bar: the file, its state and encoding, the counts, the
// page, the spelling language, and for a rich body the zoom and view controls.
#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/context.h"
#include "app/editor/ribbon_draw.h"
#include "app/files.h"
#include "app/icons.h"
#include "app/screens/editor/chrome.h"
#include "app/screens/editor/screen.h"
#include "app/text/context.h"
#include "app/theme.h"
#include "app/widgets/widgets.h"
#include "core/document/text/encode.h"

namespace kavrin_desktop::screens::editor {

namespace text_format = kavrin_core::document::text;

namespace {

constexpr float kZoomButton = 22.0f;
constexpr float kZoomGlyph = 14.0f;
constexpr float kSliderWidth = 110.0f;
constexpr float kPercentWidth = 44.0f;
// Index given to ribbon.tab when the spelling language button is clicked; it has to follow the
// order of the ribbon's tabs.
constexpr std::uint8_t kReviewTab = 3;
// The rich body's `fit` values.
constexpr std::uint8_t kFitFixed = 0;
// Counts as the multi-page view only while web_view is off; both the columns and the page button
// write kFitFixed to leave it.
constexpr std::uint8_t kFitMultiPage = 2;

bool zoom_tool(std::string_view glyph, std::string_view tooltip, bool selected) {
    return probed_tool(glyph, tooltip, selected, kZoomButton, kZoomGlyph);
}

// A label, reported to a watching test under the id of its text.
void label(std::string_view text, std::optional<ImVec4> colour = std::nullopt) {
    // Push and pop test the same optional, so the style stack stays balanced whether or not a
    // colour is given.
    if (colour) ImGui::PushStyleColor(ImGuiCol_Text, *colour);
    // The end pointer is passed because a string_view need not end in a null byte.
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    if (colour) ImGui::PopStyleColor();
    // The rectangle is that of the last item, so this has to follow the text directly. The id
    // hashes the text within the current ID stack, so two equal labels in one scope report the
    // same id.
    text::Context::current().note_item(ImGui::GetID(text.data(), text.data() + text.size()),
                                       ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
}

// Lf leaves the switch for the final return, which also serves a value outside the enum.
std::string_view newline_name(text_format::Newline newline) {
    switch (newline) {
        case text_format::Newline::CrLf: return "CRLF";
        case text_format::Newline::Cr: return "CR";
        case text_format::Newline::Lf: break;
    }
    return "LF";
}

// Searches the centre's list for the code; a language missing from it is shown by its bare code.
std::string spell_language_name(const spell::SpellCenter& center, const std::string& code) {
    for (const spell::SpellLanguage& language : center.languages())
        if (language.code == code) return language.name;
    return code;
}

}  // namespace

// Rounds to whole percent: 1.0 gives "100%" and 0.333 gives "33%".
std::string zoom_percent(float zoom) { return fmt::format("{:.0f}%", static_cast<double>(zoom) * 100.0); }

std::string encoding_button_text(const text_format::TextFormat& format) {
    return fmt::format("{} \u00B7 {}", text_format::label(format), newline_name(format.newline));
}

// Draws a square button. The note refers to the item drawn last, so nothing may be drawn between
// the two calls.
bool probed_tool(std::string_view glyph, std::string_view tooltip, bool selected, float size, float glyph_size) {
    const bool clicked = widgets::sized_tool_button(glyph, tooltip, selected, size, size, glyph_size).clicked;
    kavrin_desktop::editor::draw::note_last_item();
    return clicked;
}

// `size` is a minimum for each axis: a width of 0 lets the label and its padding decide, so a
// longer translation widens the button and is not cut off.
bool hover_framed_button(const std::string& label, ImVec2 size, std::string_view tooltip) {
    const ImGuiStyle& style = ImGui::GetStyle();
    // The last argument leaves out everything from "##" on, so an id suffix such as "###counts"
    // adds no width.
    const ImVec2 text = ImGui::CalcTextSize(label.c_str(), nullptr, true);
    const ImVec2 sized(std::max(size.x, text.x + style.FramePadding.x * 2),
                       std::max(size.y, text.y + style.FramePadding.y * 2));
    // Only the resting colour is cleared; the hovered and active colours stay, which is what makes
    // the frame appear under the pointer.
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    const bool clicked = ImGui::Button(label.c_str(), sized);
    ImGui::PopStyleColor();
    kavrin_desktop::editor::draw::note_last_item();
    if (ImGui::IsItemHovered() && !tooltip.empty()) widgets::tooltip(tooltip);
    return clicked;
}

// Places one item to the left of the previous one. With x_ at 1000, a 22 px item and 8 px spacing,
// the item starts at 978, left_ becomes 978 and the next item ends at 970. left_ thus leaves out
// the trailing gap.
void Leftwards::next(ImVec2 size) {
    x_ -= size.x;
    ImGui::SetCursorScreenPos(ImVec2(x_, top_ + std::floor((row_height_ - size.y) / 2)));
    left_ = x_;
    x_ -= spacing_;
}

// Draws the row from the left, then covers it with one full-width item. The result is whatever
// encoding_menu left in `reopen`, and acting on it is up to the caller; it is empty without a body
// and for a rich one.
std::optional<Encoding> EditorScreen::status_bar(text::Context& ui, context::AppCtx& ctx) {
    EditorBody* shown = body.editor();
    if (!shown) return std::nullopt;
    std::optional<Encoding> reopen;
    bool counts_clicked = false;
    // Taken before the small font and the new padding are pushed, so the bar keeps the height of
    // an ordinary frame.
    const float height = ImGui::GetFrameHeight();
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float right = start.x + ImGui::GetContentRegionAvail().x;
    const ImVec4 normal = theme::text_normal();
    {
        theme::FontScope font(theme::font(theme::Family::Proportional, theme::kSmall));
        // Pads the small font up to that height: a 30 px bar with a 14 px font gets 8 px above and
        // below.
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(8.0f, (height - ImGui::GetFontSize()) / 2));
        ImGui::PushStyleColor(ImGuiCol_Text, theme::text_weak());
        ImGui::AlignTextToFramePadding();
        label(widgets::glyph_label(icons::kFile, path ? files::file_name(*path) : std::string()));
        if (shown->is_dirty()) {
            ImGui::SameLine();
            label(ctx.i18n.t("editor.edited"), theme::accent());
        }
        if (origin && origin->is<Origin::Imported>()) {
            ImGui::SameLine();
            label(ctx.i18n.t("editor.imported"));
            if (ImGui::IsItemHovered()) widgets::tooltip(ctx.i18n.t("editor.imported_hint"));
        }
        PlainEditor* plain = body.plain();
        if (plain) {
            ImGui::SameLine();
            // The bar's text is weak by default; this restores the normal colour for the encoding
            // button alone.
            ImGui::PushStyleColor(ImGuiCol_Text, normal);
            encoding_menu(ui, ctx, encoding_button_text(plain->format), reopen, plain->format.encoding,
                          plain->format.bom);
            ImGui::PopStyleColor();
        }
        if (shown->read_only()) {
            ImGui::SameLine();
            label(widgets::glyph_label(icons::kLock, ctx.i18n.t("editor.read_only")));
        }
        const kavrin_desktop::editor::Stats stats = shown->stats();
        const std::string counts = ctx.i18n.tf(
            "editor.stats", {{"words", std::to_string(stats.words)}, {"chars", std::to_string(stats.characters)}});
        if (plain) {
            ImGui::SameLine();
            const float width = ImGui::CalcTextSize(counts.c_str()).x;
            // Right-aligns the counts but never moves them back over the items before them: with
            // `right` at 800 and a width of 120 they start at 680, or at 700 if the cursor is
            // already there.
            ImGui::SetCursorScreenPos(ImVec2(std::max(right - width, ImGui::GetCursorScreenPos().x),
                                             ImGui::GetCursorScreenPos().y));
            label(counts);
        } else if (RichEditor* rich = body.rich()) {
            const auto caret = rich->caret();
            ImGui::SameLine();
            label(ctx.i18n.tf("editor.page_of", {{"current", std::to_string(caret.page)},
                                                 {"total", std::to_string(caret.page_count)}}));
            ImGui::SameLine();
            // Text before "###" is not part of the id, so the button stays the same item while the
            // counts change. The click is only recorded here and carried out after the row is
            // finished.
            counts_clicked = hover_framed_button(counts + "###counts", ImVec2(0, height), ctx.i18n.t("editor.word_count"));
            if (const auto speller = ctx.spell.current()) {
                ImGui::SameLine();
                const std::string name = spell_language_name(ctx.spell, speller->code());
                if (hover_framed_button(widgets::glyph_label(icons::kSealCheck, name) + "###spell-language",
                                        ImVec2(0, height), ctx.i18n.t("editor.spell_language")))
                    ribbon.tab = kReviewTab;
            }
            // rich_zoom_status reads the cursor as the right end of its row, hence the jump to the
            // right edge.
            ImGui::SetCursorScreenPos(ImVec2(right, start.y));
            rich_zoom_status(ui, ctx, *rich);
        }
        ImGui::PopStyleColor();
        ImGui::PopStyleVar();
    }
    // The items above moved the cursor freely; going back and laying one Dummy over the row makes
    // the layout continue below it at a fixed height.
    ImGui::SetCursorScreenPos(start);
    ImGui::Dummy(ImVec2(right - start.x, height));
    // Runs once the font, colour and padding are restored, so the action does not inherit the
    // bar's style.
    if (counts_clicked) apply_ribbon({RibbonAction::WordCount{}}, ctx);
    return reopen;
}

// Expects the cursor at the top right corner of the space it may use and leaves it at the left
// edge of its leftmost control.
void rich_zoom_status(text::Context&, context::AppCtx& ctx, RichEditor& body) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float height = ImGui::GetFrameHeight();
    Leftwards row(at.x, at.y, height, ImGui::GetStyle().ItemSpacing.x);
    // Drawn from the right; each control sees what the ones before it changed in this frame.
    const bool multi_at_start = !body.web_view && body.fit == kFitMultiPage;

    const std::string percent = zoom_percent(body.zoom());
    // The same size goes to row.next and to the button; if they differed, the button would overlap
    // its neighbour or leave a gap.
    const ImVec2 percent_size(
        std::max(kPercentWidth, ImGui::CalcTextSize(percent.c_str()).x + ImGui::GetStyle().FramePadding.x * 2), height);
    row.next(percent_size);
    if (hover_framed_button(percent + "###zoom-percent", percent_size, ctx.i18n.t("viewer.zoom_reset")))
        body.set_zoom(1.0f);

    row.next(ImVec2(kZoomButton, kZoomButton));
    if (zoom_tool(icons::kPlus, ctx.i18n.t("viewer.zoom_in"), false)) body.set_zoom(body.zoom() * kZoomStep);

    row.next(ImVec2(kSliderWidth, height));
    ImGui::SetNextItemWidth(kSliderWidth);
    // The slider edits a copy, so the body changes through set_zoom and only in a frame in which
    // the slider moved. AlwaysClamp also holds typed values within the limits.
    float zoom = body.zoom();
    const bool slid = ImGui::SliderFloat("##zoom-slider", &zoom, kavrin_desktop::editor::kMinZoom,
                                         kavrin_desktop::editor::kMaxZoom, "", ImGuiSliderFlags_AlwaysClamp);
    kavrin_desktop::editor::draw::note_last_item();
    if (slid) body.set_zoom(zoom);

    row.next(ImVec2(kZoomButton, kZoomButton));
    if (zoom_tool(icons::kMinus, ctx.i18n.t("viewer.zoom_out"), false)) body.set_zoom(body.zoom() / kZoomStep);

    row.next(ImVec2(kDividerWidth, kDividerHeight));
    divider_line();

    row.next(ImVec2(kZoomButton, kZoomButton));
    // Evaluated after the zoom controls, unlike multi_at_start, so it shows the fit as they left
    // it.
    const bool multi = !body.web_view && body.fit == kFitMultiPage;
    if (zoom_tool(icons::kColumns, ctx.i18n.t("editor.zoom_multi_page"), multi)) {
        body.web_view = false;
        // From the web view `multi` is false, so a click there leaves that view and selects
        // multi-page whatever the fit was.
        body.fit = multi ? kFitFixed : kFitMultiPage;
    }

    row.next(ImVec2(kZoomButton, kZoomButton));
    // Only switches the web view on; the page and columns buttons switch it off.
    if (zoom_tool(icons::kBrowser, ctx.i18n.t("editor.view_web"), body.web_view)) body.web_view = true;

    row.next(ImVec2(kZoomButton, kZoomButton));
    if (zoom_tool(icons::kFile, ctx.i18n.t("editor.view_page"), !multi_at_start && !body.web_view)) {
        body.web_view = false;
        // A fit other than multi-page is kept when returning to the page view.
        if (multi_at_start) body.fit = kFitFixed;
    }
    ImGui::SetCursorScreenPos(ImVec2(row.left(), at.y));
}

}  // namespace kavrin_desktop::screens::editor
