// What background jobs are given to open core services with: a copy of the
// folders and settings as they were when the job started.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "core/config/settings.h"
#include "core/convert/converter.h"
#include "core/convert/format.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/pdf/engine.h"

namespace kavrin_desktop::kit {

// The first of resources/pdfium and data/pdfium that holds the PDF engine library
// as a regular file; none when neither does.
std::optional<std::filesystem::path> pdfium_dir(const kavrin_core::paths::AppPaths& paths);

struct Kit {
    kavrin_core::paths::AppPaths paths;
    kavrin_core::config::Settings settings;

    // The engine, bound once per process from pdfium_dir (else data/pdfium); a
    // failed bind is tried again on the next call.
    kavrin_core::Result<kavrin_core::pdf::PdfEngine> pdf() const;
    // LibreOffice as found from the [tools] soffice_path setting.
    std::optional<std::filesystem::path> soffice() const;
    kavrin_core::convert::Converter converter(const kavrin_core::pdf::PdfEngine& engine) const;
    // The conversion targets of a file; a file of no known format is a Conversion
    // error holding its path.
    kavrin_core::Result<std::vector<kavrin_core::convert::Format>> targets(const std::filesystem::path& source) const;
    kavrin_core::Result<bool> needs_ocr(const std::filesystem::path& source, kavrin_core::convert::Format target) const;
};

// A PDF made into page images fills a folder instead of one file.
bool produces_directory(const std::filesystem::path& source, kavrin_core::convert::Format target);

}  // namespace kavrin_desktop::kit
