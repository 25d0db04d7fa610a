/*
 * Caches drawn glyphs in texture pages. A lookup that misses rasterises the glyph, packs it into a
 * page of its kind, copies its pixels into that page's memory and widens the page's dirty
 * rectangle; upload later sends that rectangle to the store. Each frame should run begin_frame,
 * then the lookups, then upload, because begin_frame may drop glyphs whose texture and coordinates
 * are already in use by draw commands.
 */
#include "app/text/atlas.h"

#include <algorithm>
#include <cstring>

#define STBRP_STATIC
#define STB_RECT_PACK_IMPLEMENTATION
#include <stb/stb_rect_pack.h>

namespace kavrin_desktop::text {

namespace {
constexpr int kPadding = 1;  // keeps linear filtering from bleeding between glyphs
}

// The packer holds pointers into nodes and into itself, so a Page must not be moved or copied once
// reset has run; the atlas keeps each one behind a unique_ptr for a fixed address.
struct GlyphAtlas::Page {
    ImTextureID texture{};
    bool colour = false;  // RGBA pixels, four bytes each; else one byte of coverage
    stbrp_context packer{};
    std::vector<stbrp_node> nodes;
    std::vector<std::uint8_t> pixels;  // side x side pixels
    int dirty_x0 = 0, dirty_y0 = 0, dirty_x1 = 0, dirty_y1 = 0;

    void reset(int side) {
        // One node per pixel of width lets stb_rect_pack place rectangles without rounding their
        // widths up.
        nodes.assign(static_cast<std::size_t>(side), stbrp_node{});
        stbrp_init_target(&packer, side, side, nodes.data(), side);
        // This clears only the memory copy and leaves nothing dirty, so a page whose texture
        // already holds glyphs must be marked whole afterwards. It fills without resizing, so
        // pixels must have its full size before.
        std::fill(pixels.begin(), pixels.end(), 0);
        dirty_x0 = dirty_y0 = dirty_x1 = dirty_y1 = 0;
    }
    void mark(int x, int y, int w, int h) {
        // Equal x edges mean nothing is dirty. Otherwise the rectangle grows to enclose both
        // regions: 10 x 12 at (0, 0) and 8 x 9 at (11, 0) give (0, 0) to (19, 12), unchanged
        // pixels between them included.
        if (dirty_x1 == dirty_x0) {
            dirty_x0 = x, dirty_y0 = y, dirty_x1 = x + w, dirty_y1 = y + h;
            return;
        }
        dirty_x0 = std::min(dirty_x0, x);
        dirty_y0 = std::min(dirty_y0, y);
        dirty_x1 = std::max(dirty_x1, x + w);
        dirty_y1 = std::max(dirty_y1, y + h);
    }
};

ImTextureID FakePageStore::create_page(int) {
    ++live_;
    // Ids start at 1, so none equals the empty texture id that AtlasGlyph::visible takes as
    // nothing to draw.
    return reinterpret_cast<ImTextureID>(next_++);
}

void FakePageStore::update(ImTextureID, int, int, int w, int h, const std::uint8_t*, int) {
    ++uploads;
    uploaded_bytes += static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
}

ImTextureID FakePageStore::create_colour_page(int side) {
    ++colour_pages;
    return create_page(side);
}

void FakePageStore::update_colour(ImTextureID, int, int, int w, int h, const std::uint8_t*, int) {
    ++uploads;
    uploaded_bytes += 4 * static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
}

GlyphAtlas::GlyphAtlas(std::unique_ptr<PageStore> store, int page_side, std::size_t max_pages)
    : store_(std::move(store)), side_(page_side), max_pages_(std::max<std::size_t>(max_pages, 1)) {}

GlyphAtlas::~GlyphAtlas() {
    for (auto& p : pages_) store_->destroy_page(p->texture);
}

bool GlyphAtlas::pack(int w, int h, bool colour, std::size_t& page, int& x, int& y) {
    // The index one past the last page stands for a page yet to be made, so existing pages of the
    // same kind are tried first.
    for (std::size_t i = 0; i <= pages_.size(); ++i) {
        const bool fresh = i == pages_.size();
        if (fresh) {
            // A new page, past the limit if need be: nothing is evicted mid-frame.
            auto p = std::make_unique<Page>();
            p->colour = colour;
            p->texture = colour ? store_->create_colour_page(side_) : store_->create_page(side_);
            p->pixels.assign(static_cast<std::size_t>(side_) * static_cast<std::size_t>(side_) * (colour ? 4 : 1), 0);
            p->reset(side_);
            pages_.push_back(std::move(p));
        } else if (pages_[i]->colour != colour) {
            continue;
        }
        stbrp_rect r{};
        // The spare pixel is on the right and bottom only: a 10 x 12 glyph reserves 11 x 13, and
        // its pixels start at the corner of that space.
        r.w = w + kPadding;
        r.h = h + kPadding;
        stbrp_pack_rects(&pages_[i]->packer, &r, 1);
        if (r.was_packed) {
            page = i;
            x = r.x;
            y = r.y;
            return true;
        }
        if (fresh) return false;  // larger than an empty page
    }
    return false;
}

const AtlasGlyph& GlyphAtlas::glyph(TextMetrics& metrics, FontId font, char32_t ch) {
    const std::uint64_t key = (static_cast<std::uint64_t>(font) << 32) | ch;
    if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
    return place(key, metrics.rasterise(font, ch));
}

const AtlasGlyph& GlyphAtlas::shaped_glyph(TextMetrics& metrics, FontId font, std::uint32_t face, std::uint32_t glyph) {
    // Beside the characters' keys (below 0x110000): the top bit, then the face and the id.
    const std::uint64_t key = (static_cast<std::uint64_t>(font) << 32) | 0x80000000u | ((face & 0x7FFFu) << 16) |
                              (glyph & 0xFFFFu);
    if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
    return place(key, metrics.rasterise_glyph(font, face, glyph));
}

const AtlasGlyph& GlyphAtlas::place(std::uint64_t key, const GlyphBitmap& bm) {
    AtlasGlyph g;
    g.missing = bm.missing;
    const std::size_t bytes = bm.colour ? 4 : 1;
    // The copy below trusts width and height, so the buffer must match them exactly: 10 x 12 takes
    // 120 bytes of coverage or 480 of colour.
    const bool whole = (bm.colour ? bm.rgba.size() : bm.alpha.size()) ==
                       static_cast<std::size_t>(bm.width) * static_cast<std::size_t>(bm.height) * bytes;
    // A bitmap that fails here, such as the empty one of a space, is still cached with no texture
    // and zero size, so it is not rasterised again.
    if (whole && bm.width > 0 && bm.height > 0 && bm.width + kPadding <= side_ && bm.height + kPadding <= side_) {
        std::size_t page = 0;
        int x = 0, y = 0;
        if (pack(bm.width, bm.height, bm.colour, page, x, y)) {
            Page& p = *pages_[page];
            const std::uint8_t* src = bm.colour ? bm.rgba.data() : bm.alpha.data();
            // Rows are copied one at a time because the bitmap's are tightly packed while the
            // page's are side_ pixels wide.
            for (int row = 0; row < bm.height; ++row)
                std::memcpy(p.pixels.data() + (static_cast<std::size_t>(y + row) * static_cast<std::size_t>(side_) + x) * bytes,
                            src + static_cast<std::size_t>(row) * static_cast<std::size_t>(bm.width) * bytes,
                            static_cast<std::size_t>(bm.width) * bytes);
            g.colour = bm.colour;
            p.mark(x, y, bm.width, bm.height);
            const float s = static_cast<float>(side_);
            g.texture = p.texture;
            g.uv0 = ImVec2(static_cast<float>(x) / s, static_cast<float>(y) / s);
            g.uv1 = ImVec2(static_cast<float>(x + bm.width) / s, static_cast<float>(y + bm.height) / s);
            // Top counts upwards from the baseline and screen y runs downwards, hence the minus:
            // left 1, top 9 at scale 0.5 gives (0.5, -4.5).
            g.offset = ImVec2(bm.left * bm.scale, -bm.top * bm.scale);
            g.size = ImVec2(static_cast<float>(bm.width) * bm.scale, static_cast<float>(bm.height) * bm.scale);
        }
    }
    // Adding entries to an unordered_map leaves references to the others valid, so a returned
    // glyph can be held until begin_frame evicts or clear is called.
    return glyphs_.emplace(key, g).first->second;
}

void GlyphAtlas::begin_frame() {
    if (pages_.size() <= max_pages_) return;
    // Every cached glyph goes, even those on pages that stay, because those pages are emptied too.
    // With a limit of 4 and 6 pages, the last two are destroyed and the first four reset.
    glyphs_.clear();
    while (pages_.size() > max_pages_) {
        store_->destroy_page(pages_.back()->texture);
        pages_.pop_back();
    }
    for (auto& p : pages_) {
        p->reset(side_);
        p->mark(0, 0, side_, side_);  // the cleared page goes up once
    }
}

void GlyphAtlas::upload() {
    for (auto& p : pages_) {
        if (p->dirty_x1 == p->dirty_x0) continue;
        const int w = p->dirty_x1 - p->dirty_x0;
        const int h = p->dirty_y1 - p->dirty_y0;
        // Points at the first dirty pixel, and the stride of side_ leads to the next row: (5, 2)
        // on a 1024 page is pixel 2053, or byte 8212 in colour.
        const std::uint8_t* first =
            p->pixels.data() + (static_cast<std::size_t>(p->dirty_y0) * static_cast<std::size_t>(side_) + p->dirty_x0) *
                                   (p->colour ? 4 : 1);
        if (p->colour)
            store_->update_colour(p->texture, p->dirty_x0, p->dirty_y0, w, h, first, side_);
        else
            store_->update(p->texture, p->dirty_x0, p->dirty_y0, w, h, first, side_);
        p->dirty_x0 = p->dirty_x1 = p->dirty_y0 = p->dirty_y1 = 0;
    }
}

// Unlike begin_frame this runs at any page count and keeps all pages and their textures, but glyph
// references handed out earlier are no longer valid.
void GlyphAtlas::clear() {
    glyphs_.clear();
    for (auto& p : pages_) {
        p->reset(side_);
        p->mark(0, 0, side_, side_);
    }
}

}  // namespace kavrin_desktop::text
