/*
 * Tests the viewer's page rendering from the zoom arithmetic up to textures on screen. A view asks
 * for a range of visible pages, a render thread runs a function supplied by the test, and the
 * finished images turn into textures when the test calls receive, so results show up only after
 * that call. Most tests use a fake texture sink and a scripted or endless render function, which
 * lets them fix the order of events with a gate instead of relying on timing. Tests that hold the
 * gate must set it before the first request, wait until the thread stands at it, queue more work
 * and then release it. The last two tests use real OpenGL textures and real image files.
 */
#include "app/viewer/renderer.h"

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "core/picture/encode.h"

namespace kavrin_desktop::viewer::renderer {
namespace {

namespace pdf = kavrin_core::pdf;
using namespace std::chrono_literals;

// Stands in for a rendered page whatever size was asked for. The buffer must match the dimensions:
// 2 by 3 pixels at 4 bytes each is 24 bytes.
pdf::RgbaImage small_image() {
    pdf::RgbaImage image;
    image.width = 2;
    image.height = 3;
    image.pixels.assign(2 * 3 * 4, 255);
    return image;
}

// A render function the test drives: it records every request, can hold the
// thread at a gate, and fails the pages it is told to. The render thread is
// detached and may still be inside the function after a test returns, so what
// it touches lives as long as the function does; the members below are views
// of that shared state.
struct Script {
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<Request> seen;
        bool hold = false;
        bool holding = false;
        std::function<bool(const Request&)> fails = [](const Request&) { return false; };
    };
    // Must stay the first member: members are initialised in order of declaration, and the
    // references below bind to what it points to.
    std::shared_ptr<State> state = std::make_shared<State>();
    std::mutex& mutex = state->mutex;
    std::condition_variable& changed = state->changed;
    std::vector<Request>& seen = state->seen;
    bool& hold = state->hold;
    bool& holding = state->holding;
    std::function<bool(const Request&)>& fails = state->fails;

    // The function takes its own copy of the shared state, not a pointer to the Script. The
    // optional token is never read; it lives as long as some copy of the function does, so a weak
    // pointer to it shows when the last copy is gone.
    PlainRenderFn fn(std::shared_ptr<int> alive = {}) {
        return [s = state, alive](const Request& request) -> std::optional<pdf::RgbaImage> {
            std::unique_lock lock(s->mutex);
            // The request is recorded before the gate, so count and pages include renders that
            // have started but not finished.
            s->seen.push_back(request);
            s->holding = true;
            s->changed.notify_all();
            // Waiting gives up the mutex, which lets the test read the state and open the gate
            // meanwhile. With hold unset the predicate is true at once and the render goes
            // straight through.
            s->changed.wait(lock, [&] { return !s->hold; });
            s->holding = false;
            // Runs with the mutex held, so a predicate must not call pages, count or release,
            // which lock the same mutex.
            if (s->fails(request)) return std::nullopt;
            return small_image();
        };
    }
    // Once this returns without a failure, the first request has been taken off the queue and is
    // blocked, so later requests pile up behind it in a known order.
    void wait_holding() {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 5s, [&] { return holding; }));
    }
    // Opens the gate for good: later requests pass without stopping unless the test sets hold
    // again.
    void release() {
        std::lock_guard lock(mutex);
        hold = false;
        changed.notify_all();
    }
    std::vector<std::size_t> pages() {
        std::lock_guard lock(mutex);
        std::vector<std::size_t> out;
        for (const Request& r : seen) out.push_back(r.key.page);
        return out;
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return seen.size();
    }
};

struct Counter {
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    // The callback shares ownership of the count, so it stays valid when made from a temporary
    // Counter, as many tests here do.
    Redraw redraw() const {
        auto c = calls;
        return std::make_shared<const std::function<void()>>([c] { ++*c; });
    }
};

// Receives until `done` holds or five seconds pass.
template <class Done>
bool pump(PageTextures& textures, Done done) {
    for (int i = 0; i < 5000; ++i) {
        // Receiving comes before the check, so the predicate sees the textures that have just
        // arrived. It runs on the test's own thread and may itself send requests.
        textures.receive();
        if (done()) return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

TEST(RenderKey, ZoomPercentsAndTextureZooms) {
    EXPECT_EQ(zoom_pct(1.25f), 125u);
    EXPECT_EQ(zoom_pct(-1), 0u);
    EXPECT_EQ(zoom_pct(std::numeric_limits<float>::quiet_NaN()), 0u);
    // Values too large for the result saturate instead of wrapping, while negative and NaN zooms
    // give 0.
    EXPECT_EQ(zoom_pct(1e30f), std::numeric_limits<std::uint32_t>::max());
    // 1.1 times 1.25 is 1.375 and comes out as 1.5; 0.05 comes out as 0.25. Neither texture is
    // smaller than the size it is drawn at.
    EXPECT_EQ(texture_zoom(1.1f, 1.25f), 1.5f);
    EXPECT_EQ(texture_zoom(0.05f, 1), 0.25f);
    EXPECT_EQ(zoom_pct(texture_zoom(1.1f, 1.25f)), 150u);
}

TEST(PageRenderer, RendersABatchNewestFirstAndOnce) {
    Script script;
    script.hold = true;
    Counter redraws;
    PageRenderer renderer(script.fn(), redraws.redraw());
    // Page 0 is sent alone and held at the gate, so that the requests that follow must wait in the
    // queue together.
    renderer.request({0, Surface::Page, 100}, 1);
    script.wait_holding();
    // Queued while page 0 renders: one batch.
    renderer.request({3, Surface::Page, 100}, 1);
    renderer.request({4, Surface::Page, 100}, 1);
    renderer.request({4, Surface::Page, 100}, 1);
    renderer.request({5, Surface::Page, 100}, 1);
    // A page counts as in flight while it is still queued, not only while it renders.
    EXPECT_TRUE(renderer.in_flight({4, Surface::Page, 100}));
    script.release();
    std::vector<Rendered> got;
    for (int i = 0; i < 5000 && got.size() < 4; ++i) {
        for (Rendered& r : renderer.drain()) got.push_back(std::move(r));
        std::this_thread::sleep_for(1ms);
    }
    // Page 0 was already under way; the rest run in reverse order of asking, and page 4, asked for
    // twice, appears once.
    EXPECT_EQ(script.pages(), (std::vector<std::size_t>{0, 5, 4, 3}));
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[1].key.page, 5u);
    EXPECT_FALSE(renderer.in_flight({4, Surface::Page, 100}));
    // One redraw for each of the four delivered pages; the duplicate adds none.
    EXPECT_EQ(*redraws.calls, 4);
}

TEST(PageTextures, UploadsNamedTexturesAndEvictsOutsideTheWindow) {
    auto sink = std::make_shared<text::FakeTextureSink>();
    Script script;
    PageTextures textures(sink, PageRenderer(script.fn(), Counter().redraw()));
    EXPECT_EQ(textures.get(Surface::Thumbnail, 0), nullptr);
    textures.request_visible(Surface::Page, 0, 30, 1);
    textures.request_visible(Surface::Thumbnail, 0, 30, 0.5f);
    // 30 pages plus 30 thumbnails: the two surfaces hold separate textures for the same page
    // number.
    ASSERT_TRUE(pump(textures, [&] { return sink->live() == 60; }));
    const text::Texture* thumb = textures.get(Surface::Thumbnail, 3);
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(sink->find(thumb->id())->name, "pdf-Thumbnail-3");

    textures.request_visible(Surface::Page, 10, 13, 1);
    textures.request_visible(Surface::Thumbnail, 10, 13, 0.5f);
    for (std::size_t page = 0; page < 30; ++page) {
        SCOPED_TRACE(page);
        // The visible range 10 to 13 excludes its end and keeps two pages on either side, so pages
        // 8 to 14 survive.
        EXPECT_EQ(textures.get(Surface::Page, page) != nullptr, page >= 8 && page < 15);
        // Thumbnails keep a wider margin: the upper bound of 25 is 13 plus 12, and at the lower
        // end nothing is evicted.
        EXPECT_EQ(textures.get(Surface::Thumbnail, page) != nullptr, page < 25);
    }
    // An empty range still evicts and asks for nothing.
    std::size_t asked = script.count();
    textures.request_visible(Surface::Page, 0, 0, 1);
    EXPECT_EQ(textures.get(Surface::Page, 8), nullptr);
    EXPECT_EQ(script.count(), asked);

    textures.clear();
    EXPECT_EQ(textures.get(Surface::Thumbnail, 12), nullptr);
    // Dropped textures stay alive until the frame that may have drawn them is done, so the live
    // count is read only after this call.
    sink->frame_rendered();
    EXPECT_EQ(sink->live(), 0u);
}

TEST(PageTextures, KeepsWhateverZoomArrivesLastAndAsksAgain) {
    auto sink = std::make_shared<text::FakeTextureSink>();
    Script script;
    script.hold = true;
    PageTextures textures(sink, PageRenderer(script.fn(), Counter().redraw()));
    textures.request_visible(Surface::Page, 1, 2, 1);
    script.wait_holding();
    // Zoom 1 then zoom 2 for page 0 in one batch: zoom 2 renders first, so zoom 1 lands last.
    textures.request_visible(Surface::Page, 0, 1, 1);
    textures.request_visible(Surface::Page, 0, 1, 2);
    script.release();
    ASSERT_TRUE(pump(textures, [&] { return script.count() == 3 && textures.get(Surface::Page, 0) != nullptr; }));
    // The count rises when a render starts, and the zoom 2 image alone already satisfies the wait
    // above. The pause and the second receive let the zoom 1 image land too.
    std::this_thread::sleep_for(20ms);
    textures.receive();
    EXPECT_EQ(script.pages(), (std::vector<std::size_t>{1, 0, 0}));
    {
        // The block ends the lock before script.count() is called again; the mutex is not
        // recursive, so holding it longer would deadlock.
        std::lock_guard lock(script.mutex);
        EXPECT_EQ(script.seen[1].key.zoom_pct, 200u);
        EXPECT_EQ(script.seen[2].key.zoom_pct, 100u);
    }
    sink->frame_rendered();
    EXPECT_EQ(sink->live(), 2u);  // page 1, and page 0 at zoom 1 (the zoom 2 copy was replaced)
    // Both pages now hold zoom 1, so both are asked for again, which takes the count from 3 to 5.
    textures.request_visible(Surface::Page, 0, 2, 2);
    ASSERT_TRUE(pump(textures, [&] { return script.count() == 5; }));
    // Once both pages hold zoom 2, asking again renders nothing.
    std::this_thread::sleep_for(20ms);
    textures.receive();
    textures.request_visible(Surface::Page, 0, 2, 2);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(script.count(), 5u);
}

TEST(PageTextures, FailedPagesBackOffUntilTheZoomChanges) {
    auto sink = std::make_shared<text::FakeTextureSink>();
    Script script;
    script.fails = [](const Request& r) { return r.key.page == 1; };
    // A clock moved by hand, shared with the function passed to the view, so the waiting times can
    // be tested to the millisecond without sleeping through them.
    auto clock = std::make_shared<PageTextures::Clock::time_point>(PageTextures::Clock::time_point{} + 1h);
    PageTextures textures(sink, PageRenderer(script.fn(), Counter().redraw()), [clock] { return *clock; });

    // Returns how many renders started during one round of asking for pages 0 and 1, where page 1
    // fails.
    auto ask_and_settle = [&](float zoom) {
        std::size_t before = script.count();
        textures.request_visible(Surface::Page, 0, 2, zoom);
        // Wait until every request sent has come back.
        pump(textures, [&] { return script.count() >= before; });
        std::this_thread::sleep_for(20ms);
        textures.receive();
        return script.count() - before;
    };
    // Both pages are new. In later rounds at this zoom page 0 already has its texture, so only a
    // retry of page 1 can add to the count.
    EXPECT_EQ(ask_and_settle(1), 2u);
    EXPECT_EQ(textures.get(Surface::Page, 1), nullptr);
    EXPECT_EQ(ask_and_settle(1), 0u);  // within the first second
    *clock += 999ms;
    EXPECT_EQ(ask_and_settle(1), 0u);
    *clock += 1ms;
    // Exactly 1000 ms after the failure the wait is over, so the limit itself counts as elapsed.
    EXPECT_EQ(ask_and_settle(1), 1u);  // failed again: now two seconds
    *clock += 1500ms;
    EXPECT_EQ(ask_and_settle(1), 0u);
    // Page 0 needs the new zoom as well, hence two. Page 1 is asked although only 1.5 of its 2
    // seconds have passed.
    EXPECT_EQ(ask_and_settle(1.25f), 2u);  // a new zoom is asked at once

    EXPECT_EQ(PageTextures::backoff(1), 1s);
    EXPECT_EQ(PageTextures::backoff(5), 16s);
    // The wait doubles from one second, so the sixth would be 32 and is capped at 30. The cap must
    // also hold for large counts such as 60.
    EXPECT_EQ(PageTextures::backoff(6), 30s);
    EXPECT_EQ(PageTextures::backoff(60), 30s);
}

TEST(PageTextures, RequestsCarryTheSinksSideLimit) {
    auto sink = std::make_shared<text::FakeTextureSink>(640);
    Script script;
    PageTextures textures(sink, PageRenderer(script.fn(), Counter().redraw()));
    textures.request_visible(Surface::Page, 0, 1, 5);
    ASSERT_TRUE(pump(textures, [&] { return script.count() == 1; }));
    std::lock_guard lock(script.mutex);
    EXPECT_EQ(script.seen[0].max_side, 640u);
    // The limit travels beside the zoom and does not lower it: zoom 5 stays 500 percent in the
    // key.
    EXPECT_EQ(script.seen[0].key.zoom_pct, 500u);
}

TEST(PageTextures, DroppedWhileRenderingDeliversNothingAndEndsTheThread) {
    Script script;
    script.hold = true;
    Counter redraws;
    auto alive = std::make_shared<int>(0);
    std::weak_ptr<int> watch = alive;
    {
        // The token is moved in, so after this only the render function keeps it alive. The view
        // is destroyed while page 0's batch is still held at the gate, so its destructor must not
        // wait for the render to finish.
        PageTextures textures(std::make_shared<text::FakeTextureSink>(),
                              PageRenderer(script.fn(std::move(alive)), redraws.redraw()));
        textures.request_visible(Surface::Page, 0, 3, 1);
        script.wait_holding();
    }
    script.release();
    for (int i = 0; i < 5000 && !watch.expired(); ++i) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(watch.expired());
    // Of the three pages asked for, only the one already at the gate was started; the queued ones
    // are discarded with the view.
    EXPECT_EQ(script.count(), 1u);
    EXPECT_EQ(*redraws.calls, 0);
}

// A render that draws until it is told to stop, as a slow page does; records why it ended.
// Its counters outlive the test for the same reason as the script's state.
struct Endless {
    struct Counts {
        std::atomic<int> started{0};
        std::atomic<int> stopped{0};
    };
    std::shared_ptr<Counts> counts = std::make_shared<Counts>();
    std::atomic<int>& started = counts->started;
    std::atomic<int>& stopped = counts->stopped;

    RenderFn fn() {
        return [c = counts](const Request&, const Stop& stop) -> Outcome {
            ++c->started;
            // A bound for the case where no stop comes: the render then returns an image without
            // counting as stopped, so the test fails and the thread does not spin forever.
            const auto give_up = std::chrono::steady_clock::now() + 10s;
            while (!stop()) {
                if (std::chrono::steady_clock::now() > give_up) return Outcome{small_image()};
                std::this_thread::sleep_for(1ms);
            }
            ++c->stopped;
            // The second field marks the outcome as stopped, which tells it apart from a page that
            // failed to render.
            return Outcome{std::nullopt, true};
        };
    }
};

TEST(PageTextures, ADroppedViewStopsTheRenderUnderWay) {
    Endless endless;
    auto textures = std::make_optional<PageTextures>(std::make_shared<text::FakeTextureSink>(),
                                                     PageRenderer(endless.fn(), Counter().redraw()));
    textures->request_visible(Surface::Page, 0, 1, 1);
    // The render must be under way before the view is replaced, or there would be nothing to stop.
    for (int i = 0; i < 5000 && endless.started == 0; ++i) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(endless.started, 1);
    // Another document's view takes its place, as the viewer does on opening.
    textures.emplace(std::make_shared<text::FakeTextureSink>(), PageRenderer(endless.fn(), Counter().redraw()));
    // Waits about a second, well short of the ten after which the render gives up by itself, so
    // only a real stop can satisfy the check.
    for (int i = 0; i < 1000 && endless.stopped == 0; ++i) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(endless.stopped, 1);
}

TEST(PageTextures, APageScrolledAwayStopsAndIsAskedAgainWhenBack) {
    Endless endless;
    auto sink = std::make_shared<text::FakeTextureSink>();
    PageTextures textures(sink, PageRenderer(endless.fn(), Counter().redraw()));
    textures.request_visible(Surface::Page, 0, 1, 1);
    for (int i = 0; i < 5000 && endless.started == 0; ++i) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(endless.started, 1);
    // Thumbnails of other pages leave the main strip's render alone.
    textures.request_visible(Surface::Thumbnail, 40, 45, 0.25f);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(endless.stopped, 0);
    // Within the two pages kept around the view it goes on; past them it stops.
    textures.request_visible(Surface::Page, 2, 3, 1);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(endless.stopped, 0);
    textures.request_visible(Surface::Page, 40, 41, 1);
    for (int i = 0; i < 1000 && endless.stopped == 0; ++i) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(endless.stopped, 1);
    // A stopped page is no failure: back in view, it is asked for again at once.
    ASSERT_TRUE(pump(textures, [&] {
        // Asked on each pass, after receive, so the request is repeated whenever the stopped
        // result comes in. Moving back to page 0 also puts page 40 outside the window.
        textures.request_visible(Surface::Page, 0, 1, 1);
        return endless.started >= 3;  // page 40, then page 0 again
    }));
}

TEST(PageTextures, ImagesLeftOutAreToldOnce) {
    auto rendered = std::make_shared<std::atomic<int>>(0);
    PageTextures textures(std::make_shared<text::FakeTextureSink>(),
                          PageRenderer(RenderFn([rendered](const Request& request, const Stop&) {
                                           ++*rendered;
                                           // The third field is the number of images left out: two
                                           // on page 1 and none elsewhere, so the first request
                                           // for page 0 alone must raise no notice.
                                           return Outcome{small_image(), false, request.key.page == 1 ? 2u : 0u};
                                       }),
                                       Counter().redraw()));
    textures.request_visible(Surface::Page, 0, 1, 1);
    ASSERT_TRUE(pump(textures, [&] { return textures.get(Surface::Page, 0) != nullptr; }));
    EXPECT_FALSE(textures.take_omitted_images_notice());
    textures.request_visible(Surface::Page, 0, 3, 1);
    ASSERT_TRUE(pump(textures, [&] { return textures.get(Surface::Page, 2) != nullptr; }));
    EXPECT_TRUE(textures.get(Surface::Page, 1));
    // Taking the notice also clears it, so the second call returns false.
    EXPECT_TRUE(textures.take_omitted_images_notice());
    EXPECT_FALSE(textures.take_omitted_images_notice());
}

// Real textures: the live count follows uploads, evictions and clear once the
// frame that last drew them has been rendered.
TEST(PageTextures, OpenGlTexturesAreFreedByEvictionAndClear) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server";
    ASSERT_TRUE(glfwInit());
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow* win = glfwCreateWindow(64, 64, "pages", nullptr, nullptr);
    if (!win) {
        // GTEST_SKIP returns from the test, so GLFW has to be shut down first.
        glfwTerminate();
        GTEST_SKIP() << "no OpenGL context";
    }
    glfwMakeContextCurrent(win);
    {
        // The inner block destroys the view and the sink while the context is still current,
        // because deleting OpenGL textures needs one.
        auto sink = std::make_shared<text::GlTextureSink>();
        Script script;
        PageTextures textures(sink, PageRenderer(script.fn(), Counter().redraw()));
        textures.request_visible(Surface::Page, 0, 10, 1);
        ASSERT_TRUE(pump(textures, [&] { return sink->live() == 10; }));
        textures.request_visible(Surface::Page, 5, 6, 1);  // keeps pages 3 to 7
        EXPECT_EQ(sink->live(), 10u);                       // freed after the frame is rendered
        sink->frame_rendered();
        EXPECT_EQ(sink->live(), 5u);
        textures.clear();
        sink->frame_rendered();
        EXPECT_EQ(sink->live(), 0u);
    }
    glfwDestroyWindow(win);
    glfwTerminate();
}

TEST(Render, ImagesScaleByThreeQuartersOfTheZoom) {
    auto dir = std::filesystem::path(::testing::TempDir()) / "viewer_render_image";
    std::filesystem::create_directories(dir);
    std::vector<std::uint8_t> rgba(1000 * 800 * 4, 200);
    auto png = kavrin_core::picture::encode_png(1000, 800, rgba);
    ASSERT_TRUE(png);
    // The temporary stream is closed at the end of its statement, so the file is fully written
    // before its path is handed back.
    auto write = [&](const char* name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return dir / name;
    };
    auto path = write("page.png", *png);
    kit::Kit kit;
    std::optional<pdf::PdfEngine> engine;
    PageSource source{ImageSource{path}};
    struct Case { float zoom; std::uint32_t max_side, w, h; };
    // At zoom 2 the scale is 1.5, so 1000 by 800 becomes 1500 by 1200, and a side limit of 0 means
    // no limit. With a limit of 600 both sides shrink by 0.4 to 600 by 480, which keeps the
    // proportions. At zoom 0.0001 the result would be under a pixel, and each side is held at 1.
    for (Case c : std::initializer_list<Case>{{2, 0, 1500, 1200}, {0.0001f, 0, 1, 1}, {2, 600, 600, 480}}) {
        SCOPED_TRACE(c.zoom);
        auto image = render(kit, engine, source, Request{{0, Surface::Page, zoom_pct(c.zoom)}, c.zoom, c.max_side});
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, c.w);
        EXPECT_EQ(image->height, c.h);
        EXPECT_EQ(image->pixels.size(), std::size_t{c.w} * c.h * 4);
    }
    // The extension picks the decoder: a PNG named .txt, or garbage named .png, gives nothing.
    EXPECT_FALSE(render(kit, engine, PageSource{ImageSource{write("page.txt", *png)}}, Request{{}, 1, 0}));
    EXPECT_FALSE(render(kit, engine, PageSource{ImageSource{write("bad.png", "not a picture")}}, Request{{}, 1, 0}));
    EXPECT_FALSE(render(kit, engine, PageSource{ImageSource{dir / "missing.png"}}, Request{{}, 1, 0}));
    // The fallback would show up if no value came back, so an image source must answer with a text
    // result of its own.
    EXPECT_EQ(PageSource{ImageSource{path}}.page_text(kit, 0).value_or("x"), "");
}

}  // namespace
}  // namespace kavrin_desktop::viewer::renderer
