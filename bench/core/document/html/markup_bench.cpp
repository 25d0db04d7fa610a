// Reading and writing a generated 1,000-page document as HTML, Markdown and RTF,
// beside pandoc doing the same with the same files in the same run, and the
// hostile input patterns at 1 MB and 10 MB (time per MB should stay flat).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/core/document/reader_bench.h"
#include "core/document/html/html.h"
#include "core/document/markdown/markdown.h"
#include "core/document/rtf/rtf.h"
#include "tests/support/files.h"
#include "tests/support/png.h"
#include "tests/support/process.h"

using namespace kavrin_core::document;
namespace fs = std::filesystem;

namespace {

// About 1,000 pages: per page a heading, eight styled paragraphs, a short list,
// every tenth page a table and a picture, and a note reference.
Document make_document() {
    Document d;
    // Coordinates run from 0 to 31, so the largest channel value is 31 * 8 = 248 and the cast to a
    // byte does not wrap.
    std::string png = kavrin_test::rgb_png(32, 32, [](std::uint32_t x, std::uint32_t y) {
        return kavrin_test::Rgb{static_cast<std::uint8_t>(x * 8), static_cast<std::uint8_t>(y * 8), 0};
    });
    // This must be the first image added, because the picture runs below refer to it by index 0.
    d.images.push_back(Image::from_data(Bytes(png.begin(), png.end()), "png"));
    RunStyle bold, italic, link;
    bold.bold = true;
    italic.italic = true;
    link.link = Symbol::intern("https://example.org/page");
    const std::string words =
        "Kavrin hujjatlarni ochadi, tahrirlaydi va saqlaydi; the quick brown fox jumps over the lazy dog while "
        "Привет мир reads on. ";
    for (int page = 0; page < 1000; ++page) {
        Paragraph h = Paragraph::plain(fmt::format("Chapter {}", page + 1));
        // Heading levels cycle 1, 2, 3 with the page: page 0 gives level 1, page 2 gives level 3
        // and page 3 is back at level 1.
        h.format.role = Role::heading(page % 3 + 1);
        d.blocks.push_back(h);
        for (int k = 0; k < 8; ++k) {
            Paragraph p;
            // The filler text goes in four times per paragraph, twice here and once in each of two
            // later runs, with styled runs between so that the writers have to switch formatting
            // inside a paragraph.
            p.runs.push_back(Run::text_run(words + words));
            p.runs.push_back(Run::text_run("bold words", bold));
            p.runs.push_back(Run::text_run(" and " + words));
            p.runs.push_back(Run::text_run("italic text", italic));
            p.runs.push_back(Run::text_run(" with a "));
            p.runs.push_back(Run::text_run("link", link));
            p.runs.push_back(Run::text_run(". " + words));
            if (k == 0) {
                // The run stores the index that the note will get on the next line, so it has to
                // be built before the push. On page 0 the list is empty and the run holds 0; with
                // the order swapped it would point one past its note.
                p.runs.push_back(Run::note_run(d.notes.size()));
                d.notes.push_back(Note{{Paragraph::plain(fmt::format("Note of page {}.", page + 1))}, std::nullopt});
            }
            d.blocks.push_back(p);
        }
        for (int k = 0; k < 4; ++k) {
            Paragraph item = Paragraph::plain(fmt::format("Item {} of the list", k + 1));
            // The four items come out as bullet 0, numbered 0, bullet 1, numbered 1: k % 2 picks
            // the kind and k / 2 the second value, so kind changes from item to item and the
            // second value halfway.
            item.format.list = ListItem{k % 2 ? ListKind::Numbered : ListKind::Bullet, static_cast<std::uint8_t>(k / 2)};
            d.blocks.push_back(item);
        }
        // Pages 0, 10 and so on up to 990 match, which gives 100 tables and 100 picture paragraphs
        // in the document.
        if (page % 10 == 0) {
            Table t;
            for (int r = 0; r < 5; ++r) {
                Row row;
                for (int c = 0; c < 4; ++c) row.cells.push_back(Cell{{Paragraph::plain(fmt::format("r{}c{}", r, c))}, 1});
                t.rows.push_back(row);
            }
            d.blocks.push_back(t);
            Paragraph pic;
            // The 100 picture paragraphs share the one stored image, so the model holds its bytes
            // once however often it is shown.
            pic.runs.push_back(Run::image_run(0));
            d.blocks.push_back(pic);
        }
    }
    return d;
}

// One document in the forms the benchmarks need: the model for our writers, text and bytes in
// memory for our readers, and files on disk for pandoc, which runs as a separate process.
struct Corpus {
    Document document;
    std::string html, markdown;
    Bytes rtf;
    fs::path dir, html_file, markdown_file, html_json, markdown_json, rtf_file, rtf_json;
};

// The corpus is built on the first call and kept for the whole run, so our side and pandoc work on
// the same content. Benchmarks fetch it before their timing loop; otherwise the first one would be
// charged for the generation and the pandoc runs in here.
const Corpus& corpus() {
    static const Corpus c = [] {
        Corpus out;
        out.document = make_document();
        // These outputs serve twice: as the input of the read benchmarks and, through their sizes,
        // as the byte counts behind the throughput figures.
        out.html = html::write(out.document);
        out.markdown = markdown::write(out.document);
        out.rtf = rtf::write(out.document);
        // The process id keeps two runs at the same time out of each other's files.
        out.dir = fs::temp_directory_path() / fmt::format("kavrin-markup-bench-{}", ::getpid());
        fs::create_directories(out.dir);
        out.html_file = out.dir / "doc.html";
        out.markdown_file = out.dir / "doc.md";
        out.html_json = out.dir / "html.json";
        out.markdown_json = out.dir / "md.json";
        kavrin_test::write_file(out.html_file, out.html);
        kavrin_test::write_file(out.markdown_file, out.markdown);
        out.rtf_file = out.dir / "doc.rtf";
        out.rtf_json = out.dir / "rtf.json";
        kavrin_test::write_file(out.rtf_file, std::string(out.rtf.begin(), out.rtf.end()));
        // The source file has to be on disk before this call. The exit status is not looked at
        // here; if no tree is produced, the benchmark that reads it gets a failing exit code from
        // pandoc and is skipped with a message.
        kavrin_test::run({"pandoc", "-f", "rtf", "-t", "json", "-o", out.rtf_json.string(), out.rtf_file.string()});
        // pandoc's own trees of the same files, for its writing side.
        kavrin_test::run({"pandoc", "-f", "html", "-t", "json", "-o", out.html_json.string(), out.html_file.string()});
        kavrin_test::run(
            {"pandoc", "-f", "markdown", "-t", "json", "-o", out.markdown_json.string(), out.markdown_file.string()});
        return out;
    }();
    return c;
}

void BM_HtmlRead(benchmark::State& state) {
    const Corpus& c = corpus();
    for (auto _ : state) {
        auto d = html::read(c.html);
        // Handing the block pointer to the library keeps the compiler from dropping the parse as
        // unused. The document is destroyed at the end of each pass, so freeing it is part of the
        // measured time.
        benchmark::DoNotOptimize(d->blocks.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.html.size()));
}
BENCHMARK(BM_HtmlRead)->Unit(benchmark::kMillisecond);

void BM_HtmlWrite(benchmark::State& state) {
    const Corpus& c = corpus();
    for (auto _ : state) benchmark::DoNotOptimize(html::write(c.document));
    // The rate is based on the size of the HTML produced, not on the size of the model, so it can
    // be set beside the rate of BM_HtmlRead.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.html.size()));
}
BENCHMARK(BM_HtmlWrite)->Unit(benchmark::kMillisecond);

void BM_MarkdownRead(benchmark::State& state) {
    const Corpus& c = corpus();
    for (auto _ : state) {
        auto d = markdown::read(c.markdown);
        benchmark::DoNotOptimize(d->blocks.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.markdown.size()));
}
BENCHMARK(BM_MarkdownRead)->Unit(benchmark::kMillisecond);

void BM_MarkdownWrite(benchmark::State& state) {
    const Corpus& c = corpus();
    for (auto _ : state) benchmark::DoNotOptimize(markdown::write(c.document));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.markdown.size()));
}
BENCHMARK(BM_MarkdownWrite)->Unit(benchmark::kMillisecond);

void BM_RtfRead(benchmark::State& state) {
    const Corpus& c = corpus();
    for (auto _ : state) {
        auto d = rtf::read(c.rtf);
        benchmark::DoNotOptimize(d->blocks.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.rtf.size()));
}
BENCHMARK(BM_RtfRead)->Unit(benchmark::kMillisecond);

void BM_RtfWrite(benchmark::State& state) {
    const Corpus& c = corpus();
    for (auto _ : state) benchmark::DoNotOptimize(rtf::write(c.document));
    // As with the other writers, throughput counts output bytes: the RTF saved in the corpus came
    // from this same document.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.rtf.size()));
}
BENCHMARK(BM_RtfWrite)->Unit(benchmark::kMillisecond);

// One table row of `cells` cells of one short word each.
Document one_row(std::size_t cells) {
    Table t;
    Row row;
    for (std::size_t c = 0; c < cells; ++c) row.cells.push_back(Cell{{Paragraph::plain("w")}, 1});
    // Moving the row hands over its cell storage instead of copying up to 100,000 cells.
    t.rows.push_back(std::move(row));
    Document d;
    d.blocks.push_back(std::move(t));
    return d;
}

// The RTF writer on one row of 25,000 and 100,000 cells: four times the cells, four times the time.
void BM_RtfWriteOneRow(benchmark::State& state) {
    const Document d = one_row(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(rtf::write(d));
    // Items are cells, so if the writer is linear the items per second stay level between the two
    // sizes.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RtfWriteOneRow)->Arg(25'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// An HTML row of 50,000 and 200,000 cells read and saved as RTF.
void BM_HtmlRowToRtf(benchmark::State& state) {
    // The input is built before timing starts. A cell takes 10 bytes and the wrapper 24, so 50,000
    // cells make a page of 500,024 bytes.
    std::string page = "<table><tr>";
    for (std::int64_t c = 0; c < state.range(0); ++c) page += "<td>w</td>";
    page += "</tr></table>";
    for (auto _ : state) {
        auto d = html::read(page);
        // SkipWithError does not leave the loop by itself, so the return is needed to keep a
        // failed read from being dereferenced below.
        if (!d) return state.SkipWithError("html read failed");
        benchmark::DoNotOptimize(rtf::write(*d));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HtmlRowToRtf)->Arg(50'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

// pandoc on the same files, output to /dev/null.
void pandoc(benchmark::State& state, std::vector<std::string> args, std::size_t bytes) {
    // Each pass starts a new process, so pandoc's start-up is included in its time.
    for (auto _ : state) {
        if (kavrin_test::run(args) != 0) return state.SkipWithError("pandoc failed or is not installed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_PandocHtmlToJson(benchmark::State& state) {
    const Corpus& c = corpus();
    pandoc(state, {"pandoc", "-f", "html", "-t", "json", "-o", "/dev/null", c.html_file.string()}, c.html.size());
}
// The work happens in a child process, whose CPU time is not charged to this thread, so wall time
// is what has to be reported. The count is fixed at two because a single pass is slow.
BENCHMARK(BM_PandocHtmlToJson)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_PandocJsonToHtml(benchmark::State& state) {
    const Corpus& c = corpus();
    // The input is the JSON tree, but the byte count is that of the HTML file, which gives the
    // same base as BM_HtmlWrite.
    pandoc(state, {"pandoc", "-f", "json", "-t", "html", "-o", "/dev/null", c.html_json.string()}, c.html.size());
}
BENCHMARK(BM_PandocJsonToHtml)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_PandocMarkdownToJson(benchmark::State& state) {
    const Corpus& c = corpus();
    pandoc(state, {"pandoc", "-f", "markdown", "-t", "json", "-o", "/dev/null", c.markdown_file.string()},
           c.markdown.size());
}
BENCHMARK(BM_PandocMarkdownToJson)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_PandocJsonToMarkdown(benchmark::State& state) {
    const Corpus& c = corpus();
    pandoc(state, {"pandoc", "-f", "json", "-t", "markdown", "-o", "/dev/null", c.markdown_json.string()},
           c.markdown.size());
}
BENCHMARK(BM_PandocJsonToMarkdown)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_PandocRtfToJson(benchmark::State& state) {
    const Corpus& c = corpus();
    pandoc(state, {"pandoc", "-f", "rtf", "-t", "json", "-o", "/dev/null", c.rtf_file.string()}, c.rtf.size());
}
BENCHMARK(BM_PandocRtfToJson)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_PandocJsonToRtf(benchmark::State& state) {
    const Corpus& c = corpus();
    // The RTF size is passed here rather than the size of the JSON tree, for a rate comparable
    // with BM_RtfWrite.
    pandoc(state, {"pandoc", "-f", "json", "-t", "rtf", "-o", "/dev/null", c.rtf_json.string()}, c.rtf.size());
}
BENCHMARK(BM_PandocJsonToRtf)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// A pattern repeated to `mb` megabytes.
std::string repeated(std::string_view pattern, std::int64_t mb) {
    std::string out;
    // Shifting by 20 multiplies by 1,048,576, so 10 gives 10,485,760 bytes.
    std::size_t size = static_cast<std::size_t>(mb) << 20;
    // Whole copies are appended, so the result can run past the target by up to one byte less than
    // the pattern; the extra room avoids a reallocation. The 3-byte "_a " at 1 MB ends at
    // 1,048,578 bytes.
    out.reserve(size + pattern.size());
    while (out.size() < size) out += pattern;
    return out;
}

// Works with any callable that takes the input string and returns something pointing to a
// document. The input is built once outside the loop, and the rate uses its real length, not the
// nominal megabytes.
template <class Reader>
void hostile(benchmark::State& state, std::string_view pattern, Reader read) {
    std::string input = repeated(pattern, state.range(0));
    for (auto _ : state) {
        auto d = read(input);
        benchmark::DoNotOptimize(d->blocks.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

// At 1 MB this opens 262,144 bold tags and closes none, so the cost of tracking open formatting
// shows up.
void BM_HtmlUnclosedBold(benchmark::State& s) { hostile(s, "<b>x", html::read); }
// The "<" inside the script is plain text in HTML, so the reader has to look on for the real end
// tag in each copy.
void BM_HtmlScripts(benchmark::State& s) { hostile(s, "<script>a<b</script>t", html::read); }
void BM_HtmlUnclosedDivs(benchmark::State& s) { hostile(s, "<div><p>y", html::read); }
// An underscore after a space and before a letter can open emphasis but not close it, so openers
// pile up without a match.
void BM_MarkdownUnderscores(benchmark::State& s) { hostile(s, "_a ", markdown::read); }
void BM_MarkdownBrackets(benchmark::State& s) { hostile(s, "[", markdown::read); }
// Where copies join, two backticks meet the next one and form a run of three. The very first run
// is a single backtick with no equal anywhere after it, so a search for its partner goes to the
// end of the input.
void BM_MarkdownBackticks(benchmark::State& s) { hostile(s, "`a``", markdown::read); }
// Each copy begins a link target, and no closing parenthesis ever follows.
void BM_MarkdownLinkOpeners(benchmark::State& s) { hostile(s, "[a](", markdown::read); }
BENCHMARK(BM_HtmlUnclosedBold)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HtmlScripts)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HtmlUnclosedDivs)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkdownUnderscores)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkdownBrackets)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkdownBackticks)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkdownLinkOpeners)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace

// The directory is given as a lambda, so evaluating the arguments does not build the corpus.
// Because the corpus is a static, the lambda yields the same directory the benchmarks used.
int main(int argc, char** argv) {
    return reader_bench::run_and_remove(argc, argv, [] { return corpus().dir; });
}
