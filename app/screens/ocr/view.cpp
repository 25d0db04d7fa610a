// The OCR screen's frame: the empty card, the division into toolbar, status bar,
// preview and text, the toolbar's menus, the start panel and the unsaved-changes dialog.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "app/files.h"
#include "app/icons.h"
#include "app/repaint.h"
#include "app/screens/ocr/screen.h"
#include "app/text/panels.h"
#include "app/theme.h"
#include "app/viewer/chrome.h"
#include "app/widgets/job_view.h"
#include "app/widgets/widgets.h"

namespace kavrin_desktop::screens::ocr {

namespace {

// Both panel heights below are worked out from this 34 by hand: 6 + 34 + 6 is the 46 of the status
// row, and another 6 above and below makes 58. Change all three together.
constexpr float kRowHeight = 34.0f;
constexpr std::array<files::FileKind, 2> kOpenKinds{files::FileKind::Pdf, files::FileKind::Image};
// Toolbar card (6 + 34 + 6) inside the top panel's margin of 6 above and below.
constexpr float kTopPanelHeight = 58.0f;
// The status row is as high as its cancel button, so the text does not move when a run starts.
constexpr float kBottomPanelHeight = 46.0f;

// The text comes back by value, so a `.c_str()` taken on the result is good only until the end of
// the statement that makes the call. The buttons and menu entries below rely on just that.
std::string icon_label(const char* glyph, std::string_view text) { return widgets::glyph_label(glyph, text); }

// The panels' fills: toolbar and status bar, and the desk behind the pages.
ImVec4 bar_fill() { return theme::page_background(theme::is_dark()); }
ImVec4 desk_fill() { return theme::is_dark() ? theme::rgb(14, 16, 20) : theme::rgb(238, 241, 245); }

// A child window filling `rect` on `fill`, with `padding` inside.
bool begin_panel(const char* name, const ImRect& rect, ImVec4 fill, ImVec2 padding,
                 ImGuiWindowFlags flags = ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse) {
    // Fill and padding are read when the child begins, so they are popped at once and do not leak
    // into what is drawn inside. A borderless child ignores the padding unless
    // AlwaysUseWindowPadding is set. The caller must call EndChild whatever this returns.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, fill);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, padding);
    const bool open = text::Panels::begin_region(name, rect, flags | ImGuiWindowFlags_AlwaysUseWindowPadding);
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
    return open;
}

void separator_line(ImVec2 a, ImVec2 b) {
    ImGui::GetWindowDrawList()->AddLine(a, b, ImGui::GetColorU32(theme::outline()), 1.0f);
}

// Items side by side in a row `height` high, each centred on the row's middle.
class Row {
public:
    Row(ImVec2 at, float height) : x_(at.x), y_(at.y), height_(height) {}
    // Puts the cursor for the next item, `h` high.
    void next(float h) {
        // The x comes from the last item ImGui saw, so anything drawn between two calls moves the
        // row on as well. The first item has no predecessor and starts at the row's own x. A
        // spinner 16 high in a row of 34 is put (34 - 16) / 2 = 9 below the top.
        if (started_) x_ = ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x;
        started_ = true;
        ImGui::SetCursorScreenPos(ImVec2(x_, std::round(y_ + (height_ - h) / 2)));
    }
    // With nothing drawn yet this is the start, so an empty group measures 0 wide instead of
    // picking up some earlier item.
    float right() const { return started_ ? ImGui::GetItemRectMax().x : x_; }
    void text(ImVec4 colour, std::string_view s) {
        next(ImGui::GetTextLineHeight());
        widgets::colored_text(colour, s);
    }
    void spinner(float size) {
        next(size);
        widgets::spinner(size);
    }

private:
    float x_;
    float y_;
    float height_;
    bool started_ = false;
};

// A group that ends at `right`: it starts where last frame's width puts it, and
// asks for another frame when that width changed.
class RightGroup {
public:
    // The width lives in the window's state storage under the ID made from `name`, so two groups
    // in one window need different names. On the first frame it is 0 and the group starts at
    // `right` itself.
    RightGroup(const char* name, float right, float y, float height)
        : width_(*ImGui::GetStateStorage()->GetFloatRef(ImGui::GetID(name), 0.0f)),
          start_(right - width_),
          row_(ImVec2(right - width_, y), height) {}
    // Measures up to the last item drawn, so the group's scope has to end before anything else is
    // drawn. With 0 stored and 300 used, 300 is kept and the next frame starts the group at
    // `right` - 300. Differences up to half a pixel are ignored, or rounding could ask for frames
    // without end.
    ~RightGroup() {
        const float used = row_.right() - start_;
        if (std::fabs(used - width_) > 0.5f) {
            width_ = used;
            repaint::request_after(std::chrono::milliseconds(0));
        }
    }
    // A copy would measure and store the width a second time when it is destroyed.
    RightGroup(const RightGroup&) = delete;
    RightGroup& operator=(const RightGroup&) = delete;
    Row& row() { return row_; }
    float left() const { return start_; }

private:
    float& width_;
    float start_;
    Row row_;
};

// The hover text of the last item, also while it is disabled.
void hover_text(std::string_view text) {
    // Without the flag ImGui reports a disabled item as not hovered, and a greyed button could not
    // explain itself.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) widgets::tooltip(text);
}

// A popup below the last item.
void anchor_popup_below() {
    // Must directly follow the button it belongs to, since it reads the last item's rectangle, and
    // come before BeginPopup, which takes the position. It is applied only when the popup appears.
    ImGui::SetNextWindowPos(ImVec2(ImGui::GetItemRectMin().x, ImGui::GetItemRectMax().y + 4.0f), ImGuiCond_Appearing);
}

}  // namespace

// Shown as long as `opened` is empty, which includes the time an open job is running; the card
// then carries that job's status. A pick is acted on only after the child window has ended, and
// goes through guard like the toolbar's own buttons.
void OcrScreen::empty_state(context::AppCtx& ctx) {
    ImGui::BeginChild("ocr-empty");
    std::vector<std::filesystem::path> recent;
    for (const auto* p : files::recent_of(ctx.ui.recent, kOpenKinds, 6)) recent.push_back(*p);
    // The card reads views: the looked-up texts live until it is drawn.
    const std::string title = ctx.t("ocr.empty_title"), hint = ctx.t("ocr.empty_hint"), open_label = ctx.t("ocr.open"),
                      recent_title = ctx.t("ocr.recent");
    const viewer::chrome::EmptyTexts texts{icons::kScan, title, hint, open_label, recent_title};
    // Both are tested because both are dereferenced below: the name needs `path`, the status line
    // needs the job.
    auto status = [&] {
        if (!open_job || !path) return;
        {
            theme::FontScope font(theme::strong_font(theme::kBody));
            widgets::colored_text(theme::text_strong(), files::file_name(shown_path.value_or(*path)));
        }
        widgets::job_view::inline_status(ctx, *open_job);
        ImGui::Dummy(ImVec2(0, 12));
    };
    const auto pick = viewer::chrome::empty_card(ctx.i18n, texts, recent, status);
    ImGui::EndChild();
    if (!pick) return;
    // The other branch takes every pick that is not Open for a Recent one; std::get would throw if
    // a third kind were added without a branch here.
    if (std::holds_alternative<viewer::chrome::EmptyPick::Open>(pick->kind))
        guard(PendingAction{PendingAction::Pick{}}, ctx);
    else
        guard(PendingAction{PendingAction::Open{std::get<viewer::chrome::EmptyPick::Recent>(pick->kind).path}}, ctx);
}

// Space is handed out in order: the top and bottom bars, then the preview, and the text gets what
// is left. Asking for the panels in another order changes who gets the corners and how much
// remains.
void OcrScreen::workspace(context::AppCtx& ctx) {
    text::Panels panels(text::Context::current());
    const float width = panels.central().GetWidth();
    const ImRect top = panels.top(kTopPanelHeight);
    const ImRect bottom = panels.bottom(kBottomPanelHeight);

    // EndChild stands outside the condition because ImGui wants it after each BeginChild, even
    // when the child reports that nothing of it is visible.
    if (begin_panel("ocr-toolbar", top, bar_fill(), ImVec2(8, 6))) toolbar(ctx);
    ImGui::EndChild();
    separator_line(ImVec2(top.Min.x, top.Max.y - 0.5f), ImVec2(top.Max.x, top.Max.y - 0.5f));
    if (begin_panel("ocr-status", bottom, bar_fill(), ImVec2(8, 6))) status_bar(ctx);
    ImGui::EndChild();
    separator_line(ImVec2(bottom.Min.x, bottom.Min.y + 0.5f), ImVec2(bottom.Max.x, bottom.Min.y + 0.5f));

    // With no value here the preview stays away even when `show_preview` is set. The switch itself
    // is not touched, so the preview returns once there is a width for it again.
    const auto side = preview_width(width);
    if (side && show_preview) {
        const ImRect area = panels.side(preview_splitter_id(), text::Side::Left, side->width, side->min, side->max);
        ImGui::GetWindowDrawList()->AddRectFilled(area.Min, area.Max, ImGui::GetColorU32(desk_fill()));
        preview_pane(ctx, area);
    } else {
        // Otherwise the rectangle of the last frame that drew the preview would remain and pass
        // for a visible pane.
        preview_rect.reset();
    }

    const ImRect central = panels.central();
    // The flags are 0 where the bars use the default that forbids scrolling, so this region can
    // scroll.
    if (begin_panel("ocr-central", central, desk_fill(), ImVec2(0, 0), 0)) {
        if (show_start) {
            if (language_panel(ctx)) start_recognition(ctx, false);
        } else {
            draw_text_pane(ctx, central);
        }
    }
    ImGui::EndChild();
    // Comes after both panes so that it compares the focus pages of this frame.
    follow_panes();
}

// The right group is drawn before the left row although it stands behind it: its left edge tells
// how much room the language button has. Both rows share the same y and height inside the card.
void OcrScreen::toolbar(context::AppCtx& ctx) {
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    const ImVec2 max(min.x + width, min.y + 6 + kRowHeight + 6);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(min, max, ImGui::GetColorU32(theme::window_fill()), 10.0f);
    draw->AddRect(min, max, ImGui::GetColorU32(theme::outline()), 10.0f, 0, 1.0f);
    const float left = min.x + 8, right = max.x - 8, y = min.y + 6;
    const bool wide = toolbar_wide(right - left);
    const bool has_text = document.has_text();
    // An export and a transliteration lock out each other's menus. Copying and translating need
    // only text and stay available while either job runs.
    const bool idle = !save_job && !transliterate_job;
    // Row and output_actions both read this spacing to place their items, so it has to stay pushed
    // until the language button is drawn.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4, ImGui::GetStyle().ItemSpacing.y));
    float right_start = right;
    {
        // Drawn left to right: copy, busy spinner, save, transliterate, translate.
        RightGroup group("##ocr-toolbar-right", right, y, kRowHeight);
        Row& row = group.row();
        ImGui::BeginDisabled(!has_text);
        row.next(kRowHeight);
        if (ImGui::Button(wide ? icon_label(icons::kCopy, ctx.t("ocr.copy_all")).c_str() : icons::kCopy,
                          ImVec2(0, kRowHeight)))
            copy_all(ctx);
        hover_text(ctx.t("ocr.copy_all"));
        ImGui::EndDisabled();
        // The spinner widens the group when a job starts; RightGroup notices the new width and
        // moves its start one frame later.
        if (!idle) row.spinner(16.0f);
        // `y` is handed over because the two menu buttons place themselves from the last item
        // instead of using `row`. The next call on `row` goes on from there in the same way.
        output_actions(ctx, wide, has_text && idle, y);
        row.next(kRowHeight);
        if (widgets::primary_button(icon_label(icons::kTextAa, ctx.t("ocr.translate")), has_text,
                                    ImVec2(0, kRowHeight), theme::kButton)
                .clicked)
            translate(ctx);
        hover_text(ctx.t("ocr.translate_hint"));
        right_start = group.left();
    }

    Row row(ImVec2(left, y), kRowHeight);
    row.next(kRowHeight);
    if (widgets::sized_tool_button(icons::kSidebarPreview, ctx.t("ocr.toggle_preview"), show_preview, kRowHeight,
                                   kRowHeight, 18.0f)
            .clicked)
        show_preview = !show_preview;
    row.next(kRowHeight);
    if (widgets::sized_tool_button(icons::kFolderOpen, ctx.t("ocr.open"), false, kRowHeight, kRowHeight, 18.0f).clicked)
        guard(PendingAction{PendingAction::Pick{}}, ctx);
    row.next(kRowHeight);
    if (widgets::sized_tool_button(icons::kX, ctx.t("ocr.close"), false, kRowHeight, kRowHeight, 18.0f).clicked)
        guard(PendingAction{PendingAction::Close{}}, ctx);
    row.next(24.0f);
    {
        const ImVec2 at = ImGui::GetCursorScreenPos();
        ImGui::Dummy(ImVec2(9, 24));
        separator_line(ImVec2(at.x + 4.5f, at.y), ImVec2(at.x + 4.5f, at.y + 24));
    }
    row.next(kRowHeight);
    // A long list of languages is cut 4 pixels short of the right group instead of running under
    // it. The std::max keeps the clip rectangle from turning inside out when the window is too
    // narrow for both.
    ImGui::PushClipRect(ImVec2(left, min.y), ImVec2(std::max(right_start - 4, left), max.y), true);
    language_chips(ctx);
    ImGui::PopClipRect();
    ImGui::PopStyleVar();
    // The items above were placed by hand, so the cursor goes back to the card's corner and one
    // dummy of the card's size tells ImGui how much room was used.
    ImGui::SetCursorScreenPos(min);
    ImGui::Dummy(ImVec2(width, max.y - min.y));
}

// Draws the two menu buttons and their popups. A choice is only noted while the popup is open and
// carried out after EndPopup, so no export or text change begins in the middle of drawing a menu.
void OcrScreen::output_actions(context::AppCtx& ctx, bool wide, bool enabled, float y) {
    const char* save_popup = "ocr-save";
    const char* script_popup = "ocr-script";
    // The save menu.
    ImGui::BeginDisabled(!enabled);
    // The last item is the copy button or, while a job runs, the spinner after it; the save button
    // follows whichever it was.
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x, y));
    const std::string save_label = save_button(wide, ctx.t("ocr.save"));
    if (ImGui::Button(save_label.c_str(), ImVec2(0, kRowHeight))) ImGui::OpenPopup(save_popup);
    anchor_popup_below();
    ImGui::SetNextWindowSizeConstraints(ImVec2(228, 0), ImVec2(FLT_MAX, FLT_MAX));
    if (ImGui::BeginPopup(save_popup)) {
        std::optional<Export> kind;
        if (ImGui::Selectable(icon_label(icons::kFile, ctx.t("ocr.save_txt")).c_str())) kind = Export::Txt;
        if (ImGui::Selectable(icon_label(icons::kFileDoc, ctx.t("ocr.save_docx")).c_str())) kind = Export::Docx;
        // The text and Word entries need no more than the text that enables this menu, so only
        // this one has a check of its own.
        if (ImGui::Selectable(icon_label(icons::kFilePdf, ctx.t("ocr.save_pdf")).c_str(), false,
                              can_save_pdf() ? 0 : ImGuiSelectableFlags_Disabled))
            kind = Export::Pdf;
        ImGui::EndPopup();
        if (kind) save(*kind, ctx);
    }

    // The transliteration menu.
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x, y));
    if (ImGui::Button(wide ? icon_label(icons::kTranslate, ctx.t("ocr.transliterate")).c_str() : icons::kTranslate,
                      ImVec2(0, kRowHeight)))
        ImGui::OpenPopup(script_popup);
    hover_text(ctx.t("ocr.transliterate_hint"));
    anchor_popup_below();
    ImGui::SetNextWindowSizeConstraints(ImVec2(266, 0), ImVec2(FLT_MAX, FLT_MAX));
    if (ImGui::BeginPopup(script_popup)) {
        // Once a run has been made its languages decide which directions are offered; before that
        // the start step's choice does. With neither, the list is built from no languages at all.
        const auto& choice = run_choice ? run_choice : step.choice;
        const std::vector<std::string> none;
        std::optional<widgets::script::Transliteration> picked;
        bool undo_now = false;
        for (const auto& t : widgets::script::transliteration_choices(choice ? choice->languages : none))
            if (ImGui::Selectable(widgets::script::direction_label(ctx.i18n, t).c_str())) picked = t;
        ImGui::Dummy(ImVec2(0, 3));
        ImGui::Separator();
        ImGui::Dummy(ImVec2(0, 3));
        // Can be chosen only while the document holds a snapshot to go back to.
        if (ImGui::Selectable(icon_label(icons::kArrowUUpLeft, ctx.t("ocr.undo")).c_str(), false,
                              document.snapshot() ? 0 : ImGuiSelectableFlags_Disabled))
            undo_now = true;
        ImGui::EndPopup();
        if (picked) transliterate(*picked, ctx);
        if (undo_now) undo();
    }
    ImGui::EndDisabled();
}

// The button names the languages in force and its popup holds the same step as the start panel. As
// soon as `run_choice` is set the label shows that, not what is being picked in the popup.
void OcrScreen::language_chips(context::AppCtx& ctx) {
    const auto& choice = run_choice ? run_choice : step.choice;
    std::vector<std::string> labels;
    if (choice)
        for (const auto& code : choice->languages) labels.push_back(step.label(ctx, code));
    const std::string text = languages_button(labels, ctx.t("ocr.pick_languages"));
    const char* popup = "ocr-languages";
    if (ImGui::Button(text.c_str(), ImVec2(0, kRowHeight))) ImGui::OpenPopup(popup);
    hover_text(ctx.t("ocr.languages"));
    anchor_popup_below();
    ImGui::SetNextWindowSize(ImVec2(380, 0));
    if (ImGui::BeginPopup(popup)) {
        const bool start = step.ui(ctx, ctx.t("ocr.rerun"));
        // The popup must be closed between BeginPopup and EndPopup, while the run waits until
        // after both. Unlike the start panel, this passes `all` as true.
        if (start) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        if (start) start_recognition(ctx, true);
    }
}

// Draws the start card centred in a child of its own and returns the step's answer; the caller
// starts the run after reading it.
bool OcrScreen::language_panel(context::AppCtx& ctx) {
    ImGui::BeginChild("ocr-start", ImVec2(0, 0), false);
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // The gap is 3 % of the height but at least 24, rounded to 1/32 of a pixel: 1000 high gives
    // 30, while 600 would give 18 and so gets 24.
    ImGui::Dummy(ImVec2(0, std::round(std::max(0.03f * avail.y, 24.0f) * 32.0f) / 32.0f));
    // Leaves 12 on either side and stops at 620: 500 available gives 476, 900 gives 620. The floor
    // of 1 matters because ImGui reads a child width of zero or less as "the rest of the space".
    const float width = std::max(std::min(avail.x - 24.0f, 620.0f), 1.0f);
    const ImVec2 min(ImGui::GetCursorScreenPos().x + (avail.x - width) / 2, ImGui::GetCursorScreenPos().y);
    // The card is a window of its own, so the step wraps within it; it is as high as
    // its content was last frame.
    float& height = *ImGui::GetStateStorage()->GetFloatRef(ImGui::GetID("##card-height"), 200.0f);
    // Drawn into the surrounding window before the card begins, so the card covers the shadow's
    // middle.
    viewer::chrome::soft_shadow(ImGui::GetWindowDrawList(), min, ImVec2(min.x + width, min.y + height), 6.0f, 24.0f,
                                theme::is_dark() ? 90 : 26);
    ImGui::SetCursorScreenPos(min);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, theme::window_fill());
    ImGui::PushStyleColor(ImGuiCol_Border, theme::outline());
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 10.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 1.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(22, 22));
    ImGui::BeginChild("ocr-start-card", ImVec2(width, height), true,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                          ImGuiWindowFlags_AlwaysUseWindowPadding);
    // Popped as soon as the card has begun, so that what the step draws inside does not inherit
    // the card's rounding, border and padding.
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor(2);
    // Pages that already carry text: 10 pages with 4 missing leave 6. The subtraction is unsigned,
    // so missing() must not list more pages than the file has.
    const std::size_t with_text = page_count() - document.missing().size();
    const bool start = step.ui_with(ctx, ctx.t("ocr_start.start"), [&](context::AppCtx& c) {
        if (with_text == 0) return;
        ImGui::Dummy(ImVec2(0, 6));
        const std::vector<std::string> none;
        const auto mismatched = mismatched_layers(step.choice ? step.choice->languages : none);
        // The mismatch is mentioned only until the user has decided about the box; from then on
        // the note just counts the pages with text.
        const std::string note =
            !mismatched.empty() && !redo_text_layers
                ? c.i18n.tf("ocr.text_layer_mismatch", {{"count", std::to_string(mismatched.size())}})
                : c.i18n.tf("ocr.text_layer_found",
                            {{"count", std::to_string(with_text)}, {"total", std::to_string(page_count())}});
        widgets::wrapped_text(theme::text_normal(), note);
        // An untouched box follows the mismatch count.
        bool redo = redo_text_layers.value_or(!mismatched.empty());
        // Stored only on a click. Until then, a language change that takes the mismatches from 2
        // to 0 also clears the tick; afterwards the user's answer stands.
        if (ImGui::Checkbox(c.t("ocr.redo_text_layer").c_str(), &redo)) redo_text_layers = redo;
        if (ImGui::IsItemHovered()) widgets::tooltip(c.t("ocr.redo_text_layer_hint"));
    });
    // The cursor already includes the top padding and stands one item spacing below the last item.
    // Taking that off and adding the bottom padding gives the full height: 22 + 300 + 22 = 344 for
    // content 300 high.
    const float used = ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y + 22.0f;
    ImGui::EndChild();
    if (std::fabs(used - height) > 0.5f) {
        height = used;
        repaint::request_after(std::chrono::milliseconds(0));
    }
    ImGui::Dummy(ImVec2(width, 24));
    ImGui::EndChild();
    return start;
}

// As in the toolbar, the right group comes first and the file name on the left gets what remains.
void OcrScreen::status_bar(context::AppCtx& ctx) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    const float height = kBottomPanelHeight - 12;
    float right_start = at.x + width;
    {
        // Drawn left to right: page status, unsaved mark, then the run, its error or the transliteration.
        RightGroup group("##ocr-status-right", at.x + width, at.y, height);
        right_start = group.left();
        Row& row = group.row();
        // `synced_page` counts from 0, so page index 4 is shown as 5.
        const std::string pages = ctx.i18n.tf("ocr.page_status", {{"current", std::to_string(synced_page + 1)},
                                                                   {"total", std::to_string(page_count())},
                                                                   {"done", std::to_string(document.done_count())}});
        row.text(theme::text_weak(), pages);
        if (document.has_unsaved_changes()) {
            row.text(theme::text_weak(), "\u00B7");
            row.text(theme::text_weak(), icon_label(icons::kPencilLine, ctx.t("ocr.unsaved")));
        }
        // One state at a time: a run hides an earlier error, and either hides the transliteration.
        if (run) {
            const auto& progress = run->job.progress;
            std::string text;
            // While the job reports a download there is no page to name yet, so its own progress
            // text is shown instead.
            if (progress && progress->is_download) {
                text = widgets::job_view::progress_text(ctx.i18n, *progress);
            } else {
                const auto page = recognising();
                text = ctx.i18n.tf("ocr.recognizing", {{"page", std::to_string(page ? *page + 1 : 0)},
                                                       {"total", std::to_string(page_count())}});
            }
            row.text(theme::text_weak(), "\u00B7");
            row.text(theme::text_weak(), text);
            row.spinner(14.0f);
            row.next(kRowHeight);
            const auto cancel =
                widgets::sized_tool_button(icons::kX, ctx.t("job.cancel"), false, kRowHeight, kRowHeight, 18.0f);
            // Only asks the job to stop. `run` stays set here, so the row keeps showing the run
            // until it is cleared.
            if (cancel.clicked) run->job.cancel();
        } else if (run_error) {
            row.text(widgets::job_view::outcome_colour(*run_error), ctx.error_text(*run_error));
            row.next(ImGui::GetFrameHeight());
            // Asks for the missing pages only, so pages that already have text are not recognised
            // again.
            if (widgets::job_view::retry_button(ctx, *run_error, false)) recognize(ctx, document.missing());
        } else if (transliterate_job) {
            row.text(theme::text_weak(), ctx.t("ocr.transliterating"));
            row.spinner(14.0f);
        }
    }

    // The file name takes the room the right group leaves: in a narrow window it is cut
    // instead of being written over.
    const float name_right = std::max(right_start - 12.0f, at.x);
    ImGui::PushClipRect(ImVec2(at.x, at.y), ImVec2(name_right, at.y + height), true);
    Row left(at, height);
    left.text(theme::text_weak(), icon_label(icons::kFile, path ? files::file_name(shown_path.value_or(*path)) : ""));
    ImGui::PopClipRect();
}

// The dialog hangs on `pending`: as long as an action waits, the popup is opened again if it is
// not open, so it cannot disappear without an answer. OpenPopup and BeginPopupModal have to run at
// the same ID level to mean the same popup.
void OcrScreen::confirm_dialog(context::AppCtx& ctx) {
    if (!pending) return;
    const char* id = "##ocr-unsaved";
    if (!ImGui::IsPopupOpen(id)) ImGui::OpenPopup(id);
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::SetNextWindowSize(ImVec2(420 + 2 * style.WindowPadding.x, 0));
    GuardAnswer given = GuardAnswer::None;
    if (ImGui::BeginPopupModal(id, nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize)) {
        {
            theme::FontScope title(theme::strong_font(18.0f));
            ImGui::TextUnformatted(ctx.t("ocr.unsaved_title").c_str());
        }
        widgets::wrapped_text(theme::text_weak(), ctx.t("ocr.unsaved_hint"));
        ImGui::Dummy(ImVec2(0, 12));
        ImGui::PushStyleColor(ImGuiCol_Text, theme::kErrorRed);
        if (ImGui::Button(ctx.t("ocr.discard").c_str())) given = GuardAnswer::Discard;
        ImGui::PopStyleColor();
        ImGui::SameLine();
        if (ImGui::Button(ctx.t("common.cancel").c_str())) given = GuardAnswer::Cancel;
        // Escape or a click outside keeps editing.
        if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) given = GuardAnswer::Cancel;
        // The modal keeps the mouse from hovering windows behind it, so a click there hovers none.
        // This test and the Escape one come after the buttons and overrule a Discard given in the
        // same frame.
        if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !ImGui::IsWindowHovered(ImGuiHoveredFlags_AnyWindow))
            given = GuardAnswer::Cancel;
        if (given != GuardAnswer::None) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    // Discarding runs the waiting action, which may replace or close the document, so it waits
    // until the popup has been ended.
    if (given != GuardAnswer::None) answer(given, ctx);
}

// Finished jobs are taken in first, so the frame draws their results and not last frame's state.
// The dialog comes last and outside the choice, so that it works over the workspace and the empty
// card alike.
void OcrScreen::show(context::AppCtx& ctx) {
    poll(ctx);
    step.load_catalog(ctx);
    step.poll_catalog(widgets::ocr_start::LanguageStep::Clock::now());
    if (opened)
        workspace(ctx);
    else
        empty_state(ctx);
    confirm_dialog(ctx);
}

}  // namespace kavrin_desktop::screens::ocr
