// The OCR preview pane: the pages fitted to the pane's width, painted through the
// viewer's page renders (or the image file's picture), with the page being
// recognised and the synced page marked; a click syncs the text pane.
#include <algorithm>

#include "app/screens/ocr/screen.h"
#include "app/text/context.h"
#include "app/theme.h"
#include "app/viewer/chrome.h"
#include "app/viewer/layout.h"
#include "app/widgets/widgets.h"

namespace kavrin_desktop::screens::ocr {

namespace layout = viewer::layout;
namespace renderer = viewer::renderer;

namespace {

// The share of the visible height, counted from the top, at which the line lies that decides which
// page the preview is on.
constexpr float kFocusLine = 0.3f;

// Inside or on the edge.
bool holds(const ImRect& rect, ImVec2 p) {
    return p.x >= rect.Min.x && p.x <= rect.Max.x && p.y >= rect.Min.y && p.y <= rect.Max.y;
}

// Where this is false, the preview takes the source to be a PdfDocument and reads it with
// std::get, which throws for another alternative.
bool is_image(const Opened& opened) { return std::holds_alternative<kavrin_core::ocr::ImageFile>(opened.input.source); }

// The pages fit the pane's width whatever their size: a 300 dpi scan is 2480 pixels wide,
// past the viewer's smallest zoom for a pane of 500.
float fit_page_zoom(float widest, float available) {
    // Written as a negation so that NaN is caught as well as zero, which keeps the division below
    // valid.
    if (!(widest > 0)) return 1.0f;
    // The 32 leaves 16 on each side of the widest page. With 500 available and a page 2480 wide
    // the zoom is 468 / 2480, about 0.19. A pane narrower than 32 gives a negative value, which
    // the clamp lifts to 0.01.
    return std::clamp((available - 32) / widest, 0.01f, layout::kMaxZoom);
}

}  // namespace

// Needs `opened` to be set, which preview_pane() checks. A PDF page goes to paint_page() even
// without a texture, with an empty id; an image gets its shadow here and then the picture, the
// error or a spinner.
void OcrScreen::paint_preview_page(context::AppCtx& ctx, ImDrawList* draw, std::size_t page, ImVec2 min, ImVec2 max) {
    if (!is_image(*opened)) {
        std::optional<ImTextureID> id;
        if (textures)
            if (const text::Texture* texture = textures->get(renderer::Surface::Page, page)) id = texture->id();
        viewer::chrome::paint_page(draw, id, min, max, layout::Rotation::R0, false);
        return;
    }
    viewer::chrome::page_shadow(draw, min, max, false);
    if (const text::Texture* texture = image_preview.texture()) {
        draw->AddImage(texture->id(), min, max);
    } else if (const auto& error = image_preview.error()) {
        // The decoder's reason in place of the picture.
        const std::string text = ctx.error_text(*error);
        // The text is inset by 12 on each side. The lower limit of 1 matters because ImGui takes a
        // wrap width of 0 as no wrapping.
        const float wrap = std::max(max.x - min.x - 24.0f, 1.0f);
        draw->AddText(ImGui::GetFont(), ImGui::GetFontSize(), ImVec2(min.x + 12.0f, min.y + 12.0f),
                      ImGui::GetColorU32(theme::kErrorRed), text.c_str(), text.c_str() + text.size(), wrap);
    } else {
        widgets::paint_spinner(draw, ImVec2((min.x + max.x) / 2, (min.y + max.y) / 2), 24.0f);
    }
}

// Finished renders are taken in first, then the strip is laid out, the visible pages are drawn,
// and the renders they need are requested. `preview_page` and a click are settled at the end, for
// follow_panes() and the text pane to use.
void OcrScreen::preview_pane(context::AppCtx& ctx, const ImRect& area) {
    if (!opened) return;
    preview_rect = area;
    text::Context& ui = text::Context::current();
    const bool image = is_image(*opened);
    if (image) {
        // The limit is raised to 0 before the cast, since a negative number would turn into a huge
        // unsigned one.
        image_preview.want(std::get<kavrin_core::ocr::ImageFile>(opened->input.source).path, ctx.jobs,
                           static_cast<std::uint32_t>(std::max(ui.textures().max_side(), 0)));
        image_preview.receive(ui.textures());
    } else if (!textures) {
        // Built on the first draw of a PDF and kept until close() resets it, so later frames reuse
        // the same renders.
        textures.emplace(renderer::PageTextures::with_source(
            ui.texture_sink(), ctx.kit(),
            renderer::PageSource{
                renderer::PdfSource{std::get<kavrin_core::pdf::PdfDocument>(opened->input.source), opened->copy}},
            ctx.jobs.redraw()));
    }
    if (textures) textures->receive();

    const auto& sizes = opened->page_sizes;
    const float width = area.GetWidth() - ImGui::GetStyle().ScrollbarSize;
    // The layout is made twice: at zoom 1 to learn the widest page, then at the fitted zoom for
    // the positions used below.
    const float widest = layout::PageLayout::make(sizes, 1, layout::Rotation::R0, layout::kGap).width;
    const float zoom = fit_page_zoom(widest, width);
    const auto strip = layout::PageLayout::make(sizes, zoom, layout::Rotation::R0, layout::kGap);
    const ImGuiIO& io = ImGui::GetIO();
    const float scale = renderer::texture_zoom(zoom, io.DisplayFramebufferScale.x > 0 ? io.DisplayFramebufferScale.x : 1);

    if (preview_scroll_to) {
        const std::size_t to = *preview_scroll_to;
        // This has to come before BeginChild, as it applies to the next window. The -1 leaves the
        // horizontal scroll alone. The 16 keeps some space above the page, and the outer limit of
        // 0 stops a negative offset, which ImGui would read as "leave unchanged". An index past
        // the strip scrolls to the top.
        ImGui::SetNextWindowScroll(ImVec2(-1.0f, std::max(to < strip.tops.size() ? strip.tops[to] - 16.0f : 0.0f, 0.0f)));
        preview_scroll_to.reset();
    }
    ImGui::SetCursorScreenPos(area.Min);
    ImGui::BeginChild("ocr-preview", area.GetSize(), false, ImGuiWindowFlags_AlwaysVerticalScrollbar);
    const float avail = ImGui::GetContentRegionAvail().x;
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    // Reserves the height of the whole strip, so the scrollbar covers the pages that are not drawn
    // too.
    ImGui::Dummy(ImVec2(avail, strip.total_height));
    const float view_top = ImGui::GetScrollY();
    const float view_height = ImGui::GetWindowHeight();
    const std::size_t first = strip.page_at(view_top);
    const std::size_t last = strip.page_at(view_top + view_height);
    const auto being_recognised = recognising();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    std::optional<std::size_t> clicked;
    // Both ends are included, so a strip without pages needs its own test before anything is
    // indexed.
    for (std::size_t i = first; !strip.tops.empty() && i <= last; ++i) {
        const auto [w, h] = strip.sizes[i];
        const ImVec2 min(origin.x + (avail - w) / 2, origin.y + strip.tops[i]);
        const ImVec2 max(min.x + w, min.y + h);
        paint_preview_page(ctx, draw, i, min, max);
        // An empty optional equals no index, so nothing is marked when no run is on.
        if (being_recognised == i) {
            draw->AddRectFilled(min, max, ImGui::GetColorU32(theme::fade(theme::accent(), 0.08f)));
            widgets::paint_spinner(draw, ImVec2(max.x - 18.0f, min.y + 18.0f), 16.0f,
                                   ImGui::GetColorU32(theme::accent()));
        }
        if (i == synced_page)
            draw->AddRect(ImVec2(min.x - 3, min.y - 3), ImVec2(max.x + 3, max.y + 3),
                          ImGui::GetColorU32(theme::fade(theme::accent(), 0.7f)), 2.0f, 0, 2.0f);
        const ImGuiID id = page_id(i);
        const ImRect rect(min, max);
        ui.note_item(id, rect);
        // The rectangle was painted by hand, so it has to be registered before ButtonBehavior can
        // treat it as an item. ItemAdd returns false for a clipped one, which then takes no
        // clicks.
        if (ImGui::ItemAdd(rect, id)) {
            bool hovered = false, held = false;
            if (ImGui::ButtonBehavior(rect, id, &hovered, &held)) clicked = i;
            if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        }
    }
    ImGui::EndChild();

    // Scrolled to 1000 in a view 800 high, the line lies at 1000 + 0.3 * 800 = 1240, and the page
    // there is the focus page.
    preview_page = strip.page_at(view_top + kFocusLine * view_height);
    if (textures && !strip.tops.empty()) textures->request_visible(renderer::Surface::Page, first, last + 1, scale);
    // Only the text pane is told to scroll; the preview stays where it was clicked.
    if (clicked) {
        synced_page = *clicked;
        text_pane.scroll_to = *clicked;
    }
}

// If the preview moves from page 2 to 3 under the pointer while page 2 is synced, page 3 becomes
// synced and the text pane is sent there. The text pane's own move then has no effect, because the
// pointer is not over it, so the panes do not chase each other.
void OcrScreen::follow_panes() {
    const ImVec2 pointer = ImGui::GetIO().MousePos;
    const bool known = ImGui::IsMousePosValid(&pointer);
    // A pane leads when its focus page moved under the pointer: a click or a typed
    // page that sets the synced page is not undone by the focus line of the pane.
    const bool preview_moved = followed_preview_ != preview_page;
    const bool text_moved = followed_text_ != text_pane.page;
    // The edges count as inside and the preview is tested first, so a pointer on an edge shared by
    // both panes belongs to the preview.
    if (known && preview_rect && holds(*preview_rect, pointer)) {
        if (preview_moved && preview_page != synced_page) {
            synced_page = preview_page;
            text_pane.scroll_to = preview_page;
        }
    } else if (known && text_pane.rect && holds(*text_pane.rect, pointer)) {
        if (text_moved && text_pane.page != synced_page) {
            synced_page = text_pane.page;
            preview_scroll_to = text_pane.page;
        }
    }
    // Stored on each call, wherever the pointer is, so a scroll set by the program is not taken
    // for the user's when the pointer enters the pane later.
    followed_preview_ = preview_page;
    followed_text_ = text_pane.page;
}

}  // namespace kavrin_desktop::screens::ocr
