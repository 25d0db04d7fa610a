/*
 * Sorts paths into kinds by extension and finds names for results that do not collide with
 * existing files. Name questions go through trimmed and final_name first, so a trailing separator
 * does not change the answer; extension_text and stem_text then split at the last dot. A result
 * gets its name from unique_path, which looks before the file is made, or from move_to_free_name,
 * which lets the rename itself decide.
 */
#include "app/files.h"

#include <algorithm>
#include <system_error>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>
#include <cerrno>

#include <fmt/format.h>

#include "app/i18n.h"
#include "core/utf8.h"

namespace kavrin_desktop::files {

namespace fs = std::filesystem;

namespace {

// kind_of compares these with a lowered extension, so entries must be lower case and without the
// dot. An extension listed under two kinds would get the one that comes first in kFileKinds.
constexpr std::string_view kPdfExt[] = {"pdf"};
constexpr std::string_view kImageExt[] = {"png", "jpg", "jpeg", "tif", "tiff", "bmp", "webp"};
constexpr std::string_view kOfficeExt[] = {"docx", "doc", "odt", "rtf", "pptx", "ppt", "odp", "xlsx", "xls", "ods"};
constexpr std::string_view kTextExt[] = {"txt", "md"};
constexpr std::string_view kModelExt[] = {"traineddata"};
constexpr std::string_view kDictExt[] = {"aff", "dic"};

// Names as text: each ill-formed part of the bytes becomes one U+FFFD.
using kavrin_core::utf8::lossy;

// The path without trailing separators and "." steps, which name no component of their own:
// "docs/" and "docs/." are "docs".
fs::path trimmed(const fs::path& path) {
    fs::path p = path;
    // For "docs/./" the name is empty, then ".", then "docs", where the loop stops. A bare "/" has
    // no relative part and stays; "." ends as the empty path.
    while (p.has_relative_path() && (p.filename().empty() || p.filename() == ".")) {
        fs::path up = p.parent_path();
        if (up == p) break;
        p = std::move(up);
    }
    return p;
}

// The final component; "" when there is none.
std::string final_name(const fs::path& path) {
    std::string name = trimmed(path).filename().string();
    return name == ".." ? std::string() : name;
}

// The extension as our rules see it: after the last dot of the final component;
// none when the only dot is the first character.
std::optional<std::string> extension_text(const fs::path& path) {
    std::string name = final_name(path);
    auto dot = name.rfind('.');
    // "a.tar.gz" gives "gz" and ".profile" gives none. "name." gives an empty extension, which is
    // not the same as none: kind_of turns it away, but a numbered name keeps the dot, as in "name
    // (2).".
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

std::string stem_text(const fs::path& path) {
    std::string name = final_name(path);
    auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return name;
    return name.substr(0, dot);
}

// Looks at the entry itself and not through a link, so a link whose target is gone still counts as
// a taken name.
bool exists_any(const fs::path& path) {
    std::error_code ec;
    (void)fs::symlink_status(path, ec);
    return !ec;
}

}  // namespace

std::string_view label_key(FileKind kind) {
    switch (kind) {
        case FileKind::Pdf: return "files.pdf";
        case FileKind::Image: return "files.image";
        case FileKind::Office: return "files.office";
        case FileKind::Text: return "files.text";
        case FileKind::OcrModel: return "files.ocr_model";
        case FileKind::Dictionary: return "files.dictionary";
    }
    return "files.pdf";
}

std::span<const std::string_view> extensions(FileKind kind) {
    switch (kind) {
        case FileKind::Pdf: return kPdfExt;
        case FileKind::Image: return kImageExt;
        case FileKind::Office: return kOfficeExt;
        case FileKind::Text: return kTextExt;
        case FileKind::OcrModel: return kModelExt;
        case FileKind::Dictionary: return kDictExt;
    }
    return {};
}

std::optional<FileKind> kind_of(const fs::path& path) {
    auto ext = extension_text(path);
    if (!ext || ext->empty()) return std::nullopt;
    std::string lower = *ext;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    for (FileKind kind : kFileKinds) {
        for (std::string_view e : extensions(kind)) {
            if (e == lower) return kind;
        }
    }
    return std::nullopt;
}

bool is_any(const fs::path& path, std::span<const FileKind> kinds) {
    auto kind = kind_of(path);
    return kind && std::find(kinds.begin(), kinds.end(), *kind) != kinds.end();
}

std::string human_size(const i18n::I18n& i18n, std::uint64_t bytes) {
    if (bytes < 1024) return fmt::format("{} {}", bytes, i18n.t("units.bytes"));
    static constexpr std::string_view kUnits[] = {"units.kb", "units.mb", "units.gb"};
    double value = static_cast<double>(bytes) / 1024.0;
    size_t unit = 0;
    // 1,536 bytes give 1.5 in the first unit; 1,048,576 become 1024.0 and then 1.0 in the second.
    // The bound on `unit` keeps the index inside kUnits.
    while (value >= 1024.0 && unit < 2) {
        value /= 1024.0;
        ++unit;
    }
    // fmt rounds the exact binary value to nearest, ties to even.
    return fmt::format("{:.1f} {}", value, i18n.t(kUnits[unit]));
}

fs::path parent_dir(const fs::path& path) {
    // Without trimming, the parent of "docs/" would be "docs" itself; here it is the empty path.
    const fs::path p = trimmed(path);
    if (!p.has_relative_path()) return {};
    return p.parent_path();
}

std::string stem(const fs::path& path) {
    return lossy(stem_text(path));
}

std::string file_name(const fs::path& path) {
    std::string name = final_name(path);
    if (name.empty()) return lossy(path.string());
    return lossy(name);
}

fs::path unique_path(const fs::path& path) {
    if (!exists_any(path)) return path;
    fs::path folder = parent_dir(path);
    std::string base = stem(path);
    auto ext = extension_text(path);
    std::string ext_part;
    if (ext) ext_part.append(1, '.').append(lossy(*ext));
    for (unsigned long n = 2;; ++n) {
        fs::path candidate = folder / fmt::format("{} ({}){}", base, n, ext_part);
        if (!exists_any(candidate)) return candidate;
    }
}

namespace {

// rename(2) that fails with EEXIST instead of replacing; a link and an unlink where
// the file system cannot do that in one step.
int rename_no_replace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // These two errors are taken to mean that the flag is not supported; others, EEXIST among
    // them, go back to the caller. link() also fails with EEXIST on a taken name, so both ways
    // answer alike.
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

}  // namespace

kavrin_core::Result<fs::path> move_to_free_name(const fs::path& from, const fs::path& wanted, const fs::path& base_name) {
    const fs::path folder = parent_dir(base_name);
    const std::string base = stem(base_name);
    const auto ext = extension_text(base_name);
    std::string ext_part;
    if (ext) ext_part.append(1, '.').append(lossy(*ext));
    fs::path candidate = wanted;
    // The rename is the test, so there is no gap between finding a name free and taking it. Only
    // EEXIST leads to another try; other errors would not go away with a new number.
    for (unsigned long n = 2;; ++n) {
        const int error = rename_no_replace(from, candidate);
        if (error == 0) return candidate;
        if (error != EEXIST) {
            return std::unexpected(kavrin_core::CoreError::io_errno(wanted, error));
        }
        candidate = folder / fmt::format("{} ({}){}", base, n, ext_part);
    }
}

fs::path output_in(const fs::path& dir, const fs::path& source, std::string_view suffix, std::string_view ext) {
    // For "in/scan.pdf", suffix "_text" and ext "txt" this asks for "scan_text.txt" in `dir`; the
    // source's own folder plays no part.
    return unique_path(dir / fmt::format("{}{}.{}", stem(source), suffix, ext));
}

fs::path sibling_output(const fs::path& source, std::string_view suffix, std::string_view ext) {
    return output_in(parent_dir(source), source, suffix, ext);
}

std::vector<const fs::path*> recent_of(std::span<const fs::path> recent, std::span<const FileKind> kinds,
                                       std::size_t limit) {
    std::vector<const fs::path*> out;
    for (const fs::path& p : recent) {
        // Checked before adding, so a limit of 0 gives an empty list. The result points into
        // `recent`, whose elements must stay in place while it is used.
        if (out.size() >= limit) break;
        if (is_any(p, kinds)) out.push_back(&p);
    }
    return out;
}

}  // namespace kavrin_desktop::files
