/*
 * Decides whether a text needs shaping and, if so, turns it into positioned glyphs with HarfBuzz.
 * Shaper::make loads the font once and keeps its handles; each shape call then uses its own buffer
 * with them. Glyph positions come out in em, and clusters are traced back to the characters they
 * came from.
 */
#include "core/document/pdf_export/shape.h"

#include <hb.h>

#include <unicode/uscript.h>

#include "core/utf8.h"

namespace kavrin_core::document::pdf_export {

bool needs_shaping(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = utf8::next(text, pos);
        // None of the scripts listed below has letters under U+0900, so Latin, Cyrillic and Arabic
        // text skips the ICU lookup.
        if (c < 0x0900) continue;
        UErrorCode err = U_ZERO_ERROR;
        switch (uscript_getScript(static_cast<UChar32>(c), &err)) {
            case USCRIPT_DEVANAGARI: case USCRIPT_BENGALI: case USCRIPT_GURMUKHI: case USCRIPT_GUJARATI:
            case USCRIPT_ORIYA: case USCRIPT_TAMIL: case USCRIPT_TELUGU: case USCRIPT_KANNADA:
            case USCRIPT_MALAYALAM: case USCRIPT_SINHALA:
                if (U_SUCCESS(err)) return true;
                break;
            default: break;
        }
    }
    return false;
}

// Declared after font_ in Shaper, so these handles are released before the bytes the blob points
// into.
struct Shaper::Handles {
    hb_blob_t* blob = nullptr;
    hb_face_t* face = nullptr;
    hb_font_t* font = nullptr;
    unsigned upem = 0;
    ~Handles() {
        hb_font_destroy(font);
        hb_face_destroy(face);
        hb_blob_destroy(blob);
    }
};

// Defined here because Handles is complete only in this file.
Shaper::~Shaper() = default;

std::unique_ptr<Shaper> Shaper::make(std::vector<std::uint8_t> font) {
    if (font.empty() || font.size() > 0x7FFFFFFFu) return nullptr;
    std::unique_ptr<Shaper> out(new Shaper);
    // The bytes move to their final home before the blob is made: the blob only borrows them, so
    // font_ must not change afterwards.
    out->font_ = std::move(font);
    out->hb_ = std::make_unique<Handles>();
    Handles& h = *out->hb_;
    h.blob = hb_blob_create(reinterpret_cast<const char*>(out->font_.data()), static_cast<unsigned>(out->font_.size()),
                            HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    h.face = hb_face_create(h.blob, 0);
    h.upem = hb_face_get_upem(h.face);
    // Data HarfBuzz cannot read yields an empty face rather than null, which shows as no glyphs. A
    // zero upem would break the division in shape.
    if (hb_face_get_glyph_count(h.face) == 0 || h.upem == 0) return nullptr;
    h.font = hb_font_create(h.face);  // scaled in font units
    return out;
}

std::optional<Shaped> Shaper::shape(std::string_view text) const {
    std::u32string chars;
    for (std::size_t pos = 0; pos < text.size();) chars.push_back(utf8::next(text, pos));
    if (chars.empty()) return std::nullopt;
    hb_buffer_t* buffer = hb_buffer_create();
    // Added as UTF-32, each character gets its code point index as its cluster, which the sharing
    // below relies on.
    hb_buffer_add_utf32(buffer, reinterpret_cast<const std::uint32_t*>(chars.data()), static_cast<int>(chars.size()), 0,
                        static_cast<int>(chars.size()));
    hb_buffer_guess_segment_properties(buffer);
    hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
    // No pair kerning, as for the other scripts (and as LibreOffice sets a file that does
    // not ask for it); marks and conjuncts still placed by the font's own rules.
    static const hb_feature_t no_kerning = {HB_TAG('k', 'e', 'r', 'n'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END};
    hb_shape(hb_->font, buffer, &no_kerning, 1);
    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &n);
    Shaped out;
    const float em = static_cast<float>(hb_->upem);
    float pen_x = 0.0f, pen_y = 0.0f;
    for (unsigned i = 0; i < n; ++i) {
        // After shaping, codepoint holds a glyph id. Offsets shift only this glyph; advances move
        // the pen for those after it.
        out.glyphs.push_back({info[i].codepoint, (pen_x + static_cast<float>(pos[i].x_offset)) / em,
                              (pen_y + static_cast<float>(pos[i].y_offset)) / em, 0, 0});
        pen_x += static_cast<float>(pos[i].x_advance);
        pen_y += static_cast<float>(pos[i].y_advance);
    }
    out.advance = pen_x / em;
    // Each cluster's characters shared out over its glyphs in order: all but one
    // character each to the first, one to each after it.
    for (unsigned i = 0; i < n;) {
        unsigned j = i;
        while (j < n && info[j].cluster == info[i].cluster) ++j;
        std::size_t from = info[i].cluster;
        // The cluster ends at the next higher cluster value found in the whole run, or at the
        // text's end if there is none.
        std::size_t to = chars.size();
        for (unsigned k = 0; k < n; ++k)
            if (info[k].cluster > info[i].cluster) to = std::min<std::size_t>(to, info[k].cluster);
        const std::size_t glyphs = j - i, count = to - from;
        for (unsigned k = i; k < j; ++k) {
            const std::size_t rank = k - i;
            // Four characters over three glyphs give a first share of 2, so the ranges are 0-2,
            // 2-3 and 3-4. One character over two glyphs gives 0-1 and then, clamped, the empty
            // 1-1, so no character is read twice.
            const std::size_t first_share = count > glyphs ? count - glyphs + 1 : std::min<std::size_t>(count, 1);
            std::size_t a = rank == 0 ? 0 : first_share + rank - 1;
            std::size_t b = rank == 0 ? first_share : a + 1;
            a = std::min(a, count), b = std::min(b, count);
            out.glyphs[k].read_from = from + a;
            out.glyphs[k].read_to = from + b;
        }
        i = j;
    }
    hb_buffer_destroy(buffer);
    return out;
}

}  // namespace kavrin_core::document::pdf_export
