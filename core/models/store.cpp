/*
 * Maps model codes and variants to files under one root, lists and deletes those files, and picks
 * the folder a run reads. Paths are built by model_file and model_path, which check each name,
 * while variant_roots and collect_files walk what is on disk. locate joins the two by trying
 * folders in order of preference, and exact, missing and resolve_tessdata build on it. When a
 * run's models are spread over several folders, resolve_tessdata links or copies them into a
 * numbered folder under "active".
 */
#include "core/models/store.h"

#include <signal.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <charconv>

#include "core/utf8.h"

namespace kavrin_core::models {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kExtension = ".traineddata";

bool is_folder_not_link(const fs::directory_entry& entry) {
    std::error_code ec;
    return !entry.is_symlink(ec) && entry.is_directory(ec);
}

// Whether `path` lies below `root`, component by component.
bool inside(const fs::path& root, const fs::path& path) {
    // Compares whole components, so root "/d/tess" takes "/d/tess/best/x" but not "/d/tess2/x".
    // Normalising first folds ".." away, and being purely lexical it needs neither path to exist.
    const fs::path r = root.lexically_normal();
    const fs::path p = path.lexically_normal();
    auto ri = r.begin();
    auto pi = p.begin();
    for (; ri != r.end(); ++ri, ++pi) {
        // A root written "/d/tess/" ends in an empty component that would never equal "best" in
        // the path, so it is passed over.
        if (ri->empty() && std::next(ri) == r.end()) break;  // a trailing separator
        if (pi == p.end() || *ri != *pi) return false;
    }
    return true;
}

std::optional<InstalledModel> model_at(const fs::path& path, std::string code, std::string variant) {
    std::error_code ec;
    // Follows links, so a link to a regular file counts as a model. A file that vanishes before
    // its size is read is reported as absent, not as an error.
    const fs::file_status status = fs::status(path, ec);
    if (ec || !fs::is_regular_file(status)) return std::nullopt;
    const uint64_t size = fs::file_size(path, ec);
    if (ec) return std::nullopt;
    const bool custom = variant == "custom";
    return InstalledModel{std::move(code), std::move(variant), path, size, custom};
}

}  // namespace

Result<std::string> checked_segment(std::string_view segment) {
    // Spelling out the ranges keeps the test independent of the locale. Leaving out '.' and '/'
    // means that a segment can be neither ".." nor more than one path component.
    const bool ok = !segment.empty() && std::all_of(segment.begin(), segment.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
    if (!ok) return fail(CoreError::config(fmt::format("invalid model name segment '{}'", segment)));
    return std::string(segment);
}

Result<fs::path> model_path(const fs::path& folder, std::string_view code) {
    fs::path out = folder;
    size_t start = 0;
    for (;;) {
        // "script/Latin" first adds the folder "script", then ends with "Latin.traineddata". An
        // empty code, a doubled slash or a trailing slash gives an empty part, which
        // checked_segment refuses.
        const size_t slash = code.find('/', start);
        const std::string_view part = code.substr(start, slash == std::string_view::npos ? code.npos : slash - start);
        std::string checked = KV_TRY(checked_segment(part));
        if (slash == std::string_view::npos) {
            out /= checked + std::string(kExtension);
            return out;
        }
        out /= checked;
        start = slash + 1;
    }
}

std::string update_key(std::string_view code, std::string_view variant) { return fmt::format("{}:{}", variant, code); }

Result<std::vector<fs::path>> read_dir(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) out.push_back(it->path());
    // A failed open or increment leaves the end iterator, so the loop stops just as it does after
    // the last entry; only `ec` tells the two apart.
    if (ec) return fail(CoreError::io(folder, ec));
    return out;
}

Result<void> collect_files(const fs::path& folder, std::vector<fs::path>& out) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        // Kept apart from `ec` so that an entry whose type cannot be read does not stop the walk;
        // it is listed as a file. So is a link whose target is gone.
        std::error_code kind;
        if (entry.is_symlink(kind)) {
            if (fs::is_directory(entry.path(), kind)) continue;
            out.push_back(entry.path());
        } else if (entry.is_directory(kind)) {
            KV_CHECK(collect_files(entry.path(), out));
        } else {
            out.push_back(entry.path());
        }
    }
    // On failure `out` keeps the files appended so far.
    if (ec) return fail(CoreError::io(folder, ec));
    return {};
}

std::string file_name(const fs::path& path) { return utf8::lossy(path.filename().native()); }

// --- TessdataDir --------------------------------------------------------------------------

struct TessdataDir::Owner {
    fs::path folder;
    ~Owner() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

TessdataDir TessdataDir::owned(fs::path path) {
    TessdataDir dir(path);
    dir.owner_ = std::make_shared<Owner>(Owner{std::move(path)});
    return dir;
}

// --- ModelManager ------------------------------------------------------------------------

ModelManager::ModelManager(fs::path root, config::ModelSettings settings)
    : root_(std::move(root)), settings_(std::move(settings)) {}

ModelManager ModelManager::for_app(const paths::AppPaths& paths, config::ModelSettings settings) {
    ModelManager m(paths.tessdata(), std::move(settings));
    m.resources_pdfium_ = paths.bundled_pdfium();
    return m;
}

ModelManager ModelManager::with_downloads(DownloadRegistry registry) && {
    // Managers given copies of one registry share its locks, so a key taken through one makes the
    // others wait.
    downloads_ = std::move(registry);
    return std::move(*this);
}

ModelManager ModelManager::with_bundled_pdfium(fs::path folder) && {
    resources_pdfium_ = std::move(folder);
    return std::move(*this);
}

Result<fs::path> ModelManager::model_file(std::string_view variant, std::string_view code) const {
    // model_path checks only the parts of the code, so the variant has to pass the same rule here
    // before it becomes a folder name.
    KV_CHECK(checked_segment(variant));
    return model_path(root_ / std::string(variant), code);
}

Result<std::vector<std::pair<std::string, fs::path>>> ModelManager::variant_roots() const {
    std::vector<std::pair<std::string, fs::path>> out;
    std::error_code ec;
    // A root that does not exist yet means that nothing is installed, so it gives an empty list,
    // not an error.
    if (!fs::is_directory(root_, ec)) return out;
    fs::directory_iterator it(root_, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        if (!is_folder_not_link(*it)) continue;
        std::string name = file_name(it->path());
        // Run folders hold links or copies of models from the other folders; listing them would
        // show those models twice.
        if (name == "active") continue;
        out.emplace_back(std::move(name), it->path());
    }
    if (ec) return fail(CoreError::io(root_, ec));
    return out;
}

Result<std::vector<InstalledModel>> ModelManager::installed() const {
    std::vector<InstalledModel> out;
    for (auto& [variant, folder] : KV_TRY(variant_roots())) {
        std::vector<fs::path> files;
        KV_CHECK(collect_files(folder, files));
        for (const fs::path& file : files) {
            if (file.extension().native() != kExtension) continue;
            std::string code;
            // Undoes model_path: "best/script/Latin.traineddata" relative to "best" and without
            // its extension is joined back into the code "script/Latin".
            const fs::path relative = file.lexically_relative(folder).replace_extension();
            for (const fs::path& part : relative) {
                if (!code.empty()) code += '/';
                code += utf8::lossy(part.native());
            }
            std::error_code ec;
            const uint64_t size = fs::file_size(file, ec);
            if (ec) return fail(CoreError::io(file, ec));
            out.push_back(InstalledModel{std::move(code), variant, file, size, variant == "custom"});
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const InstalledModel& a, const InstalledModel& b) {
        if (a.variant != b.variant) return a.variant < b.variant;
        return a.code < b.code;
    });
    return out;
}

std::optional<InstalledModel> ModelManager::locate(std::string_view code, std::string_view variant) const {
    // For "best" the order is best, pack, custom, then the folders on disk. Names that come up
    // twice cost one more look at the disk, as the first hit ends the search. If the root cannot
    // be listed, these three are still tried.
    std::vector<std::string> candidates{std::string(variant), "pack", "custom"};
    if (auto roots = variant_roots()) {
        for (auto& [name, folder] : *roots) candidates.push_back(std::move(name));
    }
    for (std::string& name : candidates) {
        auto path = model_file(name, code);
        // Covers an invalid code as well as a folder on disk whose name breaks the segment rule;
        // the latter is skipped here although installed() lists its models.
        if (!path) continue;
        if (auto found = model_at(*path, std::string(code), std::move(name))) return found;
    }
    return std::nullopt;
}

std::optional<InstalledModel> ModelManager::exact(std::string_view code, std::string_view variant) const {
    auto found = locate(code, variant);
    // locate tries the wanted variant first, so a hit elsewhere means that this folder lacks the
    // model.
    if (found && found->variant == variant) return found;
    return std::nullopt;
}

bool ModelManager::is_installed(std::string_view code, std::string_view variant) const {
    // Looks in the one variant folder only, whereas missing() is content with a model from any
    // folder locate reaches.
    auto path = model_file(variant, code);
    std::error_code ec;
    return path && fs::is_regular_file(*path, ec);
}

std::vector<std::string> ModelManager::missing(std::span<const std::string> codes, std::string_view variant) const {
    std::vector<std::string> out;
    for (const std::string& code : codes) {
        if (!locate(code, variant)) out.push_back(code);
    }
    return out;
}

Result<void> ModelManager::remove(const InstalledModel& model) const {
    if (!inside(root_, model.path)) {
        return fail(CoreError::config(fmt::format("{} is outside the model directory", model.path.string())));
    }
    std::error_code ec;
    // fs::remove returns false without an error when there is nothing to delete; that case is
    // turned into "no such file" so the caller hears of it.
    if (!fs::remove(model.path, ec) || ec) {
        return fail(CoreError::io(model.path, ec ? ec : std::make_error_code(std::errc::no_such_file_or_directory)));
    }
    // Comes after the model is gone, so a failed deletion leaves the sidecar beside its model.
    provenance::Provenance::remove(model.path);
    return {};
}

namespace {

// Run folders are named "<pid>-<n>"; those of a process that is gone are left-overs.
void clear_dead_runs(const fs::path& active) {
    auto entries = read_dir(active);
    if (!entries) return;
    for (const fs::path& entry : *entries) {
        const std::string name = entry.filename().native();
        const size_t dash = name.find('-');
        if (dash == std::string::npos) continue;
        pid_t pid = 0;
        auto [end, err] = std::from_chars(name.data(), name.data() + dash, pid);
        // The whole text before the dash must be a positive number: "412-0" gives 412, "tmp-0" is
        // left alone. Zero must not reach kill, where it stands for the caller's own process
        // group.
        if (err != std::errc() || end != name.data() + dash || pid <= 0) continue;
        // Signal 0 only asks whether the process exists. Any error but ESRCH, such as EPERM for
        // another user's process, means that it may still be running, so its folder stays.
        if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
        std::error_code ec;
        fs::remove_all(entry, ec);
    }
}

Result<fs::path> new_run_folder(const fs::path& active) {
    static std::atomic<uint64_t> counter{0};
    std::error_code ec;
    fs::create_directories(active, ec);
    if (ec) return fail(CoreError::io(active, ec));
    for (;;) {
        fs::path folder = active / fmt::format("{}-{}", ::getpid(), counter.fetch_add(1));
        // False without an error means that the name is taken, for instance by an earlier process
        // with the same pid, whose folders clear_dead_runs keeps because that pid is alive now.
        // The next number is tried.
        if (fs::create_directory(folder, ec)) return folder;
        if (ec) return fail(CoreError::io(folder, ec));
    }
}

}  // namespace

Result<TessdataDir> ModelManager::resolve_tessdata(std::span<const std::string> codes, std::string_view variant) const {
    std::vector<InstalledModel> models;
    for (const std::string& code : codes) {
        auto found = locate(code, variant);
        // All models are looked up before anything is created, so a missing one leaves no run
        // folder behind.
        if (!found) return fail(CoreError::model_not_installed(code));
        models.push_back(std::move(*found));
    }
    std::vector<std::string> folders;
    for (const InstalledModel& m : models) folders.push_back(m.variant);
    // unique drops only neighbouring repeats, hence the sort. Folders best, pack, best shrink to
    // best and pack and need gathering; best, best shrinks to one, which is used in place. No
    // codes at all gives the wanted variant's folder.
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    if (folders.empty()) return TessdataDir(root_ / std::string(variant));
    if (folders.size() == 1) return TessdataDir(root_ / folders.front());

    // Each run gathers its models in a folder of its own, so two runs starting at once
    // never relink each other's files before Tesseract has read them.
    const fs::path active = root_ / "active";
    clear_dead_runs(active);
    TessdataDir run = TessdataDir::owned(KV_TRY(new_run_folder(active)));
    for (const InstalledModel& m : models) {
        const fs::path target = KV_TRY(model_path(run.path(), m.code));
        std::error_code ec;
        // A code such as "script/Latin" needs its sub-folder before the link can be made.
        fs::create_directories(target.parent_path(), ec);
        if (ec) return fail(CoreError::io(target.parent_path(), ec));
        // Resolves links first, so that the hard link names the real file and not a symbolic link
        // to it.
        const fs::path source = fs::canonical(fs::absolute(m.path, ec), ec);
        if (ec) return fail(CoreError::io(m.path, ec));
        fs::create_hard_link(source, target, ec);
        if (ec) {
            // Hard links cannot cross file systems, so a model linked in from another disk is
            // copied instead.
            ec.clear();
            fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
            if (ec) return fail(CoreError::io(target, ec));
        }
    }
    return run;
}

}  // namespace kavrin_core::models
