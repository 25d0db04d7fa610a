// The one owner of spell checking on the UI thread: the dictionaries the catalog offers
// with their installed state, the [spelling] choices in effect, the loaded speller the
// editor borrows, the one job that loads it, and at most one install or import per code.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/jobs.h"
#include "app/kit.h"
#include "core/config/sections.h"
#include "core/spell/speller.h"
#include "core/spell/store.h"

namespace kavrin_desktop::spell {

using kavrin_core::spell::DictionaryEntry;
using kavrin_core::spell::InstalledDictionary;
using kavrin_core::spell::Speller;

struct DictionaryState {
    DictionaryEntry entry;
    std::optional<InstalledDictionary> installed;  // both files on disk
};

enum class TaskKind : std::uint8_t { Install = 0, Import = 1 };

struct Task {
    jobs::JobHandle<InstalledDictionary> job;
    TaskKind kind;
};

struct SpellEvent {
    struct Installed { std::string code; bool operator==(const Installed&) const = default; };
    struct Imported { std::string code; bool operator==(const Imported&) const = default; };
    struct Removed { std::string code; bool operator==(const Removed&) const = default; };
    struct Failed { jobs::JobError error; bool operator==(const Failed&) const = default; };
    std::variant<Installed, Imported, Removed, Failed> kind;

    bool operator==(const SpellEvent&) const = default;
};

struct SpellLanguage {
    std::string code;
    std::string name;
    bool installed = false;
    bool available = false;  // installed, or downloadable

    bool operator==(const SpellLanguage&) const = default;
};

struct SpellStatus {
    struct Off {};
    struct Available {};
    struct Downloading { float fraction = 0; };
    struct Loading {};
    struct Ready {};
    struct Unavailable {};
    std::variant<Off, Available, Downloading, Loading, Ready, Unavailable> kind;

    template <class V> bool is() const { return std::holds_alternative<V>(kind); }
};

class SpellCenter {
public:
    SpellCenter(kit::Kit kit, jobs::JobRunner jobs);

    void set_enabled(bool on);
    void set_language(const std::string& code);
    // The settings once after every change, for the settings file.
    std::optional<kavrin_core::config::SpellingSettings> take_settings();
    // Starts, cancels or leaves the speller load job.
    void load();
    // Ends finished jobs; the events queued since the last call, oldest first.
    std::vector<SpellEvent> poll();
    void install(const std::string& code);
    void import(const std::string& code, std::filesystem::path aff, std::filesystem::path dic);
    void remove(const std::string& code);
    void cancel(const std::string& code);
    void track(const std::string& code, TaskKind kind, jobs::JobHandle<InstalledDictionary> job);
    void refresh();

    SpellStatus status() const;
    SpellStatus status_of(const std::string& code) const;
    // The loaded speller while spelling is on and it is of the effective language.
    std::shared_ptr<const Speller> current() const;
    // The chosen language, else the UI language when a dictionary has that code.
    const std::string* language() const;
    std::vector<SpellLanguage> languages() const;

    const kavrin_core::config::SpellingSettings& settings() const { return settings_; }
    bool settings_changed() const { return settings_changed_; }
    const std::vector<DictionaryState>& dictionaries() const { return dictionaries_; }
    const std::map<std::string, Task, std::less<>>& tasks() const { return tasks_; }
    // The code of the running load job, if any.
    const std::string* loading_code() const { return loading_ ? &loading_->first : nullptr; }

    // A file's identity and change time: a replacement shows here even when it keeps the
    // size and the modification time of the file it replaced (copied with its times).
    struct Stamp {
        std::uint64_t inode = 0;
        std::int64_t changed_ns = 0;
        std::int64_t modified_ns = 0;

        bool operator==(const Stamp&) const = default;
    };

private:
    const DictionaryState* row(const std::string& code) const;
    // The installed files a load of `code` failed on: not tried again until they change.
    struct FailedLoad {
        std::string code;
        std::optional<InstalledDictionary> files;
        std::pair<Stamp, Stamp> stamps;

        bool operator==(const FailedLoad&) const = default;
    };
    std::optional<FailedLoad> snapshot(const std::string& code) const;

    kit::Kit kit_;
    jobs::JobRunner jobs_;
    kavrin_core::config::SpellingSettings settings_;
    std::vector<DictionaryState> dictionaries_;
    std::shared_ptr<const Speller> speller_;
    std::optional<std::pair<std::string, jobs::JobHandle<Speller>>> loading_;
    std::map<std::string, Task, std::less<>> tasks_;
    std::vector<SpellEvent> events_;
    bool settings_changed_ = false;
    std::optional<FailedLoad> failed_load_;
};

}  // namespace kavrin_desktop::spell
