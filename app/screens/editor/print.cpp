#include <system_error>

#include "app/files.h"
#include "app/screens/editor/screen.h"
#include "app/system.h"
#include "core/document/pdf_export/pdf_export.h"
#include "core/fonts/catalog.h"
#include "core/utf8.h"

namespace kavrin_desktop::screens::editor {

using kavrin_core::CoreError;

void EditorScreen::print(context::AppCtx& ctx) {
    const RichEditor* rich = body.rich();
    if (rich == nullptr || print_job) return;
    std::string stem = path ? kavrin_core::utf8::lossy(path->stem().string()) : std::string();
    if (stem.empty()) stem = "document";
    print_job = ctx.jobs.spawn<fs::path>(
        [document = rich->document, folder = ctx.paths.cache / "print", stem = std::move(stem),
         kit = ctx.kit()](const kavrin_core::job::JobContext&) -> kavrin_core::Result<fs::path> {
            std::error_code ec;
            fs::create_directories(folder, ec);
            if (ec) return kavrin_core::fail(CoreError::io(folder, ec));
            const kavrin_core::pdf::PdfEngine engine = KV_TRY(kit.pdf());
            const fs::path file = folder / (stem + ".pdf");
            KV_CHECK(kavrin_core::document::pdf_export::export_pdf(document, engine,
                                                                   kavrin_core::fonts::FontCatalog::shared(), file));
            return file;
        });
}

void EditorScreen::poll_print(context::AppCtx& ctx) {
    std::optional<jobs::JobResult<fs::path>> finished = jobs::take_finished(print_job);
    if (!finished) return;
    jobs::JobResult<fs::path>& result = *finished;
    if (!result) {
        ctx.report(result.error());
        return;
    }
    if (auto printed = print::print_pdf(*result); !printed) ctx.fail(printed.error().display());
}

}  // namespace kavrin_desktop::screens::editor
