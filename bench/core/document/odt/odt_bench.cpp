// Reading a 1,000-page ODT into the document model, and writing it fresh and
// back into its source, beside pandoc reading the same file into its JSON
// document tree and writing that tree as ODT, in the same run. The document is
// generated, saved by our DOCX writer and converted by LibreOffice in the set-up.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "bench/core/document/reader_bench.h"
#include "core/document/docx/writer.h"
#include "core/document/odt/odt.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/soffice.h"

using namespace kavrin_core::document;
namespace fs = std::filesystem;

namespace {

// About 1,000 pages: 11,000 paragraphs of some 60 words (headings every 50,
// list items every 7, styled runs and a link), 220 tables and 55 pictures.
Document generated() {
    Document d;
    RunStyle bold;
    bold.bold = true;
    RunStyle italic;
    italic.italic = true;
    RunStyle link;
    link.link = Symbol("https://example.org/");
    for (int i = 0; i < 11000; ++i) {
        if (i % 50 == 0) {
            Paragraph h = Paragraph::plain(fmt::format("Section {}", i));
            // Every third heading is at level 1: sections 0, 150 and 300 get it, while 50, 100,
            // 200 and 250 get level 2.
            h.format.role = Role::heading(i % 150 == 0 ? 1 : 2);
            d.blocks.emplace_back(std::move(h));
            continue;
        }
        Paragraph p;
        p.push_text(fmt::format("Paragraph {} holds ordinary words of a long report that runs over many pages, ", i), {});
        p.push_text("a bold phrase in the middle", bold);
        p.push_text(", then some plain words again that fill the line and the next one and the one after it, ", {});
        p.push_text("italic words for a change", italic);
        p.push_text(" and a link", link);
        p.push_text("\twith a tab and the end of a sentence that goes on a little longer to fill the page.", {});
        // Odd multiples of 7 become numbered items and even ones bullets: 7 is numbered, 14 a
        // bullet, 21 numbered. List items therefore stand apart, with ordinary paragraphs between
        // them.
        if (i % 7 == 0) p.format.list = ListItem{i % 14 == 0 ? ListKind::Bullet : ListKind::Numbered, 0};
        p.format.align = Align::Justify;
        d.blocks.emplace_back(std::move(p));
        // This matches 25, 75 and so on up to 10,975, which makes the 220 tables. Each follows the
        // paragraph with the same number, and its cells carry that number, as in "T25 R0 C0".
        if (i % 50 == 25) {
            Table t = Table::grid(4, 3);
            for (std::size_t r = 0; r < 4; ++r) {
                for (std::size_t c = 0; c < 3; ++c) t.rows[r].cells[c].paragraphs = {Paragraph::plain(fmt::format("T{} R{} C{}", i, r, c))};
            }
            d.blocks.emplace_back(std::move(t));
        }
        if (i % 200 == 100) {
            d.images.push_back(Image::from_data(reader_bench::seeded_png(i / 200), "png"));
            Paragraph pic;
            pic.runs.push_back(Run::image_run(d.images.size() - 1));
            d.blocks.emplace_back(std::move(pic));
        }
    }
    return d;
}

// An empty bytes field marks a set-up that stopped early; the benchmarks test it before they touch
// anything else.
struct Corpus {
    Bytes bytes;
    fs::path file;
    fs::path json;  // pandoc's tree of the same file
    fs::path dir;
    Document document;
};

const Corpus& corpus() {
    static const Corpus c = [] {
        Corpus out;
        out.dir = fs::temp_directory_path() / fmt::format("kavrin-odt-bench-{}", ::getpid());
        // Creating the subdirectory also creates out.dir itself, which the files below need.
        fs::create_directories(out.dir / "out");
        auto docx = docx::write(generated());
        // Returning here or after a failed conversion leaves bytes empty, so the benchmarks are
        // skipped with a message instead of the program ending.
        if (!docx) return out;
        const fs::path source = out.dir / "report.docx";
        kavrin_test::write_file(source, std::string(docx->begin(), docx->end()));
        auto made = kavrin_test::soffice_convert(source, "odt", out.dir / "out", out.dir / "profile",
                                                 std::chrono::seconds(600));
        if (!made) return out;
        out.file = *made;
        out.bytes = kavrin_test::read_bytes(out.file);
        // The model to be written is read from the ODT file instead of being taken from
        // generated(), so that it can carry the source that write_bench keeps or clears.
        if (auto d = odt::read(out.bytes)) out.document = std::move(*d);
        out.json = out.dir / "report.json";
        // The exit status is not used here; BM_PandocJsonToOdt checks that the tree exists before
        // it starts.
        kavrin_test::run({"pandoc", "-f", "odt", "-t", "json", "-o", out.json.string(), out.file.string()});
        return out;
    }();
    return c;
}

void BM_OdtRead(benchmark::State& state) {
    const Corpus& c = corpus();
    if (c.bytes.empty()) return state.SkipWithError("LibreOffice did not make the ODT file");
    reader_bench::read_bytes(state, c.bytes, [](std::span<const std::uint8_t> b) { return odt::read(b); });
}
BENCHMARK(BM_OdtRead)->Unit(benchmark::kMillisecond);

// The same file read by pandoc into its JSON document tree, written to /dev/null.
void BM_PandocOdtToJson(benchmark::State& state) {
    const Corpus& c = corpus();
    if (c.bytes.empty()) return state.SkipWithError("LibreOffice did not make the ODT file");
    reader_bench::pandoc_to_json(state, "odt", c.file, c.bytes.size());
}
// Wall time is used because pandoc works in its own process, and three fixed passes keep the slow
// side of the comparison short.
BENCHMARK(BM_PandocOdtToJson)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Shared body of the two write benchmarks. With fresh set, the document is written without its
// source; otherwise the source it was read with stays attached.
void write_bench(benchmark::State& state, bool fresh) {
    const Corpus& c = corpus();
    if (c.bytes.empty()) return state.SkipWithError("LibreOffice did not make the ODT file");
    // The corpus is constant and shared, so the source is cleared on a copy; otherwise a fresh run
    // would take it away from the write-back run. The copy is made before the loop and is not
    // timed.
    Document document = c.document;
    if (fresh) document.source.reset();
    std::size_t size = 0;
    for (auto _ : state) {
        auto bytes = odt::write(document);
        // A failed write ends the benchmark with the writer's own error text, and the result is
        // not dereferenced.
        if (!bytes) return state.SkipWithError(bytes.error().display().c_str());
        size = bytes->size();
        benchmark::DoNotOptimize(bytes->data());
    }
    // This reports the size of the last file written, which lets the fresh and written-back
    // outputs be compared in size as well as in time.
    state.counters["bytes_out"] = static_cast<double>(size);
}

void BM_OdtWriteFresh(benchmark::State& state) { write_bench(state, true); }
BENCHMARK(BM_OdtWriteFresh)->Unit(benchmark::kMillisecond);

void BM_OdtWriteBack(benchmark::State& state) { write_bench(state, false); }
BENCHMARK(BM_OdtWriteBack)->Unit(benchmark::kMillisecond);

// pandoc writing its tree of the same document as ODT.
void BM_PandocJsonToOdt(benchmark::State& state) {
    const Corpus& c = corpus();
    // Both parts of the set-up can fail separately: LibreOffice may give no ODT, or pandoc may
    // leave no tree of it.
    if (c.bytes.empty() || !fs::exists(c.json)) return state.SkipWithError("no pandoc tree of the document");
    // The output goes to a real file in the corpus directory, and each pass writes to the same
    // path, so the passes do not pile up files.
    const fs::path out = c.dir / "pandoc.odt";
    for (auto _ : state) {
        if (kavrin_test::run({"pandoc", "-f", "json", "-t", "odt", "-o", out.string(), c.json.string()}) != 0) {
            return state.SkipWithError("pandoc failed or is not installed");
        }
    }
}
BENCHMARK(BM_PandocJsonToOdt)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return reader_bench::run_and_remove(argc, argv, [] { return corpus().dir; });
}
