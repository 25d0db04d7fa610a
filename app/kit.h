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
#include "core/convert/converter.h"
#include "core/convert/format.h"
#include "core/error.h"
#include "core/models/registry.h"
#include "core/job.h"
#include "core/models/store.h"
#include "core/ocr/engine.h"
#include "core/paths.h"
#include "core/pdf/engine.h"
#include "core/pdf_read/pdf_read.h"
#include "core/spell/store.h"
#include "core/translate/client.h"

namespace kavrin_desktop::kit {

// The recognition set-up handed to OCR-using jobs.
struct OcrChoice {
    std::vector<std::string> languages;  // model codes, in the order they are joined for the engine
    std::string variant;                 // "best" or "fast"
    uint32_t dpi = 0;

    // The [ocr] languages, or when none are set those recommended for the UI language
    // alone; with the [ocr] variant and dpi.
    static OcrChoice from_settings(const kavrin_core::config::Settings& settings);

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
    // The folder in which copies of damaged PDFs are read (cache/preview).
    std::filesystem::path pdf_copies() const { return paths.cache / "preview"; }
    // A PDF opened to read its pages: the file itself, or the page tools' reader's copy
    // of it when the engine finds no pages (held by the result's `copy`).
    kavrin_core::Result<kavrin_core::pdf_read::ReadablePdf> read_pdf(const kavrin_core::pdf::PdfEngine& engine,
                                                                    const std::filesystem::path& path,
                                                                    const kavrin_core::job::JobContext& ctx) const;
    // A model manager over the program's folders and [models], locking in the shared table.
    kavrin_core::models::ModelManager models() const;
    // The dictionary store under data/spelling, locking in the shared table.
    kavrin_core::spell::DictionaryStore dictionaries() const;
    kavrin_core::Result<kavrin_core::translate::TranslateClient> translator() const;

    // LibreOffice as found from the [tools] soffice_path setting.
    std::optional<std::filesystem::path> soffice() const;
    kavrin_core::convert::Converter converter(const kavrin_core::pdf::PdfEngine& engine,
                                              const kavrin_core::ocr::OcrEngine* ocr = nullptr) const;
    // The conversion targets of a file; a file of no known format is a Conversion
    // error holding its path, and the PDF engine is bound for every other.
    kavrin_core::Result<std::vector<kavrin_core::convert::Format>> targets(const std::filesystem::path& source) const;
    kavrin_core::Result<bool> needs_ocr(
        const std::filesystem::path& source, kavrin_core::convert::Format target,
        const kavrin_core::job::JobContext& ctx = kavrin_core::job::JobContext::silent()) const;
    // An OCR engine for the choice: each model installed in turn (downloaded when missing,
    // the cancel token tested before each), the folder that holds them all, page
    // segmentation mode 3. The engine keeps a run folder of links alive while it lives.
    kavrin_core::Result<kavrin_core::ocr::OcrEngine> ocr(const OcrChoice& choice,
                                                         const kavrin_core::job::JobContext& ctx) const;

    // Converts `source` into a new file (or, for page images, a new folder) in
    // `output_folder`; OCR models are made ready only when the conversion needs them.
    kavrin_core::Result<std::filesystem::path> convert(const std::filesystem::path& source,
                                                       const std::filesystem::path& output_folder,
                                                       kavrin_core::convert::Format target, const OcrChoice& choice,
                                                       const kavrin_core::job::JobContext& ctx) const;
    // The document's plain text: a text file read as it is, anything else converted
    // to a text file in the cache's "extracted" folder first.
    kavrin_core::Result<std::string> extract_text(const std::filesystem::path& path, const OcrChoice& choice,
                                                  const kavrin_core::job::JobContext& ctx) const;
};

// A PDF made into page images fills a folder instead of one file.
bool produces_directory(const std::filesystem::path& source, kavrin_core::convert::Format target);

// The whole file as UTF-8 text; every failure, invalid UTF-8 included, is Io with the path.
kavrin_core::Result<std::string> read_text(const std::filesystem::path& path);

}  // namespace kavrin_desktop::kit
