// Models that arrive without a download: a single file the user picked, or a language pack
// (a ZIP archive or a folder of traineddata files).
#include <sys/stat.h>

#include <fmt/format.h>

#include <fstream>

#include "core/document/package/package.h"
#include "core/document/package/zip_handles.h"
#include "core/file_io.h"
#include "core/models/download.h"
#include "core/models/store.h"
#include "core/provenance/digest.h"
#include "core/utf8.h"

namespace kavrin_core::models {

namespace fs = std::filesystem;
namespace package = document::package;

namespace {

struct Staged {
    std::string code;
    fs::path part;
    fs::path target;
};

// Deletes every staged part unless the import got as far as moving them into place.
struct StagedList {
    std::vector<Staged> items;
    bool keep = false;
    ~StagedList() {
        if (keep) return;
        for (const Staged& s : items) discard(s.part);
    }
};

// An entry name as a relative path inside the archive: '/' and '\' separate, leading root
// and drive parts and "." parts go, ".." removes the part before it. None for a name that
// would leave the archive or holds a NUL.
std::optional<fs::path> enclosed_name(std::string_view raw) {
    if (raw.find('\0') != std::string_view::npos) return std::nullopt;
    std::vector<std::string_view> parts;
    bool seen_normal = false;
    size_t start = 0;
    while (start <= raw.size()) {
        size_t end = raw.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = raw.size();
        const std::string_view part = raw.substr(start, end - start);
        start = end + 1;
        const bool drive = part.size() == 2 && part[1] == ':' &&
                           ((part[0] >= 'A' && part[0] <= 'Z') || (part[0] >= 'a' && part[0] <= 'z'));
        if (part.empty() || part == ".") continue;
        if (drive) {
            if (seen_normal) return std::nullopt;
            continue;
        }
        if (part == "..") {
            if (parts.empty()) return std::nullopt;
            parts.pop_back();
            continue;
        }
        seen_normal = true;
        parts.push_back(part);
    }
    fs::path out;
    for (std::string_view p : parts) out /= std::string(p);
    return out;
}

CoreError archive_error(const fs::path& source, std::string_view error) {
    return CoreError::config(fmt::format("{}: {}", source.string(), error));
}

CoreError too_big(const fs::path& source, std::string_view entry) {
    return archive_error(source, fmt::format("entry {} inflates to more than 512 MiB", entry));
}

CoreError too_much(const fs::path& source) { return archive_error(source, "entries inflate to more than 2 GiB"); }

}  // namespace

Result<InstalledModel> ModelManager::import_custom(const fs::path& source, std::string_view code) const {
    KV_CHECK(validate_traineddata(source));
    const fs::path target = KV_TRY(model_file("custom", code));
    const fs::path part = part_path(target);
    KV_CHECK(create_parent(part));
    KV_CHECK(file_io::copy_file(source, part));
    std::error_code ec;
    const uint64_t size = fs::file_size(part, ec);
    if (ec) return fail(CoreError::io(source, ec));
    KV_CHECK(commit(part, target));
    return InstalledModel{std::string(code), "custom", target, size, true};
}

namespace {

// Decides what one candidate of a pack is: a new model staged (true) or skipped (false).
Result<bool> stage_target(const ModelManager& m, const fs::path& candidate, std::vector<Staged>& staged) {
    if (candidate.extension().native() != ".traineddata") return false;
    const std::string stem = candidate.stem().native();
    if (!utf8::valid(stem)) return false;
    const fs::path parent = candidate.parent_path();
    const std::string code = !parent.empty() && parent.filename() == "script" ? "script/" + stem : stem;
    for (const Staged& s : staged) {
        if (s.code == code) return false;
    }
    const fs::path target = KV_TRY(m.model_file("pack", code));
    KV_CHECK(create_parent(target));
    staged.push_back(Staged{code, part_path(target), target});
    return true;
}

Result<void> stage_folder(const ModelManager& m, const fs::path& source, std::vector<Staged>& staged) {
    std::vector<fs::path> files;
    KV_CHECK(collect_files(source, files));
    for (const fs::path& file : files) {
        if (!KV_TRY(stage_target(m, file.lexically_relative(source), staged))) continue;
        KV_CHECK(file_io::copy_file(file, staged.back().part));
    }
    return {};
}

bool is_symlink_entry(zip_t* archive, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) return false;
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

Result<void> stage_archive(const ModelManager& m, const fs::path& source, std::vector<Staged>& staged) {
    {
        std::ifstream probe(source, std::ios::binary);
        if (!probe) return fail(CoreError::io_errno(source, errno ? errno : ENOENT));
    }
    int code = 0;
    package::ZipPtr archive(zip_open(source.c_str(), ZIP_RDONLY, &code));
    if (!archive) return fail(archive_error(source, package::zip_error_text(code)));

    uint64_t inflated = 0;
    uint64_t declared = 0;
    std::vector<char> buffer(64 * 1024);
    const zip_int64_t entries = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < entries; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        package::ZipFilePtr entry(zip_fopen_index(archive.get(), index, 0));
        if (!entry) return fail(archive_error(source, package::zip_error_text(archive.get())));
        const char* raw = zip_get_name(archive.get(), index, ZIP_FL_ENC_RAW);
        if (!raw) continue;
        const std::string_view name(raw);
        auto relative = enclosed_name(name);
        if (!relative || name.ends_with('/') || name.ends_with('\\') || is_symlink_entry(archive.get(), index)) continue;
        if (!KV_TRY(stage_target(m, *relative, staged))) continue;

        // Limits against archives that inflate far beyond their size: the sizes the archive
        // declares are refused at once, and the bytes actually inflated are counted too.
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive.get(), index, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) {
            if (st.size > package::max_part_size) return fail(too_big(source, name));
            declared += st.size;
            if (declared > package::max_package_size) return fail(too_much(source));
        }
        const fs::path part = staged.back().part;
        const file_io::Fd out = KV_TRY(file_io::create(part));
        uint64_t entry_bytes = 0;
        for (;;) {
            const zip_int64_t n = zip_fread(entry.get(), buffer.data(), buffer.size());
            if (n < 0) return fail(archive_error(source, zip_file_strerror(entry.get())));
            if (n == 0) break;
            entry_bytes += static_cast<uint64_t>(n);
            inflated += static_cast<uint64_t>(n);
            if (entry_bytes > package::max_part_size) return fail(too_big(source, name));
            if (inflated > package::max_package_size) return fail(too_much(source));
            KV_CHECK(file_io::write_all(out, std::string_view(buffer.data(), static_cast<std::size_t>(n)), part));
        }
    }
    return {};
}

}  // namespace

Result<std::vector<InstalledModel>> ModelManager::import_pack(const fs::path& source) const {
    StagedList staged;
    std::error_code ec;
    if (fs::is_directory(source, ec)) KV_CHECK(stage_folder(*this, source, staged.items));
    else KV_CHECK(stage_archive(*this, source, staged.items));

    std::vector<uint64_t> sizes;
    for (const Staged& s : staged.items) sizes.push_back(KV_TRY(validate_traineddata(s.part, s.target)));
    if (staged.items.empty()) {
        return fail(CoreError::config(fmt::format("{} contains no traineddata files", source.string())));
    }
    // From here on a failed rename leaves what was moved installed and the rest staged.
    staged.keep = true;
    std::vector<InstalledModel> out;
    for (size_t i = 0; i < staged.items.size(); ++i) {
        const Staged& s = staged.items[i];
        KV_CHECK(commit(s.part, s.target));
        out.push_back(InstalledModel{s.code, "pack", s.target, sizes[i], false});
    }
    return out;
}

Result<std::string> ModelManager::local_sha(const fs::path& path, std::string_view url, uint64_t size,
                                            const std::optional<provenance::Provenance>& sidecar) const {
    if (sidecar) {
        if (auto cached = sidecar->cached_sha(size)) return std::move(*cached);
    }
    std::string digest = KV_TRY(provenance::sha256_file(path));
    provenance::Provenance record = sidecar ? *sidecar : provenance::Provenance{std::string(url), {}, {}, {}, {}};
    record.sha256 = digest;
    record.size = size;
    // The digest is right whether or not it could be recorded; a sidecar that cannot be
    // rewritten only means the next check computes it again.
    (void)record.write(path);
    return digest;
}

}  // namespace kavrin_core::models
