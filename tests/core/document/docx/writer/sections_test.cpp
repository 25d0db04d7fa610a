// Headers and footers of documents with several sections: a section that names
// no footer of a kind has the one before it, here as in LibreOffice.
#include <gtest/gtest.h>

#include <filesystem>

#include <fmt/format.h>

#include "core/document/docx/docx.h"
#include "core/document/docx/writer.h"
#include "core/document/package/package.h"
#include "tests/core/document/docx/tools.h"
#include "tests/support/bytes.h"

namespace kd = kavrin_core::document;
namespace docx = kavrin_core::document::docx;
namespace fs = std::filesystem;
using kd::Bytes;

namespace {

// Both the main part and the parts made by band use these declarations, so the prefixes w and r
// mean the same in each of them.
constexpr std::string_view kNs =
    R"(xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";
// Ends in a slash, so a relationship type is made by adding its last word, such as header or
// footer.
constexpr std::string_view kTypes = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// The root name is used for both the opening and the closing tag: hdr gives a w:hdr element, ftr a
// w:ftr. The text is not escaped.
std::string band(std::string_view root, std::string_view text) {
    return fmt::format(R"(<?xml version="1.0" encoding="UTF-8"?><w:{0} {1}><w:p><w:r><w:t>{2}</w:t></w:r></w:p></w:{0}>)",
                       root, kNs, text);
}

// Two pages in a first section that names a header and a footer, then two
// pages in a last one that names only a header of its own.
Bytes two_sections() {
    std::string body;
    // The break is a run of its own after the text, so the paragraph that carries it stays on the
    // page it ends.
    auto page = [&](std::string_view text, bool break_after) {
        body += fmt::format("<w:p><w:r><w:t>{}</w:t></w:r>{}</w:p>", text, break_after ? R"(<w:r><w:br w:type="page"/></w:r>)" : "");
    };
    page("Birinchi bet", true);
    // Section properties inside a paragraph close the section with that paragraph, so the first
    // section holds Birinchi bet and Ikkinchi bet and no more.
    body += R"(<w:p><w:pPr><w:sectPr><w:headerReference w:type="default" r:id="rH1"/>)"
            R"(<w:footerReference w:type="default" r:id="rF1"/><w:pgSz w:w="11906" w:h="16838"/></w:sectPr></w:pPr>)"
            R"(<w:r><w:t>Ikkinchi bet</w:t></w:r></w:p>)";
    page("Uchinchi bet", true);
    page("To'rtinchi bet", false);
    // The properties at the end of the body belong to the last section. They refer to rH2 and hold
    // no footerReference, which is the situation under test.
    body += R"(<w:sectPr><w:headerReference w:type="default" r:id="rH2"/><w:type w:val="nextPage"/>)"
            R"(<w:pgSz w:w="11906" w:h="16838"/></w:sectPr>)";

    kd::package::Package p;
    p.put("[Content_Types].xml",
          kavrin_test::bytes_of(
              R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
              R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
              R"(<Default Extension="xml" ContentType="application/xml"/>)"
              R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
              R"(<Override PartName="/word/header1.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml"/>)"
              R"(<Override PartName="/word/header2.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml"/>)"
              R"(<Override PartName="/word/footer1.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml"/>)"
              R"(</Types>)"));
    p.put("_rels/.rels",
          kavrin_test::bytes_of(fmt::format(
              R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
              R"(<Relationship Id="rId1" Type="{}officeDocument" Target="word/document.xml"/></Relationships>)",
              kTypes)));
    // The ids must match the r:id values in the body above; a reference without its relationship
    // would lead to no part.
    p.put("word/_rels/document.xml.rels",
          kavrin_test::bytes_of(fmt::format(
              R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
              R"(<Relationship Id="rH1" Type="{0}header" Target="header1.xml"/>)"
              R"(<Relationship Id="rH2" Type="{0}header" Target="header2.xml"/>)"
              R"(<Relationship Id="rF1" Type="{0}footer" Target="footer1.xml"/></Relationships>)",
              kTypes)));
    // The body is passed as an argument and is not part of the format string, so braces in it
    // would not be read as placeholders.
    p.put("word/document.xml", kavrin_test::bytes_of(fmt::format(
                                   R"(<?xml version="1.0" encoding="UTF-8"?><w:document {}><w:body>{}</w:body></w:document>)",
                                   kNs, body)));
    p.put("word/header1.xml", kavrin_test::bytes_of(band("hdr", "Kirish sarlavhasi")));
    p.put("word/header2.xml", kavrin_test::bytes_of(band("hdr", "Asosiy sarlavha")));
    p.put("word/footer1.xml", kavrin_test::bytes_of(band("ftr", "Mualliflik huquqi")));
    // A package that cannot be finished comes out as empty bytes, and the test's assertion on the
    // read is where that would show.
    auto out = kd::package::Package::finish(std::move(p));
    return out ? std::move(*out) : Bytes{};
}

// Gives an empty string when the package does not open, when the read fails and when the entry is
// absent. Callers cannot tell these apart.
std::string part(const Bytes& package, std::string_view name) {
    auto p = kd::package::Package::open(package);
    if (!p) return {};
    auto bytes = p->read(name);
    if (!bytes || !*bytes) return {};
    return std::string((*bytes)->begin(), (*bytes)->end());
}

// Pages of LibreOffice's PDF of `file` whose text holds `needle`, and all its pages.
std::pair<int, int> pages_with(const fs::path& dir, const fs::path& file, std::string_view needle) {
    // LibreOffice gets a profile directory under the test's own directory, so the user's settings
    // do not come into play and a running instance is not in the way.
    auto pdf = kavrin_test::soffice_convert(file, "pdf", dir / "pdf", dir / "profile");
    if (!pdf) return {-1, -1};
    std::string text;
    // The dash sends the text to standard output, where it is captured. A failed step gives -1 for
    // both counts, which no real document can have.
    if (kavrin_test::run({"pdftotext", "-enc", "UTF-8", pdf->string(), "-"}, &text) != 0) return {-1, -1};
    int pages = 0, with = 0;
    std::size_t at = 0;
    // pdftotext ends each page with a form feed. The position may equal the length of the text,
    // after a feed that comes last, and taking the empty rest there is still valid.
    while (at <= text.size()) {
        std::size_t feed = text.find('\f', at);
        std::string_view page = std::string_view(text).substr(at, feed == std::string::npos ? std::string::npos : feed - at);
        // What follows the last feed is no page when it is blank. For a text of a, feed, b, feed
        // the loop counts two pages, finds an empty rest and stops. A blank page that does end in
        // a feed is counted.
        if (feed == std::string::npos && page.find_first_not_of(" \n") == std::string_view::npos) break;
        ++pages;
        if (page.find(needle) != std::string_view::npos) ++with;
        if (feed == std::string::npos) break;
        at = feed + 1;
    }
    return {with, pages};
}

}  // namespace

// Checks the inheritance in three places: in the document as read, in the markup after a save, and
// on the pages LibreOffice lays out.
TEST(DocxSections, ALastSectionWithoutAFooterHasTheEarlierOne) {
    const Bytes source = two_sections();
    auto doc = docx::read(source);
    ASSERT_TRUE(doc) << doc.error().display();
    // The footer the first section names; the header the last one names itself.
    ASSERT_EQ(doc->section.header_footer.footer.size(), 1u);
    EXPECT_EQ(doc->section.header_footer.footer[0].text(), "Mualliflik huquqi");
    ASSERT_EQ(doc->section.header_footer.header.size(), 1u);
    EXPECT_EQ(doc->section.header_footer.header[0].text(), "Asosiy sarlavha");

    // Typed into and saved: every section keeps its own references, and none is added.
    std::get<kd::Paragraph>(doc->blocks.back()).runs.back().text += " oxiri";
    auto saved = docx::write(*doc);
    ASSERT_TRUE(saved) << saved.error().display();
    const std::string main = part(*saved, "word/document.xml");
    EXPECT_NE(main.find(R"(<w:footerReference w:type="default" r:id="rF1"/>)"), std::string::npos) << main;
    // The body's own section properties come last in the part, so searching from the final
    // w:sectPr sees only the last section. The first section's footer reference lies before it and
    // cannot match.
    const std::size_t last = main.rfind("<w:sectPr");
    ASSERT_NE(last, std::string::npos);
    EXPECT_EQ(main.find("footerReference", last), std::string::npos) << main.substr(last);
    EXPECT_NE(main.find(R"(r:id="rH2")", last), std::string::npos) << main.substr(last);

    // Only the layout check depends on the tools. The checks on the model and the markup have
    // already run by now.
    if (!kavrin_test::on_path("soffice") || !kavrin_test::on_path("pdftotext")) GTEST_SKIP() << "LibreOffice or pdftotext missing";
    kavrin_test::TempDir dir;
    kavrin_test::write_file(dir.path() / "saved.docx", kavrin_test::string_of(*saved));
    const auto [with_footer, pages] = pages_with(dir.path(), dir.path() / "saved.docx", "Mualliflik huquqi");
    // More than two pages means that pages after the first section exist; without them the next
    // check would say nothing about the inherited footer. It also turns away the -1 of a failed
    // conversion.
    ASSERT_GT(pages, 2);
    EXPECT_EQ(with_footer, pages) << "LibreOffice shows the first section's footer on every page";
}
