// Getting a file ready for display: its page sizes and the page source the
// render thread draws from. Office files and DjVu copies are converted into the
// preview cache once per source version.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/kit.h"
#include "app/viewer/renderer.h"
#include "core/djvu/djvu.h"
#include "core/document/kind/kind.h"
#include "core/error.h"
#include "core/job.h"
#include "core/pdf_read/pdf_read.h"

namespace kavrin_desktop::viewer::open {

struct Prepared {
    std::vector<std::pair<float, float>> page_sizes;  // points
    std::optional<std::filesystem::path> work_file;   // the file work that needs one is given
    renderer::PageSource source;
    bool view_only = false;
};

// The sentences, in the interface's language, that stand for failures whose own text
// would mislead or bury the user in a tool's diagnostics.
struct OpenTexts {
    std::string password_protected;
    std::string djvu_damaged;
    std::string pdf_damaged;
    std::string pdf_no_pages;
    std::string pdf_unreadable;
};

// The error the open job shows: a password-protected PDF, a PDF the engine refuses
// (damaged, without pages, unreadable) and a DjVu the tools cannot read become one
// plain sentence in the interface's language (the library's own words go to the
// log); every other error stays as it is.
kavrin_core::CoreError plain_error(kavrin_core::CoreError error, const kavrin_core::document::kind::DocumentKind& kind,
                                   const OpenTexts& texts);

// What missing_tool answers.
inline constexpr std::uint8_t kNeedsLibreOffice = 0;
inline constexpr std::uint8_t kNeedsDjvuLibre = 1;
inline constexpr std::uint8_t kNothingMissing = 2;

kavrin_core::Result<Prepared> prepare(const kit::Kit& kit, const std::filesystem::path& path,
                                      const kavrin_core::document::kind::DocumentKind& kind,
                                      const kavrin_core::job::JobContext& ctx);
kavrin_core::Result<Prepared> open_pdf(const kit::Kit& kit, const std::filesystem::path& path,
                                       const kavrin_core::job::JobContext& ctx);
// The preview path for this version of `source`; creates the preview folder, not the file.
kavrin_core::Result<std::filesystem::path> cached_pdf(const std::filesystem::path& cache_dir,
                                                      const std::filesystem::path& source);
// The PDF copy of a DjVu file, made once into the preview cache.
kavrin_core::Result<std::filesystem::path> companion_pdf(const kit::Kit& kit, const std::filesystem::path& djvu,
                                                         const kavrin_core::job::JobContext& ctx);
std::uint8_t missing_tool(const kavrin_core::document::kind::DocumentKind& kind, const kit::Kit& kit);
std::optional<kavrin_core::djvu::DjvuTools> djvu_tools(const kit::Kit& kit);

// The preview file name ("16 hex digits.pdf") for a source path's bytes, size and
// modification time in 100 ns ticks since 1601.
std::string preview_name(std::string_view path, std::uint64_t size, std::uint64_t mtime_ticks);

}  // namespace kavrin_desktop::viewer::open
