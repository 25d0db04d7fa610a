/*
 * Turns a document into what the viewer needs: page sizes in points, a page source for the render
 * thread and, where there is one, a file for the page tools. prepare picks a route by kind:
 * spreadsheets and presentations become a cached PDF and then take the same path as a plain PDF,
 * while DjVu files and images are read directly. Converted copies sit in the cache's preview
 * folder under a name hashed from the source's path, size and modification time, so an edited
 * source gets a new name. plain_error turns chosen failures into readable sentences.
 */
#include "app/viewer/open.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include <fmt/format.h>

#include "core/convert/format.h"
#include "core/convert/soffice.h"
#include "core/ocr/image_file.h"
#include "core/pdf/pdfium.h"
#include "core/siphash.h"
#include "core/utf8.h"

namespace kavrin_desktop::viewer::open {

namespace fs = std::filesystem;
using kavrin_core::CoreError;
using kavrin_core::Result;
using kavrin_core::document::kind::DocumentKind;

namespace {

// Feeds the value lowest byte first whatever the machine's byte order, so 258 goes in as 2, 1 and
// six zeros.
void write_u64(kavrin_core::SipHasher13& h, std::uint64_t v) {
    std::uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(v >> (8 * i));
    h.write(std::span<const std::uint8_t>(bytes, 8));
}

// The path's components as written, "/" the only separator; a lone "." after a
// separator is passed over, so "a/./b" and "a/b" name the same preview.
void write_path(kavrin_core::SipHasher13& h, std::string_view bytes) {
    // The component bytes are hashed without their separators, so this running value records where
    // the cuts were. "ab/c" and "a/bc" feed the same three letters, but end with
    // 0x6000000000000000 and 0x9000000000000000 here.
    std::uint64_t counted = 0;
    auto component = [&](std::string_view part) {
        h.write(part);
        counted = std::rotr(counted + part.size(), 2);
    };
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '/') continue;
        // An empty component, from a leading or doubled slash, is left out; "a//b" hashes like
        // "a/b". A ".." is hashed as written, not resolved.
        if (i > start) component(bytes.substr(start, i - start));
        start = i + 1;
        std::string_view tail = bytes.substr(start);
        // Stepping over the dot puts start on the next slash or at the end, so neither the loop
        // nor the last component below sees anything to hash.
        if (tail == "." || (tail.size() >= 2 && tail[0] == '.' && tail[1] == '/')) start += 1;
    }
    if (start < bytes.size()) component(bytes.substr(start));
    write_u64(h, counted);
}

// A file name in the preview folder no other job uses, for a conversion under way.
fs::path temporary_beside(const fs::path& target) {
    // Shared by all threads of the process; together with the process id it keeps two conversions
    // of the same source from writing to one file.
    static std::atomic<std::uint64_t> counter{0};
    // The temporary stays in the target's own folder because a rename cannot cross file systems. A
    // target 00ab.pdf gives, for process 4242, .00ab.4242-0.part.pdf.
    return target.parent_path() /
           fmt::format(".{}.{}-{}.part.pdf", target.stem().string(), ::getpid(), counter.fetch_add(1));
}

// Runs `make` into a temporary file and renames it onto `target` only when it succeeded,
// so a cut-off conversion never stands at the cache name.
template <class Make>
Result<fs::path> make_into(const fs::path& target, Make make) {
    fs::path temporary = temporary_beside(target);
    auto made = make(temporary);
    std::error_code ec;
    if (!made) {
        // The maker may have left part of its output behind. A failure to remove it is ignored,
        // since the maker's error is the one to report.
        fs::remove(temporary, ec);
        return std::unexpected(std::move(made.error()));
    }
    // Renaming replaces a target that is already there, so when two jobs convert the same source
    // at once both succeed and the later copy stays.
    fs::rename(temporary, target, ec);
    if (ec) {
        // A second error code, so that the clean-up does not overwrite the rename error returned
        // below.
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return std::unexpected(CoreError::io(target, ec));
    }
    return target;
}

// A check that itself fails counts as absent and does not throw; the caller then converts again.
bool present(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

Result<Prepared> prepare_office(const kit::Kit& kit, const fs::path& path, const kavrin_core::job::JobContext& ctx) {
    auto soffice = kit.soffice();
    if (!soffice) return std::unexpected(CoreError::tool_unavailable("LibreOffice", ""));
    auto preview = cached_pdf(kit.paths.cache, path);
    if (!preview) return std::unexpected(std::move(preview.error()));
    // The name already carries the source's size and modification time, so a file standing there
    // needs no check of its age.
    if (!present(*preview)) {
        auto made = make_into(*preview, [&](const fs::path& out) {
            return kavrin_core::convert::soffice_convert(*soffice, path, kavrin_core::convert::Format::Pdf, out, ctx);
        });
        if (!made) return std::unexpected(std::move(made.error()));
    }
    auto opened = open_pdf(kit, *preview, ctx);
    if (!opened) return opened;
    // open_pdf has set the preview, not the office file, as the work file, so the result is marked
    // for viewing only.
    opened->view_only = true;
    return opened;
}

// Needs no conversion: the renderer draws from the DjVu itself. The work file stays empty;
// companion_pdf makes a PDF copy when one is asked for.
Result<Prepared> prepare_djvu(const kit::Kit& kit, const fs::path& path) {
    auto tools = djvu_tools(kit);
    if (!tools) return std::unexpected(CoreError::tool_unavailable("DjVuLibre", ""));
    auto doc = tools->open(path);
    if (!doc) return std::unexpected(std::move(doc.error()));
    Prepared out;
    // Read before the document is moved into the source on the next line.
    out.page_sizes = doc->page_sizes();
    out.source.kind = renderer::DjvuSource{std::move(*tools), std::move(*doc)};
    out.view_only = true;
    return out;
}

// An image is a document of one page. The header gives its size; the full decode after it only
// proves that the pixels can be read, and its picture is discarded, since the renderer reads the
// file again.
Result<Prepared> prepare_image(const fs::path& path) {
    auto size = kavrin_core::ocr::read_image_header(path);
    if (!size)
        return std::unexpected(
            CoreError::conversion(fmt::format("{}: {}", kavrin_core::utf8::lossy(path.native()), size.error())));
    // A sound header over damaged pixels would otherwise leave the page loading for ever.
    if (auto picture = kavrin_core::ocr::read_image_file(path); !picture) {
        // An Ocr error carries a text of its own, which is used bare; any other error is shown
        // through its general display form.
        const auto* ocr = std::get_if<kavrin_core::error::Ocr>(&picture.error().kind());
        return std::unexpected(CoreError::conversion(ocr ? ocr->text : picture.error().display()));
    }
    Prepared out;
    // One image pixel counts as 0.75 points, so 800 by 600 pixels make a page of 600 by 450
    // points. The renderer's image drawing uses the same factor, and the two must change together.
    out.page_sizes = {{static_cast<float>(size->width) * 0.75f, static_cast<float>(size->height) * 0.75f}};
    out.work_file = path;
    out.source.kind = renderer::ImageSource{path};
    return out;
}

}  // namespace

// The cache key. The order and the width of each value written here are part of it: any change
// gives every source a new name, and the previews already on disk are no longer found.
std::string preview_name(std::string_view path, std::uint64_t size, std::uint64_t mtime_ticks) {
    kavrin_core::SipHasher13 h;
    write_path(h, path);
    write_u64(h, size);
    write_u64(h, 1);
    write_u64(h, mtime_ticks);
    // Padded with zeros to 16 digits, so that a small hash such as 0xabc still gives a name of
    // full length.
    return fmt::format("{:016x}.pdf", h.finish());
}

// Only works out the name and makes the folder; the caller checks whether the file exists and
// creates it. Copies of earlier versions of the source are not removed here.
Result<fs::path> cached_pdf(const fs::path& cache_dir, const fs::path& source) {
    fs::path folder = cache_dir / "preview";
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return std::unexpected(CoreError::io(folder, ec));
    struct stat st {};
    if (::stat(source.c_str(), &st) != 0) return std::unexpected(CoreError::io_errno(source, errno));
    // 100 ns ticks since 1601-01-01.
    auto ticks = static_cast<std::uint64_t>((static_cast<std::int64_t>(st.st_mtim.tv_sec) + 11644473600LL) * 10000000LL +
                                            st.st_mtim.tv_nsec / 100);
    // The time counts whole 100 ns steps: 1 s and 250 ns after the start of 1970 becomes
    // 116444736010000002, the last 50 ns being dropped.
    return folder / preview_name(source.native(), static_cast<std::uint64_t>(st.st_size), ticks);
}

// Also the last step for office previews. The engine opened here serves this call; the render
// thread binds its own later.
Result<Prepared> open_pdf(const kit::Kit& kit, const fs::path& path, const kavrin_core::job::JobContext& ctx) {
    auto engine = kit.pdf();
    if (!engine) return std::unexpected(std::move(engine.error()));
    // The page tools still work on the file itself when the pages shown are a copy's.
    auto readable = kit.read_pdf(*engine, path, ctx);
    if (!readable) return std::unexpected(std::move(readable.error()));
    Prepared out;
    out.page_sizes.reserve(readable->page_sizes.size());
    for (const auto& s : readable->page_sizes) out.page_sizes.emplace_back(s.width, s.height);
    out.work_file = path;
    // The copy, if one was needed to read the file, moves along with the document so that both
    // live as long as the source.
    out.source.kind = renderer::PdfSource{std::move(readable->doc), std::move(readable->copy)};
    return out;
}

namespace {

// The sentence for a PDF the engine could not open; none for what is no fault of
// the file (the engine library itself missing).
const std::string* pdf_sentence(const CoreError& error, const DocumentKind& kind, const OpenTexts& texts) {
    // The result points into texts and must not outlive it.
    if (const auto* pdf = error.get_if<kavrin_core::error::Pdf>()) {
        if (kavrin_core::pdf_read::is_no_pages(error)) return &texts.pdf_no_pages;
        // The cause is told by how the engine's message begins. Should those wordings change, the
        // error falls through to null and plain_error passes it on unaltered.
        const std::string_view text = pdf->text;
        if (text.starts_with("file error") || text.starts_with("security error")) return &texts.pdf_unreadable;
        if (text.starts_with("format error") || text.starts_with("page error") || text.starts_with("unknown error"))
            return &texts.pdf_damaged;
        return nullptr;
    }
    // The file itself vanished or cannot be read; office and DjVu files say so through their tools.
    if (error.is<kavrin_core::error::Io>() && kind.is<DocumentKind::Pdf>()) return &texts.pdf_unreadable;
    return nullptr;
}

}  // namespace

// The password test comes first, so a protected file gets its own sentence before any message text
// is compared. Errors that match no case are returned untouched.
CoreError plain_error(CoreError error, const DocumentKind& kind, const OpenTexts& texts) {
    if (kavrin_core::pdf::is_password_error(error)) return CoreError::other(texts.password_protected);
    if (const std::string* sentence = pdf_sentence(error, kind, texts)) {
        // The returned error holds only the plain sentence, so the detail has to be logged before
        // it is lost.
        std::fprintf(stderr, "PDF not opened: %s\n", error.display().c_str());
        return CoreError::other(*sentence);
    }
    if (kind.is<DocumentKind::Djvu>() && error.is<kavrin_core::error::Conversion>()) {
        std::fprintf(stderr, "DjVu file not read: %s\n", error.display().c_str());
        return CoreError::other(texts.djvu_damaged);
    }
    return error;
}

// Every kind not named here goes to the PDF engine as it is.
Result<Prepared> prepare(const kit::Kit& kit, const fs::path& path, const DocumentKind& kind,
                         const kavrin_core::job::JobContext& ctx) {
    if (kind.is<DocumentKind::Spreadsheet>() || kind.is<DocumentKind::Presentation>())
        return prepare_office(kit, path, ctx);
    if (kind.is<DocumentKind::Djvu>()) return prepare_djvu(kit, path);
    if (kind.is<DocumentKind::Image>()) return prepare_image(path);
    return open_pdf(kit, path, ctx);
}

Result<fs::path> companion_pdf(const kit::Kit& kit, const fs::path& djvu, const kavrin_core::job::JobContext& ctx) {
    auto tools = djvu_tools(kit);
    if (!tools) return std::unexpected(CoreError::tool_unavailable("DjVuLibre", ""));
    auto version = cached_pdf(kit.paths.cache, djvu);
    if (!version) return version;
    // A folder per version holds the copy under the DjVu's own stem, so what is made
    // from the copy (a conversion, an export) is named after the DjVu.
    const fs::path folder = version->parent_path() / version->stem();
    std::string stem = djvu.stem().string();
    // A path ending in a slash has no stem; without a substitute the copy would be called just
    // ".pdf".
    if (stem.empty()) stem = "document";
    // For atlas.djvu this gives preview/<16 hex digits>/atlas.pdf.
    const fs::path copy = folder / (stem + ".pdf");
    if (present(copy)) return copy;
    std::error_code ec;
    // The folder has to exist before make_into runs, because the temporary file is created inside
    // it.
    fs::create_directories(folder, ec);
    if (ec) return std::unexpected(CoreError::io(folder, ec));
    auto made = make_into(copy, [&](const fs::path& out) { return tools->to_pdf(djvu, out, ctx); });
    if (!made) fs::remove(folder, ec);  // only when empty
    return made;
}

// Answers from looking up the tools alone, without opening the document; for office files it asks
// the same kit.soffice() that prepare_office relies on.
std::uint8_t missing_tool(const DocumentKind& kind, const kit::Kit& kit) {
    if (kind.is_office()) return kit.soffice() ? kNothingMissing : kNeedsLibreOffice;
    if (kind.is<DocumentKind::Djvu>()) return djvu_tools(kit) ? kNothingMissing : kNeedsDjvuLibre;
    return kNothingMissing;
}

std::optional<kavrin_core::djvu::DjvuTools> djvu_tools(const kit::Kit& kit) {
    const auto& dir = kit.settings.tools.djvu_dir;
    // The view borrows the string held in the kit's settings, so nothing is copied for the lookup.
    // With no folder set, locate gets nullopt and not an empty path.
    return kavrin_core::djvu::DjvuTools::locate(dir ? std::optional<std::string_view>(*dir) : std::nullopt);
}

}  // namespace kavrin_desktop::viewer::open
