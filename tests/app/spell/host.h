// A data folder whose catalog overlay points the "en" and "ru" dictionaries at a fake
// host serving Debian's hunspell files, with their digests.
#pragma once

#include <fmt/format.h>

#include <chrono>
#include <functional>
#include <thread>

#include "app/kit.h"
#include "core/file_io.h"
#include "core/provenance/digest.h"
#include "tests/fakes/model_host.h"
#include "tests/support/temp_dir.h"

namespace kavrin_test {

// A file that can't be read gives an empty string instead of an error. Without the hunspell files
// in this folder the host would serve empty bodies, and the overlay would carry size 0 and the
// digest of empty input.
inline std::string hunspell_file(const std::string& name) {
    auto bytes = kavrin_core::file_io::read_file(std::filesystem::path("/usr/share/hunspell") / name);
    return bytes ? *bytes : std::string();
}

inline std::string sha256_of(std::string_view bytes) {
    kavrin_core::provenance::Sha256 s;
    s.update(bytes);
    return kavrin_core::provenance::hex_digest(std::move(s));
}

// The paths are built from dir in a member initializer, so dir has to stay declared above them.
struct SpellHost {
    TempDir dir;
    FakeModelHost host;
    kavrin_core::paths::AppPaths paths =
        kavrin_core::paths::AppPaths::rooted(dir / "data", dir / "config", dir / "cache");
    kavrin_core::config::Settings settings = kavrin_core::config::Settings::defaults();
    kavrin_core::models::DownloadRegistry registry;

    SpellHost() {
        (void)paths.ensure();
        settings.ui_language = "en";
        // Checking starts switched off and with no language chosen, so a test sees the fallback to
        // the UI language until it picks one.
        settings.spelling = {false, std::nullopt};
        settings.models.catalog_url = "";
        std::string overlay;
        for (const char* code : {"en", "ru"}) {
            const std::string debian = std::string(code) == "en" ? "en_US" : "ru_RU";
            const std::string aff = hunspell_file(debian + ".aff"), dic = hunspell_file(debian + ".dic");
            host.put(fmt::format("/{}.aff", code), {aff, "\"a\""});
            host.put(fmt::format("/{}.dic", code), {dic, "\"d\""});
            // Digests and size come from the same bytes the host serves, so they agree with the
            // download. The size covers both files: 3000 bytes of .aff and 500000 of .dic give
            // 503000.
            overlay += fmt::format(
                "[[dictionaries]]\ncode = \"{0}\"\nname = \"Dict {0}\"\n[dictionaries.source]\n"
                "aff_url = \"{1}\"\ndic_url = \"{2}\"\naff_sha256 = \"{3}\"\ndic_sha256 = \"{4}\"\nsize = {5}\n"
                "license = \"Free\"\nlicense_url = \"https://example.org/{0}\"\nauthor = \"Someone\"\n\n",
                code, host.url(fmt::format("/{}.aff", code)), host.url(fmt::format("/{}.dic", code)), sha256_of(aff),
                sha256_of(dic), aff.size() + dic.size());
        }
        dir.write("data/tessdata/catalog.toml", overlay);
    }
    // Takes the members as they are at the call, so a test that wants other settings changes them
    // first, as PanelRig does with the UI language.
    kavrin_desktop::kit::Kit kit() const { return kavrin_desktop::kit::Kit{paths, settings, registry}; }
};

// Calls `step` until `done` holds or ten seconds pass; whether it held.
inline bool until(const std::function<void()>& step, const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        // The step runs before the check, so it happens once even if the condition already holds.
        // The deadline is looked at between rounds, and a step that blocks isn't interrupted.
        step();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

}  // namespace kavrin_test
