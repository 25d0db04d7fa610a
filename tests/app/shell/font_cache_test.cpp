// The baked font atlas read back from the cache folder is the very atlas FreeType
// bakes: same texture bytes, glyphs, metrics and lookup tables, so text looks
// the same; a damaged or foreign file is baked over.
#include <cstring>
#include <fstream>

#include <gtest/gtest.h>
#include <imgui.h>

#include "app/font_cache.h"
#include "app/theme.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace theme = kavrin_desktop::theme;

// The fonts of a start, waited for in a context of their own.
ImFontAtlas* started(const fs::path& cache) {
    ImFontAtlas* atlas = theme::start_fonts(cache);
    // The context is handed an atlas it does not own. It has to exist before install_fonts runs
    // and the default font is read through GetIO.
    ImGuiContext* gui = ImGui::CreateContext(atlas);
    theme::install_fonts(atlas);
    EXPECT_EQ(ImGui::GetIO().FontDefault, theme::font(theme::Family::Proportional, theme::kBody));
    // Destroying a context leaves a shared atlas alive, so the returned pointer stays valid for
    // the comparisons.
    ImGui::DestroyContext(gui);
    return atlas;
}

// `a` is the reference and `b` the atlas under test. Sizes are asserted before each memcmp of
// sized data, so a mismatch returns from here instead of reading past the shorter buffer; such a
// return ends only this helper, not the calling test.
void expect_same(const ImFontAtlas& a, const ImFontAtlas& b) {
    ASSERT_TRUE(a.IsBuilt() && b.IsBuilt());
    ASSERT_EQ(a.TexWidth, b.TexWidth);
    ASSERT_EQ(a.TexHeight, b.TexHeight);
    // The alpha texture has one byte per pixel, so width times height is its size in bytes.
    EXPECT_EQ(std::memcmp(a.TexPixelsAlpha8, b.TexPixelsAlpha8, static_cast<size_t>(a.TexWidth) * a.TexHeight), 0);
    EXPECT_EQ(a.TexUvWhitePixel.x, b.TexUvWhitePixel.x);
    EXPECT_EQ(a.TexUvWhitePixel.y, b.TexUvWhitePixel.y);
    EXPECT_EQ(std::memcmp(a.TexUvLines, b.TexUvLines, sizeof a.TexUvLines), 0);
    ASSERT_EQ(a.Fonts.Size, b.Fonts.Size);
    for (int i = 0; i < a.Fonts.Size; ++i) {
        SCOPED_TRACE(i);
        const ImFont& x = *a.Fonts[i];
        const ImFont& y = *b.Fonts[i];
        EXPECT_EQ(x.FontSize, y.FontSize);
        EXPECT_EQ(x.Ascent, y.Ascent);
        EXPECT_EQ(x.Descent, y.Descent);
        EXPECT_EQ(x.EllipsisChar, y.EllipsisChar);
        EXPECT_EQ(x.ConfigDataCount, y.ConfigDataCount);
        EXPECT_EQ(x.ConfigData->SizePixels, y.ConfigData->SizePixels);
        ASSERT_EQ(x.Glyphs.Size, y.Glyphs.Size);
        EXPECT_EQ(std::memcmp(x.Glyphs.Data, y.Glyphs.Data, sizeof(ImFontGlyph) * static_cast<size_t>(x.Glyphs.Size)), 0);
        ASSERT_EQ(x.IndexLookup.Size, y.IndexLookup.Size);
        EXPECT_EQ(std::memcmp(x.IndexLookup.Data, y.IndexLookup.Data, sizeof(ImWchar) * x.IndexLookup.Size), 0);
        ASSERT_EQ(x.IndexAdvanceX.Size, y.IndexAdvanceX.Size);
        EXPECT_EQ(std::memcmp(x.IndexAdvanceX.Data, y.IndexAdvanceX.Data, sizeof(float) * x.IndexAdvanceX.Size), 0);
        EXPECT_EQ(std::memcmp(x.Used4kPagesMap, y.Used4kPagesMap, sizeof x.Used4kPagesMap), 0);
        // Pointers differ between two atlases, so the fallback glyph is checked for presence and
        // then by its codepoint.
        ASSERT_NE(y.FallbackGlyph, nullptr);
        EXPECT_EQ(x.FallbackGlyph->Codepoint, y.FallbackGlyph->Codepoint);
        // The font must point back to its own atlas, not to the one it was baked in.
        EXPECT_EQ(y.ContainerAtlas, &b);
    }
}

TEST(FontCache, ReadBackAtlasIsTheBakedOneAndBadFilesAreBakedOver) {
    kavrin_test::TempDir dir;
    const fs::path file = dir / "font-atlas.bin";
    ImFontAtlas* baked = started(dir.path());
    ASSERT_TRUE(fs::exists(file)) << "the first start keeps its atlas";
    // Size and write time of the first good file are the reference for the later starts.
    const auto size = fs::file_size(file);
    const auto written = fs::last_write_time(file);

    ImFontAtlas* read = started(dir.path());
    expect_same(*baked, *read);
    EXPECT_EQ(fs::last_write_time(file), written) << "a good file is only read";

    struct Damage {
        const char* name;
        void (*apply)(const fs::path&, std::uintmax_t);
    };
    // Each case damages a good file, because the start in the case before has already replaced its
    // broken one. The size `n` matters only for cutting the file in half.
    for (const Damage& d : std::initializer_list<Damage>{
             {"cut short", [](const fs::path& f, std::uintmax_t n) { fs::resize_file(f, n / 2); }},
             {"one byte too many", [](const fs::path& f, std::uintmax_t) { std::ofstream(f, std::ios::app) << 'x'; }},
             {"another key", [](const fs::path& f, std::uintmax_t) {
                  // Opening for both reading and writing does not truncate, so only the byte at
                  // offset 9 changes and the length stays right; a check of the size alone would
                  // miss this.
                  std::fstream io(f, std::ios::in | std::ios::out | std::ios::binary);
                  io.seekp(9);
                  io.put('\x5A');
              }},
             {"not an atlas", [](const fs::path& f, std::uintmax_t) { std::ofstream(f) << "hello"; }},
         }) {
        SCOPED_TRACE(d.name);
        d.apply(file, size);
        ImFontAtlas* again = started(dir.path());
        expect_same(*baked, *again);
        // The file must be whole again too: the five bytes of "hello", for instance, have to grow
        // back to the full size.
        EXPECT_EQ(fs::file_size(file), size) << "baked over with a good file";
    }
}

// The key changes with anything the bake depends on.
TEST(FontCache, KeyFollowsFontsAndSizes) {
    // Each call fills a fresh atlas and never builds it, so the key has to come from the font
    // setup, not from baked pixels.
    auto key_of = [](float size, bool sharper) {
        ImFontAtlas atlas;
        ImFontConfig cfg;
        cfg.SizePixels = size;
        if (sharper) cfg.OversampleH = 4;
        atlas.AddFontDefault(&cfg);
        return kavrin_desktop::font_cache::key(atlas);
    };
    // Two separate atlases with equal settings must agree, so nothing that varies between objects,
    // such as an address, may enter the key.
    EXPECT_EQ(key_of(13, false), key_of(13, false));
    EXPECT_NE(key_of(13, false), key_of(14, false));
    // The size is the same here; the horizontal oversampling alone has to change the key.
    EXPECT_NE(key_of(13, false), key_of(13, true));
}

}  // namespace
