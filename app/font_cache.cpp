/*
 * Keeps the finished output of an ImGui font atlas in a file, so that a build can be skipped. key
 * hashes the inputs of the build, save writes the outputs under that key as raw values, and load
 * takes them back only under an equal key. save and load share no description of the layout: they
 * must name the same fields, with the same types, in the same order. key comes after the fonts are
 * added, then load; after a build, save gets the same key.
 */
#include "app/font_cache.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "core/atomic_file.h"

namespace kavrin_desktop::font_cache {

namespace {

// The first bytes of the file. key covers the atlas inputs and not the file layout, so a change to
// the fields that save writes needs a new value here, or old files could be misread.
constexpr char kMagic[8] = {'K', 'V', 'A', 'T', 'L', 'A', 'S', '1'};

// A 64-bit hash fed eight bytes at a time.
class Hasher {
public:
    void bytes(const void* data, std::size_t n) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (; n >= 8; n -= 8, p += 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            mix(word);
        }
        // The tail starts as the count of bytes left, so zero bytes at the end still matter: no
        // bytes give 0, one zero byte gives 0x0100. With at most seven bytes left, the count ends
        // in the top byte and is not pushed out.
        std::uint64_t tail = n;
        for (std::size_t i = 0; i < n; ++i) tail = (tail << 8) | p[i];
        mix(tail);
    }
    template <class T>
    void value(const T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        bytes(&v, sizeof v);
    }
    std::uint64_t digest() const { return h_ ^ (h_ >> 31); }

private:
    void mix(std::uint64_t word) {
        h_ ^= word + 0x9E3779B97F4A7C15ull + (h_ << 6) + (h_ >> 2);
        h_ *= 0xBF58476D1CE4E5B9ull;
        h_ ^= h_ >> 29;
    }
    std::uint64_t h_ = 0x243F6A8885A308D3ull;
};

// Appends plain values to a byte string.
class Writer {
public:
    template <class T>
    void value(const T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        out.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
    void bytes(const void* data, std::size_t n) { out.append(static_cast<const char*>(data), n); }
    std::string out;
};

// Reads plain values back; any read past the end leaves it failed.
class Reader {
public:
    explicit Reader(std::string_view in) : in_(in) {}
    template <class T>
    bool value(T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        return bytes(&v, sizeof v);
    }
    // A read that asks for too much copies and consumes nothing, and no flag remembers it, so a
    // shorter read could still succeed afterwards. load gives up at the first false.
    bool bytes(void* data, std::size_t n) {
        if (in_.size() < n) return false;
        std::memcpy(data, in_.data(), n);
        in_.remove_prefix(n);
        return true;
    }
    bool done() const { return in_.empty(); }

private:
    std::string_view in_;
};

// The index in atlas.ConfigData of the first input of each font, and how many inputs it has.
struct Inputs {
    int first = -1;
    short count = 0;
};

// Merged inputs share one DstFont, so a font can have several. load passes first and count on as a
// pointer and a length, which fits only when a font's inputs stand side by side in ConfigData.
std::vector<Inputs> inputs_of(const ImFontAtlas& atlas) {
    std::vector<Inputs> out(static_cast<std::size_t>(atlas.Fonts.Size));
    for (int c = 0; c < atlas.ConfigData.Size; ++c) {
        for (int f = 0; f < atlas.Fonts.Size; ++f) {
            if (atlas.ConfigData[c].DstFont != atlas.Fonts[f]) continue;
            Inputs& in = out[static_cast<std::size_t>(f)];
            if (in.first < 0) in.first = c;
            ++in.count;
        }
    }
    return out;
}

}  // namespace

std::uint64_t key(const ImFontAtlas& atlas) {
    Hasher h;
    h.value(IMGUI_VERSION_NUM);
    h.value(FREETYPE_MAJOR * 10000 + FREETYPE_MINOR * 100 + FREETYPE_PATCH);
    // Glyphs are stored as raw memory, so a new size of the struct must give a new key.
    h.value(sizeof(ImFontGlyph));
    h.value(atlas.Flags);
    h.value(atlas.TexDesiredWidth);
    h.value(atlas.TexGlyphPadding);
    h.value(atlas.FontBuilderFlags);
    h.value(atlas.Fonts.Size);
    // The same font bytes serve many sizes: each distinct buffer is hashed once.
    std::unordered_map<const void*, std::uint64_t> data_hashes;
    for (const ImFontConfig& cfg : atlas.ConfigData) {
        auto [at, fresh] = data_hashes.try_emplace(cfg.FontData, 0);
        if (fresh) {
            Hasher d;
            d.bytes(cfg.FontData, static_cast<std::size_t>(cfg.FontDataSize));
            at->second = d.digest();
        }
        // The hash of the contents goes in, not the address, which can differ from one start to
        // the next.
        h.value(at->second);
        h.value(cfg.FontDataSize);
        h.value(cfg.FontNo);
        h.value(cfg.SizePixels);
        h.value(cfg.OversampleH);
        h.value(cfg.OversampleV);
        h.value(cfg.PixelSnapH);
        h.value(cfg.GlyphExtraSpacing);
        h.value(cfg.GlyphOffset);
        h.value(cfg.GlyphMinAdvanceX);
        h.value(cfg.GlyphMaxAdvanceX);
        h.value(cfg.MergeMode);
        h.value(cfg.FontBuilderFlags);
        h.value(cfg.RasterizerMultiply);
        h.value(cfg.EllipsisChar);
        for (const ImWchar* r = cfg.GlyphRanges; r && *r; ++r) h.value(*r);
        // Marks the end of the ranges, to keep them apart from the values that follow. A null list
        // and an empty one hash alike.
        h.value(ImWchar{0});
        // A font counts by its place in Fonts, since its pointer can change between runs; this
        // also ties merged inputs to their font.
        for (int f = 0; f < atlas.Fonts.Size; ++f) {
            if (atlas.Fonts[f] == cfg.DstFont) h.value(f);
        }
    }
    return h.digest();
}

bool load(ImFontAtlas& atlas, const std::filesystem::path& file, std::uint64_t key) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Reader r(content);

    char magic[8];
    std::uint64_t stored_key = 0;
    int width = 0, height = 0, fonts = 0, rects = 0, pack_cursors = 0, pack_lines = 0;
    bool colours = false;
    ImVec2 white;
    ImVec4 lines[IM_DRAWLIST_TEX_LINES_WIDTH_MAX + 1];
    if (!r.bytes(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof magic) != 0) return false;
    if (!r.value(stored_key) || stored_key != key) return false;
    if (!r.value(width) || !r.value(height) || !r.value(fonts) || !r.value(colours) || !r.value(white) ||
        !r.bytes(lines, sizeof lines) || !r.value(pack_cursors) || !r.value(pack_lines) || !r.value(rects))
        return false;
    // The limits keep a damaged header from asking for huge buffers: 16384 x 16384 is 268,435,456
    // pixels at one byte each. An equal font count lets the i-th stored font fill atlas.Fonts[i].
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384 || fonts != atlas.Fonts.Size || rects < 0 ||
        rects > 4096)
        return false;
    const std::vector<Inputs> inputs = inputs_of(atlas);
    for (const Inputs& i : inputs) {
        // A font without an input would be looked up at ConfigData[-1] further down.
        if (i.first < 0) return false;
    }

    // Everything is read and checked before the atlas is touched.
    struct FontOut {
        float size, ascent, descent, scale;
        ImWchar fallback, ellipsis, dot;
        int surface;
        std::vector<ImFontGlyph> glyphs;
    };
    std::vector<ImFontAtlasCustomRect> custom(static_cast<std::size_t>(rects));
    for (ImFontAtlasCustomRect& c : custom) {
        if (!r.value(c.Width) || !r.value(c.Height) || !r.value(c.X) || !r.value(c.Y) || !r.value(c.GlyphID) ||
            !r.value(c.GlyphAdvanceX) || !r.value(c.GlyphOffset))
            return false;
        c.Font = nullptr;
    }
    std::vector<FontOut> out(static_cast<std::size_t>(fonts));
    for (FontOut& f : out) {
        int glyphs = 0;
        if (!r.value(f.size) || !r.value(f.ascent) || !r.value(f.descent) || !r.value(f.scale) ||
            !r.value(f.fallback) || !r.value(f.ellipsis) || !r.value(f.dot) || !r.value(f.surface) ||
            !r.value(glyphs) || glyphs < 0 || glyphs > 0x110000)
            return false;
        f.glyphs.resize(static_cast<std::size_t>(glyphs));
        if (!r.bytes(f.glyphs.data(), f.glyphs.size() * sizeof(ImFontGlyph))) return false;
    }
    const std::size_t pixel_count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::vector<unsigned char> pixels(pixel_count);
    // The pixels come last, so bytes left over mean the file does not have the layout expected
    // here.
    if (!r.bytes(pixels.data(), pixel_count) || !r.done()) return false;

    // No return of false follows: from here on the old outputs are replaced.
    atlas.ClearTexData();
    atlas.TexWidth = width;
    atlas.TexHeight = height;
    atlas.TexUvScale = ImVec2(1.0f / static_cast<float>(width), 1.0f / static_cast<float>(height));
    atlas.TexUvWhitePixel = white;
    std::memcpy(atlas.TexUvLines, lines, sizeof lines);
    atlas.TexPixelsUseColors = colours;
    // The atlas later frees this buffer with ImGui's allocator, so it has to come from IM_ALLOC.
    atlas.TexPixelsAlpha8 = static_cast<unsigned char*>(IM_ALLOC(pixel_count));
    std::memcpy(atlas.TexPixelsAlpha8, pixels.data(), pixel_count);
    atlas.CustomRects.resize(rects);
    for (int i = 0; i < rects; ++i) atlas.CustomRects[i] = custom[static_cast<std::size_t>(i)];
    atlas.PackIdMouseCursors = pack_cursors;
    atlas.PackIdLines = pack_lines;
    for (int i = 0; i < fonts; ++i) {
        ImFont* font = atlas.Fonts[i];
        FontOut& f = out[static_cast<std::size_t>(i)];
        // Resets the font's outputs, so it has to come before the assignments below.
        font->ClearOutputData();
        font->FontSize = f.size;
        font->Ascent = f.ascent;
        font->Descent = f.descent;
        font->Scale = f.scale;
        font->FallbackChar = f.fallback;
        font->EllipsisChar = f.ellipsis;
        font->DotChar = f.dot;
        font->MetricsTotalSurface = f.surface;
        font->ContainerAtlas = &atlas;
        font->ConfigData = &atlas.ConfigData[inputs[static_cast<std::size_t>(i)].first];
        font->ConfigDataCount = inputs[static_cast<std::size_t>(i)].count;
        font->Glyphs.resize(static_cast<int>(f.glyphs.size()));
        if (!f.glyphs.empty()) std::memcpy(font->Glyphs.Data, f.glyphs.data(), f.glyphs.size() * sizeof(ImFontGlyph));
        // Builds the character index from Glyphs and the special characters set above, so it comes
        // last; the file holds no index.
        font->BuildLookupTable();
    }
    atlas.TexReady = true;
    return true;
}

void save(const ImFontAtlas& atlas, const std::filesystem::path& file, std::uint64_t key) {
    // Without 8-bit alpha pixels there is nothing load could restore, so no file is written.
    if (!atlas.TexPixelsAlpha8 || atlas.TexWidth <= 0 || atlas.TexHeight <= 0) return;
    Writer w;
    w.bytes(kMagic, sizeof kMagic);
    w.value(key);
    w.value(atlas.TexWidth);
    w.value(atlas.TexHeight);
    w.value(atlas.Fonts.Size);
    w.value(atlas.TexPixelsUseColors);
    w.value(atlas.TexUvWhitePixel);
    w.bytes(atlas.TexUvLines, sizeof atlas.TexUvLines);
    w.value(atlas.PackIdMouseCursors);
    w.value(atlas.PackIdLines);
    w.value(atlas.CustomRects.Size);
    for (const ImFontAtlasCustomRect& c : atlas.CustomRects) {
        w.value(c.Width);
        w.value(c.Height);
        w.value(c.X);
        w.value(c.Y);
        w.value(c.GlyphID);
        w.value(c.GlyphAdvanceX);
        w.value(c.GlyphOffset);
    }
    for (const ImFont* font : atlas.Fonts) {
        w.value(font->FontSize);
        w.value(font->Ascent);
        w.value(font->Descent);
        w.value(font->Scale);
        w.value(font->FallbackChar);
        w.value(font->EllipsisChar);
        w.value(font->DotChar);
        w.value(font->MetricsTotalSurface);
        // The count goes before the glyphs, because load sizes its buffer by it.
        w.value(font->Glyphs.Size);
        w.bytes(font->Glyphs.Data, static_cast<std::size_t>(font->Glyphs.Size) * sizeof(ImFontGlyph));
    }
    // No length is stored: load works it out from the width and height at the head of the file.
    w.bytes(atlas.TexPixelsAlpha8, static_cast<std::size_t>(atlas.TexWidth) * static_cast<std::size_t>(atlas.TexHeight));
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    (void)kavrin_core::atomic_file::write(file, w.out);
}

}  // namespace kavrin_desktop::font_cache
