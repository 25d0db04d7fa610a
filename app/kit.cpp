#include "app/kit.h"

#include <system_error>

#include "core/pdf/pdfium.h"

namespace kavrin_desktop::kit {

std::optional<std::filesystem::path> pdfium_dir(const kavrin_core::paths::AppPaths& paths) {
    for (const std::filesystem::path& dir : {paths.bundled_pdfium(), paths.pdfium()}) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(dir / kavrin_core::pdf::PDFIUM_LIBRARY, ec)) return dir;
    }
    return std::nullopt;
}

}  // namespace kavrin_desktop::kit
