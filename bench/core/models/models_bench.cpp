// The digest and the download of a 100 MB file, each beside the system tool doing the
// same work: sha256sum for sha256_file ("vs_sha256sum": its time over ours, want >= 0.9)
// and curl -o for download_file from the loopback fake ("vs_curl": our time over curl's,
// want <= 1.2).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>

#include "core/models/download.h"
#include "core/provenance/digest.h"
#include "tests/fakes/model_host.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace kavrin_core;
using Clock = std::chrono::steady_clock;
// This is 104,857,600 bytes, while the MB_per_s counters divide by 1e6 and so report decimal
// megabytes.
constexpr size_t kSize = 100u << 20;

std::string noise(size_t size) {
    std::string out(size, '\0');
    // The state must not start at zero: shifts and XORs of zero stay zero, and the file would be
    // all zeros.
    uint64_t x = 88172645463325252ull;
    // Fills whole 8-byte words only, so a size that is not a multiple of 8 would keep up to 7 zero
    // bytes at its end. kSize is a multiple.
    for (size_t i = 0; i + 8 <= size; i += 8) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        std::memcpy(out.data() + i, &x, 8);
    }
    return out;
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void BM_Sha256File100MB(benchmark::State& state) {
    kavrin_test::TempDir dir;
    const auto file = dir.write("big.bin", noise(kSize));
    double ours = 0, tool = 0;
    // Each iteration runs both tools, so the benchmark's own time covers the pair. The separate
    // sums in `ours` and `tool` are what the counters use.
    for (auto _ : state) {
        auto start = Clock::now();
        auto digest = provenance::sha256_file(file);
        ours += seconds_since(start);
        if (!digest) {
            state.SkipWithError(digest.error().display().c_str());
            return;
        }
        start = Clock::now();
        // The tool's time includes starting its process.
        if (kavrin_test::run({"sha256sum", file.string()}) != 0) {
            state.SkipWithError("sha256sum failed");
            return;
        }
        tool += seconds_since(start);
    }
    // With 5 iterations taking 0.5 s in `ours`, this gives 104,857,600 x 5 / 0.5 / 1e6 = 1048.6.
    state.counters["MB_per_s"] = static_cast<double>(kSize) * static_cast<double>(state.iterations()) / ours / 1e6;
    state.counters["vs_sha256sum"] = tool / ours;
}

void BM_DownloadFile100MB(benchmark::State& state) {
    kavrin_test::FakeModelHost host;
    host.put("/big.bin", {noise(kSize), "\"big\""});
    host.set_pace(1 << 20, std::chrono::milliseconds(0));
    kavrin_test::TempDir dir;
    const auto dest = dir / "big.bin.part";
    double ours = 0, tool = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        auto got = models::download_file(host.url("/big.bin"), dest, "big", job::JobContext::silent());
        ours += seconds_since(start);
        // A download that reports success with the wrong size fails too, since its time would not
        // be comparable with curl's.
        if (!got || got->size != kSize) {
            state.SkipWithError(got ? "short download" : got.error().display().c_str());
            return;
        }
        start = Clock::now();
        if (kavrin_test::run({"curl", "-s", "-o", (dir / "curl.bin").string(), host.url("/big.bin")}) != 0) {
            state.SkipWithError("curl failed");
            return;
        }
        tool += seconds_since(start);
    }
    state.counters["MB_per_s"] = static_cast<double>(kSize) * static_cast<double>(state.iterations()) / ours / 1e6;
    // The ratio is the other way up from vs_sha256sum: here a value below 1 means ours was faster.
    state.counters["vs_curl"] = ours / tool;
}

}  // namespace

// Five iterations give five runs of each tool, taken alternately.
BENCHMARK(BM_Sha256File100MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_DownloadFile100MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

BENCHMARK_MAIN();
