/*
 * Exports the open rich document to a PDF in a cache folder and hands that file to the printer,
 * all on a background job. The job slot doubles as the busy flag: while it is filled, another
 * print request does nothing. Polling later empties the slot and reports what went wrong, if
 * anything did.
 */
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
    // Without a path the stem is empty too, and the PDF is then named document.pdf.
    if (stem.empty()) stem = "document";
    // lp waits for the print server, which may be slow or gone: the whole hand-over runs on the job.
    print_job = ctx.jobs.spawn<Printed>(
        [document = rich->document_to_save(), folder = ctx.paths.cache / "print", stem = std::move(stem), kit = ctx.kit(),
         limit = lp_limit](const kavrin_core::job::JobContext& job) -> kavrin_core::Result<Printed> {
            std::error_code ec;
            fs::create_directories(folder, ec);
            if (ec) return kavrin_core::fail(CoreError::io(folder, ec));
            const kavrin_core::pdf::PdfEngine engine = KV_TRY(kit.pdf());
            const fs::path file = folder / (stem + ".pdf");
            KV_CHECK(kavrin_core::document::pdf_export::export_pdf(document, engine,
                                                                   kavrin_core::fonts::FontCatalog::shared(), file));
            Printed printed{file, std::nullopt};
            auto handed = print::print_pdf(file, limit, job.cancel);
            // Tested before the hand-over's own error, so a cancelled print ends as cancelled
            // whatever print_pdf returned.
            if (job.cancel.is_cancelled()) {
                // Cancelled: lp is stopped, and the file made for it goes too.
                fs::remove(file, ec);
                return kavrin_core::fail(CoreError::cancelled());
            }
            // A failed hand-over still ends the job with a value: its message travels inside
            // Printed and poll_print shows it through fail. Folder and export errors end the job
            // itself and go to report.
            if (!handed) printed.failure = handed.error().display();
            return printed;
        });
}

void EditorScreen::poll_print(context::AppCtx& ctx) {
    std::optional<jobs::JobResult<Printed>> finished = jobs::take_finished(print_job);
    if (!finished) return;
    jobs::JobResult<Printed>& result = *finished;
    if (!result) {
        ctx.report(result.error());
        return;
    }
    if (result->failure) ctx.fail(*result->failure);
}

}  // namespace kavrin_desktop::screens::editor
