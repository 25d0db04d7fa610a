// Ten DOCX files to PDF through the conversion flow's job work (the kit and the
// converter over LibreOffice), beside ten bare `soffice --convert-to pdf` runs,
// each with a fresh profile. The flow should cost at most a tenth more.
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "app/kit.h"
#include "app/screens/convert/flow.h"
#include "tests/core/pdf/pdf_support.h"
#include "tests/support/soffice.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace convert = kavrin_desktop::screens::convert;
using kavrin_core::convert::Format;

constexpr int kFiles = 10;

// Ten small Word files made by LibreOffice from text.
std::vector<fs::path> word_files(const kavrin_test::TempDir& dir) {
    // One failed conversion gives up the whole set and returns an empty list, which both
    // benchmarks take as the sign to skip. A partial list would make the two timings cover
    // different amounts of work.
    std::vector<fs::path> out;
    fs::create_directories(dir / "src");
    for (int i = 0; i < kFiles; ++i) {
        const fs::path txt = dir.write(fmt::format("src/letter{}.txt", i), fmt::format("Letter {}\nSome text.\n", i));
        auto docx = kavrin_test::soffice_convert(txt, "docx:MS Word 2007 XML", dir / "src",
                                                 dir / fmt::format("profile-make{}", i));
        if (!docx) return {};
        out.push_back(*docx);
    }
    return out;
}

// The inputs, paths and kit are made before the loop, so the timing holds the conversion and the
// creation of one output folder.
void BM_FlowDocxToPdf(benchmark::State& state) {
    kavrin_test::TempDir dir;
    const auto files = word_files(dir);
    if (files.empty()) {
        state.SkipWithError("LibreOffice could not make the inputs");
        return;
    }
    auto paths = kavrin_core::paths::AppPaths::rooted(dir / "data", dir / "config", dir / "cache")
                     .with_resources(kavrin_test::pdf::engine_dir().parent_path());
    const kavrin_desktop::kit::Kit kit{paths, kavrin_core::config::Settings::defaults(), {}};
    const kavrin_desktop::kit::OcrChoice none{{}, "fast", 150};
    int run = 0;
    for (auto _ : state) {
        // A new folder for each pass, out0 then out1, keeps earlier results from meeting the new
        // ones.
        const fs::path out = dir / fmt::format("out{}", run++);
        fs::create_directories(out);
        auto done = convert::convert_all(kit, files, out, Format::Pdf, none, kavrin_core::job::JobContext::silent());
        if (!done) state.SkipWithError(done.error().display().c_str());
    }
}

void BM_BareSofficeDocxToPdf(benchmark::State& state) {
    kavrin_test::TempDir dir;
    const auto files = word_files(dir);
    if (files.empty()) {
        state.SkipWithError("LibreOffice could not make the inputs");
        return;
    }
    int run = 0;
    for (auto _ : state) {
        const fs::path out = dir / fmt::format("out{}", run);
        for (std::size_t i = 0; i < files.size(); ++i) {
            // Pass and file number both go into the profile name, so run 0 with file 3 uses
            // profile0-3 and no conversion finds a profile left by another.
            auto done = kavrin_test::soffice_convert(files[i], "pdf", out, dir / fmt::format("profile{}-{}", run, i));
            if (!done) state.SkipWithError(done.error().c_str());
        }
        // Raised only after the inner loop, so the ten files of a pass share one output folder.
        ++run;
    }
}

// The converting is done in LibreOffice processes, whose CPU time is not counted for this one, so
// wall time is the figure to compare. A single iteration already covers ten files.
BENCHMARK(BM_FlowDocxToPdf)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_BareSofficeDocxToPdf)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
