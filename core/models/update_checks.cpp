/*
 * Compares installed models with their download sources. Each check runs in two halves around a
 * network probe: prepare finds the address and the local size, and finish weighs the answer
 * against the sidecar and, where needed, the file's digest. check_update does this for one model,
 * while check_updates and remote_sizes hand both halves to probe_many as callbacks that collect
 * results as they come in.
 */
#include <fmt/format.h>

#include <filesystem>
#include <system_error>

#include "core/models/store.h"
#include "core/provenance/digest.h"

namespace kavrin_core::models {

namespace fs = std::filesystem;
using provenance::RemoteVersion;

namespace {

// A check up to its probe: what the installed file is and where its source lies.
struct Pending {
    UpdateCheck check;
    std::string url;
    fs::path path;
};

Result<Pending> prepare(const ModelManager& manager, std::string_view code, std::string_view variant) {
    auto [entry, url] = KV_TRY(manager.source(code, variant));
    fs::path path = KV_TRY(manager.model_file(variant, code));
    std::error_code ec;
    // The file is looked for in the named variant folder alone, without locate's fallbacks, so a
    // model that lies elsewhere ends in an Io error.
    const uint64_t size = fs::file_size(path, ec);
    if (ec) return fail(CoreError::io(path, ec));
    UpdateCheck check{std::string(code), std::string(variant), entry.name, size, {}, provenance::UpdateStatus::Unknown};
    return Pending{std::move(check), std::move(url), std::move(path)};
}

// The installed file's digest. Rewriting the sidecar is left to whoever holds the model's
// key: a download of the same model writes that sidecar through the same temporary name.
Result<std::string> local_digest(const ModelManager& manager, const Pending& p,
                                 const std::optional<provenance::Provenance>& sidecar) {
    if (sidecar) {
        // A digest recorded for this very size spares reading the whole file.
        if (auto cached = sidecar->cached_sha(p.check.local_size)) return std::move(*cached);
    }
    // The guard lives until local_sha has returned, so the sidecar is written while the key is
    // held. If a download has the key, the file is hashed without recording the result.
    if (auto guard = manager.downloads().try_acquire(p.check.key()))
        return manager.local_sha(p.path, p.url, p.check.local_size, sidecar);
    return provenance::sha256_file(p.path);
}

Result<UpdateCheck> finish(const ModelManager& manager, Pending p, Result<RemoteVersion> probed) {
    if (!probed) return std::move(p.check);  // an unanswered probe only means "unknown"
    p.check.remote = std::move(*probed);
    std::optional<provenance::Provenance> sidecar = provenance::Provenance::read(p.path);
    std::optional<std::string> local;
    // Hashing reads the whole file, so it is done only when the source offers a digest to compare
    // with. Unlike a failed probe, a failed hash makes the check an error.
    if (p.check.remote.sha256) local = KV_TRY(local_digest(manager, p, sidecar));
    p.check.status = provenance::decide(p.check.remote, local, sidecar);
    return std::move(p.check);
}

bool has_source(const std::vector<CatalogEntry>& catalog, const InstalledModel& model) {
    for (const CatalogEntry& entry : catalog) {
        if (entry.code != model.code) continue;
        // The variant must match too: a model in "fast" does not count when the catalog lists its
        // code for "best" only.
        for (const VariantUrl& u : entry.urls)
            if (u.variant == model.variant) return true;
    }
    return false;
}

}  // namespace

Result<UpdateCheck> ModelManager::check_update(std::string_view code, std::string_view variant) const {
    Pending p = KV_TRY(prepare(*this, code, variant));
    Result<RemoteVersion> probed = provenance::probe(p.url);
    return finish(*this, std::move(p), std::move(probed));
}

Result<std::vector<UpdateCheck>> ModelManager::check_updates(const job::CancelToken& cancel) const {
    std::vector<InstalledModel> installed = KV_TRY(this->installed());
    std::vector<CatalogEntry> entries = KV_TRY(catalog());
    std::vector<const InstalledModel*> candidates;
    for (const InstalledModel& m : installed) {
        // Imported files are left out even if the catalog knows the same code.
        if (m.variant == "pack" || m.variant == "custom" || m.variant == "active") continue;
        if (has_source(entries, m)) candidates.push_back(&m);
    }

    // One slot per candidate carries the first half's findings to the second callback, which
    // empties it. Candidates point into `installed`, so that vector must stay unchanged until the
    // probes end.
    std::vector<std::optional<Pending>> pending(candidates.size());
    std::vector<UpdateCheck> out;
    std::optional<CoreError> first_error;
    // Keeps only the first error and lets the other checks go on. It takes no lock, so the
    // callbacks must not run at the same time.
    auto settle = [&](Result<UpdateCheck> outcome) {
        if (!outcome) {
            if (!first_error) first_error = outcome.error();
        } else {
            out.push_back(std::move(*outcome));
        }
    };
    provenance::probe_many(
        candidates.size(), MAX_CONCURRENT_CHECKS, cancel,
        [&](size_t i) -> std::optional<std::string> {
            auto p = prepare(*this, candidates[i]->code, candidates[i]->variant);
            if (!p) {
                settle(fail(p.error()));
                // No address means no probe: the failure is already settled and pending[i] stays
                // empty, so the second callback must not run for this index.
                return std::nullopt;
            }
            pending[i] = std::move(*p);
            return pending[i]->url;
        },
        [&](size_t i, Result<RemoteVersion> probed) {
            settle(finish(*this, std::move(*pending[i]), std::move(probed)));
            pending[i].reset();
        });
    // An error seen before a cancellation wins over it; either way the finished checks are
    // dropped.
    if (first_error) return fail(std::move(*first_error));
    KV_CHECK(cancel.check());
    return out;
}

std::vector<std::pair<std::string, std::optional<uint64_t>>> ModelManager::remote_sizes(
    std::span<const std::string> codes, std::string_view variant, const job::CancelToken& cancel) const {
    std::vector<CatalogEntry> entries;
    // If the catalog cannot be read, the list stays empty and each code handled below gets an
    // absent size.
    if (auto c = catalog()) entries = std::move(*c);
    std::vector<std::pair<std::string, std::optional<uint64_t>>> out;
    provenance::probe_many(
        codes.size(), MAX_CONCURRENT_CHECKS, cancel,
        [&](size_t i) -> std::optional<std::string> {
            for (const CatalogEntry& entry : entries) {
                if (entry.code != codes[i]) continue;
                if (auto url = variant_url(entry, variant)) return url;
                // The first entry with this code decides; without an address for the variant, the
                // code is recorded right here as unknown.
                break;
            }
            out.emplace_back(codes[i], std::nullopt);
            return std::nullopt;
        },
        [&](size_t i, Result<RemoteVersion> probed) {
            // A failed probe and an answer without a size look the same to the caller. Repeated
            // codes each add a pair of their own.
            out.emplace_back(codes[i], probed ? probed->size : std::nullopt);
        });
    return out;
}

}  // namespace kavrin_core::models
