// The settings record and its file, config/settings.toml: the user's file laid key by key
// over the built-in defaults document, and saved whole in a fixed layout.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/config/sections.h"
#include "core/error.h"
#include "core/paths.h"

namespace kavrin_core::config {

// The built-in defaults: a complete settings file, laid out as save() writes one.
extern const std::string_view DEFAULT_SETTINGS;

struct Settings {
    std::string ui_language;
    OcrSettings ocr;
    ModelSettings models;
    AiSettings ai;
    TranslateSettings translate;
    AccountSettings account;
    ToolSettings tools;
    UpdateSettings updates;
    SpellingSettings spelling;

    bool operator==(const Settings&) const = default;

    // The record of DEFAULT_SETTINGS alone.
    static Settings defaults();
    // load_from(paths.settings_file()).
    static Result<Settings> load(const paths::AppPaths& paths);
    // No file (or no way to look at it): the defaults. Unreadable or not UTF-8: Io.
    // Otherwise from_toml of its text.
    static Result<Settings> load_from(const std::filesystem::path& file);
    // The record for a settings file's text laid over the defaults; Config errors name the
    // line and column of a syntax error, or the key path of a value of the wrong type.
    static Result<Settings> from_toml(std::string_view text);

    // Writes the whole record to paths.settings_file().
    Result<void> save(const paths::AppPaths& paths) const;
    // Writes the whole record to `file` through a temporary file in its folder, so a crash
    // or a full disk never leaves a truncated file. The folder is not created.
    Result<void> save_to(const std::filesystem::path& file) const;
    // The text save writes.
    Result<std::string> to_toml() const;
};

// What start-up loads: the settings, or the defaults with the failure that made them needed.
struct StartupSettings {
    Settings settings;
    std::optional<CoreError> error;
    // Where the file that failed to load was copied to ("settings.toml.bad"), since the
    // next save writes the defaults over it. Unset when there was nothing to keep or the
    // copy failed.
    std::optional<std::filesystem::path> kept_as;
};
StartupSettings load_for_startup(const paths::AppPaths& paths);

}  // namespace kavrin_core::config
