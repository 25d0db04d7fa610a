// What the interface remembers between runs and is not a setting:
// config/ui_state.toml with the keys dark_mode, onboarded and recent.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace kavrin_desktop::ui_state {

inline constexpr std::size_t kMaxRecent = 12;

struct UiState {
    bool dark_mode = false;
    bool onboarded = false;
    std::vector<std::filesystem::path> recent;  // newest first

    bool operator==(const UiState&) const = default;

    static std::filesystem::path file(const std::filesystem::path& config_dir);
    // Never fails: a missing, unreadable or invalid file gives the defaults.
    static UiState load(const std::filesystem::path& config_dir);
    // Parses a file's text; none when it is not a valid state file.
    static std::optional<UiState> parse(std::string_view text);

    // The TOML text of the whole state. A recent path that is not valid UTF-8 is left out
    // (see `unwritable`); it stays in memory for this run.
    kavrin_core::Result<std::string> to_toml() const;
    // The recent paths that the file cannot hold.
    std::vector<std::filesystem::path> unwritable() const;
    // Writes the whole file at once (through a temporary file beside it).
    kavrin_core::Result<void> save(const std::filesystem::path& config_dir) const;

    // Moves or adds the path to the head of `recent`, keeping at most 12 entries.
    void remember(const std::filesystem::path& path);
    // Removes every entry equal to the path (separators do not matter, case does).
    void forget(const std::filesystem::path& path);
};

// Component-wise path equality: "/" and "\" and repeated or trailing separators are the same.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace kavrin_desktop::ui_state
