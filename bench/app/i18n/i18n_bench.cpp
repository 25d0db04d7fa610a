// Lookups of interface texts: how many per millisecond, and that `t` never allocates.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "app/i18n.h"

namespace {

std::atomic<long> g_allocations{0};

}  // namespace

// Every allocation of the process goes through here, so a lookup that allocates shows up.
// GCC pairs the inlined free() with its built-in operator new and warns; these two do match.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using kavrin_desktop::i18n::I18n;
using Clock = std::chrono::steady_clock;

double per_ms(long count, Clock::time_point start) {
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return ms > 0 ? static_cast<double>(count) / ms : 0.0;
}
using kavrin_desktop::i18n::Locale;

// A frame's worth of keys: present in the current language, English-only fallbacks and missing keys.
std::vector<std::string> frame_keys(const I18n& i18n) {
    std::vector<std::string> keys;
    for (const auto& [key, text] : i18n.catalog(Locale::En)) keys.push_back(key);
    keys.push_back("nav.nowhere");
    keys.push_back("tab.home");
    return keys;
}

void BM_T(benchmark::State& state, Locale locale) {
    I18n i18n("en");
    i18n.locale = locale;
    const auto keys = frame_keys(i18n);
    std::size_t i = 0;
    long lookups = 0;
    const long before = g_allocations.load();
    const auto start = Clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(i18n.t(keys[i]));
        if (++i == keys.size()) i = 0;
        ++lookups;
    }
    const long allocations = g_allocations.load() - before;
    state.counters["lookups_per_ms"] = per_ms(lookups, start);
    state.counters["allocations"] = static_cast<double>(allocations);
    if (allocations != 0) state.SkipWithError("t allocated");
}
BENCHMARK_CAPTURE(BM_T, uz, Locale::Uz);
BENCHMARK_CAPTURE(BM_T, ru, Locale::Ru);

void BM_Tf(benchmark::State& state) {
    I18n i18n("ru");
    long lookups = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(i18n.tf("job.progress", {{"done", "3"}, {"total", "10"}, {"percent", "30"}}));
        ++lookups;
    }
    state.counters["lookups_per_ms"] = per_ms(lookups, start);
}
BENCHMARK(BM_Tf);

// An I18n of the built-in catalogs, after the first: the start makes several (the window's
// title, the context), and each used to read the four catalogs again.
void BM_BuiltInCatalogs(benchmark::State& state) {
    (void)I18n("en");
    for (auto _ : state) benchmark::DoNotOptimize(I18n("uz").t("app.title"));
}
BENCHMARK(BM_BuiltInCatalogs)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
