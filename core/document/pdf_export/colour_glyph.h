// Emoji in the export: a face of colour bitmaps has no outlines to embed, so its glyphs
// are drawn as pictures, the text kept beside them, invisible, for the text layer.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace kavrin_core::document::pdf_export {

// Whether the face draws with colour bitmaps only.
bool is_colour_face(FT_Face face);

// Units of the face's em, from its head table when FreeType gives none (bitmap faces).
float em_units(FT_Face face);

// One glyph as a picture: straight-alpha BGRA pixels, and its box against the pen on the
// baseline in em (left and top from the pen, top upwards).
struct ColourPicture {
    int width = 0, height = 0;
    float left = 0, top = 0, em_width = 0, em_height = 0;
    std::vector<std::uint8_t> bgra;
};
std::optional<ColourPicture> colour_picture(FT_Face face, char32_t c);

}  // namespace kavrin_core::document::pdf_export
