// The OCR screen's outputs: export to a file, transliteration with its undo, the
// hand-off to text translation and copying.
#include <array>

#include <imgui.h>

#include "app/files.h"
#include "app/screens/ocr/screen.h"
#include "app/widgets/file_picker.h"
#include "core/convert/page_text.h"

namespace kavrin_desktop::screens::ocr {

namespace kc = kavrin_core;
namespace fs = std::filesystem;

namespace {

// The return after the switch covers a value outside the three enumerators, which a C++ enum can
// hold; such a value is treated as plain text here and in filter().
std::string_view extension(Export kind) {
    switch (kind) {
        case Export::Txt: return "txt";
        case Export::Docx: return "docx";
        case Export::Pdf: return "pdf";
    }
    return "txt";
}

files::FileKind filter(Export kind) {
    switch (kind) {
        case Export::Txt: return files::FileKind::Text;
        case Export::Docx: return files::FileKind::Office;
        case Export::Pdf: return files::FileKind::Pdf;
    }
    return files::FileKind::Text;
}

}  // namespace

// Empty without a file. open() sets `path` before the read job finishes, so a suggestion exists
// while the pages are still being read. The name is built from `shown_path`, and from `path` only
// when that is unset.
std::optional<fs::path> OcrScreen::suggested_output(Export kind) const {
    if (!path) return std::nullopt;
    return files::sibling_output(shown_path.value_or(*path), "_ocr", extension(kind));
}

void OcrScreen::save(Export kind, context::AppCtx& ctx) {
    const auto suggested = suggested_output(kind);
    if (!suggested) return;
    const std::array kinds{filter(kind)};
    const auto dest = widgets::file_picker::save_file(ctx.i18n, kinds, *suggested);
    if (!dest) return;
    export_to(kind, *dest, ctx);
}

// The same three conditions that export_to() checks for a PDF; keep the two in step. `run_choice`
// is set by recognize() and cleared by close(), so text layers alone do not make a PDF export
// possible.
bool OcrScreen::can_save_pdf() const { return opened && run_choice && document.layers().has_value(); }

// Takes one snapshot of the texts for both the job and `save_texts`, so typing can go on during
// the export and poll_save() still knows what was written.
void OcrScreen::export_to(Export kind, const fs::path& dest, context::AppCtx& ctx) {
    auto texts = document.texts();
    if (kind == Export::Pdf) {
        auto layers = document.layers();
        // Returning before `save_job` and `save_texts` are assigned leaves an export already under
        // way as it was.
        if (!opened || !run_choice || !layers) return;
        // The job owns copies of everything it needs, because close() may reset `opened` while it
        // runs. The body does not read `copy`; capturing it keeps what it holds alive as long as
        // the job's function.
        save_job = ctx.jobs.spawn_async<void>([kit = ctx.kit(), choice = *run_choice, layers = std::move(*layers),
                                               input = opened->input, copy = opened->copy,
                                               dest](const kc::job::JobContext& job) -> kc::Result<void> {
            auto engine = kit.ocr(choice, job);
            if (!engine) return std::unexpected(engine.error());
            auto pdf = kit.pdf();
            if (!pdf) return std::unexpected(pdf.error());
            return engine->searchable_pdf_from(*pdf, input, layers, dest, job);
        });
    } else {
        const auto format = kind == Export::Docx ? kc::convert::Format::Docx : kc::convert::Format::Txt;
        save_job = ctx.jobs.spawn<void>([pages = texts, format, dest](const kc::job::JobContext&) -> kc::Result<void> {
            auto written = kc::convert::write_pages(pages, format, dest);
            if (!written) return std::unexpected(written.error());
            return {};
        });
    }
    // Moved last, since the text branch above copies the same list into its job.
    save_texts = std::move(texts);
}

// The result and the snapshot are taken out and both members cleared before the outcome is looked
// at, so success and failure alike leave room for the next export. A failure leaves the pages'
// `saved` texts unchanged.
void OcrScreen::poll_save(context::AppCtx& ctx) {
    if (!save_job) return;
    save_job->poll();
    if (!save_job->result) return;
    auto result = std::move(*save_job->result);
    save_job.reset();
    auto written = std::move(save_texts);
    save_texts.clear();
    if (!result) {
        ctx.report(result.error());
        return;
    }
    // Only what the file holds is saved: edits typed while the export ran stay unsaved.
    auto pages = document.pages();
    for (std::size_t i = 0; i < pages.size() && i < written.size(); ++i) pages[i].saved = std::move(written[i]);
    ctx.notify(1, "ocr.saved");
}

// The job works on a copy of the texts and leaves the document alone; poll_transliterate() puts
// the finished list in place.
void OcrScreen::transliterate(widgets::script::Transliteration choice, context::AppCtx& ctx) {
    transliterate_job = ctx.jobs.spawn_async<std::vector<std::string>>(
        [kit = ctx.kit(), texts = document.texts(), choice](const kc::job::JobContext& job) {
            return widgets::script::transliterate_texts(kit, texts, choice, job);
        });
}

// On an error the document keeps its texts, because they are replaced only after the result has
// been checked.
void OcrScreen::poll_transliterate(context::AppCtx& ctx) {
    if (!transliterate_job) return;
    transliterate_job->poll();
    if (!transliterate_job->result) return;
    auto result = std::move(*transliterate_job->result);
    transliterate_job.reset();
    if (!result) {
        ctx.report(result.error());
        return;
    }
    document.replace_texts(std::move(*result));
}

void OcrScreen::translate(context::AppCtx& ctx) const {
    ctx.navigate_with(route::Route::TextTranslate, {}, context::Intent{context::Intent::Text{document.full_text()}});
}

void OcrScreen::copy_all(context::AppCtx& ctx) const {
    // The temporary string lives until the end of this statement, so the pointer is valid
    // throughout the call.
    ImGui::SetClipboardText(document.full_text().c_str());
    ctx.notify(1, "common.copied");
}

}  // namespace kavrin_desktop::screens::ocr
