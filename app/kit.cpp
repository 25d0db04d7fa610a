#include "app/kit.h"

#include "app/system.h"
#include "core/convert/soffice.h"

namespace kavrin_desktop::kit {

namespace fs = std::filesystem;
namespace convert = kavrin_core::convert;
using kavrin_core::CoreError;
using kavrin_core::Result;

std::optional<fs::path> pdfium_dir(const kavrin_core::paths::AppPaths& paths) {
    for (const fs::path& dir : {paths.bundled_pdfium(), paths.pdfium()}) {
        if (system::pdfium_installed(dir)) return dir;
    }
    return std::nullopt;
}

Result<kavrin_core::pdf::PdfEngine> Kit::pdf() const {
    return kavrin_core::pdf::PdfEngine::bind(pdfium_dir(paths).value_or(paths.pdfium()));
}

std::optional<fs::path> Kit::soffice() const { return convert::find_soffice(settings.tools.soffice_path); }

convert::Converter Kit::converter(const kavrin_core::pdf::PdfEngine& engine) const {
    return convert::Converter{soffice(), engine};
}

Result<std::vector<convert::Format>> Kit::targets(const fs::path& source) const {
    const auto format = convert::from_path(source);
    if (!format) return kavrin_core::fail(CoreError::conversion(source.string()));
    const auto engine = KV_TRY(pdf());
    return converter(engine).targets(*format);
}

Result<bool> Kit::needs_ocr(const fs::path& source, convert::Format target) const {
    const auto engine = KV_TRY(pdf());
    return converter(engine).needs_ocr(source, target);
}

bool produces_directory(const fs::path& source, convert::Format target) {
    return convert::from_path(source) == convert::Format::Pdf &&
           (target == convert::Format::Png || target == convert::Format::Jpg || target == convert::Format::Tiff);
}

}  // namespace kavrin_desktop::kit
