// The export's layout of a document in the machine's own faces, and what the tests count
// on its pages.
#pragma once

#include <cmath>
#include <cstddef>
#include <set>
#include <utility>
#include <variant>

#include "core/document/pdf_export/layout.h"
#include "core/fonts/catalog.h"

namespace shared_layout {

inline kavrin_core::document::pdf_export::Laid lay_out(const kavrin_core::document::Document& document) {
    using namespace kavrin_core::document::pdf_export;
    Layout layout(Typesetter(FaceSet::make(kavrin_core::fonts::FontCatalog::shared()), document), document.section.page);
    return std::move(layout).run();
}

// Lines on a page: the distinct baselines of its text.
inline std::size_t lines_on(const kavrin_core::document::pdf_export::Page& page) {
    std::set<long> baselines;
    for (const auto& it : page)
        if (const auto* t = std::get_if<kavrin_core::document::pdf_export::item::Text>(&it))
            baselines.insert(std::lround(t->y * 4.0f));
    return baselines.size();
}

}  // namespace shared_layout
