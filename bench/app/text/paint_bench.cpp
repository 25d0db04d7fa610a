/*
 * Measures how long ImGui takes to draw a prepared block of text, with no window or renderer
 * behind it. The galley is laid out once before the loop, and each iteration then paints it in a
 * complete ImGui frame.
 */
#include <benchmark/benchmark.h>

#include <imgui.h>

#include "app/text/paint.h"

namespace {

using namespace kavrin_desktop::text;

// 5,000 glyphs in 100 rows, their atlas entries already made: the cost of a frame's text.
void BM_Paint5000Glyphs(benchmark::State& state) {
    ImGuiContext* gui = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1600, 3000);
    io.DeltaTime = 1.0f / 60.0f;
    io.IniFilename = nullptr;
    unsigned char* px = nullptr;
    int w = 0, h = 0;
    // Builds the font atlas, which a renderer backend would otherwise see to before the first
    // NewFrame.
    io.Fonts->GetTexDataAsAlpha8(&px, &w, &h);
    Context& ctx = Context::current();
    LayoutJob job;
    TextFormat f;
    f.size = 15.0f;
    std::string line = "Bugun havo juda yaxshi, biz bogʻga boramiz. Привет!";
    for (int i = 0; i < 100; ++i) job.append(line.substr(0, 50) + "\n", 0.0f, f);
    const auto galley = ctx.layout(job);
    for (auto _ : state) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        // The window fills the whole display, so its clip rectangle does not cut the text to a
        // smaller area.
        ImGui::SetNextWindowSize(io.DisplaySize);
        ImGui::Begin("w");
        paint_galley(ImGui::GetWindowDrawList(), ImVec2(0, 0), *galley, ctx);
        ImGui::End();
        ImGui::Render();
    }
    state.counters["glyphs"] = static_cast<double>(galley->chars);
    ImGui::DestroyContext(gui);
}
BENCHMARK(BM_Paint5000Glyphs)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
