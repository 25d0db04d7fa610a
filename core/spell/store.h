// The installed spelling dictionaries under <data>/spelling (<code>/<code>.aff and .dic,
// with provenance sidecars when downloaded) and the user word lists under user/<code>.txt.
// The only place that puts dictionary files on disk or takes them away.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/error.h"
#include "core/models/download.h"
#include "core/job.h"
#include "core/models/catalog.h"
#include "core/models/registry.h"
#include "core/paths.h"
#include "core/provenance/provenance.h"
#include "core/spell/speller.h"

namespace kavrin_core::spell {

struct InstalledDictionary {
    std::string code;
    std::filesystem::path aff;
    std::filesystem::path dic;
    uint64_t size = 0;      // both files
    bool imported = false;  // the .dic file has no sidecar: the user's own files

    bool operator==(const InstalledDictionary&) const = default;
};

// A downloaded and verified file waiting under its staging name.
struct Staged {
    std::filesystem::path part;
    std::filesystem::path target;
    provenance::Provenance provenance;
};

// Downloads `url` into the target's staging file and compares its SHA-256 with
// `sha256` ignoring case; a mismatch deletes the staging file and is Config
// "checksum mismatch for {url}".
Result<Staged> fetch_verified(std::string_view url, std::string_view sha256, const std::filesystem::path& target,
                              std::string_view name, const job::JobContext& ctx,
                              const models::DownloadLimits& limits = {});

class DictionaryStore {
public:
    explicit DictionaryStore(std::filesystem::path root);
    static DictionaryStore for_app(const paths::AppPaths& paths);
    DictionaryStore with_downloads(models::DownloadRegistry registry) &&;

    const std::filesystem::path& root() const { return root_; }
    const models::DownloadRegistry& downloads() const { return downloads_; }

    // (<root>/<code>/<code>.aff, .dic); the segment error for a code that cannot be a name.
    Result<std::pair<std::filesystem::path, std::filesystem::path>> files(std::string_view code) const;
    Result<std::filesystem::path> user_words(std::string_view code) const;
    std::optional<InstalledDictionary> installed(std::string_view code) const;
    // ModelNotInstalled when either file is missing.
    Result<InstalledDictionary> require(std::string_view code) const;

    // The installed dictionary with the user's words, under the entry's apostrophe rule.
    Result<Speller> load(const DictionaryEntry& entry) const;
    // The user's pair, proven loadable first, staged and moved over the code's files; the
    // sidecars of a dictionary it replaces are deleted.
    Result<InstalledDictionary> import(std::string_view code, const std::filesystem::path& aff,
                                       const std::filesystem::path& dic) const;
    // Both files downloaded and verified under the key "spell:{code}", then moved into
    // place with their sidecars. A call that had to wait for the key returns what the
    // holder installed. Installed files are untouched until both downloads passed.
    Result<InstalledDictionary> install(const DictionaryEntry& entry, const job::JobContext& ctx) const;
    // Deletes both files and their sidecars; the user words stay. Missing files are fine. A
    // code folder that is a symbolic link is removed as a link: nothing it names is touched.
    Result<void> remove(std::string_view code) const;

private:
    std::filesystem::path root_;
    models::DownloadRegistry downloads_;
};

}  // namespace kavrin_core::spell
