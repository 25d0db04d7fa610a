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

EngineResult<void> save(const Pdfium& api, FPDF_DOCUMENT doc, const std::filesystem::path& target) {
    std::filesystem::path part = target;
    part += ".part";
    FileWriter writer;
    writer.version = 1;
    writer.WriteBlock = &FileWriter::write_block;
    writer.fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (writer.fd < 0)
        return std::unexpected(PdfiumError{fmt::format("cannot write {}: {}", part.string(), std::strerror(errno))});

    bool saved = api.FPDF_SaveAsCopy(doc, &writer, 0) != 0;
    int error = writer.error;
    if (saved && ::fsync(writer.fd) != 0) saved = false, error = errno;
    if (::close(writer.fd) != 0 && saved) saved = false, error = errno;
    if (saved && std::rename(part.c_str(), target.c_str()) != 0) saved = false, error = errno;
    if (!saved) {
        ::unlink(part.c_str());
        return std::unexpected(PdfiumError{error ? fmt::format("cannot save {}: {}", target.string(), std::strerror(error))
                                                 : fmt::format("cannot save {}", target.string())});
    }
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
    const std::filesystem::path real = KV_TRY(atomic_file::replaceable_target(target));
    auto saved = save(*api, doc.get(), real);
    if (!saved) return fail(pdf_error(saved.error()));
    return {};
}

}  // namespace kavrin_core::pdf
