// The sources the DOCX tests convert with LibreOffice (HTML, flat ODT) and
// pandoc (Markdown).
#pragma once

#include <string_view>

namespace docx_sources {

// Holds the three source documents as raw strings, which the real-file tests write to disk,
// convert and then search by text. The words, link targets, authors and lengths are repeated in
// those tests as expected values, so both sides must change together. A raw string ends at the
// first closing parenthesis followed by a quote, so that pair must not occur in the text.
inline constexpr std::string_view kHtml = R"(<html><body>
<h1>Title One</h1>
<h2>Second</h2>
<p>Plain <b>bold</b> <i>it</i> <a href="https://example.org/x">link</a></p>
<ul><li>b1</li><li>b2<ul><li>b2a</li></ul></li></ul>
<ol><li>n1</li><li>n2</li></ol>
<table border="1"><tr><td colspan="2">span</td></tr><tr><td>a</td><td>b</td></tr></table>
</body></html>)";

// Tracked changes are tied to the text by id: ct1 encloses "inserted" between a start and an end
// mark, while ct2 is a single point, since the removed words are kept only in its region. The
// annotation's start and end pair up by the name c1. The page break comes from the style PB, not
// from an element in the text.
inline constexpr std::string_view kFodt = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" xmlns:dc="http://purl.org/dc/elements/1.1/" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
 <office:automatic-styles>
  <style:page-layout style:name="pm1">
   <style:page-layout-properties fo:page-width="8.5in" fo:page-height="11in" fo:margin-top="0.5in" fo:margin-bottom="0.75in" fo:margin-left="1.25in" fo:margin-right="1in"/>
  </style:page-layout>
  <style:style style:name="PB" style:family="paragraph"><style:paragraph-properties fo:break-before="page"/></style:style>
 </office:automatic-styles>
 <office:master-styles>
  <style:master-page style:name="Standard" style:page-layout-name="pm1">
   <style:header><text:p>Head text</text:p></style:header>
   <style:footer><text:p>Page <text:page-number text:select-page="current">1</text:page-number> of <text:page-count>1</text:page-count></text:p></style:footer>
  </style:master-page>
 </office:master-styles>
 <office:body>
  <office:text>
   <text:tracked-changes>
    <text:changed-region text:id="ct1"><text:insertion><office:change-info><dc:creator>Ann Editor</dc:creator><dc:date>2024-05-01T10:00:00</dc:date></office:change-info></text:insertion></text:changed-region>
    <text:changed-region text:id="ct2"><text:deletion><office:change-info><dc:creator>Bob</dc:creator><dc:date>2024-05-01T10:00:00</dc:date></office:change-info><text:p>removed</text:p></text:deletion></text:changed-region>
   </text:tracked-changes>
   <text:p>Tab<text:tab/>here<text:line-break/>next soft&#xAD;hyphen non&#x2011;breaking</text:p>
   <text:p>Commented <office:annotation office:name="c1"><dc:creator>Carol</dc:creator><dc:date>2024-05-02T11:00:00</dc:date><text:p>First line</text:p><text:p>Second line</text:p></office:annotation>word<office:annotation-end office:name="c1"/> end.</text:p>
   <text:p>Changed <text:change-start text:change-id="ct1"/>inserted<text:change-end text:change-id="ct1"/> and <text:change text:change-id="ct2"/>gone.</text:p>
   <text:p text:style-name="PB">After the break.</text:p>
  </office:text>
 </office:body>
</office:document>)";

// The title block has to open the text, so the dashes follow the opening parenthesis directly. The
// bullet's indent puts it inside item 2, and the width and height attributes set the picture's
// size whatever its pixels.
inline constexpr std::string_view kMarkdown = R"(---
title: The Title
---

# Heading One

Some *emphasis* and **strong** text with a note.[^1]

```
code line
```

1. first
2. second
    - nested bullet

| A | B |
|---|---|
| 1 | 2 |

![pic](pic.png){width=2in height=1in}

[link](https://example.com/y)

[^1]: The note text.
)";

}  // namespace docx_sources
