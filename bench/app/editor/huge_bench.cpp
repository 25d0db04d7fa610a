// A document at the paragraph limit in the rich editor: 1,999,000 empty
// paragraphs (and smaller counts, for the curve), read from a DOCX and shown,
// then typed into at its start, middle and end, and a frame with nothing to do.
// Peak memory is the process's: run one benchmark alone
// (--benchmark_filter=BM_HugeOpen/1999000) for its figure.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>

#include <GLFW/glfw3.h>
#include <imgui.h>

#include "bench/app/editor/editor_rig.h"
#include "app/context.h"
#include "app/editor/rich.h"
#include "app/text/context.h"
#include "core/document/io/io.h"
#include "core/secrets/memory_store.h"
#include "tests/app/text/headless_gui.h"
#include "tests/support/temp_dir.h"
#include "tests/support/measure.h"
#include "tests/support/streamed_docx.h"

namespace {

using namespace kavrin_desktop;
namespace doc = kavrin_core::document;
using editor::rich::RichEditor;
using editor::rich::StoryId;

using Rig = kavrin_bench::EditorRig;

double seconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double peak_mib() {
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return static_cast<double>(use.ru_maxrss) / 1024.0;
}

// The DOCX the program writes for `count` empty paragraphs, made once per count.
const std::filesystem::path& empty_docx(std::size_t count) {
    static kavrin_test::TempDir dir;
    static std::map<std::size_t, std::filesystem::path> made;
    auto [it, fresh] = made.try_emplace(count, dir.path() / ("empty-" + std::to_string(count) + ".docx"));
    if (fresh) {
        doc::Document d;
        d.blocks.assign(count, doc::Block(doc::Paragraph{}));
        (void)doc::save(d, it->second, doc::DocFormat::Docx);
    }
    return it->second;
}

// The same with a line of text in each paragraph (about 30 characters), as a long list or log reads.
const std::filesystem::path& lines_docx(std::size_t count) {
    static kavrin_test::TempDir dir;
    static std::map<std::size_t, std::filesystem::path> made;
    auto [it, fresh] = made.try_emplace(count, dir.path() / ("lines-" + std::to_string(count) + ".docx"));
    if (fresh) {
        // Made in a child, so the document built for it leaves the peak memory measured here as it was.
        const pid_t child = fork();
        if (child == 0) {
            doc::Document d;
            d.blocks.reserve(count);
            for (std::size_t i = 0; i < count; ++i)
                d.blocks.emplace_back(doc::Paragraph::plain("Satr " + std::to_string(i) + ": bir qator matn."));
            _exit(doc::save(d, it->second, doc::DocFormat::Docx) ? 0 : 1);
        }
        int status = 0;
        if (child > 0) waitpid(child, &status, 0);
    }
    return it->second;
}

std::unique_ptr<RichEditor> open_file(Rig& rig, const std::filesystem::path& file) {
    auto read = doc::read_path(file, doc::DocFormat::Docx);
    if (!read) return nullptr;
    auto e = std::make_unique<RichEditor>(std::move(*read), 7);
    rig.frame(e.get()[0]);
    return e;
}

std::unique_ptr<RichEditor> open(Rig& rig, std::size_t count) {
    auto read = doc::read_path(empty_docx(count), doc::DocFormat::Docx);
    if (!read) return nullptr;
    auto e = std::make_unique<RichEditor>(std::move(*read), 7);
    rig.frame(e.get()[0]);
    return e;
}

// The editor on `count` empty paragraphs, its first frame drawn; null, and the
// benchmark skipped, when the file does not read.
std::unique_ptr<RichEditor> open_or_skip(benchmark::State& state, Rig& rig, std::size_t count) {
    auto e = open(rig, count);
    if (!e) state.SkipWithError("read failed");
    return e;
}

// Reading the file, making the editor and its first frame; the peak memory of it all.
// Puts the caret at `at` in the flow and shows it, then settles the frames.
void caret_at(Rig& rig, RichEditor& e, std::size_t at) {
    e.select_request = editor::rich::StorySelection{StoryId::Flow{0}, at, at};
    e.reveal_request = std::pair{StoryId{StoryId::Flow{0}}, at};
    for (int i = 0; i < 3; ++i) rig.frame(e);
}

// Times one whole frame a keystroke, typing the letters of `typed` in turn.
void time_keys(benchmark::State& state, Rig& rig, RichEditor& e, std::string_view typed) {
    std::size_t next = 0;
    for (auto _ : state) {
        rig.ctx.input().text(std::string(1, typed[next++ % typed.size()]));
        const double start = seconds();
        rig.frame(e);
        state.SetIterationTime(seconds() - start);
    }
}

void BM_HugeOpen(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    (void)empty_docx(count);
    Rig rig;
    for (auto _ : state) {
        const double start = seconds();
        auto e = open_or_skip(state, rig, count);
        state.SetIterationTime(seconds() - start);
        if (!e) return;
        state.counters["pages"] = static_cast<double>(e->page_count());
    }
    state.counters["peak_MiB"] = peak_mib();
}
BENCHMARK(BM_HugeOpen)
    ->Arg(100'000)
    ->Arg(500'000)
    ->Arg(1'999'000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Letters (0) or words (1) typed into the body at its start (0), middle (1) or
// end (2), one whole frame a keystroke; the caret is put there and shown first.
// The undo steps kept at the end are counted: a typed one holds the blocks it changed.
void BM_HugeKeystroke(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    Rig rig;
    auto e = open_or_skip(state, rig, count);
    if (!e) return;
    // Each empty paragraph is one character of the flow: its break.
    const std::size_t at = state.range(1) == 0 ? 0 : state.range(1) == 1 ? count / 2 : count - 1;
    caret_at(rig, *e, at);
    // Letters, or words: each space ends an undo step and the next letter starts one.
    const std::string typed = state.range(2) == 0 ? "a" : "soz ";
    time_keys(state, rig, *e, typed);
    state.counters["peak_MiB"] = peak_mib();
    state.counters["undo_steps"] = static_cast<double>(e->history.undo_stack.size());
    static const char* const where[] = {"start", "middle", "end"};
    state.SetLabel(std::string(where[state.range(1)]) + (state.range(2) == 0 ? ", letters" : ", words"));
}
BENCHMARK(BM_HugeKeystroke)
    ->Args({100'000, 1, 0})
    ->Args({200'000, 1, 0})
    ->Args({500'000, 1, 0})
    ->Args({1'999'000, 0, 0})
    ->Args({1'999'000, 1, 0})
    ->Args({1'999'000, 2, 0})
    ->Args({1'999'000, 1, 1})
    ->Iterations(40)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// One-line paragraphs: opening (peak memory, and per paragraph over the empty
// program's), then letters typed in the middle, one whole frame a key. Run
// each alone for its peak (--benchmark_filter=BM_HugeLines/200000).
void BM_HugeLines(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const std::filesystem::path& file = lines_docx(count);
    Rig rig;
    const double before = peak_mib();
    const double start = seconds();
    auto e = open_file(rig, file);
    const double opened = seconds() - start;
    if (!e) {
        state.SkipWithError("read failed");
        return;
    }
    const std::size_t at = e->story_text(StoryId::Flow{0}).size() / 2;
    caret_at(rig, *e, at);
    time_keys(state, rig, *e, "a");
    const double peak = peak_mib();
    state.counters["open_s"] = opened;
    state.counters["peak_MiB"] = peak;
    state.counters["KiB_per_paragraph"] = (peak - before) * 1024.0 / static_cast<double>(count);
}
BENCHMARK(BM_HugeLines)->Arg(20'000)->Arg(200'000)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// Starts the process's peak resident size again from what it holds now.
void reset_peak() {
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

// One-line paragraphs opened, typed into in the middle, then saved as the editor screen
// saves: the document copied for the save job on this thread, written on another. The
// save's peak over what the program held before it, and open, type and save together over
// the empty program's, per paragraph; the file is read back and its paragraphs counted.
void BM_HugeSave(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const auto format = state.range(1) == 0 ? doc::DocFormat::Docx : doc::DocFormat::Odt;
    const std::filesystem::path& file = lines_docx(count);
    static kavrin_test::TempDir out_dir;
    const std::filesystem::path saved = out_dir.path() / (format == doc::DocFormat::Docx ? "saved.docx" : "saved.odt");
    Rig rig;
    const double empty_kib = static_cast<double>(kavrin_test::status_kib("VmRSS:"));
    auto e = open_file(rig, file);
    if (!e) return state.SkipWithError("read failed");
    caret_at(rig, *e, e->story_text(StoryId::Flow{0}).size() / 2);
    for (char c : std::string_view("yozildi")) {
        rig.ctx.input().text(std::string(1, c));
        rig.frame(*e);
    }
    // As the open job leaves it: what the reader dropped given back.
    ::malloc_trim(0);
    const double open_peak_kib = static_cast<double>(kavrin_test::status_kib("VmHWM:"));
    double save_peak_kib = 0, held_kib = 0, copy_kib = 0, copy_ms = 0, save_s = 0;
    bool written = false;
    for (auto _ : state) {
        ::malloc_trim(0);
        held_kib = static_cast<double>(kavrin_test::status_kib("VmRSS:"));
        reset_peak();
        const double start = seconds();
        doc::Document copy = e->document_to_save();
        copy_ms = (seconds() - start) * 1000.0;
        copy_kib = static_cast<double>(kavrin_test::status_kib("VmRSS:"));
        std::thread job([&, copy = std::move(copy)] { written = doc::save(copy, saved, format).has_value(); });
        job.join();
        save_s = seconds() - start;
        state.SetIterationTime(save_s);
        save_peak_kib = std::max(save_peak_kib, static_cast<double>(kavrin_test::status_kib("VmHWM:")));
    }
    if (!written) return state.SkipWithError("the save failed");
    std::size_t paragraphs = 0;
    if (auto back = doc::read_path(saved, format))
        for (const doc::Block& b : back->blocks) paragraphs += std::holds_alternative<doc::Paragraph>(b) ? 1 : 0;
    const double n = static_cast<double>(count);
    state.counters["held_MiB"] = (held_kib - empty_kib) / 1024.0;
    state.counters["save_over_held_MiB"] = (save_peak_kib - held_kib) / 1024.0;
    state.counters["peak_KiB_per_paragraph"] = (std::max(open_peak_kib, save_peak_kib) - empty_kib) / n;
    state.counters["copy_ms"] = copy_ms;
    state.counters["copy_MiB"] = (copy_kib - held_kib) / 1024.0;
    state.counters["paragraphs_read_back"] = static_cast<double>(paragraphs);
    state.SetLabel(format == doc::DocFormat::Docx ? "DOCX" : "ODT");
}
BENCHMARK(BM_HugeSave)
    ->ArgsProduct({{20'000, 200'000}, {0, 1}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Edits other than a letter inside a line, at the end of the first (0) or the middle (1) of the
// one-line paragraphs, one whole frame each: Enter (0), Backspace at a paragraph's start (1), a
// paste of three lines (2), Bold on a selection inside a line (3), a letter that wraps its line
// onto a new row (4) and Shift+Right growing a selection (5). Enter and Backspace undo each other
// between the timed frames, as a Backspace unwraps the wrapping letter. The blocks the undo steps
// hold are counted: a step should hold the paragraphs it changed, not the document.
void press(Rig& rig, RichEditor& e, int glfw, kavrin_desktop::text::Modifiers mods = {}) {
    rig.ctx.input().key(glfw, true, false, mods);
    rig.ctx.input().key(glfw, false, false, mods);
    rig.frame(e);
}

std::size_t shown_rows(const RichEditor& e) {
    for (const auto& shown : e.frame.shown)
        if (shown.story == StoryId{StoryId::Flow{0}} && shown.galley) return shown.galley->rows.size();
    return 0;
}

void BM_HugeLineEdits(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const int kind = static_cast<int>(state.range(1));
    const bool top = state.range(2) == 0;
    Rig rig;
    auto e = open_file(rig, lines_docx(count));
    if (!e) return state.SkipWithError("read failed");
    // The end of the first paragraph or of the middle one: each line is "Satr N: bir qator matn.".
    // At the top every later paragraph lies below the edit.
    const std::size_t line = top ? 0 : count / 2;
    std::size_t at = 0;
    for (std::size_t b = 0; b <= line; ++b)
        at += std::get<doc::Paragraph>(e->document.blocks[b]).text().size() + (b < line ? 1 : 0);
    caret_at(rig, *e, kind == 3 ? at - 5 : kind == 5 ? at - 20 : at);
    if (kind == 3) {
        e->select_request = editor::rich::StorySelection{StoryId::Flow{0}, at - 10, at - 5};
        rig.frame(*e);
    }
    if (kind == 4) {
        // Lengthen the line's last word up to the wrap: the next letter takes it onto a new row.
        const std::size_t rows = shown_rows(*e);
        for (int i = 0; i < 400 && shown_rows(*e) == rows; ++i) {
            rig.ctx.input().text("m");
            rig.frame(*e);
        }
        if (shown_rows(*e) == rows) return state.SkipWithError("the line never wrapped");
        press(rig, *e, GLFW_KEY_BACKSPACE);
    }
    rig.ctx.input().clipboard().set("bir\nikki\nuch");
    // One edit, its frame timed when asked.
    const auto edit_once = [&](benchmark::State* timed) {
        if (kind == 1) press(rig, *e, GLFW_KEY_ENTER);
        switch (kind) {
            case 0: rig.ctx.input().key(GLFW_KEY_ENTER, true, false, {}); break;
            case 1: rig.ctx.input().key(GLFW_KEY_BACKSPACE, true, false, {}); break;
            case 2: rig.ctx.input().key(GLFW_KEY_V, true, false, kavrin_desktop::text::kCtrl); break;
            case 4: rig.ctx.input().text("m"); break;
            case 5:
                rig.ctx.input().key(GLFW_KEY_RIGHT, true, false, kavrin_desktop::text::kShift);
                rig.ctx.input().key(GLFW_KEY_RIGHT, false, false, kavrin_desktop::text::kShift);
                break;
            default: break;
        }
        const double start = seconds();
        if (kind == 3) e->apply(editor::rich::Command::Bold{});
        rig.frame(*e);
        // The status bar and the toolbar read these every frame.
        (void)e->caret();
        (void)e->stats();
        if (timed) timed->SetIterationTime(seconds() - start);
        if (kind == 0 || kind == 4) press(rig, *e, GLFW_KEY_BACKSPACE);
    };
    // Untimed first: the first bold letters bring in a face, and every paragraph is laid out
    // again under the new fonts.
    for (int i = 0; i < 3; ++i) edit_once(nullptr);
    for (int i = 0; i < 3; ++i) rig.frame(*e);
    const std::size_t steps_before = e->history.undo_stack.size();
    for (auto _ : state) edit_once(&state);
    const auto& undo = e->history.undo_stack;
    std::size_t held = 0;
    for (const auto& s : undo) held += s.blocks.size();
    state.counters["steps"] = static_cast<double>(undo.size() - std::min(undo.size(), steps_before));
    state.counters["blocks_a_step"] = undo.empty() ? 0.0 : static_cast<double>(held) / static_cast<double>(undo.size());
    static const char* const names[] = {"Enter",           "Backspace at a start", "paste of 3 lines", "Bold",
                                        "wrapping letter", "Shift+Right"};
    state.SetLabel(std::string(names[kind]) + (top ? ", top" : ", middle"));
}
BENCHMARK(BM_HugeLineEdits)
    ->ArgsProduct({{20'000, 200'000}, {0, 1, 2, 3, 4, 5}, {0, 1}})
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Enter (0), Backspace at a paragraph's start (1) and a paste of three lines (2) in the
// middle of a long flow of one-line paragraphs, with as many lines again below it
// broken by a 2x2 table every 1,000 lines: what was measured of the tables and laid
// out of the flows below should move along with them, not be made again.
void BM_HugeEditsAboveTables(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const int kind = static_cast<int>(state.range(1));
    Rig rig;
    doc::Document d;
    d.blocks.reserve(count + count / 1'000 + 1);
    for (std::size_t i = 0; i < count; ++i) {
        if (i > count / 2 && i % 1'000 == 0) {
            doc::Table t = doc::Table::grid(2, 2);
            for (auto& row : t.rows)
                for (auto& cell : row.cells) cell.paragraphs = {doc::Paragraph::plain("Katak matni")};
            d.blocks.emplace_back(std::move(t));
        }
        d.blocks.emplace_back(doc::Paragraph::plain("Satr " + std::to_string(i) + ": bir qator matn."));
    }
    auto e = std::make_unique<RichEditor>(std::move(d), 7);
    rig.frame(*e);
    // The end of the paragraph a quarter of the way in: each line is "Satr N: bir qator matn.".
    std::size_t at = 0;
    for (std::size_t b = 0; b <= count / 4; ++b)
        at += std::get<doc::Paragraph>(e->document.blocks[b]).text().size() + (b < count / 4 ? 1 : 0);
    caret_at(rig, *e, at);
    rig.ctx.input().clipboard().set("bir\nikki\nuch");
    const auto edit_once = [&](benchmark::State* timed) {
        if (kind == 1) press(rig, *e, GLFW_KEY_ENTER);
        switch (kind) {
            case 0: rig.ctx.input().key(GLFW_KEY_ENTER, true, false, {}); break;
            case 1: rig.ctx.input().key(GLFW_KEY_BACKSPACE, true, false, {}); break;
            default: rig.ctx.input().key(GLFW_KEY_V, true, false, kavrin_desktop::text::kCtrl); break;
        }
        const double start = seconds();
        rig.frame(*e);
        // The frame after the edit: a body laid out again would show here.
        rig.frame(*e);
        (void)e->caret();
        (void)e->stats();
        if (timed) timed->SetIterationTime(seconds() - start);
        if (kind == 0) press(rig, *e, GLFW_KEY_BACKSPACE);
    };
    for (int i = 0; i < 3; ++i) edit_once(nullptr);
    for (auto _ : state) edit_once(&state);
    static const char* const names[] = {"Enter", "Backspace at a start", "paste of 3 lines"};
    state.SetLabel(names[kind]);
}
BENCHMARK(BM_HugeEditsAboveTables)
    ->ArgsProduct({{20'000, 200'000}, {0, 1, 2}})
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A frame with nothing typed, the caret at the start.
void BM_HugeIdleFrame(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    Rig rig;
    auto e = open_or_skip(state, rig, count);
    if (!e) return;
    e->focus_start();
    for (int i = 0; i < 3; ++i) rig.frame(*e);
    for (auto _ : state) {
        const double start = seconds();
        rig.frame(*e);
        state.SetIterationTime(seconds() - start);
    }
}
BENCHMARK(BM_HugeIdleFrame)->Arg(500'000)->Arg(1'999'000)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same over one-line paragraphs, the caret in the middle: what every frame costs
// while nothing is typed (the program draws one for every blink and pointer move).
void BM_HugeLinesIdleFrame(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    Rig rig;
    auto e = open_file(rig, lines_docx(count));
    if (!e) return state.SkipWithError("read failed");
    caret_at(rig, *e, e->story_text(StoryId::Flow{0}).size() / 2);
    for (auto _ : state) {
        const double start = seconds();
        rig.frame(*e);
        state.SetIterationTime(seconds() - start);
    }
}
BENCHMARK(BM_HugeLinesIdleFrame)->Arg(20'000)->Arg(200'000)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);


// One paragraph of `count` characters (0) or of `count` one-letter runs, bold and not in
// turn (1), read from the DOCX the program writes, then typed into at its middle: what a
// keystroke costs in one long paragraph, beside BM_HugeKeystroke/200000 (the paragraph
// count at which a document opens read only). Peak memory as for BM_HugeOpen.
const std::filesystem::path& long_paragraph_docx(std::size_t count, bool runs) {
    static kavrin_test::TempDir dir;
    static std::map<std::pair<std::size_t, bool>, std::filesystem::path> made;
    auto [it, fresh] = made.try_emplace(std::pair{count, runs},
                                        dir.path() / ((runs ? "runs-" : "chars-") + std::to_string(count) + ".docx"));
    if (fresh) {
        doc::Paragraph p;
        if (runs) {
            for (std::size_t i = 0; i < count; ++i) {
                doc::Run r = doc::Run::text_run("a");
                r.style.edit().bold = i % 2 == 1;
                p.runs.push_back(std::move(r));
            }
        } else {
            std::string text;
            text.reserve(count);
            while (text.size() < count) text += "soz ";
            text.resize(count);
            p.runs.push_back(doc::Run::text_run(std::move(text)));
        }
        doc::Document d;
        d.blocks.assign(1, doc::Block(std::move(p)));
        (void)doc::save(d, it->second, doc::DocFormat::Docx);
    }
    return it->second;
}

void BM_LongParagraph(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const bool runs = state.range(1) == 1;
    const std::filesystem::path& file = long_paragraph_docx(count, runs);
    Rig rig;
    const double opening = seconds();
    auto read = doc::read_path(file, doc::DocFormat::Docx);
    if (!read) {
        state.SkipWithError("read failed");
        return;
    }
    auto e = std::make_unique<RichEditor>(std::move(*read), 7);
    rig.frame(*e);
    state.counters["open_s"] = seconds() - opening;
    const std::size_t at = count / 2;
    caret_at(rig, *e, at);
    time_keys(state, rig, *e, "a");
    state.counters["peak_MiB"] = peak_mib();
    state.SetLabel(runs ? "one-letter runs" : "characters");
}
BENCHMARK(BM_LongParagraph)
    ->Args({100'000, 0})
    ->Args({1'000'000, 0})
    ->Args({4'000'000, 0})
    ->Args({10'000, 1})
    ->Args({100'000, 1})
    ->Args({400'000, 1})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The DOCX the program writes for one paragraph, its one run's text `count` times `item`,
// deflated as it is made (a few hundred KiB for tens of millions of characters).
doc::Bytes one_run_docx(std::string_view item, std::size_t count) {
    return kavrin_test::streamed_docx_body(R"(<w:p><w:r><w:t xml:space="preserve">)", item, count, "</w:t></w:r></w:p>");
}

struct Opened {
    double seconds = -1;
    long peak_kib = -1;
    long pages = 0;
};

// Reading the DOCX, making the editor on it and drawing its first frame, in a child: the time
// and the resident memory it added at its peak over the empty program's.
Opened open_in_child(const doc::Bytes& bytes) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        Opened m;
        {
            Rig rig;
            const long before = kavrin_test::status_kib("VmRSS:");
            const double start = seconds();
            auto read = doc::read(bytes, doc::DocFormat::Docx);
            if (read) {
                auto e = std::make_unique<RichEditor>(std::move(*read), 7);
                e->editable = false;  // as the editor screen opens it
                rig.frame(*e);
                m.seconds = seconds() - start;
                m.peak_kib = kavrin_test::status_kib("VmHWM:") - before;
                m.pages = static_cast<long>(e->page_count());
            }
        }
        (void)!::write(fds[1], &m, sizeof m);
        _exit(0);
    }
    close(fds[1]);
    Opened m;
    if (child < 0 || ::read(fds[0], &m, sizeof m) != sizeof m) m = {};
    close(fds[0]);
    if (child > 0) waitpid(child, nullptr, 0);
    return m;
}

// One paragraph of N million characters in one run (words of ten letters and a space), opened
// in the editor (read only past the editing limits): time and peak of the whole open.
void BM_HugeParagraphOpen(benchmark::State& state) {
    const doc::Bytes bytes = one_run_docx("abcdefghij ", static_cast<std::size_t>(state.range(0)) * 1'000'000 / 11);
    Opened m;
    for (auto _ : state) {
        m = open_in_child(bytes);
        if (m.seconds < 0) return state.SkipWithError("the document did not open");
        state.SetIterationTime(m.seconds);
    }
    state.counters["peak_MiB"] = static_cast<double>(m.peak_kib) / 1024.0;
    state.counters["pages"] = static_cast<double>(m.pages);
    state.counters["file_KiB"] = static_cast<double>(bytes.size()) / 1024.0;
}
BENCHMARK(BM_HugeParagraphOpen)->Arg(4)->Arg(16)->Arg(63)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// One paragraph of N thousand one-letter runs, plain and bold in turn, opened as the editor
// screen opens it: time and peak of the whole open, the layout of its many runs included.
void BM_ManyRunsOpen(benchmark::State& state) {
    const doc::Bytes bytes = kavrin_test::streamed_docx_body(
        "<w:p>", "<w:r><w:t>a</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>a</w:t></w:r>",
        static_cast<std::size_t>(state.range(0)) * 1'000 / 2, "</w:p>");
    Opened m;
    for (auto _ : state) {
        m = open_in_child(bytes);
        if (m.seconds < 0) return state.SkipWithError("the document did not open");
        state.SetIterationTime(m.seconds);
    }
    state.counters["peak_MiB"] = static_cast<double>(m.peak_kib) / 1024.0;
    state.counters["pages"] = static_cast<double>(m.pages);
    state.counters["file_KiB"] = static_cast<double>(bytes.size()) / 1024.0;
}
BENCHMARK(BM_ManyRunsOpen)->Arg(1'000)->Arg(3'900)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
