// Small DOCX and ODT documents written in the test whose layout LibreOffice's
// figures pin: US Letter pages with inch margins, text in named faces and line rules.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "core/document/document.h"
#include "tests/core/document/docx/fixture.h"
#include "tests/core/document/odt/fixture.h"

namespace file_fixtures {

using namespace kavrin_core::document;

constexpr std::string_view kLorem =
    "The quick brown fox jumps over the lazy dog while the committee reviews every clause of the agreement with "
    "care and patience";

// A US Letter page with inch margins, as both packages below set it.
constexpr std::string_view kLetterSection =
    R"(<w:sectPr><w:pgSz w:w="12240" w:h="15840"/><w:pgMar w:top="1440" w:right="1440" w:bottom="1440" )"
    R"(w:left="1440" w:header="720" w:footer="720" w:gutter="0"/></w:sectPr>)";

inline std::string many_sentences(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += fmt::format("{}{} {}.", i ? " " : "", i, kLorem);
    return out;
}

// --- DOCX ---

inline std::string docx_paragraph(std::string_view text, std::string_view ppr = {}, std::string_view rpr = {}) {
    return fmt::format(R"(<w:p>{}<w:r>{}<w:t xml:space="preserve">{}</w:t></w:r></w:p>)",
                       ppr.empty() ? std::string() : fmt::format("<w:pPr>{}</w:pPr>", ppr),
                       rpr.empty() ? std::string() : fmt::format("<w:rPr>{}</w:rPr>", rpr), text);
}

constexpr std::string_view kNormal =
    R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style>)";

// Document defaults of `font` at `half_points` with single line spacing and no
// space after a paragraph, which most fixtures below start from.
inline std::string single_spaced_defaults(std::string_view font, int half_points) {
    return fmt::format(
        R"(<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="{0}" w:hAnsi="{0}"/><w:sz w:val="{1}"/>)"
        R"(</w:rPr></w:rPrDefault><w:pPrDefault><w:pPr><w:spacing w:after="0" w:line="240" w:lineRule="auto"/>)"
        R"(</w:pPr></w:pPrDefault></w:docDefaults>)",
        font, half_points);
}

// The package of that body and style sheet, with a theme whose minor font is `minor_font`.
inline Bytes docx_package(const std::string& body, const std::string& styles,
                          std::optional<std::string> minor_font = {}) {
    docx_fixture::Spec spec;
    spec.body = body + std::string(kLetterSection);
    spec.parts["[Content_Types].xml"] =
        R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
        R"(<Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" )"
        R"(ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>)";
    spec.rels.push_back({"rId1", "styles", "styles.xml"});
    spec.parts["word/styles.xml"] = docx_fixture::part_xml("styles", styles);
    if (minor_font) {
        spec.rels.push_back({"rId2", "theme", "theme/theme1.xml"});
        spec.parts["word/theme/theme1.xml"] = fmt::format(
            R"(<?xml version="1.0"?><a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" name="T">)"
            R"(<a:themeElements><a:fontScheme name="F"><a:majorFont><a:latin typeface="Arial"/><a:ea typeface=""/>)"
            R"(<a:cs typeface=""/></a:majorFont><a:minorFont><a:latin typeface="{}"/><a:ea typeface=""/>)"
            R"(<a:cs typeface=""/></a:minorFont></a:fontScheme></a:themeElements></a:theme>)",
            *minor_font);
    }
    return docx_fixture::package_of(spec);
}


// Two tables of three 200 pt columns (600 pt, wider than the 468 pt of text),
// the first without rules, the second ruled, in Arial 12 pt; long words in
// each cell. LibreOffice keeps every word whole, lets the third column run
// into the margin, sets each cell's text 5.4 pt in from its edge with the
// table moved out by as much (the first column's text at 72 pt, the second's
// at 272 pt) and no room above or below it (rows 41.4 pt apart).
inline Bytes wide_tables_package() {
    auto table = [](bool ruled) {
        const std::string borders =
            ruled ? R"(<w:tblBorders><w:top w:val="single" w:sz="4"/><w:left w:val="single" w:sz="4"/>)"
                    R"(<w:bottom w:val="single" w:sz="4"/><w:right w:val="single" w:sz="4"/>)"
                    R"(<w:insideH w:val="single" w:sz="4"/><w:insideV w:val="single" w:sz="4"/></w:tblBorders>)"
                  : "";
        std::string out = fmt::format(R"(<w:tbl><w:tblPr><w:tblW w:w="12000" w:type="dxa"/>{}</w:tblPr><w:tblGrid>)"
                                      R"(<w:gridCol w:w="4000"/><w:gridCol w:w="4000"/><w:gridCol w:w="4000"/>)"
                                      R"(</w:tblGrid>)",
                                      borders);
        for (int r = 0; r < 3; ++r) {
            out += "<w:tr>";
            for (int c = 0; c < 3; ++c)
                out += fmt::format(R"(<w:tc><w:tcPr><w:tcW w:w="4000" w:type="dxa"/></w:tcPr><w:p><w:r><w:t>)"
                                   R"(Konstitutsiyasining moddalari fuqarolarning huquqlarini belgilaydi {}{})"
                                   R"(</w:t></w:r></w:p></w:tc>)",
                                   r, c);
            out += "</w:tr>";
        }
        return out + "</w:tbl>";
    };
    const std::string defaults = single_spaced_defaults("Arial", 24);
    return docx_package(docx_paragraph("Before the table") + table(false) + docx_paragraph("Between") + table(true) +
                         docx_paragraph("After the table"),
                     defaults + std::string(kNormal));
}

// A borderless table of two 150 pt columns and 130 rows of one line each, in
// Times New Roman 12 pt with no space after, between two paragraphs. Its cells
// have the file's default margins, none above or below. LibreOffice: 45 rows
// on page 1, 46 on page 2, 3 pages, no rule drawn.
inline Bytes borderless_table_package() {
    std::string table = R"(<w:tbl><w:tblPr><w:tblW w:w="6000" w:type="dxa"/></w:tblPr><w:tblGrid>)"
                        R"(<w:gridCol w:w="3000"/><w:gridCol w:w="3000"/></w:tblGrid>)";
    for (int r = 0; r < 130; ++r) {
        table += "<w:tr>";
        for (int c = 0; c < 2; ++c)
            table += fmt::format(R"(<w:tc><w:tcPr><w:tcW w:w="3000" w:type="dxa"/></w:tcPr>{}</w:tc>)",
                                 docx_paragraph(fmt::format("Row {} cell {}", r, c)));
        table += "</w:tr>";
    }
    table += "</w:tbl>";
    const std::string defaults = single_spaced_defaults("Times New Roman", 24);
    return docx_package(docx_paragraph("Before the table") + table + docx_paragraph("After the table"),
                        defaults + std::string(kNormal));
}

// A hundred empty paragraphs whose marks are Times New Roman 8 pt under the
// defaults' 24 pt, then one line of text. LibreOffice sets each empty line at
// its mark's size: 70 on page 1, the text on page 2 of 2 (5 pages at 24 pt).
inline Bytes empty_marks_package() {
    std::string body;
    for (int i = 0; i < 100; ++i) body += R"(<w:p><w:pPr><w:rPr><w:sz w:val="16"/></w:rPr></w:pPr></w:p>)";
    body += docx_paragraph("End of the list");
    const std::string defaults = single_spaced_defaults("Times New Roman", 48);
    return docx_package(body, defaults + std::string(kNormal));
}

// Forty one-line paragraphs of Times New Roman 12 pt, each followed by an empty
// single-spaced paragraph and an empty double-spaced one: each empty line as tall
// as its own spacing makes it (LibreOffice: 4 pages).
inline Bytes empty_spacings_package() {
    std::string body;
    for (int i = 0; i < 40; ++i)
        body += docx_paragraph(fmt::format("Line {} of the list", i)) + "<w:p/>" +
                R"(<w:p><w:pPr><w:spacing w:line="480" w:lineRule="auto"/></w:pPr></w:p>)";
    return docx_package(body, single_spaced_defaults("Times New Roman", 24) + std::string(kNormal));
}

// Sixty one-line paragraphs of Times New Roman 12 pt, no space around, each
// followed by a borderless table of one one-line row whose cells have no
// margin above or below. LibreOffice leaves no room after a table: the rows and
// paragraphs 13.8 pt apart, 46 lines on page 1, 3 pages.
inline Bytes after_tables_package() {
    const std::string table =
        R"(<w:tbl><w:tblPr><w:tblW w:w="6000" w:type="dxa"/><w:tblCellMar><w:top w:w="0" w:type="dxa"/>)"
        R"(<w:bottom w:w="0" w:type="dxa"/></w:tblCellMar></w:tblPr><w:tblGrid><w:gridCol w:w="6000"/></w:tblGrid>)"
        R"(<w:tr><w:tc><w:tcPr><w:tcW w:w="6000" w:type="dxa"/></w:tcPr>)" +
        docx_paragraph("Cell") + "</w:tc></w:tr></w:tbl>";
    std::string body;
    for (int i = 0; i < 60; ++i) body += docx_paragraph(fmt::format("Line {}", i)) + table;
    body += docx_paragraph("End");
    const std::string defaults = single_spaced_defaults("Times New Roman", 24);
    return docx_package(body, defaults + std::string(kNormal));
}

// Three blocks of twenty one-line paragraphs of Times New Roman 12 pt, each
// opened by a paragraph with 400 pt of space before, the second and third
// starting a page by their properties. LibreOffice keeps that space at the top
// of the document and of a page a break began (it drops it only where text
// runs over onto a page): 17 lines on page 1, each block over two pages, 6 pages.
inline Bytes break_space_package() {
    std::string body;
    for (int b = 0; b < 3; ++b) {
        body += docx_paragraph(fmt::format("Block {} opens", b),
                               std::string(b ? "<w:pageBreakBefore/>" : "") + R"(<w:spacing w:before="8000"/>)");
        for (int i = 0; i < 19; ++i) body += docx_paragraph(fmt::format("Block {} line {}", b, i));
    }
    const std::string defaults = single_spaced_defaults("Times New Roman", 24);
    return docx_package(body, defaults + std::string(kNormal));
}

// Three lines of Times New Roman 12 pt: one centred by its paragraph style,
// one of that style set left by its own properties, one right-aligned by its
// style's parent. LibreOffice: the first from 257 pt to 355.3 pt (centred on
// 306 pt), the second at the 72 pt margin, the third ending at 540 pt.
inline Bytes aligned_styles_package() {
    const std::string styles =
        single_spaced_defaults("Times New Roman", 24) + std::string(kNormal) +
        R"(<w:style w:type="paragraph" w:styleId="Mid"><w:name w:val="Mid Own"/><w:basedOn w:val="Normal"/>)"
        R"(<w:pPr><w:jc w:val="center"/></w:pPr></w:style><w:style w:type="paragraph" w:styleId="Side">)"
        R"(<w:name w:val="Side Own"/><w:basedOn w:val="Normal"/><w:pPr><w:jc w:val="right"/></w:pPr></w:style>)"
        R"(<w:style w:type="paragraph" w:styleId="Child"><w:name w:val="Child Own"/><w:basedOn w:val="Side"/>)"
        R"(</w:style>)";
    return docx_package(docx_paragraph("Centered by its style", R"(<w:pStyle w:val="Mid"/>)") +
                            docx_paragraph("Left by its own", R"(<w:pStyle w:val="Mid"/><w:jc w:val="left"/>)") +
                            docx_paragraph("Right by its parent style", R"(<w:pStyle w:val="Child"/>)"),
                        styles);
}

// A two-cell table whose first cell holds a ruled table of three columns at
// their own widths, its cells' text in faces and sizes of its own (a bold
// heading, small italics, a wrapping paragraph), tall enough to cross pages.
inline Bytes nested_table_package() {
    std::string inner = R"(<w:tbl><w:tblPr><w:tblW w:w="6000" w:type="dxa"/><w:tblBorders><w:top w:val="single"/>)"
                        R"(<w:left w:val="single"/><w:bottom w:val="single"/><w:right w:val="single"/>)"
                        R"(<w:insideH w:val="single"/><w:insideV w:val="single"/></w:tblBorders></w:tblPr>)"
                        R"(<w:tblGrid><w:gridCol w:w="1600"/><w:gridCol w:w="1400"/><w:gridCol w:w="3000"/></w:tblGrid>)";
    const auto cell = [](int twips, const std::string& content) {
        return fmt::format(R"(<w:tc><w:tcPr><w:tcW w:w="{}" w:type="dxa"/></w:tcPr>{}</w:tc>)", twips, content);
    };
    for (int r = 1; r <= 34; ++r) {
        inner += "<w:tr>";
        inner += cell(1600, docx_paragraph(fmt::format("Bo'lim {}", r), {},
                                           R"(<w:rFonts w:ascii="Arial" w:hAnsi="Arial"/><w:b/><w:sz w:val="28"/>)"));
        inner += cell(1400, docx_paragraph(fmt::format("izoh {}", r), {}, R"(<w:i/><w:sz w:val="18"/>)"));
        inner += cell(3000, docx_paragraph(std::string(kLorem.substr(0, 40 + 2 * (r % 30))), {},
                                           R"(<w:sz w:val="20"/>)"));
        inner += "</w:tr>";
    }
    inner += "</w:tbl>";
    const std::string outer = R"(<w:tbl><w:tblPr><w:tblW w:w="9000" w:type="dxa"/></w:tblPr><w:tblGrid>)"
                              R"(<w:gridCol w:w="6600"/><w:gridCol w:w="2400"/></w:tblGrid><w:tr>)" +
                              cell(6600, inner + docx_paragraph("")) + cell(2400, docx_paragraph("qisqa")) +
                              "</w:tr></w:tbl>";
    const std::string defaults = single_spaced_defaults("Times New Roman", 24);
    return docx_package(docx_paragraph("Before the table") + outer + docx_paragraph("After the table"),
                        defaults + std::string(kNormal));
}

// --- ODT ---

constexpr std::string_view kLetterLayout =
    R"(<style:page-layout style:name="pm1"><style:page-layout-properties fo:page-width="8.5in" )"
    R"(fo:page-height="11in" fo:margin-top="1in" fo:margin-bottom="1in" fo:margin-left="1in" )"
    R"(fo:margin-right="1in"/></style:page-layout>)";
constexpr std::string_view kLetterMaster = R"(<style:master-page style:name="Standard" style:page-layout-name="pm1"/>)";

// The package of those common styles and that body; empty when unreadable.
inline Document read_odt(std::string styles, std::string body) {
    odt_fixture::Spec spec;
    spec.styles = std::move(styles);
    spec.body = std::move(body);
    spec.styles_automatic = std::string(kLetterLayout);
    spec.masters = std::string(kLetterMaster);
    auto read = odt_fixture::read_spec(spec);
    return read ? std::move(*read) : Document{};
}

inline std::string odt_default(std::string_view paragraph_extra, std::string_view size) {
    return fmt::format(
        R"(<style:default-style style:family="paragraph"><style:paragraph-properties fo:margin-top="0in" )"
        R"(fo:margin-bottom="0in"{}/><style:text-properties fo:font-family="'Times New Roman'" fo:font-size="{}"/>)"
        R"(</style:default-style><style:style style:name="Standard" style:family="paragraph"/>)",
        paragraph_extra, size);
}

// --- The documents ---

// One long paragraph in the theme's minor font (Times New Roman) at the
// defaults' 10 pt, no space after. LibreOffice: 56 lines on page 1, 7 pages.
inline Bytes theme_package() {
    const std::string defaults =
        R"(<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:asciiTheme="minorHAnsi" w:hAnsiTheme="minorHAnsi" )"
        R"(w:eastAsiaTheme="minorHAnsi" w:cstheme="minorBidi"/><w:sz w:val="20"/></w:rPr></w:rPrDefault>)"
        R"(<w:pPrDefault><w:pPr><w:spacing w:after="0" w:line="240" w:lineRule="auto"/></w:pPr></w:pPrDefault>)"
        R"(</w:docDefaults>)";
    return docx_package(docx_paragraph(many_sentences(300)), defaults + std::string(kNormal), "Times New Roman");
}

// The default paragraph style (Arial 11 pt, 12 pt after), a style based on it
// (14 pt, no space after, an inch of indent) and a character style (Courier
// New). LibreOffice: 37 lines on page 1, 5 pages, Liberation Sans and Mono.
inline Bytes styled_package() {
    const std::string styles =
        R"(<w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val="20"/></w:rPr></w:rPrDefault></w:docDefaults>)"
        R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/><w:pPr>)"
        R"(<w:spacing w:after="240" w:line="240" w:lineRule="auto"/></w:pPr><w:rPr><w:rFonts w:ascii="Arial" )"
        R"(w:hAnsi="Arial"/><w:sz w:val="22"/></w:rPr></w:style>)"
        R"(<w:style w:type="paragraph" w:styleId="Body"><w:name w:val="Body Text Own"/><w:basedOn w:val="Normal"/>)"
        R"(<w:pPr><w:spacing w:after="0"/><w:ind w:left="1440"/></w:pPr><w:rPr><w:sz w:val="28"/></w:rPr></w:style>)"
        R"(<w:style w:type="character" w:styleId="Code"><w:name w:val="Code Char Own"/><w:rPr><w:rFonts )"
        R"(w:ascii="Courier New" w:hAnsi="Courier New"/></w:rPr></w:style>)";
    std::string body;
    for (int i = 0; i < 60; ++i) {
        if (i % 2 == 0) {
            body += docx_paragraph(fmt::format("{} {}.", i, kLorem));
        } else {
            body += fmt::format(
                R"(<w:p><w:pPr><w:pStyle w:val="Body"/></w:pPr><w:r><w:t xml:space="preserve">{} {} </w:t></w:r>)"
                R"(<w:r><w:rPr><w:rStyle w:val="Code"/></w:rPr><w:t>code_word here</w:t></w:r></w:p>)",
                i, kLorem);
        }
    }
    return docx_package(body, styles);
}

// A hundred one-line paragraphs of Times New Roman 12 pt, no space after,
// under the defaults' line rule (the attributes of w:spacing).
inline Bytes line_rule_package(std::string_view spacing) {
    const std::string defaults = fmt::format(
        R"(<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Times New Roman" w:hAnsi="Times New Roman"/>)"
        R"(<w:sz w:val="24"/></w:rPr></w:rPrDefault><w:pPrDefault><w:pPr><w:spacing w:after="0" {}/></w:pPr>)"
        R"(</w:pPrDefault></w:docDefaults>)",
        spacing);
    std::string body;
    for (int i = 0; i < 100; ++i) body += docx_paragraph(fmt::format("Line {} of the list", i));
    return docx_package(body, defaults + std::string(kNormal));
}

// One long paragraph in the default style's Times New Roman 10 pt, no
// margins. LibreOffice: 56 lines on page 1, 7 pages.
inline Document odt_default_document() {
    return read_odt(odt_default("", "10pt"),
                    fmt::format(R"(<text:p text:style-name="Standard">{}</text:p>)", many_sentences(300)));
}

// Named styles with parents (Arial 12 pt at 150 % and 12 pt after; a child
// with an inch of indent at 120 % of its parent's size) and a named text
// style (Courier New). LibreOffice: 23 lines on page 1, 7 pages.
inline Document odt_named_document() {
    const std::string styles =
        odt_default("", "10pt") +
        R"(<style:style style:name="Base_20_Own" style:display-name="Base Own" style:family="paragraph" )"
        R"(style:parent-style-name="Standard"><style:paragraph-properties fo:margin-bottom="0.1665in" )"
        R"(fo:line-height="150%"/><style:text-properties fo:font-family="Arial" fo:font-size="12pt"/></style:style>)"
        R"(<style:style style:name="Child_20_Own" style:display-name="Child Own" style:family="paragraph" )"
        R"(style:parent-style-name="Base_20_Own"><style:paragraph-properties fo:margin-left="1in"/>)"
        R"(<style:text-properties fo:font-size="120%"/></style:style>)"
        R"(<style:style style:name="Code_20_Own" style:display-name="Code Own" style:family="text">)"
        R"(<style:text-properties fo:font-family="'Courier New'"/></style:style>)";
    std::string body;
    for (int i = 0; i < 60; ++i) {
        if (i % 2 == 0) {
            body += fmt::format(R"(<text:p text:style-name="Base_20_Own">{} {}.</text:p>)", i, kLorem);
        } else {
            body += fmt::format(R"(<text:p text:style-name="Child_20_Own">{} {} )"
                                R"(<text:span text:style-name="Code_20_Own">code_word here</text:span></text:p>)",
                                i, kLorem);
        }
    }
    return read_odt(styles, body);
}

// A hundred one-line paragraphs of Times New Roman 12 pt under the default
// style's line property (attributes of its paragraph properties).
inline Document odt_line_document(std::string_view property) {
    std::string body;
    for (int i = 0; i < 100; ++i)
        body += fmt::format(R"(<text:p text:style-name="Standard">Line {} of the list</text:p>)", i);
    return read_odt(odt_default(property, "12pt"), body);
}

// The same in ODT: tables without borders or padding between paragraphs of the
// default style's Times New Roman 12 pt, no margins. LibreOffice: 46 lines on
// page 1, 3 pages.
inline Document odt_after_tables_document() {
    std::string body;
    for (int i = 0; i < 60; ++i)
        body += fmt::format(R"(<text:p text:style-name="Standard">Line {0}</text:p><table:table table:name="T{0}">)"
                            R"(<table:table-column/><table:table-row><table:table-cell><text:p )"
                            R"(text:style-name="Standard">Cell</text:p></table:table-cell></table:table-row>)"
                            R"(</table:table>)",
                            i);
    body += R"(<text:p text:style-name="Standard">End</text:p>)";
    return read_odt(odt_default("", "12pt"), body);
}

// The same in ODT, the break given by the opening style's fo:break-before.
// LibreOffice: 17 lines on page 1, 6 pages.
inline Document odt_break_space_document() {
    odt_fixture::Spec spec;
    spec.styles = odt_default("", "12pt");
    spec.styles_automatic = std::string(kLetterLayout);
    spec.masters = std::string(kLetterMaster);
    spec.automatic =
        R"(<style:style style:name="P1" style:family="paragraph" style:parent-style-name="Standard">)"
        R"(<style:paragraph-properties fo:margin-top="400pt"/></style:style><style:style style:name="P2" )"
        R"(style:family="paragraph" style:parent-style-name="Standard"><style:paragraph-properties )"
        R"(fo:margin-top="400pt" fo:break-before="page"/></style:style>)";
    for (int b = 0; b < 3; ++b) {
        spec.body += fmt::format(R"(<text:p text:style-name="{}">Block {} opens</text:p>)", b ? "P2" : "P1", b);
        for (int i = 0; i < 19; ++i)
            spec.body += fmt::format(R"(<text:p text:style-name="Standard">Block {} line {}</text:p>)", b, i);
    }
    auto read = odt_fixture::read_spec(spec);
    return read ? std::move(*read) : Document{};
}

// --- The DOCX fixtures read ---

// A package read; empty when unreadable.
inline Document read_package(const Bytes& package) {
    auto read = docx::read(package);
    return read ? std::move(*read) : Document{};
}

inline Document theme_document() { return read_package(theme_package()); }
inline Document styled_document() { return read_package(styled_package()); }
inline Document line_rule_document(std::string_view spacing) { return read_package(line_rule_package(spacing)); }
inline Document wide_tables_document() { return read_package(wide_tables_package()); }
inline Document borderless_table_document() { return read_package(borderless_table_package()); }
inline Document empty_marks_document() { return read_package(empty_marks_package()); }
inline Document empty_spacings_document() { return read_package(empty_spacings_package()); }
inline Document after_tables_document() { return read_package(after_tables_package()); }
inline Document break_space_document() { return read_package(break_space_package()); }
inline Document aligned_styles_document() { return read_package(aligned_styles_package()); }
inline Document nested_table_document() { return read_package(nested_table_package()); }

}  // namespace file_fixtures
