// What background jobs are given to open core services with: copies of the program's
// folders and settings, and the one download-lock table of the whole program. A kit is
// made on the UI thread (AppCtx::kit) and moved into the job; it holds no open resource.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/config/settings.h"
#include "core/error.h"
#include "core/models/registry.h"
#include "core/job.h"
#include "core/models/store.h"
#include "core/ocr/engine.h"
#include "core/paths.h"
#include "core/pdf/engine.h"
#include "core/translate/client.h"

namespace kavrin_desktop::kit {

// The recognition set-up handed to OCR-using jobs.
struct OcrChoice {
    std::vector<std::string> languages;  // model codes, in the order they are joined for the engine
    std::string variant;                 // "best" or "fast"
    uint32_t dpi = 0;

    bool operator==(const OcrChoice&) const = default;
};

struct Kit {
    kavrin_core::paths::AppPaths paths;
    kavrin_core::config::Settings settings;
    kavrin_core::models::DownloadRegistry registry;

    // The first of resources/pdfium and data/pdfium that holds the PDF engine library as a
    // regular file; none when neither does.
    static std::optional<std::filesystem::path> pdfium_dir(const kavrin_core::paths::AppPaths& paths);

    // Binds the PDF engine once per process, from pdfium_dir (or data/pdfium, then the
    // system library); a failed bind leaves nothing behind, so the next call tries again.
    kavrin_core::Result<kavrin_core::pdf::PdfEngine> pdf() const;
    // A model manager over the program's folders and [models], locking in the shared table.
    kavrin_core::models::ModelManager models() const;
    kavrin_core::Result<kavrin_core::translate::TranslateClient> translator() const;
    // An OCR engine for the choice: each model installed in turn (downloaded when missing,
    // the cancel token tested before each), the folder that holds them all, page
    // segmentation mode 3. The engine keeps a run folder of links alive while it lives.
    kavrin_core::Result<kavrin_core::ocr::OcrEngine> ocr(const OcrChoice& choice,
                                                         const kavrin_core::job::JobContext& ctx) const;
    // The document's plain text: a text file is read as it is; any other document is
    // first converted to a text file in the cache folder "extracted" and that is read.
    kavrin_core::Result<std::string> extract_text(const std::filesystem::path& path, const OcrChoice& choice,
                                                  const kavrin_core::job::JobContext& ctx) const;
};

// The whole file as UTF-8 text; every failure, invalid UTF-8 included, is Io with the path.
kavrin_core::Result<std::string> read_text(const std::filesystem::path& path);

}  // namespace kavrin_desktop::kit
