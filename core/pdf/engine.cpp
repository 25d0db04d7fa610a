/*
 * Binds the process-wide engine under a lock; after a failure, a later call tries again.
 */
#include "core/pdf/engine.h"

namespace kavrin_core::pdf {

Result<PdfEngine> PdfEngine::bind(const std::filesystem::path& dir) {
    std::lock_guard lock(BINDING);
    if (!PDFIUM.get()) {
        auto api = bind_pdfium(dir);
        if (!api) return std::unexpected(std::move(api.error()));
        PDFIUM.set(*api);
    }
    // `dir` may differ from the directory bound earlier.
    return PdfEngine(dir);
}

}  // namespace kavrin_core::pdf
