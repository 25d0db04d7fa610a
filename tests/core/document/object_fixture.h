// An ODT holding an embedded spreadsheet (three columns, a filled and ruled
// header row, ruled cells) between two paragraphs, written by LibreOffice so
// that the package carries the metafile replacement it draws the object from.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/soffice.h"

namespace object_fixture {

// The words of the table, row by row; each column's words in a colour of their own.
inline const std::vector<std::vector<std::string>> kCells{
    {"Fruit", "Qty", "Shop"}, {"Apple", "12", "Bazaar"}, {"Pear", "7", "Market"}};
inline const std::vector<std::string> kInks{"#c00000", "#00a000", "#0000c0"};
inline constexpr const char* kHeaderFill = "#ffdd88";

// Header cells filled, every cell ruled, each column's text in its ink.
inline std::string cell_styles() {
    std::string out;
    for (std::size_t c = 0; c < kInks.size(); ++c)
        for (const bool header : {true, false})
            out += std::string(R"(<style:style style:name=")") + (header ? "h" : "c") + std::to_string(c) +
                   R"(" style:family="table-cell"><style:table-cell-properties)" +
                   (header ? std::string(R"( fo:background-color=")") + kHeaderFill + "\"" : std::string()) +
                   R"( fo:border="0.5pt solid #000000"/><style:text-properties fo:color=")" + kInks[c] +
                   R"("/></style:style>)";
    return out;
}

// The same document as flat XML, the object's content inline; `in_cell`: the
// object's paragraph stands in the one cell of a table.
inline std::string flat_document(bool in_cell = false) {
    std::string rows;
    for (std::size_t r = 0; r < kCells.size(); ++r) {
        rows += "<table:table-row>";
        for (std::size_t c = 0; c < kCells[r].size(); ++c) {
            const std::string& cell = kCells[r][c];
            const bool number = !cell.empty() && cell.find_first_not_of("0123456789") == std::string::npos;
            rows += std::string("<table:table-cell table:style-name=\"") + (r == 0 ? "h" : "c") + std::to_string(c) + "\"" +
                    (number ? " office:value-type=\"float\" office:value=\"" + cell + "\"" : std::string()) +
                    "><text:p>" + cell + "</text:p></table:table-cell>";
        }
        rows += "</table:table-row>";
    }
    const std::string ns =
        R"( xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0")"
        R"( xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0")"
        R"( xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0")"
        R"( xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0")"
        R"( xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0")"
        R"( xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0")"
        R"( xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0")"
        R"( xmlns:config="urn:oasis:names:tc:opendocument:xmlns:config:1.0")";
    auto area = [](const char* name, int value) {
        return std::string(R"(<config:config-item config:name=")") + name + R"(" config:type="int">)" +
               std::to_string(value) + "</config:config-item>";
    };
    return R"(<?xml version="1.0" encoding="UTF-8"?><office:document)" + ns +
           R"( office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text"><office:body><office:text>)"
           R"(<text:p>Before the table.</text:p>)" +
           (in_cell ? R"(<table:table table:name="Outer"><table:table-column/><table:table-row><table:table-cell>)"
                    : "") +
           R"(<text:p><draw:frame draw:name="Object1" text:anchor-type="as-char")"
           R"( svg:width="6cm" svg:height="1.5cm"><draw:object><office:document office:version="1.3")"
           R"( office:mimetype="application/vnd.oasis.opendocument.spreadsheet"><office:settings>)"
           R"(<config:config-item-set config:name="ooo:view-settings">)" +
           area("VisibleAreaTop", 0) + area("VisibleAreaLeft", 0) + area("VisibleAreaWidth", 6000) +
           area("VisibleAreaHeight", 1500) +
           R"(</config:config-item-set></office:settings><office:automatic-styles>)" + cell_styles() +
           R"(</office:automatic-styles>)"
           R"(<office:body><office:spreadsheet><table:table table:name="Sheet1">)"
           R"(<table:table-column table:number-columns-repeated="3"/>)" +
           rows +
           R"(</table:table></office:spreadsheet></office:body></office:document></draw:object></draw:frame></text:p>)" +
           (in_cell ? "</table:table-cell></table:table-row></table:table>" : "") +
           R"(<text:p>After the table.</text:p></office:text></office:body></office:document>)";
}

// The ODT as LibreOffice saves it, made in `dir`; or why there is none.
inline std::expected<std::vector<std::uint8_t>, std::string> package(const std::filesystem::path& dir,
                                                                      bool in_cell = false) {
    const std::filesystem::path flat = dir / (in_cell ? "object-in-cell.fodt" : "object.fodt");
    kavrin_test::write_file(flat, flat_document(in_cell));
    auto odt = kavrin_test::soffice_convert_from(flat, "OpenDocument Text Flat XML", "odt:writer8", dir / "saved",
                                                 dir / "profile");
    if (!odt) return std::unexpected(odt.error());
    return kavrin_test::read_bytes(*odt);
}

}  // namespace object_fixture
