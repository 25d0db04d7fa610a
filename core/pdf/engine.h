// The PDF engine handle and the handle of one opened PDF. Every operation goes
// through the process-wide bound engine (PDFIUM) and its cache of open documents
// (OPEN). Work on one document is serialised; different documents are worked on at
// the same time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/pdf/pdfium.h"

namespace kavrin_core::pdf {

// A handle of one opened file. Owns no engine resource: the engine document
// lives in the cache and is loaded again when it was evicted or the file changed.
struct PdfDocument {
    std::filesystem::path path;
    std::optional<std::string> password;
    std::uint16_t pages = 0;  // as counted when the handle was made
};

// What the work of a cache walk gets: the bound engine and the open document,
// with its form-fill environment when the document has a form.
struct OpenPdf {
    const Pdfium& api;
    FPDF_DOCUMENT document;
    FPDF_FORMHANDLE form;
};

// The new, writable document handed to the build step of `create`.
struct NewPdf {
    const Pdfium& api;
    FPDF_DOCUMENT document;
};

template <class T>
using EngineResult = std::expected<T, PdfiumError>;

// Page size in points, as displayed (rotation applied).
struct PageSize {
    float width = 0;
    float height = 0;
    bool operator==(const PageSize&) const = default;
};

// A rectangle in points, origin at the page's top-left corner, y downwards.
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
};

// The matches on one page, in match order; one rectangle per text segment.
struct SearchHit {
    std::size_t page = 0;
    std::vector<Rect> rects;
};

// Bitmaps beyond these sizes are refused before any memory is asked for.
inline constexpr std::int64_t MAX_BITMAP_SIDE = 32767;
inline constexpr std::int64_t MAX_BITMAP_BYTES = std::int64_t{1} << 28;

// An allocator whose elements are left as they are when a vector grows, so a
// buffer that is drawn over completely is not zeroed first.
template <class T>
struct UninitializedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UninitializedAllocator<U>;
    };
    UninitializedAllocator() = default;
    template <class U>
    UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

using PixelBytes = std::vector<std::uint8_t, UninitializedAllocator<std::uint8_t>>;

// 8-bit RGBA pixels, rows from the top, each row right after the previous one.
struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    PixelBytes pixels;
};

// Asked while a page is drawn, on the drawing thread; true stops the drawing. It is
// also asked while the engine decodes, holding its allocation lock: it must answer
// at once and never call the engine.
using StopRequest = std::function<bool()>;

// A drawn page and what the drawing left out.
struct RenderedPage {
    RgbaImage image;
    bool stopped = false;               // the stop request ended it early: the image is partial
    std::uint32_t omitted_images = 0;   // images too large to decode, left out of the page
};

// Whether a text layer holds real text rather than the glyph codes of a broken
// font encoding. Touches neither the engine nor the cache.
bool is_usable_text(std::string_view text);

class PdfEngine {
public:
    explicit PdfEngine(std::filesystem::path dir) : dir_(std::move(dir)) {}

    // Binds the engine library from `dir` unless it is bound already, under BINDING.
    static Result<PdfEngine> bind(const std::filesystem::path& dir);

    const std::filesystem::path& dir() const { return dir_; }

    Result<PdfDocument> open(const std::filesystem::path& path, const std::optional<std::string>& password) const;

    // The cache walk: runs `work` on the open document of `doc`, loading it when
    // it is not cached or its file changed. `work` returns an EngineResult<T>.
    template <class Work>
    auto with_file(const PdfDocument& doc, Work&& work) const
        -> Result<typename std::invoke_result_t<Work&, const OpenPdf&>::value_type>;

    Result<std::vector<PageSize>> page_sizes(const PdfDocument& doc) const;
    Result<PageSize> page_size(const PdfDocument& doc, std::size_t page) const;
    // Text, its check and search take a stop as a render does: asked while the page's
    // content is read and run; a stop ends them with a cancellation.
    Result<std::string> page_text(const PdfDocument& doc, std::size_t page, const StopRequest& stop = {}) const;
    Result<bool> has_text_layer(const PdfDocument& doc, std::size_t page, const StopRequest& stop = {}) const;
    // A page drawn once (OCR, page images, export): what the engine decoded for it is
    // not kept, so a long scan read page after page holds one page's images at a time.
    Result<RgbaImage> render(const PdfDocument& doc, std::size_t page, float scale) const;
    // A render that `stop` can end early; it is asked once the engine is free and then
    // between drawing operations, so a stop ends the drawing and frees the engine soon.
    Result<RenderedPage> render_page(const PdfDocument& doc, std::size_t page, float scale,
                                     const StopRequest& stop) const;
    Result<std::vector<SearchHit>> search(const PdfDocument& doc, std::string_view query,
                                          const StopRequest& stop = {}) const;
    // What the engine kept decoded for `render_page` of these pages is let go: the view
    // no longer shows them. Images a page still shown uses stay.
    Result<void> drop_page_images(const PdfDocument& doc, std::span<const std::size_t> pages) const;

    using BuildStep = std::function<EngineResult<void>(const NewPdf&)>;
    // Builds a new document with `build` and saves it at `target` (through
    // "<target>.part", renamed when complete).
    Result<void> create(const std::filesystem::path& target, const BuildStep& build) const;

private:
    // `keep_decoded`: what the engine decoded for the page stays for its next drawing.
    Result<RenderedPage> draw(const PdfDocument& doc, std::size_t page, float scale, const StopRequest& stop,
                              bool keep_decoded) const;
    using Walker = std::function<EngineResult<void>(const OpenPdf&)>;
    static Result<void> walk(const std::filesystem::path& path, const std::optional<std::string>& password,
                             const Walker& work);

    std::filesystem::path dir_;
};

// The paths of the cached documents, least recently used first (diagnostics).
std::vector<std::filesystem::path> cached_documents();

template <class Work>
auto PdfEngine::with_file(const PdfDocument& doc, Work&& work) const
    -> Result<typename std::invoke_result_t<Work&, const OpenPdf&>::value_type> {
    using T = typename std::invoke_result_t<Work&, const OpenPdf&>::value_type;
    if constexpr (std::is_void_v<T>) {
        return walk(doc.path, doc.password, [&](const OpenPdf& pdf) { return work(pdf); });
    } else {
        std::optional<T> out;
        auto done = walk(doc.path, doc.password, [&](const OpenPdf& pdf) -> EngineResult<void> {
            auto result = work(pdf);
            if (!result) return std::unexpected(std::move(result.error()));
            out.emplace(std::move(*result));
            return {};
        });
        if (!done) return std::unexpected(std::move(done.error()));
        return std::move(*out);
    }
}

}  // namespace kavrin_core::pdf
