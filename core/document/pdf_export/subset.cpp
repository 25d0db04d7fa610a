/*
 * Cuts a font to a set of characters with HarfBuzz's subsetter and returns the new file as its own
 * bytes. Every failure gives nullopt, and the deleters release whatever was created up to that
 * point.
 */
#include "core/document/pdf_export/subset.h"

#include <memory>

#include <hb-subset.h>
#include <hb.h>

namespace kavrin_core::document::pdf_export {
namespace {

struct BlobDeleter {
    void operator()(hb_blob_t* b) const { hb_blob_destroy(b); }
};
struct FaceDeleter {
    void operator()(hb_face_t* f) const { hb_face_destroy(f); }
};
struct InputDeleter {
    void operator()(hb_subset_input_t* i) const { hb_subset_input_destroy(i); }
};

}  // namespace

std::optional<std::vector<std::uint8_t>> subset_font(std::span<const std::uint8_t> font,
                                                     const std::set<char32_t>& characters, bool keep_glyph_ids) {
    if (font.empty() || font.size() > 0x7FFFFFFFu) return std::nullopt;
    // The blob borrows the caller's bytes without copying, so `font` must stay valid until the cut
    // is done.
    std::unique_ptr<hb_blob_t, BlobDeleter> blob(hb_blob_create(reinterpret_cast<const char*>(font.data()),
                                                                static_cast<unsigned>(font.size()),
                                                                HB_MEMORY_MODE_READONLY, nullptr, nullptr));
    std::unique_ptr<hb_face_t, FaceDeleter> face(hb_face_create(blob.get(), 0));
    // Unreadable data gives an empty face, not null, so the glyph count is the real test.
    if (!face || hb_face_get_glyph_count(face.get()) == 0) return std::nullopt;
    std::unique_ptr<hb_subset_input_t, InputDeleter> input(hb_subset_input_create_or_fail());
    if (!input) return std::nullopt;
    // This set belongs to the input and is not released separately.
    hb_set_t* unicodes = hb_subset_input_unicode_set(input.get());
    for (char32_t c : characters) hb_set_add(unicodes, static_cast<hb_codepoint_t>(c));
    // The flag is added to those already set, so the defaults stay. Without it glyphs are
    // renumbered, and ids from shaping the full font would no longer match.
    if (keep_glyph_ids)
        hb_subset_input_set_flags(input.get(), hb_subset_input_get_flags(input.get()) | HB_SUBSET_FLAGS_RETAIN_GIDS);
    std::unique_ptr<hb_face_t, FaceDeleter> cut(hb_subset_or_fail(face.get(), input.get()));
    if (!cut) return std::nullopt;
    std::unique_ptr<hb_blob_t, BlobDeleter> out(hb_face_reference_blob(cut.get()));
    unsigned length = 0;
    const char* data = hb_blob_get_data(out.get(), &length);
    if (!data || length == 0) return std::nullopt;
    // Copied because the data belongs to the blob, which is released on return.
    return std::vector<std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data),
                                     reinterpret_cast<const std::uint8_t*>(data) + length);
}

}  // namespace kavrin_core::document::pdf_export
