// Packages written by real producers during the test: LibreOffice from HTML and
// ODT fixtures, pandoc from Markdown.
#include <gtest/gtest.h>
#include <zlib.h>

#include "tests/core/document/docx/fixture.h"
#include "tests/core/document/docx/tools.h"

using namespace docx_fixture;
using namespace docx_tools;
using kavrin_core::document::symbol::Symbol;
namespace document = kavrin_core::document;

namespace {

const std::string kFfc(kObjectReplacement);

// A w x h red RGB picture.
std::string png(std::uint32_t w, std::uint32_t h) {
    auto be = [](std::string& out, std::uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) out += static_cast<char>((v >> s) & 0xFF);
    };
    auto chunk = [&](std::string& out, std::string_view type, const std::string& data) {
        be(out, static_cast<std::uint32_t>(data.size()));
        std::string body = std::string(type) + data;
        out += body;
        be(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
    };
    std::string raw;
    for (std::uint32_t y = 0; y < h; ++y) {
        raw += '\0';
        for (std::uint32_t x = 0; x < w; ++x) raw += std::string("\xFF\x00\x00", 3);
    }
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string z(size, '\0');
    compress(reinterpret_cast<Bytef*>(z.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()));
    z.resize(size);
    std::string ihdr;
    be(ihdr, w);
    be(ihdr, h);
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);
    std::string out = "\x89PNG\r\n\x1a\n";
    chunk(out, "IHDR", ihdr);
    chunk(out, "IDAT", z);
    chunk(out, "IEND", "");
    return out;
}

std::vector<const Paragraph*> body_paragraphs(const Document& d) {
    std::vector<const Paragraph*> out;
    for (const Block& b : d.blocks) {
        if (auto* p = std::get_if<Paragraph>(&b)) out.push_back(p);
    }
    return out;
}

const Paragraph* with_text(const Document& d, std::string_view text) {
    for (const Paragraph* p : body_paragraphs(d)) {
        if (p->text().find(text) != std::string::npos) return p;
    }
    return nullptr;
}

const document::Run* run_with(const Paragraph& p, std::string_view text) {
    for (const document::Run& r : p.runs) {
        if (r.text == text) return &r;
    }
    return nullptr;
}

const Table* first_table(const Document& d) {
    for (const Block& b : d.blocks) {
        if (auto* t = std::get_if<Table>(&b)) return t;
    }
    return nullptr;
}

#define REQUIRE_TOOL(tool) \
    if (!on_path(tool)) GTEST_SKIP() << tool " is not installed"

constexpr std::string_view kHtml = R"(<html><body>
<h1>Title One</h1>
<h2>Second</h2>
<p>Plain <b>bold</b> <i>it</i> <a href="https://example.org/x">link</a></p>
<ul><li>b1</li><li>b2<ul><li>b2a</li></ul></li></ul>
<ol><li>n1</li><li>n2</li></ol>
<table border="1"><tr><td colspan="2">span</td></tr><tr><td>a</td><td>b</td></tr></table>
</body></html>)";

constexpr std::string_view kFodt = R"(<?xml version="1.0" encoding="UTF-8"?>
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

constexpr std::string_view kMarkdown = R"(---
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

}  // namespace

TEST(DocxRealFiles, LibreOfficeFromHtml) {
    REQUIRE_TOOL("soffice");
    TempDir dir;
    write_file(dir.path / "page.html", kHtml);
    Bytes bytes = soffice_docx(dir.path, dir.path / "page.html");
    ASSERT_FALSE(bytes.empty()) << "LibreOffice did not convert the page";
    auto d = docx::read(bytes);
    ASSERT_TRUE(d) << d.error().debug();

    ASSERT_TRUE(with_text(*d, "Title One"));
    EXPECT_EQ(with_text(*d, "Title One")->format.role, Role::heading(1));
    EXPECT_EQ(with_text(*d, "Second")->format.role, Role::heading(2));

    const Paragraph* plain = with_text(*d, "Plain");
    ASSERT_TRUE(plain);
    ASSERT_TRUE(run_with(*plain, "bold") && run_with(*plain, "it") && run_with(*plain, "link"));
    EXPECT_TRUE(run_with(*plain, "bold")->style.bold);
    EXPECT_TRUE(run_with(*plain, "it")->style.italic);
    EXPECT_EQ(run_with(*plain, "link")->style.link, Symbol("https://example.org/x"));

    struct Item {
        std::string_view text;
        ListItem list;
    };
    for (const Item& item : std::initializer_list<Item>{{"b1", {ListKind::Bullet, 0}},
                                                        {"b2a", {ListKind::Bullet, 1}},
                                                        {"n2", {ListKind::Numbered, 0}}}) {
        SCOPED_TRACE(item.text);
        const Paragraph* p = with_text(*d, item.text);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->format.list, item.list);
    }

    const Table* t = first_table(*d);
    ASSERT_TRUE(t);
    ASSERT_EQ(t->rows.size(), 2u);
    ASSERT_EQ(t->rows[0].cells.size(), 1u);
    EXPECT_EQ(t->rows[0].cells[0].span, 2u);
    EXPECT_EQ(t->rows[1].cells.size(), 2u);
    EXPECT_EQ(t->columns(), 2u);
    EXPECT_EQ(t->rows[1].cells[1].text(), "b");
    EXPECT_TRUE(t->native);
}

TEST(DocxRealFiles, LibreOfficeFromOdt) {
    REQUIRE_TOOL("soffice");
    TempDir dir;
    write_file(dir.path / "letter.fodt", kFodt);
    Bytes bytes = soffice_docx(dir.path, dir.path / "letter.fodt");
    ASSERT_FALSE(bytes.empty()) << "LibreOffice did not convert the document";
    auto d = docx::read(bytes);
    ASSERT_TRUE(d) << d.error().debug();

    const Paragraph* special = with_text(*d, "Tab");
    ASSERT_TRUE(special);
    EXPECT_EQ(special->text(), "Tab\there\u2028next soft\u00ADhyphen non\u2011breaking");

    // Letter paper; margins and band distances in points.
    const PageSetup& page = d->section.page;
    EXPECT_FLOAT_EQ(page.width, 612.0f);
    EXPECT_FLOAT_EQ(page.height, 792.0f);
    EXPECT_FLOAT_EQ(page.margins.left, 90.0f);
    EXPECT_FLOAT_EQ(page.margins.right, 72.0f);
    EXPECT_FLOAT_EQ(page.margins.header, 36.0f);

    ASSERT_EQ(d->comments.size(), 1u);
    EXPECT_EQ(d->comments[0].author, "Carol");
    EXPECT_EQ(d->comments[0].text, "First line\nSecond line");
    const Paragraph* commented = with_text(*d, "Commented");
    ASSERT_TRUE(commented);
    EXPECT_TRUE(std::any_of(commented->runs.begin(), commented->runs.end(),
                            [](const document::Run& r) { return r.comment == 0u; }));

    const Paragraph* changed = with_text(*d, "Changed");
    ASSERT_TRUE(changed);
    const document::Run* ins = run_with(*changed, "inserted");
    const document::Run* del = run_with(*changed, "removed");
    ASSERT_TRUE(ins && ins->change && del && del->change);
    EXPECT_EQ(ins->change->kind, RevisionKind::Insertion);
    EXPECT_EQ(ins->change->author, Symbol("Ann Editor"));
    EXPECT_EQ(del->change->kind, RevisionKind::Deletion);
    EXPECT_EQ(del->change->author, Symbol("Bob"));

    // The break before the last paragraph: a page-break block, or a kept break run.
    bool page_break = std::any_of(d->blocks.begin(), d->blocks.end(),
                                  [](const Block& b) { return std::holds_alternative<PageBreak>(b); });
    for (const Paragraph* p : body_paragraphs(*d)) {
        for (const document::Run& r : p->runs) {
            if (r.native && r.native->markup.find("w:type=\"page\"") != std::string::npos) page_break = true;
        }
    }
    EXPECT_TRUE(page_break);

    ASSERT_EQ(d->section.header_footer.header.size(), 1u);
    EXPECT_EQ(d->section.header_footer.header[0].text(), "Head text");
    ASSERT_EQ(d->section.header_footer.footer.size(), 1u);
    std::vector<Field> fields;
    for (const document::Run& r : d->section.header_footer.footer[0].runs) {
        if (r.field) fields.push_back(*r.field);
    }
    EXPECT_EQ(fields, (std::vector<Field>{Field::Page, Field::NumPages}));
    EXPECT_EQ(d->section.header_footer.footer[0].text(), "Page " + kFfc + " of " + kFfc);
}

TEST(DocxRealFiles, PandocFromMarkdown) {
    REQUIRE_TOOL("pandoc");
    TempDir dir;
    write_file(dir.path / "notes.md", kMarkdown);
    write_file(dir.path / "pic.png", png(40, 20));
    Bytes bytes = pandoc_docx(dir.path, dir.path / "notes.md");
    ASSERT_FALSE(bytes.empty()) << "pandoc did not convert the text";
    auto d = docx::read(bytes);
    ASSERT_TRUE(d) << d.error().debug();

    EXPECT_EQ(with_text(*d, "The Title")->format.role, Role::Title{});
    EXPECT_EQ(with_text(*d, "Heading One")->format.role, Role::heading(1));
    EXPECT_EQ(with_text(*d, "code line")->format.role, Role::Code{});

    const Paragraph* text = with_text(*d, "emphasis");
    ASSERT_TRUE(text);
    EXPECT_TRUE(run_with(*text, "emphasis")->style.italic);
    EXPECT_TRUE(run_with(*text, "strong")->style.bold);
    ASSERT_EQ(d->notes.size(), 1u);
    EXPECT_EQ(text->runs.back().note, 0u);
    ASSERT_EQ(d->notes[0].paragraphs.size(), 1u);
    EXPECT_NE(d->notes[0].paragraphs[0].text().find("The note text."), std::string::npos);

    EXPECT_EQ(with_text(*d, "first")->format.list, (ListItem{ListKind::Numbered, 0}));
    EXPECT_EQ(with_text(*d, "nested bullet")->format.list, (ListItem{ListKind::Bullet, 1}));

    const Table* t = first_table(*d);
    ASSERT_TRUE(t);
    ASSERT_EQ(t->rows.size(), 2u);
    EXPECT_EQ(t->rows[1].cells.at(1).text(), "2");

    // 2 in by 1 in: the drawing's extent in EMU over 12700.
    ASSERT_EQ(d->images.size(), 1u);
    EXPECT_FLOAT_EQ(d->images[0].width, 144.0f);
    EXPECT_FLOAT_EQ(d->images[0].height, 72.0f);
    EXPECT_EQ(d->images[0].format, "png");
    EXPECT_EQ(d->images[0].data, bytes_of(png(40, 20)));

    const Paragraph* link = with_text(*d, "link");
    ASSERT_TRUE(link);
    EXPECT_EQ(run_with(*link, "link")->style.link, Symbol("https://example.com/y"));
}
