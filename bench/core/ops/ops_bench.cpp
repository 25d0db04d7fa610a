// The page tools beside the qpdf command line doing the same work on the same
// files in the same run.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include <fmt/format.h>

#include "core/ops/compress.h"
#include "core/ops/page_tools.h"
#include "core/ops/watermark.h"
#include "tests/core/ops/pdf_fixture.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace kavrin_core;

struct Corpus {
    // Declared first because the path members below are initialised from it, and members are built
    // in declaration order. The benchmarks also write their outputs here.
    kavrin_test::TempDir dir;
    std::vector<fs::path> fifty;
    std::vector<fs::path> outlined;  // 50 files of 12 pages, each with an 864-item outline
    std::vector<fs::path> outlined_text;  // the same with 60 lines of text on each page
    std::vector<fs::path> outlined_packed;  // the first, rewritten into compressed object streams
    // The 1,000-page input of the ten-part split, the rotation and the watermark.
    fs::path thousand = dir / "thousand.pdf";
    fs::path singles = dir / "singles.pdf";
    fs::path images = dir / "images.pdf";
    fs::path stamp = dir / "stamp.pdf";

    Corpus() {
        // These make 500 pages for the plain merge. In an outline item the last number is a page
        // counted from 0, and the one before it is the level.
        for (int i = 0; i < 50; ++i) {
            fifty.push_back(dir / fmt::format("part{}.pdf", i));
            kavrin_test::write_fixture(fifty.back(), {.pages = 10, .label = fmt::format("F{}-", i),
                                                      .outline = {{"Start", 1, 0}, {"Middle", 2, 5}}});
        }
        std::vector<kavrin_test::OutlineItem> items;
        // Levels cycle 1, 2, 3 and every 72 items move on one page, so 864 items cover the 12
        // pages. Item 100 gets level 1 + 100 % 3 = 2 and page 100 / 72 = 1.
        for (int i = 0; i < 864; ++i) items.push_back({fmt::format("Section {}", i), 1 + i % 3, (i / 72) % 12});
        for (int i = 0; i < 50; ++i) {
            outlined.push_back(dir / fmt::format("outlined{}.pdf", i));
            kavrin_test::write_fixture(outlined.back(), {.pages = 12, .label = fmt::format("O{}-", i), .outline = items});
            outlined_text.push_back(dir / fmt::format("outlined-text{}.pdf", i));
            kavrin_test::write_fixture(outlined_text.back(),
                                       {.pages = 12, .label = fmt::format("O{}-", i), .outline = items, .text_lines = 60});
            outlined_packed.push_back(dir / fmt::format("outlined-packed{}.pdf", i));
            // Runs after the write of the same index, since qpdf reads that file as its input.
            kavrin_test::run({"qpdf", "--object-streams=generate", outlined.back().string(), outlined_packed.back().string()});
        }
        kavrin_test::write_fixture(thousand, {.pages = 1000, .label = "T", .branch = 10, .inherit = true});
        kavrin_test::write_fixture(singles, {.pages = 1000, .label = "S", .outline = {{"First", 1, 0}, {"Last", 1, 999}}});
        kavrin_test::write_fixture(images, {.pages = 200, .label = "I", .duplicate_images = true});
        kavrin_test::write_fixture(stamp, {.pages = 1, .label = "STAMP"});
    }
};

const Corpus& corpus() {
    // The first caller builds every file, even when only one benchmark is selected. Benchmarks
    // take the corpus before their loops, or in a helper called before them, so the building is
    // not timed.
    static Corpus c;
    return c;
}

void qpdf(benchmark::State& state, const std::vector<std::string>& args) {
    // The caller passes only the arguments, and the time of a call includes starting the process.
    std::vector<std::string> command{"qpdf"};
    command.insert(command.end(), args.begin(), args.end());
    // Exit 3 is success with warnings.
    if (int rc = kavrin_test::run(command); rc != 0 && rc != 3) state.SkipWithError("qpdf failed");
}

void BM_Merge50(benchmark::State& state) {
    const Corpus& c = corpus();
    // Each iteration writes to the same path, so the number of iterations does not add files.
    for (auto _ : state)
        if (auto ok = ops::merge(c.fifty, c.dir / "merged.pdf", job::JobContext::silent()); !ok)
            return state.SkipWithError(ok.error().display().c_str());
}
BENCHMARK(BM_Merge50)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QpdfMerge50(benchmark::State& state) {
    const Corpus& c = corpus();
    // qpdf starts from an empty document and takes its pages from the files listed next. The "--"
    // ends that list, so it has to come before the output path.
    std::vector<std::string> args{"--empty", "--pages"};
    for (const fs::path& p : c.fifty) args.push_back(p.string());
    args.push_back("--");
    args.push_back((c.dir / "qmerged.pdf").string());
    for (auto _ : state) qpdf(state, args);
}
BENCHMARK(BM_QpdfMerge50)->Unit(benchmark::kMillisecond)->UseRealTime();

// Files with outlines: qpdf's merge drops them, so it is the anchor the outline
// work is measured against.
// Argument 0: pages with a label only; 1: pages with 60 lines of text; 2: the first
// with every object qpdf can pack in compressed object streams.
const std::vector<fs::path>& outlined(const benchmark::State& state) {
    // The references point into the static corpus and stay valid after the return. Both outline
    // benchmarks choose their inputs here, so rows with the same argument merge the same files.
    switch (state.range(0)) {
        case 0: return corpus().outlined;
        case 1: return corpus().outlined_text;
        default: return corpus().outlined_packed;
    }
}

void BM_MergeOutlines50(benchmark::State& state) {
    const std::vector<fs::path>& inputs = outlined(state);
    const fs::path output = corpus().dir / "merged-outlines.pdf";
    // A failed merge returns from the benchmark, because SkipWithError does not by itself leave a
    // range-for loop over the state.
    for (auto _ : state)
        if (auto ok = ops::merge(inputs, output, job::JobContext::silent()); !ok)
            return state.SkipWithError(ok.error().display().c_str());
}
BENCHMARK(BM_MergeOutlines50)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QpdfMergeOutlines50(benchmark::State& state) {
    std::vector<std::string> args{"--empty", "--pages"};
    for (const fs::path& p : outlined(state)) args.push_back(p.string());
    args.push_back("--");
    args.push_back((corpus().dir / "qmerged-outlines.pdf").string());
    for (auto _ : state) qpdf(state, args);
}
BENCHMARK(BM_QpdfMergeOutlines50)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// Splits `input` into parts of `size` pages each, every iteration into `out`.
void split_in_parts(benchmark::State& state, const fs::path& input, std::size_t pages, std::size_t size,
                    const fs::path& out) {
    std::vector<ops::PageRange> ranges;
    // Ranges count from 0 and include both ends: 1000 pages by 100 give {0, 99}, {100, 199} up to
    // {900, 999}. `size` must not be 0, or the loop would not advance, and `pages` should be a
    // multiple of it, or the last range would run past the end. Both callers keep to this.
    for (std::size_t first = 0; first < pages; first += size) ranges.push_back({first, first + size - 1});
    for (auto _ : state)
        if (auto ok = ops::split(input, ranges, out, job::JobContext::silent()); !ok)
            return state.SkipWithError(ok.error().display().c_str());
}

void BM_Split1000Into10(benchmark::State& state) {
    const Corpus& c = corpus();
    split_in_parts(state, c.thousand, 1000, 100, c.dir / "split");
}
BENCHMARK(BM_Split1000Into10)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QpdfSplit1000Into10(benchmark::State& state) {
    const Corpus& c = corpus();
    // qpdf writes one selection per run, so ten parts take ten processes and their start-up is in
    // the time. Its pages count from 1: i = 0 asks for 1-100 and i = 9 for 901-1000, the same
    // parts as ours.
    for (auto _ : state)
        for (int i = 0; i < 10; ++i)
            qpdf(state, {c.thousand.string(), "--pages", ".", fmt::format("{}-{}", i * 100 + 1, i * 100 + 100), "--",
                         (c.dir / fmt::format("qsplit-{}.pdf", i)).string()});
}
BENCHMARK(BM_QpdfSplit1000Into10)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every page of a 1,000-page file into a file of its own.
void BM_SplitEach1000(benchmark::State& state) {
    const Corpus& c = corpus();
    // A size of 1 gives the ranges {0, 0} to {999, 999}, one output per page.
    split_in_parts(state, c.singles, 1000, 1, c.dir / "each");
}
BENCHMARK(BM_SplitEach1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QpdfSplitEach1000(benchmark::State& state) {
    const Corpus& c = corpus();
    // The folder is made before the loop because qpdf is given an output path inside it.
    fs::create_directories(c.dir / "qeach");
    // The output name serves as a pattern: qpdf puts the page number before the .pdf ending, so
    // one run writes all the files.
    for (auto _ : state) qpdf(state, {"--split-pages", c.singles.string(), (c.dir / "qeach" / "page.pdf").string()});
}
BENCHMARK(BM_QpdfSplitEach1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Peak resident memory in KiB of `work` run in a child process of its own.
long peak_kib(const std::function<void()>& work) {
    const pid_t child = ::fork();
    if (child == 0) {
        work();
        // _Exit skips static destructors and exit handlers, so the child does not destroy its copy
        // of the corpus, TempDir included, while the parent still uses the files.
        std::_Exit(0);
    }
    int status = 0;
    // wait4 fills this for the one child it waited for, so a larger child measured earlier does
    // not affect the figure. Linux gives ru_maxrss in KiB.
    struct rusage usage {};
    // A child killed by a signal or leaving with a non-zero status gives -1, so a run cut short is
    // not reported as a low peak.
    if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return usage.ru_maxrss;
}

// The same for a program run with `argv`.
long peak_kib(std::vector<std::string> argv) {
    return peak_kib([&] {
        // The pointers refer to the strings of `argv`, which this function owns by value and does
        // not change afterwards. execvp needs the closing null pointer to find the end of the
        // list.
        std::vector<char*> args;
        for (std::string& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        // Reached only when execvp fails. Without it the child would return to the outer peak_kib,
        // leave with status 0 and pass for a successful run.
        std::_Exit(127);
    });
}

// Peak memory of ours and of `argv` (qpdf's) as counters beside the ratio. A child
// starts at the bench's own size, which `base_kib` gives: both peaks include it.
void report_peaks(benchmark::State& state, long ours, long theirs, const char* failed) {
    // A negative peak is the failure mark of peak_kib, and a ratio made from it would mean
    // nothing.
    if (ours < 0 || theirs < 0) return state.SkipWithError(failed);
    state.counters["ours_kib"] = static_cast<double>(ours);
    state.counters["qpdf_kib"] = static_cast<double>(theirs);
    state.counters["ratio"] = static_cast<double>(ours) / static_cast<double>(theirs);
    // Measured with a child that does nothing. A peak close to this value says little about the
    // tool itself.
    state.counters["base_kib"] = static_cast<double>(peak_kib([] {}));
}

// Peak memory of merging the fifty files, ours and qpdf's, each in a fresh process.
void BM_Merge50PeakMemory(benchmark::State& state) {
    // Taken before the forks, so the children inherit a finished corpus and its building stays out
    // of their work.
    const Corpus& c = corpus();
    std::vector<std::string> argv{"qpdf", "--empty", "--pages"};
    for (const fs::path& p : c.fifty) argv.push_back(p.string());
    argv.push_back("--");
    argv.push_back((c.dir / "qmerged-memory.pdf").string());
    long ours = 0, theirs = 0;
    for (auto _ : state) {
        ours = peak_kib([&] {
            // The status is the child's only way to report failure: 1 makes peak_kib return -1,
            // and then report_peaks skips the benchmark.
            if (!ops::merge(c.fifty, c.dir / "merged-memory.pdf", job::JobContext::silent())) std::_Exit(1);
        });
        theirs = peak_kib(argv);
    }
    report_peaks(state, ours, theirs, "a merge failed");
}
// The result is a peak, not a time, and only the last iteration's values are kept, so one
// iteration is enough.
BENCHMARK(BM_Merge50PeakMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// A file of `pages` pages, each drawing a 10 MB image of noise: 100 MB for ten.
// Made in a child of its own, so the bench does not carry its size into the children
// it measures.
fs::path large_file(const fs::path& dir, int pages = 10) {
    const fs::path path = dir / fmt::format("large-{}.pdf", pages);
    // The page count is in the name, so the rotate, watermark and compress benchmarks share one
    // file for each size.
    if (fs::exists(path)) return path;
    peak_kib([&] {
        std::vector<std::string> bodies{"<< /Type /Catalog /Pages 2 0 R >>"};
        std::string kids;
        // References rely on objects being numbered from 1 in the order of `bodies`: catalog 1,
        // page tree 2, then three for each page i, namely the page 3 + 3i, its image 4 + 3i and
        // its contents 5 + 3i. Page 1 therefore has 6, 7 and 8. Changing the order of the pushes
        // breaks these links.
        for (int i = 0; i < pages; ++i) kids += fmt::format("{} 0 R ", 3 + 3 * i);
        bodies.push_back(fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages));
        // Kept outside the page loop so that the sequence runs on and each image differs; equal
        // images could be merged by a tool that removes duplicates. It must not be zero, or it
        // would stay zero.
        std::uint64_t noise = 88172645463325252ull;
        for (int i = 0; i < pages; ++i) {
            bodies.push_back(fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                                         "/Resources << /XObject << /Im0 {} 0 R >> >> /Contents {} 0 R >>",
                                         4 + 3 * i, 5 + 3 * i));
            // 10,485,760 bytes, enough for the 2048 x 1706 x 3 = 10,481,664 that the image
            // declares.
            std::string data(10 << 20, '\0');
            for (char& byte : data) {
                noise ^= noise << 13, noise ^= noise >> 7, noise ^= noise << 17;
                // Keeps the low 8 bits of the state, which advances once for each byte.
                byte = static_cast<char>(noise);
            }
            bodies.push_back(fmt::format("<< /Type /XObject /Subtype /Image /Width 2048 /Height 1706 /ColorSpace /DeviceRGB "
                                         "/BitsPerComponent 8 /Length {} >>\nstream\n{}\nendstream",
                                         data.size(), data));
            // The matrix stretches the image's unit square to 612 x 792, the whole MediaBox, so
            // the picture fills the page.
            const std::string draw = "q 612 0 0 792 0 0 cm /Im0 Do Q";
            bodies.push_back(fmt::format("<< /Length {} >>\nstream\n{}\nendstream", draw.size(), draw));
        }
        kavrin_test::write_file(path, kavrin_test::handwritten_pdf(bodies));
    });
    return path;
}

// Peak memory of one tool on a large file of `state.range(0)` pages (10 MB each),
// ours and qpdf's doing the same job.
void large_peaks(benchmark::State& state, const std::function<bool(const fs::path&, const fs::path&)>& ours_run,
                 const std::vector<std::string>& qpdf_before, const std::vector<std::string>& qpdf_after) {
    const Corpus& c = corpus();
    // Made before the measured runs, so writing the input is in neither peak.
    const fs::path large = large_file(c.dir.path(), static_cast<int>(state.range(0)));
    std::vector<std::string> argv{"qpdf"};
    // The command is the options before the input, the input, the options after it, then the
    // output. Two lists are needed because rotating and compressing put their options first, while
    // an overlay follows the file it is laid on.
    argv.insert(argv.end(), qpdf_before.begin(), qpdf_before.end());
    argv.push_back(large.string());
    argv.insert(argv.end(), qpdf_after.begin(), qpdf_after.end());
    argv.push_back((c.dir / "qlarge-out.pdf").string());
    long ours = 0, theirs = 0;
    for (auto _ : state) {
        ours = peak_kib([&] {
            // `ours_run` returns true on success; false becomes exit status 1 and so a failed
            // measurement.
            if (!ours_run(large, c.dir / "large-out.pdf")) std::_Exit(1);
        });
        theirs = peak_kib(argv);
    }
    // For 30 pages the images alone come to 30 x 10,485,760 bytes, about 314.6 MB.
    state.counters["input_mb"] = static_cast<double>(fs::file_size(large)) / 1e6;
    report_peaks(state, ours, theirs, "a run failed");
}

// Peak memory of rotating every page of a large file, ours and qpdf's.
void BM_RotateLargePeakMemory(benchmark::State& state) {
    const std::vector<std::size_t> all = [&] {
        std::vector<std::size_t> pages(static_cast<std::size_t>(state.range(0)));
        // Page indices count from 0. The list is built in the parent, before the fork.
        for (std::size_t i = 0; i < pages.size(); ++i) pages[i] = i;
        return pages;
    }();
    large_peaks(state, [&](const fs::path& in, const fs::path& out) { return bool(ops::rotate(in, all, 90, out)); },
                {"--rotate=+90"}, {});
}
BENCHMARK(BM_RotateLargePeakMemory)->Arg(10)->Arg(30)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Watermarking against qpdf laying a one-page stamp over every page.
void BM_WatermarkLargePeakMemory(benchmark::State& state) {
    const ops::WatermarkOptions options{.text = "CONFIDENTIAL", .font_size = 48, .opacity = 0.3f, .angle = 45};
    // --repeat=1 lays page 1 of the stamp on all the pages. Without it, the one-page stamp would
    // reach the first page only.
    large_peaks(state,
                [&](const fs::path& in, const fs::path& out) {
                    return bool(ops::watermark(in, options, out, job::JobContext::silent()));
                },
                {}, {"--overlay", corpus().stamp.string(), "--repeat=1", "--"});
}
BENCHMARK(BM_WatermarkLargePeakMemory)->Arg(10)->Arg(30)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Compressing against qpdf packing streams and objects the same way.
void BM_CompressLargePeakMemory(benchmark::State& state) {
    large_peaks(state,
                [&](const fs::path& in, const fs::path& out) {
                    return bool(ops::compress(in, out, job::JobContext::silent()));
                },
                {"--compress-streams=y", "--object-streams=generate"}, {});
}
BENCHMARK(BM_CompressLargePeakMemory)->Arg(10)->Arg(30)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_RotateAll1000(benchmark::State& state) {
    const Corpus& c = corpus();
    std::vector<std::size_t> all(1000);
    // Ours takes an explicit list of pages, here 0 to 999.
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    for (auto _ : state)
        if (auto ok = ops::rotate(c.thousand, all, 90, c.dir / "rotated.pdf"); !ok)
            return state.SkipWithError(ok.error().display().c_str());
}
BENCHMARK(BM_RotateAll1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QpdfRotateAll1000(benchmark::State& state) {
    const Corpus& c = corpus();
    // Without a page range, --rotate applies to every page, so no list is needed.
    for (auto _ : state) qpdf(state, {"--rotate=+90", c.thousand.string(), (c.dir / "qrotated.pdf").string()});
}
BENCHMARK(BM_QpdfRotateAll1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Watermark1000(benchmark::State& state) {
    const Corpus& c = corpus();
    // The same text and settings as in the peak memory benchmark, here on 1,000 pages without
    // large images.
    ops::WatermarkOptions options{.text = "CONFIDENTIAL", .font_size = 48, .opacity = 0.3f, .angle = 45};
    for (auto _ : state)
        if (auto ok = ops::watermark(c.thousand, options, c.dir / "stamped.pdf", job::JobContext::silent()); !ok)
            return state.SkipWithError(ok.error().display().c_str());
}
BENCHMARK(BM_Watermark1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QpdfOverlay1000(benchmark::State& state) {
    const Corpus& c = corpus();
    for (auto _ : state)
        qpdf(state, {c.thousand.string(), "--overlay", c.stamp.string(), "--repeat=1", "--", (c.dir / "qstamped.pdf").string()});
}
BENCHMARK(BM_QpdfOverlay1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Compress(benchmark::State& state) {
    const Corpus& c = corpus();
    for (auto _ : state)
        if (auto ok = ops::compress(c.images, c.dir / "packed.pdf", job::JobContext::silent()); !ok)
            return state.SkipWithError(ok.error().display().c_str());
    // The sizes are read after the loop, from the file the last iteration wrote; a failed run has
    // already returned.
    state.counters["input_bytes"] = static_cast<double>(fs::file_size(c.images));
    state.counters["output_bytes"] = static_cast<double>(fs::file_size(c.dir / "packed.pdf"));
}
BENCHMARK(BM_Compress)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QpdfCompress(benchmark::State& state) {
    const Corpus& c = corpus();
    for (auto _ : state)
        qpdf(state, {"--compress-streams=y", "--object-streams=generate", c.images.string(),
                     (c.dir / "qpacked.pdf").string()});
    // To be read beside output_bytes of BM_Compress, which packs the same input.
    state.counters["output_bytes"] = static_cast<double>(fs::file_size(c.dir / "qpacked.pdf"));
}
BENCHMARK(BM_QpdfCompress)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
