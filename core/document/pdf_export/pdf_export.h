// Writing a document of the model as a new PDF: the face set is built, the
// layout sets the document on pages, and the pages are drawn inside the PDF
// engine's create, which saves the file only when every page was drawn.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/document/document.h"
#include "core/document/pdf_export/faces.h"
#include "core/document/pdf_export/layout.h"
#include "core/error.h"
#include "core/fonts/catalog.h"
#include "core/pdf/engine.h"

namespace kavrin_core::document::pdf_export {

// What the user should hear about an export that succeeded.
struct ExportNotes {
    // ISO 15924 codes of the scripts of characters no font has, in order of first
    // use: they are drawn as boxes, yet stay in the text layer.
    std::vector<std::string> missing_scripts;
};

// The scripts of the drawn characters that no face draws (white space and
// invisible format characters aside).
std::vector<std::string> missing_scripts(const std::vector<Page>& pages, FaceSet& faces);

// Callers pass FontCatalog::shared().
Result<ExportNotes> export_pdf(const Document& document, const pdf::PdfEngine& engine, const fonts::FontCatalog& catalog,
                        const std::filesystem::path& path);

// Draws the laid-out pages into the new engine document, each page in its own
// setup where `setups` has one, else in the document's.
pdf::EngineResult<void> render(const pdf::NewPdf& pdf, const std::vector<Page>& pages, const FaceSet& faces,
                               const Document& document, const std::vector<PageSetup>& setups = {},
                               const std::vector<PageFields>& numbers = {});

}  // namespace kavrin_core::document::pdf_export
