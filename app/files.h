// Small file rules every screen shares: the class of a file by its extension,
// free names for results beside their sources, and display texts.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace kavrin_desktop::i18n {
class I18n;
}

namespace kavrin_desktop::files {

enum class FileKind : std::uint8_t { Pdf = 0, Image = 1, Office = 2, Text = 3, OcrModel = 4, Dictionary = 5 };

inline constexpr std::array<FileKind, 6> kFileKinds{FileKind::Pdf,  FileKind::Image,    FileKind::Office,
                                                    FileKind::Text, FileKind::OcrModel, FileKind::Dictionary};

// "files.pdf", "files.image", ...
std::string_view label_key(FileKind kind);
// Lower case, without the dot, in dialog order.
std::span<const std::string_view> extensions(FileKind kind);
// The kind of the path's extension (ASCII case ignored); none without one.
std::optional<FileKind> kind_of(const std::filesystem::path& path);
// True when the path has a kind and it is in `kinds`.
bool is_any(const std::filesystem::path& path, std::span<const FileKind> kinds);

// "512 B", "1.5 MB": at most GB, one decimal, halfway cases to even.
std::string human_size(const i18n::I18n& i18n, std::uint64_t bytes);

std::filesystem::path parent_dir(const std::filesystem::path& path);
// The final component without its extension; "" when there is none.
std::string stem(const std::filesystem::path& path);
// The final component; the whole path's text when it has none.
std::string file_name(const std::filesystem::path& path);

// `path` when nothing is there, else "stem (n).ext" for the first free n >= 2.
std::filesystem::path unique_path(const std::filesystem::path& path);
// Renames `from` to `wanted`, or, when that name is taken at the moment of the rename,
// to the first free "stem (n).ext" of `base` (n from 2): an existing file is never
// replaced. The name it got; an Io error (with `wanted`) otherwise, `from` left in place.
kavrin_core::Result<std::filesystem::path> move_to_free_name(const std::filesystem::path& from,
                                                             const std::filesystem::path& wanted,
                                                             const std::filesystem::path& base);
// unique_path(dir / (stem(source) + suffix + "." + ext)).
std::filesystem::path output_in(const std::filesystem::path& dir, const std::filesystem::path& source,
                                std::string_view suffix, std::string_view ext);
// output_in beside the source.
std::filesystem::path sibling_output(const std::filesystem::path& source, std::string_view suffix,
                                     std::string_view ext);

// The entries of `recent` of the given kinds, in order, at most `limit`.
std::vector<const std::filesystem::path*> recent_of(std::span<const std::filesystem::path> recent,
                                                    std::span<const FileKind> kinds, std::size_t limit);

}  // namespace kavrin_desktop::files
