// Font files cut down to the glyphs a document draws, so an export embeds
// kilobytes of a face rather than the whole file.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <vector>

namespace kavrin_core::document::pdf_export {

// The font with only the glyphs of `characters` (and what they need: composite
// parts, the notdef glyph), its character map cut to them; absent when the
// subsetter cannot read or cut the font. With `keep_glyph_ids` every glyph keeps its
// number (glyphs left out stay as empty slots), for text drawn by shaped glyph ids.
std::optional<std::vector<std::uint8_t>> subset_font(std::span<const std::uint8_t> font,
                                                     const std::set<char32_t>& characters, bool keep_glyph_ids = false);

}  // namespace kavrin_core::document::pdf_export
