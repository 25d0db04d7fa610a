// The nine formats conversions read and write. The order is fixed: target lists
// are sorted by it, and the image formats are the last three values.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace kavrin_core::convert {

enum class Format : std::uint8_t { Pdf, Txt, Docx, Doc, Odt, Rtf, Png, Jpg, Tiff };

inline constexpr Format kAllFormats[] = {Format::Pdf, Format::Txt, Format::Docx, Format::Doc, Format::Odt,
                                         Format::Rtf, Format::Png, Format::Jpg,  Format::Tiff};

// The short name: the extension written for the format and its word in messages.
std::string_view extension(Format format);

// The format named by the path's extension (ASCII case ignored); the file is not opened.
std::optional<Format> from_path(const std::filesystem::path& path);

inline bool is_image(Format format) { return format >= Format::Png; }

}  // namespace kavrin_core::convert
