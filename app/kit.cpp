/*
 * Opens the core services a job needs from the folders, settings and download table in the kit,
 * and builds whole operations on top of them. Text extraction runs through convert, which binds
 * the PDF engine, asks a converter without OCR whether recognition is needed, and only then
 * prepares the models and an OCR engine for a second converter. Failures travel back as Result
 * values, and KV_TRY and KV_CHECK leave a method at the first one.
 */
#include "app/kit.h"

#include <span>

#include "app/files.h"
#include "app/stores/recommend.h"
#include "app/system.h"
#include "core/convert/soffice.h"
#include "core/file_io.h"
#include "core/utf8.h"

namespace kavrin_desktop::kit {

using kavrin_core::Result;

OcrChoice OcrChoice::from_settings(const kavrin_core::config::Settings& settings) {
    const kavrin_core::config::OcrSettings& ocr = settings.ocr;
    std::vector<std::string> languages = ocr.languages;
    // The span views the single language string inside `settings` without copying it, so its
    // length must stay 1. Languages the user has set are taken unchanged, with no recommended ones
    // mixed in.
    if (languages.empty()) languages = recommend::recommended_ocr(std::span(&settings.ui_language, 1));
    return OcrChoice{std::move(languages), ocr.variant, ocr.dpi};
}

std::optional<std::filesystem::path> Kit::pdfium_dir(const kavrin_core::paths::AppPaths& paths) {
    // The braced list holds its own copies of both paths until the loop ends, so the reference
    // stays valid up to the return, which copies the path out.
    for (const std::filesystem::path& dir : {paths.bundled_pdfium(), paths.pdfium()}) {
        if (system::pdfium_installed(dir)) return dir;
    }
    return std::nullopt;
}

Result<kavrin_core::pdf::PdfEngine> Kit::pdf() const {
    return kavrin_core::pdf::PdfEngine::bind(pdfium_dir(paths).value_or(paths.pdfium()));
}

kavrin_core::models::ModelManager Kit::models() const {
    return kavrin_core::models::ModelManager::for_app(paths, settings.models).with_downloads(registry);
}

kavrin_core::spell::DictionaryStore Kit::dictionaries() const {
    return kavrin_core::spell::DictionaryStore::for_app(paths).with_downloads(registry);
}

Result<kavrin_core::translate::TranslateClient> Kit::translator() const {
    return kavrin_core::translate::TranslateClient::create(settings.translate);
}

std::optional<std::filesystem::path> Kit::soffice() const {
    return kavrin_core::convert::find_soffice(settings.tools.soffice_path);
}

Result<kavrin_core::pdf_read::ReadablePdf> Kit::read_pdf(const kavrin_core::pdf::PdfEngine& engine,
                                                         const std::filesystem::path& path,
                                                         const kavrin_core::job::JobContext& ctx) const {
    return kavrin_core::pdf_read::open(engine, path, pdf_copies(), ctx);
}

kavrin_core::convert::Converter Kit::converter(const kavrin_core::pdf::PdfEngine& engine,
                                               const kavrin_core::ocr::OcrEngine* ocr) const {
    // A null `ocr` still gives a converter that can answer targets and needs_ocr, and the methods
    // below use it that way. The copies folder is the one read_pdf passes too.
    return kavrin_core::convert::Converter{soffice(), engine, ocr, pdf_copies()};
}

Result<std::vector<kavrin_core::convert::Format>> Kit::targets(const std::filesystem::path& source) const {
    // Checked before the engine is bound, so a file of unknown format gets its own error even
    // where the PDF library cannot be loaded.
    const auto format = kavrin_core::convert::from_path(source);
    if (!format) return kavrin_core::fail(kavrin_core::CoreError::conversion(source.string()));
    const auto engine = KV_TRY(pdf());
    return converter(engine).targets(*format);
}

Result<bool> Kit::needs_ocr(const std::filesystem::path& source, kavrin_core::convert::Format target,
                            const kavrin_core::job::JobContext& ctx) const {
    const auto engine = KV_TRY(pdf());
    return converter(engine).needs_ocr(source, target, ctx);
}

bool produces_directory(const std::filesystem::path& source, kavrin_core::convert::Format target) {
    using kavrin_core::convert::Format;
    // An empty format compares unequal to Pdf, so an unknown source gives false. A PDF to Png
    // gives true; a PDF to Txt, or an image to Png, gives false.
    return kavrin_core::convert::from_path(source) == Format::Pdf &&
           (target == Format::Png || target == Format::Jpg || target == Format::Tiff);
}

Result<kavrin_core::ocr::OcrEngine> Kit::ocr(const OcrChoice& choice, const kavrin_core::job::JobContext& ctx) const {
    const kavrin_core::models::ModelManager manager = models();
    for (const std::string& code : choice.languages) {
        // With two languages, a cancel raised while the first model is fetched stops the job here
        // at the latest, before the second is started.
        KV_CHECK(ctx.cancel.check());
        KV_CHECK(manager.ensure(code, choice.variant, ctx));
    }
    // Must follow the loop: the folder is resolved for all the languages together, so each model
    // has to be installed by now.
    const kavrin_core::models::TessdataDir dir = KV_TRY(manager.resolve_tessdata(choice.languages, choice.variant));
    // Fully automatic page segmentation, without orientation and script detection.
    constexpr std::uint32_t AUTOMATIC_PAGES = 3;
    auto engine = kavrin_core::ocr::OcrEngine::create({dir.path(), choice.languages, choice.dpi, AUTOMATIC_PAGES});
    // `dir` ends with this call while the engine goes on needing the folder, so an owned folder is
    // handed over as a shared copy. A failed creation has no engine to hold it, and its error is
    // returned as it is.
    if (engine && dir.owns()) engine->keep_alive(std::make_shared<const kavrin_core::models::TessdataDir>(dir));
    return engine;
}

Result<std::filesystem::path> Kit::convert(const std::filesystem::path& source,
                                           const std::filesystem::path& output_folder,
                                           kavrin_core::convert::Format target, const OcrChoice& choice,
                                           const kavrin_core::job::JobContext& ctx) const {
    // For page images of report.pdf the name asked for is the bare stem, "report", used as a
    // folder; other conversions get a file name with the target's extension.
    const std::filesystem::path output =
        produces_directory(source, target)
            ? files::unique_path(output_folder / files::stem(source))
            : files::output_in(output_folder, source, "", kavrin_core::convert::extension(target));
    const auto engine = KV_TRY(pdf());
    // Declared outside the `if` because the converter below receives a pointer to it: the OCR
    // engine has to live until the conversion has returned.
    std::optional<kavrin_core::ocr::OcrEngine> recogniser;
    if (KV_TRY(converter(engine).needs_ocr(source, target, ctx))) recogniser.emplace(KV_TRY(ocr(choice, ctx)));
    return converter(engine, recogniser ? &*recogniser : nullptr).convert(source, target, output, ctx);
}

Result<std::string> Kit::extract_text(const std::filesystem::path& path, const OcrChoice& choice,
                                      const kavrin_core::job::JobContext& ctx) const {
    // Every text kind the file pickers accept (.txt and .md) is read as it is: the
    // converter has no Markdown source.
    if (files::kind_of(path) == files::FileKind::Text) return read_text(path);
    const std::filesystem::path folder = paths.cache / "extracted";
    std::error_code ec;
    // The return value is false for a folder that already exists, which is no failure, so only
    // `ec` tells whether the folder can be used.
    std::filesystem::create_directories(folder, ec);
    if (ec) return kavrin_core::fail(kavrin_core::CoreError::io(folder, ec));
    const auto produced = KV_TRY(convert(path, folder, kavrin_core::convert::Format::Txt, choice, ctx));
    return read_text(produced);
}

Result<std::string> read_text(const std::filesystem::path& path) {
    auto bytes = kavrin_core::file_io::read_file(path);
    if (!bytes) return bytes;
    // Checked here so that callers can rely on UTF-8. A Latin-1 file with "é" as the single byte
    // 0xE9 before a space, for instance, is refused rather than passed on garbled.
    if (!kavrin_core::utf8::valid(*bytes)) {
        return kavrin_core::fail(kavrin_core::CoreError::io(path, "stream did not contain valid UTF-8"));
    }
    return bytes;
}

}  // namespace kavrin_desktop::kit
