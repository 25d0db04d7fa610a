// Characters no face of a run has (Arabic, Devanagari, Chinese beside Latin
// faces, the nested list bullets): the installed face the interface and the
// editor draw them with, so the page shows what the screen showed.
#include "core/document/pdf_export/faces.h"
#include "core/fonts/fallback.h"

namespace kavrin_core::document::pdf_export {

std::optional<std::size_t> FaceSet::system_cover(std::size_t face, char32_t c) {
    // A catalog without installed faces (FontCatalog::empty) asks for none.
    if (catalog_->size() == 0 || face >= loaded_.size()) return std::nullopt;
    const bool bold = loaded_[face].face.bold;
    auto& fallback = fonts::SystemFallback::shared();
    // A face of outlines first; an emoji no such face has, from a colour face (drawn as pictures).
    auto found = fallback.face_for(c, bold, false);
    if (!found) found = fallback.face_for(c, bold, false, true);
    if (!found) return std::nullopt;
    fonts::Face system;
    system.family = found->family;
    system.data = fallback.data(found->file);
    system.index = found->index;
    system.bold = found->bold;
    if (!system.data || system.data->empty()) return std::nullopt;
    // Cutting a face out of a collection to check it is costly: once per face.
    std::size_t index = 0;
    if (auto known = by_key_.find(system.key()); known != by_key_.end()) {
        index = known->second;
    } else {
        if (!usable(system)) return std::nullopt;
        index = insert(std::move(system), {});
    }
    if (!glyph(index, c).present) return std::nullopt;
    return index;
}

}  // namespace kavrin_core::document::pdf_export
