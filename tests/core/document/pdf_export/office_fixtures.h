// Small DOCX and ODT files of the rules LibreOffice's layout of them pins:
// sizes and faces the file leaves unsaid, contextual and automatic spacing,
// code in a named face. Shared by the export's and the editor's tests.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/base64.h"
#include "core/document/io/io.h"
#include "core/document/rtf/rtf.h"
#include "core/utf8.h"
#include "tests/core/document/pdf_export/file_fixtures.h"
#include "tests/support/png.h"

namespace office_fixtures {

using namespace file_fixtures;

// A package of that body with no styles part.
inline Bytes docx_without_styles(const std::string& body) {
    docx_fixture::Spec spec;
    spec.body = body + std::string(kLetterSection);
    spec.parts["[Content_Types].xml"] = std::string(docx_fixture::kOfficeContentTypes);
    return docx_fixture::package_of(spec);
}

inline Bytes odt_package(std::string styles, std::string body, std::string automatic = {}) {
    odt_fixture::Spec spec;
    spec.styles = std::move(styles);
    spec.body = std::move(body);
    spec.automatic = std::move(automatic);
    spec.styles_automatic = std::string(kLetterLayout);
    spec.masters = std::string(kLetterMaster);
    spec.parts["META-INF/manifest.xml"] = std::string(odt_fixture::kManifest);
    return odt_fixture::package_of(spec);
}

inline constexpr std::string_view kSingle =
    R"(<w:pPrDefault><w:pPr><w:spacing w:after="0" w:line="240" w:lineRule="auto"/></w:pPr></w:pPrDefault>)";

// One long paragraph under run defaults that name neither a size nor a face:
// LibreOffice sets it in Liberation Serif 10 pt, 56 lines on page 1, 5 pages.
inline Bytes unsaid_defaults_package() {
    return docx_package(docx_paragraph(many_sentences(200)),
                        fmt::format("<w:docDefaults><w:rPrDefault><w:rPr/></w:rPrDefault>{}</w:docDefaults>{}",
                                    kSingle, kNormal));
}

// Forty items of Word's List Paragraph style (contextual spacing, 10 pt after
// from the defaults) between two Normal paragraphs; item 20 of another style,
// item 30 asking for contextual spacing itself in that other style.
inline Bytes contextual_docx_package() {
    const std::string docx_styles =
        R"(<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Times New Roman" w:hAnsi="Times New Roman"/>)"
        R"(<w:sz w:val="24"/></w:rPr></w:rPrDefault><w:pPrDefault><w:pPr><w:spacing w:after="200" w:line="240" )"
        R"(w:lineRule="auto"/></w:pPr></w:pPrDefault></w:docDefaults>)" +
        std::string(kNormal) +
        R"(<w:style w:type="paragraph" w:styleId="ListParagraph"><w:name w:val="List Paragraph"/><w:basedOn )"
        R"(w:val="Normal"/><w:pPr><w:ind w:left="720"/><w:contextualSpacing/></w:pPr></w:style>)"
        R"(<w:style w:type="paragraph" w:styleId="Other"><w:name w:val="Other Own"/><w:basedOn w:val="Normal"/>)"
        R"(<w:pPr><w:ind w:left="720"/></w:pPr></w:style>)";
    std::string docx_body = docx_paragraph("Kirish");
    for (int i = 0; i < 40; ++i) {
        // Item 20 has another style; item 30 asks for it by its own properties, in a style without it.
        const char* style = i == 20 ? "Other" : "ListParagraph";
        docx_body += docx_paragraph(fmt::format("Band {} of the list", i),
                                    fmt::format(R"(<w:pStyle w:val="{}"/>{})", i == 30 ? "Other" : style,
                                                i == 30 ? "<w:contextualSpacing/>" : ""));
    }
    docx_body += docx_paragraph("Xulosa");
    return docx_package(docx_body, docx_styles);
}

// The same in ODT: a list style with style:contextual-spacing, item 20 Standard.
inline Bytes contextual_odt_package() {
    const std::string odt_styles =
        R"(<style:default-style style:family="paragraph"><style:paragraph-properties fo:margin-top="0in" )"
        R"(fo:margin-bottom="10pt"/><style:text-properties fo:font-family="'Times New Roman'" fo:font-size="12pt"/>)"
        R"(</style:default-style><style:style style:name="Standard" style:family="paragraph"/>)"
        R"(<style:style style:name="List_20_Own" style:display-name="List Own" style:family="paragraph" )"
        R"(style:parent-style-name="Standard"><style:paragraph-properties fo:margin-left="0.5in" )"
        R"(style:contextual-spacing="true"/></style:style>)";
    std::string odt_body = R"(<text:p text:style-name="Standard">Kirish</text:p>)";
    for (int i = 0; i < 40; ++i)
        odt_body += fmt::format(R"(<text:p text:style-name="{}">Band {} of the list</text:p>)",
                                i == 20 ? "Standard" : "List_20_Own", i);
    odt_body += R"(<text:p text:style-name="Standard">Xulosa</text:p>)";
    return odt_package(odt_styles, odt_body);
}

// Page breaks the named styles of styles.xml ask for: before (its own and a
// child's through the parent), after, under an automatic style of
// content.xml, one after and one before together, and a child saying "auto"
// over its parent's break.
// LibreOffice: five pages, beginning Alfa, Bravo, Charlie, Delta (Echo below it), Foxtrot.
inline Bytes odt_style_breaks_package() {
    const std::string styles =
        R"(<style:style style:name="Standard" style:family="paragraph"><style:paragraph-properties )"
        R"(fo:margin-top="0in" fo:margin-bottom="0in"/></style:style>)"
        R"(<style:style style:name="Chapter" style:family="paragraph" style:parent-style-name="Standard">)"
        R"(<style:paragraph-properties fo:break-before="page"/></style:style>)"
        R"(<style:style style:name="Section" style:family="paragraph" style:parent-style-name="Chapter">)"
        R"(<style:text-properties fo:font-weight="bold"/></style:style>)"
        R"(<style:style style:name="Aside" style:family="paragraph" style:parent-style-name="Chapter">)"
        R"(<style:paragraph-properties fo:break-before="auto"/></style:style>)"
        R"(<style:style style:name="Closing" style:family="paragraph" style:parent-style-name="Standard">)"
        R"(<style:paragraph-properties fo:break-after="page"/></style:style>)";
    const std::string automatic =
        R"(<style:style style:name="P1" style:family="paragraph" style:parent-style-name="Chapter">)"
        R"(<style:paragraph-properties fo:text-align="center"/></style:style>)";
    const std::string body =
        R"(<text:p text:style-name="Standard">Alfa opens the file</text:p>)"
        R"(<text:p text:style-name="Chapter">Bravo chapter</text:p><text:p text:style-name="Standard">Matn</text:p>)"
        R"(<text:p text:style-name="Section">Charlie section</text:p>)"
        R"(<text:p text:style-name="P1">Delta centred chapter</text:p>)"
        R"(<text:p text:style-name="Closing">Echo closes its page</text:p>)"
        R"(<text:p text:style-name="Chapter">Foxtrot after the close</text:p>)"
        R"(<text:p text:style-name="Aside">Golf stays on its page</text:p>)";
    return odt_package(styles, body, automatic);
}

// Thirty paragraphs with automatic spacing before and after beside 5 pt
// lengths, by their own properties and by a Normal (Web) style.
inline Bytes autospacing_package() {
    const std::string styles =
        single_spaced_defaults("Times New Roman", 24) + std::string(kNormal) +
        R"x(<w:style w:type="paragraph" w:styleId="Web"><w:name w:val="Normal (Web)"/><w:basedOn w:val="Normal"/>)x"
        R"(<w:pPr><w:spacing w:before="100" w:beforeAutospacing="1" w:after="100" w:afterAutospacing="1"/>)"
        R"(</w:pPr></w:style>)";
    std::string body = docx_paragraph("Sarlavha");
    for (int i = 0; i < 30; ++i) {
        const std::string ppr = i % 2 ? R"(<w:pStyle w:val="Web"/>)"
                                      : R"(<w:spacing w:before="100" w:beforeAutospacing="1" w:after="100" )"
                                        R"(w:afterAutospacing="1"/>)";
        body += docx_paragraph(fmt::format("Web paragraph {}", i), ppr);
    }
    return docx_package(body, styles);
}

// Paragraphs whose spaces after and before face each other (10 pt after each
// from the defaults; 20 pt before the second, 5 before the third, 20 after the
// fourth, 10 before the fifth) in Times New Roman 12 pt, with or without a
// settings part (of those `settings_xml` children). With one LibreOffice lays
// the larger of the two facing spaces between paragraphs (33.8, 23.8, 23.8,
// 33.8, 23.8 pt from line to line), without one, or with one that asks for no
// HTML autospacing, their sum (43.8, 28.8, 23.8, 43.8, 23.8); 60 more
// paragraphs of 10 pt before and after follow, 23.8 or 33.8 pt apart.
inline Bytes facing_spaces_package(bool settings, std::string_view settings_xml = {}) {
    const auto spacing = [](int before, int after) {
        return fmt::format(R"(<w:spacing w:before="{}" w:after="{}"/>)", before, after);
    };
    std::string body = docx_paragraph("Alpha") + docx_paragraph("Beta", spacing(400, 200)) +
                       docx_paragraph("Gamma", spacing(100, 200)) + docx_paragraph("Delta", spacing(0, 400)) +
                       docx_paragraph("Epsilon", spacing(200, 200)) + docx_paragraph("Zeta");
    for (int i = 0; i < 60; ++i) body += docx_paragraph(fmt::format("Band {} of the list", i), spacing(200, 200));
    docx_fixture::Spec spec;
    spec.body = body + std::string(kLetterSection);
    std::vector<std::pair<std::string, std::string>> types{{"word/styles.xml", "styles"}};
    spec.rels.push_back({"rId1", "styles", "styles.xml"});
    spec.parts["word/styles.xml"] = docx_fixture::part_xml(
        "styles", "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New "
                  "Roman\"/><w:sz w:val=\"24\"/></w:rPr></w:rPrDefault><w:pPrDefault><w:pPr><w:spacing w:after=\"200\" "
                  "w:line=\"240\" w:lineRule=\"auto\"/></w:pPr></w:pPrDefault></w:docDefaults>" +
                      std::string(kNormal));
    if (settings) {
        types.emplace_back("word/settings.xml", "settings");
        spec.rels.push_back({"rId2", "settings", "settings.xml"});
        spec.parts["word/settings.xml"] = docx_fixture::part_xml("settings", std::string(settings_xml));
    }
    spec.parts["[Content_Types].xml"] = docx_fixture::office_content_types(types);
    return docx_fixture::package_of(spec);
}

// A borderless table of two columns between two paragraphs, in Times New
// Roman 12 pt with 10 pt after each paragraph: row 1 plain, row 2's first
// cell with 10 pt before, row 3's first cell of two paragraphs, then 60
// plain rows. LibreOffice keeps each cell's first space before and last
// space after inside the row: 23.8, 23.8, 10, 23.8, 23.8 pt from line to
// line at the top.
inline Bytes spaced_cells_docx_package() {
    const auto row = [](const std::string& first, const std::string& second) {
        return fmt::format(R"(<w:tr><w:tc><w:tcPr><w:tcW w:w="3000" w:type="dxa"/></w:tcPr>{}</w:tc><w:tc><w:tcPr>)"
                           R"(<w:tcW w:w="3000" w:type="dxa"/></w:tcPr>{}</w:tc></w:tr>)",
                           first, second);
    };
    std::string table = R"(<w:tbl><w:tblPr><w:tblW w:w="6000" w:type="dxa"/></w:tblPr><w:tblGrid>)"
                        R"(<w:gridCol w:w="3000"/><w:gridCol w:w="3000"/></w:tblGrid>)";
    table += row(docx_paragraph("Plain row"), docx_paragraph("its cell"));
    table += row(docx_paragraph("Spaced above", R"(<w:spacing w:before="200"/>)"), docx_paragraph("beside it"));
    table += row(docx_paragraph("Two paragraphs") + docx_paragraph("in one cell"), docx_paragraph("beside them"));
    for (int r = 0; r < 60; ++r)
        table += row(docx_paragraph(fmt::format("Row {}", r)), docx_paragraph(fmt::format("cell {}", r)));
    table += "</w:tbl>";
    const std::string styles =
        R"(<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Times New Roman" w:hAnsi="Times New Roman"/>)"
        R"(<w:sz w:val="24"/></w:rPr></w:rPrDefault><w:pPrDefault><w:pPr><w:spacing w:after="200" w:line="240" )"
        R"(w:lineRule="auto"/></w:pPr></w:pPrDefault></w:docDefaults>)" +
        std::string(kNormal);
    return docx_package(docx_paragraph("Before the table") + table + docx_paragraph("After the table"), styles);
}

// Sixty rows of a table whose style, as Word's Table Grid does, asks its
// paragraphs for no space after, under defaults of 10 pt after, in Times New
// Roman 12 pt. LibreOffice: rows 13.8 pt apart, the paragraphs around the
// table 23.8 pt.
inline Bytes table_style_spacing_package() {
    std::string table = R"(<w:tbl><w:tblPr><w:tblStyle w:val="Grid"/><w:tblW w:w="6000" w:type="dxa"/></w:tblPr>)"
                        R"(<w:tblGrid><w:gridCol w:w="3000"/><w:gridCol w:w="3000"/></w:tblGrid>)";
    for (int r = 0; r < 60; ++r)
        table += fmt::format(R"(<w:tr><w:tc><w:tcPr><w:tcW w:w="3000" w:type="dxa"/></w:tcPr>{}</w:tc><w:tc><w:tcPr>)"
                             R"(<w:tcW w:w="3000" w:type="dxa"/></w:tcPr>{}</w:tc></w:tr>)",
                             docx_paragraph(fmt::format("Row {}", r)), docx_paragraph(fmt::format("cell {}", r)));
    table += "</w:tbl>";
    const std::string styles =
        R"(<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Times New Roman" w:hAnsi="Times New Roman"/>)"
        R"(<w:sz w:val="24"/></w:rPr></w:rPrDefault><w:pPrDefault><w:pPr><w:spacing w:after="200" w:line="240" )"
        R"(w:lineRule="auto"/></w:pPr></w:pPrDefault></w:docDefaults>)" +
        std::string(kNormal) +
        R"(<w:style w:type="table" w:default="1" w:styleId="Plain"><w:name w:val="Normal Table"/><w:tblPr>)"
        R"(<w:tblCellMar><w:left w:w="108" w:type="dxa"/><w:right w:w="108" w:type="dxa"/></w:tblCellMar></w:tblPr>)"
        R"(</w:style><w:style w:type="table" w:styleId="Grid"><w:name w:val="Own Grid"/><w:basedOn w:val="Plain"/>)"
        R"(<w:pPr><w:spacing w:after="0" w:line="240" w:lineRule="auto"/></w:pPr></w:style>)";
    return docx_package(docx_paragraph("Before the table") + docx_paragraph("Above it") + table +
                            docx_paragraph("After the table") + docx_paragraph("Below it"),
                        styles);
}

// The same table in ODT, 10 pt below each paragraph by the default style.
inline Bytes spaced_cells_odt_package() {
    const auto p = [](const std::string& text, const char* style = "Standard") {
        return fmt::format(R"(<text:p text:style-name="{}">{}</text:p>)", style, text);
    };
    const auto row = [](const std::string& first, const std::string& second) {
        return fmt::format("<table:table-row><table:table-cell>{}</table:table-cell><table:table-cell>{}"
                           "</table:table-cell></table:table-row>",
                           first, second);
    };
    std::string table = R"(<table:table table:name="T"><table:table-column table:number-columns-repeated="2"/>)";
    table += row(p("Plain row"), p("its cell"));
    table += row(p("Spaced above", "Above"), p("beside it"));
    table += row(p("Two paragraphs") + p("in one cell"), p("beside them"));
    for (int r = 0; r < 60; ++r) table += row(p(fmt::format("Row {}", r)), p(fmt::format("cell {}", r)));
    table += "</table:table>";
    const std::string styles =
        R"(<style:default-style style:family="paragraph"><style:paragraph-properties fo:margin-top="0in" )"
        R"(fo:margin-bottom="10pt"/><style:text-properties fo:font-family="'Times New Roman'" fo:font-size="12pt"/>)"
        R"(</style:default-style><style:style style:name="Standard" style:family="paragraph"/>)"
        R"(<style:style style:name="Above" style:family="paragraph" style:parent-style-name="Standard">)"
        R"(<style:paragraph-properties fo:margin-top="10pt"/></style:style>)";
    return odt_package(styles, p("Before the table") + table + p("After the table"));
}

// Sixty code lines of a paragraph style of that name (HTML Preformatted,
// Source Code) naming Courier New 10 pt.
inline Bytes code_docx_package(std::string_view style_name) {
    std::string docx_body;
    for (int i = 0; i < 60; ++i)
        docx_body += docx_paragraph(fmt::format("int line_{0} = {0}; // kod satri", i), R"(<w:pStyle w:val="Pre"/>)");
    const std::string docx_styles =
        single_spaced_defaults("Times New Roman", 24) + std::string(kNormal) +
        fmt::format(R"(<w:style w:type="paragraph" w:styleId="Pre"><w:name w:val="{}"/><w:basedOn )"
                    R"(w:val="Normal"/><w:rPr><w:rFonts w:ascii="Courier New" w:hAnsi="Courier New"/>)"
                    R"(<w:sz w:val="20"/></w:rPr></w:style>)",
                    style_name);
    return docx_package(docx_body, docx_styles);
}

// The same in ODT's Preformatted Text style.
inline Bytes code_odt_package() {
    std::string odt_body;
    for (int i = 0; i < 60; ++i)
        odt_body += fmt::format(R"(<text:p text:style-name="Preformatted_20_Text">int line_{0} = {0};</text:p>)", i);
    const std::string odt_styles =
        R"(<style:style style:name="Standard" style:family="paragraph"><style:paragraph-properties )"
        R"(fo:margin-top="0in" fo:margin-bottom="0in"/></style:style><style:style )"
        R"(style:name="Preformatted_20_Text" style:display-name="Preformatted Text" style:family="paragraph" )"
        R"(style:parent-style-name="Standard"><style:text-properties fo:font-family="'Courier New'" )"
        R"(fo:font-size="10pt"/></style:style>)";
    return odt_package(odt_styles, odt_body);
}

// An automatic table (tblW and every tcW "auto", as pages made into documents
// write them) of `rows` rows on a grid of 1022 and 8317 twips, in Times New
// Roman 12 pt single lines; with 0.5 pt rules all round when `ruled`.
// LibreOffice: the second column's text at 123.2 pt, rows 13.8 pt apart (14.3 pt ruled).
inline Bytes auto_table_package(bool ruled, int rows = 100) {
    const std::string borders =
        ruled ? R"(<w:tblBorders><w:top w:val="single" w:sz="4"/><w:left w:val="single" w:sz="4"/>)"
                R"(<w:bottom w:val="single" w:sz="4"/><w:right w:val="single" w:sz="4"/>)"
                R"(<w:insideH w:val="single" w:sz="4"/><w:insideV w:val="single" w:sz="4"/></w:tblBorders>)"
              : "";
    std::string table = R"(<w:tbl><w:tblPr><w:tblW w:w="0" w:type="auto"/>)" + borders +
                        R"(</w:tblPr><w:tblGrid><w:gridCol w:w="1022"/><w:gridCol w:w="8317"/></w:tblGrid>)";
    const auto cell = [](const std::string& text) {
        return R"(<w:tc><w:tcPr><w:tcW w:w="0" w:type="auto"/></w:tcPr>)" + docx_paragraph(text) + "</w:tc>";
    };
    for (int r = 0; r < rows; ++r)
        table += "<w:tr>" + cell(fmt::format("R{}", r)) +
                 cell(fmt::format("Fuqarolarning huquqlari va erkinliklari kafolatlanadi {}", r)) + "</w:tr>";
    table += "</w:tbl>";
    return docx_package(docx_paragraph("Before") + table + docx_paragraph("After"),
                        single_spaced_defaults("Times New Roman", 24) + std::string(kNormal));
}

// `rows` one-line rows of the grid above, in Times New Roman 12 pt between two
// paragraphs, drawn with borders of `style` and `size` (eighths of a point):
// around the table only ("frame"), between its rows only ("between"), or on
// every cell's four sides inside a frame of the same ("cells"), as pages made
// into documents write them. LibreOffice adds the widest line at each row's
// top, the table's own top over its first row and its bottom under its last.
inline Bytes bordered_rows_package(std::string_view where, std::string_view style, int size, int rows = 60) {
    const auto borders = [&](std::string_view tag, std::initializer_list<std::string_view> sides) {
        std::string out = fmt::format("<w:{}>", tag);
        for (std::string_view side : sides)
            out += fmt::format(R"(<w:{} w:val="{}" w:sz="{}" w:space="0" w:color="auto"/>)", side, style, size);
        return out + fmt::format("</w:{}>", tag);
    };
    const bool cells = where == "cells";
    std::string table = R"(<w:tbl><w:tblPr><w:tblW w:w="0" w:type="auto"/>)";
    if (where == "between") table += borders("tblBorders", {"insideH"});
    else table += borders("tblBorders", {"top", "left", "bottom", "right"});
    table += R"(</w:tblPr><w:tblGrid><w:gridCol w:w="1022"/><w:gridCol w:w="8317"/></w:tblGrid>)";
    const auto cell = [&](const std::string& text) {
        return R"(<w:tc><w:tcPr><w:tcW w:w="0" w:type="auto"/>)" +
               (cells ? borders("tcBorders", {"top", "left", "bottom", "right"}) : std::string()) + "</w:tcPr>" +
               docx_paragraph(text) + "</w:tc>";
    };
    for (int r = 0; r < rows; ++r)
        table += "<w:tr>" + cell(fmt::format("R{}", r)) + cell(fmt::format("Fuqarolarning huquqlari {}", r)) + "</w:tr>";
    table += "</w:tbl>";
    return docx_package(docx_paragraph("Before") + table + docx_paragraph("After"),
                        single_spaced_defaults("Times New Roman", 24) + std::string(kNormal));
}

// `blocks` runs of thirty one-line rows of the grid above, in Times New Roman
// 12 pt, whose cells draw their own borders, runs of them alike (as estimates
// and forms write them): six rows with every side "nil", six in 0.75 pt lines,
// six in 1.5 pt, six "nil", three in 0.75 pt, three "nil". LibreOffice adds to
// each row the widest line at its top, the row above's bottom included, so
// an unlined row stays 13.8 pt tall beside lined ones.
inline Bytes mixed_borders_package(int blocks) {
    const auto cell = [](const std::string& text, int size) {
        std::string sides;
        for (const char* side : {"top", "left", "bottom", "right"})
            sides += size == 0 ? fmt::format(R"(<w:{} w:val="nil"/>)", side)
                               : fmt::format(R"(<w:{} w:val="single" w:sz="{}" w:space="0" w:color="auto"/>)", side, size);
        return R"(<w:tc><w:tcPr><w:tcW w:w="0" w:type="auto"/><w:tcBorders>)" + sides + "</w:tcBorders></w:tcPr>" +
               docx_paragraph(text) + "</w:tc>";
    };
    std::string table = R"(<w:tbl><w:tblPr><w:tblW w:w="0" w:type="auto"/></w:tblPr>)"
                        R"(<w:tblGrid><w:gridCol w:w="1022"/><w:gridCol w:w="8317"/></w:tblGrid>)";
    int r = 0;
    for (int b = 0; b < blocks; ++b)
        for (auto [count, size] : {std::pair{6, 0}, {6, 6}, {6, 12}, {6, 0}, {3, 6}, {3, 0}})
            for (int i = 0; i < count; ++i, ++r)
                table += "<w:tr>" + cell(fmt::format("R{}", r), size) +
                         cell(fmt::format("Smeta bandi {}", r), size) + "</w:tr>";
    table += "</w:tbl>";
    return docx_package(docx_paragraph("Before") + table + docx_paragraph("After"),
                        single_spaced_defaults("Times New Roman", 24) + std::string(kNormal));
}

// A three-column ruled table in Times New Roman 12 pt whose middle cell is
// merged down (`w:vMerge`) over `rows` rows and holds `lines` paragraphs,
// aligned as `align` says ("" for the top), then one row of its own. Each
// cell's text names it: the tag, L/M/R/X for left, merged, right and the
// last row's middle, and its row or line ("aL0", "aM2").
struct Merge {
    std::string tag;
    int rows = 2;
    int lines = 1;
    std::string align;
};

inline std::string merged_table(const Merge& m) {
    const auto cell = [](std::vector<std::string> texts, std::string merge, const std::string& align) {
        std::string paragraphs;
        for (const std::string& t : texts) paragraphs += docx_paragraph(t);
        return R"(<w:tc><w:tcPr><w:tcW w:w="3000" w:type="dxa"/>)" + merge +
               (align.empty() ? std::string() : fmt::format(R"(<w:vAlign w:val="{}"/>)", align)) + "</w:tcPr>" +
               paragraphs + "</w:tc>";
    };
    std::string borders;
    for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"})
        borders += fmt::format(R"(<w:{} w:val="single" w:sz="4" w:space="0" w:color="000000"/>)", side);
    std::string table = R"(<w:tbl><w:tblPr><w:tblW w:w="9000" w:type="dxa"/><w:tblBorders>)" + borders +
                        R"(</w:tblBorders></w:tblPr><w:tblGrid><w:gridCol w:w="3000"/><w:gridCol w:w="3000"/>)"
                        R"(<w:gridCol w:w="3000"/></w:tblGrid>)";
    std::vector<std::string> merged;
    for (int k = 0; k < m.lines; ++k) merged.push_back(fmt::format("{}M{}", m.tag, k));
    for (int r = 0; r < m.rows; ++r)
        table += "<w:tr>" + cell({fmt::format("{}L{}", m.tag, r)}, "", "") +
                 (r == 0 ? cell(merged, R"(<w:vMerge w:val="restart"/>)", m.align) : cell({""}, "<w:vMerge/>", "")) +
                 cell({fmt::format("{}R{}", m.tag, r)}, "", "") + "</w:tr>";
    table += "<w:tr>" + cell({fmt::format("{}L{}", m.tag, m.rows)}, "", "") +
             cell({fmt::format("{}X{}", m.tag, m.rows)}, "", "") + cell({fmt::format("{}R{}", m.tag, m.rows)}, "", "") +
             "</w:tr></w:tbl>";
    return table;
}

// Thirty tables whose middle cell holds three lines over three rows, the
// merged text filling its rows (tags "pa" to "qd").
inline std::vector<Merge> many_merges() {
    std::vector<Merge> out;
    for (int i = 0; i < 30; ++i) out.push_back({fmt::format("{}{}", i < 26 ? 'p' : 'q', char('a' + i % 26)), 3, 3, ""});
    return out;
}

// `before` one-line paragraphs, then each merge's table with an empty
// paragraph after it, on Letter pages.
inline Bytes merged_rows_package(int before, const std::vector<Merge>& merges) {
    std::string body = docx_paragraph("Start");
    for (int i = 0; i < before; ++i) body += docx_paragraph(fmt::format("Line {}", i));
    for (const Merge& m : merges) body += merged_table(m) + docx_paragraph("");
    body += docx_paragraph("End");
    return docx_package(body, single_spaced_defaults("Times New Roman", 24) + std::string(kNormal));
}

// The same tables in ODT (`table:number-rows-spanned` over covered cells),
// cells 0.04 in room, unruled unless `ruled`.
inline Bytes merged_rows_odt_package(const std::vector<Merge>& merges, bool ruled = false) {
    const auto p = [](const std::string& text) { return fmt::format("<text:p>{}</text:p>", text); };
    const auto cell = [](const std::string& style, const std::string& content, const std::string& extra = "") {
        return fmt::format(R"(<table:table-cell table:style-name="{}" office:value-type="string"{}>{}</table:table-cell>)",
                           style, extra, content);
    };
    std::string body = p("Start");
    for (const Merge& m : merges) {
        std::string merged;
        for (int k = 0; k < m.lines; ++k) merged += p(fmt::format("{}M{}", m.tag, k));
        const std::string style = m.align == "center" ? "CC" : m.align == "bottom" ? "CB" : "C";
        body += fmt::format(R"(<table:table table:name="{}"><table:table-column table:number-columns-repeated="3"/>)",
                            m.tag);
        for (int r = 0; r < m.rows; ++r)
            body += "<table:table-row>" + cell("C", p(fmt::format("{}L{}", m.tag, r))) +
                    (r == 0 ? cell(style, merged, fmt::format(R"( table:number-rows-spanned="{}")", m.rows))
                            : std::string("<table:covered-table-cell/>")) +
                    cell("C", p(fmt::format("{}R{}", m.tag, r))) + "</table:table-row>";
        body += "<table:table-row>" + cell("C", p(fmt::format("{}L{}", m.tag, m.rows))) +
                cell("C", p(fmt::format("{}X{}", m.tag, m.rows))) + cell("C", p(fmt::format("{}R{}", m.tag, m.rows))) +
                "</table:table-row></table:table>" + p("");
    }
    body += p("End");
    const std::string styles =
        R"(<style:default-style style:family="paragraph"><style:paragraph-properties fo:margin-top="0in" )"
        R"(fo:margin-bottom="0in"/><style:text-properties fo:font-family="'Times New Roman'" fo:font-size="12pt"/>)"
        R"(</style:default-style><style:style style:name="Standard" style:family="paragraph"/>)";
    std::string automatic;
    for (const auto& [name, align] : {std::pair{"C", "top"}, {"CC", "middle"}, {"CB", "bottom"}})
        automatic += fmt::format(R"(<style:style style:name="{}" style:family="table-cell"><style:table-cell-properties )"
                                 R"(fo:border="{}" fo:padding="0.04in" style:vertical-align="{}"/>)"
                                 R"(</style:style>)",
                                 name, ruled ? "0.5pt solid #000000" : "none", align);
    return odt_package(styles, body, automatic);
}

// The same tables in RTF (`\clvmgf` starting a merge, `\clvmrg` going on),
// unruled unless `lines`.
inline Bytes merged_rows_rtf_package(const std::vector<Merge>& merges, bool lines = false) {
    const std::string ruled = lines ? R"(\clbrdrt\brdrs\brdrw10\clbrdrl\brdrs\brdrw10\clbrdrb\brdrs\brdrw10)"
                                      R"(\clbrdrr\brdrs\brdrw10)"
                                    : "";
    std::string text = R"({\rtf1\ansi\deff0{\fonttbl{\f0\froman Times New Roman;}}\paperw12240\paperh15840)"
                       R"(\margl1440\margr1440\margt1440\margb1440 \pard\plain\f0\fs24 Start\par)" "\n";
    for (const Merge& m : merges) {
        const std::string align = m.align == "center" ? "\\clvertalc" : m.align == "bottom" ? "\\clvertalb" : "";
        for (int r = 0; r <= m.rows; ++r) {
            const char* merge = r == m.rows ? "" : r == 0 ? "\\clvmgf" : "\\clvmrg";
            text += fmt::format(R"(\trowd\trgaph108{0}\cellx3000{1}{2}{0}\cellx6000{0}\cellx9000)", ruled, merge,
                                r == 0 ? align : "");
            std::string middle;
            if (r == m.rows) middle = fmt::format("{}X{}", m.tag, r);
            else if (r == 0)
                for (int k = 0; k < m.lines; ++k) middle += fmt::format("{}{}M{}", k ? "\\par " : "", m.tag, k);
            text += fmt::format(R"(\pard\intbl\plain\f0\fs24 {0}L{1}\cell\pard\intbl\plain\f0\fs24 {2}\cell)"
                                R"(\pard\intbl\plain\f0\fs24 {0}R{1}\cell\row)" "\n",
                                m.tag, r, middle);
        }
        text += "\\pard\\plain\\f0\\fs24 Oraliq\\par\n";
    }
    text += R"(\pard\plain\f0\fs24 End\par})";
    return Bytes(text.begin(), text.end());
}

// `rows` one-line rows of two 225 pt cells in Times New Roman 12 pt between two
// paragraphs; the first row's cells in style "First", the others' in "Next",
// whose table-cell-properties are `first` and `next`; `model` the table's
// table:border-model and `default_model` the default table style's, if any.
inline Bytes bordered_rows_odt(std::string_view first, std::string_view next, int rows = 40,
                               std::string_view model = {}, std::string_view default_model = {}) {
    const std::string automatic = fmt::format(
        R"(<style:style style:name="T" style:family="table"><style:table-properties style:width="450pt" )"
        R"(table:align="left"{}/></style:style><style:style style:name="T.A" style:family="table-column">)"
        R"(<style:table-column-properties style:column-width="225pt"/></style:style>)"
        R"(<style:style style:name="First" style:family="table-cell"><style:table-cell-properties {}/></style:style>)"
        R"(<style:style style:name="Next" style:family="table-cell"><style:table-cell-properties {}/></style:style>)",
        model.empty() ? std::string() : fmt::format(R"( table:border-model="{}")", model), first, next);
    std::string table = R"(<table:table table:name="T" table:style-name="T"><table:table-column )"
                        R"(table:style-name="T.A" table:number-columns-repeated="2"/>)";
    for (int r = 0; r < rows; ++r) {
        const char* style = r == 0 ? "First" : "Next";
        table += fmt::format(R"(<table:table-row><table:table-cell table:style-name="{0}"><text:p>R{1}</text:p>)"
                             R"(</table:table-cell><table:table-cell table:style-name="{0}"><text:p>Fuqarolarning {1})"
                             R"(</text:p></table:table-cell></table:table-row>)",
                             style, r);
    }
    table += "</table:table>";
    std::string styles =
        R"(<style:default-style style:family="paragraph"><style:paragraph-properties fo:margin-top="0in" )"
        R"(fo:margin-bottom="0in"/><style:text-properties fo:font-family="'Times New Roman'" fo:font-size="12pt"/>)"
        R"(</style:default-style>)";
    if (!default_model.empty())
        styles += fmt::format(R"(<style:default-style style:family="table"><style:table-properties )"
                              R"(table:border-model="{}"/></style:default-style>)",
                              default_model);
    return odt_package(styles, "<text:p>Before</text:p>" + table + "<text:p>After</text:p>", automatic);
}

// `rows` rows of two unruled cells without room in Times New Roman 12 pt
// between two paragraphs: the first cell holds "T<r>", a two-row table of two
// cells ("I<r>a" "I<r>b", "J<r>a" "J<r>b") and then `after`, the second "S<r>".
inline Bytes nested_cells_odt_package(std::string_view after, int rows = 1) {
    const auto cell = [](const std::string& content) {
        return R"(<table:table-cell table:style-name="C">)" + content + "</table:table-cell>";
    };
    const auto p = [](const std::string& text) { return "<text:p>" + text + "</text:p>"; };
    std::string body = p("Before") + R"(<table:table table:name="Out"><table:table-column )"
                                     R"(table:number-columns-repeated="2"/>)";
    for (int r = 0; r < rows; ++r) {
        std::string inner = fmt::format(R"(<table:table table:name="In{}"><table:table-column )"
                                        R"(table:number-columns-repeated="2"/>)",
                                        r);
        for (const char* tag : {"I", "J"})
            inner += "<table:table-row>" + cell(p(fmt::format("{}{}a", tag, r))) + cell(p(fmt::format("{}{}b", tag, r))) +
                     "</table:table-row>";
        inner += "</table:table>";
        body += "<table:table-row>" + cell(p(fmt::format("T{}", r)) + inner + std::string(after)) +
                cell(p(fmt::format("S{}", r))) + "</table:table-row>";
    }
    body += "</table:table>" + p("After");
    const std::string styles =
        R"(<style:default-style style:family="paragraph"><style:paragraph-properties fo:margin-top="0in" )"
        R"(fo:margin-bottom="0in"/><style:text-properties fo:font-family="'Times New Roman'" fo:font-size="12pt"/>)"
        R"(</style:default-style>)";
    const std::string automatic = R"(<style:style style:name="C" style:family="table-cell">)"
                                  R"(<style:table-cell-properties fo:padding="0in" fo:border="none"/></style:style>)";
    return odt_package(styles, body, automatic);
}

// `rows` one-line rows of two cells (to 216 and 450 pt, \trgaph108) in Times
// New Roman 12 pt between two paragraphs, each cell defined with `cell_words`
// (its \clbrdr words), each row with `row_words` after \trowd.
inline Bytes bordered_rows_rtf(std::string_view cell_words, int rows = 40, std::string_view row_words = {}) {
    std::string rtf = R"({\rtf1\ansi\deff0{\fonttbl{\f0\froman Times New Roman;}}\paperw12240\paperh15840\margl1440)"
                      R"(\margr1440\margt1440\margb1440)" "\n" R"(\pard\plain\f0\fs24 Before\par)" "\n";
    for (int r = 0; r < rows; ++r)
        rtf += fmt::format(R"(\trowd\trgaph108\trleft-108{0}{1}\cellx4320{1}\cellx9000\pard\intbl\plain\f0\fs24 R{2})"
                           R"(\cell\pard\intbl\plain\f0\fs24 Fuqarolarning {2}\cell\row)" "\n",
                           row_words, cell_words, r);
    rtf += R"(\pard\plain\f0\fs24 After\par})";
    return Bytes(rtf.begin(), rtf.end());
}

// `paragraphs` paragraphs whose words join their parts with hyphens
// ("ijtimoiy-iqtisodiy"), then a table one narrow column wide whose cells hold
// estimate codes ("ФЕР10-08-001-02") and lists of devices, in Times New Roman
// 12 pt. LibreOffice ends a line after a hyphen inside a word where the word
// does not fit, and starts a word wider than the line on a line of its own.
inline Bytes hyphenated_words_package(int paragraphs) {
    const char* words[] = {"ijtimoiy-iqtisodiy", "rivojlanish", "dasturi", "Toshkent-Samarqand", "yo‘nalishida",
                           "ilmiy-texnik", "hamkorlik", "qishloq-xo‘jalik", "mahsulotlari", "va", "savdo-sotiq",
                           "ishlari", "bo‘yicha", "hisobot"};
    std::string body;
    for (int p = 0; p < paragraphs; ++p) {
        std::string text;
        for (int w = 0; w < 60; ++w) text += std::string(w ? " " : "") + words[(w * 5 + p) % std::size(words)];
        body += docx_paragraph(text);
    }
    std::string table = R"(<w:tbl><w:tblPr><w:tblW w:w="1400" w:type="dxa"/><w:tblLayout w:type="fixed"/></w:tblPr>)"
                        R"(<w:tblGrid><w:gridCol w:w="1400"/></w:tblGrid>)";
    for (const char* code : {"ФЕР10-08-001-02", "С2000-АСПТ,С2000-КДЛ,С2000-КПБ", "abc-123-456-789",
                             "ab ФЕР100800102000001111", "well-known-long-word-here"})
        table += R"(<w:tr><w:tc><w:tcPr><w:tcW w:w="1400" w:type="dxa"/></w:tcPr>)" + docx_paragraph(code) +
                 "</w:tc></w:tr>";
    table += "</w:tbl>";
    return docx_package(body + table + docx_paragraph("Oxiri"),
                        single_spaced_defaults("Times New Roman", 24) + std::string(kNormal));
}

// `paragraphs` paragraphs of long words holding soft hyphens, some breaking a
// line at one, most with theirs inside a line; then a table one narrow column
// wide whose words break at theirs, and a last paragraph "Oxiri".
inline std::vector<std::string> soft_hyphen_paragraphs(int paragraphs) {
    const char* words[] = {"ijti\u00ADmoiy", "rivoj\u00ADla\u00ADnish", "das\u00ADturi", "Toshkent",
                           "yo\u2018na\u00ADli\u00ADshida", "ilmiy", "ham\u00ADkor\u00ADlik", "va",
                           "mah\u00ADsu\u00ADlot\u00ADlari", "savdo", "bo\u2018yicha", "hisobot"};
    std::vector<std::string> out;
    for (int p = 0; p < paragraphs; ++p) {
        std::string text;
        for (int w = 0; w < 40; ++w) text += std::string(w ? " " : "") + words[(w * 5 + p) % std::size(words)];
        out.push_back(std::move(text));
    }
    return out;
}

inline Bytes soft_hyphen_words_package(int paragraphs) {
    std::string body;
    for (const std::string& text : soft_hyphen_paragraphs(paragraphs)) body += docx_paragraph(text);
    std::string table = R"(<w:tbl><w:tblPr><w:tblW w:w="1400" w:type="dxa"/><w:tblLayout w:type="fixed"/></w:tblPr>)"
                        R"(<w:tblGrid><w:gridCol w:w="1400"/></w:tblGrid>)";
    for (const char* cell : {"rivoj\u00ADla\u00ADnish\u00ADning", "ko\u2018p\u00ADtar\u00ADmoq\u00ADli sa\u00ADnoat",
                             "mah\u00ADsu\u00ADlot\u00ADla\u00ADri\u00ADmiz", "va Sa\u00ADmar\u00ADqand"})
        table += R"(<w:tr><w:tc><w:tcPr><w:tcW w:w="1400" w:type="dxa"/></w:tcPr>)" + docx_paragraph(cell) +
                 "</w:tc></w:tr>";
    table += "</w:tbl>";
    return docx_package(body + table + docx_paragraph("Oxiri"),
                        single_spaced_defaults("Times New Roman", 24) + std::string(kNormal));
}

// Paragraphs in Times New Roman 12 pt whose first line's words end where
// "kor\u00ADi" comes: its tail after the soft hyphen is narrower than a hyphen.
// In the first three "kori" would fit the line (by about 0.3 pt) but "kor-"
// would not: LibreOffice starts the next line with the word. In the last two
// "kor-" fits too, and the line ends with "kori".
inline Bytes soft_hyphen_short_tails_package() {
    struct Words {
        int m, a, i, xo;  // how many of each word come before "kori"
    };
    std::string body;
    for (const Words w : {Words{23, 8, 6, 4}, Words{26, 10, 7, 0}, Words{25, 4, 5, 5}, Words{27, 3, 7, 3},
                          Words{31, 4, 5, 0}}) {
        std::string text;
        const auto add = [&](const char* word, int n) {
            for (int k = 0; k < n; ++k) text += std::string(word) + " ";
        };
        add("m", w.m), add("a", w.a), add("i", w.i), add("xo", w.xo);
        body += docx_paragraph(text + "kor\u00ADi a a a a");
    }
    return docx_package(body, single_spaced_defaults("Times New Roman", 24) + std::string(kNormal));
}

// Words whose first letters are bold (or italic) and the rest plain, with no
// space between the runs ("**rivoj**lanish"), beside plain words; the `count`
// words from `from`, as runs.
inline std::string mixed_format_runs(int from, int count) {
    struct Word {
        const char* head;
        const char* tail;
        const char* look;
    };
    const Word words[] = {{"rivoj", "lanish", "<w:b/>"},  {"Toshkent", "", ""},         {"yo\u2018nali", "shida", "<w:i/>"},
                          {"mahsulot", "lari", "<w:b/>"}, {"va", "", ""},                {"ham", "korlik", "<w:b/>"},
                          {"ilmiy", "", ""},               {"bo\u2018yi", "cha", "<w:i/>"}, {"hisobot", "", ""},
                          {"iqtisod", "iyot", "<w:b/>"}};
    std::string out;
    for (int k = 0; k < count; ++k) {
        const Word& w = words[(from + k * 3 + k / 4) % std::size(words)];
        const std::string space = k + 1 < count ? " " : "";
        if (*w.tail)
            out += fmt::format(R"(<w:r><w:rPr>{}</w:rPr><w:t>{}</w:t></w:r><w:r><w:t xml:space="preserve">{}{}</w:t></w:r>)",
                               w.look, w.head, w.tail, space);
        else
            out += fmt::format(R"(<w:r><w:t xml:space="preserve">{}{}</w:t></w:r>)", w.head, space);
    }
    return out;
}

// Paragraphs of mixed_format_runs in Times New Roman 12 pt under a header of
// them; then a table 90 pt wide whose cell holds three such words (one a line),
// and a last paragraph "Oxiri" referring to a footnote of such words.
inline Bytes mixed_format_words_package(int paragraphs) {
    std::string body;
    for (int p = 0; p < paragraphs; ++p) {
        body += "<w:p>" + mixed_format_runs(p, 45) + "</w:p>";
    }
    body += R"(<w:tbl><w:tblPr><w:tblW w:w="1800" w:type="dxa"/><w:tblLayout w:type="fixed"/></w:tblPr>)"
            R"(<w:tblGrid><w:gridCol w:w="1800"/></w:tblGrid><w:tr><w:tc><w:tcPr><w:tcW w:w="1800" w:type="dxa"/>)"
            R"(</w:tcPr><w:p>)" +
            fmt::format(R"(<w:r><w:rPr><w:b/></w:rPr><w:t>rivoj</w:t></w:r><w:r><w:t xml:space="preserve">lanish </w:t></w:r>)"
                        R"(<w:r><w:rPr><w:b/></w:rPr><w:t>mah</w:t></w:r><w:r><w:t xml:space="preserve">sulot </w:t></w:r>)"
                        R"(<w:r><w:rPr><w:i/></w:rPr><w:t>yo{}nali</w:t></w:r><w:r><w:t>shida</w:t></w:r>)",
                        "\u2018") +
            "</w:p></w:tc></w:tr></w:tbl>" +
            R"(<w:p><w:r><w:t>Oxiri</w:t></w:r><w:r><w:rPr><w:vertAlign w:val="superscript"/></w:rPr>)"
            R"(<w:footnoteReference w:id="1"/></w:r></w:p>)";
    docx_fixture::Spec spec;
    spec.body = body + R"(<w:sectPr><w:headerReference w:type="default" r:id="rIdH"/>)"
                       R"(<w:pgSz w:w="12240" w:h="15840"/><w:pgMar w:top="1440" w:right="1440" w:bottom="1440" )"
                       R"(w:left="1440" w:header="720" w:footer="720" w:gutter="0"/></w:sectPr>)";
    spec.rels.push_back({"rId1", "styles", "styles.xml"});
    spec.parts["word/styles.xml"] =
        docx_fixture::part_xml("styles", single_spaced_defaults("Times New Roman", 24) + std::string(kNormal));
    spec.rels.push_back({"rId2", "footnotes", "footnotes.xml"});
    spec.parts["word/footnotes.xml"] = docx_fixture::part_xml(
        "footnotes", R"(<w:footnote w:id="1"><w:p>)" + mixed_format_runs(1, 40) + "</w:p></w:footnote>");
    spec.rels.push_back({"rIdH", "header", "header1.xml"});
    spec.parts["word/header1.xml"] = docx_fixture::part_xml("hdr", "<w:p>" + mixed_format_runs(2, 25) + "</w:p>");
    spec.parts["[Content_Types].xml"] =
        docx_fixture::office_content_types({{"word/footnotes.xml", "footnotes"}, {"word/header1.xml", "header"}});
    return docx_fixture::package_of(spec);
}

// `paragraphs` one-line paragraphs in Times New Roman 12 pt on pages whose
// header and footer would stand 0.5 in from the edges, past the 0.4 in
// margins (as forms and estimates set them), with no header or footer at
// all, or with a one-line header and footer when `bands`. LibreOffice keeps
// the margins where no band is: 53 lines a page; the bands push the body to 50.
inline Bytes band_distance_package(int paragraphs, bool bands) {
    std::string body;
    for (int p = 0; p < paragraphs; ++p) body += docx_paragraph(fmt::format("Qator {}", p + 1));
    docx_fixture::Spec spec;
    const std::string refs = bands ? R"(<w:headerReference w:type="default" r:id="rIdH"/>)"
                                     R"(<w:footerReference w:type="default" r:id="rIdF"/>)"
                                   : "";
    spec.body = body + R"(<w:sectPr>)" + refs +
                R"(<w:pgSz w:w="12240" w:h="15840"/><w:pgMar w:top="576" w:right="1440" w:bottom="576" )"
                R"(w:left="1440" w:header="720" w:footer="720" w:gutter="0"/></w:sectPr>)";
    spec.parts["[Content_Types].xml"] =
        bands ? docx_fixture::office_content_types({{"word/header1.xml", "header"}, {"word/footer1.xml", "footer"}})
              : std::string(docx_fixture::kOfficeContentTypes);
    spec.rels.push_back({"rId1", "styles", "styles.xml"});
    spec.parts["word/styles.xml"] =
        docx_fixture::part_xml("styles", single_spaced_defaults("Times New Roman", 24) + std::string(kNormal));
    if (bands) {
        spec.rels.push_back({"rIdH", "header", "header1.xml"});
        spec.rels.push_back({"rIdF", "footer", "footer1.xml"});
        spec.parts["word/header1.xml"] = docx_fixture::part_xml("hdr", docx_paragraph("Yuqori qism"));
        spec.parts["word/footer1.xml"] = docx_fixture::part_xml("ftr", docx_paragraph("Quyi qism"));
    }
    return docx_fixture::package_of(spec);
}

// `paragraphs` one-line paragraphs in Times New Roman 12 pt, 1 in margins, a
// footer 0.5 in from the edge as page-number galleries write it: a content
// control of a text line and an empty paragraph, an empty paragraph after it,
// and inserted-range marks of custom XML around and inside the control. Its
// three lines (41.4 pt) stand past the margin: 46 body lines a page.
inline Bytes footer_control_package(int paragraphs, std::string_view footer_text) {
    std::string body;
    for (int p = 0; p < paragraphs; ++p) body += docx_paragraph(fmt::format("Qator {}", p + 1));
    docx_fixture::Spec spec;
    spec.body = body + R"(<w:sectPr><w:footerReference w:type="default" r:id="rIdF"/>)"
                       R"(<w:pgSz w:w="12240" w:h="15840"/><w:pgMar w:top="1440" w:right="1440" w:bottom="1440" )"
                       R"(w:left="1440" w:header="720" w:footer="720" w:gutter="0"/></w:sectPr>)";
    spec.parts["[Content_Types].xml"] = docx_fixture::office_content_types({{"word/footer1.xml", "footer"}});
    spec.rels.push_back({"rId1", "styles", "styles.xml"});
    spec.parts["word/styles.xml"] =
        docx_fixture::part_xml("styles", single_spaced_defaults("Times New Roman", 24) + std::string(kNormal));
    spec.rels.push_back({"rIdF", "footer", "footer1.xml"});
    spec.parts["word/footer1.xml"] = docx_fixture::part_xml(
        "ftr", R"(<w:customXmlInsRangeStart w:id="1" w:author="A"/><w:sdt><w:sdtPr><w:id w:val="7"/>)"
               R"x(<w:docPartObj><w:docPartGallery w:val="Page Numbers (Bottom of Page)"/><w:docPartUnique/>)x"
               R"(</w:docPartObj></w:sdtPr><w:sdtContent><w:customXmlInsRangeEnd w:id="1"/>)" +
                   docx_paragraph(footer_text) +
                   R"(<w:p/><w:customXmlInsRangeStart w:id="2" w:author="A"/></w:sdtContent></w:sdt>)"
                   R"(<w:customXmlInsRangeEnd w:id="2"/><w:p/>)");
    return docx_fixture::package_of(spec);
}

// Sixty rows of the grid above, ruled, whose every cell gives its own margins
// (7.5 pt at the sides, 0.75 pt above and below, over the table's 0.75 pt), as
// pages made into documents write them; the second cells' texts grow by a word
// a row, so some lines break where the margins narrow them. Times New Roman 12 pt.
inline Bytes cell_margins_package() {
    const std::string rule = R"(w:val="single" w:sz="4" w:space="0" w:color="auto")";
    std::string table = R"(<w:tbl><w:tblPr><w:tblW w:w="0" w:type="auto"/><w:tblBorders>)";
    for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"})
        table += fmt::format("<w:{} {}/>", side, rule);
    table += R"(</w:tblBorders><w:tblCellMar><w:top w:w="15" w:type="dxa"/><w:left w:w="15" w:type="dxa"/>)"
             R"(<w:bottom w:w="15" w:type="dxa"/><w:right w:w="15" w:type="dxa"/></w:tblCellMar></w:tblPr>)"
             R"(<w:tblGrid><w:gridCol w:w="1022"/><w:gridCol w:w="8317"/></w:tblGrid>)";
    const auto cell = [](const std::string& text) {
        return R"(<w:tc><w:tcPr><w:tcW w:w="0" w:type="auto"/><w:tcMar><w:top w:w="15" w:type="dxa"/>)"
               R"(<w:left w:w="150" w:type="dxa"/><w:bottom w:w="15" w:type="dxa"/><w:right w:w="150" )"
               R"(w:type="dxa"/></w:tcMar></w:tcPr>)" +
               docx_paragraph(text) + "</w:tc>";
    };
    std::string words = std::string(kLorem);
    for (int i = 0; i < 4; ++i) words += " " + std::string(kLorem);
    for (int r = 0; r < 60; ++r) {
        // The first 14 + r words.
        std::size_t end = 0;
        for (int w = 0; w < 14 + r && end != std::string::npos; ++w) end = words.find(' ', end + 1);
        table += "<w:tr>" + cell(fmt::format("{}", r + 1)) + cell(words.substr(0, end)) + "</w:tr>";
    }
    table += "</w:tbl>";
    return docx_package(docx_paragraph("Before") + table + docx_paragraph("After"),
                        single_spaced_defaults("Times New Roman", 24) + std::string(kNormal));
}

// Fifty paragraphs of one sentence in Franklin Gothic Book, which is not
// installed. LibreOffice sets them in the sans face, three lines each:
// 3 pages (in the serif face a sentence takes four lines).
inline Bytes unknown_gothic_package() {
    const std::string sentence =
        "Increase the supply of smaller units and rental housing units by allowing accessory dwelling units to "
        "locate on lots which contain an existing or proposed dwelling";
    std::string body;
    for (int i = 0; i < 50; ++i)
        body += docx_paragraph(sentence, {}, R"(<w:rFonts w:ascii="Franklin Gothic Book" w:hAnsi="Franklin Gothic Book"/>)");
    return docx_package(body, single_spaced_defaults("Times New Roman", 24) + std::string(kNormal));
}

// Paragraphs in the theme's minor face Cambria, as pandoc writes them, 12 pt:
// English, then Russian (plain, bold, italic), Uzbek and Karakalpak Cyrillic.
// Cambria's metric twin Caladea has no Cyrillic letters: LibreOffice sets those
// in Noto Serif (Regular, Bold, Italic), the Latin words and the punctuation in
// Caladea.
inline Bytes cyrillic_in_latin_twin_package() {
    const std::string defaults =
        R"(<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:asciiTheme="minorHAnsi" w:hAnsiTheme="minorHAnsi" )"
        R"(w:eastAsiaTheme="minorHAnsi" w:cstheme="minorBidi"/><w:sz w:val="24"/></w:rPr></w:rPrDefault>)"
        R"(<w:pPrDefault><w:pPr><w:spacing w:after="0" w:line="240" w:lineRule="auto"/></w:pPr></w:pPrDefault>)"
        R"(</w:docDefaults>)";
    const std::string body = docx_paragraph("English words in the body face.") +
                             docx_paragraph("Русский абзац в основном шрифте.") +
                             docx_paragraph("Жирный текст", {}, "<w:b/>") +
                             docx_paragraph("Курсивный текст", {}, "<w:i/>") +
                             docx_paragraph("Ўзбекча: ўқиш, ғоя, ҳаёт.") +
                             docx_paragraph("Қарақалпақша: әдеп, өнер, үй, аң.");
    return docx_package(body, defaults + std::string(kNormal), "Cambria");
}

// A web-made table of 80 (`rows`) one-line rows of two cells between two paragraphs:
// outset cell borders of w:sz 6, 15-twip cell spacing, cell margins of
// 15/150 twips, each cell's paragraph 4.5 pt before and after; Times New Roman
// 12 pt; the first paragraph `lower` pt before. LibreOffice: every page's
// first row 6.8 pt below page 1's first line, rows 25.9 pt apart, 4 pages;
// page 2 starts with R24, with R23 17 pt lower or more; 73 rows 17 pt lower
// take 4 pages (25 rows on each page after the first).
inline Bytes spaced_rows_package(int lower = 0, int rows = 80) {
    const std::string side = R"(w:val="outset" w:sz="6" w:space="0" w:color="auto"/>)";
    const std::string spacing = R"(<w:tblCellSpacing w:w="15" w:type="dxa"/>)";
    const auto cell = [&](const std::string& text) {
        return fmt::format(
            R"(<w:tc><w:tcPr><w:tcW w:w="3000" w:type="dxa"/><w:tcBorders><w:top {0}<w:left {0}<w:bottom {0})"
            R"(<w:right {0}</w:tcBorders><w:tcMar><w:top w:w="15" w:type="dxa"/><w:left w:w="150" w:type="dxa"/>)"
            R"(<w:bottom w:w="15" w:type="dxa"/><w:right w:w="150" w:type="dxa"/></w:tcMar></w:tcPr><w:p><w:pPr>)"
            R"(<w:spacing w:before="90" w:after="90" w:line="240" w:lineRule="auto"/></w:pPr><w:r><w:t>{1}</w:t></w:r>)"
            R"(</w:p></w:tc>)",
            side, text);
    };
    std::string table = R"(<w:tbl><w:tblPr><w:tblW w:w="6000" w:type="dxa"/>)" + spacing +
                        R"(</w:tblPr><w:tblGrid><w:gridCol w:w="3000"/><w:gridCol w:w="3000"/></w:tblGrid>)";
    for (int r = 0; r < rows; ++r)
        table += "<w:tr><w:trPr>" + spacing + "</w:trPr>" + cell(fmt::format("R{}", r)) +
                 cell(fmt::format("Satr {}", r)) + "</w:tr>";
    table += "</w:tbl>";
    return docx_package(docx_paragraph("Boshi", fmt::format(R"(<w:spacing w:before="{}"/>)", lower * 20)) + table +
                            docx_paragraph("Oxiri"),
                        single_spaced_defaults("Times New Roman", 24) + std::string(kNormal));
}

// A 2 x 2 table of two 150 pt columns, 0.5 pt lines round each cell (and round
// the table with `framed`), cell spacing of `spacing` twips given in the table's
// and each row's properties, as web-made files give it, between two
// paragraphs. Liberation Serif 12 pt. LibreOffice lays it out and draws its
// lines as without the spacing: the rows 14.3 pt apart, each cell's words 5 pt
// in from its edge.
inline Bytes cell_spacing_package(int spacing, bool framed) {
    const std::string rule = R"(w:val="single" w:sz="4" w:space="0" w:color="000000")";
    const auto sides = [&](std::string_view tag) {
        std::string out = fmt::format("<w:{}>", tag);
        for (const char* side : {"top", "left", "bottom", "right"}) out += fmt::format("<w:{} {}/>", side, rule);
        return out + fmt::format("</w:{}>", tag);
    };
    const std::string space =
        spacing > 0 ? fmt::format(R"(<w:tblCellSpacing w:w="{}" w:type="dxa"/>)", spacing) : std::string();
    std::string table = R"(<w:tbl><w:tblPr><w:tblW w:w="6000" w:type="dxa"/>)" + space +
                        (framed ? sides("tblBorders") : std::string()) +
                        R"(<w:tblCellMar><w:top w:w="0" w:type="dxa"/><w:left w:w="100" w:type="dxa"/>)"
                        R"(<w:bottom w:w="0" w:type="dxa"/><w:right w:w="100" w:type="dxa"/></w:tblCellMar>)"
                        R"(</w:tblPr><w:tblGrid><w:gridCol w:w="3000"/><w:gridCol w:w="3000"/></w:tblGrid>)";
    for (int r = 0; r < 2; ++r) {
        table += "<w:tr>" + (space.empty() ? std::string() : "<w:trPr>" + space + "</w:trPr>");
        for (int c = 0; c < 2; ++c)
            table += R"(<w:tc><w:tcPr><w:tcW w:w="3000" w:type="dxa"/>)" + sides("tcBorders") + "</w:tcPr>" +
                     docx_paragraph(fmt::format("Katak{}{}", r, c)) + "</w:tc>";
        table += "</w:tr>";
    }
    table += "</w:tbl>";
    return docx_package(docx_paragraph("Boshi") + table + docx_paragraph("Oxiri"),
                        single_spaced_defaults("Liberation Serif", 24) + std::string(kNormal));
}

// A ruled 2 x 2 table of two 225 pt columns whose first row's cells give
// margins of their own over the table's 5.4 pt sides: the first 72 pt at the
// left and 36 pt above, the second none on any side; the second row takes the
// table's. The first cell's words wrap at its narrower width, so the first row
// is as tall as its lines and the top margin. Times New Roman 12 pt.
inline Bytes own_cell_margins_package() {
    const std::string rule = R"(w:val="single" w:sz="4" w:space="0" w:color="auto")";
    std::string table = R"(<w:tbl><w:tblPr><w:tblW w:w="9000" w:type="dxa"/><w:tblBorders>)";
    for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"})
        table += fmt::format("<w:{} {}/>", side, rule);
    table += R"(</w:tblBorders><w:tblLayout w:type="fixed"/><w:tblCellMar><w:left w:w="108" w:type="dxa"/>)"
             R"(<w:right w:w="108" w:type="dxa"/></w:tblCellMar></w:tblPr>)"
             R"(<w:tblGrid><w:gridCol w:w="4500"/><w:gridCol w:w="4500"/></w:tblGrid>)";
    const auto cell = [](std::string_view margins, const std::string& text) {
        return fmt::format(R"(<w:tc><w:tcPr><w:tcW w:w="4500" w:type="dxa"/>{}</w:tcPr>{}</w:tc>)",
                           margins.empty() ? std::string() : fmt::format("<w:tcMar>{}</w:tcMar>", margins),
                           docx_paragraph(text));
    };
    const std::string wide = R"(<w:top w:w="720" w:type="dxa"/><w:left w:w="1440" w:type="dxa"/>)";
    const std::string none = R"(<w:top w:w="0" w:type="dxa"/><w:start w:w="0" w:type="dxa"/>)"
                             R"(<w:bottom w:w="0" w:type="dxa"/><w:end w:w="0" w:type="dxa"/>)";
    table += "<w:tr>" +
             cell(wide, "Alpha words of the first cell wrap inside the room its own wide margin leaves them") +
             cell(none, "Bravo stands at the very edge of its cell") + "</w:tr>";
    table += "<w:tr>" + cell({}, "Charlie under them") + cell({}, "Delta beside it") + "</w:tr></w:tbl>";
    return docx_package(docx_paragraph("Before") + table + docx_paragraph("After"),
                        single_spaced_defaults("Times New Roman", 24) + std::string(kNormal));
}

// The same table in ODT, unruled: cell A padded 72 pt left and 36 pt above,
// cell B padded 0, row 2 the cells' 5.4 pt padding; Times 12 pt, no paragraph
// spacing. LibreOffice puts Bravo at its own top, not below Alpha's.
inline Bytes own_cell_padding_odt_package() {
    const auto p = [](const std::string& text) {
        return fmt::format(R"(<text:p text:style-name="Standard">{}</text:p>)", text);
    };
    const auto cell = [&](const char* style, const std::string& text) {
        return fmt::format(R"(<table:table-cell table:style-name="{}">{}</table:table-cell>)", style, p(text));
    };
    const auto cell_style = [](const char* name, const char* padding) {
        return fmt::format(R"(<style:style style:name="{}" style:family="table-cell"><style:table-cell-properties )"
                           R"({} fo:border="none"/></style:style>)",
                           name, padding);
    };
    const std::string automatic =
        R"(<style:style style:name="T" style:family="table"><style:table-properties style:width="450pt" )"
        R"(table:align="left"/></style:style><style:style style:name="T.A" style:family="table-column">)"
        R"(<style:table-column-properties style:column-width="225pt"/></style:style>)" +
        cell_style("Wide", R"(fo:padding-top="36pt" fo:padding-left="72pt" fo:padding-bottom="5.4pt" )"
                           R"(fo:padding-right="5.4pt")") +
        cell_style("None", R"(fo:padding="0pt")") + cell_style("Plain", R"(fo:padding="5.4pt")");
    std::string table = R"(<table:table table:name="T" table:style-name="T"><table:table-column )"
                        R"(table:style-name="T.A" table:number-columns-repeated="2"/>)";
    table += "<table:table-row>" +
             cell("Wide", "Alpha words of the first cell wrap inside the room its own wide margin leaves them") +
             cell("None", "Bravo stands at the very edge of its cell") + "</table:table-row>";
    table += "<table:table-row>" + cell("Plain", "Charlie under them") + cell("Plain", "Delta beside it") +
             "</table:table-row></table:table>";
    const std::string styles =
        R"(<style:default-style style:family="paragraph"><style:paragraph-properties fo:margin-top="0in" )"
        R"(fo:margin-bottom="0in"/><style:text-properties fo:font-family="'Times New Roman'" fo:font-size="12pt"/>)"
        R"(</style:default-style><style:style style:name="Standard" style:family="paragraph"/>)";
    return odt_package(styles, p("Before") + table + p("After"), automatic);
}

// The same table in RTF, unruled: \trgaph108 and \trleft-108, cells to 219.6 and
// 444.6 pt; cell A's own room 72 pt at the left (\clpadt, as word processors
// write it) and 36 pt above (\clpadl), cell B's none on any side, row 2 the
// row's 5.4 pt. LibreOffice moves the edges out by the row's room (the table
// 10.8 pt out of the margin) and sets Bravo below the row's largest top.
inline Bytes own_cell_padding_rtf_package() {
    const auto row = [&](std::string_view a, std::string_view b, std::string_view left, std::string_view right) {
        return fmt::format(R"(\trowd\trgaph108\trleft-108{}\cellx4392{}\cellx8892)"
                           R"(\pard\intbl\plain\f0\fs24 {}\cell\pard\intbl\plain\f0\fs24 {}\cell\row)" "\n",
                           a, b, left, right);
    };
    const std::string rtf =
        R"({\rtf1\ansi\deff0{\fonttbl{\f0\froman Times New Roman;}}\paperw12240\paperh15840\margl1440\margr1440)"
        R"(\margt1440\margb1440)" "\n" R"(\pard\plain\f0\fs24 Before\par)" "\n" +
        row(R"(\clpadl720\clpadfl3\clpadt1440\clpadft3)",
            R"(\clpadl0\clpadfl3\clpadt0\clpadft3\clpadb0\clpadfb3\clpadr0\clpadfr3)",
            "Alpha words of the first cell wrap inside the room its own wide margin leaves them",
            "Bravo stands at the very edge of its cell") +
        row("", "", "Charlie under them", "Delta beside it") + R"(\pard\plain\f0\fs24 After\par})";
    return Bytes(rtf.begin(), rtf.end());
}

// A floating text box 460 x 200 pt in a paragraph of its own after "Kirish",
// `down` pt below that paragraph's top, the text going above and below it
// (`wrap`: "wrapTopAndBottom", or "wrapSquare" as wide as that leaves no room
// beside), then fifty short paragraphs; Times New Roman 12 pt single lines,
// the box's paragraph mark at `mark` half-points, lines `line` 240ths of
// single apart with `after` twips after each paragraph. LibreOffice puts the
// box's words in it and the text after the box below it, the box's own
// paragraph line below the box too where it does not fit above it.
inline Bytes text_box_package(float down, std::string_view wrap, int mark = 24, int line = 240, int after = 0) {
    const auto emu = [](float pt) { return static_cast<long>(pt * 12700.0f); };
    const std::string box = fmt::format(
        R"(<w:r><mc:AlternateContent xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006">)"
        R"(<mc:Choice xmlns:wps="http://schemas.microsoft.com/office/word/2010/wordprocessingShape" Requires="wps">)"
        R"(<w:drawing><wp:anchor xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" )"
        R"(distT="0" distB="0" distL="114300" distR="114300" simplePos="0" relativeHeight="1" behindDoc="0" )"
        R"(locked="0" layoutInCell="1" allowOverlap="1"><wp:simplePos x="0" y="0"/><wp:positionH )"
        R"(relativeFrom="column"><wp:posOffset>0</wp:posOffset></wp:positionH><wp:positionV )"
        R"(relativeFrom="paragraph"><wp:posOffset>{0}</wp:posOffset></wp:positionV><wp:extent cx="{1}" cy="{2}"/>)"
        R"(<wp:effectExtent l="0" t="0" r="0" b="0"/><wp:{3}/><wp:docPr id="1" name="Box 1"/><wp:cNvGraphicFramePr/>)"
        R"(<a:graphic xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><a:graphicData )"
        R"(uri="http://schemas.microsoft.com/office/word/2010/wordprocessingShape"><wps:wsp><wps:cNvSpPr txBox="1"/>)"
        R"(<wps:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="{1}" cy="{2}"/></a:xfrm><a:prstGeom prst="rect">)"
        R"(<a:avLst/></a:prstGeom><a:noFill/><a:ln><a:noFill/></a:ln></wps:spPr><wps:txbx><w:txbxContent>{4})"
        R"(</w:txbxContent></wps:txbx><wps:bodyPr rot="0" vert="horz" wrap="square" lIns="91440" tIns="45720" )"
        R"(rIns="91440" bIns="45720" anchor="t" anchorCtr="0"><a:noAutofit/></wps:bodyPr></wps:wsp>)"
        R"(</a:graphicData></a:graphic></wp:anchor></w:drawing></mc:Choice><mc:Fallback><w:pict><v:shape )"
        R"(xmlns:v="urn:schemas-microsoft-com:vml"><v:textbox><w:txbxContent>{4}</w:txbxContent></v:textbox>)"
        R"(</v:shape></w:pict></mc:Fallback></mc:AlternateContent></w:r>)",
        emu(down), emu(460.0f), emu(200.0f), wrap, docx_paragraph("Qutidagi so'zlar"));
    std::string body = docx_paragraph("Kirish") +
                       fmt::format(R"(<w:p><w:pPr><w:rPr><w:sz w:val="{}"/></w:rPr></w:pPr>{}</w:p>)", mark, box);
    for (int i = 0; i < 50; ++i) body += docx_paragraph(fmt::format("Qator {}", i));
    const std::string defaults = fmt::format(
        R"(<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Times New Roman" w:hAnsi="Times New Roman"/>)"
        R"(<w:sz w:val="24"/></w:rPr></w:rPrDefault><w:pPrDefault><w:pPr><w:spacing w:after="{}" w:line="{}" )"
        R"(w:lineRule="auto"/></w:pPr></w:pPrDefault></w:docDefaults>)",
        after, line);
    return docx_package(body, defaults + std::string(kNormal));
}

// Arabic paragraphs the file marks left-to-right (w:bidi off, left-aligned) and
// gives no direction, each ending in a Latin word, then a right-to-left one of
// Latin words only. LibreOffice: the first two start at the 72 pt margin, their
// Latin words after the Arabic ones; the third ends at the 540 pt margin.
inline Bytes directions_package() {
    const std::string arabic = "\u064A\u0648\u0644\u062F \u062C\u0645\u064A\u0639 \u0627\u0644\u0646\u0627\u0633";
    const auto p = [](std::string_view text, std::string_view ppr) {
        return fmt::format(R"(<w:p><w:pPr>{}</w:pPr><w:r><w:rPr><w:rtl/></w:rPr><w:t xml:space="preserve">{}</w:t>)"
                           R"(</w:r></w:p>)",
                           ppr, text);
    };
    return docx_package(p(arabic + " Marked", R"(<w:bidi w:val="0"/><w:jc w:val="left"/>)") + p(arabic + " Unmarked", "") +
                            docx_paragraph("Latin words only in a right to left paragraph", "<w:bidi/>"),
                        single_spaced_defaults("Times New Roman", 24) + std::string(kNormal));
}

// A right-to-left paragraph of Arabic words over several lines in Times New
// Roman 12 pt (its complex-script face too), whose letters another face draws.
// LibreOffice sets its lines as far apart as Times New Roman's twin does (13.8 pt).
inline Bytes arabic_lines_package() {
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "\u064A\u0648\u0644\u062F \u062C\u0645\u064A\u0639 \u0627\u0644\u0646\u0627\u0633 ";
    const std::string defaults =
        R"(<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Times New Roman" w:hAnsi="Times New Roman" )"
        R"(w:cs="Times New Roman"/><w:sz w:val="24"/><w:szCs w:val="24"/></w:rPr></w:rPrDefault><w:pPrDefault>)"
        R"(<w:pPr><w:spacing w:after="0" w:line="240" w:lineRule="auto"/></w:pPr></w:pPrDefault></w:docDefaults>)";
    return docx_package(fmt::format(R"(<w:p><w:pPr><w:bidi/></w:pPr><w:r><w:rPr><w:rtl/></w:rPr><w:t )"
                                    R"(xml:space="preserve">{}</w:t></w:r></w:p>)",
                                    text),
                        defaults + std::string(kNormal));
}

// The DOCX of the table below; with `spaced_middle`, the middle cell's paragraph
// has 12 pt before it, which stands inside the row: LibreOffice puts "Orta"
// 33.9 pt below "Tepa".
inline Bytes row_heights_docx(bool spaced_middle = false) {
    auto cell = [&](std::string_view text, std::string_view align) {
        const bool spaced = spaced_middle && align == "center";
        return fmt::format(R"(<w:tc><w:tcPr><w:tcW w:w="3000" w:type="dxa"/>{}</w:tcPr>{}</w:tc>)",
                           align.empty() ? std::string() : fmt::format(R"(<w:vAlign w:val="{}"/>)", align),
                           docx_paragraph(text, spaced ? R"(<w:spacing w:before="240"/>)" : ""));
    };
    auto row = [&](std::string_view height, std::array<std::string_view, 3> words,
                   std::array<std::string_view, 3> aligns) {
        std::string out = "<w:tr>" + std::string(height);
        for (std::size_t i = 0; i < 3; ++i) out += cell(words[i], aligns[i]);
        return out + "</w:tr>";
    };
    std::string borders = "<w:tblBorders>";
    for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"})
        borders += fmt::format(R"(<w:{} w:val="single" w:sz="4" w:space="0" w:color="auto"/>)", side);
    borders += "</w:tblBorders>";
    const std::string table =
        R"(<w:tbl><w:tblPr><w:tblW w:w="9000" w:type="dxa"/>)" + borders +
        R"(</w:tblPr><w:tblGrid><w:gridCol w:w="3000"/><w:gridCol w:w="3000"/><w:gridCol w:w="3000"/></w:tblGrid>)" +
        row(R"(<w:trPr><w:trHeight w:val="1400"/></w:trPr>)", {"Tepa", "Orta", "Past"}, {"top", "center", "bottom"}) +
        row(R"(<w:trPr><w:trHeight w:val="600" w:hRule="exact"/></w:trPr>)", {"Aniq", "Qator", "Uch"}, {}) +
        row("", {"Oddiy", "Ikki", "Uch"}, {}) + "</w:tbl>";
    return docx_package(docx_paragraph("Boshi") + table + docx_paragraph("Oxiri"),
                        single_spaced_defaults("Times New Roman", 24));
}

// A ruled table of three rows in Times New Roman 12 pt between two paragraphs,
// the same in each format: a row at least 70 pt tall whose cells stand at the
// top, the middle and the bottom ("Tepa", "Orta", "Past"), an exactly 30 pt row
// ("Aniq"), and a row of no height of its own ("Oddiy"). LibreOffice puts the
// middle word 27.6-27.9 pt and the bottom one 55.2-55.7 pt below the top one,
// the second row 70 pt and the third 100 pt below the first.
inline std::vector<std::pair<std::string, Document>> row_heights_documents() {
    std::vector<std::pair<std::string, Document>> out;
    out.emplace_back("docx", read_package(row_heights_docx()));
    {
        const std::string styles =
            R"(<style:default-style style:family="paragraph"><style:paragraph-properties fo:margin-top="0pt" )"
            R"(fo:margin-bottom="0pt"/><style:text-properties fo:font-family="'Times New Roman'" fo:font-size="12pt"/>)"
            R"(</style:default-style>)";
        std::string automatic =
            R"(<style:style style:name="R1" style:family="table-row"><style:table-row-properties )"
            R"(style:min-row-height="70pt"/></style:style><style:style style:name="R2" style:family="table-row">)"
            R"(<style:table-row-properties style:row-height="30pt"/></style:style>)";
        for (const auto& [name, align] : {std::pair{"CT", "top"}, {"CM", "middle"}, {"CB", "bottom"}})
            automatic += fmt::format(R"(<style:style style:name="{}" style:family="table-cell"><style:table-cell-properties )"
                                     R"(style:vertical-align="{}" fo:padding="0pt" fo:border="0.5pt solid #000000"/>)"
                                     R"(</style:style>)",
                                     name, align);
        auto cell = [](std::string_view style, std::string_view text) {
            return fmt::format(R"(<table:table-cell table:style-name="{}"><text:p>{}</text:p></table:table-cell>)", style,
                               text);
        };
        const std::string body =
            R"(<text:p>Boshi</text:p><table:table table:name="T"><table:table-column table:number-columns-repeated="3"/>)"
            R"(<table:table-row table:style-name="R1">)" + cell("CT", "Tepa") + cell("CM", "Orta") + cell("CB", "Past") +
            R"(</table:table-row><table:table-row table:style-name="R2">)" + cell("CT", "Aniq") + cell("CT", "Qator") +
            cell("CT", "Uch") + "</table:table-row><table:table-row>" + cell("CT", "Oddiy") + cell("CT", "Ikki") +
            cell("CT", "Uch") + "</table:table-row></table:table><text:p>Oxiri</text:p>";
        auto read = kavrin_core::document::read(odt_package(styles, body, automatic), DocFormat::Odt);
        out.emplace_back("odt", read ? std::move(*read) : Document{});
    }
    {
        const std::string ruled = R"(\clbrdrt\brdrs\brdrw10\clbrdrl\brdrs\brdrw10\clbrdrb\brdrs\brdrw10)"
                                  R"(\clbrdrr\brdrs\brdrw10)";
        auto row = [&](std::string_view height, std::array<std::string_view, 3> words,
                       std::array<std::string_view, 3> aligns) {
            std::string out = "\\trowd" + std::string(height);
            for (std::size_t i = 0; i < 3; ++i) out += fmt::format("{}{}\\cellx{}", aligns[i], ruled, 3000 * (i + 1));
            out += "\\pard\\intbl ";
            for (std::string_view w : words) out += fmt::format("{}\\cell ", w);
            return out + "\\row\n";
        };
        const std::string text =
            R"({\rtf1\ansi\deff0{\fonttbl{\f0 Times New Roman;}}\paperw12240\paperh15840\margl1440\margr1440)"
            R"(\margt1440\margb1440 \pard\f0\fs24 Boshi\par )" +
            row("\\trrh1400", {"Tepa", "Orta", "Past"}, {"\\clvertalt", "\\clvertalc", "\\clvertalb"}) +
            row("\\trrh-600", {"Aniq", "Qator", "Uch"}, {}) + row("", {"Oddiy", "Ikki", "Uch"}, {}) + "\\pard Oxiri\\par}";
        auto read = rtf::read(Bytes(text.begin(), text.end()));
        out.emplace_back("rtf", read ? std::move(*read) : Document{});
    }
    return out;
}

// Paragraphs edited with tracked changes in Times New Roman 12 pt: each keeps a
// sentence, lost one (w:del) and gained one (w:ins) by two authors. LibreOffice
// shows both, the deletion struck through: 2 pages of 40 paragraphs, where
// leaving the deletions out gives 1.
inline Bytes tracked_changes_package(int paragraphs = 40) {
    std::string body;
    for (int i = 0; i < paragraphs; ++i) {
        body += fmt::format(
            R"(<w:p><w:r><w:t xml:space="preserve">Band {0} keeps these words of the agreement </w:t></w:r>)"
            R"(<w:del w:id="{1}" w:author="Ali" w:date="2024-01-01T00:00:00Z"><w:r><w:delText xml:space="preserve">)"
            R"(olib tashlangan so'zlar of the clause the committee struck out of the draft at its last sitting </w:delText>)"
            R"(</w:r></w:del><w:ins w:id="{2}" w:author="Vali" w:date="2024-01-02T00:00:00Z"><w:r><w:t )"
            R"(xml:space="preserve">qo'shilgan so'zlar instead.</w:t></w:r></w:ins></w:p>)",
            i, 2 * i + 1, 2 * i + 2);
    }
    return docx_package(body, single_spaced_defaults("Times New Roman", 24) + std::string(kNormal));
}

// Three sections in Times New Roman 12 pt: a letter page in portrait, one in
// landscape with half-inch margins, and portrait again (the body's own). Every
// word is its own ("s2p7w3": section, paragraph, word), and each paragraph takes
// two lines in portrait, one in landscape. LibreOffice: 2 portrait pages, 2
// landscape, 1 portrait.
inline Bytes mixed_sections_package() {
    const auto paragraphs = [](int section, int count) {
        std::string out;
        for (int p = 0; p < count; ++p) {
            std::string text;
            for (int w = 0; w < 11; ++w) text += fmt::format("{}s{}p{}w{}", w ? " " : "", section, p, w);
            out += docx_paragraph(text);
        }
        return out;
    };
    const auto closing = [](std::string_view section) {
        return fmt::format("<w:p><w:pPr>{}</w:pPr></w:p>", section);
    };
    const std::string body =
        paragraphs(1, 30) + closing(kLetterSection) + paragraphs(2, 50) +
        closing(R"(<w:sectPr><w:pgSz w:w="15840" w:h="12240" w:orient="landscape"/><w:pgMar w:top="720" )"
                R"(w:right="720" w:bottom="720" w:left="720" w:header="360" w:footer="360" w:gutter="0"/></w:sectPr>)") +
        paragraphs(3, 20);
    return docx_package(body, single_spaced_defaults("Times New Roman", 24) + std::string(kNormal));
}

// Three letter-page sections in Times New Roman 12 pt, each with its own
// footers: the first a four-line footer ("f1a" to "f1d") 36 pt from the edge,
// taller than the 72 pt margin; the second a one-line "f2" and, on its first
// page (w:titlePg), "titul"; the third names no footer, so it keeps the
// second's "f2", and has a header "yuqori" of its own. Each body line is one
// word: "s2p7" is section 2's line 7. Section lines: 60, 60 and 30.
// `tall_title`: the second section's first-page footer is four lines ("t1" to
// "t4"), so it raises that page's body end alone.
inline Bytes section_bands_package(bool tall_title = false) {
    const auto lines = [](int section, int count) {
        std::string out;
        for (int i = 0; i < count; ++i) out += docx_paragraph(fmt::format("s{}p{}", section, i));
        return out;
    };
    constexpr std::string_view page =
        R"(<w:pgSz w:w="12240" w:h="15840"/><w:pgMar w:top="1440" w:right="1440" w:bottom="1440" )"
        R"(w:left="1440" w:header="720" w:footer="720" w:gutter="0"/>)";
    const auto closing = [&](std::string_view references, std::string_view after = {}) {
        return fmt::format("<w:p><w:pPr><w:sectPr>{}{}{}</w:sectPr></w:pPr></w:p>", references, page, after);
    };
    docx_fixture::Spec spec;
    spec.body = lines(1, 60) + closing(R"(<w:footerReference w:type="default" r:id="rId11"/>)") + lines(2, 60) +
                closing(R"(<w:footerReference w:type="default" r:id="rId12"/>)"
                        R"(<w:footerReference w:type="first" r:id="rId13"/>)",
                        "<w:titlePg/>") +
                lines(3, 30) +
                fmt::format(R"(<w:sectPr><w:headerReference w:type="default" r:id="rId14"/>{}</w:sectPr>)", page);
    spec.rels.push_back({"rId1", "styles", "styles.xml"});
    spec.parts["word/styles.xml"] =
        docx_fixture::part_xml("styles", single_spaced_defaults("Times New Roman", 24) + std::string(kNormal));
    const struct {
        const char* id;
        const char* file;
        bool header;
        std::string content;
    } bands[] = {
        {"rId11", "footer1.xml", false,
         docx_paragraph("f1a") + docx_paragraph("f1b") + docx_paragraph("f1c") + docx_paragraph("f1d")},
        {"rId12", "footer2.xml", false, docx_paragraph("f2")},
        {"rId13", "footer3.xml", false,
         tall_title ? docx_paragraph("t1") + docx_paragraph("t2") + docx_paragraph("t3") + docx_paragraph("t4")
                    : docx_paragraph("titul")},
        {"rId14", "header1.xml", true, docx_paragraph("yuqori")},
    };
    std::vector<std::pair<std::string, std::string>> types;
    for (const auto& b : bands) {
        spec.rels.push_back({b.id, b.header ? "header" : "footer", b.file});
        spec.parts[std::string("word/") + b.file] = docx_fixture::part_xml(b.header ? "hdr" : "ftr", b.content);
        types.emplace_back(std::string("word/") + b.file, b.header ? "header" : "footer");
    }
    spec.parts["[Content_Types].xml"] = docx_fixture::office_content_types(types);
    return docx_fixture::package_of(spec);
}

// Two letter-page sections in Times New Roman 12 pt of 100 one-word lines each
// ("s2p7": section 2's line 7), three pages a section. The first names a header
// "toq", an even-page header "juft" and a footer "past"; the second keeps them,
// adds an even-page footer "pastjuft" and a first-page header "titul"
// (w:titlePg). `even_and_odd`: settings.xml switches the even pages' own bands
// on (w:evenAndOddHeaders); without it every page shows the every-page bands.
inline Bytes even_bands_package(bool even_and_odd = true) {
    const auto lines = [](int section, int count) {
        std::string out;
        for (int i = 0; i < count; ++i) out += docx_paragraph(fmt::format("s{}p{}", section, i));
        return out;
    };
    constexpr std::string_view page =
        R"(<w:pgSz w:w="12240" w:h="15840"/><w:pgMar w:top="1440" w:right="1440" w:bottom="1440" )"
        R"(w:left="1440" w:header="720" w:footer="720" w:gutter="0"/>)";
    docx_fixture::Spec spec;
    spec.body = lines(1, 100) +
                fmt::format(R"(<w:p><w:pPr><w:sectPr><w:headerReference w:type="default" r:id="rId11"/>)"
                            R"(<w:headerReference w:type="even" r:id="rId12"/>)"
                            R"(<w:footerReference w:type="default" r:id="rId13"/>{}</w:sectPr></w:pPr></w:p>)",
                            page) +
                lines(2, 100) +
                fmt::format(R"(<w:sectPr><w:headerReference w:type="first" r:id="rId15"/>)"
                            R"(<w:footerReference w:type="even" r:id="rId14"/>{}<w:titlePg/></w:sectPr>)",
                            page);
    spec.rels.push_back({"rId1", "styles", "styles.xml"});
    spec.parts["word/styles.xml"] =
        docx_fixture::part_xml("styles", single_spaced_defaults("Times New Roman", 24) + std::string(kNormal));
    std::vector<std::pair<std::string, std::string>> types;
    if (even_and_odd) {
        spec.rels.push_back({"rId2", "settings", "settings.xml"});
        spec.parts["word/settings.xml"] = docx_fixture::part_xml("settings", "<w:evenAndOddHeaders/>");
        types.emplace_back("word/settings.xml", "settings");
    }
    const struct {
        const char* id;
        const char* file;
        bool header;
        const char* text;
    } bands[] = {
        {"rId11", "header1.xml", true, "toq"},
        {"rId12", "header2.xml", true, "juft"},
        {"rId13", "footer1.xml", false, "past"},
        {"rId14", "footer2.xml", false, "pastjuft"},
        {"rId15", "header3.xml", true, "titul"},
    };
    for (const auto& b : bands) {
        spec.rels.push_back({b.id, b.header ? "header" : "footer", b.file});
        spec.parts[std::string("word/") + b.file] = docx_fixture::part_xml(b.header ? "hdr" : "ftr", docx_paragraph(b.text));
        types.emplace_back(std::string("word/") + b.file, b.header ? "header" : "footer");
    }
    spec.parts["[Content_Types].xml"] = docx_fixture::office_content_types(types);
    return docx_fixture::package_of(spec);
}

// Three letter-page sections in Times New Roman 12 pt of one-word lines
// ("s2p7"): 30, 100 and 60 lines, with headers "bir", "ikki" and "uch". The
// second starts no page (w:type continuous); the third starts one, or with
// `last_continuous` none either. LibreOffice shows the bands of the section that
// started the page: "bir" on the first three pages, then "uch" (or "bir" on all).
inline Bytes continuous_sections_package(bool last_continuous) {
    const auto lines = [](int section, int count) {
        std::string out;
        for (int i = 0; i < count; ++i) out += docx_paragraph(fmt::format("s{}p{}", section, i));
        return out;
    };
    constexpr std::string_view page =
        R"(<w:pgSz w:w="12240" w:h="15840"/><w:pgMar w:top="1440" w:right="1440" w:bottom="1440" )"
        R"(w:left="1440" w:header="720" w:footer="720" w:gutter="0"/>)";
    constexpr std::string_view continuous = R"(<w:type w:val="continuous"/>)";
    docx_fixture::Spec spec;
    spec.body = lines(1, 30) +
                fmt::format(R"(<w:p><w:pPr><w:sectPr><w:headerReference w:type="default" r:id="rId11"/>{})"
                            R"(</w:sectPr></w:pPr></w:p>)",
                            page) +
                lines(2, 100) +
                fmt::format(R"(<w:p><w:pPr><w:sectPr><w:headerReference w:type="default" r:id="rId12"/>{}{})"
                            R"(</w:sectPr></w:pPr></w:p>)",
                            continuous, page) +
                lines(3, 60) +
                fmt::format(R"(<w:sectPr><w:headerReference w:type="default" r:id="rId13"/>{}{}</w:sectPr>)",
                            last_continuous ? continuous : std::string_view(), page);
    spec.rels.push_back({"rId1", "styles", "styles.xml"});
    spec.parts["word/styles.xml"] =
        docx_fixture::part_xml("styles", single_spaced_defaults("Times New Roman", 24) + std::string(kNormal));
    std::vector<std::pair<std::string, std::string>> types;
    const std::pair<const char*, const char*> headers[] = {{"rId11", "bir"}, {"rId12", "ikki"}, {"rId13", "uch"}};
    int n = 0;
    for (const auto& [id, text] : headers) {
        const std::string file = fmt::format("header{}.xml", ++n);
        spec.rels.push_back({id, "header", file});
        spec.parts["word/" + file] = docx_fixture::part_xml("hdr", docx_paragraph(text));
        types.emplace_back("word/" + file, "header");
    }
    spec.parts["[Content_Types].xml"] = docx_fixture::office_content_types(types);
    return docx_fixture::package_of(spec);
}

// Three letter-page sections in Times New Roman 12 pt of 60 one-word lines each
// ("s2p7": section 2's line 7), two pages a section; the first section's footer
// "bet <page> / <pages>" (fields), kept by the others. The second section counts
// its pages from 1 in lower roman; the third names no numbering, so it goes on
// from the second's count in decimal. `last`: the third section's own
// w:pgNumType instead. LibreOffice: "bet 1 / 6", "bet 2 / 6", "bet i / vi",
// "bet ii / vi", "bet 3 / 6", "bet 4 / 6".
inline Bytes restarting_numbers_package(std::string_view last = {}) {
    const auto lines = [](int section, int count) {
        std::string out;
        for (int i = 0; i < count; ++i) out += docx_paragraph(fmt::format("s{}p{}", section, i));
        return out;
    };
    constexpr std::string_view page =
        R"(<w:pgSz w:w="12240" w:h="15840"/><w:pgMar w:top="1440" w:right="1440" w:bottom="1440" )"
        R"(w:left="1440" w:header="720" w:footer="720" w:gutter="0"/>)";
    const auto field = [](std::string_view instruction) {
        return fmt::format(R"(<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText xml:space="preserve">)"
                           R"( {} </w:instrText></w:r><w:r><w:fldChar w:fldCharType="separate"/></w:r>)"
                           R"(<w:r><w:t>1</w:t></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r>)",
                           instruction);
    };
    docx_fixture::Spec spec;
    spec.body = lines(1, 60) +
                fmt::format(R"(<w:p><w:pPr><w:sectPr><w:footerReference w:type="default" r:id="rId11"/>{})"
                            R"(</w:sectPr></w:pPr></w:p>)",
                            page) +
                lines(2, 60) +
                fmt::format(R"(<w:p><w:pPr><w:sectPr>{}<w:pgNumType w:fmt="lowerRoman" w:start="1"/>)"
                            R"(</w:sectPr></w:pPr></w:p>)",
                            page) +
                lines(3, 60) + fmt::format("<w:sectPr>{}{}</w:sectPr>", page, last);
    spec.rels.push_back({"rId1", "styles", "styles.xml"});
    spec.parts["word/styles.xml"] =
        docx_fixture::part_xml("styles", single_spaced_defaults("Times New Roman", 24) + std::string(kNormal));
    spec.rels.push_back({"rId11", "footer", "footer1.xml"});
    spec.parts["word/footer1.xml"] = docx_fixture::part_xml(
        "ftr", R"(<w:p><w:r><w:t xml:space="preserve">bet </w:t></w:r>)" + field("PAGE") +
                   R"(<w:r><w:t xml:space="preserve"> / </w:t></w:r>)" + field("NUMPAGES") + "</w:p>");
    spec.parts["[Content_Types].xml"] = docx_fixture::office_content_types({{"word/footer1.xml", "footer"}});
    return docx_fixture::package_of(spec);
}

// A table a share of the text wide (w:tblW of type pct), its cells asking
// shares too, on a grid of 1000, 3000 and 1000 twips; 20 ruled rows whose
// middle cell holds a long sentence, Times New Roman 12 pt on a letter page.
// LibreOffice scales the grid to the share: at the full width the middle and
// last columns' text at 165.7 and 446.5 pt, the middle cell's sentence on two
// lines, one page (equal columns give two).
inline Bytes share_table_package(int table_share = 5000) {
    std::string table = fmt::format(
        R"(<w:tbl><w:tblPr><w:tblW w:w="{}" w:type="pct"/><w:tblBorders><w:top w:val="single" w:sz="4"/>)"
        R"(<w:left w:val="single" w:sz="4"/><w:bottom w:val="single" w:sz="4"/><w:right w:val="single" w:sz="4"/>)"
        R"(<w:insideH w:val="single" w:sz="4"/><w:insideV w:val="single" w:sz="4"/></w:tblBorders></w:tblPr>)"
        R"(<w:tblGrid><w:gridCol w:w="1000"/><w:gridCol w:w="3000"/><w:gridCol w:w="1000"/></w:tblGrid>)",
        table_share);
    const auto cell = [](int share, const std::string& text) {
        return fmt::format(R"(<w:tc><w:tcPr><w:tcW w:w="{}" w:type="pct"/></w:tcPr>{}</w:tc>)", share,
                           docx_paragraph(text));
    };
    for (int r = 0; r < 20; ++r)
        table += "<w:tr>" + cell(1000, fmt::format("R{}", r)) +
                 cell(3000, fmt::format("Fuqarolarning huquqlari va erkinliklari qonun bilan kafolatlanadi {} "
                                        "hamda himoya qilinadi",
                                        r)) +
                 cell(1000, fmt::format("Oxiri{}", r)) + "</w:tr>";
    table += "</w:tbl>";
    return docx_package(docx_paragraph("Before") + table + docx_paragraph("After"),
                        single_spaced_defaults("Times New Roman", 24) + std::string(kNormal));
}

// A ruled table of three rows whose first cell holds 30 one-line paragraphs,
// Times New Roman 12 pt on a letter page: LibreOffice breaks the second row
// over the page's end (its line 16 starts page 2), 2 pages; moved whole, each
// row takes a page. `keep_whole` asks w:cantSplit of the rows.
inline Bytes tall_rows_package(bool keep_whole = false) {
    std::string rows;
    for (int r = 0; r < 3; ++r) {
        std::string lines;
        for (int i = 0; i < 30; ++i) lines += docx_paragraph(fmt::format("r{}satr{}", r, i));
        rows += fmt::format(R"(<w:tr>{}<w:tc><w:tcPr><w:tcW w:w="4500" w:type="dxa"/></w:tcPr>{}</w:tc>)"
                            R"(<w:tc><w:tcPr><w:tcW w:w="4500" w:type="dxa"/></w:tcPr>{}</w:tc></w:tr>)",
                            keep_whole ? "<w:trPr><w:cantSplit/></w:trPr>" : "", lines,
                            docx_paragraph(fmt::format("yonida{}", r)));
    }
    const std::string table =
        R"(<w:tbl><w:tblPr><w:tblW w:w="9000" w:type="dxa"/><w:tblBorders><w:top w:val="single" w:sz="4"/>)"
        R"(<w:left w:val="single" w:sz="4"/><w:bottom w:val="single" w:sz="4"/><w:right w:val="single" w:sz="4"/>)"
        R"(<w:insideH w:val="single" w:sz="4"/><w:insideV w:val="single" w:sz="4"/></w:tblBorders></w:tblPr>)"
        R"(<w:tblGrid><w:gridCol w:w="4500"/><w:gridCol w:w="4500"/></w:tblGrid>)" + rows + "</w:tbl>";
    return docx_package(docx_paragraph("oldin") + table + docx_paragraph("keyin"),
                        single_spaced_defaults("Times New Roman", 24) + std::string(kNormal));
}

// Liberation Serif 12 pt (Noto Naskh Arabic 16 pt for Arabic), single lines;
// paragraph styles bold (Qalin), italic (Egri) and bold by a parent (Bola,
// 14 pt); heading 1 naming no weight (16 pt), heading 2 bold (14 pt); a bold
// character style (Kuchli).
inline std::string weight_styles() {
    const auto style = [](std::string_view id, std::string_view name, std::string_view based, std::string_view rpr,
                          std::string_view type = "paragraph") {
        return fmt::format(R"(<w:style w:type="{}" w:styleId="{}"><w:name w:val="{}"/>{}<w:rPr>{}</w:rPr></w:style>)",
                           type, id, name, based.empty() ? std::string() : fmt::format(R"(<w:basedOn w:val="{}"/>)", based),
                           rpr);
    };
    return R"(<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Liberation Serif" w:hAnsi="Liberation Serif" )"
           R"(w:cs="Noto Naskh Arabic"/><w:sz w:val="24"/><w:szCs w:val="32"/></w:rPr></w:rPrDefault><w:pPrDefault>)"
           R"(<w:pPr><w:spacing w:after="0" w:line="240" w:lineRule="auto"/></w:pPr></w:pPrDefault></w:docDefaults>)" +
           std::string(kNormal) + style("Qalin", "Qalin Own", "Normal", "<w:b/>") +
           style("Egri", "Egri Own", "Normal", "<w:i/>") + style("Bola", "Bola Own", "Qalin", R"(<w:sz w:val="28"/>)") +
           style("Heading1", "heading 1", "Normal", R"(<w:sz w:val="32"/>)") +
           style("Heading2", "heading 2", "Normal", R"(<w:b/><w:sz w:val="28"/>)") +
           style("Kuchli", "Kuchli Own", "", "<w:b/>", "character");
}

// A line of each of those styles, one of the bold paragraph style whose run
// turns bold off, and Arabic words in the bold paragraph style. LibreOffice:
// Latin letters bold or italic as their styles say (the heading 1 regular,
// the run turned off regular), the Arabic ones regular.
inline Bytes style_weight_package() {
    const std::string body =
        docx_paragraph("Qalin qator", R"(<w:pStyle w:val="Qalin"/>)") +
        docx_paragraph("Egri qator", R"(<w:pStyle w:val="Egri"/>)") +
        docx_paragraph("Bola qator", R"(<w:pStyle w:val="Bola"/>)") +
        docx_paragraph("Yogon qator", R"(<w:pStyle w:val="Qalin"/>)", R"(<w:b w:val="0"/>)") +
        docx_paragraph("Sarlavha birinchi", R"(<w:pStyle w:val="Heading1"/>)") +
        docx_paragraph("Sarlavha ikkinchi", R"(<w:pStyle w:val="Heading2"/>)") +
        docx_paragraph("Kuchli so'z", {}, R"(<w:rStyle w:val="Kuchli"/>)") +
        docx_paragraph("Arabcha \u0643\u062A\u0627\u0628 \u062C\u062F\u064A\u062F", R"(<w:pStyle w:val="Qalin"/>)") +
        docx_paragraph("Oxiri");
    return docx_package(body, weight_styles());
}

// Six long paragraphs of `sentences` each set by one of those styles (`ppr`,
// `rpr`), whose weight changes how many pages they take.
inline Bytes long_weighted_package(std::string_view ppr, std::string_view rpr, int sentences) {
    std::string body;
    for (int i = 0; i < 6; ++i) body += docx_paragraph(many_sentences(sentences), ppr, rpr);
    return docx_package(body, weight_styles());
}

// Text as RTF writes it: letters past ASCII as \uN? escapes.
inline std::string rtf_escaped(std::string_view text) {
    std::string out;
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = kavrin_core::utf8::next(text, pos);
        if (c < 0x80) out += static_cast<char>(c);
        else out += fmt::format("\\u{}?", static_cast<int>(c));
    }
    return out;
}

// The paragraphs of soft_hyphen_words_package in an RTF, each soft hyphen
// written as an optional hyphen \-, in Times New Roman 12 pt on Letter pages
// with 1 in margins.
inline Bytes soft_hyphen_words_rtf(int paragraphs) {
    std::string rtf = R"({\rtf1\ansi\deff0{\fonttbl{\f0\froman Times New Roman;}}\paperw12240\paperh15840)"
                      R"(\margl1440\margr1440\margt1440\margb1440 )";
    for (const std::string& text : soft_hyphen_paragraphs(paragraphs)) {
        rtf += "\\pard\\f0\\fs24 ";
        for (std::size_t pos = 0; pos < text.size();) {
            const char32_t c = kavrin_core::utf8::next(text, pos);
            rtf += c == 0x00AD ? std::string("\\-") : rtf_escaped(kavrin_core::utf8::encode(c));
        }
        rtf += "\\par\n";
    }
    rtf += "}";
    return Bytes(rtf.begin(), rtf.end());
}

// Fourteen wrapping Arabic headings (heading 1, 16 pt, \b without \ab: their
// Arabic letters regular), each over an Arabic paragraph, in Noto Naskh Arabic
// 15 pt (Latin Liberation Serif 12 pt), single lines, no space around.
// LibreOffice: each heading on two lines, 4 pages.
inline Bytes rtf_arabic_headings_package() {
    std::string heading, body;
    // 26 words: two full lines in the regular face, three in the bold one.
    for (int i = 0; i < 6; ++i) heading += "المادة الأولى من الدستور ";
    heading += "المادة الأولى";
    for (int i = 0; i < 9; ++i) body += i ? " يولد جميع الناس أحرارا متساوين" : "يولد جميع الناس أحرارا متساوين";
    std::string content;
    for (int n = 0; n < 14; ++n)
        content += fmt::format(R"({{\pard\plain \s1\rtlpar\sa0\sl240\slmult1 \rtlch\fcs1 \af1\afs32 \ltrch\fcs0 \b\f0\fs32 )"
                               R"({}\par}}{{\pard\plain \rtlpar\sa0\sl240\slmult1 \rtlch\fcs1 \af1\afs30 \ltrch\fcs0 )"
                               R"(\f0\fs24 {}\par}})",
                               rtf_escaped(heading), rtf_escaped(body));
    const std::string rtf =
        R"({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\froman Liberation Serif;}{\f1\fnil Noto Naskh Arabic;}})"
        R"({\stylesheet{\ql \rtlch\fcs1 \af1\afs30 \ltrch\fcs0 \f0\fs24 \snext0 Normal;})"
        R"({\s1\ql \rtlch\fcs1 \af1\afs32 \ltrch\fcs0 \b\f0\fs32 \sbasedon0 \snext0 heading 1;}})"
        R"(\paperw12240\paperh15840\margl1440\margr1440\margt1440\margb1440 )" +
        content + "}";
    return Bytes(rtf.begin(), rtf.end());
}

// A table style (Jadval) of DejaVu Sans bold 16 pt, its first row italic 20 pt,
// under Liberation Serif 12 pt defaults and a Normal style of `normal_rpr`.
inline std::string table_style_styles(std::string_view normal_rpr) {
    return single_spaced_defaults("Liberation Serif", 24) +
           fmt::format(R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/>)"
                       R"(<w:rPr>{}</w:rPr></w:style>)",
                       normal_rpr) +
           R"(<w:style w:type="table" w:styleId="Jadval"><w:name w:val="Jadval Own"/><w:rPr><w:rFonts )"
           R"(w:ascii="DejaVu Sans" w:hAnsi="DejaVu Sans"/><w:b/><w:sz w:val="32"/></w:rPr><w:tblPr><w:tblCellMar>)"
           R"(<w:left w:w="108" w:type="dxa"/><w:right w:w="108" w:type="dxa"/></w:tblCellMar></w:tblPr>)"
           R"(<w:tblStylePr w:type="firstRow"><w:rPr><w:i/><w:sz w:val="40"/></w:rPr></w:tblStylePr></w:style>)"
           R"(<w:style w:type="paragraph" w:styleId="Kichik"><w:name w:val="Kichik Own"/><w:basedOn w:val="Normal"/>)"
           R"(<w:rPr><w:sz w:val="20"/></w:rPr></w:style>)";
}

// A table of that style of `rows` rows of two cells, its look setting the first row apart or not.
inline std::string table_style_table(bool first_row, const std::vector<std::array<std::string, 2>>& rows) {
    std::string table = fmt::format(
        R"(<w:tbl><w:tblPr><w:tblStyle w:val="Jadval"/><w:tblW w:w="6000" w:type="dxa"/><w:tblLook w:val="{}" )"
        R"(w:firstRow="{}" w:lastRow="0" w:firstColumn="0" w:lastColumn="0" w:noHBand="1" w:noVBand="1"/></w:tblPr>)"
        R"(<w:tblGrid><w:gridCol w:w="3000"/><w:gridCol w:w="3000"/></w:tblGrid>)",
        first_row ? "0420" : "0600", first_row ? 1 : 0);
    for (const auto& row : rows) {
        table += "<w:tr>";
        for (const std::string& cell : row)
            table += R"(<w:tc><w:tcPr><w:tcW w:w="3000" w:type="dxa"/></w:tcPr>)" + cell + "</w:tc>";
        table += "</w:tr>";
    }
    return table + "</w:tbl>";
}

// The table twice, its first row apart and not: a row of headings, a row of a
// plain cell and one of its own 12 pt, a row of a paragraph style's 10 pt
// beside a plain cell. LibreOffice, whatever Normal gives: the table style's
// bold 16 pt in the plain cells (its face only where Normal names none), the
// first row 20 pt bold italic where set apart, the run's 12 pt, Kichik's 10 pt.
inline Bytes table_style_package(std::string_view normal_rpr) {
    const std::vector<std::array<std::string, 2>> rows = {
        {docx_paragraph("Bosh1"), docx_paragraph("Bosh2")},
        {docx_paragraph("Katak1"), docx_paragraph("Katak2", {}, R"(<w:sz w:val="24"/>)")},
        {docx_paragraph("Kichik1", R"(<w:pStyle w:val="Kichik"/>)"), docx_paragraph("Katak3")},
    };
    return docx_package(docx_paragraph("Oldin") + table_style_table(true, rows) + docx_paragraph("Orasida") +
                            table_style_table(false, rows) + docx_paragraph("Keyin"),
                        table_style_styles(normal_rpr));
}

// Ninety one-line rows of that style (its first row apart), under a Normal of
// 11 pt. LibreOffice: the table style's 16 pt, 3 pages.
inline Bytes table_style_rows_package() {
    std::vector<std::array<std::string, 2>> rows;
    for (int r = 0; r < 90; ++r)
        rows.push_back({docx_paragraph(fmt::format("Satr {}", r)), docx_paragraph(fmt::format("Qiymat {}", r))});
    return docx_package(docx_paragraph("Oldin") + table_style_table(true, rows) + docx_paragraph("Keyin"),
                        table_style_styles(R"(<w:sz w:val="22"/>)"));
}

// A table as LibreOffice writes a DOCX's in RTF: \trleft-108, the cells' room
// as \clpadt (their left) and \clpadr, columns of 150 pt; the first row's
// first cell empty. LibreOffice: "Ikkinchi" 150 pt right of the margin.
inline Bytes office_made_rtf_table() {
    const std::string cells = R"(\clpadft3\clpadt108\clpadfr3\clpadr108\cellx2892\clpadft3\clpadt108\clpadfr3)"
                              R"(\clpadr108\cellx5892)";
    const std::string rtf =
        R"({\rtf1\ansi\deff0{\fonttbl{\f0\froman Liberation Serif;}}\paperw12240\paperh15840\margl1440\margr1440)"
        R"(\margt1440\margb1440 {\pard\plain\sl240\slmult1\f0\fs24 Oldin\par})"
        R"(\trowd\trql\trleft-108\ltrrow\trpaddft3\trpaddt0\trpaddfl3\trpaddl0\trpaddfb3\trpaddb0\trpaddfr3\trpaddr0)" +
        cells + R"(\pard\plain\intbl\sl240\slmult1\f0\fs24 \cell\pard\plain\intbl\sl240\slmult1\f0\fs24 Ikkinchi\cell\row)" +
        R"(\trowd\trql\trleft-108\ltrrow)" + cells +
        R"(\pard\plain\intbl\sl240\slmult1\f0\fs24 Birinchi\cell\pard\plain\intbl\sl240\slmult1\f0\fs24 Yonida\cell\row)" +
        R"({\pard\plain\sl240\slmult1\f0\fs24 Keyin\par}})";
    return Bytes(rtf.begin(), rtf.end());
}

// Times New Roman 12 pt lines: one single, two of 1.15 lines, two single.
// LibreOffice puts the extra height of the 1.15 lines below their text: their
// tops 13.8, 29.7, 45.5 and 59.3 pt below the first line's.
inline Bytes spacing_change_package() {
    const std::string wider = R"(<w:spacing w:line="276" w:lineRule="auto"/>)";
    return docx_package(docx_paragraph("Birinchi") + docx_paragraph("Ikkinchi", wider) +
                            docx_paragraph("Uchinchi", wider) + docx_paragraph("Tortinchi") + docx_paragraph("Beshinchi"),
                        single_spaced_defaults("Times New Roman", 24) + std::string(kNormal));
}

// Bullet items of a numbering whose two levels give their own indents and
// marks: level 0 "●" at 18 pt, its text at 36 pt; level 1 "o" in Courier New at
// 54 pt, its text at 72 pt; then a level-0 item whose own w:ind moves its text
// to 108 pt (the level's hanging kept). `items` rounds of the three, each of
// sentences that wrap, in Times New Roman 12 pt.
inline Bytes list_levels_package(int items = 1) {
    const auto level = [](int n, std::string_view mark, std::string_view font, int left) {
        return fmt::format(
            R"(<w:lvl w:ilvl="{}"><w:start w:val="1"/><w:numFmt w:val="bullet"/><w:lvlText w:val="{}"/>)"
            R"(<w:lvlJc w:val="left"/><w:pPr><w:ind w:left="{}" w:hanging="360"/></w:pPr>)"
            R"(<w:rPr><w:rFonts w:ascii="{}" w:hAnsi="{}" w:hint="default"/></w:rPr></w:lvl>)",
            n, mark, left, font, font);
    };
    const std::string numbering = docx_fixture::part_xml(
        "numbering", R"(<w:abstractNum w:abstractNumId="3"><w:multiLevelType w:val="hybridMultilevel"/>)" +
                         level(0, "\u25CF", "DejaVu Sans", 720) + level(1, "o", "Courier New", 1440) +
                         R"(</w:abstractNum><w:num w:numId="1"><w:abstractNumId w:val="3"/></w:num>)");
    const auto item = [](int lvl, std::string_view text, std::string_view ind = "") {
        return docx_paragraph(text, fmt::format(R"(<w:numPr><w:ilvl w:val="{}"/><w:numId w:val="1"/></w:numPr>{})",
                                                lvl, ind));
    };
    std::string body = docx_paragraph("Before the list");
    for (int i = 0; i < items; ++i) {
        body += item(0, many_sentences(6)) + item(1, many_sentences(5)) +
                item(0, many_sentences(4), R"(<w:ind w:left="2160"/>)");
    }
    body += docx_paragraph("After the list");
    docx_fixture::Spec spec;
    spec.body = body + std::string(kLetterSection);
    spec.parts["[Content_Types].xml"] =
        R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
        R"(<Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" )"
        R"(ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
        R"(<Override PartName="/word/numbering.xml" )"
        R"(ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml"/></Types>)";
    spec.rels.push_back({"rId1", "styles", "styles.xml"});
    spec.rels.push_back({"rId2", "numbering", "numbering.xml"});
    spec.parts["word/styles.xml"] =
        docx_fixture::part_xml("styles", single_spaced_defaults("Times New Roman", 24) + std::string(kNormal));
    spec.parts["word/numbering.xml"] = numbering;
    return docx_fixture::package_of(spec);
}

// One-item lists in Times New Roman 12 pt whose levels (at 36 pt, hanging
// 18 pt) draw their labels their own way: "1." in bold 14 pt Courier New; "1."
// and a space; "1." and nothing, before words that wrap; "10.10.10.", wider
// than its room, then a tab to the next default stop; "1." at no indent, the
// same; a Symbol font's bullet. `tab_interval` (twips) comes in the settings
// when given. LibreOffice (no settings): the texts at 108, 102, 99.1, 142.9,
// 107.4 and 108 pt; the first label in Liberation Mono Bold 14, the bullet in
// OpenSymbol.
inline Bytes list_marks_package(std::optional<int> tab_interval = std::nullopt) {
    const auto level = [](std::string_view format, std::string_view text, std::string_view more, int left,
                          int hanging, std::string_view rpr) {
        return fmt::format(
            R"(<w:lvl w:ilvl="0"><w:start w:val="{}"/><w:numFmt w:val="{}"/>{}<w:lvlText w:val="{}"/>)"
            R"(<w:lvlJc w:val="left"/><w:pPr><w:ind w:left="{}" w:hanging="{}"/></w:pPr><w:rPr>{}</w:rPr></w:lvl>)",
            text.starts_with("10.") ? 10 : 1, format, more, text, left, hanging, rpr);
    };
    const std::vector<std::string> levels = {
        level("decimal", "%1.", "", 720, 360,
              R"(<w:rFonts w:ascii="Courier New" w:hAnsi="Courier New"/><w:b/><w:sz w:val="28"/>)"),
        level("decimal", "%1.", R"(<w:suff w:val="space"/>)", 720, 360, ""),
        level("decimal", "%1.", R"(<w:suff w:val="nothing"/>)", 720, 360, ""),
        level("decimal", "10.10.%1.", "", 720, 360, ""),
        level("decimal", "%1.", "", 0, 0, ""),
        level("bullet", "\uF0B7", "", 720, 360, R"(<w:rFonts w:ascii="Symbol" w:hAnsi="Symbol" w:hint="default"/>)"),
    };
    std::string numbering;
    for (std::size_t i = 0; i < levels.size(); ++i)
        numbering += fmt::format(R"(<w:abstractNum w:abstractNumId="{}">{}</w:abstractNum>)", i, levels[i]);
    for (std::size_t i = 0; i < levels.size(); ++i)
        numbering += fmt::format(R"(<w:num w:numId="{}"><w:abstractNumId w:val="{}"/></w:num>)", i + 1, i);
    const std::vector<std::string> texts = {"Alpha bold mark", "Bravo space suffix",
                                            "Charlie nothing suffix " + many_sentences(1), "Delta wide mark",
                                            "Golf no indent", "Foxtrot symbol bullet"};
    std::string body = docx_paragraph("Before");
    // Each list apart, between plain paragraphs.
    for (std::size_t i = 0; i < texts.size(); ++i)
        body += docx_paragraph(texts[i], fmt::format(R"(<w:numPr><w:ilvl w:val="0"/><w:numId w:val="{}"/></w:numPr>)", i + 1)) +
                docx_paragraph(fmt::format("After{}", i));
    docx_fixture::Spec spec;
    spec.body = body + std::string(kLetterSection);
    spec.parts["[Content_Types].xml"] =
        R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
        R"(<Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" )"
        R"(ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
        R"(<Override PartName="/word/numbering.xml" )"
        R"(ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml"/>)"
        R"(<Override PartName="/word/settings.xml" )"
        R"(ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml"/></Types>)";
    spec.rels.push_back({"rId1", "styles", "styles.xml"});
    spec.rels.push_back({"rId2", "numbering", "numbering.xml"});
    spec.parts["word/styles.xml"] =
        docx_fixture::part_xml("styles", single_spaced_defaults("Times New Roman", 24) + std::string(kNormal));
    spec.parts["word/numbering.xml"] = docx_fixture::part_xml("numbering", numbering);
    if (tab_interval) {
        spec.rels.push_back({"rId3", "settings", "settings.xml"});
        spec.parts["word/settings.xml"] =
            docx_fixture::part_xml("settings", fmt::format(R"(<w:defaultTabStop w:val="{}"/>)", *tab_interval));
    }
    return docx_fixture::package_of(spec);
}

// The ODT of list_marks_package's lists: levels in label-alignment mode, each a
// list of its own between plain paragraphs in Times 12: "1." in its character
// style's bold 14 pt Courier New, followed by a tab to 0.5 in; by a space; by
// nothing, before text that wraps; a wide "10.10.1." label; "1." at no indent;
// an OpenSymbol bullet. LibreOffice counts the stops past a wide label from the
// indent, 2 cm apart (no distance named): "Delta" at 92.8 pt, "Golf" at 56.8 pt.
inline Bytes odt_list_marks_package() {
    const auto level = [](std::string_view kind, std::string_view label, std::string_view followed, int left,
                          int hanging, std::string_view text) {
        return fmt::format(
            R"(<text:list-level-style-{} text:level="1" {}><style:list-level-properties )"
            R"(text:list-level-position-and-space-mode="label-alignment"><style:list-level-label-alignment )"
            R"(text:label-followed-by="{}" text:list-tab-stop-position="{}pt" fo:text-indent="-{}pt" )"
            R"(fo:margin-left="{}pt"/></style:list-level-properties>{}</text:list-level-style-{}>)",
            kind, label, followed, left, hanging, left, text.empty() ? std::string() : fmt::format("<style:text-properties {}/>", text),
            kind);
    };
    const std::string number = R"(style:num-suffix="." style:num-format="1")";
    const std::vector<std::string> levels = {
        level("number", number + R"( text:style-name="Mark")", "listtab", 36, 18, ""),
        level("number", number, "space", 36, 18, ""),
        level("number", number, "nothing", 36, 18, ""),
        level("number", R"(style:num-prefix="10.10." style:num-suffix="." style:num-format="1")", "listtab", 36, 18, ""),
        level("number", number, "listtab", 0, 0, ""),
        level("bullet", "text:bullet-char=\"\u2022\"", "listtab", 36, 18, R"(fo:font-family="OpenSymbol")"),
    };
    std::string lists;
    for (std::size_t i = 0; i < levels.size(); ++i)
        lists += fmt::format(R"(<text:list-style style:name="L{}">{}</text:list-style>)", i + 1, levels[i]);
    const std::vector<std::string> texts = {"Alpha bold mark", "Bravo space suffix",
                                            "Charlie nothing suffix " + many_sentences(1), "Delta wide mark",
                                            "Golf no indent", "Foxtrot symbol bullet"};
    std::string body = "<text:p>Before</text:p>";
    for (std::size_t i = 0; i < texts.size(); ++i)
        body += fmt::format(R"(<text:list text:style-name="L{}"><text:list-item><text:p>{}</text:p></text:list-item>)"
                            R"(</text:list><text:p>After{}</text:p>)",
                            i + 1, texts[i], i);
    const std::string styles =
        R"(<style:default-style style:family="paragraph"><style:paragraph-properties fo:margin-top="0pt" )"
        R"(fo:margin-bottom="0pt" fo:line-height="100%"/><style:text-properties fo:font-family="'Times New Roman'" )"
        R"(fo:font-size="12pt"/></style:default-style><style:style style:name="Mark" style:family="text">)"
        R"(<style:text-properties fo:font-family="'Courier New'" fo:font-weight="bold" fo:font-size="14pt"/></style:style>)";
    return odt_package(styles, body, lists);
}

// ODT lists whose levels place their labels the older way (space before the
// label, its least width, its least distance to the text; no position mode),
// each a list of its own between plain paragraphs in Times 12: "1." 18 pt in,
// 18 pt wide, before text that wraps; a "10.10.1." label wider than its 18 pt,
// 6 pt from its text; an OpenSymbol bullet at the margin, 18 pt wide; "1."
// 18 pt in, 27 pt wide, in a paragraph style 36 pt in, before text that wraps.
inline Bytes odt_older_list_levels_package() {
    const auto level = [](std::string_view kind, std::string_view label, int before, int width, int distance,
                          std::string_view text) {
        return fmt::format(
            R"(<text:list-level-style-{} text:level="1" {}><style:list-level-properties text:space-before="{}pt" )"
            R"(text:min-label-width="{}pt"{}/>{}</text:list-level-style-{}>)",
            kind, label, before, width, distance ? fmt::format(R"( text:min-label-distance="{}pt")", distance) : "",
            text.empty() ? std::string() : fmt::format("<style:text-properties {}/>", text), kind);
    };
    const std::string number = R"(style:num-suffix="." style:num-format="1")";
    const std::vector<std::string> levels = {
        level("number", number, 18, 18, 0, ""),
        level("number", R"(style:num-prefix="10.10." style:num-suffix="." style:num-format="1")", 18, 18, 6, ""),
        level("bullet", "text:bullet-char=\"\u2022\"", 0, 18, 0, R"(fo:font-family="OpenSymbol")"),
        level("number", number, 18, 27, 0, ""),
    };
    std::string lists = R"(<style:style style:name="P1" style:family="paragraph"><style:paragraph-properties )"
                        R"(fo:margin-left="36pt" fo:text-indent="0pt"/></style:style>)";
    for (std::size_t i = 0; i < levels.size(); ++i)
        lists += fmt::format(R"(<text:list-style style:name="L{}">{}</text:list-style>)", i + 1, levels[i]);
    const std::vector<std::string> texts = {"Alpha wraps its lines " + many_sentences(1), "Bravo wide mark",
                                            "Charlie symbol bullet", "Delta indented style " + many_sentences(1)};
    std::string body = "<text:p>Before</text:p>";
    for (std::size_t i = 0; i < texts.size(); ++i)
        body += fmt::format(R"(<text:list text:style-name="L{}"><text:list-item><text:p{}>{}</text:p></text:list-item>)"
                            R"(</text:list><text:p>After{}</text:p>)",
                            i + 1, i == 3 ? R"( text:style-name="P1")" : "", texts[i], i);
    const std::string styles =
        R"(<style:default-style style:family="paragraph"><style:paragraph-properties fo:margin-top="0pt" )"
        R"(fo:margin-bottom="0pt" fo:line-height="100%"/><style:text-properties fo:font-family="'Times New Roman'" )"
        R"(fo:font-size="12pt"/></style:default-style>)";
    return odt_package(styles, body, lists);
}

// ODT lists whose levels align their labels in their room (fo:text-align), the
// items numbered 9 and 10, between plain paragraphs in Times 12: the older
// mode's labels 18 pt in, right-aligned in 36 pt ("9." at 117.1), centred in
// 36 pt, right-aligned in 18 pt with 6 pt to the text (LibreOffice keeps the
// distance inside the room: "9." ends at 102.1, "10." stands at the room's
// start and its text 6 pt after it); label alignment's at 36 pt of a 72 pt
// indent, right-aligned (ending there) and centred on it before a tab, and
// right-aligned with the space after it; a plain paragraph after each list.
inline Bytes odt_aligned_labels_package() {
    const auto older = [](std::string_view align, int width, int distance) {
        return fmt::format(R"(<style:list-level-properties text:space-before="18pt" text:min-label-width="{}pt"{} )"
                           R"(fo:text-align="{}"/>)",
                           width, distance ? fmt::format(R"( text:min-label-distance="{}pt")", distance) : "", align);
    };
    const auto aligned = [](std::string_view align, std::string_view followed) {
        return fmt::format(R"(<style:list-level-properties text:list-level-position-and-space-mode="label-alignment" )"
                           R"(fo:text-align="{}"><style:list-level-label-alignment text:label-followed-by="{}" )"
                           R"(fo:text-indent="-36pt" fo:margin-left="72pt"/></style:list-level-properties>)",
                           align, followed);
    };
    const std::vector<std::string> levels = {older("end", 36, 0),      older("center", 36, 0),
                                             older("end", 18, 6),      aligned("end", "listtab"),
                                             aligned("center", "listtab"), aligned("end", "space")};
    const std::vector<std::string_view> names = {"Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot"};
    std::string lists, body = "<text:p>Before</text:p>";
    for (std::size_t i = 0; i < levels.size(); ++i) {
        lists += fmt::format(R"(<text:list-style style:name="L{}"><text:list-level-style-number text:level="1" )"
                             R"(style:num-suffix="." style:num-format="1" text:start-value="9">{})"
                             R"(</text:list-level-style-number></text:list-style>)",
                             i, levels[i]);
        body += fmt::format(R"(<text:list text:style-name="L{0}"><text:list-item><text:p>{1}</text:p></text:list-item>)"
                            R"(<text:list-item><text:p>{1}</text:p></text:list-item></text:list><text:p>Gap</text:p>)",
                            i, names[i]);
    }
    const std::string styles =
        R"(<style:default-style style:family="paragraph"><style:paragraph-properties fo:margin-top="0pt" )"
        R"(fo:margin-bottom="0pt" fo:line-height="100%" style:tab-stop-distance="36pt"/><style:text-properties )"
        R"(fo:font-family="'Times New Roman'" fo:font-size="12pt"/></style:default-style>)";
    return odt_package(styles, body, lists);
}

// The DOCX of such lists: levels numbered from 9, their labels at 36 pt of a
// 72 pt indent, aligned by w:lvlJc: "right" (ending there: "9." at 99.1),
// "center", "left", "right" with a space after the label, "end"; a plain
// paragraph after each list.
inline Bytes docx_aligned_labels_package() {
    const std::vector<std::pair<std::string_view, std::string_view>> aligns = {
        {"right", "tab"}, {"center", "tab"}, {"left", "tab"}, {"right", "space"}, {"end", "tab"}};
    const std::vector<std::string_view> names = {"Alpha", "Bravo", "Charlie", "Delta", "Echo"};
    std::string numbering, body = docx_paragraph("Before");
    for (std::size_t i = 0; i < aligns.size(); ++i)
        numbering += fmt::format(R"(<w:abstractNum w:abstractNumId="{}"><w:lvl w:ilvl="0"><w:start w:val="9"/>)"
                                 R"(<w:numFmt w:val="decimal"/><w:suff w:val="{}"/><w:lvlText w:val="%1."/>)"
                                 R"(<w:lvlJc w:val="{}"/><w:pPr><w:ind w:left="1440" w:hanging="720"/></w:pPr>)"
                                 R"(</w:lvl></w:abstractNum>)",
                                 i, aligns[i].second, aligns[i].first);
    for (std::size_t i = 0; i < aligns.size(); ++i) {
        numbering += fmt::format(R"(<w:num w:numId="{}"><w:abstractNumId w:val="{}"/></w:num>)", i + 1, i);
        const std::string item = docx_paragraph(
            names[i], fmt::format(R"(<w:numPr><w:ilvl w:val="0"/><w:numId w:val="{}"/></w:numPr>)", i + 1));
        body += item + item + docx_paragraph("Gap");
    }
    docx_fixture::Spec spec;
    spec.body = body + std::string(kLetterSection);
    spec.parts["[Content_Types].xml"] =
        R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
        R"(<Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" )"
        R"(ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
        R"(<Override PartName="/word/numbering.xml" )"
        R"(ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml"/></Types>)";
    spec.rels.push_back({"rId1", "styles", "styles.xml"});
    spec.rels.push_back({"rId2", "numbering", "numbering.xml"});
    spec.parts["word/styles.xml"] =
        docx_fixture::part_xml("styles", single_spaced_defaults("Times New Roman", 24) + std::string(kNormal));
    spec.parts["word/numbering.xml"] = docx_fixture::part_xml("numbering", numbering);
    return docx_fixture::package_of(spec);
}

// `lines` one-line paragraphs in Times 12, then a paragraph of a 20 pt mark
// holding nothing but a page break, then "Table". LibreOffice keeps that
// paragraph's empty line before the break: "Table" starts the next page at its
// top, and after 46 lines (a full letter page) the empty line takes a page of its own.
inline Bytes page_break_paragraph_package(int lines) {
    std::string body;
    for (int i = 1; i <= lines; ++i) body += docx_paragraph(fmt::format("line{}", i));
    body += R"(<w:p><w:pPr><w:rPr><w:sz w:val="40"/></w:rPr></w:pPr><w:r><w:br w:type="page"/></w:r>)"
            R"(<w:r><w:rPr><w:rtl w:val="0"/></w:rPr></w:r></w:p>)";
    body += docx_paragraph("Table");
    return docx_package(body, single_spaced_defaults("Times New Roman", 24) + std::string(kNormal));
}

// Forty paragraphs of eleven words of capitals whose face kerns them tightly
// ("AVATAR", "TAYYOR"), in Times New Roman 12 pt under styles that ask for no
// kerning, in the body or each in a cell of a one-column table. LibreOffice
// sets them unkerned: ten words on a paragraph's first line, the last on a
// second, 80 lines on two pages (kerned, a paragraph would fit one line, and
// all of them one page).
inline Bytes kerning_pairs_package(bool cells) {
    const std::string text = "AVATAR TAYYOR VATAN YAVA AVVAL TAVAR WAYAT AYTA VAYA AVATAR TAYYOR";
    std::string body;
    if (cells)
        body = R"(<w:tbl><w:tblPr><w:tblW w:w="9360" w:type="dxa"/><w:tblCellMar><w:left w:w="0" w:type="dxa"/>)"
               R"(<w:right w:w="0" w:type="dxa"/></w:tblCellMar></w:tblPr><w:tblGrid><w:gridCol w:w="9360"/></w:tblGrid>)";
    for (int i = 0; i < 40; ++i) {
        const std::string p = docx_paragraph(text);
        body += cells ? R"(<w:tr><w:tc><w:tcPr><w:tcW w:w="9360" w:type="dxa"/></w:tcPr>)" + p + "</w:tc></w:tr>" : p;
    }
    if (cells) body += "</w:tbl>" + docx_paragraph("END");
    return docx_package(body, single_spaced_defaults("Times New Roman", 24) + std::string(kNormal));
}

// Fifty numbered paragraphs whose first line hangs 36 pt left of the others
// (left indent 108 pt, the number, a tab, then the text), in Times New Roman
// 12 pt, as a handbook's lists are written, in the body or each in a cell of a
// one-column table. LibreOffice sets each on one line, its first line's room
// that much wider: 50 lines, two pages.
inline Bytes hanging_lines_package(bool cells) {
    std::string body;
    if (cells)
        body = R"(<w:tbl><w:tblPr><w:tblW w:w="9360" w:type="dxa"/><w:tblCellMar><w:left w:w="0" w:type="dxa"/>)"
               R"(<w:right w:w="0" w:type="dxa"/></w:tblCellMar></w:tblPr><w:tblGrid><w:gridCol w:w="9360"/></w:tblGrid>)";
    for (int i = 1; i <= 50; ++i) {
        const std::string p = fmt::format(
            R"(<w:p><w:pPr><w:ind w:left="2160" w:hanging="720"/></w:pPr><w:r><w:t>{}.</w:t></w:r><w:r><w:tab/>)"
            R"(<w:t xml:space="preserve">If advisable, oppose the discharge of the debtor [§ 704(a)(6)] in the case;</w:t></w:r></w:p>)",
            i % 10);
        body += cells ? R"(<w:tr><w:tc><w:tcPr><w:tcW w:w="9360" w:type="dxa"/></w:tcPr>)" + p + "</w:tc></w:tr>" : p;
    }
    if (cells) body += "</w:tbl>" + docx_paragraph("END");
    return docx_package(body, single_spaced_defaults("Times New Roman", 24) + std::string(kNormal));
}

// Forty paragraphs that end with a line break ("satr0" then <w:br/>) in Times
// New Roman 12 pt, in the body or each in a cell of a one-column table, as
// contracts break their titles. LibreOffice keeps the empty line after the
// break: two lines a paragraph, 27.6 pt apart in the body, "satr23" starting page 2.
inline Bytes line_break_ending_package(bool cells) {
    std::string body;
    if (cells)
        body = R"(<w:tbl><w:tblPr><w:tblW w:w="9360" w:type="dxa"/></w:tblPr><w:tblGrid><w:gridCol w:w="9360"/></w:tblGrid>)";
    for (int i = 0; i < 40; ++i) {
        const std::string p = fmt::format(R"(<w:p><w:r><w:t>satr{}</w:t></w:r><w:r><w:br/></w:r></w:p>)", i);
        body += cells ? R"(<w:tr><w:tc><w:tcPr><w:tcW w:w="9360" w:type="dxa"/></w:tcPr>)" + p + "</w:tc></w:tr>" : p;
    }
    if (cells) body += "</w:tbl>" + docx_paragraph("END");
    return docx_package(body, single_spaced_defaults("Times New Roman", 24) + std::string(kNormal));
}

// Paragraphs kept with the next one near a page's foot, in Times New Roman
// 12 pt single-spaced (46 lines a page), and where LibreOffice starts each
// page of them.
struct KeepCase {
    const char* name;
    Bytes bytes;
    std::vector<std::string> starts;
    bool odt = false;
};

inline std::string keep_fillers(int count, std::string_view prefix) {
    std::string out;
    for (int i = 0; i < count; ++i) out += docx_paragraph(fmt::format("{}{}", prefix, i));
    return out;
}

inline std::vector<KeepCase> keep_next_cases() {
    constexpr std::string_view keep = "<w:keepNext/>";
    std::string words;
    for (int i = 0; i < 60; ++i) words += "word ";
    const std::string styles = single_spaced_defaults("Times New Roman", 24) + std::string(kNormal) +
                               R"(<w:style w:type="paragraph" w:styleId="Kept"><w:name w:val="Kept"/>)"
                               R"(<w:pPr><w:keepNext/></w:pPr></w:style>)";
    const auto docx = [&](const std::string& body) { return docx_package(body + keep_fillers(5, "t"), styles); };
    std::string long_chain;
    for (int i = 0; i < 60; ++i) long_chain += docx_paragraph(fmt::format("k{}", i), keep);
    const std::string table =
        R"(<w:tbl><w:tblPr><w:tblW w:w="9360" w:type="dxa"/></w:tblPr><w:tblGrid><w:gridCol w:w="9360"/></w:tblGrid>)" +
        [] {
            std::string rows;
            for (int i = 0; i < 5; ++i) rows += "<w:tr><w:tc>" + docx_paragraph(fmt::format("r{}", i)) + "</w:tc></w:tr>";
            return rows;
        }() + "</w:tbl>";
    std::string odt_body;
    for (int i = 0; i < 45; ++i) odt_body += fmt::format(R"(<text:p text:style-name="Standard">s{}</text:p>)", i);
    odt_body += R"(<text:p text:style-name="Kept">H1</text:p><text:p text:style-name="Standard">p1</text:p>)";
    const std::string odt_styles =
        R"(<style:default-style style:family="paragraph"><style:paragraph-properties fo:margin-top="0in" )"
        R"(fo:margin-bottom="0in"/><style:text-properties fo:font-family="'Times New Roman'" fo:font-size="12pt"/>)"
        R"(</style:default-style><style:style style:name="Standard" style:family="paragraph"/>)"
        R"(<style:style style:name="Kept" style:family="paragraph" style:parent-style-name="Standard">)"
        R"(<style:paragraph-properties fo:keep-with-next="always"/></style:style>)";
    std::vector<KeepCase> out;
    out.push_back({"a heading on the last line", docx(keep_fillers(45, "s") + docx_paragraph("H1", keep) +
                                                       docx_paragraph("p1")), {"s0", "H1"}});
    out.push_back({"a chain of three", docx(keep_fillers(43, "s") + docx_paragraph("K1", keep) +
                                            docx_paragraph("K2", keep) + docx_paragraph("K3", keep) +
                                            docx_paragraph("p1")), {"s0", "K1"}});
    out.push_back({"a chain longer than a page", docx(keep_fillers(10, "s") + long_chain + docx_paragraph("p1")),
                   {"s0", "k15", "t0"}});
    out.push_back({"a heading before a table", docx(keep_fillers(45, "s") + docx_paragraph("H1", keep) + table),
                   {"s0", "H1"}});
    out.push_back({"a heading before a table with room for its first row",
                   docx(keep_fillers(44, "s") + docx_paragraph("H1", keep) + table), {"s0", "r1"}});
    out.push_back({"the next one's first line alone", docx(keep_fillers(44, "s") + docx_paragraph("H1", keep) +
                                                           docx_paragraph("L1 " + words + words + words)),
                   {"s0", "H1"}});
    out.push_back({"the next one's first two lines", docx(keep_fillers(43, "s") + docx_paragraph("H1", keep) +
                                                          docx_paragraph("L1 " + words + words + words)),
                   {"s0", "word"}});
    out.push_back({"a kept paragraph of three lines", docx(keep_fillers(44, "s") + docx_paragraph("M1 " + words, keep) +
                                                           docx_paragraph("p1")), {"s0", "M1"}});
    out.push_back({"lines kept together", docx(keep_fillers(44, "s") + docx_paragraph("M1 " + words, "<w:keepLines/>") +
                                               docx_paragraph("p1")), {"s0", "M1"}});
    out.push_back({"kept by its style", docx(keep_fillers(45, "s") + docx_paragraph("H1", R"(<w:pStyle w:val="Kept"/>)") +
                                             docx_paragraph("p1")), {"s0", "H1"}});
    out.push_back({"room enough", docx(keep_fillers(40, "s") + docx_paragraph("H1", keep) + docx_paragraph("p1")),
                   {"s0", "t4"}});
    out.push_back({"odt", odt_package(odt_styles, odt_body), {"s0", "H1"}});
    return out;
}

// A paragraph reaching a page's foot after `fillers` one-line paragraphs, in
// Times New Roman 12 pt (46 lines a page), with one line of it or two alone on
// one side of the break: LibreOffice's page starts. A DOCX keeps two lines on
// each side unless the file turns widow control off; an ODT where fo:orphans
// and fo:widows ask.
inline std::vector<KeepCase> lone_line_cases() {
    std::string long_text = "L";  // twelve lines
    for (int i = 1; i < 200; ++i) long_text += fmt::format(" w{}", i);
    std::string two_lines = "L";
    for (int i = 1; i < 30; ++i) two_lines += fmt::format(" w{}", i);
    std::string three_lines = "L";
    for (int i = 1; i < 50; ++i) three_lines += fmt::format(" w{}", i);
    const std::string styles = single_spaced_defaults("Times New Roman", 24) + std::string(kNormal);
    std::string off_defaults = single_spaced_defaults("Times New Roman", 24);
    off_defaults.replace(off_defaults.find("<w:spacing"), 0, R"(<w:widowControl w:val="0"/>)");
    const auto docx = [&](int fillers, const std::string& paragraph, const std::string& sheet) {
        return docx_package(keep_fillers(fillers, "s") + paragraph + keep_fillers(5, "t"), sheet);
    };
    const auto odt = [](int fillers, std::string_view text, std::string_view props) {
        std::string body;
        for (int i = 0; i < fillers; ++i) body += fmt::format(R"(<text:p text:style-name="Standard">s{}</text:p>)", i);
        body += fmt::format(R"(<text:p text:style-name="Long">{}</text:p>)", text);
        for (int i = 0; i < 5; ++i) body += fmt::format(R"(<text:p text:style-name="Standard">t{}</text:p>)", i);
        const std::string styles =
            R"(<style:default-style style:family="paragraph"><style:paragraph-properties fo:margin-top="0in" )"
            R"(fo:margin-bottom="0in"/><style:text-properties fo:font-family="'Times New Roman'" fo:font-size="12pt"/>)"
            R"(</style:default-style><style:style style:name="Standard" style:family="paragraph"/>)"
            R"(<style:style style:name="Long" style:family="paragraph" style:parent-style-name="Standard">)" +
            fmt::format("<style:paragraph-properties {}/></style:style>", props);
        return odt_package(styles, body);
    };
    constexpr std::string_view kept = R"(fo:orphans="2" fo:widows="2")";
    std::vector<KeepCase> out;
    // The first line alone at the foot.
    out.push_back({"a long paragraph's first line", docx(45, docx_paragraph(long_text), styles), {"s0", "L"}});
    out.push_back({"a two-line paragraph's first line", docx(45, docx_paragraph(two_lines), styles), {"s0", "L"}});
    out.push_back({"two lines at the foot stay", docx(44, docx_paragraph(long_text), styles), {"s0", "w41"}});
    out.push_back({"a one-line paragraph on the last line", docx(45, docx_paragraph("p1"), styles), {"s0", "t0"}});
    out.push_back({"an ODT keeping orphans", odt(45, long_text, kept), {"s0", "L"}, true});
    // The last line alone at the next page's top.
    out.push_back({"a long paragraph's last line", docx(35, docx_paragraph(long_text), styles), {"s0", "w174"}});
    out.push_back({"widow control off in the paragraph",
                   docx(35, docx_paragraph(long_text, R"(<w:widowControl w:val="0"/>)"), styles), {"s0", "w189"}});
    out.push_back({"widow control off in the defaults", docx(35, docx_paragraph(long_text), off_defaults + std::string(kNormal)),
                   {"s0", "w189"}});
    out.push_back({"a three-line paragraph with one over", docx(44, docx_paragraph(three_lines), styles), {"s0", "L"}});
    std::string over_pages = "H";  // over three pages
    for (int i = 1; i < 900; ++i) over_pages += fmt::format(" w{}", i);
    out.push_back({"a paragraph over three pages", docx(34, docx_paragraph(over_pages), styles),
                   {"s0", "w204", "w879"}});
    out.push_back({"a paragraph over three pages, widow control off",
                   docx(34, docx_paragraph(over_pages, R"(<w:widowControl w:val="0"/>)"), styles),
                   {"s0", "w204", "w894"}});
    out.push_back({"an ODT keeping widows", odt(35, long_text, kept), {"s0", "w174"}, true});
    out.push_back({"an ODT asking nothing", odt(35, long_text, ""), {"s0", "w189"}, true});
    return out;
}

// A paragraph whose text's tabs are w:tab runs.
inline std::string tabbed(std::string_view text, std::string_view ppr = {}) {
    std::string runs;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = text.find('\t', start);
        const std::string_view part = text.substr(start, tab == std::string_view::npos ? text.npos : tab - start);
        if (!part.empty()) runs += fmt::format(R"(<w:r><w:t xml:space="preserve">{}</w:t></w:r>)", part);
        if (tab == std::string_view::npos) break;
        runs += "<w:r><w:tab/></w:r>";
        start = tab + 1;
    }
    return fmt::format("<w:p>{}{}</w:p>", ppr.empty() ? std::string() : fmt::format("<w:pPr>{}</w:pPr>", ppr), runs);
}

inline std::string tab_stop(std::string_view val, int pos, std::string_view leader = {}) {
    return fmt::format(R"(<w:tab w:val="{}"{} w:pos="{}"/>)", val,
                       leader.empty() ? std::string() : fmt::format(R"( w:leader="{}")", leader), pos);
}

// Times New Roman 12 on a letter page (72 pt margins, 468 pt of text):
// contents lines to a right stop with a dot leader (set in their style), a
// centred and a decimal stop, a style's stop cleared in the paragraph beside
// one that keeps it, tabs past the last stop, hyphen and underscore leaders,
// and an indented paragraph whose stops still count from the margin.
inline Bytes tab_stops_package() {
    const std::string styles =
        single_spaced_defaults("Times New Roman", 24) + std::string(kNormal) +
        R"(<w:style w:type="paragraph" w:styleId="Toc"><w:name w:val="toc 1"/><w:basedOn w:val="Normal"/><w:pPr><w:tabs>)" +
        tab_stop("right", 9350, "dot") + R"(</w:tabs></w:pPr></w:style>)" +
        R"(<w:style w:type="paragraph" w:styleId="Form"><w:name w:val="Form"/><w:basedOn w:val="Normal"/><w:pPr><w:tabs>)" +
        tab_stop("left", 2880) + tab_stop("left", 5760) + R"(</w:tabs></w:pPr></w:style>)";
    const std::string toc = R"(<w:pStyle w:val="Toc"/>)";
    std::string body = tabbed("Contents");
    body += tabbed("Chapter one: the beginning\t12", toc);
    body += tabbed("Chapter two\t147", toc);
    body += tabbed("Left\tMiddle words here\tend", "<w:tabs>" + tab_stop("center", 4680) + tab_stop("right", 9360) + "</w:tabs>");
    for (const char* row : {"Total\t1234.56", "Tax\t7.5", "Count\t42"})
        body += tabbed(row, "<w:tabs>" + tab_stop("decimal", 5000) + "</w:tabs>");
    body += tabbed("Name\tkept", R"(<w:pStyle w:val="Form"/>)");
    body += tabbed("Name\tcleared", R"(<w:pStyle w:val="Form"/><w:tabs>)" + tab_stop("clear", 2880) + "</w:tabs>");
    body += tabbed("a\tbee\tcee\tdee", "<w:tabs>" + tab_stop("left", 1440) + "</w:tabs>");
    body += tabbed("plain\ttabs\tonly");
    body += tabbed("Sign\t", "<w:tabs>" + tab_stop("right", 6000, "underscore") + "</w:tabs>");
    body += tabbed("Date\there", "<w:tabs>" + tab_stop("left", 4000, "hyphen") + "</w:tabs>");
    body += tabbed("Indented\tstop", R"(<w:tabs>)" + tab_stop("left", 3600) + R"(</w:tabs><w:ind w:left="1440"/>)");
    body += tabbed("After");
    return docx_package(body, styles);
}

// Justified paragraphs in Times 12 whose first lines hold tabs (to a left
// stop at 2880 twips, to a default stop, two tabs) and wrap, beside one
// without a tab.
inline Bytes justified_tabs_package() {
    const std::string words = "words after the tab go on and on until the line is full and the paragraph wraps "
                              "onto a second line of its own";
    const std::string both = R"(<w:jc w:val="both"/>)";
    std::string body = tabbed("Name of the thing\t" + words, "<w:tabs>" + tab_stop("left", 2880) + "</w:tabs>" + both);
    body += tabbed("A short one\t" + words, both);
    body += tabbed("First part\tsecond part\t" + words, both);
    body += tabbed("No tab here but the same " + words, both);
    return docx_package(body, single_spaced_defaults("Times New Roman", 24) + std::string(kNormal));
}

// The same kinds of stops in ODT (positions from the paragraph's indent, a
// style's stops with a dot leader) and in RTF (\tx after its kind and leader).
inline Bytes tab_stops_odt_package() {
    const auto stop = [](std::string_view type, std::string_view pos, std::string_view more = {}) {
        return fmt::format(R"(<style:tab-stop style:position="{}" style:type="{}"{}/>)", pos, type, more);
    };
    const auto para = [](std::string_view style, std::string_view text) {
        std::string out = fmt::format(R"(<text:p text:style-name="{}">)", style);
        for (char c : text) out += c == '\t' ? std::string("<text:tab/>") : std::string(1, c);
        return out + "</text:p>";
    };
    const std::string styles =
        R"(<style:style style:name="Standard" style:family="paragraph"><style:paragraph-properties )"
        R"(fo:margin-top="0in" fo:margin-bottom="0in"/><style:text-properties fo:font-family="'Times New Roman'" )"
        R"(fo:font-size="12pt"/></style:style><style:style style:name="Contents_20_1" style:display-name="Contents 1" )"
        R"(style:family="paragraph" style:parent-style-name="Standard"><style:paragraph-properties><style:tab-stops>)" +
        stop("right", "6.49in", R"( style:leader-style="dotted" style:leader-text=".")") +
        R"(</style:tab-stops></style:paragraph-properties></style:style>)";
    const std::string automatic =
        R"(<style:style style:name="P1" style:family="paragraph" style:parent-style-name="Standard">)"
        R"(<style:paragraph-properties><style:tab-stops>)" + stop("center", "3.25in") + stop("right", "6.5in") +
        R"(</style:tab-stops></style:paragraph-properties></style:style>)"
        R"(<style:style style:name="P2" style:family="paragraph" style:parent-style-name="Standard">)"
        R"(<style:paragraph-properties><style:tab-stops>)" + stop("char", "3.5in", R"( style:char=".")") +
        R"(</style:tab-stops></style:paragraph-properties></style:style>)"
        R"(<style:style style:name="P3" style:family="paragraph" style:parent-style-name="Standard">)"
        R"(<style:paragraph-properties fo:margin-left="1in"><style:tab-stops>)" + stop("left", "1.5in") +
        R"(</style:tab-stops></style:paragraph-properties></style:style>)";
    const std::string body = para("Standard", "Contents") + para("Contents_20_1", "Chapter one: the beginning\t12") +
                             para("P1", "Left\tMiddle words here\tend") + para("P2", "Total\t1234.56") +
                             para("P2", "Tax\t7.5") + para("P3", "Indented\tstop") + para("Standard", "After");
    return odt_package(styles, body, automatic);
}

inline Bytes tab_stops_rtf() {
    const std::string rtf =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}}\\paperw12240\\paperh15840"
        "\\margl1440\\margr1440\\margt1440\\margb1440\n"
        "\\pard\\plain\\f0\\fs24 Contents\\par\n"
        "\\pard\\tqr\\tldot\\tx9350 Chapter one: the beginning\\tab 12\\par\n"
        "\\pard\\tqc\\tx4680\\tqr\\tx9360 Left\\tab Middle words here\\tab end\\par\n"
        "\\pard\\tqdec\\tx5000 Total\\tab 1234.56\\par\n"
        "\\pard\\tqdec\\tx5000 Tax\\tab 7.5\\par\n"
        "\\pard\\tx1440 a\\tab bee\\tab cee\\tab dee\\par\n"
        "\\pard\\li1440\\tx3600 Indented\\tab stop\\par\n"
        "\\pard After\\par}";
    return Bytes(rtf.begin(), rtf.end());
}

// Justified Times New Roman 12 paragraphs of two lines, each opening with two
// words joined by a no-break space ("Fuqarolarning huquqlari"): LibreOffice
// stretches the first line's other spaces only.
inline Bytes justified_no_break_package() {
    const std::string text = "Fuqarolarning\u00A0huquqlari va erkinliklari Konstitutsiya bilan kafolatlanadi. "
                             "Fuqarolarning huquqlari va erkinliklari Konstitutsiya bilan kafolatlanadi.";
    std::string body;
    for (int i = 0; i < 4; ++i) body += docx_paragraph(text, R"(<w:jc w:val="both"/>)");
    return docx_package(body, single_spaced_defaults("Times New Roman", 24) + std::string(kNormal));
}

// Left-aligned paragraphs in Times New Roman 12, three times the same twelve
// words with every second gap (from the second) a joiner: U+00A0, U+202F,
// U+2007, U+2011, then one of ordinary spaces. LibreOffice keeps each joined
// pair on one line, so the first four break one word earlier than the last.
inline constexpr std::string_view kJoiners[] = {"\u00A0", "\u202F", "\u2007", "\u2011", " "};
inline Bytes joined_pairs_package() {
    constexpr std::string_view words[] = {"Fuqarolarning", "huquqlari", "va",  "erkinliklari", "Konstitutsiya", "bilan",
                                          "kafolatlanadi", "hamda",     "qonun", "bilan",      "himoya",        "qilinadi"};
    std::string body;
    for (std::string_view joiner : kJoiners) {
        std::string text(words[0]);
        for (std::size_t i = 1; i < 3 * std::size(words); ++i) {
            text += i % 2 == 0 ? joiner : std::string_view(" ");
            text += words[i % std::size(words)];
        }
        body += docx_paragraph(text);
    }
    return docx_package(body, single_spaced_defaults("Times New Roman", 24) + std::string(kNormal));
}

// Paragraphs without stops of their own in Times New Roman 12, default stops
// 36 pt apart (the DOCX names none: 1.25 cm), in `format` ("docx", "odt" or "rtf"): indented 50 pt ("a", a
// tab, "B1"; two tabs before "B7"; a long word before "B3"), hanging 20 pt
// ("B2") and 50 pt ("B6"), unindented ("B4"), indented 100 pt with its first
// line 20 pt further ("B5"). LibreOffice counts an ODT's default stops from
// the paragraph's indent (B1 at 158.1), a DOCX's and an RTF's from the
// margin (B1 at 142.9 and 144.1); in all three a hanging first line's text
// before the indent tabs to the indent (B2 and B6 at 122.1).
inline Bytes default_stops_package(std::string_view format) {
    struct Para {
        int left, first;
        std::string_view text;
    };
    constexpr Para paras[] = {{50, 0, "a\tB1"}, {50, -20, "a\tB2"}, {50, 0, "aaaaaaaaaaaaaaaaa\tB3"}, {0, 0, "a\tB4"},
                              {100, 20, "a\tB5"}, {50, -50, "a\tB6"}, {50, 0, "a\t\tB7"}};
    std::string out;
    if (format == "odt") {
        std::string automatic;
        for (std::size_t i = 0; i < std::size(paras); ++i) {
            automatic += fmt::format(R"(<style:style style:name="P{}" style:family="paragraph" style:parent-style-name=)"
                                     R"("Standard"><style:paragraph-properties fo:margin-left="{}pt" fo:text-indent="{}pt"/>)"
                                     R"(</style:style>)",
                                     i, paras[i].left, paras[i].first);
            out += fmt::format(R"(<text:p text:style-name="P{}">)", i);
            for (char c : paras[i].text) out += c == '\t' ? std::string("<text:tab/>") : std::string(1, c);
            out += "</text:p>";
        }
        const std::string styles =
            R"(<style:default-style style:family="paragraph"><style:paragraph-properties fo:margin-top="0in" )"
            R"(fo:margin-bottom="0in" style:tab-stop-distance="36pt"/><style:text-properties )"
            R"(fo:font-family="'Times New Roman'" fo:font-size="12pt"/></style:default-style>)"
            R"(<style:style style:name="Standard" style:family="paragraph"/>)";
        return odt_package(styles, out, automatic);
    }
    if (format == "rtf") {
        out = R"({\rtf1\ansi\deff0\deftab720{\fonttbl{\f0\froman Times New Roman;}}\paperw12240\paperh15840)"
              R"(\margl1440\margr1440\margt1440\margb1440)" "\n";
        for (const Para& p : paras) {
            std::string text;
            for (char c : p.text) text += c == '\t' ? std::string("\\tab ") : std::string(1, c);
            out += fmt::format("\\pard\\plain\\li{}\\fi{}\\f0\\fs24 {}\\par\n", p.left * 20, p.first * 20, text);
        }
        out += "}";
        return Bytes(out.begin(), out.end());
    }
    for (const Para& p : paras)
        out += tabbed(p.text, fmt::format(R"(<w:ind w:left="{}" w:{}="{}"/>)", p.left * 20,
                                          p.first < 0 ? "hanging" : "firstLine", std::abs(p.first) * 20));
    return docx_package(out, single_spaced_defaults("Times New Roman", 24) + std::string(kNormal));
}

// Stops a numbering level holds (its w:pPr/w:tabs) in Times 12: a wide label
// ("10.10.1." at 720, hanging 360) whose text goes to the level's stop at
// 2000 twips, or to the next default stop where the paragraph clears it, and
// a short one ("1." at 1440, hanging 720) with the level's stop at 1080,
// inside the hanging room.
inline Bytes level_stops_package() {
    const auto level = [](int id, std::string_view text, int left, int hanging, int stop) {
        return fmt::format(R"(<w:abstractNum w:abstractNumId="{0}"><w:lvl w:ilvl="0"><w:start w:val="1"/>)"
                           R"(<w:numFmt w:val="decimal"/><w:lvlText w:val="{1}"/><w:lvlJc w:val="left"/><w:pPr><w:tabs>)"
                           R"(<w:tab w:val="left" w:pos="{4}"/></w:tabs><w:ind w:left="{2}" w:hanging="{3}"/></w:pPr>)"
                           R"(</w:lvl></w:abstractNum>)",
                           id, text, left, hanging, stop);
    };
    const std::string numbering = level(0, "10.10.%1.", 720, 360, 2000) + level(1, "%1.", 1440, 720, 1080) +
                                  R"(<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>)"
                                  R"(<w:num w:numId="2"><w:abstractNumId w:val="1"/></w:num>)";
    const auto item = [](int num) {
        return fmt::format(R"(<w:numPr><w:ilvl w:val="0"/><w:numId w:val="{}"/></w:numPr>)", num);
    };
    std::string body = docx_paragraph("Before");
    body += docx_paragraph("Wide item", item(1));
    body += docx_paragraph("Cleared item", item(1) + "<w:tabs>" + tab_stop("clear", 2000) + "</w:tabs>");
    body += docx_paragraph("Short item", item(2));
    body += docx_paragraph("After");
    docx_fixture::Spec spec;
    spec.body = body + std::string(kLetterSection);
    spec.parts["[Content_Types].xml"] =
        R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
        R"(<Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" )"
        R"(ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
        R"(<Override PartName="/word/numbering.xml" )"
        R"(ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml"/></Types>)";
    spec.rels.push_back({"rId1", "styles", "styles.xml"});
    spec.rels.push_back({"rId2", "numbering", "numbering.xml"});
    spec.parts["word/styles.xml"] =
        docx_fixture::part_xml("styles", single_spaced_defaults("Times New Roman", 24) + std::string(kNormal));
    spec.parts["word/numbering.xml"] = docx_fixture::part_xml("numbering", numbering);
    return docx_fixture::package_of(spec);
}

// A list label wider than its room ("10.10.1." at 720 twips, hanging 360) in
// Times 12: its text at the paragraph's own stop past the label (2000 twips),
// at the next default stop where it has none, or where its only stop lies
// under the label (800 twips).
inline Bytes wide_label_stops_package() {
    const std::string numbering =
        R"(<w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="decimal"/>)"
        R"(<w:lvlText w:val="10.10.%1."/><w:lvlJc w:val="left"/><w:pPr><w:ind w:left="720" w:hanging="360"/></w:pPr>)"
        R"(</w:lvl></w:abstractNum><w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>)";
    const std::string item = R"(<w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr>)";
    std::string body = docx_paragraph("Before");
    body += docx_paragraph("Stopped item", item + "<w:tabs>" + tab_stop("left", 2000) + "</w:tabs>");
    body += docx_paragraph("Default item", item);
    body += docx_paragraph("Under item", item + "<w:tabs>" + tab_stop("left", 800) + "</w:tabs>");
    body += docx_paragraph("After");
    docx_fixture::Spec spec;
    spec.body = body + std::string(kLetterSection);
    spec.parts["[Content_Types].xml"] =
        R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
        R"(<Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" )"
        R"(ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
        R"(<Override PartName="/word/numbering.xml" )"
        R"(ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml"/></Types>)";
    spec.rels.push_back({"rId1", "styles", "styles.xml"});
    spec.rels.push_back({"rId2", "numbering", "numbering.xml"});
    spec.parts["word/styles.xml"] =
        docx_fixture::part_xml("styles", single_spaced_defaults("Times New Roman", 24) + std::string(kNormal));
    spec.parts["word/numbering.xml"] = docx_fixture::part_xml("numbering", numbering);
    return docx_fixture::package_of(spec);
}

// Paragraph styles that switch master pages: "Standard" (letter, header "toq",
// footer "bet N") and "Wide" (landscape letter, half-inch margins, header "keng",
// footer "kpast N"). Section 1 of 60 lines on Standard; section 2 of 50 on Wide,
// its first paragraph's style restarting the numbers at `restart` (0: none);
// section 3 of 20 back on Standard; section 4 of 10, opened by a plain page
// break whose style asks for number 10 (`sections`: the first that many).
// Lines "s<section>p<line>", Times 12 pt.
inline Bytes master_pages_odt_package(int restart, int sections = 4) {
    const auto band = [](const char* kind, const char* words) {
        return fmt::format(R"(<style:{0}><text:p text:style-name="Standard">{1}</text:p></style:{0}>)", kind, words);
    };
    const std::string number = R"(<text:page-number text:select-page="current">1</text:page-number>)";
    const auto layout = [](const char* name, const char* size, const char* margins) {
        return fmt::format(
            R"(<style:page-layout style:name="{}"><style:page-layout-properties {} {}/>)"
            R"(<style:header-style><style:header-footer-properties fo:min-height="0.2in" fo:margin-bottom="0.1in"/>)"
            R"(</style:header-style><style:footer-style><style:header-footer-properties fo:min-height="0.2in" )"
            R"(fo:margin-top="0.1in"/></style:footer-style></style:page-layout>)",
            name, size, margins);
    };
    const std::string layouts =
        layout("pm1", R"(fo:page-width="8.5in" fo:page-height="11in" style:print-orientation="portrait")",
               R"(fo:margin-top="0.5in" fo:margin-bottom="0.5in" fo:margin-left="1in" fo:margin-right="1in")") +
        layout("pm2", R"(fo:page-width="11in" fo:page-height="8.5in" style:print-orientation="landscape")",
               R"(fo:margin-top="0.5in" fo:margin-bottom="0.5in" fo:margin-left="0.5in" fo:margin-right="0.5in")");
    const std::string masters =
        R"(<style:master-page style:name="Standard" style:page-layout-name="pm1">)" + band("header", "toq") +
        band("footer", ("bet " + number).c_str()) + R"(</style:master-page>)" +
        R"(<style:master-page style:name="Wide" style:page-layout-name="pm2">)" + band("header", "keng") +
        band("footer", ("kpast " + number).c_str()) + R"(</style:master-page>)";
    const std::string styles =
        R"(<style:default-style style:family="paragraph"><style:paragraph-properties fo:margin-top="0in" )"
        R"(fo:margin-bottom="0in"/><style:text-properties fo:font-family="'Times New Roman'" fo:font-size="12pt"/>)"
        R"(</style:default-style><style:style style:name="Standard" style:family="paragraph"/>)"
        R"(<style:style style:name="Landscape" style:family="paragraph" style:parent-style-name="Standard" )"
        R"(style:master-page-name="Wide">)" +
        (restart ? fmt::format(R"(<style:paragraph-properties style:page-number="{}"/>)", restart) : std::string()) +
        R"(</style:style><style:style style:name="Upright" style:family="paragraph" )"
        R"(style:parent-style-name="Standard" style:master-page-name="Standard"/>)"
        R"(<style:style style:name="Tenth" style:family="paragraph" style:parent-style-name="Standard">)"
        R"(<style:paragraph-properties fo:break-before="page" style:page-number="10"/></style:style>)";
    std::string body;
    const std::pair<const char*, int> kinds[] = {{"Standard", 60}, {"Landscape", 50}, {"Upright", 20}, {"Tenth", 10}};
    for (int s = 0; s < sections; ++s)
        for (int i = 0; i < kinds[s].second; ++i)
            body += fmt::format(R"(<text:p text:style-name="{}">s{}p{}</text:p>)",
                                i == 0 ? kinds[s].first : "Standard", s + 1, i);
    odt_fixture::Spec spec;
    spec.styles = styles;
    spec.body = body;
    spec.styles_automatic = layouts;
    spec.masters = masters;
    spec.parts["META-INF/manifest.xml"] = std::string(odt_fixture::kManifest);
    return odt_fixture::package_of(spec);
}

// Tabs that reach the line's end, Times New Roman 12 on a letter page with
// stops every 0.5 in: a chapter title's trailing tabs and spaces in a 1530-twip
// indent (LibreOffice gives it a second line), tabs before a word, trailing
// tabs landing on the right margin with and without indents. Each case is followed by a marker paragraph whose place shows the
// lines the case took.
inline Bytes tabs_at_the_line_end_package() {
    const std::string title = R"(<w:ind w:left="1530"/>)";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Executive Office for United States Trustees\t\t         \t\t\t\t   ", title},
        {"Executive Office for United States Trustees\t\t\t\t\t\t\tword", title},
        {"Executive Office for United States Trustees\t\tword", title},
        {"Executive Office for United States Trustees\t\t\t\t", title},
        {"s1 \t\t\t\t\t\t\t\t\t\t\t\t\t", ""},
        {"s2 \t\t\t\t\t\t\t\t\t\t\t\t\t  word", ""},
        {"s3 \t\t\t\t\t\t\t\t\t\t\t\t\t\tword", ""},
        {"s4 \t\t\t\t\t\t\t\t\t\t\t\t", R"(<w:ind w:right="720"/>)"},
        {"s5 \t\t\t\t\t\t\t\t\t\t\t\t\t", R"(<w:ind w:right="20"/>)"},
        {"s6 \t\t\t\t\t\t\t\t\t\t\t\t\t ", R"(<w:ind w:left="720" w:hanging="720"/>)"},
        {"s7 \t\t\t\t\t\t\t\t\t\t\t\t  word", R"(<w:ind w:left="720"/>)"},
    };
    std::string body;
    for (std::size_t i = 0; i < cases.size(); ++i)
        body += tabbed(cases[i].first, cases[i].second) + tabbed(fmt::format("After{}", i));
    docx_fixture::Spec spec;
    spec.body = body + std::string(kLetterSection);
    spec.parts["[Content_Types].xml"] =
        R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
        R"(<Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" )"
        R"(ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
        R"(<Override PartName="/word/settings.xml" )"
        R"(ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml"/></Types>)";
    spec.rels.push_back({"rId1", "styles", "styles.xml"});
    spec.rels.push_back({"rId2", "settings", "settings.xml"});
    spec.parts["word/styles.xml"] =
        docx_fixture::part_xml("styles", single_spaced_defaults("Times New Roman", 24) + std::string(kNormal));
    spec.parts["word/settings.xml"] = docx_fixture::part_xml("settings", R"(<w:defaultTabStop w:val="720"/>)");
    return docx_fixture::package_of(spec);
}

// Spaces opening a line, Times New Roman 12: a contents line indented with
// eight spaces in a 1530-twip indent, spaces after a line break, before a
// centred and a right-aligned word, opening a justified paragraph that wraps,
// before a tab, in two runs of different weight, and no-break spaces.
inline Bytes leading_spaces_package() {
    const auto run = [](std::string_view text, std::string_view rpr = {}) {
        return fmt::format(R"(<w:r><w:rPr>{}</w:rPr><w:t xml:space="preserve">{}</w:t></w:r>)", rpr, text);
    };
    std::string body = docx_paragraph("        2. SYSTEMS DOCUMENTATION", R"(<w:ind w:left="1530"/>)");
    body += docx_paragraph("    word");
    body += "<w:p>" + run("first") + "<w:r><w:br/></w:r>" + run("    second") + "</w:p>";
    body += docx_paragraph("   centered", R"(<w:jc w:val="center"/>)");
    body += docx_paragraph("   right", R"(<w:jc w:val="right"/>)");
    std::string words;
    for (int i = 0; i < 6; ++i) words += "lorem ipsum dolor sit amet ";
    body += docx_paragraph("  " + words + "end", R"(<w:jc w:val="both"/>)");
    body += tabbed("   \tx");
    body += "<w:p>" + run("   ") + run("  bold", "<w:b/>") + "</w:p>";
    body += docx_paragraph("\u00A0\u00A0nbsp");
    return docx_package(body, single_spaced_defaults("Times New Roman", 24) + std::string(kNormal));
}

// An RTF of five sections on letter pages: 1 (60 lines, header "toq", footer
// "bet N"); 2 starting a page in landscape with half-inch margins, numbers
// restarting (`restart`: the words), a first page of its own (header "titul")
// and its own bands ("keng", "kpast N"); 3 going on on its page (\sbknone); 4
// on an odd page (\sbkodd) back to the document's page, keeping the bands; 5 on
// a new page, its \pgnstarts without \pgnrestart. Lines "s<section>p<line>".
inline Bytes rtf_sections_package(std::string_view restart = "\\pgnrestart") {
    const auto lines = [](int section, int count) {
        std::string out;
        for (int i = 0; i < count; ++i) out += fmt::format("\\pard\\plain\\f0\\fs24 s{}p{}\\par\n", section, i);
        return out;
    };
    const std::string number = R"({\field{\*\fldinst PAGE}{\fldrslt 1}})";
    const std::string wide = R"(\lndscpsxn\pgwsxn15840\pghsxn12240\marglsxn720\margrsxn720\margtsxn720\margbsxn720)"
                             R"(\headery360\footery360)";
    std::string rtf =
        R"({\rtf1\ansi\deff0{\fonttbl{\f0\froman Times New Roman;}}\paperw12240\paperh15840\margl1440\margr1440)"
        R"(\margt1440\margb1440)"
        "\n";
    rtf += R"(\sectd\headery720\footery720{\header\pard\plain\f0\fs24 toq\par}{\footer\pard\plain\f0\fs24 bet )" +
           number + "\\par}\n" + lines(1, 60);
    rtf += "\\sect\\sectd\\sbkpage" + wide + std::string(restart) +
           R"(\titlepg{\headerf\pard\plain\f0\fs24 titul\par}{\header\pard\plain\f0\fs24 keng\par})"
           R"({\footer\pard\plain\f0\fs24 kpast )" +
           number + "\\par}\n" + lines(2, 50);
    rtf += "\\sect\\sectd\\sbknone" + wide + "\n" + lines(3, 10);
    rtf += "\\sect\\sectd\\sbkodd\\headery720\\footery720\n" + lines(4, 10);
    rtf += "\\sect\\sectd\\headery720\\footery720\\pgnstarts20\n" + lines(5, 10) + "}";
    return Bytes(rtf.begin(), rtf.end());
}

// Even pages' own bands, 100 lines "s1p<line>" in Times 12 pt on letter pages:
// an RTF with facing pages (header "toq", footer "past", left header "juft",
// no left footer), or an ODT master with header "toq", header-left "juft" and
// footer "past".
inline Bytes even_bands_rtf_package() {
    std::string rtf =
        R"({\rtf1\ansi\deff0{\fonttbl{\f0\froman Times New Roman;}}\paperw12240\paperh15840\margl1440)"
        R"(\margr1440\margt1440\margb1440\facingp\sectd\headery720\footery720)"
        R"({\header\pard\plain\f0\fs24 toq\par}{\footer\pard\plain\f0\fs24 past\par})"
        R"({\headerl\pard\plain\f0\fs24 juft\par})";
    for (int i = 0; i < 100; ++i) rtf += fmt::format("\\pard\\plain\\f0\\fs24 s1p{}\\par\n", i);
    rtf += "}";
    return Bytes(rtf.begin(), rtf.end());
}

inline Bytes even_bands_odt_package() {
    const auto band = [](const char* kind, const char* words) {
        return fmt::format(R"(<style:{0}><text:p text:style-name="Standard">{1}</text:p></style:{0}>)", kind, words);
    };
    std::string body;
    for (int i = 0; i < 100; ++i) body += fmt::format(R"(<text:p text:style-name="Standard">s1p{}</text:p>)", i);
    odt_fixture::Spec spec;
    spec.styles =
        R"(<style:default-style style:family="paragraph"><style:paragraph-properties fo:margin-top="0in" )"
        R"(fo:margin-bottom="0in"/><style:text-properties fo:font-family="'Times New Roman'" fo:font-size="12pt"/>)"
        R"(</style:default-style><style:style style:name="Standard" style:family="paragraph"/>)";
    spec.body = body;
    spec.styles_automatic =
        R"(<style:page-layout style:name="pm1"><style:page-layout-properties fo:page-width="8.5in" )"
        R"(fo:page-height="11in" fo:margin-top="0.5in" fo:margin-bottom="0.5in" fo:margin-left="1in" )"
        R"(fo:margin-right="1in"/><style:header-style><style:header-footer-properties fo:min-height="0.2in" )"
        R"(fo:margin-bottom="0.1in"/></style:header-style><style:footer-style><style:header-footer-properties )"
        R"(fo:min-height="0.2in" fo:margin-top="0.1in"/></style:footer-style></style:page-layout>)";
    spec.masters = R"(<style:master-page style:name="Standard" style:page-layout-name="pm1">)" + band("header", "toq") +
                   band("header-left", "juft") + band("footer", "past") + "</style:master-page>";
    spec.parts["META-INF/manifest.xml"] = std::string(odt_fixture::kManifest);
    return odt_fixture::package_of(spec);
}

// Page breaks right before a section's own new page or the document's end, in
// Times New Roman 12 pt, with LibreOffice's page starts ("" for an empty page):
// a break followed by nothing but an empty paragraph closing a section opens no
// page, nor does one with nothing after it; an empty paragraph that is not the
// section's last, or text in the closing paragraph, still takes its page. The
// same at an RTF's end.
struct ClosingBreak {
    const char* name;
    Bytes bytes;
    std::vector<std::string> starts;
    DocFormat format = DocFormat::Docx;
};

inline std::vector<ClosingBreak> closing_break_cases() {
    const std::string alone = R"(<w:p><w:r><w:br w:type="page"/></w:r></w:p>)";
    // The closing paragraph's section in landscape, so the next one is a page of another size.
    const auto closing = [](std::string_view text) {
        return fmt::format(R"(<w:p><w:pPr><w:sectPr><w:pgSz w:w="15840" w:h="12240" w:orient="landscape"/>)"
                           R"(<w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440" w:header="720" )"
                           R"(w:footer="720" w:gutter="0"/></w:sectPr></w:pPr>{}</w:p>)",
                           text.empty() ? std::string() : fmt::format("<w:r><w:t>{}</w:t></w:r>", text));
    };
    const auto package = [](const std::string& body) {
        return docx_package(body, single_spaced_defaults("Times New Roman", 24) + std::string(kNormal));
    };
    const auto rtf = [](std::string_view body) {
        const std::string text = R"({\rtf1\ansi\deff0{\fonttbl{\f0\froman Times New Roman;}}\paperw12240\paperh15840)"
                                 R"(\sectd\pard\plain )" + std::string(body);
        return Bytes(text.begin(), text.end());
    };
    const std::string alpha = docx_paragraph("Alpha"), bravo = docx_paragraph("Bravo");
    const std::string ending = R"(<w:p><w:r><w:t>Charlie</w:t></w:r><w:r><w:br w:type="page"/></w:r></w:p>)";
    return {
        {"break alone, then an empty closing paragraph", package(alpha + alone + closing("") + bravo), {"Alpha", "Bravo"}},
        {"text in the closing paragraph", package(alpha + alone + closing("Delta") + bravo), {"Alpha", "Delta", "Bravo"}},
        {"break ending a paragraph of text", package(alpha + ending + closing("") + bravo), {"Alpha", "Bravo"}},
        {"two breaks", package(alpha + alone + alone + closing("") + bravo), {"Alpha", "", "Bravo"}},
        {"an empty paragraph before the closing one", package(alpha + alone + "<w:p/>" + closing("") + bravo),
         {"Alpha", "", "Bravo"}},
        {"break alone at the document's end", package(alpha + alone), {"Alpha"}},
        {"break ending the document's last paragraph", package(alpha + ending), {"Alpha"}},
        {"an empty last paragraph after the break", package(alpha + alone + "<w:p/>"), {"Alpha", ""}},
        {"rtf break after the last paragraph", rtf(R"(Alpha\par\page})"), {"Alpha"}, DocFormat::Rtf},
        {"rtf break inside the last paragraph", rtf(R"(Alpha\page\par})"), {"Alpha", ""}, DocFormat::Rtf},
    };
}

// Four sections of one line each, "bet <page>" in every footer: the second
// starts on an odd page, the third and fourth on even ones; or the second
// restarts its numbers at 1 and both later ones start on odd pages.
inline Bytes sided_sections_docx(bool restart) {
    constexpr std::string_view page =
        R"(<w:pgSz w:w="12240" w:h="15840"/><w:pgMar w:top="1440" w:right="1440" w:bottom="1440" )"
        R"(w:left="1440" w:header="720" w:footer="720" w:gutter="0"/>)";
    const std::vector<std::string> starts =
        restart ? std::vector<std::string>{"", "oddPage", "oddPage", "oddPage"}
                : std::vector<std::string>{"", "oddPage", "evenPage", "evenPage"};
    std::string body;
    for (std::size_t k = 0; k < starts.size(); ++k) {
        const std::string sect = fmt::format(
            R"(<w:sectPr><w:footerReference w:type="default" r:id="rId11"/>{}{}{}</w:sectPr>)",
            starts[k].empty() ? "" : fmt::format(R"(<w:type w:val="{}"/>)", starts[k]), page,
            restart && k == 1 ? R"(<w:pgNumType w:start="1"/>)" : "");
        const std::string text = fmt::format(R"(<w:r><w:t>s{}p0</w:t></w:r>)", k + 1);
        body += k + 1 < starts.size() ? fmt::format("<w:p><w:pPr>{}</w:pPr>{}</w:p>", sect, text)
                                      : fmt::format("<w:p>{}</w:p>{}", text, sect);
    }
    docx_fixture::Spec spec;
    spec.body = body;
    spec.rels.push_back({"rId1", "styles", "styles.xml"});
    spec.parts["word/styles.xml"] =
        docx_fixture::part_xml("styles", single_spaced_defaults("Times New Roman", 24) + std::string(kNormal));
    spec.rels.push_back({"rId11", "footer", "footer1.xml"});
    spec.parts["word/footer1.xml"] = docx_fixture::part_xml(
        "ftr", R"(<w:p><w:r><w:t xml:space="preserve">bet </w:t></w:r><w:fldSimple w:instr=" PAGE ">)"
               R"(<w:r><w:t>1</w:t></w:r></w:fldSimple></w:p>)");
    spec.parts["[Content_Types].xml"] = docx_fixture::office_content_types({{"word/footer1.xml", "footer"}});
    return docx_fixture::package_of(spec);
}

// The same sections in RTF (\sbkodd, \sbkeven).
inline Bytes sided_sections_rtf(bool restart) {
    std::string rtf =
        R"({\rtf1\ansi\deff0{\fonttbl{\f0\froman Times New Roman;}}\paperw12240\paperh15840\margl1440\margr1440)"
        R"(\margt1440\margb1440)"
        "\n\\sectd\\footery720{\\footer\\pard\\plain\\f0\\fs24 bet {\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}\\par}\n";
    const std::vector<std::string> starts = restart ? std::vector<std::string>{"", "\\sbkodd\\pgnrestart", "\\sbkodd", "\\sbkodd"}
                                                    : std::vector<std::string>{"", "\\sbkodd", "\\sbkeven", "\\sbkeven"};
    for (std::size_t k = 0; k < starts.size(); ++k) {
        if (k) rtf += "\\sect\\sectd\\footery720" + starts[k] + "\n";
        rtf += fmt::format("\\pard\\plain\\f0\\fs24 s{}p0\\par\n", k + 1);
    }
    rtf += "}";
    return Bytes(rtf.begin(), rtf.end());
}

// Lines holding spaces in another face or size than their text, in Times New
// Roman 12 pt (Liberation Serif, 13.8 pt a line), Verdana set in the sans face
// (16.35 pt): three of each kind between the words Alfa .. Hotel. Three
// paragraphs of Verdana spaces alone (mark in Verdana too), three of "Ikki" and
// 20 pt spaces after it, three empty paragraphs whose mark is in Verdana, three
// of a Verdana word, three of Verdana spaces, a line break and "x", and in a
// table cell three more of Verdana spaces alone. LibreOffice's tops of the words:
// Alfa 71.8, Bravo 127.0, Charlie 182.2, Delta 245.1, Echo 307.9, Foxtrot 412.2,
// Golf 426.0, Hotel 481.2: spaces leave a line's height to its text, and a
// paragraph of spaces alone stands in its own face, not the spaces' nor its mark's.
inline Bytes blank_lines_package() {
    const std::string verdana = R"(<w:rFonts w:ascii="Verdana" w:hAnsi="Verdana"/>)";
    const auto run = [](std::string_view text, std::string_view rpr = {}) {
        return fmt::format(R"(<w:r><w:rPr>{}</w:rPr><w:t xml:space="preserve">{}</w:t></w:r>)", rpr, text);
    };
    const auto para = [](std::string_view runs, std::string_view mark = {}) {
        return fmt::format("<w:p><w:pPr>{}</w:pPr>{}</w:p>",
                           mark.empty() ? std::string() : fmt::format("<w:rPr>{}</w:rPr>", mark), runs);
    };
    const auto three = [](const std::string& s) { return s + s + s; };
    const std::string spaces = para(run("    ", verdana), verdana);
    const std::string cell = R"(<w:tbl><w:tblPr><w:tblW w:w="5000" w:type="dxa"/></w:tblPr><w:tblGrid>)"
                             R"(<w:gridCol w:w="5000"/></w:tblGrid><w:tr><w:tc><w:tcPr><w:tcW w:w="5000" w:type="dxa"/>)"
                             R"(</w:tcPr>)" +
                             docx_paragraph("Golf") + three(spaces) + docx_paragraph("Hotel") + "</w:tc></w:tr></w:tbl>";
    const std::string body =
        docx_paragraph("Alfa") + three(spaces) + docx_paragraph("Bravo") +
        three(para(run("Ikki") + run("    ", R"(<w:sz w:val="40"/>)"))) + docx_paragraph("Charlie") +
        three(para("", verdana)) + docx_paragraph("Delta") + three(para(run("soz", verdana))) + docx_paragraph("Echo") +
        three(para(run("    ", verdana) + "<w:r><w:br/></w:r>" + run("x"))) + docx_paragraph("Foxtrot") + cell;
    return docx_package(body, single_spaced_defaults("Times New Roman", 24) + std::string(kNormal));
}

// LibreOffice's tops of the words of `blank_lines_package`.
inline constexpr std::array<std::pair<std::string_view, float>, 8> kBlankLinesTops = {{{"Alfa", 71.8f},
                                                                                    {"Bravo", 127.0f},
                                                                                    {"Charlie", 182.2f},
                                                                                    {"Delta", 245.1f},
                                                                                    {"Echo", 307.9f},
                                                                                    {"Foxtrot", 412.2f},
                                                                                    {"Golf", 426.0f},
                                                                                    {"Hotel", 481.2f}}};

// Boxes of paragraphs in Times New Roman 12 pt, each side a 2.375 pt line:
// numbered items (text at 54 pt, label hanging 18 pt) with a paragraph at 36 pt
// between them, empty ("Aone", "Atwo") or not ("Bone", "Under", "Btwo"), stand
// in one box, its left edge where the items' first lines hang to; an empty
// paragraph at 54 pt between items ("Cone", "Ctwo") is a box of its own; two
// paragraphs hanging from 72 pt to 36 pt share one ("Done", "Dtwo"); one at
// 36 pt and one at 54 pt do not ("Eone", "Etwo"). LibreOffice's tops of the
// words in `kBoxEdgeTops`.
inline Bytes box_edges_package() {
    const std::string line = R"(w:val="single" w:sz="19" w:space="0" w:color="000000"/>)";
    std::string borders = "<w:pBdr>";
    for (const char* side : {"top", "left", "bottom", "right"}) borders += fmt::format("<w:{} {}", side, line);
    borders += "</w:pBdr>";
    const auto item = [&](std::string_view text) {
        return docx_paragraph(text, R"(<w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr>)" + borders +
                                        R"(<w:ind w:left="1080" w:hanging="360"/>)");
    };
    const auto boxed = [&](std::string_view text, std::string_view ind) {
        if (text.empty()) return fmt::format("<w:p><w:pPr>{}{}</w:pPr></w:p>", borders, ind);
        return docx_paragraph(text, borders + std::string(ind));
    };
    const std::string at36 = R"(<w:ind w:left="720" w:firstLine="0"/>)", at54 = R"(<w:ind w:left="1080" w:firstLine="0"/>)",
                      hanging = R"(<w:ind w:left="1440" w:hanging="720"/>)";
    const std::string body = docx_paragraph("Alfa") + item("Aone") + boxed("", at36) + item("Atwo") +
                             docx_paragraph("Bravo") + item("Bone") + boxed("Under", at36) + item("Btwo") +
                             docx_paragraph("Charlie") + item("Cone") + boxed("", at54) + item("Ctwo") +
                             docx_paragraph("Delta") + boxed("Done", hanging) + boxed("Dtwo", hanging) +
                             docx_paragraph("Echo") + boxed("Eone", at36) + boxed("Etwo", at54) + docx_paragraph("Foxtrot");
    docx_fixture::Spec spec;
    spec.body = body + std::string(kLetterSection);
    spec.parts["[Content_Types].xml"] =
        R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
        R"(<Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" )"
        R"(ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
        R"(<Override PartName="/word/numbering.xml" )"
        R"(ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml"/></Types>)";
    spec.rels.push_back({"rId1", "styles", "styles.xml"});
    spec.rels.push_back({"rId2", "numbering", "numbering.xml"});
    spec.parts["word/styles.xml"] =
        docx_fixture::part_xml("styles", single_spaced_defaults("Times New Roman", 24) + std::string(kNormal));
    spec.parts["word/numbering.xml"] = docx_fixture::part_xml(
        "numbering", R"(<w:abstractNum w:abstractNumId="2"><w:lvl w:ilvl="0"><w:start w:val="1"/>)"
                     R"(<w:numFmt w:val="decimal"/><w:lvlText w:val="%1."/><w:lvlJc w:val="left"/><w:pPr>)"
                     R"(<w:ind w:left="1080" w:hanging="360"/></w:pPr></w:lvl></w:abstractNum><w:num w:numId="1">)"
                     R"(<w:abstractNumId w:val="2"/></w:num>)");
    return docx_fixture::package_of(spec);
}

inline constexpr std::array<std::pair<std::string_view, float>, 17> kBoxEdgeTops = {{
    {"Alfa", 71.8f},    {"Aone", 88.0f},  {"Atwo", 115.6f},  {"Bravo", 131.7f}, {"Bone", 147.9f},  {"Under", 161.7f},
    {"Btwo", 175.5f},   {"Charlie", 191.6f}, {"Cone", 207.8f}, {"Ctwo", 244.8f},  {"Delta", 260.9f}, {"Done", 277.1f},
    {"Dtwo", 290.9f},   {"Echo", 307.0f},  {"Eone", 323.2f},  {"Etwo", 341.7f},  {"Foxtrot", 357.8f},
}};

// A picture set as a character: its frame style's style:vertical-pos and
// style:vertical-rel ("" for none), its square size and svg:y in points.
struct SeatedPicture {
    std::string_view pos, rel;
    float size = 24.3f;
    float y = 0.0f;
};

// "Before", `lines` paragraphs of `words` and then the pictures, and "After",
// in Times New Roman 12 pt single lines without spaces between paragraphs.
inline Bytes seated_pictures_odt(std::string_view words, const std::vector<SeatedPicture>& pictures, int lines = 1) {
    const std::string png = kavrin_test::rgb_png(8, 8, [](std::uint32_t, std::uint32_t) { return kavrin_test::Rgb{255, 0, 0}; });
    const std::string data = kavrin_core::base64_encode(
        std::span(reinterpret_cast<const std::uint8_t*>(png.data()), png.size()));
    std::string automatic, frames;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const SeatedPicture& p = pictures[i];
        std::string props;
        if (!p.pos.empty()) props += fmt::format(R"( style:vertical-pos="{}")", p.pos);
        if (!p.rel.empty()) props += fmt::format(R"( style:vertical-rel="{}")", p.rel);
        automatic += fmt::format(R"(<style:style style:name="fr{}" style:family="graphic"><style:graphic-properties{}/>)"
                                 R"(</style:style>)",
                                 i, props);
        frames += fmt::format(R"(<draw:frame draw:style-name="fr{0}" draw:name="P{0}" text:anchor-type="as-char" )"
                              R"(svg:y="{1}pt" svg:width="{2}pt" svg:height="{2}pt"><draw:image><office:binary-data>{3})"
                              R"(</office:binary-data></draw:image></draw:frame>)",
                              i, p.y, p.size, data);
    }
    const std::string styles =
        R"(<style:default-style style:family="paragraph"><style:paragraph-properties fo:margin-top="0in" )"
        R"(fo:margin-bottom="0in"/><style:text-properties fo:font-family="'Times New Roman'" fo:font-size="12pt"/>)"
        R"(</style:default-style>)";
    std::string body = "<text:p>Before</text:p>";
    for (int i = 0; i < lines; ++i) body += fmt::format("<text:p>{}{}</text:p>", words, frames);
    return odt_package(styles, body + "<text:p>After</text:p>", automatic);
}

// The same in a DOCX: `words`, then inline pictures (wp:inline) of these sizes.
// (A picture's ids repeat over the lines: LibreOffice and the reader take them.)
inline Bytes inline_pictures_docx(std::string_view words, const std::vector<float>& sizes, int lines = 1) {
    const auto p = [](std::string_view inner) { return fmt::format("<w:p>{}</w:p>", inner); };
    const auto t = [](std::string_view text) {
        return text.empty() ? std::string() : fmt::format(R"(<w:r><w:t xml:space="preserve">{}</w:t></w:r>)", text);
    };
    std::string middle = t(words);
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const long emu = std::lround(sizes[i] * 12700.0f);
        middle += fmt::format(
            R"(<w:r><w:drawing><wp:inline distT="0" distB="0" distL="0" distR="0"><wp:extent cx="{0}" cy="{0}"/>)"
            R"(<wp:docPr id="{1}" name="P{1}"/><a:graphic><a:graphicData )"
            R"(uri="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:pic><pic:nvPicPr><pic:cNvPr )"
            R"(id="{1}" name="P{1}"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed="rImg"/><a:stretch>)"
            R"(<a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="{0}" )"
            R"(cy="{0}"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></pic:spPr></pic:pic>)"
            R"(</a:graphicData></a:graphic></wp:inline></w:drawing></w:r>)",
            emu, i + 1);
    }
    docx_fixture::Spec spec;
    spec.body = p(t("Before"));
    for (int i = 0; i < lines; ++i) spec.body += p(middle);
    spec.body += p(t("After")) + std::string(kLetterSection);
    spec.parts["[Content_Types].xml"] =
        R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
        R"(<Default Extension="xml" ContentType="application/xml"/><Default Extension="png" ContentType="image/png"/>)"
        R"(<Override PartName="/word/document.xml" )"
        R"(ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>)";
    spec.rels.push_back({"rId1", "styles", "styles.xml"});
    spec.rels.push_back({"rImg", "image", "media/p.png"});
    spec.parts["word/styles.xml"] = docx_fixture::part_xml("styles", single_spaced_defaults("Times New Roman", 24));
    spec.parts["word/media/p.png"] =
        kavrin_test::rgb_png(8, 8, [](std::uint32_t, std::uint32_t) { return kavrin_test::Rgb{255, 0, 0}; });
    return docx_fixture::package_of(spec);
}

}  // namespace office_fixtures
