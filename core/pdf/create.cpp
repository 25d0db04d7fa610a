// Building a new PDF with the engine and saving it. The file is written under
// "<target>.part" and renamed over the target only when complete, so a failed
// build or save leaves an existing target as it was.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fmt/format.h>

#include "core/atomic_file.h"
#include "core/pdf/engine.h"
#include "core/pdf/handles.h"
#include "core/pdf/open_cache.h"

namespace kavrin_core::pdf {
namespace {

// The save callback's view of the open part file.
struct FileWriter : FPDF_FILEWRITE {
    int fd = -1;
    int error = 0;

    static int write_block(FPDF_FILEWRITE* self, const void* data, unsigned long size) {
        auto* w = static_cast<FileWriter*>(self);
        const auto* p = static_cast<const char*>(data);
        while (size > 0) {
            ssize_t n = ::write(w->fd, p, size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                w->error = n < 0 ? errno : EIO;
                return 0;
            }
            p += n;
            size -= static_cast<unsigned long>(n);
        }
        return 1;
    }
};

// A file system failure as the engine's own error, as every other failure of `create`.
CoreError save_error(const std::filesystem::path& target, const CoreError& error) {
    const auto* io = error.get_if<error::Io>();
    return pdf_error(PdfiumError{fmt::format("cannot save {}: {}", target.string(), io ? io->source.display() : error.display())});
}

Result<void> save(const Pdfium& api, FPDF_DOCUMENT doc, const std::filesystem::path& target) {
    auto begun = atomic_file::PartFile::begin(target);
    if (!begun) return fail(save_error(target, begun.error()));
    atomic_file::PartFile& part = *begun;
    FileWriter writer;
    writer.version = 1;
    writer.WriteBlock = &FileWriter::write_block;
    writer.fd = part.fd();
    if (api.FPDF_SaveAsCopy(doc, &writer, 0) == 0) {
        if (writer.error) return fail(save_error(target, CoreError::io_errno(target, writer.error)));
        return fail(pdf_error(PdfiumError{fmt::format("cannot save {}", target.string())}));
    }
    if (auto committed = part.commit(); !committed) return fail(save_error(target, committed.error()));
    return {};
}

}  // namespace

Result<void> PdfEngine::create(const std::filesystem::path& target, const BuildStep& build) const {
    // No cached reader may hold or read the file being replaced. The new document is
    // this call's alone: nothing else waits while it is built.
    forget_documents_at(target);
    const Pdfium* api = PDFIUM.get();
    if (!api) return fail(CoreError::pdf("pdfium is not initialised"));
    DocumentHandle doc(*api, api->FPDF_CreateNewDocument());
    if (!doc) return fail(pdf_error(PdfiumError{"cannot create a new document"}));
    auto built = build(NewPdf{*api, doc.get()});
    if (!built) return fail(pdf_error(built.error()));
    return save(*api, doc.get(), target);
}

}  // namespace kavrin_core::pdf
