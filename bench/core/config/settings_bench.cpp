/*
 * Times the settings code in four ways: loading and saving through files, parsing TOML text,
 * writing TOML text, and building the defaults. The first three share one sample, the defaults
 * with a few keys changed. The file benchmark saves that sample once before its loop, so the first
 * load already finds a file to read.
 */
#include <benchmark/benchmark.h>

#include <filesystem>

#include "core/config/settings.h"
#include "tests/support/temp_dir.h"

using kavrin_core::config::Settings;
namespace fs = std::filesystem;

namespace {

// A settings file as a user leaves it: a few changed keys and a chosen OCR language list.
Settings typical() {
    Settings s = Settings::defaults();
    s.ui_language = "ru";
    s.ocr.languages = {"uzb", "uzb_cyrl", "rus", "eng"};
    s.ocr.dpi = 400;
    s.tools.soffice_path = "/usr/bin/soffice";
    s.spelling.language = "uz";
    return s;
}

void BM_SettingsLoadAndSave(benchmark::State& state) {
    kavrin_test::TempDir tmp;
    // The data, root and cache paths given here all lie in the temporary directory, away from the
    // user's own settings.
    auto paths = kavrin_core::paths::AppPaths::rooted(tmp.path() / "data", tmp.path(), tmp.path() / "cache");
    if (!typical().save(paths)) state.SkipWithError("initial save failed");
    for (auto _ : state) {
        auto s = Settings::load(paths);
        if (!s || !s->save(paths)) state.SkipWithError("load or save failed");
    }
}
BENCHMARK(BM_SettingsLoadAndSave)->Unit(benchmark::kMicrosecond);

void BM_SettingsFromToml(benchmark::State& state) {
    // Written once outside the loop, so the loop times parsing alone.
    const std::string text = *typical().to_toml();
    for (auto _ : state) benchmark::DoNotOptimize(Settings::from_toml(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SettingsFromToml)->Unit(benchmark::kMicrosecond);

void BM_SettingsToToml(benchmark::State& state) {
    const Settings s = typical();
    for (auto _ : state) benchmark::DoNotOptimize(s.to_toml());
}
BENCHMARK(BM_SettingsToToml)->Unit(benchmark::kMicrosecond);

void BM_SettingsDefaults(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Settings::defaults());
}
BENCHMARK(BM_SettingsDefaults)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
