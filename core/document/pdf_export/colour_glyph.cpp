/*
 * Copies one character of a bitmap colour face out as a picture measured in em. colour_picture()
 * turns other faces away through is_colour_face(), picks a strike, loads the glyph into the face's
 * own slot and copies the pixels from there. The face stays set to that strike afterwards.
 * em_units() stands apart, for code that scales font units.
 */
#include "core/document/pdf_export/colour_glyph.h"

#include FT_TRUETYPE_TABLES_H

#include <algorithm>

namespace kavrin_core::document::pdf_export {

bool is_colour_face(FT_Face face) { return face && FT_HAS_COLOR(face) && !FT_IS_SCALABLE(face); }

float em_units(FT_Face face) {
    if (!face) return 0;
    if (face->units_per_EM > 0) return static_cast<float>(face->units_per_EM);
    const auto* head = static_cast<const TT_Header*>(FT_Get_Sfnt_Table(face, FT_SFNT_HEAD));
    // 0 means that neither source gave an em, so callers test for it before dividing.
    return head && head->Units_Per_EM > 0 ? static_cast<float>(head->Units_Per_EM) : 0.0f;
}

std::optional<ColourPicture> colour_picture(FT_Face face, char32_t c) {
    if (!is_colour_face(face) || face->num_fixed_sizes <= 0) return std::nullopt;
    const FT_UInt id = FT_Get_Char_Index(face, static_cast<FT_ULong>(c));
    if (id == 0) return std::nullopt;
    // The largest strike: the page may be printed or zoomed.
    int strike = 0;
    for (int i = 1; i < face->num_fixed_sizes; ++i)
        if (face->available_sizes[i].y_ppem > face->available_sizes[strike].y_ppem) strike = i;
    if (FT_Select_Size(face, strike) != 0 || FT_Load_Glyph(face, id, FT_LOAD_COLOR) != 0) return std::nullopt;
    const FT_Bitmap& bm = face->glyph->bitmap;
    const float ppem = static_cast<float>(face->size->metrics.y_ppem);
    if (bm.pixel_mode != FT_PIXEL_MODE_BGRA || bm.width == 0 || bm.rows == 0 || !(ppem > 0)) return std::nullopt;
    ColourPicture out;
    out.width = static_cast<int>(bm.width);
    out.height = static_cast<int>(bm.rows);
    // Pixels over pixels per em: a bitmap 120 wide at 96 ppem is 1.25 em.
    out.left = static_cast<float>(face->glyph->bitmap_left) / ppem;
    out.top = static_cast<float>(face->glyph->bitmap_top) / ppem;
    out.em_width = static_cast<float>(bm.width) / ppem;
    out.em_height = static_cast<float>(bm.rows) / ppem;
    out.bgra.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 4);
    // FreeType's colour bitmaps are premultiplied; the page's soft mask wants them straight.
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            // Source rows lie pitch bytes apart, which may be more than width times 4; the copy is
            // packed.
            const std::uint8_t* s = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch + x * 4;
            std::uint8_t* d = out.bgra.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(out.width) + x) * 4;
            const unsigned a = s[3];
            // Rounds down: colour 64 at alpha 128 gives 127. Alpha 0 would divide by zero, and a
            // colour above its alpha would pass 255 without the cap.
            for (int k = 0; k < 3; ++k) d[k] = a == 0 ? 0 : static_cast<std::uint8_t>(std::min(255u, s[k] * 255u / a));
            d[3] = s[3];
        }
    return out;
}

}  // namespace kavrin_core::document::pdf_export
