// Recognition and searchable-PDF writing beside the tesseract and ocrmypdf command
// lines on the same files in the same run, with the same OpenMP thread limit.
#include <benchmark/benchmark.h>

#include <unistd.h>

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

struct Corpus {
    kavrin_test::TempDir dir;
    fs::path page_png = dir / "page.png";
    fs::path scans = dir / "scans.pdf";  // five grey JPEG page images, no text

    Corpus() {
        std::vector<kavrin_test::ocr::LanguagePage> pages;
        for (int i = 0; i < 5; ++i) pages.push_back(prose(i));
        fs::path text_pdf = dir / "text.pdf";
        if (!kavrin_test::ocr::make_pdf(text_pdf, pages, A4_HEIGHT, A4_WIDTH)) return;
        auto doc = engine().open(text_pdf, std::nullopt);
        auto e = OcrEngine::create(english());
        auto scan = SearchablePdf::create();
        if (!doc || !e || !scan) return;
        for (std::size_t i = 0; i < 5; ++i) {
            auto image = engine().render(*doc, i, DPI / 72.0f);
            if (!image) return;
            if (i == 0) kavrin_test::ocr::write_image(page_png, *image, 3 /* IFF_PNG */);
            if (!scan->add_page(*image, {}, DPI / 72.0f)) return;  // rendered black on white: grey
        }
        (void)std::move(*scan).save(scans);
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

void BM_SearchablePdfFiveScans(benchmark::State& state) {
    const Corpus& c = corpus();
    const fs::path out = c.dir / "ours.pdf";
    for (auto _ : state) {
        auto e = OcrEngine::create(english());
        if (!e) return state.SkipWithError(e.error().display().c_str());
        if (auto ok = e->searchable_pdf(engine(), c.scans, out, job::JobContext::silent()); !ok)
            return state.SkipWithError(ok.error().display().c_str());
    }
    state.counters["bytes"] = static_cast<double>(fs::file_size(out));
    state.counters["words_read_back"] = words_read_back(out);
}
BENCHMARK(BM_SearchablePdfFiveScans)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// Arg 1: "--jobs 1"; arg 0: ocrmypdf's default jobs (one per core).
void BM_OcrmypdfFiveScans(benchmark::State& state) {
    const Corpus& c = corpus();
    if (!kavrin_test::on_path("ocrmypdf")) return state.SkipWithError("ocrmypdf missing");
    const fs::path out = c.dir / "ocrmypdf.pdf";
    std::vector<std::string> argv{"ocrmypdf", "--output-type", "pdf", "-l", "eng", c.scans.string(), out.string()};
    if (state.range(0) > 0) argv.insert(argv.begin() + 1, {"--jobs", std::to_string(state.range(0))});
    for (auto _ : state)
        if (kavrin_test::run(argv, nullptr, std::chrono::seconds(600)) != 0)
            return state.SkipWithError("ocrmypdf failed");
    state.counters["bytes"] = static_cast<double>(fs::file_size(out));
    state.counters["words_read_back"] = words_read_back(out);
}
BENCHMARK(BM_OcrmypdfFiveScans)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

// One OpenMP thread per recognition, as in the program.
int main(int argc, char** argv) {
    kavrin_core::process::restart_with_one_openmp_thread(argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
