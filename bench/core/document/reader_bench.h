// What the document format benchmarks share: the seeded pictures of their
// generated documents, a reader timed over a file's bytes, pandoc reading the
// same file, and a main that removes the scratch files after the run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <system_error>

#include "core/document/document.h"
#include "tests/support/png.h"
#include "tests/support/process.h"

namespace reader_bench {

// A 64 x 64 RGB picture whose colour depends on `seed`.
inline kavrin_core::document::Bytes seeded_png(int seed) {
    const std::string picture = kavrin_test::rgb_png(64, 64, [seed](std::uint32_t x, std::uint32_t y) {
        return kavrin_test::Rgb{static_cast<std::uint8_t>((static_cast<int>(x) * 4 + seed) & 0xFF),
                                static_cast<std::uint8_t>((y * 4) & 0xFF), static_cast<std::uint8_t>((seed * 8) & 0xFF)};
    });
    return kavrin_core::document::Bytes(picture.begin(), picture.end());
}

// `read` over `bytes` each iteration; the block count goes to the counters.
template <class Read>
void read_bytes(benchmark::State& state, std::span<const std::uint8_t> bytes, Read read) {
    std::size_t blocks = 0;
    for (auto _ : state) {
        auto d = read(bytes);
        if (!d) return state.SkipWithError(d.error().display().c_str());
        blocks = d->blocks.size();
        benchmark::DoNotOptimize(d->blocks.data());
    }
    state.counters["blocks"] = static_cast<double>(blocks);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// pandoc reading `file` (`size` bytes) from `format` into its JSON document tree, written to /dev/null.
inline void pandoc_to_json(benchmark::State& state, const std::string& format, const std::filesystem::path& file,
                           std::size_t size) {
    for (auto _ : state) {
        if (kavrin_test::run({"pandoc", "-f", format, "-t", "json", "-o", "/dev/null", file.string()}) != 0) {
            return state.SkipWithError("pandoc failed or is not installed");
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// Runs the benchmarks, then removes what `scratch` names (a file or a folder).
inline int run_and_remove(int argc, char** argv, const std::function<std::filesystem::path()>& scratch) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(scratch(), ec);
    return 0;
}

}  // namespace reader_bench
