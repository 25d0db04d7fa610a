// DOCX files of bordered paragraphs (w:pBdr), Times New Roman 12 on letter
// pages: the room LibreOffice gives a box's lines. Shared by the export's and
// the editor's tests.
#pragma once

#include <string>
#include <string_view>

#include <fmt/format.h>

#include "tests/core/document/pdf_export/file_fixtures.h"
#include "tests/core/document/pdf_export/office_fixtures.h"

namespace border_fixtures {

using namespace file_fixtures;

// A w:pBdr of single lines of `sz` eighths of a point, `space` points from the text.
inline std::string borders(std::initializer_list<std::string_view> sides, int sz, int space) {
    std::string out = "<w:pBdr>";
    for (std::string_view side : sides)
        out += fmt::format(R"(<w:{} w:val="single" w:sz="{}" w:space="{}" w:color="000000"/>)", side, sz, space);
    return out + "</w:pBdr>";
}

inline std::string box(int sz, int space) { return borders({"top", "left", "bottom", "right"}, sz, space); }

// A box of four lines of one w:val.
inline std::string styled_box(std::string_view val, int sz, int space) {
    std::string out = "<w:pBdr>";
    for (std::string_view side : {"top", "left", "bottom", "right"})
        out += fmt::format(R"(<w:{} w:val="{}" w:sz="{}" w:space="{}" w:color="000000"/>)", side, val, sz, space);
    return out + "</w:pBdr>";
}

inline constexpr std::string_view kBoxStyles =
    R"(<w:style w:type="paragraph" w:styleId="Boxed"><w:name w:val="Boxed"/><w:basedOn w:val="Normal"/>)"
    R"(<w:pPr><w:pBdr><w:top w:val="single" w:sz="12" w:space="2" w:color="000000"/>)"
    R"(<w:bottom w:val="single" w:sz="12" w:space="2" w:color="000000"/></w:pBdr></w:pPr></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="Open"><w:name w:val="Open"/><w:basedOn w:val="Boxed"/>)"
    R"(<w:pPr><w:pBdr><w:top w:val="nil"/></w:pBdr></w:pPr></w:style>)";

// Page 1: single boxes of four widths and spaces; groups of three with equal
// borders, with a line between, with a different box in the middle, of a
// bottom line only and a top line only; boxes with space before and after; a
// style's box, and a style based on it taking its top line away. Each case is
// followed by a plain paragraph.
inline Bytes bordered_paragraphs_package() {
    std::string body = docx_paragraph("P0");
    const int sizes[][2] = {{6, 0}, {6, 4}, {24, 1}, {12, 10}};
    for (int i = 0; i < 4; ++i)
        body += docx_paragraph(fmt::format("B{}", i), box(sizes[i][0], sizes[i][1])) +
                docx_paragraph(fmt::format("N{}", i));
    const std::string groups[] = {
        box(6, 4),
        borders({"top", "left", "bottom", "right", "between"}, 6, 4),
        "",
        borders({"bottom"}, 6, 1),
        borders({"top"}, 6, 1),
    };
    for (int g = 0; g < 5; ++g) {
        for (int i = 0; i < 3; ++i) {
            const std::string ppr = g == 2 ? (i == 1 ? box(6, 4) : box(12, 2)) : groups[g];
            body += docx_paragraph(fmt::format("G{}{}", g, i), ppr);
        }
        body += docx_paragraph(fmt::format("M{}", g));
    }
    const std::string spaced = box(6, 4) + R"(<w:spacing w:before="240" w:after="120"/>)";
    for (int i = 0; i < 2; ++i) body += docx_paragraph(fmt::format("S{}", i), spaced);
    body += docx_paragraph("Q0", R"(<w:spacing w:before="240"/>)");
    body += docx_paragraph("Y0", R"(<w:pStyle w:val="Boxed"/>)") + docx_paragraph("Y1", R"(<w:pStyle w:val="Boxed"/>)");
    body += docx_paragraph("Y2") + docx_paragraph("Y3", R"(<w:pStyle w:val="Open"/>)") + docx_paragraph("Y4");
    // One box over paragraphs of other indents: a heading, an empty line, hanging items.
    const std::string thick = box(19, 0);
    body += docx_paragraph("H0", thick + R"(<w:ind w:firstLine="720"/>)") + "<w:p><w:pPr>" + thick +
            R"(<w:ind w:firstLine="720"/></w:pPr></w:p>)";
    for (int i = 0; i < 3; ++i)
        body += docx_paragraph(fmt::format("I{}", i), thick + R"(<w:ind w:left="1440" w:hanging="720"/>)");
    body += docx_paragraph("Y5");
    return docx_package(body, single_spaced_defaults("Times New Roman", 24) + std::string(kNormal) +
                                  std::string(kBoxStyles));
}

// A box of six paragraphs that a page break cuts after its second, then a box
// starting a page (w:pageBreakBefore).
inline Bytes box_at_a_page_break_package() {
    std::string body;
    for (int i = 0; i < 44; ++i) body += docx_paragraph(fmt::format("A{}", i));
    for (int i = 0; i < 6; ++i) body += docx_paragraph(fmt::format("G{}", i), box(6, 4));
    body += docx_paragraph("N0") + docx_paragraph("Z0", box(6, 4) + "<w:pageBreakBefore/>") + docx_paragraph("Z1");
    return docx_package(body, single_spaced_defaults("Times New Roman", 24) + std::string(kNormal));
}

// Boxes in each line style LibreOffice draws its own way, each followed by a
// plain paragraph: single, double of two widths, triple (drawn double),
// dotted, dashed, small-gap dashes, dash-dot, dash-dot-dot, thick.
inline Bytes styled_boxes_package() {
    const std::pair<std::string_view, int> styles[] = {
        {"single", 8},       {"double", 4},  {"double", 16},     {"triple", 4},  {"dotted", 8},
        {"dashed", 16},      {"dashSmallGap", 8}, {"dotDash", 8}, {"dotDotDash", 8}, {"thick", 8}};
    std::string body = docx_paragraph("P0");
    for (std::size_t i = 0; i < std::size(styles); ++i)
        body += docx_paragraph(fmt::format("B{}", i), styled_box(styles[i].first, styles[i].second, 4)) +
                docx_paragraph(fmt::format("N{}", i));
    return docx_package(body, single_spaced_defaults("Times New Roman", 24) + std::string(kNormal));
}

// `plain` one-line paragraphs, then a box of eight whose lines stand 10 pt
// from the text, so that the page's last line fits without the bottom line's
// room and not with it; a plain paragraph after.
inline Bytes box_cut_by_a_page_package(int plain) {
    std::string body;
    for (int i = 0; i < plain; ++i) body += docx_paragraph(fmt::format("A{}", i));
    for (int i = 0; i < 8; ++i) body += docx_paragraph(fmt::format("G{}", i), box(6, 10));
    body += docx_paragraph("N0");
    return docx_package(body, single_spaced_defaults("Times New Roman", 24) + std::string(kNormal));
}

// The ODT fixtures' default paragraph: no space between paragraphs, Liberation
// Serif 12.
inline constexpr std::string_view kOdtDefaultStyle =
    R"(<style:default-style style:family="paragraph"><style:paragraph-properties fo:margin-top="0pt" )"
    R"(fo:margin-bottom="0pt"/><style:text-properties style:font-name="Liberation Serif" )"
    R"(fo:font-family="Liberation Serif" fo:font-size="12pt"/></style:default-style>)";

// The same in ODT, Liberation Serif 12: a box's lines and padding stand inside
// the paragraph's margins, so its side lines narrow the text. A single box, a
// group of three, top and bottom lines only, a wrapping boxed paragraph.
inline Bytes bordered_odt_package() {
    const std::string styles(kOdtDefaultStyle);
    const std::string automatic =
        R"(<style:style style:name="B" style:family="paragraph"><style:paragraph-properties )"
        R"(fo:border="0.75pt solid #000000" fo:padding="4pt"/></style:style>)"
        R"(<style:style style:name="C" style:family="paragraph"><style:paragraph-properties )"
        R"(fo:border-top="1.5pt solid #000000" fo:border-bottom="1.5pt solid #000000" fo:border-left="none" )"
        R"(fo:border-right="none" fo:padding-top="2pt" fo:padding-bottom="2pt"/></style:style>)";
    std::string words;
    for (int i = 0; i < 12; ++i) words += " lorem ipsum dolor sit amet";
    std::string body = "<text:p>P0</text:p><text:p text:style-name=\"B\">B0</text:p><text:p>N0</text:p>";
    for (int i = 0; i < 3; ++i) body += fmt::format("<text:p text:style-name=\"B\">G{}</text:p>", i);
    body += "<text:p>N1</text:p><text:p text:style-name=\"C\">C0</text:p><text:p>N2</text:p>";
    body += "<text:p>L" + words + "</text:p><text:p text:style-name=\"B\">X" + words + "</text:p><text:p>N3</text:p>";
    return office_fixtures::odt_package(styles, body, automatic);
}

// ODT boxes of a double line (fo:border's width is both lines and the gap),
// its line widths given and not, dotted and dashed lines.
inline Bytes styled_boxes_odt_package() {
    const std::string styles(kOdtDefaultStyle);
    const std::string lines[] = {R"(fo:border="3pt double #000000" style:border-line-width="1pt 1pt 1pt")",
                                 R"(fo:border="1.5pt double #000000")", R"(fo:border="1pt dotted #000000")",
                                 R"(fo:border="1pt dashed #000000")"};
    std::string automatic, body = "<text:p>P0</text:p>";
    for (std::size_t i = 0; i < std::size(lines); ++i) {
        automatic += fmt::format(R"(<style:style style:name="B{}" style:family="paragraph"><style:paragraph-properties )"
                                 R"({} fo:padding="4pt"/></style:style>)", i, lines[i]);
        body += fmt::format(R"(<text:p text:style-name="B{0}">B{0}</text:p><text:p>N{0}</text:p>)", i);
    }
    return office_fixtures::odt_package(styles, body, automatic);
}

// RTF boxes of double, dotted, dashed and dash-dot lines, 1 pt wide, 4 pt from the text.
inline std::string styled_boxes_rtf() {
    std::string rtf =
        R"({\rtf1\ansi\deff0{\fonttbl{\f0\froman Times New Roman;}})"
        R"(\paperw12240\paperh15840\margl1440\margr1440\margt1440\margb1440 )"
        "\n\\pard\\plain\\f0\\fs24 P0\\par\n";
    const std::string_view styles[] = {"brdrdb", "brdrdot", "brdrdash", "brdrdashd"};
    for (std::size_t i = 0; i < std::size(styles); ++i)
        rtf += fmt::format(R"(\pard\plain\box\{}\brdrw20\brsp80\f0\fs24 B{}\par)" "\n"
                           R"(\pard\plain\f0\fs24 N{}\par)" "\n", styles[i], i, i);
    return rtf + "}";
}

// The same in RTF, Times New Roman 12: a box of 0.75 pt lines 4 pt from the text,
// a group of three with red top and bottom lines; \\pard ends each.
inline std::string bordered_rtf() {
    std::string rtf =
        R"({\rtf1\ansi\deff0{\fonttbl{\f0\froman Times New Roman;}}{\colortbl;\red255\green0\blue0;})"
        R"(\paperw12240\paperh15840\margl1440\margr1440\margt1440\margb1440 )"
        "\n\\pard\\plain\\f0\\fs24 P0\\par\n";
    rtf += R"(\pard\plain\box\brdrs\brdrw15\brsp80\f0\fs24 B0\par)" "\n";
    rtf += R"(\pard\plain\f0\fs24 N0\par)" "\n";
    for (int i = 0; i < 3; ++i)
        rtf += fmt::format(R"(\pard\plain\brdrt\brdrs\brdrw30\brsp40\brdrcf1\brdrb\brdrs\brdrw30\brsp40\brdrcf1)"
                           R"(\f0\fs24 G{}\par)" "\n", i);
    rtf += R"(\pard\plain\f0\fs24 N1\par})";
    return rtf;
}

// Boxes to carry into the other formats, Times New Roman 12: a single box, a
// group of three sharing one with a line between, red top and bottom lines, an
// indented box, and a style's box over two paragraphs.
inline Bytes boxes_to_convert_package() {
    std::string body = docx_paragraph("P0") + docx_paragraph("B0", box(6, 4)) + docx_paragraph("N0");
    for (int i = 0; i < 3; ++i)
        body += docx_paragraph(fmt::format("G{}", i), borders({"top", "left", "bottom", "right", "between"}, 6, 4));
    body += docx_paragraph("N1");
    const std::string red = R"(<w:pBdr><w:top w:val="single" w:sz="12" w:space="2" w:color="FF0000"/>)"
                            R"(<w:bottom w:val="single" w:sz="12" w:space="2" w:color="FF0000"/></w:pBdr>)";
    for (int i = 0; i < 2; ++i) body += docx_paragraph(fmt::format("R{}", i), red);
    body += docx_paragraph("N2") +
            docx_paragraph("I0", box(12, 3) + R"(<w:ind w:left="1440" w:right="720"/>)") + docx_paragraph("N3");
    body += docx_paragraph("Y0", R"(<w:pStyle w:val="Boxed"/>)") + docx_paragraph("Y1", R"(<w:pStyle w:val="Boxed"/>)");
    body += docx_paragraph("N4");
    // Each run names its face, which every format's writer says.
    const std::string face = R"(<w:rPr><w:rFonts w:ascii="Times New Roman" w:hAnsi="Times New Roman"/><w:sz w:val="24"/></w:rPr>)";
    for (std::size_t at = 0; (at = body.find("<w:r><w:t", at)) != std::string::npos; at += face.size())
        body.insert(at + 5, face);
    return docx_package(body, single_spaced_defaults("Times New Roman", 24) + std::string(kNormal) +
                                  std::string(kBoxStyles));
}

// The ODT boxes above with each run naming its face, to carry into the other formats.
inline Bytes boxes_to_convert_odt() {
    const std::string styles(kOdtDefaultStyle);
    const std::string automatic =
        R"(<style:style style:name="B" style:family="paragraph"><style:paragraph-properties )"
        R"(fo:border="0.75pt solid #000000" fo:padding="4pt"/></style:style>)"
        R"(<style:style style:name="C" style:family="paragraph"><style:paragraph-properties )"
        R"(fo:border-top="1.5pt solid #ff0000" fo:border-bottom="1.5pt solid #ff0000" fo:border-left="none" )"
        R"(fo:border-right="none" fo:padding-top="2pt" fo:padding-bottom="2pt"/></style:style>)"
        R"(<style:style style:name="M" style:family="paragraph"><style:paragraph-properties fo:margin-left="1in" )"
        R"(fo:margin-right="0.5in" fo:border="1.5pt solid #000000" fo:padding="3pt"/></style:style>)"
        R"(<style:style style:name="T" style:family="text"><style:text-properties style:font-name="Liberation Serif" )"
        R"(fo:font-size="12pt"/></style:style>)";
    const auto p = [](std::string_view style, std::string_view text) {
        return fmt::format(R"(<text:p{}><text:span text:style-name="T">{}</text:span></text:p>)",
                           style.empty() ? std::string() : fmt::format(R"( text:style-name="{}")", style), text);
    };
    std::string body = p("", "P0") + p("B", "B0") + p("", "N0");
    for (int i = 0; i < 3; ++i) body += p("B", fmt::format("G{}", i));
    body += p("", "N1") + p("C", "C0") + p("", "N2") + p("M", "I0") + p("", "N3");
    return office_fixtures::odt_package(styles, body, automatic);
}

// ODT padding on sides without a line, Liberation Serif 12: LibreOffice keeps
// it as room. A bottom line with padding all round; padding and no line; three
// such paragraphs sharing one box; a left line with other padding on each side
// over a wrapping paragraph; boxes that do not join (style:join-border="false").
inline Bytes padded_odt_package() {
    const std::string styles(kOdtDefaultStyle);
    const std::string automatic =
        R"(<style:style style:name="A" style:family="paragraph"><style:paragraph-properties )"
        R"(fo:border-bottom="0.75pt solid #000000" fo:padding="10pt"/></style:style>)"
        R"(<style:style style:name="Z" style:family="paragraph"><style:paragraph-properties fo:padding="10pt"/>)"
        R"(</style:style><style:style style:name="L" style:family="paragraph"><style:paragraph-properties )"
        R"(fo:border-left="0.75pt solid #000000" fo:padding-left="6pt" fo:padding-top="10pt" )"
        R"(fo:padding-bottom="10pt" fo:padding-right="24pt"/></style:style>)"
        R"(<style:style style:name="J" style:family="paragraph"><style:paragraph-properties )"
        R"(fo:border="0.75pt solid #000000" fo:padding="4pt" style:join-border="false"/></style:style>)";
    std::string words;
    for (int i = 0; i < 12; ++i) words += " lorem ipsum dolor sit amet";
    std::string body = R"(<text:p>P0</text:p><text:p text:style-name="A">A0</text:p><text:p>N0</text:p>)";
    body += R"(<text:p text:style-name="Z">Z0</text:p><text:p>N1</text:p>)";
    for (int i = 0; i < 3; ++i) body += fmt::format(R"(<text:p text:style-name="A">G{}</text:p>)", i);
    body += R"(<text:p>N2</text:p><text:p text:style-name="L">L0)" + words + "</text:p><text:p>N3</text:p>";
    body += R"(<text:p text:style-name="J">J0</text:p><text:p text:style-name="J">J1</text:p><text:p>N4</text:p>)";
    return office_fixtures::odt_package(styles, body, automatic);
}

// An RTF whose style sheet gives the borders, the paragraphs naming styles:
// a boxed style (B0, B1); one based on it naming a bottom line of its own (H0,
// which LibreOffice draws no line for); one based on it naming none (K0, the
// base's box); a style of a bottom line under a paragraph adding its own top
// line (U0: both) and under one naming none (V0: no line, as LibreOffice reads a
// style's single sides only beside a paragraph's own).
inline std::string styled_borders_rtf() {
    std::string rtf =
        R"({\rtf1\ansi\deff0{\fonttbl{\f0\froman Times New Roman;}}{\colortbl;\red0\green0\blue255;})"
        R"({\stylesheet{\s0 Normal;}{\s1\box\brdrs\brdrw15\brsp80 Boxed;})"
        R"({\s2\sbasedon1\brdrb\brdrs\brdrw30\brsp40\brdrcf1 Heavy;}{\s3\brdrb\brdrs\brdrw60\brsp100\brdrcf1 Under;})"
        R"({\s4\sbasedon1 Inner;}})"
        R"(\paperw12240\paperh15840\margl1440\margr1440\margt1440\margb1440 )"
        "\n\\pard\\plain\\f0\\fs24 P0\\par\n";
    const auto paragraph = [&](std::string_view words, std::string_view text) {
        rtf += fmt::format(R"(\pard\plain{}\f0\fs24 {}\par)" "\n", words, text);
    };
    paragraph(R"(\s1)", "B0");
    paragraph(R"(\s1)", "B1");
    paragraph("", "N0");
    paragraph(R"(\s2)", "H0");
    paragraph("", "N1");
    paragraph(R"(\s4)", "K0");
    paragraph("", "N2");
    paragraph(R"(\s3\brdrt\brdrs\brdrw15\brsp20)", "U0");
    paragraph("", "N3");
    paragraph(R"(\s3)", "V0");
    rtf += R"(\pard\plain\f0\fs24 N4\par})";
    return rtf;
}

}  // namespace border_fixtures
