// The program's folders and the well-known files below them.
#pragma once

#include <filesystem>

#include "core/error.h"

namespace kavrin_core::paths {

// Four folders: data (models, dictionaries, state files), config (settings, UI state,
// prompt templates), cache (files that can be rebuilt) and resources (installed with the
// program). A plain value; every operation below only joins names and touches no disk.
struct AppPaths {
    std::filesystem::path data;
    std::filesystem::path config;
    std::filesystem::path cache;
    std::filesystem::path resources;

    // The per-user folders of this user: $XDG_DATA_HOME, $XDG_CONFIG_HOME and $XDG_CACHE_HOME
    // (each only when absolute, else ~/.local/share, ~/.config, ~/.cache), each followed by
    // "kavrin-desktop". Resources: $KAVRIN_RESOURCES when set, else beside the executable.
    // Fails with Config "cannot resolve user directories" when no home folder is known.
    static Result<AppPaths> discover();
    // Three given folders, with resources in data/"resources".
    static AppPaths rooted(std::filesystem::path data, std::filesystem::path config, std::filesystem::path cache);
    // The paths to use when discover fails: data, config and cache in a folder of this user's
    // own under the system's temporary folder ("kavrin-desktop-<uid>"), created with mode 0700.
    // Fails with Io when that folder cannot be made, or exists but is a symbolic link, not a
    // folder, or not owned by this user.
    static Result<AppPaths> temp_fallback();

    AppPaths with_resources(std::filesystem::path folder) const;

    // Creates data, config, cache, data/tessdata, data/pdfium and config/prompts, in that
    // order, with missing parents, each made readable by this user alone (mode 0700); folders
    // already there keep their mode. The first failure stops and names its folder.
    Result<void> ensure() const;

    std::filesystem::path settings_file() const { return config / "settings.toml"; }
    std::filesystem::path prompts() const { return config / "prompts"; }
    std::filesystem::path update_ledger() const { return data / "updates.toml"; }
    std::filesystem::path tessdata() const { return data / "tessdata"; }
    std::filesystem::path pdfium() const { return data / "pdfium"; }
    std::filesystem::path spelling() const { return data / "spelling"; }
    std::filesystem::path bundled_pdfium() const { return resources / "pdfium"; }

    bool operator==(const AppPaths&) const = default;
};

// The resources folder of an executable: "resources" beside it, or Contents/Resources when it
// sits in an application bundle's Contents/MacOS folder.
std::filesystem::path resources_beside(const std::filesystem::path& executable);

}  // namespace kavrin_core::paths
