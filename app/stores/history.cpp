/*
 * Converts the history to TOML text and back, and keeps the list free of repeats and bounded in
 * length. Reading is all or nothing: one malformed entry makes parse() return nothing, and load()
 * then copies the file aside and starts empty. Writing checks the entries while building the text,
 * so a bad one stops save() before the file is touched. record() changes memory only; the caller
 * has to call save() for the change to last.
 */
#include "app/stores/history.h"

#include <fmt/format.h>

#include <algorithm>
#include <expected>
#include <limits>

#include "core/atomic_file.h"
#include "core/document/unicode.h"
#include "core/text_file.h"
#include "core/toml_text.h"
#include "core/utf8.h"

namespace kavrin_desktop::history {

namespace fs = std::filesystem;
using kavrin_core::CoreError;
using kavrin_core::Result;
using kavrin_core::translate::Transliteration;
namespace unicode = kavrin_core::document::unicode;

namespace {

// These names are keys in saved files, used for both writing and reading; with a changed name,
// older files would no longer parse.
constexpr std::string_view TRANSLATE = "Translate";
constexpr std::string_view TRANSLITERATE = "Transliterate";

// A missing key and a value of another type give the same empty result.
std::optional<std::string> string_at(const toml::table& table, std::string_view key) {
    const toml::node* node = table.get(key);
    const auto* value = node ? node->as_string() : nullptr;
    if (!value) return std::nullopt;
    return value->get();
}

// The one key names the kind; its table holds the kind's fields.
std::optional<Direction> read_direction(const toml::node* node) {
    const toml::table* outer = node ? node->as_table() : nullptr;
    // With two keys the kind would be ambiguous, and with none there is nothing to read.
    if (!outer || outer->size() != 1) return std::nullopt;
    // The iterator owns the pair it hands out: keep it alive while the pair is used.
    const auto first = outer->begin();
    const auto& [kind, value] = *first;
    const toml::table* fields = value.as_table();
    if (!fields) return std::nullopt;
    if (kind.str() == TRANSLATE) {
        auto source = string_at(*fields, "source");
        auto target = string_at(*fields, "target");
        if (!source || !target) return std::nullopt;
        return Translate{std::move(*source), std::move(*target)};
    }
    if (kind.str() == TRANSLITERATE) {
        auto choice = Transliteration::from_toml(*fields);
        if (!choice) return std::nullopt;
        return *choice;
    }
    return std::nullopt;
}

std::optional<HistoryEntry> read_entry(const toml::node& node) {
    const toml::table* table = node.as_table();
    if (!table) return std::nullopt;
    auto direction = read_direction(table->get("direction"));
    auto input = string_at(*table, "input");
    auto output = string_at(*table, "output");
    const toml::node* at_node = table->get("at");
    const auto* at = at_node ? at_node->as_integer() : nullptr;
    // A negative time is refused because the cast below would turn -1 into the largest unsigned
    // value.
    if (!direction || !input || !output || !at || at->get() < 0) return std::nullopt;
    return HistoryEntry{std::move(*direction), std::move(*input), std::move(*output),
                        static_cast<std::uint64_t>(at->get())};
}

// In TOML this header belongs to the latest [[entries]] element, so the section has to follow
// directly after its own entry and before the next one.
std::string direction_section(const Direction& direction) {
    if (const auto* translate = std::get_if<Translate>(&direction)) {
        return fmt::format("[entries.direction.{}]\nsource = {}\ntarget = {}\n", TRANSLATE,
                           kavrin_core::toml_text::quote(translate->source),
                           kavrin_core::toml_text::quote(translate->target));
    }
    return fmt::format("[entries.direction.{}]\n{}", TRANSLITERATE,
                       std::get<Transliteration>(direction).toml_lines());
}

// Only a translation carries free strings to check here; a transliteration passes and writes its
// own lines.
bool direction_text_valid(const Direction& direction) {
    const auto* translate = std::get_if<Translate>(&direction);
    return !translate || (kavrin_core::utf8::valid(translate->source) && kavrin_core::utf8::valid(translate->target));
}

// The file's text: one section per entry, its direction in a section of its own.
std::expected<std::string, std::string> history_text(const std::vector<HistoryEntry>& entries) {
    // An explicit empty list; parse() reads it back as an empty history.
    if (entries.empty()) return std::string("entries = []\n");
    std::string out;
    for (const HistoryEntry& entry : entries) {
        if (!kavrin_core::utf8::valid(entry.input) || !kavrin_core::utf8::valid(entry.output) ||
            !direction_text_valid(entry.direction)) {
            return std::unexpected(std::string("a history text is not valid UTF-8"));
        }
        // TOML integers are signed 64-bit, so 9223372036854775807 is the largest time that can be
        // written.
        if (entry.at > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::unexpected(fmt::format("time {} does not fit a TOML integer", entry.at));
        }
        if (!out.empty()) out += '\n';
        out += fmt::format("[[entries]]\ninput = {}\noutput = {}\nat = {}\n\n",
                           kavrin_core::toml_text::quote(entry.input), kavrin_core::toml_text::quote(entry.output),
                           entry.at);
        out += direction_section(entry.direction);
    }
    return out;
}

}  // namespace

fs::path History::file(const fs::path& data_dir) { return data_dir / "translate_history.toml"; }

std::optional<History> History::parse(std::string_view text) {
    auto parsed = kavrin_core::toml_text::parse(text);
    if (!parsed) return std::nullopt;
    History history;
    const toml::node* node = parsed->get("entries");
    // No "entries" key counts as an empty history, while a key that is not an array is refused
    // below.
    if (!node) return history;
    const toml::array* list = node->as_array();
    if (!list) return std::nullopt;
    history.entries.reserve(list->size());
    for (const toml::node& item : *list) {
        auto entry = read_entry(item);
        if (!entry) return std::nullopt;
        history.entries.push_back(std::move(*entry));
    }
    return history;
}

History History::load(const fs::path& data_dir) {
    const fs::path path = file(data_dir);
    std::error_code ec;
    // The link itself is examined, not its target, so a dangling link does not count as a missing
    // file and goes on to the read below.
    if (fs::symlink_status(path, ec).type() == fs::file_type::not_found) return {};
    if (auto text = kavrin_core::text_file::read_utf8(path)) {
        if (auto history = parse(*text)) return std::move(*history);
    }
    fs::path bad = path;
    bad += ".bad";
    // A copy, so the original stays in place until the next save. An earlier .bad file is
    // overwritten, and a failed copy is ignored because load() has to return a history anyway.
    fs::copy_file(path, bad, fs::copy_options::overwrite_existing, ec);
    return {};
}

Result<void> History::save(const fs::path& data_dir) const {
    auto text = history_text(entries);
    // Returns before any write, so the file on disk keeps its former content.
    if (!text) return kavrin_core::fail(CoreError::io(file(data_dir), text.error()));
    return kavrin_core::atomic_file::write(file(data_dir), *text);
}

bool History::record(HistoryEntry entry) {
    // Both refusals come before entries is touched, which is what lets false mean that nothing
    // changed.
    if (kavrin_core::utf8::count(entry.input) > MAX_CHARS || kavrin_core::utf8::count(entry.output) > MAX_CHARS) {
        return false;
    }
    if (unicode::trim_white_space(entry.input).empty() || unicode::trim_white_space(entry.output).empty()) return false;

    // Intermediate results of text still being typed (or deleted) fold into one entry.
    if (!entries.empty() && entries.front().direction == entry.direction) {
        const std::string& newest = entries.front().input;
        // Either text may extend the other: "Hel" then "Hello" is typing, "Hello" then "Hell" is
        // deleting, and both leave only the later one. Trailing white space is ignored on the
        // shorter side, so "good " followed by "goodbye" folds too. The new input cannot be blank
        // here, so its trimmed form is not an empty prefix that would match anything.
        if (std::string_view(entry.input).starts_with(unicode::trim_trailing_white_space(newest)) ||
            std::string_view(newest).starts_with(unicode::trim_trailing_white_space(entry.input))) {
            entries.erase(entries.begin());
        }
    }
    // The same input may also sit further down the list. Outputs are not compared, so the new
    // result replaces the old one.
    std::erase_if(entries, [&](const HistoryEntry& old) {
        return old.direction == entry.direction && old.input == entry.input;
    });
    entries.insert(entries.begin(), std::move(entry));
    // The oldest entries are at the end, so shrinking drops those: a full list grows to 51 and
    // loses its last. A loaded file may hold more than the limit, and is cut here as well.
    if (entries.size() > MAX_ENTRIES) entries.resize(MAX_ENTRIES);
    return true;
}

}  // namespace kavrin_desktop::history
