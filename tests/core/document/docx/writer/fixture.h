// Small DOCX packages built in the tests: a source holding one of most things a
// word processor writes (styles, numbering, a link, a picture, a footnote, a
// table, a comment, a header and a footer, parts the model does not read), and
// pictures made on the spot.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <stb/stb_image_write.h>

#include "core/document/package/package.h"
#include "tests/support/bytes.h"

namespace writer_fixture {

namespace kd = kavrin_core::document;

using kavrin_test::bytes_of;

// Builds DOCX packages in memory from XML strings and generated pictures. rich_source puts each
// part into a Package and finishes it into bytes; the parts find each other by relationship,
// style, numbering, footnote and comment ids, so an id changed in one string must change in those
// that refer to it. The with_header flag has to reach the body, the content types and the
// relationships alike, or references and parts no longer agree. The image encoder hands over its
// output through this callback, possibly in several pieces, so each call adds to the end of the
// Bytes passed as context.
inline void append(void* context, void* data, int size) {
    auto* out = static_cast<kd::Bytes*>(context);
    auto* p = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), p, p + size);
}

// A w x h picture in a colour, as PNG or as TGA (a type the sniffer does not know).
inline kd::Bytes picture(int w, int h, std::uint8_t shade, bool tga = false) {
    // One value fills all three channels, so the colour is a grey; 20 x 10 pixels take 600 bytes.
    // The product is formed in int before the cast, so it must fit there.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w * h * 3), shade);
    kd::Bytes out;
    if (tga) {
        stbi_write_tga_to_func(append, &out, w, h, 3, pixels.data());
    } else {
        // The last argument is the length of a row in bytes: rows are packed, so a width of 20
        // gives 60.
        stbi_write_png_to_func(append, &out, w, h, 3, pixels.data(), w * 3);
    }
    return out;
}

// Only the opening tag; document_xml appends the body and the closing tag. mc:Ignorable lets a
// reader that does not know w14 pass over the paraId attribute, and it needs the w14 prefix
// declared here.
inline constexpr std::string_view kRoot =
    R"(<w:document xmlns:wpc="http://schemas.microsoft.com/office/word/2010/wordprocessingCanvas" )"
    R"(xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" )"
    R"(xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" )"
    R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
    R"(xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture" )"
    R"(xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" )"
    R"(xmlns:w14="http://schemas.microsoft.com/office/word/2010/wordml" mc:Ignorable="w14">)";

// The id in rid is resolved against the relationships of the part that holds the drawing, so the
// same string can mean different pictures in the body and in a header. The size is written twice,
// in wp:extent and a:ext, and both must agree: 254000 x 127000 EMU at 12700 to the point is 20 x
// 10 points. The result has to be placed inside a run.
inline std::string drawing(std::string_view rid, int id) {
    return "<w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent cx=\"254000\" "
           "cy=\"127000\"/><wp:docPr id=\"" +
           std::to_string(id) +
           "\" name=\"Picture 1\"/><a:graphic><a:graphicData "
           "uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic><pic:nvPicPr><pic:cNvPr "
           "id=\"0\" name=\"image1.png\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"" +
           std::string(rid) +
           "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext "
           "cx=\"254000\" cy=\"127000\"/></a:xfrm><a:prstGeom "
           "prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData></a:graphic></wp:inline>"
           "</w:drawing>";
}

// The flag changes only the section properties at the end; paragraphs, table and ids are the same
// either way. The body relies on rId8 and rId9 from document_rels, numbering 1, footnote 1 and
// comment 5.
inline std::string document_xml(bool with_header) {
    std::string body =
        R"(<w:body>)"
        R"(<w:p><w:pPr><w:pStyle w:val="Heading1"/></w:pPr><w:r><w:t>Report title</w:t></w:r></w:p>)"
        R"(<w:p w14:paraId="1A2B3C4D"><w:bookmarkStart w:id="0" w:name="start"/><w:r><w:t xml:space="preserve">Hello </w:t></w:r>)"
        R"(<w:r><w:rPr><w:b/><w:lang w:val="en-GB"/></w:rPr><w:t>world</w:t></w:r>)"
        R"(<w:hyperlink r:id="rId9"><w:r><w:rPr><w:rStyle w:val="Hyperlink"/></w:rPr><w:t>a link</w:t></w:r></w:hyperlink>)"
        R"(<w:bookmarkEnd w:id="0"/></w:p>)"
        R"(<w:p><w:pPr><w:pStyle w:val="ListParagraph"/><w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr></w:pPr><w:r><w:t>item one</w:t></w:r></w:p>)"
        R"(<w:p><w:pPr><w:pStyle w:val="ListParagraph"/><w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr></w:pPr><w:r><w:t>item two</w:t></w:r></w:p>)"
        R"(<w:p><w:r><w:t>Noted</w:t></w:r><w:r><w:rPr><w:rStyle w:val="FootnoteReference"/></w:rPr><w:footnoteReference w:id="1"/></w:r></w:p>)"
        R"(<w:p><w:r>)" +
        drawing("rId8", 1) +
        R"(</w:r></w:p>)"
        R"(<w:tbl><w:tblPr><w:tblW w:w="0" w:type="auto"/></w:tblPr><w:tblGrid><w:gridCol w:w="3000"/><w:gridCol w:w="4000"/></w:tblGrid>)"
        R"(<w:tr><w:tc><w:tcPr><w:tcW w:w="3000" w:type="dxa"/></w:tcPr><w:p><w:r><w:t>a1</w:t></w:r></w:p></w:tc>)"
        R"(<w:tc><w:tcPr><w:tcW w:w="4000" w:type="dxa"/></w:tcPr><w:p><w:r><w:t>b1</w:t></w:r></w:p></w:tc></w:tr>)"
        R"(<w:tr><w:tc><w:p><w:r><w:t>a2</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>b2</w:t></w:r></w:p></w:tc></w:tr></w:tbl>)"
        R"(<w:p><w:commentRangeStart w:id="5"/><w:r><w:t>Commented</w:t></w:r><w:commentRangeEnd w:id="5"/>)"
        R"(<w:r><w:commentReference w:id="5"/></w:r></w:p>)"
        R"(<w:sectPr>)";
    // These references come before the page size, as the schema orders the children of w:sectPr.
    // rId4 and rId5 exist in document_rels only under the same flag.
    if (with_header) body += R"(<w:headerReference w:type="default" r:id="rId4"/><w:footerReference w:type="default" r:id="rId5"/>)";
    // Lengths are in twentieths of a point: 11906 / 20 = 595.3 wide, 16838 / 20 = 841.9 high, and
    // margins of 1440 are 72 points.
    body += R"(<w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440" )"
            R"(w:header="708" w:footer="708" w:gutter="0"/><w:cols w:space="708"/><w:docGrid w:linePitch="360"/></w:sectPr>)"
            R"(</w:body></w:document>)";
    // The newline is a separate ordinary literal because a raw string would keep the backslash and
    // the n as two characters.
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)" "\n" + std::string(kRoot) + body;
}

// Paragraphs and runs refer to a style by its styleId, not by its name: the heading is "Heading1"
// in the body and "heading 1" as a name. Outline level 0 is the topmost. Paragraphs without a
// style of their own fall to Normal, the default.
inline constexpr std::string_view kStyles =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
    R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/><w:basedOn w:val="Normal"/><w:pPr><w:outlineLvl w:val="0"/></w:pPr></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="ListParagraph"><w:name w:val="List Paragraph"/><w:basedOn w:val="Normal"/></w:style>)"
    R"(<w:style w:type="character" w:styleId="Hyperlink"><w:name w:val="Hyperlink"/><w:rPr><w:color w:val="0563C1"/><w:u w:val="single"/></w:rPr></w:style>)"
    R"(<w:style w:type="character" w:styleId="FootnoteReference"><w:name w:val="footnote reference"/><w:rPr><w:vertAlign w:val="superscript"/></w:rPr></w:style>)"
    R"(</w:styles>)";

// The body names w:num 1, which points to abstract definition 0, so the two ids differ on purpose
// of the format. With start 1 and the pattern "%1." the two items are numbered 1. and 2.
inline constexpr std::string_view kNumbering =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:numbering xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
    R"(<w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="decimal"/><w:lvlText w:val="%1."/></w:lvl></w:abstractNum>)"
    R"(<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num></w:numbering>)";

// Ids -1 and 0 are the separator lines, told apart by their w:type, so the first real note has id
// 1, the one the body refers to. xml:space keeps the blank before "Note text".
inline constexpr std::string_view kFootnotes =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:footnotes xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<w:footnote w:type="separator" w:id="-1"><w:p><w:r><w:separator/></w:r></w:p></w:footnote>)"
    R"(<w:footnote w:type="continuationSeparator" w:id="0"><w:p><w:r><w:continuationSeparator/></w:r></w:p></w:footnote>)"
    R"(<w:footnote w:id="1"><w:p><w:r><w:rPr><w:rStyle w:val="FootnoteReference"/></w:rPr><w:footnoteRef/></w:r><w:r><w:t xml:space="preserve"> Note text</w:t></w:r></w:p></w:footnote>)"
    R"(</w:footnotes>)";

// The words are the same as in header_with_picture, so a check on the header's text holds for
// both. This one uses no relationship id and so needs no relationships part.
inline constexpr std::string_view kHeader =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:hdr xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><w:p><w:r><w:t>Header text</w:t></w:r></w:p></w:hdr>)";

inline constexpr std::string_view kFooter =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:ftr xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:p><w:r><w:t>Footer text</w:t></w:r></w:p></w:ftr>)";

// Id 5 must match the range start, range end and reference in the body. It also differs from the
// comment's position in the list, which is 0.
inline constexpr std::string_view kComments =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:comments xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:comment w:id="5" w:author="Ann"><w:p><w:r><w:t>Check this</w:t></w:r></w:p></w:comment></w:comments>)";

inline constexpr std::string_view kSettings =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:settings xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:zoom w:percent="100"/><w:defaultTabStop w:val="708"/></w:settings>)";

// An Override for a part name wins over the Default for its extension, so the XML parts listed
// here do not count as plain application/xml. Part names start with a slash here but not in
// Package::put. The png default covers the header's picture too, so that option needs no entry.
inline std::string content_types(bool with_header) {
    std::string t =
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
        R"(<Default Extension="xml" ContentType="application/xml"/><Default Extension="png" ContentType="image/png"/>)"
        R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
        R"(<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>)"
        R"(<Override PartName="/word/numbering.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml"/>)"
        R"(<Override PartName="/word/footnotes.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.footnotes+xml"/>)"
        R"(<Override PartName="/word/comments.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.comments+xml"/>)"
        R"(<Override PartName="/word/settings.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml"/>)";
    if (with_header) {
        t += R"(<Override PartName="/word/header1.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml"/>)"
             R"(<Override PartName="/word/footer1.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml"/>)";
    }
    return t + "</Types>";
}

// Targets are relative to the word folder, where document.xml lies, except for the external link.
inline std::string document_rels(bool with_header) {
    std::string base = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    // An external target is an address rather than a part of the package, and TargetMode says so.
    // The values go into the XML unescaped, so they must hold no quotes or ampersands.
    auto rel = [&](std::string_view id, std::string_view type, std::string_view target, bool external = false) {
        return "<Relationship Id=\"" + std::string(id) + "\" Type=\"" + base + std::string(type) + "\" Target=\"" +
               std::string(target) + "\"" + (external ? " TargetMode=\"External\"" : "") + "/>";
    };
    std::string r = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
    // rId4 and rId5 are left out here and added only with a header, so the other ids stay the same
    // in both forms.
    r += rel("rId1", "styles", "styles.xml") + rel("rId2", "numbering", "numbering.xml") +
         rel("rId3", "footnotes", "footnotes.xml") + rel("rId6", "comments", "comments.xml") +
         rel("rId7", "settings", "settings.xml") + rel("rId8", "image", "media/image1.png") +
         rel("rId9", "hyperlink", "https://example.org/", true);
    if (with_header) r += rel("rId4", "header", "header1.xml") + rel("rId5", "footer", "footer1.xml");
    return r + "</Relationships>";
}

// A header holding a picture of its own under the id "rId1", which the main
// part uses for its styles.
inline std::string header_with_picture() {
    // The drawing gets id 9 because the body's picture already has 1. Its "rId1" is looked up in
    // header1.xml.rels, which rich_source writes along with this header.
    return std::string(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:hdr xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" )"
                       R"(xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
                       R"(xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture"><w:p><w:r><w:t>Header text</w:t></w:r></w:p><w:p><w:r>)") +
           drawing("rId1", 9) + "</w:r></w:p></w:hdr>";
}

// The source package; without a header and footer when asked, or with a
// picture in the header.
inline kd::Bytes rich_source(bool with_header = true, bool header_picture = false) {
    kd::package::Package p;
    p.put("[Content_Types].xml", bytes_of(content_types(with_header)));
    // The package's root relationship is how a reader finds the main part, word/document.xml.
    p.put("_rels/.rels", bytes_of(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>)"));
    p.put("word/document.xml", bytes_of(document_xml(with_header)));
    p.put("word/_rels/document.xml.rels", bytes_of(document_rels(with_header)));
    p.put("word/styles.xml", bytes_of(kStyles));
    p.put("word/numbering.xml", bytes_of(kNumbering));
    p.put("word/footnotes.xml", bytes_of(kFootnotes));
    if (with_header) {
        // Both branches must be strings, hence the conversion of the kHeader view.
        p.put("word/header1.xml", bytes_of(header_picture ? header_with_picture() : std::string(kHeader)));
        // Looked at only when there is a header: rich_source(false, true) gives neither the header
        // nor its picture.
        if (header_picture) {
            p.put("word/_rels/header1.xml.rels", bytes_of(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target="media/image2.png"/></Relationships>)"));
            // Size and shade differ from the body's picture, so the two images can be told apart
            // by their bytes.
            p.put("word/media/image2.png", picture(6, 6, 30));
        }
        p.put("word/footer1.xml", bytes_of(kFooter));
    }
    p.put("word/comments.xml", bytes_of(kComments));
    p.put("word/settings.xml", bytes_of(kSettings));
    // 20 x 10 pixels have the same 2 to 1 shape as the drawing's extent.
    p.put("word/media/image1.png", picture(20, 10, 200));
    auto out = kd::package::Package::finish(std::move(p));
    // A package that cannot be finished comes back as empty bytes, without the reason.
    return out ? *out : kd::Bytes{};
}

}  // namespace writer_fixture
