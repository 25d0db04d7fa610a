// The rich editor's frame: rich paste, fonts, zoom and columns, then the
// scroll area with the page sheets under the body, the header and footer bands
// and the footnote areas of the pages in view.
#include <algorithm>
#include <cmath>
#include <limits>
#include <ranges>
#include <tuple>
#include <variant>
#include <vector>

#include <imgui_internal.h>

#include "app/context.h"
#include "app/editor/fonts.h"
#include "app/editor/rich.h"
#include "app/editor/ruler.h"
#include "app/editor/view.h"
#include "app/text/paint.h"
#include "app/text/story_edit.h"
#include "core/document/edit/flow.h"
#include "core/document/edit/text_edit.h"
#include "core/document/metrics/metrics.h"
#include "core/utf8.h"

namespace kavrin_desktop::editor::rich {

namespace edit = kavrin_core::document::edit;

namespace {

constexpr ImU32 kInk = IM_COL32(31, 35, 40, 255);
constexpr ImU32 kBorder = IM_COL32(213, 218, 225, 255);
constexpr ImU32 kMarks = IM_COL32(184, 192, 204, 255);
constexpr ImU32 kLine = IM_COL32(201, 207, 216, 255);
constexpr ImU32 kBand = IM_COL32(37, 99, 235, 255);
constexpr ImU32 kPale = text::premultiplied(140, 140, 140, 140);
using view::kNoteIndent;
constexpr float kMaxSide = 5000.0f;  // pt: larger pages are shown at this size

// The page setup as drawn: sides and margins a doctored file may carry (zero,
// negative, NaN, absurd) are clamped here only; the document keeps its values.
doc::page::PageSetup display_setup(doc::page::PageSetup s) {
    const doc::page::PageSetup plain;
    auto fix = [](float v, float lo, float hi, float fallback) {
        return std::isfinite(v) ? std::clamp(v, lo, std::max(lo, hi)) : std::clamp(fallback, lo, std::max(lo, hi));
    };
    s.width = fix(s.width, 72.0f, kMaxSide, plain.width);
    s.height = fix(s.height, 72.0f, kMaxSide, plain.height);
    auto& m = s.margins;
    m.left = fix(m.left, 0.0f, s.width - 36.0f, plain.margins.left);
    m.right = fix(m.right, 0.0f, s.width - 36.0f - m.left, plain.margins.right);
    m.top = fix(m.top, 0.0f, s.height - 36.0f, plain.margins.top);
    m.bottom = fix(m.bottom, 0.0f, s.height - 36.0f - m.top, plain.margins.bottom);
    m.header = fix(m.header, 0.0f, s.height, plain.margins.header);
    m.footer = fix(m.footer, 0.0f, s.height, plain.margins.footer);
    return s;
}

// The text area of the endnotes' pages, in px from the page's corner: the last
// section's paper with the endnotes' own margins.
ImRect endnote_area(const page::PageGrid& grid) {
    const auto& last = grid.sections.empty() ? grid.setup : grid.sections.back();
    const doc::page::PageSetup s = display_setup(doc::page::endnote_page(last));
    const auto& m = s.margins;
    const float z = grid.zoom;
    return ImRect(ImVec2(layout::px(m.left, z), layout::px(m.top, z)),
                  ImVec2(layout::px(s.width - m.right, z), layout::px(s.height - m.bottom, z)));
}

int whole(float v) {
    if (std::isnan(v)) return 0;
    return static_cast<int>(std::clamp<double>(std::trunc(v), std::numeric_limits<int>::min(),
                                               std::numeric_limits<int>::max()));
}

// A zone of the page sensing a double click of the primary button.
bool double_clicked(text::Context& ui, ImGuiID zone_id, const ImRect& zone) {
    ImGui::SetCursorScreenPos(zone.Min);
    ImGui::PushID(static_cast<int>(zone_id));
    ImGui::InvisibleButton("zone", zone.GetSize());
    ImGui::PopID();
    ui.note_item(zone_id, zone);
    return ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
}

bool empty_text(const std::vector<Paragraph>& paragraphs) {
    return std::ranges::all_of(paragraphs, [](const Paragraph& p) { return edit::paragraph_len(p) == 0; });
}

}  // namespace

page::PageGrid RichEditor::frame_grid(float width) {
    page::PageGrid grid;
    grid.setup = display_setup(document.section.page);
    // A break closing a section holds that section's setup; the last section has the document's.
    if (const std::pair at{revision, block_stamp(document.blocks)}; at != closed_at_) {
        ++body_scans;
        closed_.clear();
        closing_blocks_.clear();
        banded_ = false;
        for (std::size_t b = 0; b < document.blocks.size(); ++b)
            if (const auto* br = std::get_if<doc::PageBreak>(&document.blocks[b]); br && br->closes) {
                closed_.push_back(*br->closes);
                closing_blocks_.push_back(b);
                banded_ = banded_ || br->bands;
            }
        closed_at_ = at;
    }
    for (const auto& s : closed_) grid.sections.push_back(display_setup(s));
    if (!grid.sections.empty()) {
        grid.sections.push_back(grid.setup);
        grid.setup = grid.sections.front();
        grid.banded = banded_;
        // Sections all alike lay out as one, unless a later one counts its pages anew.
        const bool restarts = std::ranges::any_of(grid.sections | std::views::drop(1),
                                                  [](const auto& s) { return s.number_start.has_value(); });
        if (!banded_ && !restarts && std::ranges::all_of(grid.sections, [&](const auto& s) { return s == grid.setup; }))
            grid.sections.clear();
    }
    grid.web = web_view;
    grid.view_width = std::max(width - 48.0f, 1.0f);
    float widest = grid.setup.width;
    for (const auto& s : grid.sections) widest = std::max(widest, s.width);
    const float pw = widest * page::kPxPerPt;
    std::size_t columns = 1;
    if (!web_view && fit == 2) {
        auto count = [&] { return std::max(std::floor((width - 24.0f) / (pw * zoom_ + 24.0f)), 0.0f); };
        if (count() <= 1.0f) {
            zoom_ = std::clamp((width - 72.0f) / (2.0f * pw), kMinZoom, kMaxZoom);
            if (std::isnan(zoom_)) zoom_ = kMinZoom;
        }
        columns = std::max<std::size_t>(static_cast<std::size_t>(std::min(count(), 1000.0f)), 1);
    } else if (!web_view && fit == 1) {
        zoom_ = std::clamp(grid.view_width / pw, kMinZoom, kMaxZoom);
    }
    grid.columns = columns;
    grid.zoom = zoom_;
    return grid;
}

page::PageGrid RichEditor::pushed_by_bands(text::Context& ui, page::PageGrid grid) {
    if (grid.web) return grid;
    const float scale = page::kPxPerPt * grid.zoom;
    // A band's height in points, set at a text width in px (a few sections' widths are measured).
    // (band, width, height); sections' bands alike (one kept from the section before) are measured once.
    std::vector<std::tuple<const std::vector<Paragraph>*, float, float>> measured;
    // A band of empty paragraphs still takes their lines' room, as the export and LibreOffice keep it.
    auto height = [&](StoryId band, float width) {
        const std::vector<Paragraph>* ps = band_paragraphs(band);
        if (!ps || ps->empty()) return 0.0f;
        for (const auto& [b, w, h] : measured)
            if (w == width && (b == ps || *b == *ps)) return h;
        const float h = band_flow(ui, *ps, width, grid.zoom, nullptr) / scale;
        measured.emplace_back(ps, width, h);
        return h;
    };
    // The first section's bands, where the sections have their own; else the document's.
    const std::optional<std::size_t> opening = band_block(0, grid.banded);
    const bool first = band_paragraphs(StoryId{StoryId::Header{true, opening}}) != nullptr;
    // A header taller than the room above the top margin pushes the body down, a footer up; the document keeps its
    // margins. The first page's own bands push that page only.
    auto bottom = [&](const doc::page::PageSetup& s, float footer) {
        const auto& m = s.margins;
        const float room = s.height - 72.0f;  // the body keeps an inch at least
        // Only a band there pushes the body (a band of empty paragraphs has their lines' height).
        return std::min(footer > 0.0f ? std::max(m.bottom, m.footer + footer) : m.bottom,
                        std::max(room - m.top, m.bottom));
    };
    auto top = [&](const doc::page::PageSetup& s, float header, float below) {
        const auto& m = s.margins;
        const float room = s.height - 72.0f;
        return std::min(header > 0.0f ? std::max(m.top, m.header + header) : m.top, std::max(room - below, m.top));
    };
    // Each later section's pages are never the first: its setup takes the later bands' push in its margins.
    for (std::size_t k = 0; k < grid.sections.size(); ++k) {
        doc::page::PageSetup& s = grid.sections[k];
        const std::optional<std::size_t> own = band_block(k, grid.banded);
        const float w = std::max((s.width - s.margins.left - s.margins.right) * scale, 1.0f);
        const float b = bottom(s, height(StoryId{StoryId::Footer{false, own}}, w));
        const doc::page::PageSetup plain = s;
        s.margins.top = top(s, height(StoryId{StoryId::Header{false, own}}, w), b);
        s.margins.bottom = b;
        // Its first page's own bands, where it has them and they push it otherwise.
        if (k == 0 || !band_paragraphs(StoryId{StoryId::Header{true, own}})) continue;
        doc::page::PageSetup first = plain;
        first.margins.bottom = bottom(plain, height(StoryId{StoryId::Footer{true, own}}, w));
        first.margins.top = top(plain, height(StoryId{StoryId::Header{true, own}}, w), first.margins.bottom);
        if (first != s) {
            grid.firsts.resize(grid.sections.size());
            grid.firsts[k] = first;
        }
    }
    const float w = grid.content_width();
    const float later_bottom = bottom(grid.setup, height(StoryId{StoryId::Footer{false, opening}}, w));
    const float first_bottom =
        first ? bottom(grid.setup, height(StoryId{StoryId::Footer{true, opening}}, w)) : later_bottom;
    const float later_top = top(grid.setup, height(StoryId{StoryId::Header{false, opening}}, w), later_bottom);
    const float first_top =
        first ? top(grid.setup, height(StoryId{StoryId::Header{true, opening}}, w), first_bottom) : later_top;
    auto& m = grid.setup.margins;
    m.top = std::min(first_top, later_top);
    m.bottom = std::min(first_bottom, later_bottom);
    grid.first_shift = first_top - m.top;
    grid.later_shift = later_top - m.top;
    grid.first_rise = first_bottom - m.bottom;
    grid.later_rise = later_bottom - m.bottom;
    return grid;
}

std::optional<std::size_t> RichEditor::band_block(std::size_t section, bool banded) const {
    if (!banded || section >= closing_blocks_.size()) return std::nullopt;
    const std::size_t b = closing_blocks_[section];
    const auto* br = b < document.blocks.size() ? std::get_if<doc::PageBreak>(&document.blocks[b]) : nullptr;
    if (!br || !br->bands) return std::nullopt;
    return b;
}

StoryId RichEditor::band_story(const page::PageGrid& grid, std::size_t page, bool header) const {
    const std::optional<std::size_t> block = band_block(grid.section_of(page), grid.banded);
    const bool starts = grid.banded ? grid.section_start(page) == page : page == 0;
    const bool first = starts && band_paragraphs(StoryId{StoryId::Header{true, block}}) != nullptr;
    // Even and odd go by the page's shown number.
    const bool even = !first && grid.page_number(page) % 2 == 0 &&
                      band_paragraphs(StoryId{StoryId::Header{false, block, true}}) != nullptr;
    if (header) return StoryId{StoryId::Header{first, block, even}};
    return StoryId{StoryId::Footer{first, block, even}};
}

void RichEditor::ui(text::Context& ui, context::AppCtx& app) {
    // Rich paste: a paste of what this editor copied keeps its formatting.
    if (focus && editable && ImGui::GetActiveID() == story::widget_id(id, *focus)) {
        bool copy_or_cut = false;
        std::optional<std::string> pasted;
        for (const text::Event& e : ui.input().events()) {
            if (e.kind == text::Event::Kind::Copy || e.kind == text::Event::Kind::Cut) copy_or_cut = true;
            if (e.kind == text::Event::Kind::Paste && !pasted) {
                std::string t = e.text;
                for (std::size_t at = t.find("\r\n"); at != std::string::npos; at = t.find("\r\n", at)) t.erase(at, 1);
                pasted = std::move(t);
            }
        }
        copy_selection = copy_or_cut && selection.first < selection.second;
        if (pasted && clipboard && clipboard->first == *pasted) {
            while (ui.input().take_paste()) {
            }
            record(snapshot_state());
            std::size_t caret = selection.first;
            const auto fragment = clipboard->second;
            const auto [from, to] = selection;
            with_story(*focus, [&](std::vector<Paragraph>& ps) {
                edit::delete_range(ps, from, to);
                caret = edit::insert_fragment(ps, from, fragment);
            });
            select_request = StorySelection{*focus, caret, caret};
        }
    }
    fonts::install_pending(ui);
    // Marks numbered by page follow last frame's pages: a change is laid out again.
    if (renumber_notes()) ui.request_repaint();
    const bool copy_body = select_whole_body(ui);

    if (show_comments && !document.comments.empty()) {
        // The comments list takes a fixed strip at the right edge.
        const float full = ImGui::GetContentRegionAvail().x;
        ImGui::BeginChild(ImHashStr("body", 0, id), ImVec2(std::max(full - 260.0f, 1.0f), 0));
    }
    if (header_footer_page && ui.input().pressed(text::kNone, text::Key::Escape)) header_footer_page.reset();

    const page::PageGrid grid = frame_grid(ImGui::GetContentRegionAvail().x);
    if (show_ruler && !grid.web && grid.column_count() == 1) {
        const ruler::Indents indents{caret_format.indent_left, caret_format.indent_right, caret_format.first_line};
        // It shows and drags the document's own setup (its last section's), as the page setup dialog does, over
        // where a page of that size stands.
        page::PageGrid own = grid;
        own.setup = display_setup(document.section.page);
        const float left =
            frame.page_left + (grid.sections.empty() ? 0.0f : (grid.widest() - own.page_width()) / 2.0f);
        const auto edit = ruler::show(ui, id, own, left, indents, focus.has_value() && editable);
        if (const auto* i = edit ? std::get_if<ruler::Indents>(&*edit) : nullptr) {
            apply(Command::Indents{i->left, i->right, i->first_line});
        } else if (const auto* m = edit ? std::get_if<ruler::Margins>(&*edit) : nullptr) {
            doc::page::PageSetup setup = document.section.page;
            setup.margins = {m->top, m->right, m->bottom, m->left, m->header, m->footer};
            apply(Command::PageSetup{setup});
        }
    }
    ImGui::BeginChild(ImHashStr("scroll", 0, id), ImVec2(0, 0), false,
                      ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_AlwaysVerticalScrollbar);
    scroll_content(ui, app, pushed_by_bands(ui, grid));
    ImGui::EndChild();
    if (copy_body) {
        // What the focused story put on the clipboard is only its part: the whole body goes instead.
        ui.input().clipboard().set(document.plain_text());
        clipboard.reset();
    }
    if (show_comments && !document.comments.empty()) {
        ImGui::EndChild();
        ImGui::SameLine(0.0f, 0.0f);
        const ImVec2 at = ImGui::GetCursorScreenPos();
        ImGui::GetWindowDrawList()->AddLine(at, ImVec2(at.x, at.y + ImGui::GetContentRegionAvail().y),
                                            ImGui::GetColorU32(ImGuiCol_Separator));
        ImGui::BeginChild(ImHashStr("comments", 0, id), ImVec2(260.0f, 0));
        comments_panel(app);
        ImGui::EndChild();
    }
}

void RichEditor::scroll_content(text::Context& ui, context::AppCtx& app, const page::PageGrid& given) {
    const float z = given.zoom;
    const ImVec2 corner = ImGui::GetCursorScreenPos();
    const float available = ImGui::GetContentRegionAvail().x;
    const std::size_t columns = given.column_count();
    float total = given.view_width;
    if (!given.web) {
        const auto n = static_cast<float>(std::min(std::max<std::size_t>(frame.page_count, 1), columns));
        total = ((given.sections.empty() ? given.page_width() : given.widest()) + page::kPageGap) * n - page::kPageGap;
    }
    const float left = std::max((available - total) / 2.0f, 24.0f);
    const ImVec2 origin(corner.x + left, corner.y + 24.0f);
    frame.origin = origin;
    frame.page_left = origin.x;
    frame.grid = given;

    ImDrawList* list = ImGui::GetWindowDrawList();
    list->ChannelsSplit(2);
    list->ChannelsSetCurrent(1);
    frame.responses.clear();
    frame.shown.clear();
    frame.margin_zones.clear();
    frame.open_note_area.reset();
    drop_unwanted_pictures();

    // Footnotes at 9 pt, measured before the body so each page keeps their room.
    const float wrap = std::max(given.content_width() - kNoteIndent * z, 1.0f);
    const ImRect end_area = endnote_area(given);
    const float end_wrap = std::max(end_area.GetWidth() - kNoteIndent * z, 1.0f);
    const LaidNotes& laid_notes = note_cache.layout(ui, document.notes, wrap, end_wrap, z, revision);
    const auto& heights = laid_notes.heights;
    const layout::Pager pager = body(ui, origin, given, heights);
    // Each page where the pager put it, at its section's size.
    frame.grid = pager.grid;
    const page::PageGrid& grid = *frame.grid;
    frame.page_count = grid.web ? 1 : pager.page + 1;
    frame.notes = pager.notes;
    // Endnotes start a page of their own after the body and go on over new pages, as the export sets them.
    // Their pages have margins of their own and no header or footer.
    frame.endnotes.clear();
    frame.endnote_pages.reset();
    if (!grid.web) {
        std::size_t page = pager.page;
        float used = 0.0f;  // from the endnote page's top margin, as they are drawn
        for (std::size_t i = 0; i < document.notes.size(); ++i) {
            if (!document.notes[i].endnote) continue;
            if (!frame.endnote_pages) {
                ++page;
                used = 0.0f;
                frame.endnote_pages = page;
            }
            const float h = note_height(ui, i, laid_notes);
            if (used > 0.0f && used + h > end_area.GetHeight()) {
                ++page;
                used = 0.0f;
            }
            frame.endnotes.emplace_back(page, i, used);
            used += h;
        }
        frame.page_count = std::max(frame.page_count, page + 1);
    }
    frame.web_height = grid.web ? pager.used : 0.0f;

    const ImRect clip(list->GetClipRectMin(), list->GetClipRectMax());
    std::vector<std::size_t> visible{0};
    frame.current_page = 0;
    if (!grid.web) {
        visible = page::visible_pages(grid, origin, clip, frame.page_count);
        const ImVec2 c = clip.GetCenter();
        frame.current_page =
            std::min(grid.page_at(ImVec2(c.x - origin.x, c.y - origin.y), frame.page_count), frame.page_count - 1);
    }
    list->ChannelsSetCurrent(0);
    for (std::size_t p : visible) {
        const ImRect rect = grid.page_rect(p, origin, frame.web_height);
        for (const page::Shape& shape : page::page_shapes(rect, kBorder)) page::paint(list, shape);
        if (grid.web) continue;
        const ImVec2 at(origin.x + grid.page_origin(p).x, origin.y + grid.page_origin(p).y);
        const auto& m = grid.setup_of(p).margins;
        ImRect area(ImVec2(at.x + layout::px(m.left, z), at.y + layout::px(m.top, z) + grid.shift(p)),
                    ImVec2(at.x + layout::px(m.left, z) + grid.content_width(p),
                           at.y + layout::px(m.top, z) + grid.content_height(p) - grid.rise(p)));
        if (frame.endnote_pages && p >= *frame.endnote_pages)
            area = ImRect(ImVec2(at.x + end_area.Min.x, at.y + end_area.Min.y),
                          ImVec2(at.x + end_area.Max.x, at.y + end_area.Max.y));
        for (const page::Segment& s : page::corner_marks(area, kMarks, 16.0f * z)) page::paint(list, s);
    }
    list->ChannelsSetCurrent(1);
    if (!grid.web) {
        for (std::size_t p : visible) bands(ui, app, p, origin, visible);
        for (std::size_t p : visible) paint_notes(ui, p, origin, pager, laid_notes);
    }
    list->ChannelsMerge();

    paint_whole_body();
    for (const text::Response& r : std::exchange(frame.responses, {})) canvas(r);
    if (ImGui::BeginPopupEx(menu_id(), ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                           ImGuiWindowFlags_NoSavedSettings)) {
        context_menu_ui(app);
        ImGui::EndPopup();
    }

    const ImVec2 size = grid.size(frame.page_count, frame.web_height);
    ImGui::SetCursorScreenPos(corner);
    const ImVec2 extent(size.x + left + 24.0f, size.y + 48.0f);
    ImGui::Dummy(extent);
    if (columns >= 2) {
        // The stories on the pages take no input here, so the click is read directly.
        const ImVec2 mouse = ImGui::GetIO().MousePos;
        const ImRect all(corner, ImVec2(corner.x + extent.x, corner.y + extent.y));
        if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && ImGui::IsMousePosValid(&mouse) &&
            ImGui::IsWindowHovered() && all.Contains(mouse)) {
            page_request = grid.page_at(ImVec2(mouse.x - origin.x, mouse.y - origin.y), frame.page_count);
            fit = 0;
            zoom_ = 1.0f;
        }
    }
    if (columns == 1) blank_click(grid, origin);
    if (const auto at = std::exchange(frame.click_beside, std::nullopt); at && columns == 1) caret_near(*at);
    if (const auto page = std::exchange(page_request, std::nullopt)) {
        if (columns == 1) {
            const ImRect r = grid.page_rect(*page, origin, 0.0f);
            ImGui::SetScrollY(ImGui::GetScrollY() + r.Min.y - ImGui::GetWindowPos().y);
        } else {
            page_request = page;
        }
    }
}

bool RichEditor::select_whole_body(text::Context& ui) {
    const bool in_body = focus && (std::holds_alternative<StoryId::Flow>(focus->kind) ||
                                   std::holds_alternative<StoryId::Cell>(focus->kind));
    bool copy = false;
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) whole_body = false;
    for (const text::Event& e : ui.input().events()) {
        using K = text::Event::Kind;
        if (e.kind == K::Key && e.pressed && e.mods.command && !e.mods.alt && e.key == text::Key::A) {
            whole_body = in_body && !header_footer_page && !open_note;
        } else if (e.kind == K::Copy || e.kind == K::Cut) {
            copy = copy || whole_body;
        } else if ((e.kind == K::Key && e.pressed && e.key != text::Key::None &&
                    !(e.mods.command && (e.key == text::Key::C || e.key == text::Key::X))) ||
                   e.kind == K::Text || e.kind == K::Paste || (e.kind == K::PointerButton && e.pressed)) {
            whole_body = false;
        }
    }
    if (!in_body) whole_body = false;
    return copy;
}

void RichEditor::paint_whole_body() {
    if (!whole_body) return;
    ImDrawList* list = ImGui::GetWindowDrawList();
    for (const ShownStory& s : frame.shown)
        if (std::holds_alternative<StoryId::Flow>(s.story.kind) || std::holds_alternative<StoryId::Cell>(s.story.kind))
            text::paint_selection(list, s.text_pos, *s.galley, {0, s.galley->chars});
}

void RichEditor::blank_click(const page::PageGrid& grid, ImVec2 origin) {
    const ImGuiContext& g = *GImGui;
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    if (!ImGui::IsMouseClicked(ImGuiMouseButton_Left) || !ImGui::IsMousePosValid(&mouse)) return;
    // A margin zone's button is active from the press on; any other active item took the click.
    const bool zone_active = std::ranges::find(frame.margin_zones, g.ActiveId) != frame.margin_zones.end();
    if (!ImGui::IsWindowHovered(zone_active ? ImGuiHoveredFlags_AllowWhenBlockedByActiveItem : 0)) return;
    // Only a click that no widget took: none hovered, or a margin zone, which waits for a double click.
    if (g.HoveredId != 0 && std::ranges::find(frame.margin_zones, g.HoveredId) == frame.margin_zones.end()) return;
    if (grid.web) {
        if (!grid.page_rect(0, origin, frame.web_height).Contains(mouse)) return;
    } else {
        // The gap between pages counts as the page beside it.
        const std::size_t p = grid.page_at(ImVec2(mouse.x - origin.x, mouse.y - origin.y), frame.page_count);
        ImRect page = grid.page_rect(p, origin, 0.0f);
        page.Expand(ImVec2(0.0f, page::kPageGap));
        if (!page.Contains(mouse)) return;
        if (header_footer_page) {
            // While the bands are edited the body's area takes no clicks, but beside a band's line reaching into it.
            const auto& m = grid.setup_of(p).margins;
            const float top = origin.y + grid.page_origin(p).y + layout::px(m.top, grid.zoom);
            const bool beside_band = std::ranges::any_of(frame.shown, [&](const ShownStory& s) {
                const bool band = std::holds_alternative<StoryId::Header>(s.story.kind) ||
                                  std::holds_alternative<StoryId::Footer>(s.story.kind);
                return band && mouse.y >= s.text_pos.y + s.galley->rect.Min.y &&
                       mouse.y <= s.text_pos.y + s.galley->rect.Max.y;
            });
            if (mouse.y >= top && mouse.y <= top + grid.content_height(p) && !beside_band) return;
        }
    }
    caret_near(mouse);
}

void RichEditor::caret_near(ImVec2 mouse) {
    // The stories the click may go to: the open note in its area (its number's
    // column too), the bands while they are edited, else the body.
    const std::optional<std::size_t> in_note =
        frame.open_note_area && frame.open_note_area->second.Contains(mouse)
            ? std::optional<std::size_t>(frame.open_note_area->first)
            : std::nullopt;
    auto wanted = [&](const StoryId& s) {
        if (in_note) return s == StoryId{StoryId::Note{*in_note}};
        if (header_footer_page)
            return std::holds_alternative<StoryId::Header>(s.kind) || std::holds_alternative<StoryId::Footer>(s.kind);
        return std::holds_alternative<StoryId::Flow>(s.kind) || std::holds_alternative<StoryId::Cell>(s.kind);
    };
    // The nearest row of the stories laid out: nearest in height first, then across.
    const ShownStory* best = nullptr;
    std::size_t best_row = 0;
    std::pair<float, float> best_distance{std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
    for (const ShownStory& shown : frame.shown) {
        if (!wanted(shown.story)) continue;
        for (std::size_t r = 0; r < shown.galley->rows.size(); ++r) {
            ImRect rect = shown.galley->rows[r].rect;
            rect.Translate(shown.text_pos);
            const std::pair<float, float> d{std::max({rect.Min.y - mouse.y, mouse.y - rect.Max.y, 0.0f}),
                                            std::max({rect.Min.x - mouse.x, mouse.x - rect.Max.x, 0.0f})};
            if (d < best_distance) {
                best_distance = d;
                best = &shown;
                best_row = r;
            }
        }
    }
    if (!best) return;
    const text::Galley& galley = *best->galley;
    const ImRect row = galley.rows[best_row].rect;
    // Below a story's last line: its end, as word processors do.
    const bool below_end = best_row + 1 == galley.rows.size() && mouse.y > row.Max.y + best->text_pos.y;
    const std::size_t at = below_end ? galley.chars : galley.offset_in_row(best_row, mouse.x - best->text_pos.x);
    select_request = StorySelection{best->story, at, at};
    // The note's own widget let it close on this click: it stays open.
    if (in_note) open_note = in_note;
}

void RichEditor::bands(text::Context& ui, context::AppCtx& app, std::size_t p, ImVec2 origin,
                       const std::vector<std::size_t>& visible) {
    const auto endnotes_on = [&](std::size_t page) { return frame.endnote_pages && page >= *frame.endnote_pages; };
    if (endnotes_on(p)) return;
    const page::PageGrid& grid = *frame.grid;
    if (std::ranges::binary_search(grid.blanks, p)) return;
    const float z = grid.zoom;
    const auto& m = grid.setup_of(p).margins;
    const ImVec2 P(origin.x + grid.page_origin(p).x, origin.y + grid.page_origin(p).y);
    const float H = grid.page_height(p);
    const float x = P.x + layout::px(m.left, z);
    const float width = grid.content_width(p);
    const float yh = P.y + layout::px(m.header, z);
    const float yf = P.y + H - layout::px(m.footer, z);
    const float yt = P.y + layout::px(m.top, z);
    const float yb = P.y + H - layout::px(m.bottom, z);
    const StoryId header = band_story(grid, p, true);
    const StoryId footer = band_story(grid, p, false);
    const bool first = std::get<StoryId::Header>(header.kind).first;
    const bool even = std::get<StoryId::Header>(header.kind).even;
    if (header_footer_page == p) {
        ImDrawList* list = ImGui::GetWindowDrawList();
        for (std::size_t q : visible) {
            if (endnotes_on(q)) continue;
            const auto& mq = grid.setup_of(q).margins;
            const ImVec2 o(origin.x + grid.page_origin(q).x + layout::px(mq.left, z),
                           origin.y + grid.page_origin(q).y + layout::px(mq.top, z));
            list->AddRectFilled(o, ImVec2(o.x + grid.content_width(q), o.y + grid.content_height(q)), kPale);
        }
        edit_margin(ui, header, ImVec2(x, yh), width, z, false);
        edit_margin(ui, footer, ImVec2(x, yf), width, z, true);
        text::TextFormat f;
        f.size = 12.0f * z;
        f.color = kBand;
        const std::string_view name = app.i18n.t(first  ? "editor.first_page_header"
                                                 : even ? "editor.even_page_header"
                                                        : "editor.header_footer");
        const ImVec2 s = text::measure(ui, name, f);
        ImGui::SetCursorScreenPos(ImVec2(x, yt - s.y));
        text::label(ui, name, f);
        return;
    }
    paint_margin(ui, header, ImVec2(x, yh), width, z, p, false);
    paint_margin(ui, footer, ImVec2(x, yf), width, z, p, true);
    const std::pair<ImRect, StoryId> zones[] = {{ImRect(ImVec2(x, P.y), ImVec2(x + width, yt)), header},
                                                {ImRect(ImVec2(x, yb), ImVec2(x + width, P.y + H)), footer}};
    for (const auto& [zone, story] : zones) {
        if (zone.GetWidth() <= 0.0f || zone.GetHeight() <= 0.0f) continue;
        const int top = whole(zone.Min.y);
        const ImGuiID zid = ImHashStr("margin", 0, ImHashData(&p, sizeof p, ImHashData(&top, sizeof top, id)));
        if (!editable) continue;
        bool twice = double_clicked(ui, zid, zone);
        // The toolkit reports the zone's button hovered under the button's own id.
        frame.margin_zones.push_back(ImGui::GetItemID());
        // A flow running on over the page's end spans its margins too, and its text
        // widget, given first, takes the hover there: the margin still opens its band.
        if (!twice && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left) && zone.Contains(ImGui::GetIO().MousePos)) {
            const ImGuiID hovered = GImGui->HoveredId;
            twice = std::ranges::any_of(frame.shown, [&](const ShownStory& s) {
                return std::holds_alternative<StoryId::Flow>(s.story.kind) && story::widget_id(id, s.story) == hovered;
            });
        }
        if (twice) {
            header_footer_page = p;
            select_request = StorySelection{story, 0, 0};
        }
    }
}

std::string RichEditor::page_label(std::size_t page, bool count) const {
    if (!frame.grid) return std::to_string(count ? page_count() : page + 1);
    const auto format = frame.grid->setup_of(page).number_format.value_or(doc::NumberFormat::Decimal);
    return doc::metrics::format_number(count ? page_count() : frame.grid->page_number(page), format);
}

text::FieldText RichEditor::page_fields(const page::PageGrid& grid, ImVec2 origin) const {
    // The grid is the pager's, alive while the story it lays out is painted.
    return [this, &grid, origin](char32_t mark, ImVec2 at) {
        if (grid.web) return std::u32string();
        const std::size_t page =
            grid.page_at(ImVec2(at.x - origin.x, at.y - origin.y), std::numeric_limits<std::uint32_t>::max());
        const auto format = grid.setup_of(page).number_format.value_or(doc::NumberFormat::Decimal);
        const std::string shown =
            doc::metrics::format_number(mark == text::kPageCountField ? page_count() : grid.page_number(page), format);
        const std::vector<char32_t> chars = text::decode_chars(shown);
        return std::u32string(chars.begin(), chars.end());
    };
}

void RichEditor::paint_margin(text::Context& ui, const StoryId& story, ImVec2 at, float width, float zoom,
                              std::size_t page, bool bottom) {
    const std::vector<Paragraph>* paragraphs = band_paragraphs(story);
    if (!paragraphs || std::holds_alternative<StoryId::Cell>(story.kind) || empty_text(*paragraphs)) return;
    const std::vector<Paragraph> copies = view::substitute_fields(*paragraphs, page_label(page), page_label(page, true));
    if (bottom) at.y -= band_flow(ui, copies, width, zoom, nullptr);
    band_flow(ui, copies, width, zoom, &at);
}

void RichEditor::edit_margin(text::Context& ui, const StoryId& story, ImVec2 at, float width, float zoom,
                             bool bottom) {
    std::vector<Paragraph>* band = band_paragraphs(story);
    if (!band || std::holds_alternative<StoryId::Flow>(story.kind)) return;
    std::vector<Paragraph> taken = std::exchange(*band, {});
    const ImGuiID key = ImHashStr("margin-height", 0, story::widget_id(id, story));
    const float h = ui.temp().get_or_default<float>(key);
    const ImVec2 top(at.x, bottom ? at.y - h : at.y);
    story::StoryInput input = story_input(ui, story, width, zoom);
    if (frame.grid) input.fields = page_fields(*frame.grid, frame.origin);
    // Its pictures at their size, as the band shows them when not edited.
    const auto rooms = picture_rooms(width, zoom);
    input.style.picture_rooms = rooms;
    story::StoryOutput out;
    {
        ImGui::SetCursorScreenPos(top);
        ImGui::PushClipRect(top, ImVec2(top.x + width, std::numeric_limits<float>::max()), true);  // no bottom
        out = story::show_story(ui, std::move(taken), input);
        ImGui::PopClipRect();
    }
    const ImRect r = out.response.rect;
    const float measured = r.GetHeight();
    ui.temp().insert(key, measured);
    if (std::fabs(measured - h) > 0.5f) ui.request_repaint();
    ImGui::GetWindowDrawList()->AddRect(ImVec2(r.Min.x - 2.0f, r.Min.y - 2.0f), ImVec2(r.Max.x + 2.0f, r.Max.y + 2.0f),
                                        kBand, 0.0f, 0, 1.0f);
    finish_story(ui, story, out);
    const std::shared_ptr<const text::Galley> laid = out.text_block;
    const ImVec2 laid_at = out.text_pos;
    put_story(story, commit_story(story, out));
    if (const std::vector<Paragraph>* shown = band_paragraphs(story); shown && laid)
        paint_inline_pictures(ui, *shown, *laid, laid_at, *rooms, zoom);
}

std::vector<std::size_t> RichEditor::note_counts() const {
    const auto& notes = document.notes;
    // Footnotes numbered by page count again on each page their references stood on last frame.
    std::vector<std::size_t> pages(notes.size(), 0);
    if (document.section.footnotes_by_page)
        for (const auto& [page, note] : frame.notes)
            if (note < pages.size()) pages[note] = page;
    std::vector<std::size_t> out;
    out.reserve(notes.size());
    std::size_t footnotes = 0, endnotes = 0, page = 0;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        if (!notes[i].endnote && pages[i] != page) {
            page = pages[i];
            footnotes = 0;
        }
        out.push_back(notes[i].endnote ? endnotes++ : footnotes++);
    }
    return out;
}

std::string RichEditor::note_label(std::size_t note) const {
    const auto& notes = document.notes;
    if (note >= notes.size()) return std::to_string(note + 1);
    return doc::metrics::note_number(document.section, notes[note].endnote, note_counts()[note]);
}

bool RichEditor::renumber_notes() {
    const auto& notes = document.notes;
    const doc::Section& section = document.section;
    const bool plain = section.footnote_start == 1 && section.footnote_format.value_or(doc::NumberFormat::Decimal) ==
                                                          doc::NumberFormat::Decimal && !section.footnotes_by_page;
    if (plain && std::ranges::none_of(notes, &doc::Note::endnote)) {
        const bool had = note_marks_ != nullptr;
        note_marks_.reset();
        return had;
    }
    std::vector<std::string> marks;
    marks.reserve(notes.size());
    const std::vector<std::size_t> counts = note_counts();
    for (std::size_t i = 0; i < notes.size(); ++i)
        marks.push_back(doc::metrics::note_number(section, notes[i].endnote, counts[i]));
    if (note_marks_ && *note_marks_ == marks) return false;
    note_marks_ = std::make_shared<const std::vector<std::string>>(std::move(marks));
    return true;
}

float RichEditor::note_height(text::Context& ui, std::size_t i, const LaidNotes& laid) const {
    // An open note is edited at the body's size, taller than laid out: its room
    // is what it measured last frame, so its last line stays above the footer.
    const float laid_height = i < laid.shown.size() ? laid.shown[i] : 0.0f;
    if (open_note != i) return laid_height;
    const ImGuiID key = ImHashStr("open-note-height", 0, ImHashData(&i, sizeof i, id));
    return std::max(laid_height, ui.temp().get_or_default<float>(key));
}

void RichEditor::paint_notes(text::Context& ui, std::size_t p, ImVec2 origin, const layout::Pager& pager,
                             const LaidNotes& laid) {
    const page::PageGrid& grid = *frame.grid;
    const float z = grid.zoom;
    const auto& m = grid.setup_of(p).margins;
    const ImVec2 P(origin.x + grid.page_origin(p).x, origin.y + grid.page_origin(p).y);
    const float x = P.x + layout::px(m.left, z);
    const float top = P.y + layout::px(m.top, z);
    ImDrawList* list = ImGui::GetWindowDrawList();
    // Footnotes at the page's foot. A reference to a note the document lacks has nothing to show.
    std::vector<std::size_t> here;
    for (const auto& [page, note] : pager.notes)
        if (page == p && note < document.notes.size() && !document.notes[note].endnote) here.push_back(note);
    if (!here.empty()) {
        float total = 0.0f;
        for (std::size_t i : here) total += note_height(ui, i, laid);
        const float y = top + grid.content_height(p) - grid.rise(p) - total;
        list->AddLine(ImVec2(x, y - 4.0f), ImVec2(x + 0.33f * grid.content_width(p), y - 4.0f), kLine, 1.0f);
        note_list(ui, p, x, y, here, laid, grid.content_width(p));
    }
    // Endnotes on their own pages, each at its place, under no separator rule (as the export draws them).
    const ImRect area = endnote_area(grid);
    const float end_x = P.x + area.Min.x, end_top = P.y + area.Min.y;
    for (const auto& [page, note, at] : frame.endnotes)
        if (page == p) note_list(ui, p, end_x, end_top + at, {note}, laid, area.GetWidth());
}

void RichEditor::note_list(text::Context& ui, std::size_t p, float x, float y, const std::vector<std::size_t>& here,
                           const LaidNotes& laid, float width) {
    const auto& notes = laid.galleys;
    const page::PageGrid& grid = *frame.grid;
    const float z = grid.zoom;
    const ImVec2 P(frame.origin.x + grid.page_origin(p).x, frame.origin.y + grid.page_origin(p).y);
    auto open_key = [&](std::size_t i) { return ImHashStr("open-note-height", 0, ImHashData(&i, sizeof i, id)); };
    ImDrawList* list = ImGui::GetWindowDrawList();
    text::TextFormat number;
    number.size = 12.0f * z;
    number.color = kInk;
    for (std::size_t i : here) {
        const float h = note_height(ui, i, laid);
        ImGui::SetCursorScreenPos(ImVec2(x, y));
        // A number in the hang is set in the note's own size; the closed note's text is laid out from its left.
        const bool hung = open_note != i && i < document.notes.size() && view::number_in_hang(document.notes[i]);
        number.size =
            hung ? layout::px(doc::metrics::given_size(document.notes[i].paragraphs.front().format, {}).value_or(view::kNoteSize), z)
                 : 12.0f * z;
        text::label(ui, note_label(i), number);
        const ImRect rect(ImVec2(x + (hung ? 0.0f : kNoteIndent * z), y), ImVec2(x + width, y + h));
        const StoryId story{StoryId::Note{i}};
        if (open_note == i && i < document.notes.size()) {
            std::vector<Paragraph> taken = std::exchange(document.notes[i].paragraphs, {});
            story::StoryInput input = story_input(ui, story, rect.GetWidth(), z);
            ImGui::SetCursorScreenPos(rect.Min);
            ImGui::PushClipRect(rect.Min, ImVec2(rect.Max.x, std::numeric_limits<float>::max()), true);  // no bottom
            story::StoryOutput out = story::show_story(ui, std::move(taken), input);
            ImGui::PopClipRect();
            const float measured = out.response.rect.GetHeight() + 8.0f * z;
            float& kept = ui.temp().get_or_default<float>(open_key(i));
            if (std::fabs(measured - kept) > 0.5f) ui.request_repaint();
            kept = measured;
            // Its lines across the page, the margins beside them and the number's column too.
            frame.open_note_area = std::pair{i, ImRect(ImVec2(P.x, y), ImVec2(P.x + grid.page_width(p), y + h))};
            const bool lost = !out.has_focus;
            finish_story(ui, story, out);
            put_story(story, commit_story(story, out));
            if (lost) open_note.reset();
        } else {
            if (i < notes.size() && notes[i] && notes[i]->chars > 0) {
                text::paint_galley(list, rect.Min, *notes[i], ui);
                // A content control's or a box's own text, drawn in its room as in the body.
                if (i < laid.decorations.size()) story::paint_decorations(ui, laid.decorations[i], *notes[i], rect.Min, z);
            }
            const ImGuiID nid = ImHashStr("note", 0, ImHashData(&i, sizeof i, id));
            if (rect.GetWidth() > 0.0f && rect.GetHeight() > 0.0f && editable && double_clicked(ui, nid, rect)) {
                open_note = i;
                select_request = StorySelection{story, 0, 0};
            }
        }
        y += h;
    }
}

}  // namespace kavrin_desktop::editor::rich
