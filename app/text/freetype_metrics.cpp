/*
 * Measures, shapes and rasterises text with FreeType and HarfBuzz behind the TextMetrics
 * interface. A caller first turns a family and a size into a FontId, an index into fonts_, and
 * passes it to the other calls, which answer an out-of-range id with an empty or zero result.
 * Single characters are resolved by serve(), which tries the font's faces in order and then an
 * installed face; load() opens each face on first need and every size shares it. The FreeType
 * faces, the one HarfBuzz buffer and the caches are changed by measuring calls without a lock, so
 * calls on one object must not overlap.
 */
#include "app/text/freetype_metrics.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H
#include <hb.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <unordered_map>

#include "app/text/format.h"
#include "core/fonts/fallback.h"

namespace kavrin_desktop::text {

namespace {

struct FtLibraryDeleter {
    void operator()(FT_Library lib) const { FT_Done_FreeType(lib); }
};
struct FtFaceDeleter {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
struct HbFontDeleter {
    void operator()(hb_font_t* font) const { hb_font_destroy(font); }
};
struct HbBufferDeleter {
    void operator()(hb_buffer_t* b) const { hb_buffer_destroy(b); }
};

using FtLibrary = std::unique_ptr<std::remove_pointer_t<FT_Library>, FtLibraryDeleter>;
using FtFacePtr = std::unique_ptr<std::remove_pointer_t<FT_Face>, FtFaceDeleter>;
using HbFontPtr = std::unique_ptr<hb_font_t, HbFontDeleter>;
using HbBufferPtr = std::unique_ptr<hb_buffer_t, HbBufferDeleter>;

// Fields are destroyed in reverse order: the HarfBuzz font, then the FreeType face, then the bytes
// both of them read in place. Keep bytes first.
struct LoadedFace {
    FontBytes bytes;  // keeps the memory FreeType reads alive
    FtFacePtr face;
    HbFontPtr shaper;  // at font units
    // Font units per em. Multiplying by px / units gives pixels: an advance of 1024 in a face of
    // 2048 units is 8 px at size 16.
    float units = 1000.0f;
    std::uint32_t number = 0;  // what shaped glyphs call it
};

struct Font {
    std::vector<LoadedFace*> faces;  // in fallback order
    float px = 0.0f;
    FontMetrics metrics;
    bool bold = false;  // its first face is bold: letters from installed faces are too
};

// A null face means that no face has the character. Glyph 0 is FreeType's answer for "not in this
// face", so it is not paired with a face here.
struct Served {
    LoadedFace* face = nullptr;
    FT_UInt glyph = 0;
};

// A Unicode code point fits in 21 bits, so b takes bits 0 to 20, a takes bits 21 to 41 and the
// font id starts at bit 42. The fields do not overlap, and the key is unique while ids stay below
// 2^22.
std::uint64_t pair_key(FontId f, char32_t a, char32_t b) {
    return (static_cast<std::uint64_t>(f) << 42) ^ (static_cast<std::uint64_t>(a) << 21) ^ b;
}

class FreeTypeMetrics final : public TextMetrics {
public:
    // If FreeType does not start, lib_ stays null and load() yields no face for any name. Fonts
    // are still made, with measures taken from their size alone.
    explicit FreeTypeMetrics(const FontDefinitions& defs) : defs_(defs) {
        FT_Library lib = nullptr;
        if (FT_Init_FreeType(&lib) == 0) lib_.reset(lib);
        // Used by kerning() only: with ligatures and contextual alternates off, a pair normally
        // keeps its two glyphs, so their spacing can be read. shape_now() passes no features and
        // keeps the shaper's defaults.
        hb_features_[0] = feature("-liga");
        hb_features_[1] = feature("-clig");
        hb_features_[2] = feature("-calt");
        hb_features_[3] = feature("-dlig");
        buffer_.reset(hb_buffer_create());
    }

    // The size is keyed in 64ths of a pixel, so 16.0 and 16.005 both give "@1024" and share one
    // id. The font keeps the exact px of whichever call came first.
    FontId font(std::string_view family, float px) override {
        std::string key(family);
        key += '@';
        key += std::to_string(std::lround(px * 64.0f));
        if (auto it = ids_.find(key); it != ids_.end()) return it->second;
        // Remembered so that extend() can refuse a later definition of this name: the font built
        // here, and its cached id, already stand on the proportional faces.
        if (!defs_.defines(family)) undefined_.emplace(family);
        Font f;
        f.px = px;
        // Names that do not load are skipped, and a face already in the list keeps its earlier
        // place, so families that share faces can be added one after another.
        auto add_family = [&](std::string_view name) {
            auto fam = defs_.families.find(name);
            if (fam == defs_.families.end()) return;
            for (const std::string& n : fam->second)
                if (LoadedFace* lf = load(n); lf && std::find(f.faces.begin(), f.faces.end(), lf) == f.faces.end())
                    f.faces.push_back(lf);
        };
        // An undefined family starts with the proportional faces; the next call then adds nothing
        // new.
        add_family(defs_.defines(family) ? family : std::string_view(kProportional));
        add_family(kProportional);
        add_family(kIcons);
        if (!f.faces.empty()) {
            const LoadedFace& primary = *f.faces.front();
            const float s = px / primary.units;
            f.metrics.ascent = static_cast<float>(primary.face->ascender) * s;
            f.metrics.descent = -static_cast<float>(primary.face->descender) * s;
            // FreeType's descender is normally negative, so subtracting it adds the depth. With
            // height 2450, ascender 1900 and descender -500 the gap is 50 units, about 0.39 px at
            // size 16 in a face of 2048 units. A height smaller than the letters' extent counts as
            // no gap.
            const int gap = primary.face->height - (primary.face->ascender - primary.face->descender);
            f.metrics.gap = static_cast<float>(std::max(gap, 0)) * s;
            f.bold = (primary.face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
        } else {
            // With no face the two measures set here add up to the size, 16 and 4 at 20 px, so the
            // font still has an extent.
            f.metrics = {px * 0.8f, px * 0.2f};
        }
        // Fonts are only appended, so an id stays valid for the object's life. A reference into
        // fonts_ does not: this call may move them all.
        fonts_.push_back(std::move(f));
        const auto id = static_cast<FontId>(fonts_.size() - 1);
        ids_.emplace(std::move(key), id);
        return id;
    }

    // The check runs over every new family before anything is changed, so a refusal leaves the
    // definitions as they were. On success, names already present keep their old bytes and face
    // lists, which open faces and made fonts may be using.
    bool extend(const FontDefinitions& more) override {
        // A family asked for before it was defined keeps the proportional faces it was given.
        for (const auto& [name, _] : more.families)
            if (!defs_.defines(name) && undefined_.contains(name)) return false;
        for (const auto& [name, bytes] : more.font_data) defs_.font_data.try_emplace(name, bytes);
        for (const auto& [name, faces] : more.families) defs_.families.try_emplace(name, faces);
        return true;
    }

    FontMetrics metrics(FontId id) override { return id < fonts_.size() ? fonts_[id].metrics : FontMetrics{}; }

    float advance(FontId id, char32_t ch) override {
        if (id >= fonts_.size()) return 0.0f;
        // The id fills the upper 32 bits and the character the lower 32, so no two pairs share a
        // key.
        const std::uint64_t key = (static_cast<std::uint64_t>(id) << 32) | ch;
        if (auto it = advances_.find(key); it != advances_.end()) return it->second;
        const Font& f = fonts_[id];
        const Served s = serve(f, ch);
        float adv = f.px * 0.6f;  // the box of a missing glyph
        if (s.face) {
            FT_Fixed units = 0;
            // Unscaled advances come in font units and do not depend on the pixel size that
            // glyph_bitmap() last set on the shared face. If the call fails, the missing glyph's
            // width stands.
            if (FT_Get_Advance(s.face->face.get(), s.glyph, FT_LOAD_NO_SCALE, &units) == 0)
                adv = static_cast<float>(units) * f.px / s.face->units;
        }
        advances_.emplace(key, adv);
        return adv;
    }

    // The shaped advance of the first of two characters minus its own
    // advance, when both come from one face and shaping keeps two glyphs.
    float kerning(FontId id, char32_t a, char32_t b) override {
        // Control characters such as tab and line feed never kern.
        if (id >= fonts_.size() || a < 0x20 || b < 0x20) return 0.0f;
        const std::uint64_t key = pair_key(id, a, b);
        if (auto it = kerns_.find(key); it != kerns_.end()) return it->second;
        float k = 0.0f;
        const Font& f = fonts_[id];
        const Served sa = serve(f, a);
        const Served sb = serve(f, b);
        if (sa.face && sa.face == sb.face && sa.face->shaper) {
            hb_buffer_t* buf = buffer_.get();
            // The buffer is shared with shape_now(). Clearing it also drops the script, direction
            // and language of the last text, so they are guessed afresh before shaping.
            hb_buffer_clear_contents(buf);
            const std::uint32_t text[2] = {a, b};
            hb_buffer_add_utf32(buf, text, 2, 0, 2);
            hb_buffer_guess_segment_properties(buf);
            hb_shape(sa.face->shaper.get(), buf, hb_features_, 4);
            unsigned n = 0;
            const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
            const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, nullptr);
            // A pair merged into one glyph, or one whose first glyph is not a's own (substituted,
            // or reordered right to left), gets no kerning.
            if (n == 2 && info[0].codepoint == sa.glyph) {
                const hb_position_t plain = hb_font_get_glyph_h_advance(sa.face->shaper.get(), sa.glyph);
                // Both advances are in font units, the scale load() gives the shaper. A plain
                // advance of 1366 shaped to 1302 is -64 units, or -0.5 px at size 16 with 2048
                // units per em.
                k = static_cast<float>(pos[0].x_advance - plain) * f.px / sa.face->units;
            }
        }
        kerns_.emplace(key, k);
        return k;
    }

    GlyphBitmap rasterise(FontId id, char32_t ch) override {
        GlyphBitmap out;
        if (id >= fonts_.size()) return out;
        // Tabs kept inside a run (a contents entry, a caption, after a note's number) and the
        // zero-width marks are blank, not missing.
        if (ch < 0x20 || (ch >= 0x200B && ch <= 0x200F) || ch == 0x2028 || ch == 0x2029 || ch == 0x2060 ||
            ch == 0xFEFF)
            return out;
        const Font& f = fonts_[id];
        const Served s = serve(f, ch);
        if (!s.face) {
            // Tells a character that no face has from one that is merely blank, since both come
            // back without pixels.
            out.missing = true;
            return out;
        }
        return glyph_bitmap(f, *s.face, s.glyph);
    }

    std::vector<ShapedGlyph> shape(FontId id, const char32_t* chars, std::size_t n) override {
        if (id >= fonts_.size() || n == 0) return {};
        // Words come back again and again (every frame's layout of an edited paragraph).
        std::u32string key(chars, n);
        // Exactly one element is appended, so two keys are equal only when both the characters and
        // the font are the same.
        key.push_back(static_cast<char32_t>(id));
        if (auto it = shaped_.find(key); it != shaped_.end()) return it->second;
        // The whole cache is dropped once it is full, rather than tracking which runs are oldest.
        // Callers receive copies, so nothing they hold is affected.
        if (shaped_.size() >= kShapedKept) shaped_.clear();
        return shaped_.emplace(std::move(key), shape_now(id, chars, n)).first->second;
    }

    // Takes the face number and glyph index that shape() returned, not a character, so no fallback
    // search takes place. Numbers are never reused, which keeps glyphs from older shape() results
    // drawable.
    GlyphBitmap rasterise_glyph(FontId id, std::uint32_t face, std::uint32_t glyph) override {
        if (id >= fonts_.size() || face >= numbered_.size()) return {};
        return glyph_bitmap(fonts_[id], *numbered_[face], glyph);
    }

private:
    static constexpr std::size_t kShapedKept = 20000;

    // One face, chosen by the first character, shapes the whole run; characters it lacks are not
    // looked up elsewhere. With no usable face the result is empty, and the galley builder then
    // places the run character by character.
    std::vector<ShapedGlyph> shape_now(FontId id, const char32_t* chars, std::size_t n) {
        std::vector<ShapedGlyph> out;
        const Font& f = fonts_[id];
        // An emoji sequence (a flag, a joined family, a skin tone) is the colour face's.
        bool sequence = false;
        for (std::size_t i = 0; i < n; ++i) {
            const char32_t c = chars[i];
            sequence = sequence || c == 0xFE0F || c == 0x200D || c == 0x20E3 || (c >= 0x1F1E6 && c <= 0x1F1FF) ||
                       (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F);
        }
        // Falls through to the ordinary search when no colour face has the first character, so the
        // sequence can still be drawn in outlines.
        Served s = sequence ? colour_face(chars[0]) : Served{};
        if (!s.face) s = serve(f, chars[0]);
        if (!s.face || !s.face->shaper) return out;
        hb_buffer_t* buf = buffer_.get();
        hb_buffer_clear_contents(buf);
        hb_buffer_add_utf32(buf, reinterpret_cast<const std::uint32_t*>(chars), static_cast<int>(n), 0,
                            static_cast<int>(n));
        hb_buffer_guess_segment_properties(buf);
        // Overrides the guessed direction so that clusters come out in text order.
        // Builder::shape_run depends on that: a run whose clusters go backwards is treated as a
        // single cluster.
        hb_buffer_set_direction(buf, HB_DIRECTION_LTR);
        hb_shape(s.face->shaper.get(), buf, nullptr, 0);
        unsigned count = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &count);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, nullptr);
        const float scale = f.px / s.face->units;
        out.reserve(count);
        // After shaping, codepoint holds a glyph index, and cluster is the index in chars of the
        // character it came from. HarfBuzz measures y upwards while drawn text runs downwards,
        // hence the minus sign.
        for (unsigned i = 0; i < count; ++i)
            out.push_back(ShapedGlyph{s.face->number, info[i].codepoint, static_cast<float>(pos[i].x_offset) * scale,
                                      -static_cast<float>(pos[i].y_offset) * scale,
                                      static_cast<float>(pos[i].x_advance) * scale, info[i].cluster});
        return out;
    }

    GlyphBitmap glyph_bitmap(const Font& f, const LoadedFace& lf, FT_UInt glyph) {
        GlyphBitmap out;
        FT_Face face = lf.face.get();
        // A face with colour bitmaps only cannot be set to an arbitrary size; one of its fixed
        // strikes has to be chosen.
        if (FT_HAS_COLOR(face) && !FT_IS_SCALABLE(face)) return colour_glyph(f, lf, glyph);
        const float raster_px = std::min(f.px, kRasterCap);
        // A 512 px font is rasterised at 256 and drawn at scale 2; at or below the cap the scale
        // is 1.
        out.scale = f.px / raster_px;
        // Set on every call, because all fonts using this face share its current size.
        if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(std::max(1.0f, std::round(raster_px)))) != 0) return out;
        if (FT_Load_Glyph(face, glyph, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0) return out;
        const FT_Bitmap& bm = face->glyph->bitmap;
        if (bm.pixel_mode != FT_PIXEL_MODE_GRAY) return out;
        out.width = static_cast<int>(bm.width);
        out.height = static_cast<int>(bm.rows);
        const FontBytes& fb = lf.bytes;
        out.left = static_cast<float>(face->glyph->bitmap_left);
        // y_offset is a fraction of the size, and top counts upwards from the baseline, so a
        // positive offset lowers the glyph: 0.1 at 20 px lowers it by 2.
        out.top = static_cast<float>(face->glyph->bitmap_top) - fb.y_offset * raster_px;
        out.alpha.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
        // Copied row by row because pitch, the distance between source rows, can exceed the width.
        // The copy is needed since the next glyph loaded into this face overwrites the slot.
        for (int y = 0; y < out.height; ++y)
            std::memcpy(out.alpha.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(out.width),
                        bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch, static_cast<std::size_t>(out.width));
        return out;
    }

    // A glyph of a face of colour bitmaps (emoji): its strike nearest above the size, made
    // the size by averaging, in straight-alpha RGBA.
    static GlyphBitmap colour_glyph(const Font& f, const LoadedFace& lf, FT_UInt glyph) {
        GlyphBitmap out;
        FT_Face face = lf.face.get();
        if (face->num_fixed_sizes <= 0) return out;
        const float want = std::min(f.px, kRasterCap);
        int strike = 0;
        // While the choice is below the wanted size any larger strike wins; after that only a
        // smaller one still big enough does. With strikes 32, 109 and 136, a want of 64 moves from
        // 32 to 109 and stays there, and a want of 200 ends at 136.
        for (int i = 1; i < face->num_fixed_sizes; ++i) {
            const auto ppem = [&](int k) { return static_cast<float>(face->available_sizes[k].y_ppem) / 64.0f; };
            const bool better = ppem(strike) < want ? ppem(i) > ppem(strike) : (ppem(i) >= want && ppem(i) < ppem(strike));
            if (better) strike = i;
        }
        if (FT_Select_Size(face, strike) != 0 || FT_Load_Glyph(face, glyph, FT_LOAD_COLOR) != 0) return out;
        if (face->glyph->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
            return out;
        const FT_Bitmap& bm = face->glyph->bitmap;
        if (bm.pixel_mode != FT_PIXEL_MODE_BGRA || bm.width == 0 || bm.rows == 0) return out;
        const float strike_px = static_cast<float>(face->size->metrics.y_ppem);
        // Bitmaps are only ever reduced here. Strike 109 for 64 px gives about 0.587, so a 136
        // pixel wide bitmap becomes 80. A strike that is too small keeps its pixels and is
        // enlarged through scale.
        const float shrink = strike_px > want && strike_px > 0 ? want / strike_px : 1.0f;
        const int sw = static_cast<int>(bm.width), sh = static_cast<int>(bm.rows);
        // At least one pixel each way, since the averaging below divides by these sizes.
        out.width = std::max(1, static_cast<int>(std::lround(static_cast<float>(sw) * shrink)));
        out.height = std::max(1, static_cast<int>(std::lround(static_cast<float>(sh) * shrink)));
        out.colour = true;
        out.rgba.assign(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 4, 0);
        // Each target pixel averages the source pixels its square covers (premultiplied), then
        // leaves premultiplication: the toolkit's shader blends straight alpha.
        for (int y = 0; y < out.height; ++y) {
            // Source rows for one target row: 5 rows reduced to 2 split into 0 to 1 and 2 to 4.
            // The maximum guarantees at least one row, so the pixel count divided by later is
            // never zero.
            const int y0 = y * sh / out.height, y1 = std::max(y0 + 1, (y + 1) * sh / out.height);
            for (int x = 0; x < out.width; ++x) {
                const int x0 = x * sw / out.width, x1 = std::max(x0 + 1, (x + 1) * sw / out.width);
                unsigned sum[4] = {0, 0, 0, 0};
                for (int sy = y0; sy < y1; ++sy)
                    for (int sx = x0; sx < x1; ++sx) {
                        const std::uint8_t* p = bm.buffer + static_cast<std::ptrdiff_t>(sy) * bm.pitch + sx * 4;
                        sum[0] += p[2], sum[1] += p[1], sum[2] += p[0], sum[3] += p[3];  // BGRA
                    }
                const unsigned n = static_cast<unsigned>((y1 - y0) * (x1 - x0));
                std::uint8_t* d = out.rgba.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(out.width) + x) * 4;
                const unsigned a = sum[3] / n;
                d[3] = static_cast<std::uint8_t>(a);
                // Dividing by alpha undoes the premultiplication: an average of 100 under alpha
                // 128 becomes 199. Zero alpha is handled apart to avoid dividing by it, and the
                // cap keeps the value within a byte.
                for (int c = 0; c < 3; ++c)
                    d[c] = a == 0 ? 0 : static_cast<std::uint8_t>(std::min(255u, (sum[c] / n) * 255u / a));
            }
        }
        // Drawn pixels per pixel of the bitmap; the place in the bitmap's pixels, as the
        // coverage glyphs give it.
        out.scale = strike_px > 0 ? f.px / strike_px / shrink : 1.0f;
        // FreeType gives the position in strike pixels, so it shrinks by the same factor as the
        // bitmap.
        out.left = static_cast<float>(face->glyph->bitmap_left) * shrink;
        out.top = (static_cast<float>(face->glyph->bitmap_top) - lf.bytes.y_offset * strike_px) * shrink;
        return out;
    }

    static hb_feature_t feature(const char* s) {
        hb_feature_t f{};
        hb_feature_from_string(s, -1, &f);
        return f;
    }

    // Opens a face once; a face FreeType refuses is left out of every family.
    LoadedFace* load(const std::string& name) {
        // A null entry is a hit too: a name that failed once is not tried again.
        if (auto it = faces_.find(name); it != faces_.end()) return it->second.get();
        std::unique_ptr<LoadedFace> lf;
        auto data = defs_.font_data.find(name);
        if (lib_ && data != defs_.font_data.end() && data->second.data && !data->second.data->empty()) {
            FT_Face face = nullptr;
            const auto& bytes = *data->second.data;
            if (FT_New_Memory_Face(lib_.get(), bytes.data(), static_cast<FT_Long>(bytes.size()),
                                   static_cast<FT_Long>(data->second.index), &face) == 0) {
                lf = std::make_unique<LoadedFace>();
                lf->bytes = data->second;
                lf->face.reset(face);
                lf->units = face->units_per_EM > 0 ? static_cast<float>(face->units_per_EM) : 1000.0f;
                // A face of bitmaps only (colour emoji) tells its em in its head table alone.
                if (face->units_per_EM == 0)
                    if (const auto* head = static_cast<const TT_Header*>(FT_Get_Sfnt_Table(face, FT_SFNT_HEAD));
                        head && head->Units_Per_EM > 0)
                        lf->units = static_cast<float>(head->Units_Per_EM);
                // The blob points at the font's bytes without copying or owning them; lf->bytes
                // keeps them alive for as long as the shaper exists.
                hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<unsigned>(bytes.size()), HB_MEMORY_MODE_READONLY,
                                                 nullptr, nullptr);
                hb_face_t* hf = hb_face_create(blob, data->second.index);
                lf->shaper.reset(hb_font_create(hf));
                // One shaping unit equals one font unit, which lets kerning() and shape_now()
                // scale results by px / units.
                hb_font_set_scale(lf->shaper.get(), static_cast<int>(lf->units), static_cast<int>(lf->units));
                // The font holds its own reference to the face, and the face to the blob, so only
                // the local references are released here.
                hb_face_destroy(hf);
                hb_blob_destroy(blob);
                // The number is the face's index in numbered_, so it must be read before the push.
                lf->number = static_cast<std::uint32_t>(numbered_.size());
                numbered_.push_back(lf.get());
            }
        }
        LoadedFace* raw = lf.get();
        faces_.emplace(name, std::move(lf));
        return raw;
    }

    Served serve(const Font& f, char32_t ch) {
        for (LoadedFace* lf : f.faces)
            if (FT_UInt g = FT_Get_Char_Index(lf->face.get(), ch); g != 0) return {lf, g};
        return system_face(ch, f.bold);
    }

    // A character none of the family's faces has: an installed face that has it.
    Served system_face(char32_t ch, bool bold) {
        // Control characters and the replacement character are not searched for among installed
        // faces.
        if (ch < 0x20 || ch == 0xFFFD) return {};
        auto& fallback = kavrin_core::fonts::SystemFallback::shared();
        // A colour face (emoji) for a character shown as emoji by default, or one no face
        // of outlines has; "☺" and its like keep their outlines.
        auto face = fallback.face_for(ch, bold, false, false);
        // If no colour face has the character, an outline face already found is kept.
        if (!face || u_hasBinaryProperty(static_cast<UChar32>(ch), UCHAR_EMOJI_PRESENTATION))
            if (auto colour = fallback.face_for(ch, false, false, true)) face = colour;
        return installed(face, ch);
    }

    // The installed colour face that has the character, for emoji sequences.
    Served colour_face(char32_t ch) {
        auto face = kavrin_core::fonts::SystemFallback::shared().face_for(ch, false, false, true);
        // A face without colour is refused, which sends shape_now() back to serve().
        if (face && !face->colour) return {};
        return installed(face, ch);
    }

    Served installed(const std::optional<kavrin_core::fonts::FallbackFace>& face, char32_t ch) {
        auto& fallback = kavrin_core::fonts::SystemFallback::shared();
        if (!face) return {};
        // Index 1 of emoji.ttc becomes "system:emoji.ttc#1", so each face in a collection has its
        // own entry. Adding the bytes to defs_ under that name lets load() open and keep it like a
        // defined face.
        const std::string name = "system:" + face->file + "#" + std::to_string(face->index);
        if (!defs_.font_data.contains(name)) {
            auto data = fallback.data(face->file);
            if (!data || data->empty()) return {};
            defs_.font_data.emplace(name, FontBytes{std::move(data), face->index});
        }
        LoadedFace* lf = load(name);
        if (!lf) return {};
        // The opened face is asked itself, so a face that turns out to lack the character is not
        // served.
        if (FT_UInt g = FT_Get_Char_Index(lf->face.get(), ch); g != 0) return {lf, g};
        return {};
    }

    FontDefinitions defs_;
    // Must be declared before faces_, so that it is destroyed after them: FT_Done_FreeType also
    // frees open faces, and their own deleters would then run on freed memory.
    FtLibrary lib_;
    HbBufferPtr buffer_;
    hb_feature_t hb_features_[4]{};
    std::unordered_map<std::string, std::unique_ptr<LoadedFace>> faces_;
    // Borrowed pointers; faces_ owns the objects on the heap and never erases one, so they stay
    // valid when the map grows.
    std::vector<LoadedFace*> numbered_;  // by number
    std::unordered_map<std::string, FontId> ids_;
    std::set<std::string, std::less<>> undefined_;  // families asked for that were not defined then
    std::vector<Font> fonts_;
    // Entries need no invalidation, because a font's size and face list do not change once font()
    // has made it.
    std::unordered_map<std::uint64_t, float> advances_;
    std::unordered_map<std::uint64_t, float> kerns_;
    std::unordered_map<std::u32string, std::vector<ShapedGlyph>> shaped_;  // by the run and its font
};

}  // namespace

// The definitions are copied into the object, which later adds to its own copy through extend()
// and installed faces; the caller's are left unchanged.
std::unique_ptr<TextMetrics> freetype_metrics(const FontDefinitions& definitions) {
    return std::make_unique<FreeTypeMetrics>(definitions);
}

}  // namespace kavrin_desktop::text
