// The rich and plain editors without a window, over the fake font: a
// keystroke in a long story, undo snapshots, find and replace over 20 MiB
// beside GNU grep, the line view of a 200 MB file, spelling marks.
#include <benchmark/benchmark.h>

#include <hunspell/hunspell.h>

#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>
#include <filesystem>

#include <imgui.h>

#include "app/editor/plain.h"
#include "app/editor/rich.h"
#include "app/text/context.h"
#include "core/document/edit/flow.h"
#include "core/document/search/find.h"
#include "tests/app/editor/hunspell_checker.h"
#include "tests/app/text/headless_gui.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace kavrin_desktop;
using namespace kavrin_desktop::editor;
namespace doc = kavrin_core::document;
namespace edit = kavrin_core::document::edit;

// About 40 rows of 80 characters a page: 8 paragraphs of 400 characters.
doc::Document pages(int n) {
    doc::Document d;
    const std::string sentence = "Bugun havo juda yaxshi, biz bogʻga boramiz va u yerda dam olamiz. ";
    for (int i = 0; i < n * 8; ++i) {
        std::string text;
        while (text.size() < 400) text += sentence;
        d.blocks.emplace_back(doc::Paragraph::plain(std::move(text)));
    }
    return d;
}

// One frame of one body flow: taken out, shown, finished, committed, put back,
// its layout memo kept between frames as the page canvas keeps it.
void story_frame(text::Context& ctx, rich::RichEditor& e, const std::shared_ptr<story::FlowMemo>& memo) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1200, 900));
    ImGui::Begin("doc", nullptr, ImGuiWindowFlags_NoMove);
    e.frame.shown.clear();  // as the editor's frame starts
    const rich::StoryId s = rich::StoryId::Flow{0};
    const std::size_t end = *e.flow_end(0);
    std::vector<doc::Paragraph> taken;
    taken.reserve(end);
    for (std::size_t b = 0; b < end; ++b)
        taken.push_back(std::exchange(std::get<doc::Paragraph>(e.document.blocks[b]), doc::Paragraph{}));
    auto input = e.story_input(ctx, s, 600.0f, 1.0f);
    input.pager = layout::Pager::start(page::PageGrid{});
    input.memo = memo;
    auto out = story::show_story(ctx, std::move(taken), input);
    e.finish_story(ctx, s, out);
    auto kept = e.commit_story(s, out);
    // As the page canvas does: typing leaves the memo holding the paragraphs going back.
    if (out.edited()) memo->reusable = true;
    if (kept.size() == end) {
        // As the page canvas does: the paragraphs go back in place.
        for (std::size_t b = 0; b < end; ++b) e.document.blocks[b] = std::move(kept[b]);
    } else {
        e.document.blocks.erase(e.document.blocks.begin(), e.document.blocks.begin() + static_cast<std::ptrdiff_t>(end));
        e.document.blocks.insert(e.document.blocks.begin(), std::make_move_iterator(kept.begin()),
                                 std::make_move_iterator(kept.end()));
    }
    ImGui::End();
    ImGui::Render();
}

void keystrokes(benchmark::State& state, int count, bool spelling = false) {
    kavrin_test::HeadlessGui gui;
    text::Context& ctx = text::Context::current();
    rich::RichEditor e(pages(count), 0xBE);
    if (spelling) e.speller = std::make_shared<kavrin_test::Hunspell>("en_US");
    e.select_request = rich::StorySelection{rich::StoryId::Flow{0}, 20000, 20000};
    auto memo = std::make_shared<story::FlowMemo>();
    for (int i = 0; i < 3; ++i) story_frame(ctx, e, memo);
    for (auto _ : state) {
        ctx.input().text("a");
        story_frame(ctx, e, memo);
    }
    state.counters["pages"] = count;
}

void BM_KeystrokeIn100PageStory(benchmark::State& state) { keystrokes(state, 100); }
BENCHMARK(BM_KeystrokeIn100PageStory)->Unit(benchmark::kMillisecond);

void BM_KeystrokeIn1000PageStory(benchmark::State& state) { keystrokes(state, 1000); }
BENCHMARK(BM_KeystrokeIn1000PageStory)->Unit(benchmark::kMillisecond);

// The same with spelling marks on: only the paragraphs in view are checked.
void BM_KeystrokeIn1000PageStorySpelling(benchmark::State& state) { keystrokes(state, 1000, true); }
BENCHMARK(BM_KeystrokeIn1000PageStorySpelling)->Unit(benchmark::kMillisecond);

void BM_UndoSnapshot(benchmark::State& state) {
    rich::RichEditor e(pages(static_cast<int>(state.range(0))), 1);
    for (auto _ : state) benchmark::DoNotOptimize(e.snapshot_state());
    state.counters["pages"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_UndoSnapshot)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);

// The status bar's word and character counts of a document after an edit.
void BM_StatsAfterAnEdit(benchmark::State& state) {
    rich::RichEditor e(pages(static_cast<int>(state.range(0))), 1);
    for (auto _ : state) {
        ++e.revision;
        benchmark::DoNotOptimize(e.stats());
    }
    state.counters["pages"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_StatsAfterAnEdit)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// 20 MiB of mixed Latin and Cyrillic lines, one match in about every 40 lines.
const std::string& twenty_mib() {
    static const std::string text = [] {
        std::string t;
        int i = 0;
        while (t.size() < (20u << 20)) {
            t += ++i % 40 == 0 ? "Самарканд va Buxoro shaharlari qadimiy\n" : "oddiy qator matni, hech narsa yoʻq 12345\n";
        }
        return t;
    }();
    return text;
}

void BM_FindAll20MiB(benchmark::State& state) {
    const std::string& t = twenty_mib();
    for (auto _ : state) benchmark::DoNotOptimize(edit::find_with(t, "самарканд", {}));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t.size()));
}
BENCHMARK(BM_FindAll20MiB)->Unit(benchmark::kMillisecond);

void BM_ReplaceAll20MiB(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        plain::PlainEditor p(twenty_mib(), {}, {}, false, 1);
        p.search("самарканд", {});
        state.ResumeTiming();
        benchmark::DoNotOptimize(p.replace_all("Samarqand"));
    }
}
BENCHMARK(BM_ReplaceAll20MiB)->Unit(benchmark::kMillisecond);

// GNU grep counting the same matches in the same text, case-insensitively, for scale.
void BM_GnuGrep20MiB(benchmark::State& state) {
    if (!kavrin_test::on_path("grep")) return state.SkipWithError("no grep");
    kavrin_test::TempDir dir;
    const auto file = dir.write("t.txt", twenty_mib());
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::string out;
        kavrin_test::run({"grep", "-o", "-i", "самарканд", file.string()}, &out);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_GnuGrep20MiB)->UseManualTime()->Unit(benchmark::kMillisecond);

const std::string& two_hundred_mb() {
    static const std::string text = [] {
        std::string t;
        t.reserve(200'000'000);
        while (t.size() < 200'000'000) t += "log 2026-12-17 22:00:00 INFO xizmat ishga tushdi, navbat boʻsh\n";
        return t;
    }();
    return text;
}

void BM_LineIndex200MB(benchmark::State& state) {
    const std::string& t = two_hundred_mb();
    for (auto _ : state) benchmark::DoNotOptimize(plain::line_index(t));
}
BENCHMARK(BM_LineIndex200MB)->Unit(benchmark::kMillisecond)->Iterations(3);

// One headless frame of a plain body in a 1200 x 900 window.
void plain_frame(text::Context& ctx, plain::PlainEditor& p) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1200, 900));
    ImGui::Begin("doc", nullptr, ImGuiWindowFlags_NoMove);
    p.ui(ctx);
    ImGui::End();
    ImGui::Render();
}

// An editable plain text of about `bytes`.
plain::PlainEditor plain_body(std::size_t bytes) {
    std::string t;
    while (t.size() < bytes) t += "oddiy qator matni, hech narsa yo'q 12345 va yana bir necha so'z\n";
    return plain::PlainEditor(std::move(t), {}, {}, false, 1);
}

// A keystroke in the middle of it (the status bar's counts asked for, as it
// does), letters or words; 100 KiB and 10 MiB side by side.
void plain_keystrokes(benchmark::State& state, std::size_t bytes) {
    kavrin_test::HeadlessGui gui;
    text::Context& ctx = text::Context::current();
    plain::PlainEditor p = plain_body(bytes);
    const std::size_t middle = p.text.chars() / 2;
    text::select(ctx, p.id, middle, middle);
    for (int i = 0; i < 3; ++i) plain_frame(ctx, p);
    const std::string typed = state.range(0) == 0 ? "a" : "soz ";
    std::size_t next = 0;
    for (auto _ : state) {
        ctx.input().text(std::string(1, typed[next++ % typed.size()]));
        plain_frame(ctx, p);
        benchmark::DoNotOptimize(p.stats());
    }
    state.SetLabel(state.range(0) == 0 ? "letters" : "words");
}

void BM_PlainKeystroke100KiB(benchmark::State& state) { plain_keystrokes(state, 100u << 10); }
BENCHMARK(BM_PlainKeystroke100KiB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PlainKeystroke10MiB(benchmark::State& state) { plain_keystrokes(state, 10u << 20); }
BENCHMARK(BM_PlainKeystroke10MiB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A text of one line of about `bytes` (minified JSON, a log without line feeds).
plain::PlainEditor one_line_body(std::size_t bytes) {
    std::string t;
    while (t.size() < bytes) t += R"({"kalit":"qiymat","son":12345,"royxat":[1,2,3]},)";
    return plain::PlainEditor(std::move(t), {}, {}, false, 1);
}

// A letter typed in the middle of a one-line text, 100 KiB and 10 MiB side by side.
void one_line_keystrokes(benchmark::State& state, std::size_t bytes) {
    kavrin_test::HeadlessGui gui;
    text::Context& ctx = text::Context::current();
    plain::PlainEditor p = one_line_body(bytes);
    p.wrap = state.range(0) != 0;
    const std::size_t middle = p.text.chars() / 2;
    text::select(ctx, p.id, middle, middle);
    for (int i = 0; i < 3; ++i) plain_frame(ctx, p);
    for (auto _ : state) {
        ctx.input().text("a");
        plain_frame(ctx, p);
        benchmark::DoNotOptimize(p.stats());
    }
    state.SetLabel(p.wrap ? "wrap on" : "wrap off");
}

void BM_PlainKeystrokeOneLine100KiB(benchmark::State& state) { one_line_keystrokes(state, 100u << 10); }
BENCHMARK(BM_PlainKeystrokeOneLine100KiB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PlainKeystrokeOneLine10MiB(benchmark::State& state) { one_line_keystrokes(state, 10u << 20); }
BENCHMARK(BM_PlainKeystrokeOneLine10MiB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// A frame of a 1 MB one-line text with nothing typed, the caret in its middle
// (a blinking caret asks for such frames), wrap off and on.
void BM_PlainFrameOneLine1MB(benchmark::State& state) {
    kavrin_test::HeadlessGui gui;
    text::Context& ctx = text::Context::current();
    plain::PlainEditor p = one_line_body(1'000'000);
    p.wrap = state.range(0) != 0;
    const std::size_t middle = p.text.chars() / 2;
    text::select(ctx, p.id, middle, middle);
    for (int i = 0; i < 3; ++i) plain_frame(ctx, p);
    for (auto _ : state) plain_frame(ctx, p);
    state.SetLabel(p.wrap ? "wrap on" : "wrap off");
}
BENCHMARK(BM_PlainFrameOneLine1MB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A frame of the same text with nothing typed.
void BM_PlainFrame10MiB(benchmark::State& state) {
    kavrin_test::HeadlessGui gui;
    text::Context& ctx = text::Context::current();
    plain::PlainEditor p = plain_body(10u << 20);
    for (int i = 0; i < 3; ++i) plain_frame(ctx, p);
    for (auto _ : state) plain_frame(ctx, p);
}
BENCHMARK(BM_PlainFrame10MiB)->Unit(benchmark::kMillisecond);

std::size_t resident_bytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<std::size_t>(resident) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Peak memory of opening a 10 MiB text and showing it (the file's bytes kept
// beside it, as the editor screen keeps them). The peak is the process's: run
// it alone (--benchmark_filter=BM_PlainOpen10MiB) for the figure.
void BM_PlainOpen10MiB(benchmark::State& state) {
    for (auto _ : state) {
        kavrin_test::HeadlessGui gui;
        text::Context& ctx = text::Context::current();
        std::string t;
        while (t.size() < (10u << 20)) t += "oddiy qator matni, hech narsa yo'q 12345 va yana bir necha so'z\n";
        doc::Bytes bytes(t.begin(), t.end());
        plain::PlainEditor p(std::move(t), {}, std::move(bytes), false, 1);
        for (int i = 0; i < 3; ++i) plain_frame(ctx, p);
        benchmark::DoNotOptimize(p.stats());
    }
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    state.counters["peak_MiB"] = static_cast<double>(use.ru_maxrss) / 1024.0;
    state.counters["file_MiB"] = 10;
}
BENCHMARK(BM_PlainOpen10MiB)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same for a 10 MiB text of one line, typed into at its middle: what it
// takes to open (its chunks cut) and the peak memory. Run alone for the peak.
void BM_PlainOpenOneLine10MiB(benchmark::State& state) {
    for (auto _ : state) {
        kavrin_test::HeadlessGui gui;
        text::Context& ctx = text::Context::current();
        std::string t;
        while (t.size() < (10u << 20)) t += R"({"kalit":"qiymat","son":12345,"royxat":[1,2,3]},)";
        doc::Bytes bytes(t.begin(), t.end());
        plain::PlainEditor p(std::move(t), {}, std::move(bytes), false, 1);
        p.wrap = state.range(0) != 0;
        const std::size_t middle = p.text.chars() / 2;
        text::select(ctx, p.id, middle, middle);
        for (int i = 0; i < 3; ++i) plain_frame(ctx, p);
        for (int i = 0; i < 20; ++i) {
            ctx.input().text("a");
            plain_frame(ctx, p);
        }
        benchmark::DoNotOptimize(p.stats());
    }
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    state.counters["peak_MiB"] = static_cast<double>(use.ru_maxrss) / 1024.0;
    state.counters["file_MiB"] = 10;
    state.SetLabel(state.range(0) != 0 ? "wrap on" : "wrap off");
}
BENCHMARK(BM_PlainOpenOneLine10MiB)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// 200 undo steps of one letter each, at 200 places of a 10 MiB text: what they hold.
void BM_PlainUndo200Letters10MiB(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        plain::PlainEditor p = plain_body(10u << 20);
        const std::size_t before = resident_bytes();
        state.ResumeTiming();
        for (std::size_t i = 0; i < 200; ++i) {
            const std::size_t at = (i * 48'611) % p.text.chars();
            p.edit(at, at, "a", plain::EditKind::Typing);
            p.history.cut();  // each letter a step of its own
        }
        state.PauseTiming();
        state.counters["steps"] = static_cast<double>(p.history.steps());
        state.counters["held_KiB"] = static_cast<double>(p.history.held_bytes()) / 1024.0;
        state.counters["grew_MiB"] = (static_cast<double>(resident_bytes()) - static_cast<double>(before)) / 1048576.0;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PlainUndo200Letters10MiB)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_LineViewFrame200MB(benchmark::State& state) {
    kavrin_test::HeadlessGui gui;
    text::Context& ctx = text::Context::current();
    plain::PlainEditor p(two_hundred_mb(), {}, {}, true, 1);
    plain_frame(ctx, p);
    for (auto _ : state) plain_frame(ctx, p);
}
BENCHMARK(BM_LineViewFrame200MB)->Unit(benchmark::kMillisecond);

// A CSV file of one row of `columns` ten-byte fields (1 M columns: 10 MB) shown as a table.
struct CsvPreview {
    kavrin_test::HeadlessGui gui;
    text::Context& ctx = text::Context::current();
    std::string text;
    plain::PlainEditor p;
    explicit CsvPreview(std::int64_t columns) : p({}, {}, {}, false, 1) {
        for (std::int64_t c = 0; c < columns; ++c) text += "field5678,";
        text += "end\n";
        p.set_text(text);
        p.delimiter = plain::Delimiter::Comma;
        p.table_preview = true;
    }
    void frame() { plain_frame(ctx, p); }
};

// Frames of an unchanged preview at 250 k and 1 M columns.
void BM_CsvPreviewFrame(benchmark::State& state) {
    CsvPreview csv(state.range(0));
    csv.frame();
    for (auto _ : state) csv.frame();
}
BENCHMARK(BM_CsvPreviewFrame)->Arg(250'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// The first frame after the text changed (the split) at 250 k and 1 M columns.
void BM_CsvPreviewAfterChange(benchmark::State& state) {
    CsvPreview csv(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        csv.p.set_text(csv.text);
        state.ResumeTiming();
        csv.frame();
    }
}
BENCHMARK(BM_CsvPreviewAfterChange)->Arg(250'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_SpellingMarks(benchmark::State& state) {
    const bool warm = state.range(0) == 1;
    kavrin_test::HeadlessGui gui;
    text::Context& ctx = text::Context::current();
    doc::Document d;
    for (int i = 0; i < 40; ++i)
        d.blocks.emplace_back(doc::Paragraph::plain("The quick brown fox jumpd over the lazzy dog near the rivr bank."));
    rich::RichEditor e(std::move(d), 2);
    e.speller = std::make_shared<kavrin_test::Hunspell>("en_US");
    auto memo = std::make_shared<story::FlowMemo>();
    story_frame(ctx, e, memo);
    for (auto _ : state) {
        if (!warm) e.misspellings.clear();
        story_frame(ctx, e, memo);
    }
    state.SetLabel(warm ? "warm" : "cold");
}
BENCHMARK(BM_SpellingMarks)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
