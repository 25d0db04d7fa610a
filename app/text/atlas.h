// Glyphs rasterised on first use into square one-channel pages, packed with
// stb_rect_pack and drawn through the toolkit's draw lists with the page's
// texture id. Pages are stored white with the coverage as alpha, so the
// toolkit's own shader draws them like its font. Changed regions are uploaded
// once per frame, after the frame is built and before it renders; nothing is
// dropped during a frame. When a frame ends with more pages than allowed, the
// next frame starts from empty pages and packs only what it draws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include <imgui.h>

#include "app/text/metrics.h"

namespace kavrin_desktop::text {

class PageStore {
public:
    virtual ~PageStore() = default;
    virtual ImTextureID create_page(int side) = 0;
    // Coverage rows of a region: `w` x `h` bytes, `stride` apart.
    virtual void update(ImTextureID page, int x, int y, int w, int h, const std::uint8_t* alpha, int stride) = 0;
    // A page of colour glyphs, and rows of its RGBA pixels (`stride` pixels apart).
    virtual ImTextureID create_colour_page(int side) = 0;
    virtual void update_colour(ImTextureID page, int x, int y, int w, int h, const std::uint8_t* rgba, int stride) = 0;
    virtual void destroy_page(ImTextureID page) = 0;
    virtual std::size_t live() const = 0;
};

// In memory: counts pages and uploads, for headless tests.
class FakePageStore final : public PageStore {
public:
    ImTextureID create_page(int side) override;
    void update(ImTextureID, int, int, int w, int h, const std::uint8_t*, int) override;
    ImTextureID create_colour_page(int side) override;
    void update_colour(ImTextureID, int, int, int w, int h, const std::uint8_t*, int) override;
    void destroy_page(ImTextureID) override { --live_; }
    std::size_t live() const override { return live_; }
    std::size_t uploads = 0;
    std::size_t uploaded_bytes = 0;
    std::size_t colour_pages = 0;

private:
    std::size_t live_ = 0;
    std::uintptr_t next_ = 1;
};

// GL_R8 textures swizzled to (1, 1, 1, coverage); needs the window's GL context.
class GlPageStore final : public PageStore {
public:
    ~GlPageStore() override;
    ImTextureID create_page(int side) override;
    void update(ImTextureID page, int x, int y, int w, int h, const std::uint8_t* alpha, int stride) override;
    ImTextureID create_colour_page(int side) override;
    void update_colour(ImTextureID page, int x, int y, int w, int h, const std::uint8_t* rgba, int stride) override;
    void destroy_page(ImTextureID page) override;
    std::size_t live() const override { return pages_.size(); }

private:
    std::vector<unsigned> pages_;
};

struct AtlasGlyph {
    ImTextureID texture{};
    ImVec2 uv0{0, 0};
    ImVec2 uv1{0, 0};
    ImVec2 offset{0, 0};  // from the pen on the baseline to the bitmap's top-left, px
    ImVec2 size{0, 0};    // drawn size, px
    bool missing = false; // no face has it: draw a box
    bool colour = false;  // its own colours: drawn untinted
    bool visible() const { return size.x > 0.0f && size.y > 0.0f && texture != ImTextureID{}; }
};

class GlyphAtlas {
public:
    explicit GlyphAtlas(std::unique_ptr<PageStore> store, int page_side = 1024, std::size_t max_pages = 4);
    ~GlyphAtlas();
    GlyphAtlas(const GlyphAtlas&) = delete;
    GlyphAtlas& operator=(const GlyphAtlas&) = delete;

    // The glyph, rasterised and packed on first use.
    const AtlasGlyph& glyph(TextMetrics& metrics, FontId font, char32_t ch);
    // A glyph of shaped text, by the face that drew it and its id there (the font gives the size).
    const AtlasGlyph& shaped_glyph(TextMetrics& metrics, FontId font, std::uint32_t face, std::uint32_t glyph);
    // Start of a frame: over the page limit, every glyph is dropped and pages are reused.
    void begin_frame();
    // Sends the regions changed since the last upload to the store.
    void upload();
    // Forgets every glyph (the metrics they came from were replaced).
    void clear();

    std::size_t pages() const { return pages_.size(); }
    std::size_t glyphs() const { return glyphs_.size(); }
    PageStore& store() { return *store_; }

private:
    struct Page;
    bool pack(int w, int h, bool colour, std::size_t& page, int& x, int& y);
    const AtlasGlyph& place(std::uint64_t key, const GlyphBitmap& bm);

    std::unique_ptr<PageStore> store_;
    int side_;
    std::size_t max_pages_;
    std::vector<std::unique_ptr<Page>> pages_;
    std::unordered_map<std::uint64_t, AtlasGlyph> glyphs_;
};

}  // namespace kavrin_desktop::text
