// The toolbar row: document actions at the right, navigation from the left
// (page field, zoom, rotation, copy page text, find in document), the search
// and copy jobs' results, and the keyboard shortcuts.
#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "app/icons.h"
#include "app/screens/viewer/screen.h"
#include "app/text/context.h"
#include "app/theme.h"
#include "app/widgets/file_picker.h"
#include "app/widgets/toast.h"
#include "app/widgets/widgets.h"
#include "core/doc_translate/format.h"
#include "core/document/unicode.h"

namespace kavrin_desktop::screens::viewer {

namespace {

namespace actions = ::kavrin_desktop::viewer::actions;
using text::Key;

// Also the side of the square tool buttons, so the search width sums below count each button as
// one kRow.
constexpr float kRow = 34.0f;
// Between the navigation group and the actions.
constexpr float kNavGap = 12.0f;
// The search field's width, and what it gives up width down to before the row runs out of room.
constexpr float kSearchField = 180.0f;
// Below this the field stops shrinking and the row's clip rectangle cuts off what no longer fits.
constexpr float kMinSearchField = 140.0f;

// Reads the rectangle of the last submitted item, so it has to follow its widget before the next
// one in the row is drawn.
void note_last(std::string_view name) {
    text::Context::current().note_item(probe_id(name), ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
}

// The key does double duty: it is looked up for the button's translated text and is also the name
// its rectangle is noted under.
bool tool(context::AppCtx& ctx, const char* glyph, std::string_view key, bool selected = false) {
    const bool clicked = widgets::sized_tool_button(glyph, ctx.t(key), selected, kRow, kRow, 18.0f).clicked;
    note_last(key);
    return clicked;
}

// A 9 × 24 px vertical line, centred in the row without moving the row's line.
void separator() {
    const ImVec2 min = ImGui::GetCursorScreenPos();
    // The width of 9 is repeated in search_toggle_width() and search_width(); change the three
    // together or the room kept for the search comes out wrong.
    ImGui::Dummy(ImVec2(9.0f, kRow));
    const float x = std::floor(min.x + 4.5f) + 0.5f;
    const float y = min.y + (kRow - 24.0f) / 2;
    ImGui::GetWindowDrawList()->AddLine(ImVec2(x, y), ImVec2(x, y + 24.0f), ImGui::GetColorU32(theme::outline()), 1.0f);
}

// Drops the text to the baseline of framed widgets. It relies on the frame padding toolbar()
// pushes, which makes those frames kRow high.
void weak_label(std::string_view text) {
    ImGui::AlignTextToFramePadding();
    widgets::colored_text(theme::text_weak(), text);
}

// A button drawn without a frame until it is hovered, pressed or selected.
bool flat_button(const std::string& label, ImVec2 size, bool selected) {
    ImGui::PushStyleColor(ImGuiCol_Button, selected ? theme::fade(theme::accent(), 41.0f / 255.0f) : ImVec4(0, 0, 0, 0));
    // toolbar() turns a 1 px frame border on for the input fields; this button takes it off again
    // for itself.
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
    const bool clicked = ImGui::Button(label.c_str(), size);
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
    return clicked;
}

}  // namespace

// Hashes the page index with the "thumb" id as seed, so each page gets an id of its own without
// building a name string per thumbnail.
ImGuiID thumb_probe_id(std::size_t page) { return ImHashData(&page, sizeof(page), probe_id("thumb")); }

// A manual zoom leaves fit-width mode. The step is a factor, so zooming in and then out returns to
// the same value unless the clamp cut in. Page positions change with the zoom, hence the scroll
// request for the current page.
void ViewerScreen::zoom_in() {
    fit_width = false;
    zoom = vlayout::clamp_zoom(zoom * kZoomStep);
    scroll_to = current_page;
}

void ViewerScreen::zoom_out() {
    fit_width = false;
    zoom = vlayout::clamp_zoom(zoom / kZoomStep);
    scroll_to = current_page;
}

void ViewerScreen::zoom_reset() {
    fit_width = false;
    zoom = 1.0f;
    scroll_to = current_page;
}

// Leaves zoom itself alone: switching the mode off here does not bring back the zoom from before
// it was switched on.
void ViewerScreen::toggle_fit_width() {
    fit_width = !fit_width;
    scroll_to = current_page;
}

void ViewerScreen::rotate() {
    rotation = vlayout::next(rotation);
    // Every texture is upright-page pixels at the old layout: all are drawn again.
    if (textures) textures->clear();
    // A quarter turn swaps page widths and heights, so the pages sit elsewhere in the strip and
    // the current one is asked for again.
    scroll_to = current_page;
}

// Dropping the job handle means poll_search() has nothing left to take, so a late result can't
// fill a closed search. The query is kept and is in the field again on reopening; with ran
// cleared, no old status shows beside it.
void ViewerScreen::close_search() {
    search.open = false;
    search.job.reset();
    search.hits.clear();
    search.ran = false;
}

// An index outside the hits is ignored, which lets poll_search() ask for hit 0 without checking
// for an empty result first.
void ViewerScreen::show_hit(std::size_t index) {
    if (index >= search.hits.size()) return;
    search.current = index;
    jump_to(search.hits[index].page);
    search.reveal = true;
}

// Text that doesn't parse to a page is dropped silently; once the field is inactive,
// page_controls() writes the current page number over it.
void ViewerScreen::take_page_text() {
    if (auto page = ::kavrin_desktop::viewer::page_field::parse_page(page_text, page_count())) jump_to(*page);
}

// Draws the card and its row in two passes, actions first and navigation second. The navigation's
// width is measured at the end and used in the next frame to decide which actions get labels, so
// labels follow a change one frame later.
void ViewerScreen::toolbar(context::AppCtx& ctx) {
    ImGui::PushStyleColor(ImGuiCol_ChildBg, theme::window_fill());
    ImGui::PushStyleColor(ImGuiCol_Border, theme::outline());
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 10.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 1.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8, 6));
    ImGui::BeginChild("##viewer-card", ImGui::GetContentRegionAvail(), true,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_AlwaysUseWindowPadding);
    // The child took these values in BeginChild; popping them here keeps them off the widgets and
    // nested windows drawn inside the card.
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor(2);

    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4.0f, ImGui::GetStyle().ItemSpacing.y));
    // Pads frames to exactly kRow: with a 16 px font, (34 - 16) / 2 = 9 above and below gives 34.
    // The max keeps the padding from going negative with a font taller than the row.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                        ImVec2(ImGui::GetStyle().FramePadding.x, std::max(0.0f, (kRow - ImGui::GetFontSize()) / 2)));
    const float row_width = ImGui::GetContentRegionAvail().x;
    const auto widths = document_actions.widths(ctx.i18n);
    // With the search open the actions show their icons only: the room is the search's.
    const auto labelled = search.open ? std::vector<actions::Action>{}
                                      : actions::labeled_actions(row_width - nav_width, widths);
    const ImVec2 row = ImGui::GetCursorPos();
    // Cursor positions are relative to the window, but the clip rectangle further down needs
    // screen coordinates, so both starting points are kept.
    const float row_screen_x = ImGui::GetCursorScreenPos().x;

    // Right to left: the actions keep their place at the right end, the
    // navigation gets the room left of them.
    float actions_width = 0;
    if (companion_job) {
        constexpr float kSpinner = 20.0f;
        ImGui::SetCursorPos(ImVec2(row.x + row_width - kSpinner, row.y + (kRow - kSpinner) / 2));
        widgets::spinner(kSpinner);
        if (ImGui::IsItemHovered()) widgets::tooltip(ctx.t("viewer.preparing_actions"));
        actions_width = kSpinner;
    }
    if (pdf_path) {
        ImGui::SetCursorPos(row);
        // The bar reports a request to switch side by side; it is honoured only while a PDF
        // document is there to show.
        if (document_actions.ui(ctx, *pdf_path, side_by_side, labelled) && pdf_document()) {
            side_by_side = !side_by_side;
            scroll_to = current_page;
        }
        // Replaces the spinner's width set above, so with a PDF path the room on the left depends
        // on the bar alone.
        actions_width = document_actions.bar_width(widths, labelled);
    }
    // The gap counts only when something stands at the right: a 900 px row with 300 px of actions
    // leaves 588, an empty right end leaves all 900.
    const float room = std::max(0.0f, row_width - actions_width - (actions_width > 0 ? kNavGap : 0.0f));

    ImGui::SetCursorPos(row);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    // Navigation that doesn't fit is cut at the end of its room instead of being painted over the
    // actions.
    ImGui::PushClipRect(draw->GetClipRectMin(), ImVec2(row_screen_x + room, draw->GetClipRectMax().y), true);
    // The card is as white as the fields: they get an outline to stand out.
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
    // The group makes the whole navigation one item, whose size can be read after EndGroup().
    ImGui::BeginGroup();
    navigation(ctx, row.x + room);
    ImGui::EndGroup();
    ImGui::PopStyleVar();
    ImGui::PopClipRect();
    // Has to be read before another item is submitted. The gap is included because
    // labeled_actions() gets the row width minus this value.
    nav_width = ImGui::GetItemRectSize().x + kNavGap;
    ImGui::PopStyleVar(2);
    ImGui::EndChild();
}

// right is the window-relative x where the navigation's room ends. Each optional group remembers
// the width it had when last drawn, and those widths decide what fits this time.
void ViewerScreen::navigation(context::AppCtx& ctx, float right) {
    if (tool(ctx, icons::kSidebarPreview, "viewer.thumbnails", show_thumbnails)) show_thumbnails = !show_thumbnails;
    ImGui::SameLine();
    if (tool(ctx, icons::kFolderOpen, "viewer.open")) {
        if (auto chosen = widgets::file_picker::pick_document(ctx.i18n)) ctx.open_document(*chosen);
        // The rest of the row is skipped for this frame, so nav_width covers just these two
        // buttons until the next one.
        return;
    }
    ImGui::SameLine();

    // The search keeps its toggle in view and, open, its field at full width: in a
    // narrow row the turn group, then the zoom group, then the page controls (the
    // status bar still shows the page) give way to it until the search closes.
    const float search_room = !pdf_document() ? 0.0f : search.open ? search_width(ctx) : search_toggle_width();
    const float before_pages = right - ImGui::GetCursorPosX();
    // With the search closed the page controls are drawn whatever the room; only an open search
    // can push them out.
    const bool show_pages = !search.open || before_pages >= page_group_width + search_room;
    if (show_pages) {
        const float start = ImGui::GetCursorPosX();
        separator();
        ImGui::SameLine();
        page_controls(ctx);
        ImGui::SameLine();
        // Kept while the group is hidden, so the test above still knows how much room it needs to
        // come back.
        page_group_width = ImGui::GetCursorPosX() - start;
    }
    const float free = right - ImGui::GetCursorPosX();
    // The turn group needs room for the zoom group too, so it is first to go. With zoom 180, turn
    // 90 and search 200, a free width of 500 shows both (470); 400 drops the turn group and keeps
    // the zoom group (380).
    const bool show_turn = show_pages && free >= zoom_group_width + turn_group_width + search_room;
    const bool show_zoom = show_pages && free >= zoom_group_width + (show_turn ? turn_group_width : 0) + search_room;

    // A group after a separator, its width (separator and the spacing after it
    // included) measured as drawn; the row goes on after it.
    auto group = [](float& width, auto&& draw) {
        const float start = ImGui::GetCursorPosX();
        separator();
        ImGui::SameLine();
        draw();
        ImGui::SameLine();
        width = ImGui::GetCursorPosX() - start;
    };
    if (show_zoom) group(zoom_group_width, [&] {
        if (tool(ctx, icons::kMagnifyingGlassMinus, "viewer.zoom_out")) zoom_out();
        ImGui::SameLine();
        const std::string label = fmt::format("{:.0f}%##viewer-zoom", static_cast<double>(zoom) * 100.0);
        // The true argument leaves the part after ## out of the measurement, since the button
        // doesn't show it either.
        const float text = ImGui::CalcTextSize(label.c_str(), nullptr, true).x;
        // The minimum of 52 keeps the buttons after it from shifting as short labels change, say
        // from 90% to 110%; a wider text still gets its full width.
        if (flat_button(label, ImVec2(std::max(52.0f, text + 2 * ImGui::GetStyle().FramePadding.x), kRow), false))
            zoom_reset();
        if (ImGui::IsItemHovered()) widgets::tooltip(ctx.t("viewer.zoom_reset"));
        note_last("viewer.zoom_reset");
        ImGui::SameLine();
        if (tool(ctx, icons::kMagnifyingGlassPlus, "viewer.zoom_in")) zoom_in();
        ImGui::SameLine();
        if (tool(ctx, icons::kArrowsOutLineHorizontal, "viewer.fit_width", fit_width)) toggle_fit_width();
    });
    if (show_turn) group(turn_group_width, [&] {
        if (tool(ctx, icons::kArrowCounterClockwise, "viewer.rotate")) rotate();
        ImGui::SameLine();
        if (tool(ctx, icons::kCopy, "viewer.copy_text")) copy_page_text(ctx);
    });

    if (pdf_document()) {
        separator();
        ImGui::SameLine();
        if (tool(ctx, icons::kMagnifyingGlass, "viewer.search", search.open)) {
            if (search.open) {
                close_search();
            } else {
                search.open = true;
                // search_bar() runs further down in this same frame and takes the request, so the
                // field has the focus as soon as it opens.
                search.focus_request = true;
            }
        }
        if (search.open) {
            ImGui::SameLine();
            search_bar(ctx, right);
        }
    }
    if (view_only) {
        ImGui::SameLine();
        separator();
        ImGui::SameLine();
        // Needs both a known path and a format recognised from it; translate_button() relies on
        // the path being set.
        const bool translatable = path && kavrin_core::doc_translate::format::from_path(*path);
        // The badge gets the room the translate button leaves, cut with "…" where it is short;
        // in a row too narrow for both, the button shows its glyph alone.
        const ImGuiStyle& style = ImGui::GetStyle();
        float room = right - ImGui::GetCursorPosX();
        bool compact = false;
        if (translatable) {
            auto button_width = [&](const std::string& label) {
                return ImGui::CalcTextSize(label.c_str()).x + style.FramePadding.x * 2 + style.ItemSpacing.x;
            };
            // The button's full cost in the row: text, padding on both sides and the spacing
            // before it.
            const float full = button_width(widgets::glyph_label(icons::kTextAa, ctx.t("doc_translate.title")));
            constexpr float kLeastBadge = 48.0f;  // the eye and a few letters
            // With 200 px of room and a full button of 160, 40 would be left for the badge, less
            // than 48, so the button shrinks to its glyph and the badge gets the difference.
            compact = room - full < kLeastBadge;
            room -= compact ? button_width(icons::kTextAa) : full;
        }
        {
            // The scope covers measuring as well as drawing, so the cut matches the small font; it
            // ends before the button, which was measured in the row's font.
            theme::FontScope font(theme::font(theme::Family::Proportional, theme::kSmall));
            const std::string badge = widgets::glyph_label(icons::kEye, ctx.t("viewer.view_only"));
            const float eye = ImGui::CalcTextSize(icons::kEye).x;
            // In less than three glyph widths a cut text would say nothing, so the eye stands
            // alone.
            weak_label(room >= eye * 3 ? widgets::elide(badge, room) : std::string(icons::kEye));
        }
        if (ImGui::IsItemHovered()) widgets::tooltip(ctx.t("viewer.view_only_hint"));
        if (translatable) {
            ImGui::SameLine();
            translate_button(ctx, compact);
        }
    }
}

// current_page counts from 0 while the field shows and takes numbers from 1.
void ViewerScreen::page_controls(context::AppCtx& ctx) {
    const std::size_t count = page_count();
    ImGui::BeginDisabled(current_page == 0);
    // The second test guards the subtraction: the page is unsigned, and page 0 minus one would
    // wrap to a huge index.
    if (tool(ctx, icons::kCaretUp, "viewer.previous") && current_page > 0) jump_to(current_page - 1);
    ImGui::EndDisabled();
    ImGui::SameLine();

    const ImGuiID field = ImGui::GetID("##viewer-page-field");
    // While the field is being edited its text belongs to the user; at other times it follows the
    // current page as the view scrolls. The id must be taken in the same id scope as the field, or
    // the comparison would not match.
    if (GImGui->ActiveId != field) page_text = std::to_string(current_page + 1);
    // The toolkit's field has no centred text: the padding centres it.
    const float text = ImGui::CalcTextSize(page_text.c_str()).x;
    const ImVec2 pad = ImGui::GetStyle().FramePadding;
    // In the 44 px field a 16 px number gets (44 - 16) / 2 = 14 on the left. A long number falls
    // back to the usual padding.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(std::max(pad.x, (44.0f - text) / 2), pad.y));
    ImGui::SetNextItemWidth(44.0f);
    ImGui::InputText("##viewer-page-field", &page_text, ImGuiInputTextFlags_AutoSelectAll);
    ImGui::PopStyleVar();
    note_last("viewer.page_field");
    if (ImGui::IsItemHovered()) widgets::tooltip(ctx.t("viewer.page_field"));
    // Fires once when the field loses the focus, so Enter, Tab and a click elsewhere all apply the
    // number.
    if (ImGui::IsItemDeactivated()) take_page_text();

    ImGui::SameLine();
    weak_label(ctx.i18n.tf("viewer.of_pages", {{"count", std::to_string(count)}}));
    ImGui::SameLine();
    // Adding one to the page instead of taking one from the count keeps this right for an empty
    // document, where count - 1 would wrap.
    ImGui::BeginDisabled(current_page + 1 >= count);
    if (tool(ctx, icons::kCaretDown, "viewer.next") && current_page + 1 < count) jump_to(current_page + 1);
    ImGui::EndDisabled();
}

// The status has a slot of its own width, so the buttons after it stay put
// while a search runs and ends.
float ViewerScreen::search_slot_width(context::AppCtx& ctx) {
    // Measured from a sample with three-digit numbers and from the no-matches text, whichever is
    // wider in the current language.
    const std::string widest = ctx.i18n.tf("viewer.match_of", {{"current", "999"}, {"total", "999"}});
    return std::max(ImGui::CalcTextSize(widest.c_str()).x, ImGui::CalcTextSize(ctx.t("viewer.no_matches").c_str()).x);
}

// Separator and button, each with the spacing after it: at the row's spacing of 4 that is 9 + 4 +
// 34 + 4 = 51. Call it while toolbar()'s spacing is pushed.
float ViewerScreen::search_toggle_width() {
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    return 9.0f + spacing + kRow + spacing;
}

// What an open search asks for at full field width; navigation() hides other groups to free it. At
// a spacing of 4 it comes to 345 plus the slot. This sum must match the layout search_bar() draws.
float ViewerScreen::search_width(context::AppCtx& ctx) {
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    // Separator, toggle, field, slot, then the previous, next and close buttons.
    return 9.0f + spacing + kRow + spacing + kSearchField + spacing + search_slot_width(ctx) + 3 * kRow + 2 * spacing;
}

void ViewerScreen::search_bar(context::AppCtx& ctx, float right) {
    // SetKeyboardFocusHere() applies to the next item submitted, so nothing may come between it
    // and the field.
    if (search.focus_request) {
        search.focus_request = false;
        ImGui::SetKeyboardFocusHere();
    }
    const float slot_width = search_slot_width(ctx);
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    // Right of the field: the slot, then the previous, next and close buttons.
    const float trailing = spacing + slot_width + 3 * kRow + 2 * spacing;
    // With a slot of 80 the trailing part is 194. Then 400 px to the right end leaves 206, held to
    // 180; 350 leaves 156, used as it is; 300 leaves 106, raised to 140.
    ImGui::SetNextItemWidth(std::clamp(right - ImGui::GetCursorPosX() - trailing, kMinSearchField, kSearchField));
    const bool enter = ImGui::InputTextWithHint("##viewer-search-field", ctx.t("viewer.search").c_str(), &search.query,
                                                ImGuiInputTextFlags_EnterReturnsTrue);
    note_last("viewer-search-field");
    // A changed query first forgets the old hits, so the Enter of the same frame searches.
    if (ImGui::IsItemEdited()) {
        search.hits.clear();
        search.ran = false;
    }
    if (enter) {
        // Enter steps through hits that are already there, wrapping after the last, and starts a
        // search when there are none or one is still running.
        if (!search.hits.empty() && !search.job) {
            show_hit((search.current + 1) % search.hits.size());
        } else if (pdf_document()) {
            start_search(ctx);
        }
        // Enter makes the field give up the focus; the request returns it in the next frame, so
        // Enter can be pressed again and again.
        search.focus_request = true;
    }

    ImGui::SameLine();
    const ImVec2 slot = ImGui::GetCursorPos();
    if (search.job) {
        widgets::spinner(kRow);
    } else if (auto label = search_label(ctx.i18n)) {
        weak_label(*label);
        note_last("viewer-search-status");
    }
    ImGui::SameLine();
    // The buttons start at the slot's end whether it held a spinner, a label or nothing. No
    // spacing is added here, and the width sums leave it out too.
    ImGui::SetCursorPos(ImVec2(slot.x + slot_width, slot.y));

    // Read after the Enter handling, which may have cleared the hits by starting a search.
    const std::size_t n = search.hits.size();
    ImGui::BeginDisabled(n == 0);
    // Adding n before subtracting keeps the unsigned index from wrapping: from hit 0 of 5, (0 + 5
    // - 1) % 5 = 4, the last one.
    if (tool(ctx, icons::kCaretLeft, "viewer.search_prev") && n > 0) show_hit((search.current + n - 1) % n);
    ImGui::SameLine();
    if (tool(ctx, icons::kCaretRight, "viewer.search_next") && n > 0) show_hit((search.current + 1) % n);
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (tool(ctx, icons::kX, "viewer.search_close")) close_search();
}

// Empty while a search runs and before one has finished, so the no-matches text appears only after
// a search that really ended without hits.
std::optional<std::string> ViewerScreen::search_label(const i18n::I18n& i18n) const {
    // Shown with the field still focused: Enter keeps the focus there.
    if (search.job || !search.ran) return std::nullopt;
    if (search.hits.empty()) return std::string(i18n.t("viewer.no_matches"));
    return i18n.tf("viewer.match_of",
                   {{"current", std::to_string(search.current + 1)}, {"total", std::to_string(search.hits.size())}});
}

// Toggles the translation panel, and shows as selected while one exists. The path must be set, as
// create() dereferences it; navigation() calls this only for a translatable path.
void ViewerScreen::translate_button(context::AppCtx& ctx, bool compact) {
    const std::string label = compact ? std::string(icons::kTextAa) + "##translate"
                                      : widgets::glyph_label(icons::kTextAa, ctx.t("doc_translate.title"));
    const bool clicked = flat_button(label, ImVec2(0, kRow), doc_translate.has_value());
    // The labelled button already shows this text; the bare glyph needs the tooltip to say it.
    if (compact && ImGui::IsItemHovered()) widgets::tooltip(ctx.t("doc_translate.title"));
    if (clicked) {
        if (doc_translate) {
            doc_translate.reset();
        } else {
            doc_translate = widgets::doc_translate_panel::DocTranslatePanel::create(*path, ctx);
        }
    }
    note_last("doc_translate.title");
}

void ViewerScreen::start_search(context::AppCtx& ctx) {
    const kavrin_core::pdf::PdfDocument* doc = pdf_document();
    if (!doc) return;
    search.hits.clear();
    search.ran = false;
    // The job gets its own copies of the document and the query, so typing on in the field doesn't
    // touch a search under way. Assigning the handle replaces that of an earlier search, whose
    // result is then not taken.
    search.job = ctx.jobs.spawn<std::vector<SearchHit>>(
        [kit = ctx.kit(), doc = *doc, query = search.query](
            const kavrin_core::job::JobContext& job) -> kavrin_core::Result<std::vector<SearchHit>> {
            // Without an engine the error becomes the job's result, and poll_search() reports it.
            auto engine = kit.pdf();
            if (!engine) return std::unexpected(std::move(engine.error()));
            return engine->search(doc, query, [&job] { return job.cancel.is_cancelled(); });
        });
}

// Meant to be called repeatedly, as once a frame: it returns at once with no job or no result yet,
// and takes a finished result exactly once.
void ViewerScreen::poll_search(context::AppCtx& ctx) {
    if (!search.job) return;
    search.job->poll();
    if (!search.job->result) return;
    // Moved out first, because the reset below destroys the handle that holds it.
    auto result = std::move(*search.job->result);
    search.job.reset();
    // ran stays false after a failure, so the bar shows no status instead of claiming there were
    // no matches.
    if (!result) {
        ctx.report(result.error());
        return;
    }
    search.hits = std::move(*result);
    search.ran = true;
    search.current = 0;
    show_hit(0);
}

void ViewerScreen::copy_page_text(context::AppCtx& ctx) {
    if (!document) return;
    // The page index is fixed at the click, so scrolling on before the job ends doesn't change
    // which page is copied.
    copy_job = ctx.jobs.spawn<std::string>(
        [kit = ctx.kit(), source = document->source, page = current_page](const kavrin_core::job::JobContext& job) {
            return source.page_text(kit, page, [&job] { return job.cancel.is_cancelled(); });
        });
}

void ViewerScreen::poll_copy(context::AppCtx& ctx) {
    if (!copy_job) return;
    copy_job->poll();
    if (!copy_job->result) return;
    auto result = std::move(*copy_job->result);
    copy_job.reset();
    if (!result) {
        ctx.report(result.error());
        return;
    }
    // A page of nothing but white space counts as having no text; the clipboard keeps what it had.
    if (kavrin_core::document::unicode::trim_white_space(*result).empty()) {
        ctx.notify(widgets::toast::kInfo, "viewer.no_text");
        return;
    }
    ImGui::SetClipboardText(result->c_str());
    ctx.notify(widgets::toast::kSuccess, "viewer.text_copied");
}

void ViewerScreen::handle_keys(text::InputFrame& input) {
    // Arrow keys belong to a text field while one takes input. The Ctrl shortcuts below work there
    // too.
    const bool typing = ImGui::GetIO().WantTextInput;
    const bool next = !typing && input.pressed(text::kNone, Key::ArrowRight);
    const bool previous = !typing && input.pressed(text::kNone, Key::ArrowLeft);
    // The single | is deliberate: || would skip the second call after a hit and leave that key
    // press unconsumed.
    const bool in = input.consume(text::kCtrl, Key::Plus) | input.consume(text::kCtrl, Key::Equals);
    const bool out = input.consume(text::kCtrl, Key::Minus);
    const bool find = input.consume(text::kCtrl, Key::F);
    const bool escape = input.pressed(text::kNone, Key::Escape);
    if (next) jump_to(current_page + 1);
    if (previous && current_page > 0) jump_to(current_page - 1);
    if (in) zoom_in();
    if (out) zoom_out();
    // Ctrl+F opens the search or, when it is already open, puts the focus back in its field;
    // closing is left to Escape, the toggle and the close button.
    if (find) {
        search.open = true;
        search.focus_request = true;
    } else if (escape && search.open) {
        close_search();
    }
}

}  // namespace kavrin_desktop::screens::viewer
