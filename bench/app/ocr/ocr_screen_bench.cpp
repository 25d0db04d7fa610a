/*
 * Times the OCR screen's check of page text layers against the chosen languages, and the drawing
 * of whole frames with a long document open. The check runs over the same generated pages with and
 * without a cache, so the two results compare directly. The frame benchmark fills a screen by
 * hand, hands it to a headless app and scrolls it to the middle before timing starts.
 */
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "app/screens/ocr/screen.h"
#include "tests/app/shell/headless.h"

namespace {

namespace so = kavrin_desktop::screens::ocr;

// 1,000 page layers of about 1,500 letters of Latin text each.
std::vector<std::optional<std::string>> layers() {
    std::vector<std::optional<std::string>> out;
    for (int i = 0; i < 1000; ++i) {
        // Whole sentences are added until the page reaches 1,500 characters: page 0 takes 35 of 44
        // characters, 1,540 in all.
        std::string page;
        while (page.size() < 1500) page += fmt::format("Page {} holds a line of plain English words. ", i);
        out.emplace_back(std::move(page));
    }
    return out;
}

void BM_MismatchedLayersUncached(benchmark::State& state) {
    const auto pages = layers();
    // Both languages are written in Cyrillic, while the layers are Latin.
    const std::vector<std::string> languages{"uzb_cyrl", "rus"};
    for (auto _ : state) benchmark::DoNotOptimize(so::layer_mismatches(pages, languages));
}
BENCHMARK(BM_MismatchedLayersUncached)->Unit(benchmark::kMillisecond);

void BM_MismatchedLayersCached(benchmark::State& state) {
    const auto pages = layers();
    const std::vector<std::string> languages{"uzb_cyrl", "rus"};
    so::MismatchCache cache;
    // Filled before the loop, so the timed calls repeat a request the cache has already seen.
    cache.get(pages, languages);
    for (auto _ : state) benchmark::DoNotOptimize(cache.get(pages, languages));
}
BENCHMARK(BM_MismatchedLayersCached)->Unit(benchmark::kMicrosecond);

// One frame of a 1,000-page document scrolled to page 500, with the page preview
// beside it (argument 1) or without (0): only the blocks and pages near the view
// are laid out.
void BM_FrameOfAThousandPages(benchmark::State& state) {
    kavrin_test::Headless h;
    auto screen = std::make_unique<so::OcrScreen>();
    // Ownership moves to the app below; this pointer still reaches the screen while `h` lives.
    auto* raw = screen.get();
    raw->opened = so::Opened{kavrin_core::ocr::OcrInput{kavrin_core::pdf::PdfDocument{}},
                             std::vector<std::pair<float, float>>(1000, {612, 792}),
                             std::vector<std::optional<std::string>>(1000)};
    raw->show_preview = state.range(0) != 0;
    raw->document = kavrin_desktop::ocr_document::OcrDocument(1000);
    for (std::size_t i = 0; i < 1000; ++i)
        raw->document.receive_text_layer(i, fmt::format("Page {}\nA line of recognised text on the page.", i));
    h.app->adopt_screen(kavrin_desktop::route::Route::Ocr, std::move(screen));
    h.ctx().navigate(kavrin_desktop::route::Route::Ocr, {});
    // The pane must have been drawn before it can be found by name and has a scroll range.
    for (int i = 0; i < 3; ++i) h.frame();
    ImGuiWindow* body = nullptr;
    for (ImGuiWindow* w : GImGui->Windows)
        // The pane itself: its name's last part, not a window inside it.
        if (std::string_view name(w->Name); name.substr(name.rfind('/') + 1).starts_with("ocr-text-pane_")) body = w;
    if (body) ImGui::SetScrollY(body, body->ScrollMax.y / 2);
    raw->preview_scroll_to = 500;
    // The scroll request takes effect when the pane is next begun, so one untimed frame applies
    // it.
    h.frame();
    for (auto _ : state) h.frame();
    // -1 tells that the pane was not found and the text stayed unscrolled.
    state.counters["scroll_y"] = body ? body->Scroll.y : -1;
    state.counters["preview_page"] = static_cast<double>(raw->preview_page);
}
BENCHMARK(BM_FrameOfAThousandPages)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
