// Writing a document of the model as a new PDF: the face set is built, the
// layout sets the document on pages, and the pages are drawn inside the PDF
// engine's create, which saves the file only when every page was drawn.
#pragma once

#include <filesystem>
#include <vector>

#include "core/document/document.h"
#include "core/document/pdf_export/faces.h"
#include "core/document/pdf_export/layout.h"
#include "core/error.h"
#include "core/fonts/catalog.h"
#include "core/pdf/engine.h"

namespace kavrin_core::document::pdf_export {

// Callers pass FontCatalog::shared().
Result<void> export_pdf(const Document& document, const pdf::PdfEngine& engine, const fonts::FontCatalog& catalog,
                        const std::filesystem::path& path);

// Draws the laid-out pages into the new engine document.
pdf::EngineResult<void> render(const pdf::NewPdf& pdf, const std::vector<Page>& pages, const FaceSet& faces,
                               const Document& document);

}  // namespace kavrin_core::document::pdf_export
