// Small files laid out by the export beside LibreOffice's PDF of the same file:
// what the format means where the file leaves a size or face unsaid, and the
// rules the file gives its paragraphs.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/document/io/io.h"
#include "core/document/metrics/metrics.h"
#include "core/document/pdf_export/layout.h"
#include "tests/core/document/office_read.h"
#include "tests/core/document/pdf_export/file_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace kavrin_core::document;
using namespace kavrin_core::document::pdf_export;
using namespace file_fixtures;
using kavrin_core::fonts::FontCatalog;

Laid lay_out(const Document& document) {
    Layout layout(Typesetter(FaceSet::make(FontCatalog::shared()), document), document.section.page);
    return std::move(layout).run();
}

std::size_t lines_on(const Page& page) {
    std::set<long> baselines;
    for (const Item& it : page)
        if (const auto* t = std::get_if<item::Text>(&it)) baselines.insert(std::lround(t->y * 4.0f));
    return baselines.size();
}

// The family and size of the first text drawn.
std::pair<std::string, float> first_face(const Laid& laid) {
    for (const Page& page : laid.pages)
        for (const Item& it : page)
            if (const auto* t = std::get_if<item::Text>(&it))
                return {laid.faces.loaded()[t->look.face].face.family, t->look.size};
    return {};
}

std::size_t office_lines_on(const office_read::Layout& layout, int page) {
    std::set<long> tops;
    for (const office_read::Word& w : layout.words)
        if (w.page == page) tops.insert(std::lround(w.y * 2.0));
    return tops.size();
}

struct Case {
    const char* name;
    const char* file;
    DocFormat format;
    Bytes bytes;
    const char* family;  // the face LibreOffice draws it in
    float size;
};

// Checks each case's face and size, and its lines on page 1 and page count
// against LibreOffice's PDF of the same file.
void check(const std::vector<Case>& cases) {
    const bool office = office_read::available();
    kavrin_test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = read(c.bytes, c.format);
        ASSERT_TRUE(doc) << doc.error().display();
        const Laid laid = lay_out(*doc);
        ASSERT_FALSE(laid.pages.empty());
        const auto [family, size] = first_face(laid);
        EXPECT_EQ(family, c.family);
        EXPECT_FLOAT_EQ(size, c.size);
        if (!office) continue;
        const auto file = dir.write(c.file, std::string(c.bytes.begin(), c.bytes.end()));
        auto theirs = office_read::layout(file, dir.path());
        ASSERT_TRUE(theirs) << theirs.error();
        EXPECT_EQ(lines_on(laid.pages[0]), office_lines_on(*theirs, 1));
        EXPECT_EQ(static_cast<int>(laid.pages.size()), theirs->pages);
    }
}

// A package of that body with no styles part.
Bytes docx_without_styles(const std::string& body) {
    docx_fixture::Spec spec;
    spec.body = body + std::string(kLetterSection);
    spec.parts["[Content_Types].xml"] = std::string(docx_fixture::kOfficeContentTypes);
    return docx_fixture::package_of(spec);
}

Bytes odt_package(std::string styles, std::string body) {
    odt_fixture::Spec spec;
    spec.styles = std::move(styles);
    spec.body = std::move(body);
    spec.styles_automatic = std::string(kLetterLayout);
    spec.masters = std::string(kLetterMaster);
    spec.parts["META-INF/manifest.xml"] =
        R"(<?xml version="1.0" encoding="UTF-8"?><manifest:manifest )"
        R"(xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.3">)"
        R"(<manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.text"/>)"
        R"(<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>)"
        R"(<manifest:file-entry manifest:full-path="styles.xml" manifest:media-type="text/xml"/></manifest:manifest>)";
    return odt_fixture::package_of(spec);
}

constexpr std::string_view kSingle =
    R"(<w:pPrDefault><w:pPr><w:spacing w:after="0" w:line="240" w:lineRule="auto"/></w:pPr></w:pPrDefault>)";

TEST(OfficePages, SizesAndFacesTheFileLeavesUnsaid) {
    const std::string text = docx_paragraph(many_sentences(200));
    const std::string odt_text = fmt::format(R"(<text:p text:style-name="Standard">{}</text:p>)", many_sentences(200));
    const std::string no_margins =
        R"(<style:style style:name="Standard" style:family="paragraph"><style:paragraph-properties )"
        R"(fo:margin-top="0in" fo:margin-bottom="0in"/></style:style>)";
    check({
        {"docx run defaults naming neither", "neither.docx", DocFormat::Docx,
         docx_package(text, fmt::format("<w:docDefaults><w:rPrDefault><w:rPr/></w:rPrDefault>{}</w:docDefaults>{}",
                                        kSingle, kNormal)),
         "Liberation Serif", 10.0f},
        {"docx run defaults naming a face only", "face-only.docx", DocFormat::Docx,
         docx_package(text, fmt::format(R"(<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Arial" )"
                                        R"(w:hAnsi="Arial"/></w:rPr></w:rPrDefault>{}</w:docDefaults>{})",
                                        kSingle, kNormal)),
         "Liberation Sans", 10.0f},
        {"docx run defaults naming a size only", "size-only.docx", DocFormat::Docx,
         docx_package(text, fmt::format(R"(<w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val="24"/></w:rPr>)"
                                        R"(</w:rPrDefault>{}</w:docDefaults>{})",
                                        kSingle, kNormal)),
         "Liberation Serif", 12.0f},
        {"docx the default style's size over unsized defaults", "style-size.docx", DocFormat::Docx,
         docx_package(text, fmt::format(R"(<w:docDefaults><w:rPrDefault><w:rPr/></w:rPrDefault>{}</w:docDefaults>)"
                                        R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name )"
                                        R"(w:val="Normal"/><w:rPr><w:sz w:val="28"/></w:rPr></w:style>)",
                                        kSingle)),
         "Liberation Serif", 14.0f},
        {"docx a sheet without run defaults", "no-run-defaults.docx", DocFormat::Docx,
         docx_package(text, std::string(kNormal)), "Carlito", 11.0f},
        {"docx no styles part", "no-styles.docx", DocFormat::Docx, docx_without_styles(text), "Carlito", 11.0f},
        {"odt without a default style", "no-default.odt", DocFormat::Odt, odt_package(no_margins, odt_text),
         "Liberation Serif", 12.0f},
        {"odt a default style naming its size only", "default-size.odt", DocFormat::Odt,
         odt_package(R"(<style:default-style style:family="paragraph"><style:text-properties fo:font-size="9pt"/>)"
                     R"(</style:default-style>)" + no_margins,
                     odt_text),
         "Liberation Serif", 9.0f},
    });
}

// Code paragraphs whose style names Courier New: sixty lines of it are one page
// in LibreOffice, set in Courier New's metric twin.
TEST(OfficePages, CodeInANamedFaceTakesThatFacesTwin) {
    std::string docx_body, odt_body;
    for (int i = 0; i < 60; ++i) {
        docx_body += docx_paragraph(fmt::format("int line_{0} = {0}; // kod satri", i), R"(<w:pStyle w:val="Pre"/>)");
        odt_body += fmt::format(R"(<text:p text:style-name="Preformatted_20_Text">int line_{0} = {0};</text:p>)", i);
    }
    const std::string docx_styles =
        single_spaced_defaults("Times New Roman", 24) + std::string(kNormal) +
        R"(<w:style w:type="paragraph" w:styleId="Pre"><w:name w:val="HTML Preformatted"/><w:basedOn )"
        R"(w:val="Normal"/><w:rPr><w:rFonts w:ascii="Courier New" w:hAnsi="Courier New"/><w:sz w:val="20"/>)"
        R"(</w:rPr></w:style>)";
    const std::string source_styles =
        single_spaced_defaults("Times New Roman", 24) + std::string(kNormal) +
        R"(<w:style w:type="paragraph" w:styleId="Pre"><w:name w:val="Source Code"/><w:basedOn )"
        R"(w:val="Normal"/><w:rPr><w:rFonts w:ascii="Courier New" w:hAnsi="Courier New"/><w:sz w:val="20"/>)"
        R"(</w:rPr></w:style>)";
    const std::string odt_styles =
        R"(<style:style style:name="Standard" style:family="paragraph"><style:paragraph-properties )"
        R"(fo:margin-top="0in" fo:margin-bottom="0in"/></style:style><style:style )"
        R"(style:name="Preformatted_20_Text" style:display-name="Preformatted Text" style:family="paragraph" )"
        R"(style:parent-style-name="Standard"><style:text-properties fo:font-family="'Courier New'" )"
        R"(fo:font-size="10pt"/></style:style>)";
    for (const Bytes& b : {docx_package(docx_body, docx_styles), docx_package(docx_body, source_styles)}) {
        const auto doc = read(b, DocFormat::Docx);
        ASSERT_TRUE(doc);
        ASSERT_TRUE(std::get<Paragraph>(doc->blocks.at(0)).format.role.is<Role::Code>());
    }
    check({
        {"docx HTML Preformatted", "pre.docx", DocFormat::Docx, docx_package(docx_body, docx_styles),
         "Liberation Mono", 10.0f},
        {"docx Source Code", "source.docx", DocFormat::Docx, docx_package(docx_body, source_styles),
         "Liberation Mono", 10.0f},
        {"odt Preformatted Text", "pre.odt", DocFormat::Odt, odt_package(odt_styles, odt_body), "Liberation Mono",
         10.0f},
    });
    // Code that names no face, as the program makes it, keeps the built-in mono face.
    Document made;
    Paragraph code = Paragraph::plain("int x = 0;");
    code.format.role = Role::Code{};
    made.blocks.push_back(std::move(code));
    EXPECT_EQ(first_face(lay_out(made)).first, "Noto Sans Mono");
}

// The documents the program makes keep its own 11 pt face when saved and read back.
TEST(OfficePages, ANewDocumentReadsBackInTheProgramsFaceAndSize) {
    Document made;
    made.blocks.push_back(Paragraph::plain("Yangi hujjat matni"));
    for (DocFormat format : {DocFormat::Docx, DocFormat::Odt}) {
        SCOPED_TRACE(static_cast<int>(format));
        auto bytes = write(made, format);
        ASSERT_TRUE(bytes) << bytes.error().display();
        auto back = read(*bytes, format);
        ASSERT_TRUE(back) << back.error().display();
        const auto& p = std::get<Paragraph>(back->blocks.at(0));
        ASSERT_FALSE(p.runs.empty());
        EXPECT_FLOAT_EQ(metrics::run_size(p.format, p.runs[0].style), 11.0f);
        EXPECT_EQ(first_face(lay_out(*back)), first_face(lay_out(made)));
    }
}

}  // namespace
