// Recognition and searchable-PDF writing beside the tesseract and ocrmypdf command
// lines on the same files in the same run, with the same OpenMP thread limit. Runs
// whose memory is measured go in a child process of their own: its peak resident
// memory, and for a command line that of its largest process.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>

#include <cstdlib>
#include <fmt/format.h>
#include <sstream>

#include "core/ocr/engine.h"
#include "core/ocr/searchable_pdf.h"
#include "core/process/one_openmp_thread.h"
#include "tests/core/ocr/ocr_pages.h"
#include "tests/core/pdf/pdf_support.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace kavrin_core;
using namespace kavrin_core::ocr;
using kavrin_test::pdf::engine;

constexpr float A4_WIDTH = 595.28f, A4_HEIGHT = 841.89f;
constexpr std::uint32_t DPI = 300;

// An A4 page of English prose, 24 lines; `seed` varies the word order between pages.
kavrin_test::ocr::LanguagePage prose(int seed) {
    static const char* words[] = {"the",    "scanned", "letter", "arrived", "before", "noon",  "and",
                                  "every",  "clerk",   "read",   "its",     "pages",  "twice", "while",
                                  "rain",   "kept",    "falling", "on",     "quiet",  "streets", "of",
                                  "town",   "near",    "river",  "bridge",  "market", "square", "with"};
    kavrin_test::ocr::LanguagePage page{"eng", {}};
    int k = seed * 7;
    for (int line = 0; line < 24; ++line) {
        std::string text;
        for (int w = 0; w < 9; ++w, k += 5) {
            if (!text.empty()) text += ' ';
            text += words[k % std::size(words)];
        }
        page.lines.push_back(text);
    }
    return page;
}

OcrOptions english() { return OcrOptions{kavrin_test::ocr::DEBIAN_TESSDATA, {"eng"}, DPI, 3}; }

constexpr std::size_t LONG_RUN = 64;
// Run as `core_ocr_bench --searchable-pdf <in> <out>`, the program writes one searchable PDF.
constexpr const char* SEARCHABLE_PDF = "--searchable-pdf";

struct Corpus {
    kavrin_test::TempDir dir;
    fs::path page_png = dir / "page.png";
    fs::path scans = dir / "scans.pdf";            // five grey JPEG page images, no text
    fs::path long_scans = dir / "long_scans.pdf";  // the five again and again, 64 pages
    fs::path scans30 = dir / "scans30.pdf";        // the first 30 of them

    Corpus() {
        std::vector<kavrin_test::ocr::LanguagePage> pages;
        for (int i = 0; i < 5; ++i) pages.push_back(prose(i));
        fs::path text_pdf = dir / "text.pdf";
        if (!kavrin_test::ocr::make_pdf(text_pdf, pages, A4_HEIGHT, A4_WIDTH)) return;
        auto doc = engine().open(text_pdf, std::nullopt);
        auto scan = SearchablePdf::create();
        auto long_scan = SearchablePdf::create();
        auto scan30 = SearchablePdf::create();
        if (!doc || !scan || !long_scan || !scan30) return;
        for (std::size_t i = 0; i < LONG_RUN; ++i) {
            auto image = engine().render(*doc, i % 5, DPI / 72.0f);
            if (!image) return;
            if (i == 0) kavrin_test::ocr::write_image(page_png, *image, 3 /* IFF_PNG */);
            // Rendered black on white: grey.
            if (i < 5 && !scan->add_page(*image, {}, DPI / 72.0f)) return;
            if (!long_scan->add_page(*image, {}, DPI / 72.0f)) return;
            if (i < 30 && !scan30->add_page(*image, {}, DPI / 72.0f)) return;
        }
        (void)std::move(*scan).save(scans);
        (void)std::move(*long_scan).save(long_scans);
        (void)std::move(*scan30).save(scans30);
    }
};

const Corpus& corpus() {
    static Corpus c;
    return c;
}

void BM_FirstRecognizeOfANewEngine(benchmark::State& state) {
    const Corpus& c = corpus();
    for (auto _ : state) {
        auto e = OcrEngine::create(english());
        if (!e) return state.SkipWithError(e.error().display().c_str());
        auto page = e->recognize_page(engine(), OcrInput{ocr::ImageFile{c.page_png}}, 0);
        if (!page) return state.SkipWithError(page.error().display().c_str());
        state.counters["words"] = static_cast<double>(page->words.size());
    }
}
BENCHMARK(BM_FirstRecognizeOfANewEngine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_TesseractCli(benchmark::State& state) {
    const Corpus& c = corpus();
    const std::string out = (c.dir / "cli").string();
    for (auto _ : state)
        if (kavrin_test::run({"tesseract", c.page_png.string(), out, "--psm", "3", "-l", "eng", "txt", "tsv"}) != 0)
            return state.SkipWithError("tesseract failed");
}
BENCHMARK(BM_TesseractCli)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The share of the prose's words that pdftotext finds in `pdf`, in order.
double words_read_back(const fs::path& pdf) {
    std::string text;
    if (kavrin_test::run({"pdftotext", pdf.string(), "-"}, &text) != 0) return 0;
    std::istringstream in(text);
    std::vector<std::string> got;
    for (std::string w; in >> w;) got.push_back(w);
    std::size_t want = 0, found = 0, at = 0;
    for (int i = 0; i < 5; ++i)
        for (const std::string& line : prose(i).lines) {
            std::istringstream words(line);
            for (std::string w; words >> w; ++want)
                for (std::size_t k = at; k < got.size() && k < at + 3; ++k)
                    if (got[k] == w) {
                        ++found, at = k + 1;
                        break;
                    }
        }
    return want ? static_cast<double>(found) / static_cast<double>(want) : 0;
}

struct Measured {
    bool ok = false;
    double seconds = 0;
    double peak_mib = 0;
};

// Runs `work` in a child process: its wall time and the peak resident memory of the
// child or, for work that runs programs, of the largest of them.
Measured in_child(const std::function<bool()>& work, bool of_children = false) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const bool ok = work();
        rusage own{};
        ::getrusage(of_children ? RUSAGE_CHILDREN : RUSAGE_SELF, &own);
        const long kib = ok ? own.ru_maxrss : -1;
        (void)!::write(fds[1], &kib, sizeof kib);
        ::_exit(0);
    }
    ::close(fds[1]);
    long kib = -1;
    if (pid < 0 || ::read(fds[0], &kib, sizeof kib) != sizeof kib) kib = -1;
    ::close(fds[0]);
    if (pid > 0) ::waitpid(pid, nullptr, 0);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return {kib >= 0, took.count(), static_cast<double>(kib) / 1024.0};
}

// Ours in a fresh process of this program (see main), as ocrmypdf starts fresh: a
// forked child would count the benchmark's own pages as its memory.
Measured ours(const fs::path& in, const fs::path& out) {
    static const std::string self = fs::read_symlink("/proc/self/exe").string();
    return in_child([&] { return kavrin_test::run({self, SEARCHABLE_PDF, in.string(), out.string()}, nullptr, std::chrono::seconds(900)) == 0; },
                    true);
}

Measured ocrmypdf_one_job(const fs::path& in, const fs::path& out) {
    return in_child(
        [&] {
            return kavrin_test::run({"ocrmypdf", "--jobs", "1", "--output-type", "pdf", "-l", "eng", in.string(),
                                     out.string()},
                                    nullptr, std::chrono::seconds(600)) == 0;
        },
        true);
}

// Ours beside ocrmypdf --jobs 1 on the five scans: time, peak memory and their ratios.
void BM_SearchablePdfFiveScans(benchmark::State& state) {
    const Corpus& c = corpus();
    if (!kavrin_test::on_path("ocrmypdf")) return state.SkipWithError("ocrmypdf missing");
    const fs::path out = c.dir / "ours.pdf", anchor = c.dir / "ocrmypdf.pdf";
    Measured us, them;
    for (auto _ : state) {
        us = ours(c.scans, out);
        them = ocrmypdf_one_job(c.scans, anchor);
        if (!us.ok || !them.ok) return state.SkipWithError("a run failed");
    }
    state.counters["seconds"] = us.seconds;
    state.counters["peak_MiB"] = us.peak_mib;
    state.counters["ocrmypdf_seconds"] = them.seconds;
    state.counters["ocrmypdf_peak_MiB"] = them.peak_mib;
    state.counters["time_ratio"] = us.seconds / them.seconds;
    state.counters["peak_ratio"] = us.peak_mib / them.peak_mib;
    state.counters["bytes"] = static_cast<double>(fs::file_size(out));
    state.counters["words_read_back"] = words_read_back(out);
}
BENCHMARK(BM_SearchablePdfFiveScans)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// 64 pages beside 5 in the same run: the long run's peak over the short one's, against
// the size of the long run's output.
void BM_SearchablePdf64Scans(benchmark::State& state) {
    const Corpus& c = corpus();
    const fs::path five = c.dir / "five.pdf", out = c.dir / "long.pdf";
    Measured short_run, long_run;
    for (auto _ : state) {
        short_run = ours(c.scans, five);
        long_run = ours(c.long_scans, out);
        if (!short_run.ok || !long_run.ok) return state.SkipWithError("a run failed");
    }
    const double output_mib = static_cast<double>(fs::file_size(out)) / (1024.0 * 1024.0);
    state.counters["seconds"] = long_run.seconds;
    state.counters["peak_MiB"] = long_run.peak_mib;
    state.counters["five_pages_peak_MiB"] = short_run.peak_mib;
    state.counters["output_MiB"] = output_mib;
    // At most 1: the long run holds no more than the short one plus its output.
    state.counters["peak_over_five_plus_output"] = long_run.peak_mib / (short_run.peak_mib + output_mib);
}
BENCHMARK(BM_SearchablePdf64Scans)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Ours beside ocrmypdf --jobs 1 on 5, 30 and 64 pages: the peak memory's ratio, which
// should stay flat in the page count, and the time's.
void BM_SearchablePdfPeakBesideOcrmypdf(benchmark::State& state) {
    const Corpus& c = corpus();
    if (!kavrin_test::on_path("ocrmypdf")) return state.SkipWithError("ocrmypdf missing");
    const int pages = static_cast<int>(state.range(0));
    const fs::path& in = pages == 5 ? c.scans : pages == 30 ? c.scans30 : c.long_scans;
    const fs::path out = c.dir / "ours_n.pdf", anchor = c.dir / "ocrmypdf_n.pdf";
    Measured us, them;
    for (auto _ : state) {
        us = ours(in, out);
        them = ocrmypdf_one_job(in, anchor);
        if (!us.ok || !them.ok) return state.SkipWithError("a run failed");
    }
    state.counters["peak_MiB"] = us.peak_mib;
    state.counters["ocrmypdf_peak_MiB"] = them.peak_mib;
    state.counters["peak_ratio"] = us.peak_mib / them.peak_mib;
    state.counters["time_ratio"] = us.seconds / them.seconds;
}
BENCHMARK(BM_SearchablePdfPeakBesideOcrmypdf)
    ->Arg(5)
    ->Arg(30)
    ->Arg(64)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// ocrmypdf's default jobs (one per core).
void BM_OcrmypdfFiveScans(benchmark::State& state) {
    const Corpus& c = corpus();
    if (!kavrin_test::on_path("ocrmypdf")) return state.SkipWithError("ocrmypdf missing");
    const fs::path out = c.dir / "ocrmypdf.pdf";
    const std::vector<std::string> argv{"ocrmypdf", "--output-type", "pdf", "-l", "eng", c.scans.string(), out.string()};
    for (auto _ : state)
        if (kavrin_test::run(argv, nullptr, std::chrono::seconds(600)) != 0)
            return state.SkipWithError("ocrmypdf failed");
    state.counters["bytes"] = static_cast<double>(fs::file_size(out));
    state.counters["words_read_back"] = words_read_back(out);
}
BENCHMARK(BM_OcrmypdfFiveScans)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

// One OpenMP thread per recognition, as in the program.
int main(int argc, char** argv) {
    kavrin_core::process::limit_openmp_to_one_thread();
    if (argc == 4 && std::string_view(argv[1]) == SEARCHABLE_PDF) {
        auto e = OcrEngine::create(english());
        return e && e->searchable_pdf(engine(), argv[2], argv[3], job::JobContext::silent()) ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
