/*
 * Finds the PDF engine library on disk or installs it from a release archive. An existing copy
 * ends the search at once; otherwise the archive is downloaded to a staging name, compared with
 * the configured SHA-256, and only then opened. The one wanted entry is unpacked to a second
 * staging name and renamed into the data folder. Archive reading goes through a table of
 * libarchive functions obtained at run time, which is why the helpers take that table as a
 * parameter.
 */
#include "core/models/pdfium.h"

#include <sys/utsname.h>

#include <fmt/format.h>

#include <algorithm>
#include <memory>

#include "core/file_io.h"
#include "core/models/archive_library.h"
#include "core/models/download.h"
#include "core/models/store.h"
#include "core/pdf/pdfium.h"

namespace kavrin_core::models {

namespace fs = std::filesystem;

namespace {

// Carries the function table because the release function is reached through it; the table must
// outlive the handle.
struct ArchiveFree {
    const ArchiveLibrary* library;
    void operator()(archive* a) const { library->archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveFree>;

// libarchive may have no message for a failure, and building a string from a null pointer is
// undefined.
std::string archive_text(const ArchiveLibrary& library, archive* a) {
    const char* text = library.archive_error_string(a);
    return text ? text : "unreadable archive";
}

// The entry's path without "." parts, as components.
std::vector<std::string> components(std::string_view path) {
    std::vector<std::string> out;
    for (const fs::path& part : fs::path(path)) {
        // Dropping these parts makes "./lib/x" and "lib/x" compare equal. A ".." part is kept, so
        // a path containing one does not match the wanted entry.
        if (part.empty() || part == "." || part == "/") continue;
        out.push_back(part.string());
    }
    return out;
}

// Used only for the wording of an error, so a failed call can fall back to a fixed name.
std::string os_name() {
    struct utsname u {};
    if (::uname(&u) != 0) return "linux";
    std::string name = u.sysname;
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

bool same_digest(std::string_view a, std::string_view b) {
    // Hex digits may differ in case between the computed and the configured digest. The size test
    // must come first, because the comparison walks the second string by the length of the first.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

std::string pdfium_library_name() { return pdf::PDFIUM_LIBRARY; }

// Decided when the program is compiled, not by asking the running machine. None means there is no
// archive name to build, and the install stops before any download.
std::optional<std::string> pdfium_platform() {
#if defined(__x86_64__)
    return "linux-x64";
#else
    return std::nullopt;
#endif
}

fs::path pdfium_archive_entry() { return fs::path("lib") / pdfium_library_name(); }

// Writes straight to the destination and may leave a partial file there on failure; the caller
// passes a staging path and removes it.
Result<void> extract_pdfium(const fs::path& archive_path, const fs::path& destination) {
    const ArchiveLibrary& lib = *KV_TRY(load_libarchive());
    ArchivePtr a(lib.archive_read_new(), ArchiveFree{&lib});
    // Only gzip and tar are enabled, so an archive in another format fails to open or read.
    lib.archive_read_support_filter_gzip(a.get());
    lib.archive_read_support_format_tar(a.get());
    if (lib.archive_read_open_filename(a.get(), archive_path.c_str(), 64 * 1024) != ARCHIVE_OK) {
        return fail(CoreError::io(archive_path, archive_text(lib, a.get())));
    }
    const std::vector<std::string> wanted = components(pdfium_archive_entry().string());
    for (;;) {
        archive_entry* entry = nullptr;
        const int rc = lib.archive_read_next_header(a.get(), &entry);
        if (rc == ARCHIVE_EOF) break;
        // Codes at or above the warning level still deliver a usable entry; those below it end the
        // extraction.
        if (rc < ARCHIVE_WARN) return fail(CoreError::io(archive_path, archive_text(lib, a.get())));
        const char* name = lib.archive_entry_pathname(entry);
        if (!name) return fail(CoreError::io(archive_path, "an entry has no readable path"));
        // Links and folders with the wanted name are passed over. Skipping needs no reading of the
        // entry's data, as the next header call moves past it.
        if (components(name) != wanted || lib.archive_entry_filetype(entry) != AE_IFREG) continue;

        file_io::Fd file = KV_TRY(file_io::create(destination, 0755));
        char buffer[64 * 1024];
        for (;;) {
            const la_ssize_t n = lib.archive_read_data(a.get(), buffer, sizeof buffer);
            if (n < 0) return fail(CoreError::io(archive_path, archive_text(lib, a.get())));
            if (n == 0) break;
            KV_CHECK(file_io::write_all(file, std::string_view(buffer, static_cast<size_t>(n)), destination));
        }
        // Closing is checked because a write error can surface only at that point.
        KV_CHECK(file.close(destination));
        return {};
    }
    return fail(CoreError::config(
        fmt::format("{} not found in {}", pdfium_archive_entry().string(), archive_path.string())));
}

Result<fs::path> ModelManager::ensure_pdfium(const fs::path& data_folder, const job::JobContext& ctx) const {
    const std::string name = pdfium_library_name();
    std::vector<fs::path> candidates;
    // The resources folder, when set, is searched before the data folder, so its copy wins if both
    // hold one.
    if (resources_pdfium_) candidates.push_back(*resources_pdfium_);
    candidates.push_back(data_folder);
    for (const fs::path& folder : candidates) {
        std::error_code ec;
        if (fs::is_regular_file(folder / name, ec)) return folder / name;
    }
    const fs::path target = data_folder / name;
    const auto platform = pdfium_platform();
    if (!platform) return fail(CoreError::config(fmt::format("pdfium is not available for {}", os_name())));
    const std::string archive = fmt::format("pdfium-{}.tgz", *platform);
    // Native code is only installed when it is the build we pinned.
    if (settings_.pdfium_sha256.empty()) {
        return fail(CoreError::config(fmt::format("no SHA-256 is pinned for {}", archive)));
    }
    std::string_view base = settings_.pdfium_release_url;
    while (base.ends_with('/')) base.remove_suffix(1);
    const std::string url = fmt::format("{}/{}", base, archive);

    const fs::path staged_archive = part_path(data_folder / archive);
    const Downloaded got = KV_TRY(download_file(url, staged_archive, archive, ctx));
    // The comparison comes before extraction, so an archive with another digest is deleted without
    // being opened.
    if (!same_digest(got.sha256, settings_.pdfium_sha256)) {
        discard(staged_archive);
        return fail(CoreError::config(fmt::format("checksum mismatch for {}", url)));
    }
    const fs::path staged_library = part_path(target);
    auto extracted = extract_pdfium(staged_archive, staged_library);
    // The archive is no longer needed whether or not extraction worked, so it goes before the
    // result is examined.
    discard(staged_archive);
    if (!extracted) {
        discard(staged_library);
        return fail(std::move(extracted.error()));
    }
    KV_CHECK(commit(staged_library, target));
    return target;
}

}  // namespace kavrin_core::models
