// A table kept inside a cell, set as the PDF export sets it: its columns side
// by side at the cells' widths, the cells' text in its own faces and sizes,
// their margins and rules. The editor measures, pages and draws it from this
// one layout, so a nested table takes the same room on screen as on paper.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <imgui.h>

#include "app/text/context.h"
#include "core/document/pdf_export/layout.h"
#include "core/document/svm.h"
#include "core/document/table.h"

namespace kavrin_desktop::editor::nested {

struct Face {
    std::string family;
    bool bold = false, italic = false;
    float ascent = 0.0f, descent = 0.0f;  // em units
};

// Points from the table's top-left corner.
struct Laid {
    std::vector<std::pair<float, float>> bands;  // (top, bottom): where a page may break the table
    kavrin_core::document::pdf_export::Page items;
    std::vector<Face> faces;  // by the items' face index
    float width = 0.0f;
    float height = 0.0f;
};

// The table set in a cell whose text is `width` points wide, its note marks
// labelled `note_labels` (none: numbered from 1); kept for the next asks for the
// same table at the same width and labels.
std::shared_ptr<const Laid> lay(const std::shared_ptr<const kavrin_core::document::Table>& table, float width,
                                const std::vector<std::string>* note_labels = nullptr);

// An embedded object's drawing set as the export draws it, one band, shrunk to
// `width` points where it is wider; kept as a table is.
std::shared_ptr<const Laid> drawn(const std::shared_ptr<const kavrin_core::document::svm::Drawing>& drawing,
                                  float width);

// Draws it with its top-left corner at `origin`, `scale` pixels a point.
void paint(ImDrawList* list, text::Context& ui, const Laid& laid, ImVec2 origin, float scale);

}  // namespace kavrin_desktop::editor::nested
