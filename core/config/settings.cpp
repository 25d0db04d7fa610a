#include "core/config/settings.h"

#include <cstdio>
#include <cstdlib>

#include "core/atomic_file.h"
#include "core/config/merge.h"
#include "core/config/read.h"
#include "core/text_file.h"
#include "core/toml_text.h"

namespace kavrin_core::config {

namespace {

Result<toml::table> parse(std::string_view text) {
    auto table = toml_text::parse(text);
    if (!table) return fail(config_error(table.error(), text));
    return std::move(*table);
}

}  // namespace

Settings Settings::defaults() {
    auto table = parse(DEFAULT_SETTINGS);
    Result<Settings> settings = table ? read_settings(*table) : fail(table.error());
    if (!settings) {
        // The document is part of the program: failing to read it is a defect, not a user error.
        std::fprintf(stderr, "embedded default settings are valid: %s\n", settings.error().debug().c_str());
        std::abort();
    }
    return std::move(*settings);
}

Result<Settings> Settings::load(const paths::AppPaths& paths) { return load_from(paths.settings_file()); }

Result<Settings> Settings::load_from(const std::filesystem::path& file) {
    std::error_code ec;
    auto status = std::filesystem::status(file, ec);
    if (ec || status.type() == std::filesystem::file_type::not_found) return defaults();
    std::string text = KV_TRY(text_file::read_utf8(file));
    return from_toml(text);
}

Result<Settings> Settings::from_toml(std::string_view text) {
    toml::table base = KV_TRY(parse(DEFAULT_SETTINGS));
    toml::table user = KV_TRY(parse(text));
    merge(base, std::move(user));
    return read_settings(base);
}

Result<void> Settings::save(const paths::AppPaths& paths) const { return save_to(paths.settings_file()); }

Result<void> Settings::save_to(const std::filesystem::path& file) const {
    std::string text = KV_TRY(to_toml());
    return atomic_file::write(file, text);
}

StartupSettings load_for_startup(const paths::AppPaths& paths) {
    const std::filesystem::path file = paths.settings_file();
    // A write killed part-way left its temporary file: gone before anything else.
    atomic_file::remove_leftovers(file);
    auto loaded = Settings::load_from(file);
    if (loaded) return StartupSettings{std::move(*loaded), std::nullopt, std::nullopt};

    StartupSettings out{Settings::defaults(), std::move(loaded.error()), std::nullopt};
    // The next save writes the defaults over the file; keep the user's text beside it first.
    std::filesystem::path bad = file;
    bad += ".bad";
    std::error_code ec;
    std::filesystem::copy_file(file, bad, std::filesystem::copy_options::overwrite_existing, ec);
    if (!ec) out.kept_as = std::move(bad);
    return out;
}

}  // namespace kavrin_core::config
