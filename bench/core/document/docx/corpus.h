// The generated document both DOCX benchmarks work on: paragraphs with lists,
// runs of several styles and a link, tables and pictures.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "core/document/document.h"
#include "core/document/package/package.h"
#include "tests/core/document/docx/fixture.h"

namespace docx_corpus {

// The namespaces and byte helper of the DOCX test packages.
using docx_fixture::bytes_of;
using docx_fixture::kNs;
// The relationship types are built by appending a bare name to this prefix, as in
// "{}officeDocument" or "{}image", so it has to end with its separator.
inline constexpr std::string_view kRel = docx_fixture::kRelNs;

// Paragraph i: a heading every 50, a list item every 7; `tail` ends it.
inline std::string paragraph(int i, std::string_view tail = {}) {
    // Headings return early, so `tail` is dropped when i is a multiple of 50. Paragraphs 0 and 150
    // become Heading1, 50 and 100 become Heading2.
    if (i % 50 == 0) {
        return fmt::format(R"(<w:p><w:pPr><w:pStyle w:val="Heading{}"/></w:pPr><w:r><w:t>Section {}</w:t></w:r></w:p>)",
                           i % 150 == 0 ? 1 : 2, i);
    }
    std::string list;
    // The level and the list move together: i = 7 gives level 1 of list 2, i = 14 gives level 0 of
    // list 1. The numbering part of the package therefore has to define numId 1 and 2, each with
    // levels 0 and 1.
    if (i % 7 == 0) list = fmt::format(R"(<w:numPr><w:ilvl w:val="{}"/><w:numId w:val="{}"/></w:numPr>)", i % 2, 1 + i % 2);
    // `list` comes before the spacing because the schema fixes the order of elements in w:pPr.
    // `tail` goes in as raw XML after the last run, so it must be whole runs, not plain text. The
    // link resolves only if the package's relationships define rIdLink.
    return fmt::format(
        R"(<w:p><w:pPr>{}<w:spacing w:after="120" w:line="276" w:lineRule="auto"/><w:jc w:val="both"/></w:pPr>)"
        R"(<w:r><w:t xml:space="preserve">Paragraph {} holds ordinary words of a report, </w:t></w:r>)"
        R"(<w:r><w:rPr><w:b/><w:sz w:val="24"/></w:rPr><w:t>a bold phrase</w:t></w:r>)"
        R"(<w:r><w:t xml:space="preserve">, some </w:t></w:r><w:r><w:rPr><w:i/><w:color w:val="1F4E79"/></w:rPr><w:t>italic words</w:t></w:r>)"
        R"(<w:hyperlink r:id="rIdLink"><w:r><w:rPr><w:rStyle w:val="Hyperlink"/></w:rPr><w:t xml:space="preserve"> and a link</w:t></w:r></w:hyperlink>)"
        R"(<w:r><w:tab/><w:t>with a tab and the end of the sentence.</w:t></w:r>{}</w:p>)",
        list, i, tail);
}

// Four rows of three cells; the text "T2 R0 C1" names table, row and column, so each cell is
// distinct. The three 3000 columns add up to the table width of 9000.
inline std::string table(int t) {
    std::string out = R"(<w:tbl><w:tblPr><w:tblW w:w="9000" w:type="dxa"/></w:tblPr><w:tblGrid>)"
                      R"(<w:gridCol w:w="3000"/><w:gridCol w:w="3000"/><w:gridCol w:w="3000"/></w:tblGrid>)";
    for (int r = 0; r < 4; ++r) {
        out += "<w:tr>";
        for (int c = 0; c < 3; ++c) {
            out += fmt::format(R"(<w:tc><w:tcPr><w:tcW w:w="3000" w:type="dxa"/></w:tcPr><w:p><w:r><w:t>T{} R{} C{}</w:t></w:r></w:p></w:tc>)",
                               t, r, c);
        }
        out += "</w:tr>";
    }
    return out + "</w:tbl>";
}

// A paragraph holding the inline picture of relationship rIdImg{k}.
inline std::string drawing(int k) {
    // The positional {0} repeats k in the ids, the names and the relationship id, which keeps them
    // in step. The caller has to add a relationship rIdImg{k} for each k it draws.
    return fmt::format(
        R"(<w:p><w:r><w:drawing><wp:inline><wp:extent cx="1828800" cy="1828800"/><wp:docPr id="{0}" name="Picture {0}"/>)"
        R"(<a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:pic>)"
        R"(<pic:nvPicPr><pic:cNvPr id="{0}" name="image{0}.png"/><pic:cNvPicPr/></pic:nvPicPr>)"
        R"(<pic:blipFill><a:blip r:embed="rIdImg{0}"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>)"
        R"(<pic:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="1828800" cy="1828800"/></a:xfrm><a:prstGeom prst="rect"/></pic:spPr>)"
        R"(</pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>)",
        k);
}

// The package relationship to word/document.xml and that part holding `body`.
inline void put_main(kavrin_core::document::package::Package& p, std::string_view body) {
    p.put("_rels/.rels",
          bytes_of(fmt::format(R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                               R"(<Relationship Id="rId1" Type="{}officeDocument" Target="word/document.xml"/></Relationships>)",
                               kRel)));
    // `body` is inserted unescaped, so it must be well-formed XML with any w:sectPr last. The
    // prefixes used by the paragraphs, tables and drawings are bound by kNs on the root element.
    p.put("word/document.xml",
          bytes_of(fmt::format(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document {}><w:body>{}</w:body></w:document>)",
                               kNs, body)));
}

}  // namespace docx_corpus
