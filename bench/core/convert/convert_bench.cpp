// The converter beside the outside tools doing the same work on the same files
// in the same run: LibreOffice started bare, mutool for page images, pdftotext.
#include <benchmark/benchmark.h>

#include <chrono>

#include <fmt/format.h>

#include "core/convert/converter.h"
#include "core/convert/page_text.h"
#include "core/convert/soffice.h"
#include "tests/core/pdf/pdf_support.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace kavrin_core;
using Clock = std::chrono::steady_clock;

// Input files shared by the benchmarks below. The order of the fields matters: dir must be made
// first, because hundred and letter are initialised from it.
struct Corpus {
    kavrin_test::TempDir dir;
    fs::path hundred = dir / "hundred.pdf";
    fs::path letter = dir / "letter.docx";

    Corpus() {
        std::vector<kavrin_test::pdf::PagePlan> pages(100);
        for (std::size_t i = 0; i < pages.size(); ++i) {
            for (int line = 0; line < 30; ++line)
                pages[i].texts.push_back({72, 740 - line * 22.0f, 11,
                                          fmt::format("Page {} line {}: the quick brown fox jumps", i + 1, line)});
            // Indexes 0, 10, 20 and so on get a drawing, ten of the hundred pages.
            pages[i].with_drawing = i % 10 == 0;
        }
        // A constructor has no benchmark state to report to, and every number would be meaningless
        // without the input, so a failure ends the program.
        if (!kavrin_test::pdf::make_pdf(hundred, pages)) std::abort();
        // Three pages of 40 lines each.
        std::vector<std::string> text(3, std::string());
        for (std::string& page : text)
            for (int line = 0; line < 40; ++line) page += fmt::format("Paragraph {} of a short letter.\n", line);
        if (!convert::write_pages(text, convert::Format::Docx, letter)) std::abort();
    }
};

// Built at the first call and kept until the program ends. Callers fetch it before their loop, so
// making the files is not timed. The benchmarks also write their results into its directory, each
// under a name of its own.
const Corpus& corpus() {
    static Corpus c;
    return c;
}

double since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// Ours (in the profile it keeps) and a bare soffice call in a new profile take turns.
void BM_SofficeDocxToPdfOverhead(benchmark::State& state) {
    const Corpus& c = corpus();
    const auto program = convert::find_soffice(std::nullopt);
    if (!program) return state.SkipWithError("no LibreOffice");
    // Sums in milliseconds over all iterations; they are divided by the iteration count only after
    // the loop.
    double ours = 0, bare = 0;
    bool ours_first = true;
    // Times one conversion of ours and adds it to the sum. An error is reported here, so the loop
    // only has to stop.
    const auto run_ours = [&]() -> bool {
        const auto start = Clock::now();
        auto done = convert::soffice_convert(*program, c.letter, convert::Format::Pdf, c.dir / "ours.pdf",
                                             job::JobContext::silent());
        ours += since(start);
        if (!done) state.SkipWithError(done.error().display().c_str());
        return done.has_value();
    };
    // The profile path is new at each call, so soffice has to set up a profile every time. The
    // directories and the argument list are made before the clock starts and do not count in
    // bare_ms, though they do count in the time the library itself reports.
    const auto run_bare = [&]() -> bool {
        kavrin_test::TempDir run;
        fs::create_directories(run / "out");
        auto command = convert::soffice_command(*program, c.letter, "pdf", {}, run / "out", run / "profile");
        std::vector<std::string> args{command.program.string()};
        args.insert(args.end(), command.args.begin(), command.args.end());
        const auto start = Clock::now();
        const bool ok = kavrin_test::run(args) == 0;
        bare += since(start);
        if (!ok) state.SkipWithError("bare soffice failed");
        return ok;
    };
    for (auto _ : state) {
        // Each goes first every other time, so a warm cache favours neither.
        const bool ok = ours_first ? run_ours() && run_bare() : run_bare() && run_ours();
        // The && above skips the second side when the first fails. Returning here leaves the
        // counters unset, so no average is taken from a half-finished pair.
        if (!ok) return;
        ours_first = !ours_first;
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = ours / n;
    state.counters["bare_ms"] = bare / n;
    // Relative to the bare call: sums of 1100 ms for ours and 1000 ms for bare give 10, and a
    // negative value means ours was faster.
    state.counters["overhead_pct"] = (ours - bare) / bare * 100;
}
BENCHMARK(BM_SofficeDocxToPdfOverhead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// Ten DOCX files to PDF, one conversion each: ours, in the profile it keeps, beside bare
// soffice calls that share one kept profile. Both profiles are made by a conversion
// before the clock starts; the two sides take turns going first.
void BM_SofficeTenDocxToPdf(benchmark::State& state) {
    const Corpus& c = corpus();
    const auto program = convert::find_soffice(std::nullopt);
    if (!program) return state.SkipWithError("no LibreOffice");
    kavrin_test::TempDir work;
    ::setenv("XDG_CACHE_HOME", (work / "cache").string().c_str(), 1);
    // Ten copies of one letter under different names, so each conversion has the same amount of
    // work.
    std::vector<fs::path> inputs;
    for (int i = 0; i < 10; ++i) {
        inputs.push_back(work / fmt::format("letter{}.docx", i));
        fs::copy_file(c.letter, inputs.back());
    }
    const auto run_ours = [&](const fs::path& input) {
        return convert::soffice_convert(*program, input, convert::Format::Pdf, work / "ours.pdf",
                                        job::JobContext::silent())
            .has_value();
    };
    // Every call names the same bare-profile directory, so the first one creates it and the later
    // ones reuse it. In the benchmark above, each bare call had a new one.
    const auto run_bare = [&](const fs::path& input) {
        fs::create_directories(work / "out");
        auto command = convert::soffice_command(*program, input, "pdf", {}, work / "out", work / "bare-profile");
        std::vector<std::string> args{command.program.string()};
        args.insert(args.end(), command.args.begin(), command.args.end());
        return kavrin_test::run(args) == 0;
    };
    // Not timed: this pair of conversions leaves both sides with a profile in place before the
    // loop.
    if (!run_ours(inputs[0]) || !run_bare(inputs[0])) return state.SkipWithError("a first conversion failed");
    double ours = 0, bare = 0;
    bool ours_first = true;
    for (auto _ : state) {
        for (int side = 0; side < 2; ++side) {
            // With ours_first true, side 0 gives true == true, ours, and side 1 gives false ==
            // true, bare. With it false, side 0 is bare and side 1 ours. Both sides run once per
            // iteration either way.
            const bool mine = (side == 0) == ours_first;
            // One clock reading spans all ten files of a side, so ours_ms and bare_ms are times
            // for ten conversions, not for one.
            const auto start = Clock::now();
            for (const fs::path& input : inputs)
                if (!(mine ? run_ours(input) : run_bare(input))) return state.SkipWithError("a conversion failed");
            (mine ? ours : bare) += since(start);
        }
        // With the two iterations set below, each side goes first exactly once.
        ours_first = !ours_first;
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = ours / n;
    state.counters["bare_ms"] = bare / n;
    // Below 1 when ours is faster; the iteration count cancels out, so the sums can be divided
    // directly.
    state.counters["ratio"] = ours / bare;
    ::unsetenv("XDG_CACHE_HOME");
}
BENCHMARK(BM_SofficeTenDocxToPdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_PdfToPng100(benchmark::State& state) {
    const Corpus& c = corpus();
    // Made outside the loop, so building the converter and fetching the engine are not part of the
    // time.
    const convert::Converter converter{std::nullopt, kavrin_test::pdf::engine()};
    for (auto _ : state)
        if (auto done = converter.convert(c.hundred, convert::Format::Png, c.dir / "png", job::JobContext::silent());
            !done)
            return state.SkipWithError(done.error().display().c_str());
}
BENCHMARK(BM_PdfToPng100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The counterpart of BM_PdfToPng100 on the same hundred pages. mutool puts the page number in
// place of %d, giving one file per page, and -r 150 sets the resolution in dpi. Each iteration
// writes over the files of the one before.
void BM_MutoolPng100(benchmark::State& state) {
    const Corpus& c = corpus();
    // The output directory must exist before mutool writes into it; making it here keeps that out
    // of the loop.
    fs::create_directories(c.dir / "mutool");
    for (auto _ : state)
        if (kavrin_test::run({"mutool", "draw", "-r", "150", "-o", (c.dir / "mutool/page-%d.png").string(),
                              c.hundred.string()}) != 0)
            return state.SkipWithError("mutool failed");
}
BENCHMARK(BM_MutoolPng100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Text of the same hundred pages, to be read beside BM_Pdftotext100. The two write to different
// files, so neither touches the other's result.
void BM_PdfToTxt100(benchmark::State& state) {
    const Corpus& c = corpus();
    const convert::Converter converter{std::nullopt, kavrin_test::pdf::engine()};
    for (auto _ : state)
        if (auto done = converter.convert(c.hundred, convert::Format::Txt, c.dir / "ours.txt", job::JobContext::silent());
            !done)
            return state.SkipWithError(done.error().display().c_str());
}
BENCHMARK(BM_PdfToTxt100)->Unit(benchmark::kMillisecond)->UseRealTime();

// The time covers a whole run of the pdftotext program, including its start, once per iteration.
void BM_Pdftotext100(benchmark::State& state) {
    const Corpus& c = corpus();
    for (auto _ : state)
        if (kavrin_test::run({"pdftotext", "-enc", "UTF-8", c.hundred.string(), (c.dir / "theirs.txt").string()}) != 0)
            return state.SkipWithError("pdftotext failed");
}
BENCHMARK(BM_Pdftotext100)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
