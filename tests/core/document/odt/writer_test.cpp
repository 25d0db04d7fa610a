// Writing ODT: read(write(read(x))) == read(x) on hand-made packages and flat
// files, fresh packages from documents of other formats, what a rewrite keeps,
// and the literals the writer fixes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <fmt/ranges.h>

#include "core/document/list_numbering.h"
#include "core/document/metrics/metrics.h"
#include "core/document/odt/odt.h"
#include "core/document/odt/writer.h"
#include "tests/core/document/docx/fixture.h"
#include "tests/core/document/odt/fixture.h"
#include "tests/core/document/office_read.h"
#include "tests/core/document/odt/package_check.h"
#include "tests/support/files.h"
#include "tests/support/png.h"
#include "tests/support/soffice.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_raw.h"

using namespace odt_fixture;

namespace {

// An error is reported with its message, then an empty document takes its place, so the test goes
// on. Code that indexes into the blocks afterwards needs an ASSERT on their number or `at` to stop
// cleanly.
Document ok(kavrin_core::Result<Document> d) {
    EXPECT_TRUE(d.has_value()) << (d ? "" : d.error().display());
    return d ? std::move(*d) : Document{};
}

// A failed write gives empty bytes. Tests that look at the first byte or open the package check
// for that before they go on.
Bytes written(const Document& d) {
    auto bytes = odt::write(d);
    EXPECT_TRUE(bytes.has_value()) << (bytes ? "" : bytes.error().display());
    return bytes ? std::move(*bytes) : Bytes{};
}

// The copy has two uses here: it lets documents be compared although the bytes they were read from
// differ, and it makes the writer build a fresh package, as there is nothing left to write back
// into.
Document without_source(Document d) {
    d.source.reset();
    return d;
}

// A package that does not open and a part that is missing both give an empty string. A search for
// text that should be gone then succeeds as well, so such a check should stand beside one for text
// that must be there.
std::string part(const Bytes& zip, std::string_view name) {
    auto p = package::Package::open(zip);
    if (!p) return {};
    auto data = p->read(name);
    if (!data || !*data) return {};
    return std::string((*data)->begin(), (*data)->end());
}

std::string png(std::uint32_t w, std::uint32_t h) {
    return kavrin_test::rgb_png(w, h, [](std::uint32_t, std::uint32_t) { return kavrin_test::Rgb{9, 9, 200}; });
}

// Every feature of the reader tests in one document.
Spec rich_spec() {
    Spec s;
    // The names defined here are used by the body below: B by a span, P1 by two paragraphs, C1 by
    // the table's columns and L1 by the list. L1 numbers its first level and bullets its second,
    // so the nested item is of another kind than its parent.
    s.automatic =
        R"(<style:style style:name="B" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>)"
        R"(<style:style style:name="P1" style:family="paragraph" style:parent-style-name="Standard"><style:paragraph-properties fo:text-align="center" fo:margin-top="6pt"/></style:style>)"
        R"(<style:style style:name="C1" style:family="table-column"><style:table-column-properties style:column-width="1in"/></style:style>)"
        R"(<text:list-style style:name="L1"><text:list-level-style-number text:level="1"/><text:list-level-style-bullet text:level="2"/></text:list-style>)";
    s.styles = R"(<style:style style:name="Standard" style:family="paragraph"/>)"
               R"(<style:style style:name="Quotations" style:family="paragraph"/>)"
               R"(<style:style style:name="Heading_20_1" style:family="paragraph" style:default-outline-level="1"/>)";
    s.styles_automatic =
        R"(<style:page-layout style:name="pm1"><style:page-layout-properties fo:page-width="8.5in" fo:page-height="11in" fo:margin-top="2cm" fo:margin-bottom="1cm" fo:margin-left="1in" fo:margin-right="1in"/>)"
        R"(<style:header-style><style:header-footer-properties svg:height="0.5cm" fo:margin-bottom="0.25cm"/></style:header-style>)"
        R"(<style:footer-style><style:header-footer-properties fo:min-height="0.5cm" fo:margin-top="0.2cm"/></style:footer-style></style:page-layout>)";
    s.masters = R"(<style:master-page style:name="Standard" style:page-layout-name="pm1">)"
                R"(<style:header><text:p>Head <text:page-number text:select-page="current"/></text:p></style:header>)"
                R"(<style:footer><text:p>Foot</text:p></style:footer></style:master-page>)";
    // The picture needs three things that agree: this part, its entry in the manifest below, and
    // the reference in the body. Renaming it means changing all three.
    s.parts["Pictures/a.png"] = png(4, 2);
    s.parts["META-INF/manifest.xml"] =
        R"(<?xml version="1.0" encoding="UTF-8"?><manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.3">)"
        R"(<manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.text"/>)"
        R"(<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>)"
        R"(<manifest:file-entry manifest:full-path="styles.xml" manifest:media-type="text/xml"/>)"
        R"(<manifest:file-entry manifest:full-path="Pictures/a.png" manifest:media-type="image/png"/>)"
        R"(<manifest:file-entry manifest:full-path="meta.xml" manifest:media-type="text/xml"/>)"
        R"(<manifest:file-entry manifest:full-path="settings.xml" manifest:media-type="text/xml"/></manifest:manifest>)";
    // The tracked changes come first and carry the texts and authors; the marks near the end of
    // the body point to them by the ids "ins" and "del". The deleted word stands in its region and
    // not in the paragraph, where an empty mark holds its place.
    s.body =
        R"(<text:tracked-changes><text:changed-region text:id="ins"><text:insertion><office:change-info><dc:creator>Ann</dc:creator></office:change-info></text:insertion></text:changed-region>)"
        R"(<text:changed-region text:id="del"><text:deletion><office:change-info><dc:creator>Bob</dc:creator></office:change-info><text:p>gone</text:p></text:deletion></text:changed-region></text:tracked-changes>)"
        R"(<text:sequence-decls><text:sequence-decl text:display-outline-level="0" text:name="Figure"/></text:sequence-decls>)"
        R"(<text:h text:style-name="Heading_20_1" text:outline-level="1">Heading</text:h>)"
        R"(<text:p text:style-name="P1">centred  text <text:span text:style-name="B">bold</text:span> <text:a xlink:type="simple" xlink:href="https://x/">link</text:a></text:p>)"
        R"(<text:p text:style-name="Quotations">quote<text:tab/>tab<text:line-break/>next<text:s text:c="3"/>end</text:p>)"
        R"(<text:list text:style-name="L1"><text:list-item><text:p>one</text:p><text:list><text:list-item><text:p>inner</text:p></text:list-item></text:list></text:list-item>)"
        R"(<text:list-item><text:p>two</text:p></text:list-item></text:list>)"
        R"(<table:table table:name="T1"><table:table-column table:style-name="C1" table:number-columns-repeated="2"/>)"
        R"(<table:table-row><table:table-cell table:number-columns-spanned="2"><text:p>span</text:p></table:table-cell><table:covered-table-cell/></table:table-row>)"
        R"(<table:table-row><table:table-cell><text:p>a</text:p></table:table-cell><table:table-cell><text:p>b</text:p></table:table-cell></table:table-row></table:table>)"
        R"(<text:p>note<text:note text:id="n1" text:note-class="footnote"><text:note-citation>1</text:note-citation><text:note-body><text:p>body</text:p></text:note-body></text:note>)"
        R"( and <office:annotation office:name="a1"><dc:creator>Carol</dc:creator><text:p>remark</text:p></office:annotation>anchor<office:annotation-end office:name="a1"/></text:p>)"
        R"(<text:p>x<text:change-start text:change-id="ins"/>added<text:change-end text:change-id="ins"/> y<text:change text:change-id="del"/>z</text:p>)"
        R"(<text:p><draw:frame svg:width="2cm" svg:height="1cm"><draw:image xlink:href="Pictures/a.png"/></draw:frame><text:bookmark text:name="bm"/></text:p>)"
        R"(<text:table-of-content><text:index-body><text:p>toc entry</text:p></text:index-body></text:table-of-content>)"
        R"(<text:p text:style-name="P1">last</text:p>)";
    return s;
}

TEST(OdtWrite, RoundTripsWhatItReads) {
    const Spec spec = rich_spec();
    struct Case {
        std::string_view name;
        Bytes bytes;
    };
    // The same content goes through both containers, so a difference between the two cases can
    // only come from how the parts are wrapped.
    for (const Case& c : std::initializer_list<Case>{{"package", package_of(spec)}, {"flat", bytes_of(flat_of(spec))}}) {
        SCOPED_TRACE(c.name);
        const Document first = ok(read_bytes(c.bytes));
        const Bytes out = written(first);
        ASSERT_FALSE(out.empty());
        // A zip file starts with the letter P and XML does not, so this checks that a package is
        // saved as a package and a flat file as a flat file.
        EXPECT_EQ(out[0] == 'P', c.name == "package");
        const Document second = ok(read_bytes(out));
        // The shape is a short text of the blocks and is compared first because it is easy to read
        // when it differs. The full comparison on the next line covers formats, notes, images and
        // the rest, without the source bytes, which differ between the two files.
        EXPECT_EQ(shape(second.blocks), shape(first.blocks));
        EXPECT_EQ(without_source(second), without_source(first));
        if (c.name == "package") {
            // The package check needs a zip, so the flat case is left out. Comparing with an empty
            // list, and not just testing for emptiness, makes a failure print the problems found.
            EXPECT_EQ(odt_check::problems(out), std::vector<std::string>{});
        }
    }
}

TEST(OdtWrite, FreshPackagesFromOtherFormats) {
    Document d;
    Paragraph title = Paragraph::plain("The title");
    title.format.role = Role(Role::Title{});
    Paragraph heading = Paragraph::plain("Heading two");
    heading.format.role = Role::heading(2);
    Paragraph styled;
    RunStyle bold;
    bold.bold = true;
    bold.font = Symbol("Times New Roman");
    styled.push_text("plain ", {});
    styled.push_text("bold", bold);
    styled.format.line_spacing = 1.15f;
    styled.format.indent_left = 12.0f;
    Paragraph item = Paragraph::plain("item");
    // A numbered item at level 0 is followed by a bullet at level 1. Both belong to one list, so
    // the writer needs a single list style that numbers its first level and bullets the next.
    item.format.list = ListItem{ListKind::Numbered, 0};
    Paragraph inner = Paragraph::plain("inner");
    inner.format.list = ListItem{ListKind::Bullet, 1};
    Paragraph noted = Paragraph::plain("noted");
    // Notes and images are referred to by their index in the document, so the run and the entry
    // pushed next must stay in step.
    noted.runs.push_back(Run::note_run(0));
    d.notes.push_back(Note{{Paragraph::plain("the note")}, std::nullopt});
    Paragraph pictured;
    pictured.runs.push_back(Run::image_run(0));
    const std::string picture = png(8, 8);
    d.images.push_back(Image::from_data(Bytes(picture.begin(), picture.end()), "png"));
    Table table = Table::grid(2, 3);
    // The first row has two cells for three columns: a span of 2 and one of 1. The spans must add
    // up to the number of widths set below.
    table.rows[0].cells = {Cell{{Paragraph::plain("wide")}, 2}, Cell{{Paragraph::plain("c")}, 1}};
    table.widths = {100, 100, 50};
    Paragraph inserted;
    inserted.runs.push_back(Run::text_run("new"));
    inserted.runs[0].change = Revision{Symbol("Ann"), RevisionKind::Insertion};
    Paragraph vt = Paragraph::plain("a\vb");
    // The checks below address blocks by position: 8 is the table and 10 the inserted paragraph. A
    // new block should be added at the end or those numbers changed.
    d.blocks = {title, heading, styled, item, inner, PageBreak{}, noted, pictured, table, Rule{}, inserted, vt};
    d.section.header_footer.header = {Paragraph::plain("Header")};
    d.section.page = PageSetup::make(page::Paper::A4, true);
    d.format = DocFormat::Docx;
    // The source bytes are not a document at all. The save succeeds because the source of another
    // format is not written back into, so what comes out depends on the model alone.
    d.source = bytes_of("PK not really a docx");

    const Bytes out = written(d);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(odt_check::problems(out), std::vector<std::string>{});
    const Document first = ok(read_bytes(out));
    // A note, a picture and the two marks of a change each show up as an object character. That is
    // why the inserted text has one on both sides and its run is found at index 1 below, and why
    // the vertical tab comes back as a line separator.
    EXPECT_EQ(shape(first.blocks), "P:The title|P:Heading two|P:plain bold|P:item|P:inner|B|P:noted" + kFfc + "|P:" +
                                       kFfc + "|T|R|P:" + kFfc + "new" + kFfc + "|P:a" + kLs + "b");
    EXPECT_EQ(para(first, 0).format.role, Role(Role::Title{}));
    EXPECT_EQ(para(first, 1).format.role, Role::heading(2));
    EXPECT_EQ(para(first, 2).format.line_spacing, 1.15f);
    EXPECT_EQ(para(first, 2).format.indent_left, 12.0f);
    EXPECT_TRUE(para(first, 2).runs.at(1).style->bold);
    EXPECT_EQ(para(first, 2).runs.at(1).style->font, Symbol("Times New Roman"));
    EXPECT_EQ(membership(para(first, 3).format.list), (ListItem{ListKind::Numbered, 0}));
    EXPECT_EQ(para(first, 4).format.list, (ListItem{ListKind::Bullet, 1}));
    ASSERT_EQ(first.notes.size(), 1u);
    EXPECT_EQ(first.images.size(), 1u);
    const Table& t = std::get<Table>(first.blocks[8]);
    EXPECT_EQ(t.widths, (std::vector<float>{100, 100, 50}));
    EXPECT_EQ(t.rows[0].cells[0].span, 2u);
    EXPECT_EQ(para(first, 10).runs.at(1).change, (Revision{Symbol("Ann"), RevisionKind::Insertion}));
    EXPECT_TRUE(first.section.page.is_landscape());
    EXPECT_EQ(first.section.header_footer.header.size(), 1u);
    EXPECT_FLOAT_EQ(first.section.page.margins.top, 72.0f);
    // The top margin of 72 and the header distance of 35.4 are stored as a band whose least height
    // is the difference, 36.6 points, found in the styles part below. Reading has to add the two
    // up again.
    EXPECT_FLOAT_EQ(first.section.page.margins.header, 35.4f);

    // The document just read has a source in this format, so this second save takes the write-back
    // path where the first one built everything new. Both must lead to the same model.
    const Document second = ok(read_bytes(written(first)));
    EXPECT_EQ(without_source(second), without_source(first));

    const std::string content = part(out, "content.xml");
    // The table's width is the sum of its columns, 100 + 100 + 50.
    EXPECT_NE(content.find(R"(style:width="250pt")"), std::string::npos);
    // Two neighbouring columns of equal width share one style and one element with a repeat count;
    // the narrower third column needs a second style.
    EXPECT_NE(content.find(R"(<table:table-column table:style-name="KvCol1" table:number-columns-repeated="2"/><table:table-column table:style-name="KvCol2"/>)"),
              std::string::npos);
    EXPECT_NE(content.find(R"(fo:line-height="115%")"), std::string::npos);
    // The name of a generated list style spells out its kinds, one letter for each of ten levels:
    // N for the numbered item at the top and B for the other nine. Equal lists thus come to the
    // same name.
    EXPECT_NE(content.find(R"(text:style-name="KvLNBBBBBBBBB")"), std::string::npos);
    EXPECT_NE(content.find(R"(text:id="ftn1")"), std::string::npos);
    EXPECT_NE(content.find(R"(svg:font-family="'Times New Roman'")"), std::string::npos);
    const std::string styles = part(out, "styles.xml");
    EXPECT_NE(styles.find(R"(style:name="Heading_20_2" style:display-name="Heading 2")"), std::string::npos);
    EXPECT_NE(styles.find(R"(style:print-orientation="landscape")"), std::string::npos);
    EXPECT_NE(styles.find(R"(fo:min-height="36.6pt")"), std::string::npos);
    const auto entries = zip_raw::entries(out);
    ASSERT_GE(entries.size(), 5u);
    // An OpenDocument package has its mimetype entry first so that the type can be told from the
    // start of the file. The manifest comes last here, after the picture whose name the writer
    // chose.
    EXPECT_EQ(entries[0].name, "mimetype");
    EXPECT_EQ(entries[1].name, "content.xml");
    EXPECT_EQ(entries[2].name, "styles.xml");
    EXPECT_EQ(entries[3].name, "Pictures/kavrin_image1.png");
    EXPECT_EQ(entries.back().name, "META-INF/manifest.xml");
}

TEST(OdtWrite, UnchangedWriteBackKeepsTheParts) {
    Spec spec = rich_spec();
    // Two parts are given recognisable contents that the document model does not hold, so they can
    // survive only by being copied.
    spec.parts["meta.xml"] = R"(<?xml version="1.0"?><office:document-meta/>)";
    spec.parts["settings.xml"] = R"(<?xml version="1.0"?><office:document-settings/>)";
    // Neither style is used in the body. They differ in family, and the checks below expect the
    // paragraph style to be dropped and the table style to stay.
    spec.automatic += R"(<style:style style:name="Unused" style:family="paragraph"/>)"
                      R"(<style:style style:name="UnusedTable" style:family="table"/>)";
    const Bytes source = package_of(spec);
    const Document d = ok(read_bytes(source));
    const Bytes out = written(d);
    const auto before = zip_raw::entries(source);
    const auto after = zip_raw::entries(out);
    // The sizes must match before the loop, as it uses one index for both lists.
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(before[i].name);
        EXPECT_EQ(after[i].name, before[i].name);
        // The compressed bytes are compared, not the unpacked text, so a part that was unpacked
        // and compressed anew could fail even with the same content. The content part is excluded
        // because it is written again on each save.
        if (before[i].name != "content.xml") EXPECT_EQ(after[i].compressed, before[i].compressed);
    }
    const std::string content = part(out, "content.xml");
    EXPECT_EQ(content.find(R"(style:name="Unused")"), std::string::npos);
    EXPECT_NE(content.find(R"(style:name="UnusedTable")"), std::string::npos);
    EXPECT_NE(content.find("<text:sequence-decls>"), std::string::npos);
    // The deletion region is still referred to by its mark in the body, so it must be kept along
    // with the mark.
    EXPECT_NE(content.find(R"(text:id="del")"), std::string::npos);
    EXPECT_NE(content.find(R"(text:style-name="P1")"), std::string::npos);

    // Without the paragraph holding its mark, the deletion region goes.
    Document edited = d;
    // The paragraph removed holds the marks of both changes, so after this no region has anything
    // left pointing to it.
    std::erase_if(edited.blocks, [](const Block& b) {
        auto* p = std::get_if<Paragraph>(&b);
        return p && p->text().find("added") != std::string::npos;
    });
    const std::string pruned = part(written(edited), "content.xml");
    EXPECT_EQ(pruned.find(R"(text:id="del")"), std::string::npos);
    EXPECT_EQ(pruned.find(R"(text:id="ins")"), std::string::npos);
}

TEST(OdtWrite, PruningKeepsWhatSurvivingStylesReferTo) {
    Spec spec;
    // Nothing in the body names LS; the one reference to it is in the paragraph style PL. The
    // search for used styles therefore has to follow references from style to style and cannot
    // stop at the body, while Orphan has no reference from anywhere.
    spec.automatic =
        R"(<text:list-style style:name="LS"><text:list-level-style-bullet text:level="1"/></text:list-style>)"
        R"(<text:list-style style:name="Orphan"><text:list-level-style-bullet text:level="1"/></text:list-style>)"
        R"(<style:style style:name="PL" style:family="paragraph" style:list-style-name="LS"/>)";
    spec.body = R"(<text:p text:style-name="PL">numbered by style</text:p>)";
    const std::string content = part(written(ok(read_spec(spec))), "content.xml");
    EXPECT_NE(content.find(R"(style:name="PL")"), std::string::npos);
    EXPECT_NE(content.find(R"(<text:list-style style:name="LS">)"), std::string::npos);
    EXPECT_EQ(content.find(R"(style:name="Orphan")"), std::string::npos);
}

TEST(OdtWrite, Literals) {
    // Generated list styles: the x column of every level.
    Document d;
    Paragraph item = Paragraph::plain("i");
    // Levels count from 0 in the model, so 9 is the tenth and last. A list at this depth makes
    // sure that every level's line of the generated style is present.
    item.format.list = ListItem{ListKind::Bullet, 9};
    d.blocks = {item};
    const std::string content = part(written(d), "content.xml");
    // Each position is the level times 0.635cm, worked out in floats, which is why the seventh
    // reads 4.4449997 and not 4.445. The odd digits are the expected output and must not be
    // rounded here.
    for (std::string_view x : {"0.635cm", "1.27cm", "1.905cm", "2.54cm", "3.175cm", "3.81cm", "4.4449997cm", "5.08cm",
                               "5.715cm", "6.35cm"}) {
        EXPECT_NE(content.find(fmt::format(R"(text:list-tab-stop-position="{}")", x)), std::string::npos) << x;
    }
    // These bytes are the white bullet, U+25E6, one of the marks the generated bullet levels draw.
    EXPECT_NE(content.find("\xE2\x97\xA6"), std::string::npos);

    // Role definitions.
    EXPECT_EQ(odt::role_definition("Heading_20_2", Role::heading(2)).to_xml(),
              R"(<style:style style:name="Heading_20_2" style:display-name="Heading 2" style:family="paragraph" )"
              R"(style:parent-style-name="Standard" style:next-style-name="Standard" style:default-outline-level="2" style:class="text">)"
              R"(<style:paragraph-properties fo:margin-top="0.423cm" fo:margin-bottom="0.212cm" fo:keep-with-next="always"/>)"
              R"(<style:text-properties fo:font-size="115%" fo:font-weight="bold" style:font-weight-asian="bold" style:font-weight-complex="bold"/></style:style>)");
    // A quote's definition says nothing about its text, so the element must be absent; an empty
    // one would be noise in the file.
    EXPECT_EQ(odt::role_definition("Quotations", Role(Role::Quote{})).child("text-properties"), nullptr);

    // set_length keeps a source value within 0.01 pt.
    xml::Element e("x");
    e.set_attr("fo:margin-top", "2cm");
    // 2cm is 56.6929 points, which is 0.0029 away from the new value and so within the tolerance.
    // The attribute keeps its original unit and does not turn into 56.69pt. The next call is 15
    // points away and does replace it.
    odt::set_length(e, "fo:margin-top", 56.69f);
    EXPECT_EQ(e.attr("margin-top"), "2cm");
    odt::set_length(e, "fo:margin-top", 72.0f);
    EXPECT_EQ(e.attr("margin-top"), "72pt");

    // Band spacing: no header style yet (the room is the band's least height), then a band
    // with its own height, then one too tall.
    xml::Element layout("style:page-layout");
    // The third length is the room from the header's start to the body, 72 - 35.4 = 36.6 points.
    // With no height known, all of it becomes the least height of the band and the gap below is 0.
    odt::write_band_extent(layout, "style:header-style", "fo:margin-bottom", 72.0f - 35.4f, {"footer-style"});
    EXPECT_EQ(layout.to_xml(), R"(<style:page-layout><style:header-style><style:header-footer-properties fo:min-height="36.6pt" fo:margin-bottom="0pt"/></style:header-style></style:page-layout>)");
    xml::Element sized("style:page-layout");
    sized.push(xml::Element("style:header-style").with_child(xml::Element("style:header-footer-properties").with_attr("svg:height", "20pt")));
    // This band has a height of its own, 20 points, so just the remainder of the 36 goes into the
    // gap: 16 points.
    odt::write_band_extent(sized, "style:header-style", "fo:margin-bottom", 36.0f, {});
    EXPECT_EQ(sized.find("header-footer-properties")->attr("margin-bottom"), "16pt");
    // A band of 20 points does not fit into 10, and 10 - 20 would give a negative gap, so the
    // value stops at 0.
    odt::write_band_extent(sized, "style:header-style", "fo:margin-bottom", 10.0f, {});
    EXPECT_EQ(sized.find("header-footer-properties")->attr("margin-bottom"), "0pt");
}

TEST(OdtWrite, ListsGroupAndContinue) {
    Spec spec;
    spec.automatic = R"(<text:list-style style:name="L1"><text:list-level-style-number text:level="1"/></text:list-style>)";
    spec.body = R"(<text:list xml:id="list7" text:style-name="L1"><text:list-item><text:p>a</text:p></text:list-item>)"
                R"(<text:list-item><text:p>b</text:p></text:list-item></text:list>)";
    Document d = ok(read_spec(spec));
    // Split the list with a normal paragraph: the second half continues the first.
    d.blocks.insert(d.blocks.begin() + 1, Paragraph::plain("between"));
    const std::string content = part(written(d), "content.xml");
    EXPECT_NE(content.find(R"(<text:list xml:id="list7" text:style-name="L1">)"), std::string::npos) << content;
    // The first half keeps its id from the source and the second half names it, so the numbering
    // goes on past the inserted paragraph: b stays 2. Without the reference it would start again
    // at 1.
    EXPECT_NE(content.find(R"(<text:list text:style-name="L1" text:continue-list="list7">)"), std::string::npos) << content;

    // A kind changed in the editor no longer fits the source style.
    std::get<Paragraph>(d.blocks[2]).format.list->kind = ListKind::Bullet;
    // The list style L1 numbers its first level, so a bullet there cannot use it. The item gets a
    // generated style instead, whose name has ten letters B, one for each level.
    const std::string changed = part(written(d), "content.xml");
    EXPECT_NE(changed.find(R"(text:style-name="KvLBBBBBBBBBB")"), std::string::npos);
}

TEST(OdtWrite, FootnotesAndComments) {
    Document d;
    Paragraph p = Paragraph::plain("x");
    p.runs.push_back(Run::note_run(0));
    p.runs.push_back(Run::note_run(1));
    // The type is spelled out in full because inside a TEST body the bare name `Run` finds the
    // member function testing::Test::Run. Before a `::`, as in the lines above, functions are
    // skipped in the lookup and the short form works.
    kavrin_core::document::Run anchor = kavrin_core::document::Run::text_run(std::string(kObjectReplacement));
    anchor.comment = 0;
    p.runs.push_back(anchor);
    // The run was copied into the paragraph before this change, so the first anchor keeps comment
    // 0 and the second gets comment 1.
    anchor.comment = 1;
    p.runs.push_back(anchor);
    // A note whose body refers to itself must not be written inside itself for ever.
    Paragraph self = Paragraph::plain("see");
    self.runs.push_back(Run::note_run(1));
    // The second note has index 1, and its own body contains a reference to index 1, which closes
    // the loop.
    d.notes = {Note{{Paragraph::plain("first")}, std::nullopt}, Note{{self}, std::nullopt}};
    // The first comment has no id, author or date, but two lines; the second has all three and no
    // text. Between them they show that each missing piece leaves out its element or attribute
    // instead of writing an empty one.
    d.comments = {Comment{"", "", std::nullopt, "one\ntwo"}, Comment{"c2", "Ann", "2024-01-01", ""}};
    d.blocks = {p};
    const Bytes out = written(d);
    const std::string content = part(out, "content.xml");
    EXPECT_NE(content.find(R"(<text:note text:id="ftn1" text:note-class="footnote"><text:note-citation>1</text:note-citation>)"),
              std::string::npos);
    EXPECT_NE(content.find(R"(text:id="ftn2")"), std::string::npos);
    // Notes are numbered as they are written: 1, then 2 with its body, and inside that body the
    // reference to itself becomes note 3 with an empty body. Cutting the loop there keeps the
    // reference visible and ends the writing.
    EXPECT_NE(content.find(R"(<text:note-citation>3</text:note-citation><text:note-body/>)"), std::string::npos) << content;
    // Each line of a comment becomes a paragraph of its own, and reading joins them with a line
    // feed again, as the last check shows.
    EXPECT_NE(content.find(R"(<office:annotation><text:p>one</text:p><text:p>two</text:p></office:annotation>)"),
              std::string::npos) << content;
    EXPECT_NE(content.find(R"(<office:annotation office:name="c2"><dc:creator>Ann</dc:creator><dc:date>2024-01-01</dc:date></office:annotation>)"),
              std::string::npos) << content;
    const Document back = ok(read_bytes(out));
    EXPECT_EQ(back.comments.size(), 2u);
    EXPECT_EQ(back.comments[0].text, "one\ntwo");
}

TEST(OdtWrite, HostileModelValues) {
    Document d;
    // The extension is not fit for a file name and the bytes are no picture. The part is therefore
    // named without any extension and listed with the general binary type, as the checks at the
    // end expect.
    d.images.push_back(Image{bytes_of("not a picture"), "../../evil", std::nullopt, 0, 0});
    Paragraph p;
    p.runs.push_back(Run::image_run(0));
    // The document has one image and no notes, so this index and the note index below point at
    // nothing. Writing must go on past them and still give a package that passes the check.
    p.runs.push_back(Run::image_run(7));  // out of range
    p.runs.push_back(Run::note_run(3));
    // U+0001 and U+FFFE are not allowed in XML, not even as character references, so they are
    // dropped and the words on either side join. The literal is split because the c of "control"
    // would be read as part of the hex escape.
    p.runs.push_back(Run::text_run("bad\x01" "control\xEF\xBF\xBE"));
    Table huge = Table::grid(1, 2);
    // Each span is just over half of the largest size, so a plain sum of the two would wrap round
    // to 12 and look like a harmless table. With saturation it stays at the maximum and can be
    // recognised as too large.
    huge.rows[0].cells[0].span = SIZE_MAX / 2 + 7;  // spans sum with saturation
    huge.rows[0].cells[1].span = SIZE_MAX / 2 + 7;
    d.blocks = {p, huge};
    const Bytes out = written(d);
    EXPECT_NE(part(out, "content.xml").find("badcontrol"), std::string::npos);
    EXPECT_EQ(odt_check::problems(out), std::vector<std::string>{});
    const auto entries = zip_raw::entries(out);
    EXPECT_TRUE(std::ranges::any_of(entries, [](const auto& e) { return e.name == "Pictures/kavrin_image1"; }));
    EXPECT_NE(part(out, "META-INF/manifest.xml").find(R"(manifest:full-path="Pictures/kavrin_image1" manifest:media-type="application/octet-stream")"),
              std::string::npos);
    // The image has no size recorded and none can be read from its bytes, so its frame gets a
    // width of 144 points and not zero.
    EXPECT_NE(part(out, "content.xml").find(R"(svg:width="144pt")"), std::string::npos);
}

}  // namespace

// Each run style field set on plain text, and cleared over a paragraph style that sets it,
// is written so that it reads back as set: the writer's value, never the inverse, another
// field or nothing over what the paragraph style says.
TEST(OdtWrite, RunStyleFieldsReadBackAsSet) {
    // The paragraph property in here is one the model does not hold, which is what makes the
    // writer keep the style. Without it the style's text properties might not be there to inherit
    // from.
    const auto text_style = [](std::string_view name, std::string_view props) {
        return fmt::format(R"(<style:style style:name="{}" style:family="paragraph" style:parent-style-name="Standard">)"
                           R"(<style:paragraph-properties fo:keep-with-next="always"/><style:text-properties {}/></style:style>)",
                           name, props);
    };
    // Automatic paragraph styles, kept on writing for what the model does not hold: what their text
    // properties set is the runs' inherited look, which a run's own style must undo.
    Spec s;
    s.styles = R"(<style:style style:name="Standard" style:family="paragraph"/>)";
    s.automatic = text_style("Raised", R"(style:text-position="super 58%")") +
               text_style("Lowered", R"(style:text-position="sub 58%")") +
               text_style("Struck", R"(style:text-line-through-style="solid")") +
               text_style("Dotted", R"(style:text-underline-style="dotted")") +
               text_style("Double", R"(style:text-underline-style="solid" style:text-underline-type="double")") +
               text_style("Shaded", R"(fo:background-color="#ffff00")");
    struct Case {
        std::string_view paragraph_style;
        std::function<void(RunStyle&)> set;
    };
    const Rgb green{0, 255, 0};
    // Each case pairs a paragraph style with a change to the run. The "over" cases are the hard
    // ones: clearing a field must be written out as an explicit value, because leaving it out
    // would let the paragraph style show again. "dotted underline kept" changes just the weight,
    // to check that an untouched inherited underline is not lost on the way.
    const std::vector<std::pair<std::string, Case>> cases{
        {"superscript", {"Standard", [](RunStyle& r) { r.vertical = VerticalAlign::Superscript; }}},
        {"subscript", {"Standard", [](RunStyle& r) { r.vertical = VerticalAlign::Subscript; }}},
        {"baseline over raised", {"Raised", [](RunStyle& r) { r.vertical = VerticalAlign::Baseline; }}},
        {"subscript over raised", {"Raised", [](RunStyle& r) { r.vertical = VerticalAlign::Subscript; }}},
        {"baseline over lowered", {"Lowered", [](RunStyle& r) { r.vertical = VerticalAlign::Baseline; }}},
        {"strike", {"Standard", [](RunStyle& r) { r.strike = true; }}},
        {"no strike over struck", {"Struck", [](RunStyle& r) { r.strike = false; }}},
        {"underline", {"Standard", [](RunStyle& r) { r.underline = true; }}},
        {"dotted underline kept", {"Dotted", [](RunStyle& r) { r.bold = true; }}},
        {"no underline over dotted", {"Dotted", [](RunStyle& r) { r.underline = false; }}},
        {"no underline over double", {"Double", [](RunStyle& r) { r.underline = false; }}},
        {"highlight", {"Standard", [&](RunStyle& r) { r.highlight = green; }}},
        {"no highlight over shaded", {"Shaded", [](RunStyle& r) { r.highlight.reset(); }}},
        {"other highlight over shaded", {"Shaded", [&](RunStyle& r) { r.highlight = green; }}},
    };
    // The text of each paragraph is the name of its case, which makes the blocks match the cases
    // by index as long as each paragraph is read as one block.
    for (const auto& [name, c] : cases)
        s.body += fmt::format(R"(<text:p text:style-name="{}">{}</text:p>)", c.paragraph_style, name);

    Document d = ok(read(package_of(s), DocFormat::Odt));
    ASSERT_EQ(d.blocks.size(), cases.size());
    std::vector<RunStyle> wanted;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        auto& runs = std::get<Paragraph>(d.blocks[i]).runs;
        ASSERT_EQ(runs.size(), 1u) << cases[i].first;
        cases[i].second.set(runs[0].style.edit());
        // The expected style is taken after the change and includes what the paragraph style gave
        // the run, so the later comparison covers inherited fields as well as the changed one.
        wanted.push_back(runs[0].style);
    }
    // The index is the position of the case "dotted underline kept". A case inserted before it
    // moves the position, so this number has to move with it.
    ASSERT_TRUE(std::get<Paragraph>(d.blocks[8]).runs[0].style->underline) << "a dotted underline reads as underlined";
    ASSERT_TRUE(std::get<Paragraph>(d.blocks[13]).runs[0].style->highlight) << "the paragraph style's shading";

    // The first document is written back into its package, where the paragraph styles stay. The
    // second has no source and must express the same look in a fresh one. Both have to read back
    // alike.
    for (const Document& source : {d, without_source(d)}) {
        Document back = ok(read(written(source), DocFormat::Odt));
        ASSERT_EQ(back.blocks.size(), cases.size());
        for (std::size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(cases[i].first);
            const auto& runs = std::get<Paragraph>(back.blocks[i]).runs;
            ASSERT_EQ(runs.size(), 1u);
            // The whole style is compared and not just the field that was set, so a value that
            // slips into a neighbouring field is caught too.
            EXPECT_EQ(runs[0].style, wanted[i]);
        }
    }
}

namespace {

// What the default and named styles give the layout is only read: an edited
// paragraph and span are written with their styles' names and no properties of
// their own, and the styles part stays as it was.
TEST(OdtWrite, ResolvedStyleValuesAreNotWrittenBack) {
    Spec spec;
    spec.styles =
        R"(<style:default-style style:family="paragraph"><style:paragraph-properties fo:margin-bottom="0in"/>)"
        R"(<style:text-properties fo:font-family="'Times New Roman'" fo:font-size="10pt"/></style:default-style>)"
        R"(<style:style style:name="Standard" style:family="paragraph"/>)"
        R"(<style:style style:name="Base" style:family="paragraph" style:parent-style-name="Standard">)"
        R"(<style:paragraph-properties fo:line-height="150%" fo:margin-left="1in"/>)"
        R"(<style:text-properties fo:font-size="120%"/></style:style>)"
        R"(<style:style style:name="Code" style:family="text"><style:text-properties fo:font-family="'Courier New'"/>)"
        R"(</style:style>)";
    spec.body = R"(<text:p text:style-name="Base">plain <text:span text:style-name="Code">code</text:span></text:p>)";
    const Bytes source = package_of(spec);
    Document d = ok(read_bytes(source));
    auto& p = std::get<Paragraph>(d.blocks.at(0));
    // The size is 120% of the 10 points in the default style, so this value exists nowhere in the
    // file as such. That makes it a good probe: written back, it would turn a relative size into a
    // fixed one.
    EXPECT_EQ(p.format.resolved->size, 12.0f);
    EXPECT_EQ(p.format.resolved->line_spacing, 1.5f);
    EXPECT_EQ(p.format.resolved->indent_left, 72.0f);
    EXPECT_EQ(p.runs.back().style->styled.font, Symbol("Courier New"));
    // What the styles give is held apart from what is set directly. The direct fields must stay
    // empty, since those are the ones a save would turn into properties.
    EXPECT_FALSE(p.format.line_spacing || p.runs.back().style->font || p.runs.front().style->size);
    // An edit is needed so that the paragraph is really written anew and not covered by its kept
    // form.
    p.runs.front().text = "edited ";
    const Bytes out = written(d);
    const std::string content = part(out, "content.xml");
    EXPECT_NE(content.find("edited"), std::string::npos);
    // Each of these names belongs to a property that the styles supply. Any one of them in the
    // content part would mean that a resolved value was saved as if the user had set it.
    for (std::string_view added : {"fo:font-size", "fo:line-height", "fo:margin-left", "fo:font-family", "style:font-name"})
        EXPECT_EQ(content.find(added), std::string::npos) << added << " in " << content;
    // The comparison is on the full text of the part, so even a harmless rewriting of the styles
    // would fail.
    EXPECT_EQ(part(out, "styles.xml"), part(source, "styles.xml"));
}

}  // namespace

// Lists read from another format that count from 5 and, after a paragraph
// between, from 3: a fresh package starts each list's first item there, and
// LibreOffice and a reading back count from it.
TEST(OdtWrite, ListsFromOtherFormatsKeepTheirStartNumbers) {
    // `start` is where the list begins, not the item's own number: both items of the first list
    // carry 5, and the second is still shown as 6.
    auto item = [](std::string text, std::uint32_t start) {
        Paragraph p = Paragraph::plain(std::move(text));
        p.format.list = ListItem{ListKind::Numbered, 0, start};
        return p;
    };
    const Document d =
        Document::from_paragraphs({item("Beshinchi", 5), item("Oltinchi", 5), Paragraph::plain("Orada"), item("Uchinchi", 3)});
    const Bytes out = written(d);
    const Document back = ok(read_bytes(out));
    ASSERT_EQ(shape(back.blocks), "P:Beshinchi|P:Oltinchi|P:Orada|P:Uchinchi");
    // Index 2 is the paragraph between the lists and has no list entry, so it is left out.
    for (std::size_t i : {0u, 1u, 3u}) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(para(back, i).format.list);
        EXPECT_EQ(para(back, i).format.list->start, i == 3 ? 3u : 5u);
    }

    // The checks on the file itself come before this point, so they run on every machine; only the
    // comparison with LibreOffice is skipped where it is missing.
    if (!kavrin_test::on_path("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
    kavrin_test::TempDir dir;
    const auto file = dir.write("started.odt", std::string(out.begin(), out.end()));
    // LibreOffice gets a profile inside the temporary folder, which keeps the run apart from the
    // user's settings and from an instance that may be open.
    auto text = kavrin_test::soffice_convert(file, "txt:Text (encoded):UTF8", dir.path() / "out", dir.path() / "profile");
    ASSERT_TRUE(text) << text.error();
    const std::string shown = kavrin_test::read_file(*text);
    for (std::string_view label : {"5. Beshinchi", "6. Oltinchi", "3. Uchinchi"})
        EXPECT_NE(shown.find(label), std::string::npos) << label << " in\n" << shown;
}

namespace {

// Blocks that are not paragraphs, such as tables and rules, are passed over. The result holds
// copies, so it may outlive the document it came from.
std::vector<Paragraph> body_paragraphs(const Document& d) {
    std::vector<Paragraph> out;
    for (const Block& b : d.blocks)
        if (const auto* p = std::get_if<Paragraph>(&b)) out.push_back(*p);
    return out;
}

}  // namespace

// Nested numbered lists in a fresh package: each level of our own list style labels
// its items as the editor draws them (the built-in 1., a., i. down the levels, and
// the labels another format gave), read back and in LibreOffice's text alike.
TEST(OdtWrite, OwnListStylesLabelEachLevelAsTheEditorDraws) {
    // In a label the characters 1, 2 and 3 stand for the numbers of the first, second and third
    // level, and the formats say how each is written. `outline` thus draws both levels, as in
    // (01.a), while `roman` draws just the third.
    ListLabel zero{"\x01.", {NumberFormat::DecimalZero}};
    ListLabel outline{"(\x01.\x02)", {NumberFormat::DecimalZero, NumberFormat::LowerLetter}};
    ListLabel roman{"\x03)", {}};
    // The format is set at index 2 because the label refers to the third level. The two levels
    // before it are not drawn, so their formats do not matter.
    roman.formats[2] = NumberFormat::UpperRoman;
    struct Item {
        std::string text;
        std::optional<std::uint8_t> level;  // none: a paragraph between lists
        std::optional<ListLabel> label;
        std::string drawn;
    };
    // The expected labels follow the count down and up again: "Keyingi" goes on with b. after the
    // deeper level has ended, while "Orada" ends the list, so the next starts at 01. A return to
    // the top level then gives 02.
    const std::vector<Item> items = {
        {"Birinchi", 0, {}, "1."},  {"Ichki", 1, {}, "a."},        {"Chuqur", 2, {}, "i."},
        {"Yana", 2, {}, "ii."},     {"Keyingi", 1, {}, "b."},      {"Ikkinchi", 0, {}, "2."},
        {"Orada", {}, {}, ""},      {"Nolli", 0, zero, "01."},     {"Qavsli", 1, outline, "(01.a)"},
        {"Rimcha", 2, roman, "I)"}, {"Nolli ikki", 0, zero, "02."},
    };
    Document d;
    for (const Item& item : items) {
        Paragraph p = Paragraph::plain(item.text);
        if (item.level) p.format.list = ListItem{ListKind::Numbered, *item.level, std::nullopt, false, item.label};
        d.blocks.emplace_back(std::move(p));
    }
    std::vector<std::string> drawn;
    for (const Item& item : items) drawn.push_back(item.drawn);
    // The editor's labels are checked on the model before anything is written. If they are already
    // wrong here, a comparison after the save would say nothing about the writer.
    ASSERT_EQ(metrics::list_markers(body_paragraphs(d)), drawn);

    const Bytes out = written(d);
    EXPECT_EQ(metrics::list_markers(body_paragraphs(ok(read_bytes(out)))), drawn);

    if (!office_read::available()) GTEST_SKIP() << "LibreOffice is not installed";
    kavrin_test::TempDir dir;
    auto lines = office_read::text_lines(dir.write("levels.odt", std::string(out.begin(), out.end())), dir.path());
    ASSERT_TRUE(lines) << lines.error();
    for (const Item& item : items) {
        // LibreOffice's text export puts the label and one space before the item. The paragraph
        // between the lists has no label and so no leading space.
        const std::string line = item.drawn.empty() ? item.text : item.drawn + " " + item.text;
        EXPECT_NE(std::ranges::find(*lines, line), lines->end()) << line << " in\n" << fmt::format("{}", fmt::join(*lines, "\n"));
    }
}

// A list whose third item starts the count again at 7, and one whose inner level
// starts again at 5 and whose outer level starts again at 1: the items count as
// LibreOffice shows them, and a save back into the package or into a fresh one
// says so again on those items, read back and by LibreOffice alike.
TEST(OdtWrite, AnItemStartingTheCountAgainKeepsItsStart) {
    // Both levels end their labels with a point, but the inner one counts in letters. That is why
    // the expectations come in two forms: plain numbers from the model and labels from
    // LibreOffice.
    Spec spec;
    spec.styles = R"(<text:list-style style:name="Num"><text:list-level-style-number text:level="1" style:num-format="1" )"
                  R"(style:num-suffix="."/><text:list-level-style-number text:level="2" style:num-format="a" )"
                  R"(style:num-suffix="."/></text:list-style>)";
    spec.body = R"(<text:list text:style-name="Num"><text:list-item><text:p>Bir</text:p></text:list-item>)"
                R"(<text:list-item><text:p>Ikki</text:p></text:list-item>)"
                R"(<text:list-item text:start-value="7"><text:p>Yetti</text:p></text:list-item>)"
                R"(<text:list-item><text:p>Sakkiz</text:p></text:list-item></text:list>)"
                R"(<text:p>Orada</text:p>)"
                R"(<text:list text:style-name="Num"><text:list-item><text:p>Ustki</text:p><text:list>)"
                R"(<text:list-item><text:p>Ichki</text:p></text:list-item>)"
                R"(<text:list-item text:start-value="5"><text:p>Beshinchi</text:p></text:list-item>)"
                R"(<text:list-item><text:p>Oltinchi</text:p></text:list-item></text:list></text:list-item>)"
                R"(<text:list-item text:start-value="1"><text:p>Yana bir</text:p></text:list-item></text:list>)";
    // LibreOffice's text of the source, line by line.
    const std::vector<std::string> shown = {"1. Bir",    "2. Ikki",      "7. Yetti",     "8. Sakkiz",
                                            "Orada",     "1. Ustki",     "a. Ichki",     "e. Beshinchi",
                                            "f. Oltinchi", "1. Yana bir"};
    // The counter keeps its state between calls and has to see the paragraphs in order, those
    // outside any list included, because they too affect the count. It gives no number for them,
    // and such a line is then the text alone.
    auto counted = [](const Document& d) {
        std::vector<std::string> out;
        ListCounter counter;
        for (const Paragraph& p : body_paragraphs(d)) {
            const auto n = counter.next(p.format.list);
            out.push_back(n ? fmt::format("{} {}", *n, p.text()) : p.text());
        }
        return out;
    };
    // These are the same lines as `shown` without the label formats: the inner 1, 5 and 6 are
    // drawn a., e. and f. there. The last item starts the outer level again, so it is 1 although
    // an item 1 stands before it.
    const std::vector<std::string> numbers = {"1 Bir",   "2 Ikki",  "7 Yetti",     "8 Sakkiz",   "Orada",
                                              "1 Ustki", "1 Ichki", "5 Beshinchi", "6 Oltinchi", "1 Yana bir"};
    const Document source = ok(read_spec(spec));
    ASSERT_EQ(counted(source), numbers);

    struct Case {
        std::string_view name;
        Document document;
    };
    Bytes kept;
    // The first case still has its source and is written back into it; the second is built from
    // the model. The start values have to be found in both, since the second has no markup to copy
    // them from.
    for (const Case& c : {Case{"back into the package", source}, Case{"fresh", without_source(source)}}) {
        SCOPED_TRACE(c.name);
        const Bytes out = written(c.document);
        const std::string content = part(out, "content.xml");
        for (std::string_view item : {R"(<text:list-item text:start-value="7"><text:p>Yetti)",
                                      R"(<text:list-item text:start-value="5"><text:p>Beshinchi)",
                                      R"(<text:list-item text:start-value="1"><text:p>Yana bir)"})
            EXPECT_NE(content.find(item), std::string::npos) << item << " in " << content;
        // Three and no more: an item that merely follows a restarted one must not be given a start
        // of its own, even though its number could be written that way.
        EXPECT_EQ(office_read::count(content, "text:start-value"), 3u) << content;
        EXPECT_EQ(counted(ok(read_bytes(out))), numbers);
        // One file is kept for LibreOffice, the one written back into the package. The fresh one
        // is checked through the reader alone.
        if (c.name == "back into the package") kept = out;
    }

    if (!office_read::available()) GTEST_SKIP() << "LibreOffice is not installed";
    kavrin_test::TempDir dir;
    auto lines = office_read::text_lines(dir.write("restarted.odt", std::string(kept.begin(), kept.end())), dir.path());
    ASSERT_TRUE(lines) << lines.error();
    while (!lines->empty() && lines->back().empty()) lines->pop_back();
    // The full list of lines is compared, in order, after the blank lines at the end have been
    // taken off, so a missing or extra line fails as well.
    EXPECT_EQ(*lines, shown);
}

// Lists placed back to back or around a paragraph, a heading or another list:
// each text:list counts from its start again unless it goes on with another (the
// list just before when of the same style and marked to continue, or the list it
// names), past whatever stands between them. The numbers are LibreOffice's
// (its PDF of the file), and a save back into the package or into a fresh one
// keeps them, read back and in LibreOffice's PDF of the save alike.
TEST(OdtWrite, SeparateListsCountAsTheyAreMarked) {
    const std::string styles = R"(<text:list-style style:name="L1"><text:list-level-style-number text:level="1" )"
                               R"(style:num-format="1" style:num-suffix="."/><text:list-level-style-number )"
                               R"(text:level="2" style:num-format="1" style:num-suffix="."/></text:list-style>)"
                               R"(<text:list-style style:name="L2"><text:list-level-style-number text:level="1" )"
                               R"(style:num-format="1" style:num-suffix="."/></text:list-style>)";
    // `attrs` is pasted straight after the closing quote of the style name, so each non-empty
    // value has to begin with a space, as the constants below do.
    auto list = [](std::string_view style, std::vector<std::string_view> words, std::string_view attrs = "") {
        std::string out = fmt::format(R"(<text:list text:style-name="{}"{}>)", style, attrs);
        for (std::string_view w : words) out += fmt::format("<text:list-item><text:p>{}</text:p></text:list-item>", w);
        return out + "</text:list>";
    };
    // The list has three items and an id. A list that goes on with it therefore starts at 4, and a
    // list can name it with the id even when its own style differs.
    const std::string first = list("L1", {"Bir", "Ikki", "Uch"}, R"( xml:id="list1")");
    const std::string between = "<text:p>Orada</text:p>";
    const std::string heading = R"(<text:h text:outline-level="1">Sarlavha</text:h>)";
    const std::string other = list("L2", {"Alfa", "Beta"});
    const std::string_view marked = R"( text:continue-numbering="true")";
    const std::string_view naming = R"( text:continue-list="list1")";
    const std::vector<std::string> fresh = {"1 Bir", "2 Ikki", "3 Uch", "1 Tort", "2 Besh"};
    const std::vector<std::string> fresh_between = {"1 Bir", "2 Ikki", "3 Uch", "Orada", "1 Tort", "2 Besh"};
    const std::vector<std::string> going_on = {"1 Bir", "2 Ikki", "3 Uch", "4 Tort", "5 Besh"};
    const std::vector<std::string> on_between = {"1 Bir", "2 Ikki", "3 Uch", "Orada", "4 Tort", "5 Besh"};
    const std::vector<std::string> fresh_past_other = {"1 Bir", "2 Ikki", "3 Uch", "1 Alfa", "2 Beta", "1 Tort", "2 Besh"};
    const std::vector<std::string> on_past_other = {"1 Bir", "2 Ikki", "3 Uch", "1 Alfa", "2 Beta", "4 Tort", "5 Besh"};
    struct Case {
        std::string_view name;
        std::string body;
        std::vector<std::string> numbers;
    };
    // The cases separate two marks. "Marked to continue" works when the list just before has the
    // same style, past paragraphs and headings but not past a list of another style. Naming a list
    // works for any style and past another list; a name the file does not have leaves the list
    // starting at 1.
    const std::vector<Case> cases = {
        {"another style", first + list("L2", {"Tort", "Besh"}), fresh},
        {"the same style", first + list("L1", {"Tort", "Besh"}), fresh},
        {"the same style after a paragraph", first + between + list("L1", {"Tort", "Besh"}), fresh_between},
        {"another style marked to continue", first + list("L2", {"Tort", "Besh"}, marked), fresh},
        {"the same style marked to continue", first + list("L1", {"Tort", "Besh"}, marked), going_on},
        {"naming the list it continues", first + list("L2", {"Tort", "Besh"}, naming), going_on},
        {"marked to continue after a paragraph", first + between + list("L1", {"Tort", "Besh"}, marked), on_between},
        {"marked to continue after a heading", first + heading + list("L1", {"Tort", "Besh"}, marked),
         {"1 Bir", "2 Ikki", "3 Uch", "Sarlavha", "4 Tort", "5 Besh"}},
        {"marked to continue past a list of another style", first + other + list("L1", {"Tort", "Besh"}, marked),
         fresh_past_other},
        {"naming it past a list of another style", first + other + list("L1", {"Tort", "Besh"}, naming), on_past_other},
        {"naming it after a paragraph", first + between + list("L2", {"Tort", "Besh"}, naming), on_between},
        {"naming a list the file lacks", first + between + list("L1", {"Tort", "Besh"}, R"( text:continue-list="yoq")"),
         fresh_between},
        {"marked to continue twice over", first + between + list("L1", {"Tort", "Besh"}, marked) + "<text:p>Yana</text:p>" +
             list("L1", {"Olti"}, marked),
         {"1 Bir", "2 Ikki", "3 Uch", "Orada", "4 Tort", "5 Besh", "Yana", "6 Olti"}},
        {"a header between items",
         R"(<text:list text:style-name="L1"><text:list-item><text:p>Bir</text:p></text:list-item><text:list-header>)"
         R"(<text:p>Orada</text:p></text:list-header><text:list-item><text:p>Ikki</text:p></text:list-item></text:list>)",
         {"1 Bir", "Orada", "2 Ikki"}},
        {"an inner level going on after a paragraph",
         R"(<text:list text:style-name="L1"><text:list-item><text:p>Bir</text:p><text:list><text:list-item><text:p>Ichki)"
         R"(</text:p></text:list-item><text:list-item><text:p>Ichki2</text:p></text:list-item></text:list></text:list-item>)"
         R"(</text:list><text:p>Orada</text:p><text:list text:style-name="L1" text:continue-numbering="true">)"
         R"(<text:list-item><text:list><text:list-item><text:p>Ichki3</text:p></text:list-item></text:list></text:list-item>)"
         R"(<text:list-item><text:p>Ikki</text:p></text:list-item></text:list>)",
         {"1 Bir", "1 Ichki", "2 Ichki2", "Orada", "3 Ichki3", "2 Ikki"}},
    };
    auto counted = [](const Document& d) {
        std::vector<std::string> out;
        ListCounter counter;
        for (const Paragraph& p : body_paragraphs(d)) {
            const auto n = counter.next(p.format.list);
            out.push_back(n ? fmt::format("{} {}", *n, p.text()) : p.text());
        }
        return out;
    };
    // Lines without their spaces: the label runs into the text where the file's list
    // style gives it no room, and stands apart in our own styles.
    auto shown = [](std::vector<std::string> numbers) {
        // Turns the model's "1 Bir" into "1.Bir", the label with its point. Lines that do not
        // begin with a digit are left as they are, and the words used here do not begin with one.
        for (std::string& line : numbers)
            if (auto space = line.find(' '); space != std::string::npos && std::isdigit(static_cast<unsigned char>(line[0])))
                line.replace(space, 1, ".");
        return numbers;
    };
    kavrin_test::TempDir dir;
    auto office_lines = [&](const Bytes& file) {
        auto lines = office_read::pdf_lines(dir.write("lists.odt", std::string(file.begin(), file.end())), dir.path());
        EXPECT_TRUE(lines) << lines.error();
        // ASSERT cannot be used here, as it returns without a value and this lambda has to return
        // one. The failure is recorded above, and the empty result then makes the caller's
        // comparison fail too.
        if (!lines) return std::vector<std::string>{};
        // Spaces are removed because the gap after a label depends on the list style: none in the
        // source's styles, some in the generated ones. The expected lines have no spaces either.
        for (std::string& line : *lines) std::erase(line, ' ');
        return *lines;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Spec spec;
        spec.styles = styles;
        spec.body = c.body;
        spec.parts["META-INF/manifest.xml"] = std::string(kManifest);
        const Bytes file = package_of(spec);
        // LibreOffice first reads the source itself. This ties the expected numbers to another
        // program, so the reader and the writer cannot agree with each other on a wrong count.
        if (office_read::available()) EXPECT_EQ(office_lines(file), shown(c.numbers));
        const Document source = ok(read_bytes(file));
        EXPECT_EQ(counted(source), c.numbers);
        // The same numbers must survive on both ways out: with the source's own list markup at
        // hand, and with nothing but the model, where the writer has to choose the marks itself.
        for (const Document& d : {source, without_source(source)}) {
            const Bytes out = written(d);
            EXPECT_EQ(counted(ok(read_bytes(out))), c.numbers);
            // The first list counts from its style's start: its first item says nothing.
            EXPECT_EQ(part(out, "content.xml").find(R"(text:start-value="1"><text:p>Bir)"), std::string::npos);
            // The content part is printed on failure because the cause usually shows in the
            // attributes of the lists.
            if (office_read::available()) EXPECT_EQ(office_lines(out), shown(c.numbers)) << part(out, "content.xml");
        }
    }
}

// A list going numbered, bullet, numbered at its top level (one list of the
// model, counted 1, bullet, 2), made here or read from a DOCX, is saved as a list
// per kind that the last goes on with the first: LibreOffice's PDF of the save,
// and a reading of it, count as the model does; a second save writes the same.
TEST(OdtWrite, AListCutByABulletGoesOnCounting) {
    auto item = [](std::string_view text, ListKind kind) {
        Paragraph p = Paragraph::plain(std::string(text));
        p.format.list = ListItem{kind, 0};
        return p;
    };
    // The bullet gets no number and does not break the count: "Ikki" is 2. The plain paragraph
    // does break it, so "Tort" starts at 1 again.
    const std::vector<std::string> numbers = {"1 Bir", "Nuqta", "2 Ikki", "3 Uch", "Orada", "1 Tort"};
    auto counted = [](const Document& d) {
        std::vector<std::string> out;
        ListCounter counter;
        for (const Paragraph& p : body_paragraphs(d)) {
            const auto n = counter.next(p.format.list);
            out.push_back(n ? fmt::format("{} {}", *n, p.text()) : p.text());
        }
        return out;
    };
    const Document made = Document::from_paragraphs({item("Bir", ListKind::Numbered), item("Nuqta", ListKind::Bullet),
                                                     item("Ikki", ListKind::Numbered), item("Uch", ListKind::Numbered),
                                                     Paragraph::plain("Orada"), item("Tort", ListKind::Numbered)});
    // The same as Word would write it: the numbered items one num, the bullet another.
    docx_fixture::Spec docx;
    // A number of 0 stands for a paragraph outside any list and leaves out its properties. "Orada"
    // uses it below.
    auto para = [](std::string_view text, int num) {
        const std::string pr =
            num ? fmt::format(R"(<w:pPr><w:numPr><w:ilvl w:val="0"/><w:numId w:val="{}"/></w:numPr></w:pPr>)", num) : "";
        return fmt::format("<w:p>{}<w:r><w:t>{}</w:t></w:r></w:p>", pr, text);
    };
    docx.body = para("Bir", 1) + para("Nuqta", 2) + para("Ikki", 1) + para("Uch", 1) + para("Orada", 0) + para("Tort", 3);
    docx.rels = {{"rId1", "numbering", "numbering.xml"}};
    auto level = [](std::string_view format, std::string_view text) {
        return fmt::format(R"(<w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="{}"/><w:lvlText w:val="{}"/>)"
                           R"(<w:pPr><w:ind w:left="720" w:hanging="360"/></w:pPr></w:lvl>)",
                           format, text);
    };
    // Numbers 1 and 3 share one definition and number 2 has the bullet. Number 3 also overrides
    // the start, which makes "Tort" a list of its own that begins at 1 and does not go on from 3.
    docx.parts["word/numbering.xml"] = docx_fixture::part_xml(
        "numbering", fmt::format(R"(<w:abstractNum w:abstractNumId="0">{}</w:abstractNum>)"
                                 R"(<w:abstractNum w:abstractNumId="1">{}</w:abstractNum>)"
                                 R"(<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>)"
                                 R"(<w:num w:numId="2"><w:abstractNumId w:val="1"/></w:num>)"
                                 R"(<w:num w:numId="3"><w:abstractNumId w:val="0"/><w:lvlOverride w:ilvl="0">)"
                                 R"(<w:startOverride w:val="1"/></w:lvlOverride></w:num>)",
                                 level("decimal", "%1."), level("bullet", "\u2022")));
    // The numbering part is needed in three places: as a part, in the relations above and in the
    // content types here.
    docx.parts["[Content_Types].xml"] = docx_fixture::office_content_types({{"word/numbering.xml", "numbering"}});
    const Bytes docx_file = docx_fixture::package_of(docx);
    const Document from_docx = ok(read(docx_file, DocFormat::Docx));

    kavrin_test::TempDir dir;
    auto office_lines = [&](std::string_view name, const Bytes& file) {
        auto lines = office_read::pdf_lines(dir.write(name, std::string(file.begin(), file.end())), dir.path());
        EXPECT_TRUE(lines) << lines.error();
        return lines ? *lines : std::vector<std::string>{};
    };
    const std::vector<std::string> shown = {"1. Bir", "\u2022 Nuqta", "2. Ikki", "3. Uch", "Orada", "1. Tort"};
    if (office_read::available()) EXPECT_EQ(office_lines("source.docx", docx_file), shown);
    struct Case {
        std::string_view name;
        // The case holds a reference, which is fine because both documents are locals of the test
        // and outlive the loop.
        const Document& document;
    };
    for (const Case& c : {Case{"made here", made}, Case{"from a DOCX", from_docx}}) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(counted(c.document), numbers);
        const Bytes out = written(c.document);
        const std::string content = part(out, "content.xml");
        // One list is cut in two by the bullet, so one id and one reference are enough: the first
        // part has the id and the third names it. The bullet's list and the last list, which
        // starts afresh, need neither.
        EXPECT_EQ(office_read::count(content, "xml:id="), 1u) << content;
        EXPECT_EQ(office_read::count(content, "text:continue-list="), 1u) << content;
        // The list made here has no start in the model, so none may be invented. The document read
        // from DOCX is not held to this.
        if (c.name == "made here") EXPECT_EQ(office_read::count(content, "text:start-value"), 0u) << content;
        const Document back = ok(read_bytes(out));
        EXPECT_EQ(counted(back), numbers);
        // No paragraph should come back with kept markup: the lists as written are fully expressed
        // by the model, with nothing left over that would have to be carried along.
        for (const Paragraph& p : body_paragraphs(back)) EXPECT_FALSE(p.native) << p.text();
        // Reading and saving again must give the same text to the letter. Otherwise each save
        // would change ids or styles a little further.
        EXPECT_EQ(part(written(back), "content.xml"), content);
        if (office_read::available()) EXPECT_EQ(office_lines("saved.odt", out), shown) << content;
    }
}

// Bullets read from another format with marks of their own: each text of a
// fresh package sits in a list whose style draws its item's mark at its level,
// and items without one the program's own.
TEST(OdtWrite, BulletLevelsDrawTheirItemsMarks) {
    struct Case {
        std::string text;
        std::uint8_t level;
        std::optional<std::string> mark;
        std::string_view drawn;
    };
    // `mark` is what the item brings along and `drawn` what is expected at its level. Items
    // without a mark fall back to the usual ones, a filled bullet at the top and a white one
    // below. The marks change within one level, from the arrow to none to the letter o, so a
    // single style cannot serve them all.
    const std::vector<Case> cases = {
        {"Bir", 0, "\u27A2", "\u27A2"}, {"Ikki", 1, "\u2013", "\u2013"},   {"Uch", 1, "\u2013", "\u2013"},
        {"Tort", 0, std::nullopt, "\u2022"}, {"Besh", 1, std::nullopt, "\u25E6"}, {"Olti", 0, "o", "o"},
    };
    std::vector<Paragraph> items;
    for (const Case& c : cases) {
        Paragraph p = Paragraph::plain(c.text);
        p.format.list = ListItem{ListKind::Bullet, c.level};
        if (c.mark) p.format.list->label = ListLabel{*c.mark, {}};
        items.push_back(std::move(p));
    }
    const Bytes out = written(Document::from_paragraphs(items));
    auto content = kavrin_core::document::xml::parse(part(out, "content.xml"));
    ASSERT_TRUE(content);
    // Each list style's bullet by level, then each text's list style and depth.
    std::map<std::string, std::map<std::string, std::string>, std::less<>> marks;
    // The map goes from the style's name to the level to the character. The level stays a text,
    // just as it stands in the file, and counts from 1.
    for (const auto* style : content->descendants("list-style")) {
        for (const auto* level : style->descendants("list-level-style-bullet"))
            marks[std::string(style->attr("name").value_or(""))][std::string(level->attr("level").value_or(""))] =
                level->attr("bullet-char").value_or("");
    }
    std::map<std::string, std::string> drawn;
    // A std::function is used so that the lambda can call itself. The style and the depth are
    // passed down the tree: a nested list without a style name takes the one of the list around
    // it, and each list element adds one to the depth.
    std::function<void(const kavrin_core::document::xml::Element&, std::string_view, int)> walk =
        [&](const kavrin_core::document::xml::Element& e, std::string_view style, int depth) {
            for (const auto& child : e.elements()) {
                if (child.is("list")) {
                    walk(child, child.attr("style-name").value_or(style), depth + 1);
                } else if (child.is("p")) {
                    // The map was declared with a transparent comparison, so a string_view can be
                    // looked up without making a string first.
                    auto in = marks.find(style);
                    // The depth equals the level number in the file, since the outermost list is
                    // at depth 1. Results are stored by the item's text, so the texts of the cases
                    // must all differ.
                    if (depth > 0 && in != marks.end()) drawn[child.text()] = in->second[std::to_string(depth)];
                } else {
                    walk(child, style, depth);
                }
            }
        };
    walk(*content, "", 0);
    // If an item's text was not found inside a known list, the lookup here creates an empty entry,
    // which does not match any expected mark and so fails.
    for (const Case& c : cases) EXPECT_EQ(drawn[c.text], c.drawn) << c.text;
}

// A span that turns its bold heading's weight off stays light in the save, both
// read back and laid out by LibreOffice; a bold span in a light paragraph stays bold.
TEST(OdtWrite, SpanTurningOffItsHeadingsBoldStaysLight) {
    odt_fixture::Spec spec;
    spec.styles =
        R"(<style:style style:name="Heading_20_1" style:display-name="Heading 1" style:family="paragraph">)"
        R"(<style:text-properties fo:font-weight="bold" fo:font-size="18pt"/></style:style>)";
    spec.automatic =
        R"(<style:style style:name="T1" style:family="text"><style:text-properties fo:font-weight="normal"/></style:style>)"
        R"(<style:style style:name="T2" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>)";
    // "keyin" and "oxiri" stand right after the spans on purpose. Bold letters are wider, so where
    // such a word begins tells whether the span before it was set bold.
    spec.body = R"(<text:h text:style-name="Heading_20_1" text:outline-level="1">Bosh <text:span text:style-name="T1">oddiy yozuv matni</text:span> keyin</text:h>)"
                R"(<text:p>Oddiy <text:span text:style-name="T2">qalin so'zlar shu</text:span> oxiri</text:p>)";
    spec.parts["META-INF/manifest.xml"] = std::string(odt_fixture::kManifest);
    const Bytes source = odt_fixture::package_of(spec);
    const Document doc = ok(read(source, DocFormat::Odt));
    // Written back into its source, where the heading's style is the file's own.
    {
        const Bytes saved = written(doc);
        // Without LibreOffice the test ends here, having checked just that the document can be
        // written.
        if (!office_read::available()) return;
        kavrin_test::TempDir dir;
        auto before = office_read::layout(dir.write("source.odt", std::string(source.begin(), source.end())), dir.path());
        auto after = office_read::layout(dir.write("saved.odt", std::string(saved.begin(), saved.end())), dir.path());
        ASSERT_TRUE(before) << before.error();
        ASSERT_TRUE(after) << after.error();
        for (std::string_view word : {"keyin", "oxiri"}) {
            SCOPED_TRACE(word);
            auto was = before->find(word), now = after->find(word);
            ASSERT_TRUE(was && now);
            // The position before and after the save may differ by half a point at most, which
            // leaves room for rounding but not for a whole span in another weight.
            EXPECT_NEAR(now->x, was->x, 0.5) << part(saved, "content.xml");
        }
    }
}

namespace {

// The run of the paragraph holding `word`, with that paragraph.
std::pair<const Paragraph*, const Run*> run_holding(const Document& d, std::string_view word) {
    // Finds the first run that contains the word. The word has to lie inside one run; one split
    // over two runs is not found.
    for (const Block& b : d.blocks)
        for (const Paragraph& p : Document::block_paragraphs(b))
            for (const Run& r : p.runs)
                if (r.text.find(word) != std::string::npos) return {&p, &r};
    // Two null pointers mean that the word was not found, so the caller must test them before use.
    return {nullptr, nullptr};
}

}  // namespace

// The editor and the PDF export draw a word bold exactly where LibreOffice sets it
// in a bold face: a span turning off its heading's weight, a heading whose own style
// is light, a bold span in a light paragraph.
TEST(OdtWrite, WeightsAreDrawnAsTheFileSetsThem) {
    // Both programs are needed for any of the checks here, so the test is skipped at the start and
    // nothing runs without them.
    if (!office_read::available() || !kavrin_test::on_path("mutool")) GTEST_SKIP() << "LibreOffice or mutool is not installed";
    odt_fixture::Spec spec;
    // The two headings are opposites: the first style is bold and the second is light. Together
    // with the spans this covers a weight that comes from the paragraph's style and one that
    // overrides it.
    spec.styles =
        R"(<style:style style:name="Heading_20_1" style:display-name="Heading 1" style:family="paragraph">)"
        R"(<style:text-properties fo:font-weight="bold" fo:font-size="18pt"/></style:style>)"
        R"(<style:style style:name="Heading_20_2" style:display-name="Heading 2" style:family="paragraph">)"
        R"(<style:text-properties fo:font-weight="normal" fo:font-size="16pt"/></style:style>)";
    spec.automatic =
        R"(<style:style style:name="T1" style:family="text"><style:text-properties fo:font-weight="normal"/></style:style>)"
        R"(<style:style style:name="T2" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>)";
    spec.body = R"(<text:h text:style-name="Heading_20_1" text:outline-level="1">Bosh <text:span text:style-name="T1">oddiy</text:span> keyin</text:h>)"
                R"(<text:h text:style-name="Heading_20_2" text:outline-level="2">Yengil sarlavha</text:h>)"
                R"(<text:p>Matn <text:span text:style-name="T2">qalin</text:span> oxiri</text:p>)";
    spec.parts["META-INF/manifest.xml"] = std::string(odt_fixture::kManifest);
    const Bytes source = odt_fixture::package_of(spec);
    const Document doc = ok(read(source, DocFormat::Odt));
    kavrin_test::TempDir dir;
    auto faces = office_read::bold_words(dir.write("weights.odt", std::string(source.begin(), source.end())), dir.path());
    ASSERT_TRUE(faces) << faces.error();
    for (std::string_view word : {"Bosh", "oddiy", "keyin", "Yengil", "Matn", "qalin", "oxiri"}) {
        SCOPED_TRACE(word);
        // The word must be known before it is used, since `at` throws for a missing key and would
        // end the test with an exception instead of a clear message.
        ASSERT_TRUE(faces->contains(std::string(word)));
        auto [p, r] = run_holding(doc, word);
        ASSERT_TRUE(p && r);
        // The weight depends on both arguments: the paragraph's format, with what its style gives,
        // and the run's own style, which can turn that off.
        EXPECT_EQ(metrics::run_bold(p->format, r->style), faces->at(std::string(word)));
    }
    // These two keep the loop meaningful. If LibreOffice's answer were the same for every word, an
    // editor that ignored weights could still agree with it throughout.
    EXPECT_TRUE(faces->at("Bosh"));
    EXPECT_FALSE(faces->at("oddiy"));
}

TEST(OdtWrite, ALongDocumentIsSavedWhole) {
    // Long enough that its content goes into the package in many compressed pieces.
    constexpr std::size_t kCount = 40'000;
    Document made;
    std::vector<std::string> want;
    for (std::size_t i = 0; i < kCount; ++i) {
        // The lines alternate between Latin and Cyrillic, so characters of one and of two bytes
        // are mixed throughout the long text. The number in each line makes a lost, doubled or
        // misplaced piece show in the comparison. `fmt::runtime` is needed because the format
        // string is chosen while the program runs.
        want.push_back(fmt::format(fmt::runtime(i % 2 == 0 ? "Satr {}: bir qator matn." : "Сатр {}: бир қатор матн."), i));
        made.blocks.emplace_back(Paragraph::plain(want.back()));
    }
    auto texts = [](const Document& d) {
        std::vector<std::string> out;
        for (const Block& b : d.blocks)
            if (const auto* p = std::get_if<Paragraph>(&b)) out.push_back(p->text());
        return out;
    };
    const Bytes fresh = written(made);
    Document opened = ok(odt::read(fresh));
    EXPECT_EQ(texts(opened), want);
    // Into its own package after an edit at the end.
    std::get<Paragraph>(opened.blocks.back()).runs.back().text += " oxiri";
    // The expected text gets the same ending as the edited paragraph. The edit is in the last one,
    // so a save that stopped early would lose it.
    want.back() += " oxiri";
    const Bytes saved = written(opened);
    EXPECT_EQ(texts(ok(odt::read(saved))), want);
    // The closing tag of the root is the last thing written, so finding it at the very end shows
    // that the part was neither cut short nor followed by leftovers.
    EXPECT_TRUE(part(saved, "content.xml").ends_with("</office:document-content>"));
}
