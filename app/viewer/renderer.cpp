/*
 * Draws pages and thumbnails on a detached thread and keeps the finished textures for the view.
 * PageTextures::request_visible sets the window of pages worth having and sends what is missing
 * through PageRenderer to render_loop, which draws the newest requests first. Results return over
 * a second channel and become textures only when receive is called, so the owner must keep calling
 * it. The two sides share the Watch, whose atomic bounds and closed flag let a draw under way be
 * given up. A key stays in flight until its result is drained, which keeps a page from being
 * queued twice.
 */
#include "app/viewer/renderer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>
#include <stb_image_resize.h>

#include "app/repaint.h"
#include "core/ocr/image_file.h"

namespace kavrin_desktop::viewer::renderer {

namespace pdf = kavrin_core::pdf;

using kavrin_core::Result;

std::string_view surface_name(Surface surface) { return surface == Surface::Page ? "Page" : "Thumbnail"; }

// Mixes in all three fields of the key, so one page at two zooms, or as page and thumbnail, is
// spread over different hashes.
std::size_t RenderKeyHash::operator()(const RenderKey& key) const noexcept {
    std::size_t h = std::hash<std::size_t>{}(key.page);
    h ^= (static_cast<std::size_t>(key.zoom_pct) << 1) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h ^ static_cast<std::size_t>(key.surface);
}

namespace {

// Nearest integer, halves away from zero, saturated into u32 (NaN and negatives give 0).
std::uint32_t round_u32(double v) {
    // Written as a negated comparison so that NaN, for which every comparison is false, also ends
    // here.
    if (!(v > 0)) return 0;
    double r = std::round(v);
    // Has to come before the cast: converting a double beyond the integer's range is undefined.
    if (r >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(r);
}

// The scale that keeps a page of `longest` points within `max_side` pixels.
float fit_scale(float zoom, float longest, std::uint32_t max_side) {
    // A max_side of 0 means no limit. A length that is zero, negative or NaN gives nothing to
    // divide by, so the zoom stays.
    if (max_side == 0 || !(longest > 0)) return zoom;
    // With 1000 points and a limit of 2000 pixels the scale is at most 2: a zoom of 4 becomes 2, a
    // zoom of 1.5 stays.
    return std::min(zoom, static_cast<float>(max_side) / longest);
}

// Goes by the file name alone, not the content. Only ASCII letters are lowered, so the answer does
// not depend on the locale; a name without an extension is refused.
bool viewer_image_extension(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (std::string_view known : {".png", ".jpg", ".jpeg", ".gif", ".bmp", ".tif", ".tiff", ".webp"})
        if (ext == known) return true;
    return false;
}

// Reads and decodes the file anew for each request. Any failure gives no image, which
// PageTextures::receive counts as a failed attempt.
std::optional<pdf::RgbaImage> render_image(const std::filesystem::path& path, const Request& request) {
    if (!viewer_image_extension(path)) return std::nullopt;
    auto picture = kavrin_core::ocr::read_image_file(path);
    if (!picture || picture->width == 0 || picture->height == 0) return std::nullopt;
    // Zoom is pixels per point and an image pixel is 0.75 points. At zoom 2 the factor is 1.5, so
    // 800 by 600 becomes 1200 by 900, and a limit of 600 brings that to 600 by 450.
    double factor = static_cast<double>(request.zoom) * 0.75;
    const auto [w, h] = fit_within(std::max<std::uint32_t>(round_u32(picture->width * factor), 1),
                                   std::max<std::uint32_t>(round_u32(picture->height * factor), 1), request.max_side);
    return resized(*picture, w, h);
}

// Drops the error and keeps only the fact of failure, which is all that the retry logic needs.
template <class T>
std::optional<pdf::RgbaImage> image_of(Result<T> result) {
    if (!result) return std::nullopt;
    return std::move(*result);
}

// Both the holder and the function inside it may be empty; either way there is nobody to notify.
void call(const Redraw& redraw) noexcept {
    try {
        if (redraw && *redraw) (*redraw)();
    } catch (...) {
        // A failing redraw request must not end the thread: the owner still receives.
    }
}

// Runs until the request channel yields nothing more, the watch is closed or the results can no
// longer be delivered.
void render_loop(jobs::detail::Receiver<Request> requests, jobs::detail::Sender<Rendered> results,
                 RenderFn& render_fn, const Redraw& redraw, const Watch& watch) {
    while (auto first = requests.receive()) {
        std::vector<Request> batch{std::move(*first)};
        std::optional<Request> more;
        // Everything already waiting is taken at once, so that the order can be turned round
        // below.
        while (requests.try_receive(more) == jobs::detail::Channel<Request>::Status::Got) {
            batch.push_back(std::move(*more));
            more.reset();
        }
        std::unordered_set<RenderKey, RenderKeyHash> handled;
        // Newest first, since the latest requests match what is on screen now. For A, B, A the
        // last A is drawn, then B, and the first A is skipped, so each key in a batch gets one
        // answer.
        for (auto it = batch.rbegin(); it != batch.rend(); ++it) {
            if (watch.closed.load(std::memory_order_relaxed)) return;
            if (!handled.insert(it->key).second) continue;
            Outcome outcome;
            const RenderKey key = it->key;
            if (!watch.wanted(key)) {
                // Scrolled away while it waited: not drawn, and asked again if it comes back.
                outcome.stopped = true;
            } else {
                // Polled by the drawing code while it works. The key is captured by value, the
                // watch by reference, as it outlives the loop.
                const Stop stop = [&watch, key] {
                    return watch.closed.load(std::memory_order_relaxed) || !watch.wanted(key);
                };
                try {
                    outcome = render_fn(*it, stop);
                } catch (...) {
                    // A draw that throws becomes an empty outcome that is not marked stopped, so
                    // the owner sees a failure and retries later.
                    outcome = Outcome{};
                }
            }
            // Stopped requests are answered too: drain must see the key to take it out of flight,
            // or the page could not be asked for again.
            if (!results.try_send(Rendered{key, std::move(outcome.image), outcome.stopped, outcome.omitted_images}))
                return;
            // Only after the result is sent, so the frame this triggers can find it. A stopped
            // page has nothing new to show.
            if (!outcome.stopped) call(redraw);
        }
    }
}

// The PDF pages whose images the engine keeps for this view, with the surfaces that
// drew them. A page no surface keeps any longer gives its images back, so the engine's
// memory follows what the view holds rather than filling its store.
class KeptPages {
public:
    // One bit per surface: a page drawn both large and as a thumbnail holds two bits and is let go
    // only when both are cleared.
    void drawn(const RenderKey& key) { surfaces_[key.page] |= bit(key.surface); }

    std::vector<std::size_t> let_go(const Watch& watch) {
        std::vector<std::size_t> gone;
        for (auto it = surfaces_.begin(); it != surfaces_.end();) {
            // The zoom of 0 is a filler; wanted looks only at page and surface.
            for (Surface s : {Surface::Page, Surface::Thumbnail})
                if ((it->second & bit(s)) && !watch.wanted(RenderKey{it->first, s, 0})) it->second &= ~bit(s);
            if (it->second == 0) {
                gone.push_back(it->first);
                // erase returns the next entry, so the walk goes on without touching the removed
                // one.
                it = surfaces_.erase(it);
            } else {
                ++it;
            }
        }
        return gone;
    }

private:
    static unsigned bit(Surface s) { return 1u << static_cast<unsigned>(s); }
    std::map<std::size_t, unsigned> surfaces_;
};

// The function returned owns the source, the engine, the page sizes and the record of kept pages.
// It changes them on each call, so it must be run by one thread at a time.
RenderFn source_render(const kit::Kit& kit, PageSource source, std::shared_ptr<const Watch> watch) {
    return [kit, source = std::move(source), watch = std::move(watch), engine = std::optional<pdf::PdfEngine>(),
            sizes = std::vector<pdf::PageSize>(), kept = KeptPages()](const Request& request,
                                                                     const Stop& stop) mutable {
        const auto* p = std::get_if<PdfSource>(&source.kind);
        // Before the first PDF draw there is no engine and so no images to give back.
        if (p && engine) {
            // Given back before the next page is drawn, so that old and new images are not held
            // together longer than needed.
            const std::vector<std::size_t> gone = kept.let_go(*watch);
            (void)engine->drop_page_images(p->doc, gone);
        }
        Outcome outcome = render_page(kit, engine, source, request, stop, &sizes);
        // Recorded whatever the outcome, a stopped draw included.
        if (p) kept.drawn(request.key);
        return outcome;
    };
}

}  // namespace

// Keeps the proportions and never returns a zero side; a max_side of 0 means no limit.
std::pair<std::uint32_t, std::uint32_t> fit_within(std::uint32_t w, std::uint32_t h, std::uint32_t max_side) {
    w = std::max<std::uint32_t>(w, 1);
    h = std::max<std::uint32_t>(h, 1);
    if (max_side != 0 && std::max(w, h) > max_side) {
        // 4000 by 1000 with a limit of 2000 shrinks by 0.5 to 2000 by 500. A strip of 4000 by 1
        // would come to 0.5, cut to 0, and the clamp lifts it back to 1.
        double shrink = static_cast<double>(max_side) / std::max(w, h);
        w = std::clamp<std::uint32_t>(static_cast<std::uint32_t>(w * shrink), 1, max_side);
        h = std::clamp<std::uint32_t>(static_cast<std::uint32_t>(h * shrink), 1, max_side);
    }
    return {w, h};
}

// The source must hold four bytes for each pixel in rows without padding, as the zero strides
// below tell the library.
std::optional<pdf::RgbaImage> resized(const pdf::RgbaImage& image, std::uint32_t w, std::uint32_t h) {
    if (image.width == 0 || image.height == 0 || w == 0 || h == 0) return std::nullopt;
    // Compares pixels with a quarter of the byte limit, four bytes to a pixel. The product is
    // taken in 64 bits, since two 32-bit sides can overflow 32.
    if (static_cast<std::uint64_t>(w) * h > static_cast<std::uint64_t>(pdf::MAX_BITMAP_BYTES) / 4) return std::nullopt;
    if (w == image.width && h == image.height) return image;
    pdf::RgbaImage out;
    out.width = w;
    out.height = h;
    out.pixels.resize(static_cast<std::size_t>(w) * h * 4);
    // Channel 3 is the alpha, and with no flags set the colours are weighted by it, so transparent
    // pixels do not tint their neighbours. A return of 0 means failure.
    int ok = stbir_resize(image.pixels.data(), static_cast<int>(image.width), static_cast<int>(image.height), 0,
                          out.pixels.data(), static_cast<int>(w), static_cast<int>(h), 0, STBIR_TYPE_UINT8, 4, 3, 0,
                          STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, STBIR_FILTER_TRIANGLE, STBIR_FILTER_TRIANGLE,
                          STBIR_COLORSPACE_LINEAR, nullptr);
    if (!ok) return std::nullopt;
    return out;
}

// Keys carry whole percents so that zooms can be compared exactly: 1.25 gives 125, and 1.001 and
// 1.004 both give 100.
std::uint32_t zoom_pct(float zoom) { return round_u32(static_cast<double>(zoom) * 100.0); }

// Rounds up to quarter steps, so a small zoom change keeps the same texture and a texture is not
// stretched. A view zoom of 1.1 at one pixel per point gives 5 quarters, 1.25.
float texture_zoom(float view_zoom, float pixels_per_point) {
    return std::max(std::ceil(view_zoom * pixels_per_point * 4) * 0.25f, 0.25f);
}

// Gets an engine from the kit for this call and does not use the render thread's. The stop request
// reaches only the PDF engine. An image has no text, which is an empty string and not an error.
Result<std::string> PageSource::page_text(const kit::Kit& kit, std::size_t page, const pdf::StopRequest& stop) const {
    if (auto* p = std::get_if<PdfSource>(&kind)) {
        auto engine = kit.pdf();
        if (!engine) return std::unexpected(std::move(engine.error()));
        return engine->page_text(p->doc, page, stop);
    }
    if (auto* d = std::get_if<DjvuSource>(&kind)) return d->tools.page_text(d->doc, page);
    return std::string();
}

std::optional<pdf::RgbaImage> render(const kit::Kit& kit, std::optional<pdf::PdfEngine>& engine,
                                     const PageSource& source, const Request& request,
                                     std::vector<pdf::PageSize>* pdf_sizes) {
    // The empty stop means the draw cannot be cut short; the stopped mark and the count of omitted
    // images are dropped.
    return render_page(kit, engine, source, request, {}, pdf_sizes).image;
}

// An empty Outcome stands for failure, a stopped one for a draw given up; receive treats the two
// differently.
Outcome render_page(const kit::Kit& kit, std::optional<pdf::PdfEngine>& engine, const PageSource& source,
                    const Request& request, const Stop& stop, std::vector<pdf::PageSize>* pdf_sizes) {
    if (auto* p = std::get_if<PdfSource>(&source.kind)) {
        // Bound on first use and kept in the caller's slot. If binding fails the slot stays empty,
        // so the next request tries again.
        if (!engine) {
            auto bound = kit.pdf();
            if (!bound) return {};
            engine.emplace(std::move(*bound));
        }
        float scale = request.zoom;
        // The page size matters only when there is a limit to fit it to.
        if (request.max_side != 0) {
            std::optional<pdf::PageSize> size;
            // The sizes of all pages are fetched once and reused for later requests. If that fails
            // the list stays empty, and this page's size is asked for alone below.
            if (pdf_sizes && pdf_sizes->empty())
                if (auto all = engine->page_sizes(p->doc)) *pdf_sizes = std::move(*all);
            if (pdf_sizes && request.key.page < pdf_sizes->size()) {
                size = (*pdf_sizes)[request.key.page];
            } else {
                auto one = engine->page_size(p->doc, request.key.page);
                if (!one) return {};
                size = *one;
            }
            scale = fit_scale(scale, std::max(size->width, size->height), request.max_side);
        }
        auto page = engine->render_page(p->doc, request.key.page, scale, stop);
        if (!page) return {};
        // A draw that was cut short hands over no image, but its omitted images still count.
        if (page->stopped) return Outcome{std::nullopt, true, page->omitted_images};
        return Outcome{std::move(page->image), false, page->omitted_images};
    }
    // Stop is not passed on here: a DjVu draw, once begun, runs to its end.
    if (auto* d = std::get_if<DjvuSource>(&source.kind)) {
        float scale = request.zoom;
        if (request.max_side != 0) {
            auto size = d->doc.page_size(request.key.page);
            if (!size) return {};
            scale = fit_scale(scale, std::max(size->first, size->second), request.max_side);
        }
        return Outcome{image_of(d->tools.render(d->doc, request.key.page, scale))};
    }
    // Reached only when the source is neither PDF nor DjVu; std::get throws if it is not an image
    // either.
    return Outcome{render_image(std::get<ImageSource>(source.kind).path, request)};
}

// The window includes first and excludes end, so equal bounds want nothing. Relaxed loads are
// enough because the bounds guard no other data.
bool Watch::wanted(const RenderKey& key) const {
    const auto s = static_cast<std::size_t>(key.surface);
    return key.page >= first[s].load(std::memory_order_relaxed) && key.page < end[s].load(std::memory_order_relaxed);
}

// The watch is created first because the drawing function and the renderer must share the same
// one.
PageRenderer::PageRenderer(const kit::Kit& kit, PageSource source, Redraw redraw)
    : PageRenderer(std::make_shared<Watch>(), kit, std::move(source), std::move(redraw)) {}

// The watch is copied into both arguments, not moved: their order of evaluation is not fixed, and
// a move could leave the other one empty.
PageRenderer::PageRenderer(std::shared_ptr<Watch> watch, const kit::Kit& kit, PageSource source, Redraw redraw)
    : PageRenderer(watch, source_render(kit, std::move(source), watch), std::move(redraw)) {}

// Wraps a function that knows nothing of stopping. Its requests can still be skipped while they
// wait, but not once drawing has begun.
PageRenderer::PageRenderer(PlainRenderFn render_fn, Redraw redraw)
    : PageRenderer(RenderFn([render_fn = std::move(render_fn)](const Request& request, const Stop&) {
                       return Outcome{render_fn(request)};
                   }),
                   std::move(redraw)) {}

PageRenderer::PageRenderer(RenderFn render_fn, Redraw redraw)
    : PageRenderer(std::make_shared<Watch>(), std::move(render_fn), std::move(redraw)) {}

PageRenderer::PageRenderer(std::shared_ptr<Watch> watch, RenderFn render_fn, Redraw redraw)
    : watch_(std::move(watch)) {
    auto request_channel = std::make_shared<jobs::detail::Channel<Request>>();
    auto result_channel = std::make_shared<jobs::detail::Channel<Rendered>>();
    requests_ = std::make_unique<jobs::detail::Sender<Request>>(request_channel);
    results_ = jobs::detail::Receiver<Rendered>(result_channel);
    try {
        // The thread owns its channel ends, the drawing function and a share of the watch, so
        // nothing it uses dies with the renderer. That is what allows it to be detached.
        std::thread([requests = jobs::detail::Receiver<Request>(request_channel),
                     results = jobs::detail::Sender<Rendered>(result_channel), render_fn = std::move(render_fn),
                     redraw = std::move(redraw), watch = watch_]() mutable {
            render_loop(std::move(requests), std::move(results), render_fn, redraw, *watch);
        }).detach();
    } catch (const std::system_error&) {
        // No thread: its ends of both channels are gone with the lambda, so this
        // renderer behaves as one whose thread has ended.
    }
}

PageRenderer& PageRenderer::operator=(PageRenderer&& other) noexcept {
    if (this != &other) {
        // The thread being replaced is told to end before its watch is let go; afterwards nothing
        // here could reach it. The watch is null in a renderer that was moved from.
        if (watch_) watch_->closed = true;
        watch_ = std::move(other.watch_);
        requests_ = std::move(other.requests_);
        results_ = std::move(other.results_);
        in_flight_ = std::move(other.in_flight_);
    }
    return *this;
}

// Does not wait for the thread, so closing a document never blocks on a slow page. The loop sees
// the flag before its next page, and a draw that polls stop sees it sooner.
PageRenderer::~PageRenderer() {
    if (watch_) watch_->closed = true;
}

// Takes effect at once, also for requests already queued and for the page being drawn.
void PageRenderer::keep_only(Surface surface, std::size_t first, std::size_t end) {
    const auto s = static_cast<std::size_t>(surface);
    watch_->first[s].store(first, std::memory_order_relaxed);
    watch_->end[s].store(end, std::memory_order_relaxed);
}

void PageRenderer::request(const RenderKey& key, float zoom, std::uint32_t max_side) {
    // A key already in flight is not sent again. If the thread has ended the send fails and the
    // key stays here, so it is not tried anew on every frame.
    if (!in_flight_.insert(key).second) return;
    (void)requests_->try_send(Request{key, zoom, max_side});
}

// Never waits: it takes what has arrived and returns, perhaps with nothing. Removing a key here is
// what lets its page be requested again.
std::vector<Rendered> PageRenderer::drain() {
    std::vector<Rendered> out;
    std::optional<Rendered> next;
    while (results_.try_receive(next) == jobs::detail::Channel<Rendered>::Status::Got) {
        in_flight_.erase(next->key);
        out.push_back(std::move(*next));
        next.reset();
    }
    return out;
}

// An empty clock function falls back to Clock::now. The sink may be null; results are then
// received but not uploaded.
PageTextures::PageTextures(std::shared_ptr<text::TextureSink> sink, PageRenderer renderer, Now now)
    : sink_(std::move(sink)), renderer_(std::move(renderer)), now_(now ? std::move(now) : Now(&Clock::now)) {}

PageTextures PageTextures::with_source(std::shared_ptr<text::TextureSink> sink, const kit::Kit& kit,
                                       PageSource source, Redraw redraw) {
    return PageTextures(std::move(sink), PageRenderer(kit, std::move(source), std::move(redraw)));
}

// Doubles from one second: 1, 2, 4, 8 and 16 seconds, then 30, as the sixth step of 32 is capped.
// The shift stops at 5, so a long run of failures cannot overflow it.
std::chrono::milliseconds PageTextures::backoff(unsigned failures) {
    using std::chrono::milliseconds;
    if (failures == 0) return milliseconds(0);
    unsigned shift = std::min(failures - 1, 5u);
    return std::min(milliseconds(1000L << shift), milliseconds(30000));
}

std::map<std::size_t, CachedTexture>& PageTextures::surface_map(Surface surface) { return textures_[surface]; }

// Meant to be called for each surface with the pages now visible, end excluded. Only those are
// requested; the margin around them merely keeps textures and draws that already exist.
void PageTextures::request_visible(Surface surface, std::size_t first, std::size_t end, float zoom) {
    std::uint32_t pct = zoom_pct(zoom);
    std::size_t keep = surface == Surface::Page ? 2 : 12;
    // Visible pages 5 to 7 keep pages 3 to 9. Both ends guard against wrapping: near the start the
    // lower bound stops at 0.
    std::size_t lo = first > keep ? first - keep : 0;
    std::size_t hi = end > std::numeric_limits<std::size_t>::max() - keep ? end : end + keep;
    auto& map = surface_map(surface);
    std::erase_if(map, [&](const auto& entry) { return entry.first < lo || entry.first >= hi; });
    // A page drawing now outside the window would be dropped on arrival: it stops.
    renderer_.keep_only(surface, lo, hi);
    // Without a sink, or with a negative answer from it, this is 0, which the drawing code reads
    // as no limit.
    auto max_side = static_cast<std::uint32_t>(std::max(sink_ ? sink_->max_side() : 0, 0));
    // The clock is read at most once per call, and only if a failed page is met.
    std::optional<Clock::time_point> now;
    for (std::size_t page = first; page < end; ++page) {
        auto have = map.find(page);
        // A texture of another zoom does not count as present, but stays in the map and is shown
        // until the new one replaces it.
        if (have != map.end() && have->second.zoom_pct == pct) continue;
        RenderKey key{page, surface, pct};
        if (renderer_.in_flight(key)) continue;
        if (auto failed = failed_.find(key); failed != failed_.end()) {
            if (!now) now = now_();
            if (*now < failed->second.retry_at) {
                // Rounded up, so that the repaint does not come just before the retry is due and
                // have to wait again.
                auto wait = std::chrono::ceil<std::chrono::milliseconds>(failed->second.retry_at - *now);
                repaint::request_after(wait);
                continue;
            }
        }
        renderer_.request(key, zoom, max_side);
    }
}

void PageTextures::receive() {
    for (Rendered& result : renderer_.drain()) {
        if (result.omitted_images > 0) omitted_seen_ = true;
        // Its page left the view: asked again, without delay, if it comes back.
        if (result.stopped) continue;
        // Failures are counted per page, surface and zoom, so a new zoom is tried without waiting.
        // The first failure finds a fresh count of 0, makes it 1 and waits one second.
        if (!result.image) {
            Failure& failure = failed_[result.key];
            ++failure.count;
            failure.retry_at = now_() + backoff(failure.count);
            continue;
        }
        // A success wipes the count, so a later failure starts again at one second.
        failed_.erase(result.key);
        const pdf::RgbaImage& image = *result.image;
        if (!sink_) continue;
        auto texture = sink_->upload(
            fmt::format("pdf-{}-{}", surface_name(result.key.surface), result.key.page),
            static_cast<int>(image.width), static_cast<int>(image.height),
            std::span<const std::uint8_t>(image.pixels.data(), image.pixels.size()));
        if (!texture) continue;
        // Replaces the page's earlier texture, whatever its zoom.
        surface_map(result.key.surface)[result.key.page] = CachedTexture{std::move(*texture), result.key.zoom_pct};
    }
}

// May return a texture of an older zoom. The pointer is into the map and holds only until the
// entry is erased by request_visible or clear.
const text::Texture* PageTextures::get(Surface surface, std::size_t page) const {
    auto s = textures_.find(surface);
    if (s == textures_.end()) return nullptr;
    auto t = s->second.find(page);
    return t == s->second.end() ? nullptr : &t->second.texture;
}

// True at most once in the life of this object; clear does not reset it.
bool PageTextures::take_omitted_images_notice() {
    if (!omitted_seen_ || omitted_told_) return false;
    omitted_told_ = true;
    return true;
}

// Drops the textures only. Retry waits and requests in flight remain, so a result still under way
// is stored when it arrives.
void PageTextures::clear() {
    for (auto& [surface, map] : textures_) map.clear();
}

}  // namespace kavrin_desktop::viewer::renderer
