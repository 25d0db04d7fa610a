// Reading a DOCX whose one paragraph is huge: 63 million characters in one run, or 3.9 million
// one-letter runs, both under the reader's limits. Each read runs in a child of its own, so the
// time and the peak memory it adds (VmHWM over VmRSS at the start) are its alone.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/document/io/io.h"
#include "tests/support/measure.h"
#include "tests/support/streamed_docx.h"

using namespace kavrin_core::document;

namespace {

// The package the program writes for one paragraph, its body replaced by `head`, `count` times
// `item` and `tail`, deflated as it is made.
Bytes docx_of(std::string_view item, std::size_t count, std::string_view head = "<w:p><w:r><w:t>",
              std::string_view tail = "</w:t></w:r></w:p>") {
    return kavrin_test::streamed_docx_body(head, item, count, tail);
}

struct Measured {
    double seconds = -1;
    long peak_kib = -1;
    long chars = 0;
};

// document::read of `bytes` (and a write of what it read, with `and_write`) in a child: its
// time and the resident memory it added at its peak.
Measured read_in_child(const Bytes& bytes, bool and_write) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        Measured m;
        const long before = kavrin_test::status_kib("VmRSS:");
        const auto start = std::chrono::steady_clock::now();
        auto opened = read(bytes, DocFormat::Docx);
        if (opened && and_write && !write(*opened, DocFormat::Docx)) opened = kavrin_core::fail(kavrin_core::CoreError::conversion("not written"));
        m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        m.peak_kib = kavrin_test::status_kib("VmHWM:") - before;
        if (!opened) m.seconds = -1;
        else m.chars = static_cast<long>(opened->plain_text().size());
        (void)!::write(fds[1], &m, sizeof m);
        _exit(0);
    }
    close(fds[1]);
    Measured m;
    if (child < 0 || ::read(fds[0], &m, sizeof m) != sizeof m) m = {};
    close(fds[0]);
    if (child > 0) waitpid(child, nullptr, 0);
    return m;
}

void report(benchmark::State& state, const Bytes& bytes, bool and_write = false) {
    Measured m;
    for (auto _ : state) {
        m = read_in_child(bytes, and_write);
        if (m.seconds < 0) return state.SkipWithError("the document did not read");
        state.SetIterationTime(m.seconds);
    }
    state.counters["peak_MiB"] = static_cast<double>(m.peak_kib) / 1024.0;
    state.counters["text_MiB"] = static_cast<double>(m.chars) / (1024.0 * 1024.0);
    state.counters["file_KiB"] = static_cast<double>(bytes.size()) / 1024.0;
}

// One paragraph of N million characters in one run: words of ten letters and a space.
void BM_DocxOneLongParagraph(benchmark::State& state) {
    const std::size_t words = static_cast<std::size_t>(state.range(0)) * 1'000'000 / 11;
    report(state, docx_of("abcdefghij ", words, R"(<w:p><w:r><w:t xml:space="preserve">)"));
}
BENCHMARK(BM_DocxOneLongParagraph)->Arg(1)->Arg(16)->Arg(63)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

// One paragraph of N thousand one-letter runs, all formatted alike.
void BM_DocxManyRuns(benchmark::State& state) {
    report(state, docx_of("<w:r><w:t>a</w:t></w:r>", static_cast<std::size_t>(state.range(0)) * 1000, "<w:p>", "</w:p>"));
}
BENCHMARK(BM_DocxManyRuns)->Arg(100)->Arg(1000)->Arg(3900)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

// The same read and saved again as DOCX, the source package kept.
void BM_DocxManyRunsReadAndWritten(benchmark::State& state) {
    report(state, docx_of("<w:r><w:t>a</w:t></w:r>", static_cast<std::size_t>(state.range(0)) * 1000, "<w:p>", "</w:p>"),
           true);
}
BENCHMARK(BM_DocxManyRunsReadAndWritten)->Arg(3900)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

// The same with every other run bold, as the program writes them: nothing folds, each run is
// one of the model.
void BM_DocxManyRunsAlternating(benchmark::State& state) {
    report(state, docx_of(R"(<w:r><w:t xml:space="preserve">a</w:t></w:r>)"
                          R"(<w:r><w:rPr><w:b/></w:rPr><w:t xml:space="preserve">a</w:t></w:r>)",
                          static_cast<std::size_t>(state.range(0)) * 500, "<w:p>", "</w:p>"));
}
BENCHMARK(BM_DocxManyRunsAlternating)->Arg(100)->Arg(1000)->Arg(3900)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

// The same read and saved again as DOCX.
void BM_DocxManyRunsAlternatingReadAndWritten(benchmark::State& state) {
    report(state, docx_of(R"(<w:r><w:t xml:space="preserve">a</w:t></w:r>)"
                          R"(<w:r><w:rPr><w:b/></w:rPr><w:t xml:space="preserve">a</w:t></w:r>)",
                          static_cast<std::size_t>(state.range(0)) * 500, "<w:p>", "</w:p>"),
           true);
}
BENCHMARK(BM_DocxManyRunsAlternatingReadAndWritten)->Arg(1000)->Arg(3900)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

// N thousand runs of eight formatting elements each, two kinds in turn.
void BM_DocxManyFormattedRuns(benchmark::State& state) {
    report(state, docx_of("<w:r><w:rPr><w:b/><w:i/><w:caps/><w:strike/><w:smallCaps/><w:u w:val=\"single\"/>"
                          "<w:sz w:val=\"24\"/><w:color w:val=\"FF0000\"/></w:rPr><w:t>a</w:t></w:r>"
                          "<w:r><w:rPr><w:b/><w:i/><w:caps/><w:strike/><w:smallCaps/><w:u w:val=\"single\"/>"
                          "<w:sz w:val=\"24\"/><w:color w:val=\"0000FF\"/></w:rPr><w:t>a</w:t></w:r>",
                          static_cast<std::size_t>(state.range(0)) * 500, "<w:p>", "</w:p>"));
}
BENCHMARK(BM_DocxManyFormattedRuns)->Arg(1000)->Arg(1700)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
