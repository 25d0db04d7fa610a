/*
 * Maps file extensions and package media types to document kinds through two fixed tables. The
 * extension table serves both the lookup from an extension to its kind and the list of extensions
 * that can be opened, so a row added there reaches both and the two cannot drift apart. The media
 * type lookup has a table of its own for OpenDocument and its StarOffice forerunners. A name found
 * in neither table gives an empty optional, not a fallback kind.
 */
#include <array>
#include <utility>

#include "core/document/kind/kind.h"

namespace kavrin_core::document::kind {

namespace {

using K = DocumentKind;
using WP = WordProcessorFormat;
using OF = OfficeFamily;

// One extension and the kind it opens as. The extension is a view, so a row must point at text
// that lives as long as the program, as string literals do.
struct Row {
    std::string_view extension;
    DocumentKind kind;
};

// The order is the order of the open dialog's filter.
const std::array<Row, 101>& extension_table() {
    // Built on the first call and kept for the rest of the run. The size 101 is written out in the
    // type and in the function's return type, and has to follow the number of rows; more rows than
    // that do not compile.
    static const std::array<Row, 101> rows = {{
        {"pdf", K::Pdf{}},
        {"djvu", K::Djvu{}}, {"djv", K::Djvu{}},
        {"png", K::Image{}}, {"jpg", K::Image{}}, {"jpeg", K::Image{}}, {"tif", K::Image{}},
        {"tiff", K::Image{}}, {"bmp", K::Image{}}, {"webp", K::Image{}},
        {"docx", K::Document{DocFormat::Docx}}, {"docm", K::Document{DocFormat::Docx}},
        {"dotx", K::Document{DocFormat::Docx}}, {"dotm", K::Document{DocFormat::Docx}},
        {"odt", K::Document{DocFormat::Odt}}, {"ott", K::Document{DocFormat::Odt}},
        {"fodt", K::Document{DocFormat::Odt}},
        {"rtf", K::Document{DocFormat::Rtf}},
        {"rtfd", K::Document{DocFormat::Rtfd}},
        {"html", K::Document{DocFormat::Html}}, {"htm", K::Document{DocFormat::Html}},
        {"xhtml", K::Document{DocFormat::Html}},
        {"md", K::Document{DocFormat::Markdown}}, {"markdown", K::Document{DocFormat::Markdown}},
        {"doc", K::WordProcessor{WP::Doc}}, {"dot", K::WordProcessor{WP::Doc}},
        {"wps", K::WordProcessor{WP::Works}},
        {"wpd", K::WordProcessor{WP::WordPerfect}},
        {"pages", K::WordProcessor{WP::Pages}},
        {"abw", K::WordProcessor{WP::AbiWord}}, {"zabw", K::WordProcessor{WP::AbiWord}},
        {"sxw", K::WordProcessor{WP::StarWriter}},
        {"xlsx", K::Spreadsheet{OF::Ooxml}}, {"xlsm", K::Spreadsheet{OF::Ooxml}}, {"xltx", K::Spreadsheet{OF::Ooxml}},
        {"xls", K::Spreadsheet{OF::LegacyBinary}}, {"xlt", K::Spreadsheet{OF::LegacyBinary}},
        {"ods", K::Spreadsheet{OF::OpenDocument}}, {"fods", K::Spreadsheet{OF::OpenDocument}},
        {"sxc", K::Spreadsheet{OF::StarOffice}},
        {"numbers", K::Spreadsheet{OF::Iwork}},
        {"pptx", K::Presentation{OF::Ooxml}}, {"pptm", K::Presentation{OF::Ooxml}},
        {"ppsx", K::Presentation{OF::Ooxml}}, {"potx", K::Presentation{OF::Ooxml}},
        {"ppt", K::Presentation{OF::LegacyBinary}}, {"pps", K::Presentation{OF::LegacyBinary}},
        {"pot", K::Presentation{OF::LegacyBinary}},
        {"odp", K::Presentation{OF::OpenDocument}}, {"fodp", K::Presentation{OF::OpenDocument}},
        {"sxi", K::Presentation{OF::StarOffice}},
        {"key", K::Presentation{OF::Iwork}},
        {"txt", K::Text{}}, {"text", K::Text{}}, {"log", K::Text{}}, {"csv", K::Text{}}, {"tsv", K::Text{}},
        {"json", K::Text{}}, {"xml", K::Text{}}, {"yaml", K::Text{}}, {"yml", K::Text{}}, {"ini", K::Text{}},
        {"cfg", K::Text{}}, {"conf", K::Text{}}, {"toml", K::Text{}}, {"rst", K::Text{}}, {"tex", K::Text{}},
        {"srt", K::Text{}}, {"vtt", K::Text{}}, {"sub", K::Text{}}, {"properties", K::Text{}},
        {"env", K::Text{}}, {"sql", K::Text{}}, {"py", K::Text{}}, {"js", K::Text{}}, {"ts", K::Text{}},
        {"jsx", K::Text{}}, {"tsx", K::Text{}}, {"rs", K::Text{}}, {"go", K::Text{}}, {"java", K::Text{}},
        {"kt", K::Text{}}, {"swift", K::Text{}}, {"c", K::Text{}}, {"cpp", K::Text{}}, {"cc", K::Text{}},
        {"h", K::Text{}}, {"hpp", K::Text{}}, {"cs", K::Text{}}, {"rb", K::Text{}}, {"php", K::Text{}},
        {"lua", K::Text{}}, {"css", K::Text{}}, {"scss", K::Text{}}, {"sh", K::Text{}}, {"bat", K::Text{}},
        {"cmd", K::Text{}}, {"ps1", K::Text{}}, {"diff", K::Text{}}, {"patch", K::Text{}}, {"nfo", K::Text{}},
    }};
    // Returned by reference to the static table, so callers may keep views into the rows.
    return rows;
}

}  // namespace

// True only for the three kinds listed. DOCX, ODT, RTF and HTML rows are K::Document and give
// false, while DOC, XLSX and PPTX rows give true.
bool DocumentKind::is_office() const { return is<WordProcessor>() || is<Spreadsheet>() || is<Presentation>(); }

// Compares byte for byte, so the caller passes the extension in lower case and without its dot:
// "pdf" is found, "PDF" and ".pdf" are not.
std::optional<DocumentKind> extension_kind(std::string_view extension) {
    for (const Row& row : extension_table()) {
        if (row.extension == extension) return row.kind;
    }
    return std::nullopt;
}

// Owned copies of the extensions in table order, which is the order the dialog shows.
std::vector<std::string> open_extensions() {
    std::vector<std::string> out;
    out.reserve(extension_table().size());
    for (const Row& row : extension_table()) out.emplace_back(row.extension);
    return out;
}

// Matches by prefix, so variants with a suffix share their base type's row:
// "application/vnd.oasis.opendocument.text-template" gives Odt. No row's type is a prefix of
// another's, so the order of the rows does not matter; a new row that breaks this must stand after
// the longer one.
std::optional<DocumentKind> mimetype_kind(std::string_view media_type) {
    static const std::pair<std::string_view, DocumentKind> rows[] = {
        {"application/vnd.oasis.opendocument.text", K::Document{DocFormat::Odt}},
        {"application/vnd.oasis.opendocument.spreadsheet", K::Spreadsheet{OF::OpenDocument}},
        {"application/vnd.oasis.opendocument.presentation", K::Presentation{OF::OpenDocument}},
        {"application/vnd.sun.xml.writer", K::WordProcessor{WP::StarWriter}},
        {"application/vnd.sun.xml.calc", K::Spreadsheet{OF::StarOffice}},
        {"application/vnd.sun.xml.impress", K::Presentation{OF::StarOffice}},
    };
    for (const auto& [prefix, kind] : rows) {
        if (media_type.starts_with(prefix)) return kind;
    }
    return std::nullopt;
}

}  // namespace kavrin_core::document::kind
