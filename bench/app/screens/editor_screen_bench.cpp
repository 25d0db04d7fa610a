// The editor screen on a 300-page DOCX: Save (the document copied on the UI
// thread, then written by the save job's work) beside pandoc rewriting the same
// file as DOCX, reported as "vs_pandoc" (the target is 0.25 or less); and one
// whole headless frame of the program with the document open in the editor.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>

#include <GLFW/glfw3.h>

#include "app/route.h"
#include "app/screens/editor/screen.h"
#include "app/text/context.h"
#include "core/document/io/io.h"
#include "tests/app/shell/headless.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace doc = kavrin_core::document;
namespace ed = kavrin_desktop::screens::editor;
using Clock = std::chrono::steady_clock;

// 300 pages: on each a heading, eight paragraphs of prose with a bold and an
// italic run, and a page break.
doc::Document report(int page_count) {
    const std::string prose =
        "Yillik hisobotda korxonaning moliyaviy natijalari, ishlab chiqarish hajmi va rejalashtirilgan "
        "loyihalar batafsil bayon qilinadi; har bir bo'lim jadval va izohlar bilan to'ldiriladi.";
    doc::Document d;
    for (int p = 0; p < page_count; ++p) {
        d.blocks.emplace_back(doc::Paragraph::plain(std::to_string(p + 1) + "-bo'lim"));
        for (int i = 0; i < 8; ++i) {
            doc::Paragraph para = doc::Paragraph::plain(prose + " ");
            doc::RunStyle bold;
            bold.bold = true;
            para.runs.push_back(doc::Run::text_run("Muhim xulosa. ", bold));
            doc::RunStyle italic;
            italic.italic = true;
            para.runs.push_back(doc::Run::text_run(prose, italic));
            d.blocks.emplace_back(std::move(para));
        }
        d.blocks.emplace_back(doc::PageBreak{});
    }
    return d;
}

struct Docx {
    kavrin_test::TempDir dir;
    fs::path path = dir.path() / "hisobot.docx";
    Docx() { (void)doc::save(report(300), path, doc::DocFormat::Docx); }
};

Docx& docx() {
    static Docx d;
    return d;
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// pandoc -f docx -t docx over the file: the fastest of three runs, in seconds; 0 without pandoc.
double pandoc_seconds() {
    static const double best = [] {
        if (!kavrin_test::on_path("pandoc")) return 0.0;
        double out = 1e9;
        for (int i = 0; i < 3; ++i) {
            const auto start = Clock::now();
            if (kavrin_test::run({"pandoc", "-f", "docx", "-t", "docx", docx().path.string(), "-o",
                                  (docx().dir.path() / "pandoc.docx").string()}) != 0)
                return 0.0;
            out = std::min(out, seconds_since(start));
        }
        return out;
    }();
    return best;
}

void BM_Save300PageDocx(benchmark::State& state) {
    auto opened = doc::read_path(docx().path, doc::DocFormat::Docx);
    if (!opened) {
        state.SkipWithError("read failed");
        return;
    }
    kavrin_test::TempDir out;
    const kavrin_desktop::kit::Kit kit{kavrin_core::paths::AppPaths::rooted(out.path() / "d", out.path() / "c",
                                                                            out.path() / "k"),
                                       kavrin_core::config::Settings::defaults(), {}};
    const fs::path target = out.path() / "saqlangan.docx";
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const doc::Document copy = *opened;
        auto saved = ed::save_document(copy, target, ed::SaveFormat::Document{doc::DocFormat::Docx}, kit,
                                       kavrin_core::job::JobContext::silent());
        const double took = seconds_since(start);
        state.SetIterationTime(took);
        total += took;
        if (!saved) state.SkipWithError(saved.error().display().c_str());
    }
    const double pandoc = pandoc_seconds();
    state.counters["pandoc_ms"] = pandoc * 1000.0;
    if (pandoc > 0 && state.iterations() > 0)
        state.counters["vs_pandoc"] = total / static_cast<double>(state.iterations()) / pandoc;
}
BENCHMARK(BM_Save300PageDocx)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The whole program's frame (shell, toolbar and ribbon, status bar, pages) with
// the document open in the editor route.
void BM_EditorScreenFrame300Pages(benchmark::State& state) {
    kavrin_test::Headless h;
    h.ctx().navigate(kavrin_desktop::route::Route::Editor, {docx().path});
    auto& screen = dynamic_cast<ed::EditorScreen&>(h.app->screen(kavrin_desktop::route::Route::Editor));
    for (int i = 0; i < 2000 && (screen.open_job || !screen.body.rich()); ++i) {
        h.frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!screen.body.rich()) {
        state.SkipWithError("the document did not open");
        return;
    }
    for (int i = 0; i < 5; ++i) h.frame();
    for (auto _ : state) {
        const double start = cpu_seconds();
        h.frame();
        state.SetIterationTime(cpu_seconds() - start);
    }
    state.counters["pages"] = static_cast<double>(screen.body.rich()->page_count());
}
BENCHMARK(BM_EditorScreenFrame300Pages)->UseManualTime()->Unit(benchmark::kMillisecond);

// One story of about 1,000 pages: eight paragraphs of 400 characters a page, no breaks.
struct LongStory {
    kavrin_test::TempDir dir;
    fs::path path = dir.path() / "hikoya.docx";
    LongStory() {
        doc::Document d;
        const std::string sentence = "Bugun havo juda yaxshi, biz bog'ga boramiz va u yerda dam olamiz. ";
        for (int i = 0; i < 8000; ++i) {
            std::string text;
            while (text.size() < 400) text += sentence;
            d.blocks.emplace_back(doc::Paragraph::plain(std::move(text)));
        }
        (void)doc::save(d, path, doc::DocFormat::Docx);
    }
};

// A letter or a word typed into the middle of the long story: the whole
// program's frame a keystroke (the status bar's counts and the ribbon included).
void BM_EditorScreenKeystroke(benchmark::State& state) {
    static LongStory story;
    kavrin_test::Headless h;
    h.ctx().navigate(kavrin_desktop::route::Route::Editor, {story.path});
    auto& screen = dynamic_cast<ed::EditorScreen&>(h.app->screen(kavrin_desktop::route::Route::Editor));
    for (int i = 0; i < 4000 && (screen.open_job || !screen.body.rich()); ++i) {
        h.frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    auto* rich = screen.body.rich();
    if (!rich) {
        state.SkipWithError("the document did not open");
        return;
    }
    const std::size_t at = 4000 * 400;
    rich->select_request = kavrin_desktop::editor::rich::StorySelection{
        kavrin_desktop::editor::rich::StoryId{kavrin_desktop::editor::rich::StoryId::Flow{0}}, at, at};
    for (int i = 0; i < 5; ++i) h.frame();
    const std::string typed = state.range(0) == 0 ? "a" : "soz ";
    std::size_t next = 0, pressed = 0;
    const std::uint64_t revision = rich->revision;
    auto& input = kavrin_desktop::text::Context::current().input();
    for (auto _ : state) {
        if (state.range(0) == 2 && pressed++ % 2 == 1) {
            // Letters each taken back by Backspace.
            input.key(GLFW_KEY_BACKSPACE, true, false, {});
            input.key(GLFW_KEY_BACKSPACE, false, false, {});
        } else {
            input.text(std::string(1, typed[next++ % typed.size()]));
        }
        const double start = cpu_seconds();
        h.frame();
        state.SetIterationTime(cpu_seconds() - start);
    }
    state.counters["pages"] = static_cast<double>(rich->page_count());
    state.counters["typed"] = static_cast<double>(rich->revision - revision);
    static const char* const kinds[] = {"letters", "words", "letters and Backspace"};
    state.SetLabel(kinds[state.range(0)]);
}
BENCHMARK(BM_EditorScreenKeystroke)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
