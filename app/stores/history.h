// The text translation screen's recent translations and transliterations,
// newest first, and the file that keeps them between runs. UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/error.h"
#include "core/translate/transliteration.h"

namespace kavrin_desktop::history {

// A translation between two service language codes.
struct Translate {
    std::string source;
    std::string target;

    bool operator==(const Translate&) const = default;
};

// What was done: a translation, or a transliteration of Uzbek or Karakalpak.
using Direction = std::variant<Translate, kavrin_core::translate::Transliteration>;

struct HistoryEntry {
    Direction direction;
    std::string input;
    std::string output;
    std::uint64_t at = 0;  // Unix seconds, as the caller's clock gave them

    bool operator==(const HistoryEntry&) const = default;
};

class History {
public:
    static constexpr std::size_t MAX_ENTRIES = 50;
    static constexpr std::size_t MAX_CHARS = 20000;

    // <data>/translate_history.toml
    static std::filesystem::path file(const std::filesystem::path& data_dir);
    // Never fails: a missing file gives an empty history, and so does one that
    // cannot be read or does not hold a history; such a file is first copied to
    // "translate_history.toml.bad" so the next save does not destroy the only copy.
    static History load(const std::filesystem::path& data_dir);
    // The text of a history file, when it holds one; entries as the file has them.
    static std::optional<History> parse(std::string_view text);

    // Writes the whole history over the file. A text that cannot be written as TOML
    // (invalid UTF-8, a time past the TOML integer range) is an Io error naming the file.
    kavrin_core::Result<void> save(const std::filesystem::path& data_dir) const;

    void clear() { entries.clear(); }
    // Adds a finished translation at the front, folding the newest entry when the
    // user was still typing the same text and dropping older copies of it; at most
    // MAX_ENTRIES stay. False, and nothing changes, for a text over MAX_CHARS
    // characters or one blank after trimming.
    bool record(HistoryEntry entry);

    std::vector<HistoryEntry> entries;  // newest first
};

}  // namespace kavrin_desktop::history
