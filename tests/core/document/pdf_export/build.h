// Small document pieces the export tests build.
#pragma once

#include <utility>
#include <vector>

#include "core/document/paragraph.h"

namespace kavrin_test::export_build {

// Makes a paragraph from the given runs and format, leaving its other fields at their defaults;
// both arguments are taken by value, so a caller's named vector stays intact unless moved in.
inline kavrin_core::document::Paragraph with_runs(std::vector<kavrin_core::document::Run> runs,
                                                  kavrin_core::document::ParagraphFormat format = {}) {
    kavrin_core::document::Paragraph p;
    p.runs = std::move(runs);
    p.format = std::move(format);
    return p;
}

}  // namespace kavrin_test::export_build
