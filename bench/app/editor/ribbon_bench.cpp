// CPU time of one headless frame of the ribbon body, each editor dialog and
// the font family popup over 2,000 names, over the fake font.
#include <benchmark/benchmark.h>

#include <functional>

#include <fmt/format.h>
#include <imgui.h>

#include "app/editor/dialogs.h"
#include "app/editor/ribbon.h"
#include "app/editor/rich.h"
#include "app/i18n.h"
#include "app/text/context.h"
#include "tests/app/text/headless_gui.h"

namespace {

using namespace kavrin_desktop;
using namespace kavrin_desktop::editor;
namespace doc = kavrin_core::document;

// Runs draw inside one borderless window between NewFrame and Render. The position and size calls
// apply to the next Begin, so they must come before it.
void frame(const std::function<void()>& draw) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1400, 900));
    ImGui::Begin("bench", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
    draw();
    ImGui::End();
    ImGui::Render();
}

void BM_RibbonBody(benchmark::State& state) {
    kavrin_test::HeadlessGui gui(ImVec2(1400, 900));
    text::Context::current();
    const i18n::I18n en("en");
    rich::RichEditor editor(doc::Document{}, 1);
    ribbon::Ribbon r;
    // Set once before the first frame; the registered range runs it from 0 to 5, both included.
    r.tab = static_cast<std::uint8_t>(state.range(0));
    auto draw = [&] {
        r.tabs(en, true);
        auto actions = r.body(en, editor, {});
        benchmark::DoNotOptimize(actions);
    };
    // One untimed frame first, so work done only on first showing stays out of the figure.
    frame(draw);
    for (auto _ : state) frame(draw);
}
BENCHMARK(BM_RibbonBody)->DenseRange(0, 5);

void BM_Dialog(benchmark::State& state) {
    kavrin_test::HeadlessGui gui(ImVec2(1400, 900));
    text::Context::current();
    const i18n::I18n en("en");
    dialogs::Dialog dialog{dialogs::WordCount{}};
    // Arguments 0 to 2 replace the word count dialog set above; 3 takes the default branch and
    // keeps it.
    switch (state.range(0)) {
        case 0: dialog = {dialogs::LinkDialog::make(rich::CaretInfo{})}; break;
        case 1: dialog = {dialogs::PageSetupDialog::make(doc::PageSetup{}, false)}; break;
        case 2: dialog = {dialogs::ParagraphDialog::make(doc::ParagraphFormat{})}; break;
        default: break;
    }
    // GetID hashes against the current window's ID stack, so this must run inside frame's Begin
    // and End.
    auto draw = [&] { benchmark::DoNotOptimize(dialog.show(ImGui::GetID("dialog"), en)); };
    frame(draw);
    for (auto _ : state) frame(draw);
}
BENCHMARK(BM_Dialog)->DenseRange(0, 3);

void BM_FamilyPopup(benchmark::State& state) {
    kavrin_test::HeadlessGui gui(ImVec2(1400, 900));
    text::Context::current();
    const i18n::I18n en("en");
    std::vector<std::string> names;
    for (int i = 0; i < 2000; ++i) names.push_back(fmt::format("Family {:04} Sans", i));
    // Ignoring case, "9 s" occurs in names whose number ends in 9, such as "Family 0009 Sans": 200
    // of the 2,000.
    std::string search = state.range(0) ? "9 s" : "";
    auto draw = [&] {
        // A height of 0 lets ImGui fit the window to its content, while the width stays 240.
        ImGui::SetNextWindowSize(ImVec2(240, 0));
        ImGui::Begin("popup");
        ribbon::Bar bar{{}, en, false};
        // Starts false in every frame, so a close request from one frame never carries into the
        // next.
        bool close = false;
        ribbon::family_list(bar, search, false, std::string("Family 0100 Sans"), &names, close);
        ImGui::End();
    };
    frame(draw);
    for (auto _ : state) frame(draw);
}
BENCHMARK(BM_FamilyPopup)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
