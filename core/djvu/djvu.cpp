/*
 * Runs the DjVuLibre command-line programs as child processes: djvused for page facts, ddjvu for
 * page images and PDF, djvutxt for text. open() yields the document whose page list render() and
 * page_text() use to check indexes, and render() to work out sizes. These three go through
 * capture(), which has a time limit but no outside cancellation; to_pdf() starts its own child so
 * that the caller's job can cancel it and see progress. Page indexes count from 0 and become
 * 1-based only in the command lines.
 */
#include "core/djvu/djvu.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include <fmt/format.h>

#include "core/atomic_file.h"
#include "core/djvu/ascii.h"
#include "core/process/temp_folder.h"
#include "core/raster/read_rgba.h"
#include "core/utf8.h"

namespace kavrin_core::djvu {

namespace fs = std::filesystem;

namespace {

// Page images larger than this are refused before ddjvu starts, as the PDF engine does.
constexpr std::int64_t kMaxSide = 32767;
constexpr std::int64_t kMaxBytes = std::int64_t{1} << 28;

// An absolute path starts with "/", so a file whose name begins with "-" is not read as an option.
std::string arg(const fs::path& file) { return fs::absolute(file).string(); }

// The upper bound in the message is exclusive: in a document of 3 pages, index 3 gives "page 3 out
// of range (0..3)".
CoreError out_of_range(std::size_t index, std::size_t count) {
    return CoreError::conversion(fmt::format("page {} out of range (0..{})", index, count));
}

std::uint32_t pixels(float points, float scale) {
    const double v = std::round(static_cast<double>(points * scale));
    // Written as a negation so that NaN, which fails every comparison, is caught along with zero
    // and negative values.
    if (!(v > 0)) return 1;
    // Converting a double beyond the integer's range is undefined behaviour, so large values are
    // capped before the cast.
    if (v >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
    return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(v));
}

}  // namespace

// A point is 1/72 inch, so 2550 pixels at 300 dpi are 612 points.
std::pair<float, float> DjvuPage::size_points() const {
    return {static_cast<float>(width) * 72.0f / dpi, static_cast<float>(height) * 72.0f / dpi};
}

std::vector<std::pair<float, float>> DjvuDocument::page_sizes() const {
    std::vector<std::pair<float, float>> sizes;
    for (const DjvuPage& page : pages) sizes.push_back(page.size_points());
    return sizes;
}

Result<std::pair<float, float>> DjvuDocument::page_size(std::size_t index) const {
    if (index >= pages.size()) return fail(out_of_range(index, pages.size()));
    return pages[index].size_points();
}

std::optional<DjvuTools> DjvuTools::locate(std::optional<std::string_view> configured) {
    std::vector<fs::path> folders;
    if (configured) {
        std::string_view folder = trim(*configured);
        if (!folder.empty()) folders.emplace_back(folder);
    }
    if (const char* path = std::getenv("PATH")) {
        std::string_view rest = path;
        for (;;) {
            std::size_t colon = rest.find(':');
            std::string_view entry = rest.substr(0, colon);
            if (!entry.empty()) folders.emplace_back(entry);
            // Leaves before npos + 1 wraps to 0, which would remove nothing and repeat the last
            // entry forever.
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    folders.emplace_back("/usr/bin");
    return locate_in(folders);
}

// Each program is searched for on its own, so the three may come from different folders. ddjvu and
// djvused are required; without djvutxt the tools still work, and page_text() returns empty text.
std::optional<DjvuTools> DjvuTools::locate_in(std::span<const fs::path> folders) {
    auto find = [&](const char* name) -> std::optional<fs::path> {
        for (const fs::path& folder : folders) {
            std::error_code ec;
            fs::path candidate = folder / name;
            if (fs::is_regular_file(candidate, ec)) return candidate;
        }
        return std::nullopt;
    };
    auto ddjvu = find("ddjvu");
    auto djvused = find("djvused");
    if (!ddjvu || !djvused) return std::nullopt;
    return DjvuTools{*ddjvu, *djvused, find("djvutxt")};
}

process::Command DjvuTools::info_command(const fs::path& file) const {
    return {djvused, {arg(file), "-e", "n; size; dump"}};
}

process::Command DjvuTools::render_command(const fs::path& file, std::size_t page, std::uint32_t width,
                                           std::uint32_t height, const fs::path& tiff) const {
    return {ddjvu,
            {"-format=tiff", fmt::format("-page={}", page + 1), fmt::format("-size={}x{}", width, height), arg(file),
             arg(tiff)}};
}

std::optional<process::Command> DjvuTools::text_command(const fs::path& file, std::size_t page) const {
    if (!djvutxt) return std::nullopt;
    return process::Command{*djvutxt, {fmt::format("--page={}", page + 1), arg(file)}};
}

process::Command DjvuTools::pdf_command(const fs::path& input, const fs::path& output) const {
    return {ddjvu, {"-format=pdf", arg(input), arg(output)}};
}

CoreError missing(const fs::path& program, std::error_code error) {
    return CoreError::tool_unavailable(std::string(kTool), fmt::format("{}: {}", program.string(), error.message()));
}

// Returns what the program wrote to standard output, passed through utf8::lossy. A failed run
// becomes a conversion error carrying its trimmed standard error, and a program that cannot be
// started becomes a tool-unavailable error.
Result<std::string> capture(const process::Command& command, std::chrono::seconds limit) {
    auto child = process::Child::spawn(command, process::Output::Capture);
    if (!child) return fail(missing(command.program, child.error()));
    // Never cancelled from outside, but a hung program is ended after `limit`.
    static const job::JobContext uncancelled = job::JobContext::silent();
    bool success = KV_TRY(process::wait_with_timeout(*child, uncancelled, kTool, limit));
    if (!success)
        return fail(CoreError::conversion(
            fmt::format("{} failed: {}", command.program.string(), trim(utf8::lossy(child->err())))));
    return utf8::lossy(child->out());
}

// Keeps only the path and the parsed page facts. render() and page_text() have the file read
// again, so it must stay in place while the document is used.
Result<DjvuDocument> DjvuTools::open(const fs::path& file) const {
    std::string output = KV_TRY(capture(info_command(file)));
    return DjvuDocument{file, KV_TRY(parse_info(output))};
}

Result<pdf::RgbaImage> DjvuTools::render(const DjvuDocument& document, std::size_t page, float scale) const {
    // Checked before any size is computed, because pixels() would turn a zero, negative or NaN
    // scale into a 1-pixel side instead of an error.
    if (!std::isfinite(scale) || !(scale > 0))
        return fail(CoreError::conversion(fmt::format("invalid render scale {}", scale)));
    if (page >= document.pages.size()) return fail(out_of_range(page, document.pages.size()));
    auto [w_pt, h_pt] = document.pages[page].size_points();
    const std::uint32_t width = pixels(w_pt, scale), height = pixels(h_pt, scale);
    // Widened to 64 bits because a side can be as large as 4294967295, and the byte count below
    // would overflow in 32 bits.
    const std::int64_t w = width, h = height;
    // The two limits catch different cases: 10000 x 10000 passes the side limit but needs
    // 400000000 bytes, more than the 268435456 allowed.
    if (w > kMaxSide || h > kMaxSide || w * h * 4 > kMaxBytes)
        return fail(CoreError::conversion(fmt::format(
            "page {} at scale {} would be a {} x {} pixel image, larger than the engine can draw", page, scale, w, h)));

    process::TempFolder folder = KV_TRY(process::TempFolder::create());
    const fs::path tiff = folder.path() / "page.tiff";
    // Only success matters here, since the image goes to the TIFF file and not to the captured
    // output.
    KV_CHECK(capture(render_command(document.path, page, width, height, tiff)));
    auto image = raster::read_rgba(tiff);
    if (!image) return fail(CoreError::conversion(fmt::format("{}: {}", tiff.string(), image.error())));
    return std::move(*image);
}

Result<std::string> DjvuTools::page_text(const DjvuDocument& document, std::size_t page) const {
    if (page >= document.pages.size()) return fail(out_of_range(page, document.pages.size()));
    auto command = text_command(document.path, page);
    // A missing djvutxt counts as a page without text, not as an error; the index has been checked
    // by then either way.
    if (!command) return std::string();
    return capture(*command);
}

Result<fs::path> DjvuTools::to_pdf(const fs::path& input, const fs::path& output, const job::JobContext& ctx) const {
    // ddjvu writes into a private folder: a cancelled, failed or timed-out run
    // leaves whatever was at `output` as it was.
    process::TempFolder folder = KV_TRY(process::TempFolder::create());
    const fs::path made = folder.path() / "out.pdf";
    process::Command command = pdf_command(input, made);
    auto child = process::Child::spawn(command, process::Output::Discard);
    if (!child) return fail(missing(command.program, child.error()));
    ctx.report(0, 1, std::string(kTool));
    bool success = KV_TRY(process::wait_with_timeout(*child, ctx, kTool, kPdfLimit));
    std::error_code ec;
    // A successful exit is not enough: without a regular file at `made` there is nothing to move,
    // so that counts as a failed conversion too.
    if (!success || !fs::is_regular_file(made, ec))
        return fail(CoreError::conversion(fmt::format("{} could not convert {} to pdf", kTool, input.string())));
    KV_CHECK(atomic_file::move(made, output));
    // Reported after the move, so 1/1 means the PDF is already at `output`.
    ctx.report(1, 1, std::string(kTool));
    return output;
}

}  // namespace kavrin_core::djvu
