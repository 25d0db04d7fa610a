// The page column and the thumbnails column: both are laid out from the page
// sizes every frame, paint only the pages in view and ask the texture cache
// for exactly those.
#include <algorithm>
#include <span>
#include <string>
#include <utility>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/screens/viewer/screen.h"
#include "app/text/context.h"
#include "app/theme.h"
#include "app/viewer/chrome.h"

namespace kavrin_desktop::screens::viewer {

namespace {

namespace chrome = ::kavrin_desktop::viewer::chrome;
using vlayout::kGap;

// Both columns pass this factor on to texture_zoom. A framebuffer scale of zero or less counts as
// 1, so the requested zoom never rests on an unusable factor.
float pixels_per_point() {
    const float scale = ImGui::GetIO().DisplayFramebufferScale.x;
    return scale > 0 ? scale : 1.0f;
}

std::optional<ImTextureID> texture_of(const std::optional<vrender::PageTextures>& textures, vrender::Surface surface,
                                      std::size_t page) {
    // No texture set, or no texture for this page, gives nullopt. The callers still paint the page
    // then, with nullopt in place of an image, so a missing texture never stops the layout.
    if (!textures) return std::nullopt;
    const text::Texture* texture = textures->get(surface, page);
    if (!texture) return std::nullopt;
    return texture->id();
}

// The widest page at zoom 1, turned by `rotation`.
float widest_page(std::span<const std::pair<float, float>> sizes, vlayout::Rotation rotation) {
    // When the rotation swaps the sides, the height counts as the width: a 600 x 800 page turned
    // by a quarter is 800 wide. With no pages the result is 0, which the callers have to allow
    // for.
    const bool swap = vlayout::swaps_sides(rotation);
    float widest = 0;
    for (const auto& [w, h] : sizes) widest = std::max(widest, swap ? h : w);
    return widest;
}

Visible visible_of(const vlayout::PageLayout& layout, float top, float bottom) {
    // An empty layout gives an empty range, so the drawing loops run zero times and neither
    // visible nor page_at is asked about pages that do not exist.
    if (layout.tops.empty()) return {};
    const auto [first, end] = layout.visible(top, bottom);
    return {first, end, layout.page_at((top + bottom) / 2)};
}

}  // namespace

vlayout::RectF highlight_rect(const kavrin_core::pdf::Rect& rect, std::pair<float, float> page, float zoom,
                              vlayout::Rotation rotation) {
    // The rectangle is scaled first and turned afterwards, so map_rect needs the scaled but
    // unturned page size. At zoom 2 a match at (10, 20) of size 30 x 5 spans (20, 40) to (80, 50),
    // and a 600 x 800 page is passed as 1200 x 1600.
    const vlayout::RectF zoomed{{rect.x * zoom, rect.y * zoom},
                                {(rect.x + rect.width) * zoom, (rect.y + rect.height) * zoom}};
    return vlayout::map_rect(rotation, zoomed, vlayout::Vec2{page.first * zoom, page.second * zoom});
}

std::optional<float> ViewerScreen::hit_scroll(const vlayout::PageLayout& layout, float view_height) const {
    // This also covers an empty hit list, where current is 0 and so is the size.
    if (search.current >= search.hits.size()) return std::nullopt;
    const SearchHit& hit = search.hits[search.current];
    if (hit.page >= layout.tops.size() || hit.rects.empty()) return std::nullopt;
    // The page's first match: the page's top stays in view when the match fits below
    // it; otherwise the match sits a third of the way down.
    const vlayout::RectF r = highlight_rect(hit.rects.front(), document->page_sizes[hit.page], zoom, rotation);
    // The target includes the gap above the page, the same position that a jump through scroll_to
    // uses.
    const float page_top = layout.tops[hit.page] - kGap;
    const float hit_top = layout.tops[hit.page] + r.min.y, hit_bottom = layout.tops[hit.page] + r.max.y;
    // In a view 1000 high with page_top at 5000, a match ending at 5850 fits within 900, so the
    // scroll is 5000. One spanning 5950 to 5970 does not fit, and the scroll becomes 5950 - 333 =
    // 5617.
    if (hit_bottom - page_top <= view_height * 0.9f) return std::max(page_top, 0.0f);
    return std::max(hit_top - view_height / 3, 0.0f);
}

void ViewerScreen::pages_host() {
    const auto& sizes = document->page_sizes;
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // The vertical scrollbar is always there, so the width to fit is known before the area is drawn.
    const float view_width = std::max(avail.x - ImGui::GetStyle().ScrollbarSize, 1.0f);
    // While fit_width is on, the zoom is worked out anew each frame, so a resized window or a
    // rotated page fits again without any event. It must be settled before the layout, which
    // depends on it.
    if (fit_width) zoom = vlayout::fit_width_zoom(widest_page(sizes, rotation), view_width);
    const vlayout::PageLayout layout = vlayout::PageLayout::make(sizes, zoom, rotation, kGap);
    // Leaves at least 16 on either side of the widest page once that page no longer fits the view.
    // pages_view uses the same margin when it centres the pages.
    const float content_width = std::max(layout.width + 32.0f, view_width);
    // The size is given before the area begins, so the scroll requests below are limited by this
    // frame's layout and not by the previous one.
    ImGui::SetNextWindowContentSize(ImVec2(content_width, layout.total_height));
    // Each request is cleared as it is used, so the user can scroll freely afterwards. A later
    // SetNextWindowScroll replaces an earlier one: scroll_to wins over view_to_top, and a search
    // hit wins over both.
    if (std::exchange(view_to_top, false)) ImGui::SetNextWindowScroll(ImVec2(0.0f, 0.0f));
    if (scroll_to) {
        const std::size_t p = *std::exchange(scroll_to, std::nullopt);
        // A page past the end of the layout leads to the top of the column. The -1 in the call
        // below leaves the horizontal scroll as it is.
        const float y = p < layout.tops.size() ? layout.tops[p] - kGap : -kGap;
        ImGui::SetNextWindowScroll(ImVec2(-1.0f, std::max(y, 0.0f)));
    }
    if (std::exchange(search.reveal, false)) {
        if (auto y = hit_scroll(layout, avail.y)) ImGui::SetNextWindowScroll(ImVec2(-1.0f, *y));
    }
    ImGui::BeginChild("##viewer-pages", avail, false,
                      ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_AlwaysVerticalScrollbar);
    // Read after BeginChild, when the requested scroll has been applied.
    const float top = ImGui::GetScrollY();
    const Visible visible = pages_view(layout, top, top + ImGui::GetWindowHeight());
    ImGui::EndChild();
    // The current page follows the scroll position, so a value set by jump_to holds only until
    // this line runs.
    current_page = visible.middle;
    if (textures)
        textures->request_visible(vrender::Surface::Page, visible.first, visible.end,
                                  vrender::texture_zoom(zoom, pixels_per_point()));
}

Visible ViewerScreen::pages_view(const vlayout::PageLayout& layout, float top, float bottom) {
    const float content_width = std::max(layout.width + 32.0f, ImGui::GetContentRegionAvail().x);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    // One item as large as the whole column stands in for every page, so the scroll range stays
    // right although only the visible pages are painted.
    ImGui::Dummy(ImVec2(content_width, layout.total_height));
    const Visible visible = visible_of(layout, top, bottom);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    for (std::size_t i = visible.first; i < visible.end; ++i) {
        const auto [w, h] = layout.sizes[i];
        // Centres each page on its own: a page 600 wide in a content width of 832 starts 116 from
        // the left.
        const ImVec2 min(origin.x + (content_width - w) / 2, origin.y + layout.tops[i]);
        chrome::paint_page(draw, texture_of(textures, vrender::Surface::Page, i), min, ImVec2(min.x + w, min.y + h),
                           rotation, false);
        // Painted after the page, so that the translucent boxes lie over its image.
        highlights(draw, i, min);
    }
    return visible;
}

void ViewerScreen::highlights(ImDrawList* draw, std::size_t page, ImVec2 page_min) {
    const auto& hits = search.hits;
    // The binary search relies on hits being sorted by page with one entry per page; a second
    // entry for the same page would not be drawn.
    const auto it = std::lower_bound(hits.begin(), hits.end(), page,
                                     [](const SearchHit& hit, std::size_t p) { return hit.page < p; });
    if (it == hits.end() || it->page != page) return;
    // The current hit is a whole page's entry, so all of that page's matches take the accent
    // colour together.
    const bool current = static_cast<std::size_t>(it - hits.begin()) == search.current;
    const ImU32 fill = current ? ImGui::GetColorU32(theme::fade(theme::accent(), 115.0f / 255.0f))
                               : IM_COL32(255, 199, 0, 96);
    for (const auto& rect : it->rects) {
        const vlayout::RectF r = highlight_rect(rect, document->page_sizes[page], zoom, rotation);
        draw->AddRectFilled(ImVec2(page_min.x + r.min.x, page_min.y + r.min.y),
                            ImVec2(page_min.x + r.max.x, page_min.y + r.max.y), fill, 2.0f);
    }
}

void ViewerScreen::thumbnails_host() {
    const auto& sizes = document->page_sizes;
    // Scales by the widest page after rotation: at 600 points wide the scale is 0.2, and a 300
    // point page in the same document becomes 60 wide. The lower limit of 1 prevents a division by
    // zero when there are no pages.
    const float scale = kThumbWidth / std::max(widest_page(sizes, rotation), 1.0f);
    const vlayout::PageLayout layout = vlayout::PageLayout::make(sizes, scale, rotation, kGap);
    if (std::exchange(thumbs_to_top, false)) ImGui::SetNextWindowScroll(ImVec2(0.0f, 0.0f));
    ImGui::BeginChild("##viewer-thumbs", ImGui::GetContentRegionAvail(), false, 0);
    const float top = ImGui::GetScrollY();
    const auto [visible, clicked] = thumbnails(layout, top, top + ImGui::GetWindowHeight());
    ImGui::EndChild();
    if (textures)
        textures->request_visible(vrender::Surface::Thumbnail, visible.first, visible.end,
                                  vrender::texture_zoom(scale, pixels_per_point()));
    // document_frame draws this column before the page view, so pages_host picks up the new
    // scroll_to in the same frame.
    if (clicked) jump_to(*clicked);
}

std::pair<Visible, std::optional<std::size_t>> ViewerScreen::thumbnails(const vlayout::PageLayout& layout, float top,
                                                                        float bottom) {
    const float width = ImGui::GetContentRegionAvail().x;
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(width, layout.total_height));
    const Visible visible = visible_of(layout, top, bottom);
    std::optional<std::size_t> clicked;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImGuiID base = ImGui::GetID("thumb");
    const ImVec4 accent = theme::accent();
    for (std::size_t i = visible.first; i < visible.end; ++i) {
        const auto [w, h] = layout.sizes[i];
        const ImVec2 min(origin.x + (width - w) / 2, origin.y + layout.tops[i]);
        const ImRect rect(min, ImVec2(min.x + w, min.y + h));
        // The page index hashed with the shared base gives each thumbnail a stable ID of its own,
        // whichever pages are in view.
        const ImGuiID id = ImHashData(&i, sizeof(i), base);
        bool hovered = false;
        // ItemAdd refuses a clipped item, which then gets no hover or click handling.
        if (ImGui::ItemAdd(rect, id)) {
            bool held = false;
            if (ImGui::ButtonBehavior(rect, id, &hovered, &held)) clicked = i;
        }
        text::Context::current().note_item(thumb_probe_id(i), rect);
        chrome::paint_page(draw, texture_of(textures, vrender::Surface::Thumbnail, i), rect.Min, rect.Max, rotation,
                           true);
        const bool current = i == current_page;
        if (current || hovered) {
            const ImU32 colour = ImGui::GetColorU32(current ? accent : theme::fade(accent, 0.5f));
            draw->AddRect(ImVec2(rect.Min.x - 3, rect.Min.y - 3), ImVec2(rect.Max.x + 3, rect.Max.y + 3), colour, 3.0f,
                          0, current ? 2.0f : 1.0f);
        }
        const std::string number = std::to_string(i + 1);
        ImFont* font = current ? theme::strong_font(theme::kSmall) : theme::font(theme::Family::Proportional, theme::kSmall);
        const float size = current ? 11.5f : 11.0f;
        // Measured with the same font and size as the drawing call, because the current page's
        // number is bolder and larger and would otherwise sit off centre.
        const float text_width = font->CalcTextSizeA(size, FLT_MAX, 0.0f, number.c_str()).x;
        draw->AddText(font, size, ImVec2(rect.GetCenter().x - text_width / 2, rect.Max.y + 5),
                      ImGui::GetColorU32(current ? accent : theme::text_weak()), number.c_str());
    }
    return {visible, clicked};
}

}  // namespace kavrin_desktop::screens::viewer
