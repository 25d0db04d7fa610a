// HarfBuzz's own shaping of a text in an installed face, for tests that compare
// what the text engine draws with it.
#pragma once

#include <hb.h>

#include <string>
#include <vector>

#include "core/fonts/fallback.h"

namespace kavrin_test {

struct Shaped {
    std::vector<unsigned> glyphs;
    std::vector<float> x;            // pen positions, px
    std::vector<std::size_t> stops;  // cluster edges, in characters
};

// HarfBuzz's own shaping of the text in an installed face, at `px`.
inline Shaped reference(const std::string& text, const kavrin_core::fonts::FallbackFace& face, float px) {
    hb_blob_t* blob = hb_blob_create_from_file(face.file.c_str());
    hb_face_t* hf = hb_face_create(blob, face.index);
    hb_font_t* font = hb_font_create(hf);
    const float units = static_cast<float>(hb_face_get_upem(hf));
    hb_buffer_t* buf = hb_buffer_create();
    hb_buffer_add_utf8(buf, text.data(), static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
    hb_buffer_guess_segment_properties(buf);
    hb_shape(font, buf, nullptr, 0);
    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, nullptr);
    Shaped out;
    float pen = 0.0f;
    for (unsigned i = 0; i < n; ++i) {
        out.glyphs.push_back(info[i].codepoint);
        out.x.push_back((pen + static_cast<float>(pos[i].x_offset)) * px / units);
        pen += static_cast<float>(pos[i].x_advance);
        // Byte clusters to characters; a cluster after a virama that links consonants (U+094D
        // in Devanagari) is one conjunct with the one before.
        std::size_t chars = 0;
        for (std::size_t b = 0; b < info[i].cluster; ++b) chars += (static_cast<unsigned char>(text[b]) & 0xC0) != 0x80;
        const bool linked = info[i].cluster >= 3 && text.compare(info[i].cluster - 3, 3, "\u094D") == 0;
        if ((out.stops.empty() || out.stops.back() != chars) && !linked) out.stops.push_back(chars);
    }
    std::size_t all = 0;
    for (unsigned char c : text) all += (c & 0xC0) != 0x80;
    out.stops.push_back(all);
    hb_buffer_destroy(buf);
    hb_font_destroy(font);
    hb_face_destroy(hf);
    hb_blob_destroy(blob);
    return out;
}

}  // namespace kavrin_test
