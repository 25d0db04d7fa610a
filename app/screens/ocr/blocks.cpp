// The OCR text pane: a paper block per page, laid out only near the view, with
// heights estimated until measured.
#include <algorithm>
#include <chrono>
#include <cmath>

#include <fmt/format.h>

#include <unicode/uchar.h>

#include "app/icons.h"
#include "app/repaint.h"
#include "app/screens/ocr/screen.h"
#include "app/text/paint.h"
#include "app/text/story_edit.h"
#include "app/theme.h"
#include "app/viewer/chrome.h"
#include "app/viewer/layout.h"
#include "app/widgets/widgets.h"
#include "core/fonts/visual_order.h"
#include "core/utf8.h"

namespace kavrin_desktop::screens::ocr {

namespace od = ocr_document;

namespace {

// Draws a scrolling column of papers, one per document page, each with a header row above either
// an editable text field or a line telling its state. draw_text_pane turns the block heights into
// tops, has page_block draw the blocks near the view and stores the heights they turn out to have
// for the next frame. Clicks and focus come back as a BlockEvent and are acted on only after the
// loop: focus moves the preview to that page, a re-run goes to recognize.
constexpr float kHeaderHeight = 34.0f;
// draw_text_pane subtracts both side margins as a plain 88 when it estimates a height, so a change
// here has to be made there too.
constexpr float kPaperMarginX = 44.0f;
constexpr float kPaperMarginY = 36.0f;
constexpr float kStateBodyHeight = 180.0f;
constexpr float kDrawMargin = 400.0f;
constexpr float kFocusLine = 0.3f;

// Hashes the index with the name as seed and leaves ImGui's ID stack out, so the same id results
// whichever window or PushID scope asks for it.
ImGuiID indexed(const char* name, std::size_t page) {
    const auto index = static_cast<std::uint64_t>(page);
    return ImHashData(&index, sizeof(index), ImHashStr(name));
}

void weak_label(std::string_view text) { widgets::colored_text(theme::text_weak(), text); }

// The scroll position that puts the entry at the top with a little space above;
// the top for an index past the list.
float scroll_for(std::span<const float> tops, std::size_t index) {
    // A top of 500 scrolls to 484; a top of 10 would give -6 and is raised to 0, as is the -16 of
    // an index past the list.
    return std::max(index < tops.size() ? tops[index] - 16.0f : -16.0f, 0.0f);
}

// The header row: page label and badges, the re-run button at the right end.
bool header_row(context::AppCtx& ctx, const od::DocumentPage& page, std::size_t index, float width) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float text_y = at.y + (kHeaderHeight - ImGui::GetTextLineHeight()) / 2;
    const BlockLook look = block_look(page, false);
    ImGui::SetCursorScreenPos(ImVec2(at.x, text_y));
    weak_label(ctx.i18n.tf("ocr.page", {{"number", std::to_string(index + 1)}}));
    if (look.text_layer) {
        ImGui::SameLine();
        weak_label(widgets::glyph_label(icons::kFilePdf, ctx.t("ocr.text_layer")));
        if (ImGui::IsItemHovered()) widgets::tooltip(ctx.t("ocr.text_layer_hint"));
    }
    if (look.edited) {
        ImGui::SameLine();
        widgets::colored_text(theme::accent(), widgets::glyph_label(icons::kPencilLine, ctx.t("ocr.edited")));
    }
    bool rerun = false;
    // The button needs both a result and the Done status, so a page in another status cannot be
    // sent again from its header.
    if (page.result && page.status == od::PageStatus::Done) {
        ImGui::SetCursorScreenPos(ImVec2(at.x + width - kHeaderHeight, at.y));
        // The same button appears on each finished page; the index keeps their ids apart.
        ImGui::PushID(static_cast<int>(index));
        rerun = widgets::sized_tool_button(icons::kArrowCounterClockwise, ctx.t("ocr.rerun_page"), false, kHeaderHeight,
                                           kHeaderHeight, 18.0f)
                    .clicked;
        ImGui::PopID();
    }
    // The cursor goes to a fixed offset whatever the labels and the button did to it, so the paper
    // starts exactly one header height below.
    ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + kHeaderHeight));
    return rerun;
}

// The page's editable text; true when it gained focus or changed while focused.
bool paper_text(context::AppCtx& ctx, od::DocumentPage& page, std::size_t index, float width) {
    text::Context& ui = text::Context::current();
    text::StringBuffer buffer(page.text);
    text::StoryEditOptions options;
    options.id = text_id(index);
    options.width = width;
    options.caret = ImGui::GetColorU32(ImGuiCol_Text);  // the paper is dark in the dark look
    // Read before the editor runs and compared with its focus afterwards, which tells a field just
    // entered from one that was already active.
    const bool was_active = GImGui->ActiveIdPreviousFrame == options.id;
    const auto out = text::story_edit(
        ui, buffer, [&](float wrap) { return paper_layouter(ui, page.text, wrap); }, options);
    // The hint is only painted at the text's position and never enters the buffer, so it cannot
    // end up in the page's text.
    if (page.text.empty()) {
        // The hint in the empty field's first row.
        text::LayoutJob hint;
        text::TextFormat format;
        format.size = kPaperTextSize;
        format.line_height = kPaperLineHeight;
        format.color = ImGui::GetColorU32(theme::text_weak());
        hint.append(ctx.t("ocr.page_empty"), 0.0f, format);
        hint.wrap_width = width;
        text::paint_galley(ImGui::GetWindowDrawList(), out.text_pos, *ui.layout(std::move(hint)), ui);
    }
    // Clicking into the field gives true once, idle frames after that give false, and a typed
    // letter gives true again.
    return out.has_focus && (!was_active || out.response.changed);
}

// The state of a page without text: what it waits for.
void page_state(context::AppCtx& ctx, std::string_view key, bool running, float width) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const std::string text = ctx.t(key);
    // The spinner and its gap count as part of the line, so the pair is centred together: in a
    // width of 700, a text of 100 with a gap of 8 makes 124 and starts at 288.
    const float text_width = ImGui::CalcTextSize(text.c_str()).x + (running ? 16.0f + ImGui::GetStyle().ItemSpacing.x : 0);
    ImGui::SetCursorScreenPos(ImVec2(at.x + std::max((width - text_width) / 2, 0.0f), at.y + 60.0f));
    if (running) {
        widgets::spinner(16.0f);
        ImGui::SameLine();
    }
    weak_label(text);
    // Back to the top left, so that the Dummy reserves the same height whatever was drawn inside
    // it.
    ImGui::SetCursorScreenPos(ImVec2(at.x, at.y));
    ImGui::Dummy(ImVec2(width, kStateBodyHeight));
}

}  // namespace

ImGuiID text_id(std::size_t page) { return indexed("ocr-text", page); }
ImGuiID page_id(std::size_t page) { return indexed("ocr-page", page); }

// Lays the text out once from the left, then moves the rows of right-to-left paragraphs to the
// right edge in a copy.
std::shared_ptr<const text::Galley> paper_layouter(text::Context& ui, std::string_view text, float wrap_width) {
    text::LayoutJob job;
    text::TextFormat format;
    format.family = text::kProportional;
    format.size = kPaperTextSize;
    format.line_height = kPaperLineHeight;
    format.color = ImGui::GetColorU32(ImGuiCol_Text);
    job.append(text, 0.0f, format);
    job.wrap_width = wrap_width;
    std::shared_ptr<const text::Galley> galley = ui.layout(std::move(job));
    // An infinite wrap width has no right edge to align to, and text without right-to-left letters
    // can use the shared galley as it is.
    if (!std::isfinite(wrap_width) || !kavrin_core::fonts::has_right_to_left(text)) return galley;
    // A paragraph whose first strong letter reads from the right starts at the right, as in the document.
    std::vector<bool> right_to_left;
    std::optional<bool> strong;
    // Collects one flag per paragraph. Digits, spaces and punctuation do not decide, so "1. "
    // before a Hebrew word still gives true; a paragraph without a strong letter counts as left to
    // right.
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = kavrin_core::utf8::next(text, pos);
        if (c == U'\n') {
            right_to_left.push_back(strong.value_or(false));
            strong.reset();
            continue;
        }
        if (strong) continue;
        const UCharDirection d = u_charDirection(static_cast<UChar32>(c));
        if (d == U_LEFT_TO_RIGHT) strong = false;
        else if (d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC) strong = true;
    }
    // The last paragraph has no newline to close it, so its flag is added here.
    right_to_left.push_back(strong.value_or(false));
    // The galley is shared and const, so the rows are moved in a copy of it.
    auto placed = std::make_shared<text::Galley>(*galley);
    std::size_t paragraph = 0;
    // Wrapped rows of one paragraph share its flag, since the counter moves on only after a row
    // that ends with a newline. A row 300 wide in a wrap width of 700 moves by 400.
    for (text::Row& row : placed->rows) {
        if (paragraph < right_to_left.size() && right_to_left[paragraph])
            row.translate(ImVec2(std::max(wrap_width - row.width(), 0.0f), 0.0f));
        if (row.ends_with_newline) ++paragraph;
    }
    for (const text::Row& row : placed->rows) placed->rect.Add(row.rect);
    return placed;
}

// Draws one block at the cursor and reports at most one event; Focus replaces a Rerun from the
// same frame.
BlockEvent page_block(context::AppCtx& ctx, std::span<od::DocumentPage> pages, std::size_t index, bool running,
                      float width) {
    if (index >= pages.size()) return BlockEvent::None;
    od::DocumentPage& page = pages[index];
    BlockEvent event = BlockEvent::None;
    if (header_row(ctx, page, index, width)) event = BlockEvent::Rerun;

    // The paper is painted under its content once the content's height is known.
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 paper_min = ImGui::GetCursorScreenPos();
    const float inner = std::max(width - 2 * kPaperMarginX, 1.0f);
    // Content goes to channel 1 and the paper to channel 0, which the merge puts underneath. Each
    // path from here must reach ChannelsMerge.
    draw->ChannelsSplit(2);
    draw->ChannelsSetCurrent(1);
    ImGui::SetCursorScreenPos(ImVec2(paper_min.x + kPaperMarginX, paper_min.y + kPaperMarginY));
    ImGui::BeginGroup();
    // A page being recognised again keeps its earlier text on screen and editable, with a small
    // note below it.
    if (page.result) {
        if (paper_text(ctx, page, index, inner)) event = BlockEvent::Focus;
        if (running) {
            theme::FontScope small(theme::font(theme::Family::Proportional, theme::kSmall));
            weak_label(ctx.t("ocr.page_running"));
        }
    } else {
        // The dereference relies on block_look giving a state for a page without a result.
        page_state(ctx, *block_look(page, running).state, running, inner);
    }
    ImGui::EndGroup();
    const ImVec2 paper_max(paper_min.x + width, ImGui::GetItemRectMax().y + kPaperMarginY);
    draw->ChannelsSetCurrent(0);
    viewer::chrome::soft_shadow(draw, paper_min, paper_max, 2.0f, 10.0f, theme::is_dark() ? 90 : 22);
    draw->AddRectFilled(paper_min, paper_max, ImGui::GetColorU32(theme::window_fill()), 3.0f);
    draw->AddRect(paper_min, paper_max, ImGui::GetColorU32(theme::outline()), 3.0f, 0, 1.0f);
    draw->ChannelsMerge();
    ImGui::SetCursorScreenPos(ImVec2(paper_min.x, paper_max.y));
    // Moving the cursor alone does not enlarge the caller's group; this empty item does, so the
    // measured height includes the paper's bottom margin.
    ImGui::Dummy(ImVec2(width, 0));
    return event;
}

void OcrScreen::draw_text_pane(context::AppCtx& ctx, const ImRect& area) {
    ImDrawList* draw = ImGui::GetWindowDrawList();
    // The progress strip.
    const ImRect strip(area.Min, ImVec2(area.Max.x, area.Min.y + 3.0f));
    if (run) {
        float fraction = 0;
        if (const auto& p = run->job.progress; p && p->total > 0)
            fraction = std::clamp(static_cast<float>(p->done) / static_cast<float>(p->total), 0.0f, 1.0f);
        draw->AddRectFilled(strip.Min, strip.Max, ImGui::GetColorU32(theme::fade(theme::accent(), 0.15f)));
        draw->AddRectFilled(strip.Min, ImVec2(strip.Min.x + strip.GetWidth() * fraction, strip.Max.y),
                            ImGui::GetColorU32(theme::accent()));
    }
    text_pane.rect = area;

    auto pages = document.pages();
    const float paper = std::min(area.GetWidth(), 812.0f) - 32.0f;
    // Zero means not yet known: new pages get it here and receive an estimate in the loop below,
    // while heights already stored stay.
    text_pane.heights.resize(pages.size(), 0.0f);
    for (std::size_t i = 0; i < pages.size(); ++i)
        if (text_pane.heights[i] <= 0) text_pane.heights[i] = block_height(pages[i].text, paper - 88.0f);
    const auto tops = tops_of(text_pane.heights);
    const float total = tops.empty() ? 16.0f : tops.back() + text_pane.heights.back() + 18.0f;

    if (text_pane.scroll_to) {
        // Has to come before BeginChild, as it applies to the next window begun; -1 leaves the
        // horizontal scroll alone.
        ImGui::SetNextWindowScroll(ImVec2(-1.0f, scroll_for(tops, *text_pane.scroll_to)));
        scrolled_to_ = text_pane.scroll_to;
    }
    text_pane.scroll_to.reset();
    ImGui::SetCursorScreenPos(ImVec2(area.Min.x, strip.Max.y));
    ImGui::BeginChild("ocr-text-pane", ImVec2(area.GetWidth(), std::max(area.GetHeight() - 3.0f, 1.0f)), false);
    const float width = ImGui::GetContentRegionAvail().x;
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    // Claims the full height up front, because skipped blocks submit nothing and the scroll range
    // would otherwise shrink to the drawn ones.
    ImGui::Dummy(ImVec2(width, total));
    const float view_top = ImGui::GetScrollY();
    const float view_height = ImGui::GetWindowHeight();
    const float left = origin.x + (width - paper) / 2;
    // An empty optional equals no index, so with nothing running each block is drawn as idle.
    const auto running = recognising();
    std::optional<std::size_t> rerun, focused;
    bool measured = false;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (tops[i] + text_pane.heights[i] < view_top - kDrawMargin || tops[i] > view_top + view_height + kDrawMargin)
            continue;
        ImGui::SetCursorScreenPos(ImVec2(left, origin.y + tops[i]));
        ImGui::BeginGroup();
        const BlockEvent event = page_block(ctx, pages, i, running == i, paper);
        ImGui::EndGroup();
        if (event == BlockEvent::Rerun) rerun = i;
        if (event == BlockEvent::Focus) focused = i;
        const float used = ImGui::GetItemRectSize().y;
        // The half pixel of tolerance keeps rounding differences from requesting frame after
        // frame.
        if (std::fabs(used - text_pane.heights[i]) > 0.5f) {
            text_pane.heights[i] = used;
            measured = true;
            repaint::request_after(std::chrono::milliseconds(0));
        }
    }
    ImGui::EndChild();

    text_pane.tops = tops_of(text_pane.heights);
    // A block scrolled to moves while the blocks around it replace their estimates
    // with measured heights: it is scrolled to again until they stop changing.
    if (measured && scrolled_to_ && !text_pane.scroll_to)
        text_pane.scroll_to = scrolled_to_;
    else
        scrolled_to_.reset();
    // The current page is the one at 30% of the view: scrolled to 2000 in a view 1000 high, the
    // one at 2300.
    text_pane.page = viewer::layout::index_at(text_pane.tops, view_top + kFocusLine * view_height);
    // Typing on in the same page reports Focus again; the comparison keeps that from pulling the
    // preview back each time.
    if (focused && *focused != synced_page) {
        synced_page = *focused;
        preview_scroll_to = *focused;
    }
    if (rerun) recognize(ctx, {*rerun});
}

}  // namespace kavrin_desktop::screens::ocr
