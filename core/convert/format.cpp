/*
 * Maps formats to extensions and back; both directions use the names in extension, apart from two
 * alternative spellings accepted on input.
 */
#include "core/convert/format.h"

#include <string>

namespace kavrin_core::convert {

std::string_view extension(Format format) {
    switch (format) {
        case Format::Pdf: return "pdf";
        case Format::Txt: return "txt";
        case Format::Docx: return "docx";
        case Format::Doc: return "doc";
        case Format::Odt: return "odt";
        case Format::Rtf: return "rtf";
        case Format::Png: return "png";
        case Format::Jpg: return "jpg";
        case Format::Tiff: return "tiff";
    }
    return "";
}

std::optional<Format> from_path(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    // Fewer than two characters means no extension or a lone dot, as in "file.".
    if (ext.size() < 2) return std::nullopt;
    ext.erase(0, 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // Accepted when reading a name only: extension writes jpg and tiff.
    if (ext == "jpeg") return Format::Jpg;
    if (ext == "tif") return Format::Tiff;
    for (Format f : kAllFormats)
        if (ext == extension(f)) return f;
    return std::nullopt;
}

}  // namespace kavrin_core::convert
