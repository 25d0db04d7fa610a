// Opening a PDF to read its pages: the file itself, or, when the engine finds no
// pages in it, a copy the page tools' reader writes. That reader mends damage the
// engine does not (an object stream that lists itself, a catalog in a broken
// object stream). Everything that draws, searches, reads or recognises a PDF's
// pages opens it here; the page tools keep working on the file itself.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/job.h"
#include "core/pdf/engine.h"

namespace kavrin_core::pdf_read {

// What the engine says of a PDF whose page tree holds nothing, even through a copy.
inline constexpr std::string_view kNoPages = "the document has no pages; the file may be damaged";

// True for the error `open` gives when neither the file nor a copy shows pages.
inline bool is_no_pages(const CoreError& error) {
    const auto* pdf = error.get_if<error::Pdf>();
    return pdf && pdf->text == kNoPages;
}

// A private folder, removed with the last holder.
struct RemovedFolder {
    explicit RemovedFolder(std::filesystem::path folder) : path(std::move(folder)) {}
    ~RemovedFolder();
    RemovedFolder(const RemovedFolder&) = delete;
    RemovedFolder& operator=(const RemovedFolder&) = delete;
    const std::filesystem::path path;
};

struct ReadablePdf {
    // The handle to read: the file's own, or the copy's.
    pdf::PdfDocument doc;
    std::vector<pdf::PageSize> page_sizes;
    // The copy's folder when `doc` reads a copy: hold it as long as `doc` is used.
    std::shared_ptr<const RemovedFolder> copy;
};

// Opens `path` without password. A file without pages, or one the engine refuses as
// damaged, is copied into a folder of its own made exclusively (mode 0700) inside
// `copies`, and the copy is opened; with no page there either (or `copies` empty),
// the error is kNoPages, or the engine's refusal. A file the engine asks a password
// for while the tools find it damaged is refused as damaged.
Result<ReadablePdf> open(const pdf::PdfEngine& engine, const std::filesystem::path& path,
                         const std::filesystem::path& copies, const job::JobContext& ctx);

}  // namespace kavrin_core::pdf_read
