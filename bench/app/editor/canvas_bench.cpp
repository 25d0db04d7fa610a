// The rich editor's whole frame (body, tables, footnotes, bands) without a
// window over the fake font and fake texture sink, at 10, 100 and 1,000 pages,
// with tables and of prose only;
// opening a 300-page DOCX (read and first frame) beside LibreOffice making a
// PDF of it, for scale.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <memory>

#include <GLFW/glfw3.h>
#include <imgui.h>

#include "bench/app/editor/editor_rig.h"
#include "app/context.h"
#include "app/editor/rich.h"
#include "app/text/context.h"
#include "core/document/io/io.h"
#include "core/secrets/memory_store.h"
#include "tests/app/text/headless_gui.h"
#include "tests/support/process.h"
#include "tests/support/soffice.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace kavrin_desktop;
namespace doc = kavrin_core::document;

// About one page: prose, a 3 x 3 table, a footnote reference, a page break;
// of prose only, eight paragraphs a page without breaks.
doc::Document pages(int count, bool tables = true) {
    doc::Document d;
    const std::string prose =
        "Hujjat matni sahifada joylashadi va har bir kadrda qayta chiziladi, jadval kataklari ham alohida hikoya.";
    if (!tables) {
        // 100 pages give 800 paragraphs. This branch returns early, so the prose document has no
        // notes and no header.
        for (int i = 0; i < count * 8; ++i) d.blocks.emplace_back(doc::Paragraph::plain(prose + " " + prose));
        return d;
    }
    // Each page adds nine blocks: six paragraphs, the table, the note reference and the break. 100
    // pages make 900 blocks and 100 notes.
    for (int p = 0; p < count; ++p) {
        for (int i = 0; i < 6; ++i) d.blocks.emplace_back(doc::Paragraph::plain(prose + " " + prose));
        doc::Table t = doc::Table::grid(3, 3);
        for (auto& row : t.rows)
            for (auto& cell : row.cells) cell.paragraphs = {doc::Paragraph::plain("katak")};
        d.blocks.emplace_back(std::move(t));
        doc::Paragraph ref = doc::Paragraph::plain("Izoh");
        // The size is read before the note is added, so it is the index that note is about to get:
        // 0 on the first page. Adding the note first would make the reference point one past it.
        ref.runs.push_back(doc::Run::note_run(d.notes.size()));
        d.notes.push_back(doc::Note{{doc::Paragraph::plain("Izoh matni")}, std::nullopt});
        d.blocks.emplace_back(std::move(ref));
        d.blocks.emplace_back(doc::PageBreak{});
    }
    d.section.header_footer.header = {doc::Paragraph::plain("Sarlavha")};
    return d;
}

using Rig = kavrin_bench::EditorRig;

// Processor time used by all threads of this process, in seconds. Time spent asleep or taken by
// other programs is left out.
double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void frames(benchmark::State& state, bool tables) {
    Rig rig;
    editor::rich::RichEditor e(pages(static_cast<int>(state.range(0)), tables), 7);
    // Three untimed frames come first, so the loop measures a document that is already laid out
    // and does not change.
    for (int i = 0; i < 3; ++i) rig.frame(e);
    for (auto _ : state) {
        const double start = cpu_seconds();
        rig.frame(e);
        state.SetIterationTime(cpu_seconds() - start);
    }
    state.counters["pages"] = static_cast<double>(e.page_count());
}

void BM_RichFrame(benchmark::State& state) { frames(state, true); }
BENCHMARK(BM_RichFrame)->Arg(10)->Arg(100)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RichFrameProse(benchmark::State& state) { frames(state, false); }
BENCHMARK(BM_RichFrameProse)->Arg(10)->Arg(100)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond);

// A letter typed into the body's first story, the caret near its start or
// in its middle: one whole frame a keystroke, prose only or with tables.
void keystrokes(benchmark::State& state, bool tables) {
    Rig rig;
    const int count = static_cast<int>(state.range(0));
    editor::rich::RichEditor e(pages(count, tables), 7);
    // A prose paragraph is two 104-character sentences and a space, 209 in all, or about 210 with
    // its break. Eight a page make half the text count * 4 * 210: at 1,000 pages the caret goes to
    // 840,000 of some 1,680,000. With tables the offset is an eighth of that.
    const std::size_t at = state.range(1) == 0 ? 2'000 : static_cast<std::size_t>(count) * 4 * 210 / (tables ? 8 : 1);
    // Both ends are equal, so this places a caret and selects nothing. It is requested ahead of
    // the untimed frames, which keeps the jump out of the measurements.
    e.select_request = editor::rich::StorySelection{editor::rich::StoryId::Flow{0}, at, at};
    for (int i = 0; i < 3; ++i) rig.frame(e);
    // Letters, or words: a space ends a typing run and starts an undo step;
    // or letters each taken back by Backspace.
    const std::string typed = state.range(2) == 0 ? "a" : "soz ";
    std::size_t next = 0, pressed = 0;
    for (auto _ : state) {
        // In mode 2 the odd turns press Backspace and only the even ones advance `next`: s,
        // Backspace, o, Backspace. The text therefore stays the same length over each pair, while
        // in the other modes it grows by one character an iteration.
        if (state.range(2) == 2 && pressed++ % 2 == 1) {
            rig.ctx.input().key(GLFW_KEY_BACKSPACE, true, false, {});
            rig.ctx.input().key(GLFW_KEY_BACKSPACE, false, false, {});
        } else {
            rig.ctx.input().text(std::string(1, typed[next++ % typed.size()]));
        }
        // The input is queued before the clock is read, so the time covers only the frame that
        // handles it.
        const double start = cpu_seconds();
        rig.frame(e);
        state.SetIterationTime(cpu_seconds() - start);
    }
    state.counters["pages"] = static_cast<double>(e.page_count());
    state.counters["chars"] = static_cast<double>(e.story_text(editor::rich::StoryId{editor::rich::StoryId::Flow{0}}).size());
    // Indexed by the third argument, which must stay within 0 to 2; a new kind of typing needs its
    // entry here.
    static const char* const kinds[] = {", letters", ", words", ", letters and Backspace"};
    state.SetLabel(std::string(state.range(1) == 0 ? "caret near the start" : "caret in the middle") +
                   kinds[state.range(2)]);
}

void BM_RichKeystrokeProse(benchmark::State& state) { keystrokes(state, false); }
// The arguments are the pages, the caret (0 near the start, otherwise the middle) and the kind of
// typing.
BENCHMARK(BM_RichKeystrokeProse)
    ->Args({100, 0, 0})
    ->Args({1000, 0, 0})
    ->Args({1000, 1, 0})
    ->Args({1000, 1, 1})
    ->Args({1000, 1, 2})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_RichKeystroke(benchmark::State& state) { keystrokes(state, true); }
BENCHMARK(BM_RichKeystroke)->Args({100, 0, 0})->Args({1000, 0, 0})->UseManualTime()->Unit(benchmark::kMillisecond);

// `dir` must stay declared before `path`, whose initialiser uses it. The result of the save is
// dropped, so a failed one shows up only when the file is read.
struct Docx {
    kavrin_test::TempDir dir;
    std::filesystem::path path = dir.path() / "long.docx";
    Docx() { (void)doc::save(pages(300), path, doc::DocFormat::Docx); }
};

// Made on the first call and kept until the program exits, so both DOCX benchmarks work on the
// same file.
Docx& docx() {
    static Docx d;
    return d;
}

void BM_Open300PageDocx(benchmark::State& state) {
    Rig rig;
    for (auto _ : state) {
        auto read = doc::read_path(docx().path, doc::DocFormat::Docx);
        if (!read) {
            state.SkipWithError("read failed");
            return;
        }
        // A new editor each time, so that the frame is always the first one for its document.
        editor::rich::RichEditor e(std::move(*read), 7);
        rig.frame(e);
    }
}
BENCHMARK(BM_Open300PageDocx)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LibreOfficePdf300PageDocx(benchmark::State& state) {
    if (!kavrin_test::on_path("soffice")) {
        state.SkipWithError("soffice is not installed");
        return;
    }
    for (auto _ : state) {
        kavrin_test::TempDir out;
        // Wall-clock time here, since the conversion runs in another process, whose work
        // `cpu_seconds` would not count.
        const auto start = std::chrono::steady_clock::now();
        auto pdf = kavrin_test::soffice_convert(docx().path, "pdf", out.path(), out.path() / "profile");
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!pdf) state.SkipWithError(pdf.error().c_str());
    }
}
BENCHMARK(BM_LibreOfficePdf300PageDocx)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
