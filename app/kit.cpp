#include "app/kit.h"

#include "app/files.h"
#include "app/system.h"
#include "core/file_io.h"
#include "core/utf8.h"

namespace kavrin_desktop::kit {

using kavrin_core::Result;

std::optional<std::filesystem::path> Kit::pdfium_dir(const kavrin_core::paths::AppPaths& paths) {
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

Result<kavrin_core::translate::TranslateClient> Kit::translator() const {
    return kavrin_core::translate::TranslateClient::create(settings.translate);
}

Result<kavrin_core::ocr::OcrEngine> Kit::ocr(const OcrChoice& choice, const kavrin_core::job::JobContext& ctx) const {
    const kavrin_core::models::ModelManager manager = models();
    for (const std::string& code : choice.languages) {
        KV_CHECK(ctx.cancel.check());
        KV_CHECK(manager.ensure(code, choice.variant, ctx));
    }
    const kavrin_core::models::TessdataDir dir = KV_TRY(manager.resolve_tessdata(choice.languages, choice.variant));
    // Fully automatic page segmentation, without orientation and script detection.
    constexpr std::uint32_t AUTOMATIC_PAGES = 3;
    auto engine = kavrin_core::ocr::OcrEngine::create({dir.path(), choice.languages, choice.dpi, AUTOMATIC_PAGES});
    if (engine && dir.owns()) engine->keep_alive(std::make_shared<const kavrin_core::models::TessdataDir>(dir));
    return engine;
}

Result<std::string> Kit::extract_text(const std::filesystem::path& path, const OcrChoice& choice,
                                      const kavrin_core::job::JobContext& ctx) const {
    (void)choice;
    KV_CHECK(ctx.cancel.check());
    if (files::kind_of(path) == files::FileKind::Text) return read_text(path);
    return kavrin_core::fail(kavrin_core::CoreError::conversion("no text converter for " + path.string()));
}

Result<std::string> read_text(const std::filesystem::path& path) {
    auto bytes = kavrin_core::file_io::read_file(path);
    if (!bytes) return bytes;
    if (!kavrin_core::utf8::valid(*bytes)) {
        return kavrin_core::fail(kavrin_core::CoreError::io(path, "stream did not contain valid UTF-8"));
    }
    return bytes;
}

}  // namespace kavrin_desktop::kit
