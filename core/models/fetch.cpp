// Model downloads into the install tree, one per model key at a time.
#include "core/models/download.h"
#include "core/models/store.h"

namespace kavrin_core::models {

Result<InstalledModel> ModelManager::ensure(std::string_view code, std::string_view variant,
                                            const job::JobContext& ctx) const {
    // The lookup must follow the acquire: a caller that waited for another download of the same
    // key then finds the model it installed.
    auto held = downloads_.acquire(update_key(code, variant));
    if (auto found = locate(code, variant)) return std::move(*found);
    return fetch(code, variant, ctx);
}

// Fetches again even when the model is present, unless this call waited for another one with the
// same key; then that one's result is used if it is there.
Result<InstalledModel> ModelManager::download(std::string_view code, std::string_view variant,
                                              const job::JobContext& ctx) const {
    auto held = downloads_.acquire(update_key(code, variant));
    if (held.waited) {
        if (auto found = exact(code, variant)) return std::move(*found);
    }
    return fetch(code, variant, ctx);
}

// Callers hold the key's lock, since two fetches of one model would write the same staged file.
Result<InstalledModel> ModelManager::fetch(std::string_view code, std::string_view variant,
                                           const job::JobContext& ctx) const {
    auto [entry, url] = KV_TRY(source(code, variant));
    const std::filesystem::path target = KV_TRY(model_file(variant, code));
    const std::filesystem::path staged = part_path(target);
    // The variant's folder is shared with other downloads running now: it stays.
    auto got = download_file(url, staged, entry.name, ctx);
    if (!got) return fail(std::move(got.error()));
    // Checked while still staged, so a bad download does not replace a working model. The target
    // is passed only to be named in the error.
    auto size = validate_traineddata(staged, target);
    if (!size) {
        discard(staged);
        return fail(std::move(size.error()));
    }
    KV_CHECK(commit(staged, target));
    // Written after the rename, so the record describes the file now at the target.
    const provenance::Provenance record{url, got->etag, got->sha256, got->size, provenance::unix_now()};
    KV_CHECK(record.write(target));
    return InstalledModel{std::string(code), std::string(variant), target, *size, false};
}

}  // namespace kavrin_core::models
