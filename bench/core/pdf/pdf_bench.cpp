// Rendering and search throughput of the PDF engine, with mutool draw on the
// same file in the same run for comparison.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <stdexcept>

#include "tests/core/pdf/pdf_support.h"
#include "tests/support/files.h"
#include "tests/support/measure.h"
#include "tests/support/soffice.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace kavrin_core::pdf;
using namespace kavrin_test::pdf;

// A page of body text: 40 lines in Uzbek Latin, Russian and English.
PagePlan text_page(int n) {
    static const char* lines[] = {"O'zbekiston Respublikasi Konstitutsiyasi va qonunlari asosida",
                                  "Законодательство Республики Узбекистан и международные договоры",
                                  "The quick brown fox jumps over the lazy dog near the river bank",
                                  "Qoraqalpog'iston Respublikasi hududida amal qiluvchi hujjatlar"};
    PagePlan page;
    for (int i = 0; i < 40; ++i)
        page.texts.push_back({56, 760 - 18.0f * static_cast<float>(i), 11, fmt::format("{} {}", lines[(i + n) % 4], n)});
    page.with_drawing = true;
    return page;
}

struct Corpus {
    kavrin_test::TempDir dir;
    std::filesystem::path pages100 = dir / "pages100.pdf";
    std::filesystem::path pages500 = dir / "pages500.pdf";

    Corpus() {
        std::vector<PagePlan> pages;
        for (int i = 0; i < 500; ++i) pages.push_back(text_page(i));
        if (!make_pdf(pages500, pages)) throw std::runtime_error("cannot make the 500-page file");
        pages.resize(100);
        if (!make_pdf(pages100, pages)) throw std::runtime_error("cannot make the 100-page file");
    }
};

const Corpus& corpus() {
    static Corpus c;
    return c;
}

void BM_Render100Pages(benchmark::State& state) {
    float scale = static_cast<float>(state.range(0));
    auto doc = engine().open(corpus().pages100, std::nullopt);
    if (!doc) return state.SkipWithError(doc.error().display().c_str());
    for (auto _ : state) {
        for (std::size_t p = 0; p < 100; ++p) {
            auto image = engine().render(*doc, p, scale);
            if (!image) return state.SkipWithError(image.error().display().c_str());
            benchmark::DoNotOptimize(image->pixels.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_Render100Pages)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// mutool draw renders the same 100 pages into RGBA (PAM) written to /dev/null.
void BM_MutoolDraw100Pages(benchmark::State& state) {
    std::string dpi = std::to_string(72 * state.range(0));
    for (auto _ : state) {
        auto r = run({"mutool", "draw", "-q", "-r", dpi, "-F", "pam", "-o", "/dev/null", corpus().pages100.string(), "1-100"});
        if (r.status != 0) return state.SkipWithError("mutool draw failed");
    }
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_MutoolDraw100Pages)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Search500Pages(benchmark::State& state) {
    auto doc = engine().open(corpus().pages500, std::nullopt);
    if (!doc) return state.SkipWithError(doc.error().display().c_str());
    std::size_t found = 0;
    for (auto _ : state) {
        auto hits = engine().search(*doc, "законодательство");
        if (!hits) return state.SkipWithError(hits.error().display().c_str());
        found = hits->size();
    }
    state.counters["pages_with_hits"] = static_cast<double>(found);
    state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_Search500Pages)->Unit(benchmark::kMillisecond)->UseRealTime();

// About 600 pages of plain text set by LibreOffice, the kind of file people open.
struct OfficeCorpus {
    kavrin_test::TempDir dir;
    std::filesystem::path pdf;

    OfficeCorpus() {
        std::ofstream text(dir / "long.txt");
        for (int line = 0; line < 600 * 31; ++line) {
            text << "Line " << line << ": O'zbekiston Respublikasi qonunlari, законы Республики Узбекистан, "
                 << "and the laws of the Republic.\n";
        }
        text.close();
        auto made = kavrin_test::soffice_convert(dir / "long.txt", "pdf", dir.path(), dir / "profile",
                                                 std::chrono::seconds(300));
        if (made) pdf = *made;
    }
};

const OfficeCorpus& office_corpus() {
    static OfficeCorpus c;
    return c;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Every page at 150 dpi, beside mutool draw -r 150 on the same file (best of
// three runs): the counter ratio_to_mutool is our time over its time.
void BM_Render150DpiBesideMutool(benchmark::State& state) {
    const std::filesystem::path& file = office_corpus().pdf;
    if (file.empty()) return state.SkipWithError("LibreOffice made no PDF");
    auto doc = engine().open(file, std::nullopt);
    if (!doc) return state.SkipWithError(doc.error().display().c_str());
    double mutool = 1e30;
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        auto r = run({"mutool", "draw", "-q", "-r", "150", "-F", "pam", "-o", "/dev/null", file.string()});
        if (r.status != 0) return state.SkipWithError("mutool draw failed");
        mutool = std::min(mutool, seconds_since(start));
    }
    double ours = 1e30;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t p = 0; p < doc->pages; ++p) {
            auto image = engine().render(*doc, p, 150.0f / 72.0f);
            if (!image) return state.SkipWithError(image.error().display().c_str());
            benchmark::DoNotOptimize(image->pixels.data());
        }
        ours = std::min(ours, seconds_since(start));
    }
    state.counters["pages"] = static_cast<double>(doc->pages);
    state.counters["mutool_s"] = mutool;
    state.counters["ratio_to_mutool"] = ours / mutool;
}
BENCHMARK(BM_Render150DpiBesideMutool)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
// An A0 grey scan at 300 dpi drawn at 200 %: the first drawing
// decodes its 140-megapixel image at the size drawn (35 MB), and a redraw takes
// it from the engine's cache (redraw_ms well below first_ms).
void BM_RedrawLargeScan(benchmark::State& state) {
    kavrin_test::TempDir dir;
    kavrin_test::write_file(dir / "scan.pdf", grey_scan_pdf());
    double first = 0, redraw = 1e30;
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = engine().open(dir / "scan.pdf", std::nullopt);
        if (!doc) return state.SkipWithError(doc.error().display().c_str());
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        auto image = engine().render(*doc, 0, 2.0f);
        if (!image) return state.SkipWithError(image.error().display().c_str());
        first = std::max(first, seconds_since(start));
        start = std::chrono::steady_clock::now();
        image = engine().render(*doc, 0, 2.0f);
        if (!image) return state.SkipWithError(image.error().display().c_str());
        redraw = std::min(redraw, seconds_since(start));
        benchmark::DoNotOptimize(image->pixels.data());
        // A later round starts cold: the file's copy goes, and its cache entries with it.
        std::filesystem::remove(dir / "scan.pdf");
        kavrin_test::write_file(dir / "scan.pdf", grey_scan_pdf());
    }
    state.counters["first_ms"] = first * 1000;
    state.counters["redraw_ms"] = redraw * 1000;
}
BENCHMARK(BM_RedrawLargeScan)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// 20,000 copies of one small page, made by qpdf once.
const std::filesystem::path& many_pages() {
    static kavrin_test::TempDir dir;
    static const std::filesystem::path file = [] {
        PagePlan page;
        page.texts = {{72, 700, 12, "Sahifa"}};
        if (!make_pdf(dir / "one.pdf", {page}) || !repeat_page(dir / "one.pdf", 20'000, dir / "pages20000.pdf"))
            throw std::runtime_error("cannot make the 20,000-page file");
        return dir / "pages20000.pdf";
    }();
    return file;
}

// Every page's size: one page-tree lookup per page. Target: under 0.2 s.
void BM_PageSizes20000Pages(benchmark::State& state) {
    auto doc = engine().open(many_pages(), std::nullopt);
    if (!doc) return state.SkipWithError(doc.error().display().c_str());
    for (auto _ : state) {
        auto sizes = engine().page_sizes(*doc);
        if (!sizes || sizes->size() != 20'000) return state.SkipWithError("page_sizes failed");
        benchmark::DoNotOptimize(sizes->data());
    }
    state.SetItemsProcessed(state.iterations() * 20'000);
}
BENCHMARK(BM_PageSizes20000Pages)->Unit(benchmark::kMillisecond)->UseRealTime();

// mutool pages on the same file (its output to a pipe that is drained and dropped).
void BM_MutoolPages20000Pages(benchmark::State& state) {
    for (auto _ : state) {
        auto r = run({"mutool", "pages", many_pages().string()});
        if (r.status != 0) return state.SkipWithError("mutool pages failed");
    }
    state.SetItemsProcessed(state.iterations() * 20'000);
}
BENCHMARK(BM_MutoolPages20000Pages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

// The page images OCR reads of a scan, each page once at 300 dpi: the peak memory the
// reading adds, in a child of its own, for 5, 30 and 64 pages. Flat in the page count:
// a page drawn once keeps nothing decoded.
void BM_ScanPageImagesPeakMemory(benchmark::State& state) {
    const int pages = static_cast<int>(state.range(0));
    kavrin_test::TempDir dir;
    kavrin_test::write_file(dir / "scan.pdf", grey_scans_pdf(pages));
    auto doc = engine().open(dir / "scan.pdf", std::nullopt);
    if (!doc) return state.SkipWithError(doc.error().display().c_str());
    long added = -1;
    for (auto _ : state) {
        added = kavrin_test::peak_memory_added([&] {
            for (std::size_t i = 0; i < doc->pages; ++i)
                if (!engine().render(*doc, i, 300.0f / 72)) return false;
            return true;
        });
        if (added < 0) return state.SkipWithError("a page was not drawn");
    }
    state.counters["peak_added_MiB"] = static_cast<double>(added) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ScanPageImagesPeakMemory)->Arg(5)->Arg(30)->Arg(64)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Page images of a text file drawn once (render: what a page decoded is let go) beside
// drawn to be kept (render_page, as the viewer draws), best of three each in the same
// run, at 150 and 36 dpi (where a page's raster costs little beside its fonts):
// LibreOffice's 600 pages. dropped_over_kept near 1 means the pages drawn once pay
// nothing again for the fonts every page shares.
void BM_TextPageImagesDroppedBesideKept(benchmark::State& state) {
    const std::filesystem::path& file = office_corpus().pdf;
    if (file.empty()) return state.SkipWithError("LibreOffice made no PDF");
    const float scale = static_cast<float>(state.range(0)) / 72.0f;
    double dropped = 0, kept = 0;
    std::size_t pages = 0;
    for (auto _ : state) {
        const auto every_page = [&](bool keep) {
            // A document of its own each time: nothing one way decoded helps the other.
            auto doc = engine().open(file, std::nullopt);
            if (!doc) throw std::runtime_error(doc.error().display());
            pages = doc->pages;
            for (std::size_t p = 0; p < doc->pages; ++p) {
                if (keep) {
                    auto page = engine().render_page(*doc, p, scale, {});
                    if (!page) throw std::runtime_error(page.error().display());
                    benchmark::DoNotOptimize(page->image.pixels.data());
                } else {
                    auto image = engine().render(*doc, p, scale);
                    if (!image) throw std::runtime_error(image.error().display());
                    benchmark::DoNotOptimize(image->pixels.data());
                }
            }
        };
        // Alternated, so that the machine's load weighs on both alike.
        const auto seconds = [&](bool keep) {
            return std::chrono::duration<double>(kavrin_test::fastest_of(1, [&] { every_page(keep); })).count();
        };
        dropped = kept = 1e30;
        for (int round = 0; round < 3; ++round) {
            dropped = std::min(dropped, seconds(false));
            kept = std::min(kept, seconds(true));
        }
    }
    state.counters["pages"] = static_cast<double>(pages);
    state.counters["dropped_s"] = dropped;
    state.counters["kept_s"] = kept;
    state.counters["dropped_over_kept"] = dropped / kept;
}
BENCHMARK(BM_TextPageImagesDroppedBesideKept)
    ->Arg(150)
    ->Arg(36)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The text of every page, beside pdftotext on the same file in the same run (best of
// three each): the generated 500-page file (0) and LibreOffice's 600 pages (1). At
// most 1 is the aim of text_ratio.
void BM_PageTextBesidePdftotext(benchmark::State& state) {
    const std::filesystem::path file = state.range(0) == 0 ? corpus().pages500 : office_corpus().pdf;
    if (file.empty()) return state.SkipWithError("LibreOffice did not make the file");
    auto doc = engine().open(file, std::nullopt);
    if (!doc) return state.SkipWithError(doc.error().display().c_str());
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        const auto ours_took = kavrin_test::fastest_of(3, [&] {
            for (std::size_t p = 0; p < doc->pages; ++p) {
                auto text = engine().page_text(*doc, p);
                if (!text) throw std::runtime_error(text.error().display());
                benchmark::DoNotOptimize(text->data());
            }
        });
        const auto theirs_took = kavrin_test::fastest_of(3, [&] {
            if (run({"pdftotext", "-q", file.string(), "/dev/null"}).status != 0)
                throw std::runtime_error("pdftotext failed");
        });
        ours = std::chrono::duration<double>(ours_took).count();
        theirs = std::chrono::duration<double>(theirs_took).count();
    }
    state.counters["pages"] = static_cast<double>(doc->pages);
    state.counters["seconds"] = ours;
    state.counters["pdftotext_seconds"] = theirs;
    state.counters["text_ratio"] = ours / theirs;
}
BENCHMARK(BM_PageTextBesidePdftotext)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
