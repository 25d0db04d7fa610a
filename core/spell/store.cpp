/*
 * Keeps dictionary pairs on disk and builds spellers from them. What is installed is read from the
 * file system on each question, not remembered. New files arrive through import, from the user's
 * paths, or install, from the catalog's addresses; both stage the whole pair first and only then
 * move it over the final names, so a failure while staging leaves an installed pair as it was.
 * install also holds a key per code from the download registry. load joins an installed pair with
 * the user's word list.
 */
#include "core/spell/store.h"

#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include <vector>

#include "core/file_io.h"
#include "core/models/download.h"
#include "core/models/store.h"
#include "core/provenance/digest.h"

namespace kavrin_core::spell {

namespace fs = std::filesystem;

namespace {

// Follows links, so a link to a regular file counts. An empty file gives 0, which is different
// from no value.
std::optional<uint64_t> regular_size(const fs::path& path) {
    std::error_code ec;
    const auto status = fs::status(path, ec);
    if (ec || !fs::is_regular_file(status)) return std::nullopt;
    const auto size = fs::file_size(path, ec);
    if (ec) return std::nullopt;
    return size;
}

// Does not follow links: a link whose target is gone still counts as present, so remove can delete
// it.
bool present(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

}  // namespace

// Leaves the target untouched. On success the caller owns the staging file and must commit or
// discard it.
Result<Staged> fetch_verified(std::string_view url, std::string_view sha256, const fs::path& target,
                              std::string_view name, const job::JobContext& ctx, const models::DownloadLimits& limits) {
    const fs::path part = models::part_path(target);
    const models::Downloaded got = KV_TRY(models::download_file(url, part, name, ctx, limits));
    if (!provenance::same_ignoring_case(got.sha256, sha256)) {
        models::discard(part);
        return fail(CoreError::config(fmt::format("checksum mismatch for {}", url)));
    }
    // Records the hash as computed from the download and the time of this check, not the time the
    // file is moved into place.
    return Staged{part, target,
                  provenance::Provenance{std::string(url), got.etag, got.sha256, got.size, provenance::unix_now()}};
}

DictionaryStore::DictionaryStore(fs::path root) : root_(std::move(root)) {}

DictionaryStore DictionaryStore::for_app(const paths::AppPaths& paths) { return DictionaryStore(paths.spelling()); }

// Consumes the store. install takes its keys from the registry given here.
DictionaryStore DictionaryStore::with_downloads(models::DownloadRegistry registry) && {
    downloads_ = std::move(registry);
    return std::move(*this);
}

Result<std::pair<fs::path, fs::path>> DictionaryStore::files(std::string_view code) const {
    // The code is checked before it becomes part of a path. The checked name "en" gives
    // <root>/en/en.aff and <root>/en/en.dic.
    const std::string name = KV_TRY(models::checked_segment(code));
    const fs::path folder = root_ / name;
    return std::pair{folder / (name + ".aff"), folder / (name + ".dic")};
}

Result<fs::path> DictionaryStore::user_words(std::string_view code) const {
    const std::string name = KV_TRY(models::checked_segment(code));
    // Lies outside the code's own folder, so removing or replacing a dictionary does not touch the
    // user's words.
    return root_ / "user" / (name + ".txt");
}

std::optional<InstalledDictionary> DictionaryStore::installed(std::string_view code) const {
    auto paths = files(code);
    // A code that cannot be a name is treated as not installed, and require then reports it that
    // way too.
    if (!paths) return std::nullopt;
    const auto aff_size = regular_size(paths->first);
    if (!aff_size) return std::nullopt;
    const auto dic_size = regular_size(paths->second);
    if (!dic_size) return std::nullopt;
    // Only the .dic sidecar decides; one beside the .aff file is not looked at.
    const bool imported = !present(provenance::Provenance::sidecar(paths->second));
    return InstalledDictionary{std::string(code), paths->first, paths->second, *aff_size + *dic_size, imported};
}

Result<InstalledDictionary> DictionaryStore::require(std::string_view code) const {
    if (auto found = installed(code)) return std::move(*found);
    return fail(CoreError::model_not_installed(std::string(code)));
}

Result<Speller> DictionaryStore::load(const DictionaryEntry& entry) const {
    const InstalledDictionary dict = KV_TRY(require(entry.code));
    const std::string aff = KV_TRY(file_io::read_file(dict.aff));
    const std::string dic = KV_TRY(file_io::read_file(dict.dic));
    Speller speller = KV_TRY(Speller::from_bytes(entry.code, entry.apostrophes, aff, dic));
    const fs::path words = KV_TRY(user_words(entry.code));
    // Reads and parses anew on each call; nothing is cached. The move is needed because
    // with_user_words accepts only a speller that is given up.
    return std::move(speller).with_user_words(words);
}

Result<InstalledDictionary> DictionaryStore::import(std::string_view code, const fs::path& aff_path,
                                                    const fs::path& dic_path) const {
    const std::string aff = KV_TRY(file_io::read_file(aff_path));
    const std::string dic = KV_TRY(file_io::read_file(dic_path));
    // Builds a whole speller just to see that it works, then drops it. The apostrophe rule is
    // merely stored by from_bytes, so Plain does not affect the outcome.
    KV_CHECK(Speller::from_bytes(std::string(code), Apostrophes::Plain, aff, dic));
    const auto [aff_target, dic_target] = KV_TRY(files(code));
    const fs::path staged[2] = {models::part_path(aff_target), models::part_path(dic_target)};
    const fs::path targets[2] = {aff_target, dic_target};
    // The very bytes that passed the check are written, still in their original encoding; the
    // source files are not read a second time.
    const std::string_view bytes[2] = {aff, dic};
    for (int i = 0; i < 2; ++i) {
        KV_CHECK(models::create_parent(targets[i]));
        if (auto written = file_io::write_file(staged[i], bytes[i]); !written) {
            // Both staging files go, whichever write failed, so no half pair stays behind.
            models::discard(staged[0]);
            models::discard(staged[1]);
            return fail(std::move(written.error()));
        }
    }
    for (int i = 0; i < 2; ++i) {
        KV_CHECK(models::commit(staged[i], targets[i]));
        // Without this, the sidecar of an earlier download would describe the user's file, and
        // installed would not report it as imported.
        provenance::Provenance::remove(targets[i]);
    }
    return require(code);
}

Result<InstalledDictionary> DictionaryStore::install(const DictionaryEntry& entry, const job::JobContext& ctx) const {
    // An entry without a source cannot be downloaded; its files can only come from import.
    if (!entry.source) return fail(CoreError::model_not_installed(entry.code));
    const DictionarySource& source = *entry.source;
    // Held until the function returns, so it covers the downloads as well as the moves into place.
    auto held = downloads_.acquire("spell:" + entry.code);
    if (held.waited) {
        // If the call waited for left nothing installed, this one goes on and downloads. Without a
        // wait, files already installed are fetched again and replaced.
        if (auto found = installed(entry.code)) return std::move(*found);
    }
    const auto [aff_target, dic_target] = KV_TRY(files(entry.code));
    std::vector<Staged> staged;
    const std::pair<const std::string*, const std::string*> wanted[2] = {{&source.aff_url, &source.aff_sha256},
                                                                         {&source.dic_url, &source.dic_sha256}};
    const fs::path targets[2] = {aff_target, dic_target};
    // The catalog's size covers both files: together they may not pass it.
    models::DownloadLimits limits;
    // A size of 0 sets no limit here, and the defaults of DownloadLimits stay.
    if (source.size > 0) limits.max_bytes = source.size;
    for (int i = 0; i < 2; ++i) {
        auto got = fetch_verified(*wanted[i].first, *wanted[i].second, targets[i], entry.name, ctx, limits);
        if (!got) {
            // When the second file fails, the first is already staged and has to be discarded
            // here. This comes before prune_empty, as the folder cannot be empty until then.
            for (const Staged& s : staged) models::discard(s.part);
            models::prune_empty(aff_target.parent_path(), root_);
            return fail(std::move(got.error()));
        }
        // With a catalog size of 1000 and an affix file of 300, the word list may take 700. The
        // min keeps the unsigned difference from wrapping below 0; an unknown size is counted as
        // 0.
        if (source.size > 0) limits.max_bytes -= std::min(limits.max_bytes, got->provenance.size.value_or(0));
        staged.push_back(std::move(*got));
    }
    for (const Staged& s : staged) {
        KV_CHECK(models::commit(s.part, s.target));
        // Written under the final name, after the move, because that is where installed looks for
        // it.
        KV_CHECK(s.provenance.write(s.target));
    }
    return require(entry.code);
}

Result<void> DictionaryStore::remove(std::string_view code) const {
    const auto [aff, dic] = KV_TRY(files(code));
    // A code folder that is a link leads elsewhere: only the link goes, never what it names.
    std::error_code link_ec;
    // Has to come before the loop: paths below a linked folder resolve to files in the folder it
    // points to, and those would be deleted.
    if (fs::is_symlink(aff.parent_path(), link_ec)) {
        if (::unlink(aff.parent_path().c_str()) != 0) return fail(CoreError::io_errno(aff.parent_path(), errno));
        return {};
    }
    for (const fs::path& path : {aff, dic}) {
        // Skipping what is absent makes a repeated remove succeed. The first failed deletion ends
        // the loop, so the .dic file stays when the .aff file cannot be deleted.
        if (!present(path)) continue;
        std::error_code ec;
        fs::remove(path, ec);
        if (ec) return fail(CoreError::io(path, ec));
        provenance::Provenance::remove(path);
    }
    return {};
}

}  // namespace kavrin_core::spell
