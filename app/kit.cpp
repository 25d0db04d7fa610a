#include "app/kit.h"

#include "app/system.h"

namespace kavrin_desktop::kit {

std::optional<std::filesystem::path> pdfium_dir(const kavrin_core::paths::AppPaths& paths) {
    for (const std::filesystem::path& dir : {paths.bundled_pdfium(), paths.pdfium()}) {
        if (system::pdfium_installed(dir)) return dir;
    }
    return std::nullopt;
}

}  // namespace kavrin_desktop::kit
