// The install tree of Tesseract language data under <data>/tessdata: one folder per
// variant ("best", "fast", "custom", "pack", ...) with one <code>.traineddata per model,
// and the lookups every OCR and models screen asks of it. Nothing is cached: every call
// reads the disk afresh.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/config/sections.h"
#include "core/error.h"
#include "core/job.h"
#include "core/models/catalog.h"
#include "core/models/registry.h"
#include "core/models/update_check.h"
#include "core/paths.h"
#include "core/provenance/provenance.h"

namespace kavrin_core::models {

struct InstalledModel {
    std::string code;     // may hold "/" (script/Latin)
    std::string variant;  // the folder that holds the file
    std::filesystem::path path;
    uint64_t size = 0;
    bool custom = false;  // variant is "custom"

    bool operator==(const InstalledModel&) const = default;
};

// The one rule for names that become parts of paths: non-empty, ASCII letters, digits,
// '-' and '_' only; else Config "invalid model name segment '{seg}'".
Result<std::string> checked_segment(std::string_view segment);
// folder/<parts of code split at '/'>.traineddata, every part checked.
Result<std::filesystem::path> model_path(const std::filesystem::path& folder, std::string_view code);
// The key of a model in the download registry, the update checks and the download queue.
std::string update_key(std::string_view code, std::string_view variant);
// The folder's entries in listing order.
Result<std::vector<std::filesystem::path>> read_dir(const std::filesystem::path& folder);
// Appends every file below the folder, depth first in listing order. Links to folders are
// neither descended into nor listed, so a scan ends even when links form a cycle.
Result<void> collect_files(const std::filesystem::path& folder, std::vector<std::filesystem::path>& out);
// The last component, invalid sequences replaced; empty when there is none.
std::string file_name(const std::filesystem::path& path);

// The folder handed to Tesseract for one run. When the run's models had to be gathered
// from several folders, the copies live in a folder of the run's own that is deleted when
// the last copy of this value goes.
class TessdataDir {
public:
    explicit TessdataDir(std::filesystem::path path) : path_(std::move(path)) {}
    static TessdataDir owned(std::filesystem::path path);

    const std::filesystem::path& path() const { return path_; }
    // Whether this value deletes its folder when it goes.
    bool owns() const { return owner_ != nullptr; }

private:
    struct Owner;
    std::filesystem::path path_;
    std::shared_ptr<Owner> owner_;
};

class ModelManager {
public:
    // A manager on `root` without an installed PDF engine folder and with a private registry.
    ModelManager(std::filesystem::path root, config::ModelSettings settings);
    // Root <data>/tessdata, installed PDF engine folder <resources>/pdfium; creates nothing.
    static ModelManager for_app(const paths::AppPaths& paths, config::ModelSettings settings);
    ModelManager with_downloads(DownloadRegistry registry) &&;
    ModelManager with_bundled_pdfium(std::filesystem::path folder) &&;

    const std::filesystem::path& root() const { return root_; }
    const config::ModelSettings& settings() const { return settings_; }
    const std::optional<std::filesystem::path>& resources_pdfium() const { return resources_pdfium_; }
    const DownloadRegistry& downloads() const { return downloads_; }

    std::filesystem::path tessdata_dir(std::string_view variant) const { return root_ / std::string(variant); }
    std::filesystem::path custom_dir() const { return root_ / "custom"; }
    Result<std::filesystem::path> model_file(std::string_view variant, std::string_view code) const;

    // Every sub-folder of the root but "active", in listing order (links to folders skipped).
    Result<std::vector<std::pair<std::string, std::filesystem::path>>> variant_roots() const;
    // Every model of every variant folder, by variant then code as byte strings (stable).
    Result<std::vector<InstalledModel>> installed() const;
    // The model for the code: the wanted variant, then "pack", "custom", then any folder.
    std::optional<InstalledModel> locate(std::string_view code, std::string_view variant) const;
    // locate, only when the model lies in that very variant folder.
    std::optional<InstalledModel> exact(std::string_view code, std::string_view variant) const;
    bool is_installed(std::string_view code, std::string_view variant) const;
    std::vector<std::string> missing(std::span<const std::string> codes, std::string_view variant) const;
    // Deletes the model file and its sidecar; refuses a path outside the root.
    Result<void> remove(const InstalledModel& model) const;
    // The folder that holds every code's model: the one folder they all lie in, or a new
    // folder of links under <root>/active owned by the result.
    Result<TessdataDir> resolve_tessdata(std::span<const std::string> codes, std::string_view variant) const;

    // The catalog: the built-in one, overlaid by <root>/catalog.toml while catalog_url is set.
    std::filesystem::path remote_catalog_cache() const { return root_ / "catalog.toml"; }
    Result<std::optional<CatalogFile>> cached_remote_catalog() const;
    // Languages, with addresses filled from the configured sources where they have none.
    Result<std::vector<CatalogEntry>> catalog() const;
    Result<std::vector<spell::DictionaryEntry>> dictionaries() const;
    // The catalog entry and the address of the model to download.
    Result<std::pair<CatalogEntry, std::string>> source(std::string_view code, std::string_view variant) const;

    // Installs the model unless some folder already holds it, under the model's key.
    Result<InstalledModel> ensure(std::string_view code, std::string_view variant, const job::JobContext& ctx) const;
    // Downloads the model under its key; a call that had to wait returns the model another
    // holder installed into that very variant folder meanwhile.
    Result<InstalledModel> download(std::string_view code, std::string_view variant, const job::JobContext& ctx) const;
    // Downloads, checks and installs the model and writes its sidecar; the caller holds the key.
    Result<InstalledModel> fetch(std::string_view code, std::string_view variant, const job::JobContext& ctx) const;

    // A model file the user picked, copied into "custom" under `code`.
    Result<InstalledModel> import_custom(const std::filesystem::path& source, std::string_view code) const;
    // Every traineddata file of a ZIP archive or a folder, into "pack"; all of them or none.
    Result<std::vector<InstalledModel>> import_pack(const std::filesystem::path& source) const;
    // The model's SHA-256: the sidecar's while the size still matches, else computed and
    // recorded in the sidecar (a sidecar that cannot be written does not fail the call).
    Result<std::string> local_sha(const std::filesystem::path& path, std::string_view url, uint64_t size,
                                  const std::optional<provenance::Provenance>& sidecar) const;

    // Whether the model changed at its download source; a probe failure gives Unknown.
    Result<UpdateCheck> check_update(std::string_view code, std::string_view variant) const;
    // Every installed model that came from a catalog download source, probed six at a time;
    // the checks in the order they finished, or the first error in that order.
    Result<std::vector<UpdateCheck>> check_updates(const job::CancelToken& cancel = {}) const;
    // The download size of each code's model for the variant, in finishing order (duplicates
    // kept); absent when unknown. Never fails.
    std::vector<std::pair<std::string, std::optional<uint64_t>>> remote_sizes(
        std::span<const std::string> codes, std::string_view variant, const job::CancelToken& cancel = {}) const;

    // The PDF engine library: the installation's copy, else the one in `data_folder`, else
    // the release archive for this platform downloaded, checked against the pinned digest
    // and unpacked into `data_folder`. Gives the library's full path.
    Result<std::filesystem::path> ensure_pdfium(const std::filesystem::path& data_folder, const job::JobContext& ctx) const;

private:
    std::filesystem::path root_;
    config::ModelSettings settings_;
    std::optional<std::filesystem::path> resources_pdfium_;
    DownloadRegistry downloads_;
};

}  // namespace kavrin_core::models
