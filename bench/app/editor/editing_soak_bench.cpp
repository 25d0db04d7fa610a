// The random editing session of the editor tests run long: thousands of steps
// of typing, Enter and Backspace at page ends, footnote references, copies,
// table operations, undo and redo over a long document, each compared with a
// new editor of the same document. Not run in CI; a difference stops the run
// with the steps that led to it. The time is that of a step and its check.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "tests/app/editor/editing_session.h"

namespace {

// Arguments: steps per session, sections of the document (about a page each), window height in px.
void BM_RandomEditingAgainstANewEditor(benchmark::State& state) {
    std::uint64_t seed = 0x2545F4914F6CDD1Dull;
    std::int64_t steps = 0;
    for (auto _ : state) {
        kavrin_test::editing::Options o;
        o.seed = seed;
        o.steps = static_cast<int>(state.range(0));
        o.sections = static_cast<int>(state.range(1));
        o.window = ImVec2(1200.0f, static_cast<float>(state.range(2)));
        const std::string difference = kavrin_test::editing::session(o);
        if (!difference.empty()) {
            state.SkipWithError(("seed " + std::to_string(seed) + ": " + difference).c_str());
            break;
        }
        steps += state.range(0);
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    }
    state.counters["steps"] = benchmark::Counter(static_cast<double>(steps));
    state.counters["steps/s"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RandomEditingAgainstANewEditor)
    ->Args({1000, 8, 900})
    ->Args({1000, 4, 9000})
    ->Iterations(4)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
