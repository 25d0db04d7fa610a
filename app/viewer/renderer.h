// Pages rasterised off the UI thread: one render thread per document view, fed
// through a request channel and answering through a result channel, in front of
// a per-surface cache of page textures.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "app/jobs.h"
#include "app/kit.h"
#include "app/text/texture.h"
#include "core/djvu/djvu.h"
#include "core/error.h"
#include "core/pdf/engine.h"
#include "core/pdf_read/pdf_read.h"

namespace kavrin_desktop::viewer::renderer {

enum class Surface : unsigned char { Page = 0, Thumbnail = 1 };
std::string_view surface_name(Surface surface);

struct RenderKey {
    std::size_t page = 0;
    Surface surface = Surface::Page;
    std::uint32_t zoom_pct = 0;
    bool operator==(const RenderKey&) const = default;
};

struct RenderKeyHash {
    std::size_t operator()(const RenderKey& key) const noexcept;
};

// 100 × zoom rounded half away from zero, saturated (negative and NaN give 0).
std::uint32_t zoom_pct(float zoom);
// The texture zoom for a view zoom on a display: quarter steps, rounded up, at least 0.25.
float texture_zoom(float view_zoom, float pixels_per_point);

// A picture's pixel size shrunk, sides in proportion and at least 1, so that neither side
// passes `max_side` (0: no limit).
std::pair<std::uint32_t, std::uint32_t> fit_within(std::uint32_t width, std::uint32_t height, std::uint32_t max_side);
// `image` resampled to width × height; none when it cannot be.
std::optional<kavrin_core::pdf::RgbaImage> resized(const kavrin_core::pdf::RgbaImage& image, std::uint32_t width,
                                                   std::uint32_t height);

struct Request {
    RenderKey key;
    float zoom = 1;
    // The longest side a texture may have; the render's scale shrinks to fit it.
    std::uint32_t max_side = 0;
};

struct Rendered {
    RenderKey key;
    std::optional<kavrin_core::pdf::RgbaImage> image;
    bool stopped = false;               // given up because its page left the view: no failure
    std::uint32_t omitted_images = 0;   // images too large to decode, left out of the page
};

// What one render gives the render thread.
struct Outcome {
    std::optional<kavrin_core::pdf::RgbaImage> image;
    bool stopped = false;
    std::uint32_t omitted_images = 0;
};

// Asked by a render while it draws, from the render thread; true stops it.
using Stop = std::function<bool()>;

struct CachedTexture {
    text::Texture texture;
    std::uint32_t zoom_pct = 0;
};

// A folder removed with its owner.
using RemovedFolder = kavrin_core::pdf_read::RemovedFolder;

struct PdfSource {
    kavrin_core::pdf::PdfDocument doc;
    // The private folder of the copy `doc` reads, when the file itself shows no pages;
    // it goes with the last source that views it.
    std::shared_ptr<const RemovedFolder> copy;
};
struct DjvuSource {
    kavrin_core::djvu::DjvuTools tools;
    kavrin_core::djvu::DjvuDocument doc;
};
struct ImageSource {
    std::filesystem::path path;
};

struct PageSource {
    std::variant<PdfSource, DjvuSource, ImageSource> kind;

    // The page's text for copying: the PDF's text layer, djvutxt's output, nothing for an image.
    // `stop` ends the reading of a PDF's text layer.
    kavrin_core::Result<std::string> page_text(const kit::Kit& kit, std::size_t page,
                                               const kavrin_core::pdf::StopRequest& stop = {}) const;
};

// Safe to call from any thread.
using Redraw = std::shared_ptr<const std::function<void()>>;
// One render on the render thread, which the stop may end early.
using RenderFn = std::function<Outcome(const Request&, const Stop&)>;
// One render that cannot be stopped; none when it failed (tests script these).
using PlainRenderFn = std::function<std::optional<kavrin_core::pdf::RgbaImage>(const Request&)>;

// Renders one request of `source`; the slot keeps the PDF engine once bound, and
// `pdf_sizes`, when given, the PDF's page sizes once read (for fitting the side limit).
std::optional<kavrin_core::pdf::RgbaImage> render(const kit::Kit& kit,
                                                  std::optional<kavrin_core::pdf::PdfEngine>& engine,
                                                  const PageSource& source, const Request& request,
                                                  std::vector<kavrin_core::pdf::PageSize>* pdf_sizes = nullptr);
// The same, ended early when `stop` says so (PDF pages; the others are quick or run
// in processes of their own).
Outcome render_page(const kit::Kit& kit, std::optional<kavrin_core::pdf::PdfEngine>& engine, const PageSource& source,
                    const Request& request, const Stop& stop,
                    std::vector<kavrin_core::pdf::PageSize>* pdf_sizes = nullptr);

// What the owner and its render thread share: whether the owner has gone, and per
// surface the pages still worth drawing. A render whose page falls outside them,
// or whose owner has gone, stops.
struct Watch {
    std::atomic<bool> closed{false};
    std::array<std::atomic<std::size_t>, 2> first{0, 0};
    std::array<std::atomic<std::size_t>, 2> end{SIZE_MAX, SIZE_MAX};

    bool wanted(const RenderKey& key) const;
};

// The owner's side of one render thread.
class PageRenderer {
public:
    PageRenderer(const kit::Kit& kit, PageSource source, Redraw redraw);
    // Over any render function (tests script one).
    PageRenderer(RenderFn render_fn, Redraw redraw);
    PageRenderer(PlainRenderFn render_fn, Redraw redraw);
    PageRenderer(PageRenderer&&) noexcept = default;
    PageRenderer& operator=(PageRenderer&& other) noexcept;
    // Stops the render under way: the engine is free for the next document at once.
    ~PageRenderer();

    void request(const RenderKey& key, float zoom, std::uint32_t max_side = 0);
    std::vector<Rendered> drain();
    bool in_flight(const RenderKey& key) const { return in_flight_.contains(key); }
    // Pages of `surface` outside [first, end) are no longer worth drawing.
    void keep_only(Surface surface, std::size_t first, std::size_t end);

private:
    PageRenderer(std::shared_ptr<Watch> watch, const kit::Kit& kit, PageSource source, Redraw redraw);
    PageRenderer(std::shared_ptr<Watch> watch, RenderFn render_fn, Redraw redraw);

    std::shared_ptr<Watch> watch_;
    std::unique_ptr<jobs::detail::Sender<Request>> requests_;
    jobs::detail::Receiver<Rendered> results_;
    std::unordered_set<RenderKey, RenderKeyHash> in_flight_;
};

class PageTextures {
public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;

    PageTextures(std::shared_ptr<text::TextureSink> sink, PageRenderer renderer, Now now = {});
    static PageTextures with_source(std::shared_ptr<text::TextureSink> sink, const kit::Kit& kit, PageSource source,
                                    Redraw redraw);

    void request_visible(Surface surface, std::size_t first, std::size_t end, float zoom);
    // Once per frame before anything is drawn: uploads the finished renders.
    void receive();
    const text::Texture* get(Surface surface, std::size_t page) const;
    void clear();
    // True once, after the first page that arrived without images too large to decode.
    bool take_omitted_images_notice();

    // Failed keys wait 1 s, doubling to 30 s, before they are asked again.
    static std::chrono::milliseconds backoff(unsigned failures);

private:
    struct Failure {
        unsigned count = 0;
        Clock::time_point retry_at;
    };
    std::map<std::size_t, CachedTexture>& surface_map(Surface surface);

    std::shared_ptr<text::TextureSink> sink_;
    PageRenderer renderer_;
    Now now_;
    std::map<Surface, std::map<std::size_t, CachedTexture>> textures_;
    std::unordered_map<RenderKey, Failure, RenderKeyHash> failed_;
    bool omitted_seen_ = false;
    bool omitted_told_ = false;
};

}  // namespace kavrin_desktop::viewer::renderer
