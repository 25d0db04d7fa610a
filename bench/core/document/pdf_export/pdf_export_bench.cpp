// The PDF export of a generated 1,000-page document with a picture on every
// page, and LibreOffice converting the same document saved as DOCX, in one run.
// Each side runs in a child process of its own, so its peak memory (maximum
// resident set, LibreOffice's own processes included) is measured alone.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>

#include <fmt/format.h>

#include "core/document/io/io.h"
#include "core/document/pdf_export/pdf_export.h"
#include "tests/core/pdf/pdf_support.h"
#include "tests/support/png.h"
#include "tests/support/soffice.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace kavrin_core::document;
using kavrin_core::document::pdf_export::export_pdf;
namespace fs = std::filesystem;

constexpr int kPages = 1000;

// Per page: a heading, five paragraphs of mixed Uzbek, Russian and English text,
// a 400 x 300 pixel picture of its own, then a page break.
Document generated() {
    static const char* sentences[] = {
        "O\u02BBzbekiston Respublikasi Konstitutsiyasi va qonunlari asosida faoliyat yuritadi. ",
        "Законодательство Республики Узбекистан и международные договоры применяются совместно. ",
        "The quick brown fox jumps over the lazy dog near the river bank at dawn. ",
        "Qoraqalpog\u02BBiston Respublikasi hududida amal qiluvchi hujjatlar ro\u02BByxati. "};
    Document d;
    for (int page = 0; page < kPages; ++page) {
        const auto shade = static_cast<std::uint8_t>(page % 256);
        const std::string png = kavrin_test::rgb_png(400, 300, [&](std::uint32_t x, std::uint32_t y) {
            return kavrin_test::Rgb{shade, static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y)};
        });
        d.images.push_back(Image::from_data(Bytes(png.begin(), png.end()), "png"));
        Paragraph heading = Paragraph::plain(fmt::format("Bo\u02BBlim {}", page + 1));
        heading.format.role = Role::heading(2);
        d.blocks.emplace_back(std::move(heading));
        for (int p = 0; p < 5; ++p) {
            std::string text;
            for (int s = 0; s < 4; ++s) text += sentences[(page + p + s) % 4];
            d.blocks.emplace_back(Paragraph::plain(std::move(text)));
        }
        Paragraph picture;
        picture.runs.push_back(Run::image_run(d.images.size() - 1));
        d.blocks.emplace_back(std::move(picture));
        if (page + 1 < kPages) d.blocks.emplace_back(PageBreak{});
    }
    return d;
}

struct Measured {
    bool ok = false;
    double seconds = 0;
    double peak_mb = 0;
    double start_mb = 0;  // resident at the fork: the child starts sharing the parent's pages
};

double resident_mb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Runs `work` in a child process; its wall time and peak resident memory.
Measured in_child(const std::function<bool()>& work) {
    const double start_mb = resident_mb();
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(work() ? 0 : 1);
    int status = 0;
    rusage usage{};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid) return {};
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return {WIFEXITED(status) && WEXITSTATUS(status) == 0, took.count(), static_cast<double>(usage.ru_maxrss) / 1024.0,
            start_mb};
}

struct Corpus {
    kavrin_test::TempDir dir;
    Document document = generated();
    fs::path docx = dir / "generated.docx";

    Corpus() {
        kavrin_core::fonts::FontCatalog::shared();  // the font scan is not part of an export
        if (!save(document, docx, DocFormat::Docx)) throw std::runtime_error("cannot save the DOCX file");
    }
};

const Corpus& corpus() {
    static Corpus c;
    return c;
}

void report(benchmark::State& state, const Measured& m) {
    if (!m.ok) state.SkipWithError("the run failed");
    state.counters["seconds"] = m.seconds;
    state.counters["peak_MB"] = m.peak_mb;
    state.counters["start_MB"] = m.start_mb;
}

void BM_ExportPdf1000Pages(benchmark::State& state) {
    const Corpus& c = corpus();
    const auto& engine = kavrin_test::pdf::engine();
    for (auto _ : state) {
        const fs::path out = c.dir / "export.pdf";
        const Measured m = in_child([&] {
            return export_pdf(c.document, engine, kavrin_core::fonts::FontCatalog::shared(), out).has_value();
        });
        report(state, m);
        auto opened = engine.open(out, std::nullopt);
        state.counters["pages"] = opened ? opened->pages : 0;
    }
}

// The typesetting and page layout alone, for the share of the export they take.
void BM_Layout1000Pages(benchmark::State& state) {
    const Corpus& c = corpus();
    for (auto _ : state) {
        using namespace kavrin_core::document::pdf_export;
        Layout layout(Typesetter(FaceSet::make(kavrin_core::fonts::FontCatalog::shared()), c.document),
                      c.document.section.page);
        const Laid laid = std::move(layout).run();
        state.counters["pages"] = static_cast<double>(laid.pages.size());
    }
}

void BM_SofficeConvert1000Pages(benchmark::State& state) {
    const Corpus& c = corpus();
    for (auto _ : state) {
        const fs::path out = c.dir / "soffice";
        fs::create_directories(out);
        const Measured m = in_child([&] {
            return kavrin_test::soffice_convert(c.docx, "pdf", out, c.dir / "profile", std::chrono::seconds(1800))
                .has_value();
        });
        report(state, m);
        auto opened = kavrin_test::pdf::engine().open(out / "generated.pdf", std::nullopt);
        state.counters["pages"] = opened ? opened->pages : 0;
    }
}

}  // namespace

BENCHMARK(BM_ExportPdf1000Pages)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Layout1000Pages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SofficeConvert1000Pages)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

BENCHMARK_MAIN();
