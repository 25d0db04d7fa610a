// Page sizes, rendering, page text and search on an opened document.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "core/document/unicode.h"
#include "core/pdf/engine.h"
#include "core/pdf/handles.h"
#include "core/pdf/text_codec.h"

namespace kavrin_core::pdf {
namespace {

// The engine's pause callback over the caller's stop request. A request that
// throws counts as a stop: nothing may unwind through the engine.
struct PauseBridge {
    IFSDK_PAUSE pause;
    const StopRequest* stop;

    static FPDF_BOOL ask(IFSDK_PAUSE* p) {
        const auto* self = reinterpret_cast<const PauseBridge*>(p);
        try {
            return (*self->stop)() ? 1 : 0;
        } catch (...) {
            return 1;
        }
    }
};

bool asked_to_stop(const StopRequest& stop) {
    if (!stop) return false;
    try {
        return stop();
    } catch (...) {
        return true;
    }
}

// The text of a loaded page, asking `stop` while its content is run when the engine
// can; null when it failed or stopped.
FPDF_TEXTPAGE load_text(const Pdfium& api, FPDF_PAGE page, const StopRequest& stop) {
    if (!stop || !api.KVPDF_Text_LoadPageWithPause) return api.FPDFText_LoadPage(page);
    PauseBridge bridge{{1, &PauseBridge::ask, nullptr}, &stop};
    return api.KVPDF_Text_LoadPageWithPause(page, &bridge.pause);
}

// What a text load that failed gives: the cancellation when it was asked to stop.
PdfiumError text_failure(const StopRequest& stop, bool& stopped, std::string text) {
    stopped = asked_to_stop(stop);
    return PdfiumError{std::move(text)};
}

Result<void> check_page(const PdfDocument& doc, std::size_t page) {
    if (page >= 65536 || page >= doc.pages)
        return fail(CoreError::pdf(fmt::format("page {} out of range (0..{})", page, doc.pages)));
    return {};
}

EngineResult<PageHandle> load_page(const OpenPdf& pdf, std::size_t index) {
    FPDF_PAGE page = pdf.api.FPDF_LoadPage(pdf.document, static_cast<int>(index));
    if (!page) return std::unexpected(PdfiumError{fmt::format("page error: cannot load page {}", index)});
    return EngineResult<PageHandle>(std::in_place, pdf.api, page);
}

PageSize size_of(const Pdfium& api, FPDF_PAGE page) {
    return {api.FPDF_GetPageWidthF(page), api.FPDF_GetPageHeightF(page)};
}

// The page's visible area (media box cut by crop box) in page space, y upwards, not
// turned with the page. Text positions are given in this space, whose origin need not
// be the area's corner.
FS_RECTF visible_box(const Pdfium& api, FPDF_PAGE page) {
    FS_RECTF box{};
    if (api.FPDF_GetPageBoundingBox(page, &box)) return box;
    PageSize size = size_of(api, page);
    float side = std::max(size.width, size.height);
    return FS_RECTF{0, side, side, 0};
}

// Rounds halves away from zero and clamps to the signed 32-bit range.
std::int64_t pixels(float points, float scale) {
    double v = std::round(static_cast<double>(points * scale));
    if (!(v > std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
    if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int64_t>(v);
}

// The matches of one page, each converted to top-left page coordinates.
// A rectangle of the unturned visible area (w x h, y downwards) where it shows
// on the page turned clockwise by `turns` quarter turns.
Rect displayed(Rect r, float w, float h, int turns) {
    switch (turns & 3) {
        case 1: return Rect{h - (r.y + r.height), r.x, r.height, r.width};
        case 2: return Rect{w - (r.x + r.width), h - (r.y + r.height), r.width, r.height};
        case 3: return Rect{r.y, w - (r.x + r.width), r.height, r.width};
        default: return r;
    }
}

EngineResult<std::vector<Rect>> page_matches(const OpenPdf& pdf, FPDF_PAGE page, const std::u16string& query,
                                             const StopRequest& stop, bool& stopped) {
    const Pdfium& api = pdf.api;
    FS_RECTF box = visible_box(api, page);
    const int turns = std::max(api.FPDFPage_GetRotation(page), 0);
    TextPageHandle text(api, load_text(api, page, stop));
    if (!text) return std::unexpected(text_failure(stop, stopped, "cannot load the text of a page"));
    std::vector<Rect> rects;
    SearchHandle search(api, api.FPDFText_FindStart(text.get(), reinterpret_cast<FPDF_WIDESTRING>(query.c_str()), 0, 0));
    if (!search) return rects;
    while (api.FPDFText_FindNext(search.get())) {
        int first = api.FPDFText_GetSchResultIndex(search.get());
        int count = api.FPDFText_GetSchCount(search.get());
        int n = api.FPDFText_CountRects(text.get(), first, count);
        for (int i = 0; i < n; ++i) {
            double left = 0, top = 0, right = 0, bottom = 0;
            if (!api.FPDFText_GetRect(text.get(), i, &left, &top, &right, &bottom)) break;
            if (left > right) std::swap(left, right);
            if (bottom > top) std::swap(bottom, top);
            // Measured from the visible area's left and top edges, then turned with the page.
            rects.push_back(displayed(Rect{static_cast<float>(left - box.left), static_cast<float>(box.top - top),
                                           static_cast<float>(right - left), static_cast<float>(top - bottom)},
                                      box.right - box.left, box.top - box.bottom, turns));
        }
    }
    return rects;
}

// The pages a whole-document pass visits: those of the handle's count, which stops at
// the supported range, and no more than the file now holds.
int pages_to_visit(const OpenPdf& pdf, const PdfDocument& doc) {
    return std::clamp(pdf.api.FPDF_GetPageCount(pdf.document), 0, static_cast<int>(doc.pages));
}

}  // namespace

Result<std::vector<PageSize>> PdfEngine::page_sizes(const PdfDocument& doc) const {
    return with_file(doc, [&](const OpenPdf& pdf) -> EngineResult<std::vector<PageSize>> {
        std::vector<PageSize> sizes;
        const int count = pages_to_visit(pdf, doc);
        sizes.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            PageHandle page(pdf.api, pdf.api.FPDF_LoadPage(pdf.document, i));
            if (!page) break;  // the pages before it are the answer
            sizes.push_back(size_of(pdf.api, page.get()));
        }
        return sizes;
    });
}

Result<PageSize> PdfEngine::page_size(const PdfDocument& doc, std::size_t index) const {
    KV_CHECK(check_page(doc, index));
    return with_file(doc, [&](const OpenPdf& pdf) -> EngineResult<PageSize> {
        auto page = load_page(pdf, index);
        if (!page) return std::unexpected(page.error());
        return size_of(pdf.api, page->get());
    });
}

Result<std::string> PdfEngine::page_text(const PdfDocument& doc, std::size_t index, const StopRequest& stop) const {
    KV_CHECK(check_page(doc, index));
    bool stopped = false;
    auto read = with_file(doc, [&](const OpenPdf& pdf) -> EngineResult<std::string> {
        const Pdfium& api = pdf.api;
        auto page = load_page(pdf, index);
        if (!page) return std::unexpected(page.error());
        // The displayed size would cut text off a turned page or one whose area does not
        // start at the origin: the visible area in page space holds all of it.
        FS_RECTF box = visible_box(api, page->get());
        TextPageHandle text(api, load_text(api, page->get(), stop));
        if (!text)
            return std::unexpected(text_failure(stop, stopped, fmt::format("cannot load the text of page {}", index)));
        int len = api.FPDFText_GetBoundedText(text.get(), box.left, box.top, box.right, box.bottom, nullptr, 0);
        if (len <= 0) return std::string();
        std::u16string units(static_cast<std::size_t>(len), u'\0');
        int got = api.FPDFText_GetBoundedText(text.get(), box.left, box.top, box.right, box.bottom,
                                              reinterpret_cast<unsigned short*>(units.data()), len);
        units.resize(static_cast<std::size_t>(std::clamp(got, 0, len)));
        return utf16_to_utf8(units);
    });
    if (stopped) return fail(CoreError::cancelled());
    return read;
}

Result<bool> PdfEngine::has_text_layer(const PdfDocument& doc, std::size_t index, const StopRequest& stop) const {
    auto text = page_text(doc, index, stop);
    if (!text) return std::unexpected(std::move(text.error()));
    return is_usable_text(*text);
}


Result<RgbaImage> PdfEngine::render(const PdfDocument& doc, std::size_t index, float scale) const {
    auto page = draw(doc, index, scale, {}, false);
    if (!page) return std::unexpected(std::move(page.error()));
    return std::move(page->image);
}

Result<RenderedPage> PdfEngine::render_page(const PdfDocument& doc, std::size_t index, float scale,
                                            const StopRequest& stop) const {
    return draw(doc, index, scale, stop, true);
}

Result<RenderedPage> PdfEngine::draw(const PdfDocument& doc, std::size_t index, float scale, const StopRequest& stop,
                                     bool keep_decoded) const {
    if (!std::isfinite(scale) || !(scale > 0)) return fail(CoreError::pdf(fmt::format("invalid render scale {}", scale)));
    KV_CHECK(check_page(doc, index));
    return with_file(doc, [&](const OpenPdf& pdf) -> EngineResult<RenderedPage> {
        // A request that stopped while it waited for the engine costs nothing more.
        if (asked_to_stop(stop)) return RenderedPage{{}, true, 0};
        const Pdfium& api = pdf.api;
        auto page = load_page(pdf, index);
        if (!page) return std::unexpected(page.error());
        PageSize size = size_of(api, page->get());
        // A page smaller than a pixel at this scale still shows as one.
        std::int64_t w = std::max<std::int64_t>(pixels(size.width, scale), 1);
        std::int64_t h = std::max<std::int64_t>(pixels(size.height, scale), 1);
        if (w > MAX_BITMAP_SIDE || h > MAX_BITMAP_SIDE || w * h * 4 > MAX_BITMAP_BYTES)
            return std::unexpected(PdfiumError{fmt::format(
                "page {} at scale {} would be a {} x {} pixel image, larger than the engine can draw", index, scale,
                w, h)});
        // The engine draws straight into the returned image: nothing is zeroed or copied.
        const int iw = static_cast<int>(w), ih = static_cast<int>(h);
        const std::size_t row = static_cast<std::size_t>(iw) * 4;
        RenderedPage out{RgbaImage{static_cast<std::uint32_t>(iw), static_cast<std::uint32_t>(ih), {}}, false, 0};
        try {
            out.image.pixels.resize(row * static_cast<std::size_t>(ih));
        } catch (const std::bad_alloc&) {
            return std::unexpected(PdfiumError{fmt::format("cannot create a {} x {} pixel bitmap", w, h)});
        }
        BitmapHandle bitmap(api, api.FPDFBitmap_CreateEx(iw, ih, FPDFBitmap_BGRA, out.image.pixels.data(),
                                                         static_cast<int>(row)));
        if (!bitmap) return std::unexpected(PdfiumError{fmt::format("cannot create a {} x {} pixel bitmap", w, h)});
        api.FPDFBitmap_FillRect(bitmap.get(), 0, 0, iw, ih, 0xFFFFFFFF);
        constexpr int flags = FPDF_ANNOT | FPDF_REVERSE_BYTE_ORDER;
        if (stop) {
            PauseBridge bridge{{1, &PauseBridge::ask, nullptr}, &stop};
            const int status =
                api.FPDF_RenderPageBitmap_Start(bitmap.get(), page->get(), 0, 0, iw, ih, 0, flags, &bridge.pause);
            api.FPDF_RenderPage_Close(page->get());
            out.stopped = status == FPDF_RENDER_TOBECONTINUED;
        } else {
            api.FPDF_RenderPageBitmap(bitmap.get(), page->get(), 0, 0, iw, ih, 0, flags);
        }
        if (!out.stopped && pdf.form) api.FPDF_FFLDraw(pdf.form, bitmap.get(), page->get(), 0, 0, iw, ih, 0, flags);
        if (api.KVPDF_GetOmittedImageCount)
            out.omitted_images = static_cast<std::uint32_t>(std::max(api.KVPDF_GetOmittedImageCount(page->get()), 0));
        if (!keep_decoded && api.KVPDF_DropPageImages) api.KVPDF_DropPageImages(page->get());
        return out;
    });
}

Result<void> PdfEngine::drop_page_images(const PdfDocument& doc, std::span<const std::size_t> pages) const {
    if (pages.empty()) return {};
    return with_file(doc, [&](const OpenPdf& pdf) -> EngineResult<void> {
        if (!pdf.api.KVPDF_DropDocumentPageImages) return {};
        for (std::size_t page : pages)
            if (page < doc.pages) pdf.api.KVPDF_DropDocumentPageImages(pdf.document, static_cast<int>(page));
        return {};
    });
}

Result<std::vector<SearchHit>> PdfEngine::search(const PdfDocument& doc, std::string_view query,
                                                 const StopRequest& stop) const {
    if (document::unicode::trim_white_space(query).empty()) return std::vector<SearchHit>{};
    std::u16string wide = utf8_to_utf16(query);  // searched as written, untrimmed
    bool stopped = false;
    auto found = with_file(doc, [&](const OpenPdf& pdf) -> EngineResult<std::vector<SearchHit>> {
        std::vector<SearchHit> hits;
        const int count = pages_to_visit(pdf, doc);
        for (int i = 0; i < count; ++i) {
            PageHandle page(pdf.api, pdf.api.FPDF_LoadPage(pdf.document, i));
            if (!page) break;
            if (asked_to_stop(stop)) {
                stopped = true;
                return std::unexpected(PdfiumError{"stopped"});
            }
            auto rects = page_matches(pdf, page.get(), wide, stop, stopped);
            if (!rects) return std::unexpected(rects.error());
            if (!rects->empty()) hits.push_back(SearchHit{static_cast<std::size_t>(i), std::move(*rects)});
        }
        return hits;
    });
    if (stopped) return fail(CoreError::cancelled());
    return found;
}

}  // namespace kavrin_core::pdf
