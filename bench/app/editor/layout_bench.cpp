/*
 * Times how long paragraphs take to be laid out into pages, and how long it takes to find the
 * pages in view. The layout runs build their text with story(), then call warm_fonts() on the same
 * context before timing, since a late font change would fall inside the measured passes. They
 * differ in what the galley cache holds when a pass starts: nothing, the whole text, or all but
 * one edited paragraph. The page lookup needs neither text nor context.
 */
#include <benchmark/benchmark.h>

#include "app/editor/layout.h"

namespace {

using namespace kavrin_desktop;
using kavrin_core::document::Paragraph;

// About 40 rows of 80 characters a page: 8 paragraphs of 400 characters.
std::vector<Paragraph> story(int pages) {
    std::vector<Paragraph> ps;
    const std::string sentence = "Bugun havo juda yaxshi, biz bogʻga boramiz va u yerda dam olamiz. ";
    for (int i = 0; i < pages * 8; ++i) {
        // The sentence is 67 bytes, so six copies end the loop at 402 bytes.
        std::string text;
        while (text.size() < 400) text += sentence;
        ps.push_back(Paragraph::plain(std::move(text)));
    }
    return ps;
}

editor::layout::Pager pager() {
    editor::page::PageGrid grid;
    return editor::layout::Pager::start(grid);
}

void warm_fonts(text::Context& ctx) {
    // The registry's two-frame hand-over, so the measured frames use the document face.
    for (int i = 0; i < 3; ++i) {
        ctx.begin_frame();
        editor::fonts::install_pending(ctx);
        (void)editor::layout::layout_flow(ctx, story(1), 600.0f, {}, pager());
    }
}

void BM_LayoutFlowCold300Pages(benchmark::State& state) {
    const auto ps = story(300);
    text::Context ctx;
    warm_fonts(ctx);
    for (auto _ : state) {
        // Emptying the cache in each pass makes all 2,400 paragraphs be laid out anew.
        ctx.galleys().clear();
        auto out = editor::layout::layout_flow(ctx, ps, 600.0f, {}, pager());
        benchmark::DoNotOptimize(out.galley);
    }
    state.counters["pages"] = 300;
}
BENCHMARK(BM_LayoutFlowCold300Pages)->Unit(benchmark::kMillisecond);

void BM_LayoutFlowWarm300Pages(benchmark::State& state) {
    const auto ps = story(300);
    text::Context ctx;
    warm_fonts(ctx);
    (void)editor::layout::layout_flow(ctx, ps, 600.0f, {}, pager());
    for (auto _ : state) {
        ctx.begin_frame();
        auto out = editor::layout::layout_flow(ctx, ps, 600.0f, {}, pager());
        benchmark::DoNotOptimize(out.galley);
    }
}
BENCHMARK(BM_LayoutFlowWarm300Pages)->Unit(benchmark::kMillisecond);

// One typed character in a 100-page story: one paragraph laid out anew, the rest from the cache.
void BM_RelayoutAfterOneChar100Pages(benchmark::State& state) {
    auto ps = story(100);
    text::Context ctx;
    warm_fonts(ctx);
    (void)editor::layout::layout_flow(ctx, ps, 600.0f, {}, pager());
    std::size_t at = 5;
    for (auto _ : state) {
        ctx.begin_frame();
        // Paragraph 400 is the middle of 800. The offset wraps below 300, so it stays inside a
        // text that starts at 402 bytes and only grows.
        ps[400].runs[0].text.insert(at++ % 300, 1, 'x');
        auto out = editor::layout::layout_flow(ctx, ps, 600.0f, {}, pager());
        benchmark::DoNotOptimize(out.galley);
    }
}
BENCHMARK(BM_RelayoutAfterOneChar100Pages)->Unit(benchmark::kMillisecond);

void BM_VisiblePages10000(benchmark::State& state) {
    editor::page::PageGrid grid;
    grid.columns = 2;
    // The negative y puts the grid's start far above the 900-high view, so the lookup runs deep
    // into the pages, not at the first ones.
    const ImVec2 origin(0.0f, -500000.0f);
    for (auto _ : state) {
        auto pages = editor::page::visible_pages(grid, origin, ImRect(0, 0, 1600, 900), 10000);
        benchmark::DoNotOptimize(pages);
    }
}
BENCHMARK(BM_VisiblePages10000);

}  // namespace

BENCHMARK_MAIN();
