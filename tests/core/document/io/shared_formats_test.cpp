// Runs of equal formatting read apart hold one formatting record between them, in
// every format: a document of a million formatted runs costs a record per distinct
// format, not one per run.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/document/io/io.h"
#include "tests/core/document/io/run_pairs.h"
#include "tests/core/document/odt/fixture.h"
#include "tests/support/bytes.h"
#include "tests/support/streamed_docx.h"

using namespace kavrin_core::document;

TEST(SharedFormats, RunsOfTwoFormatsReadApartHoldTwoRecordsInEveryFormat) {
    constexpr std::size_t kPairs = 2000;
    struct Case {
        const char* name;
        Bytes bytes;
        DocFormat format;
    };
    const Case cases[] = {
        {"docx", run_pairs::docx(kPairs), DocFormat::Docx},
        {"odt", run_pairs::odt(kPairs), DocFormat::Odt},
        {"rtf", run_pairs::rtf(kPairs), DocFormat::Rtf},
        {"html", run_pairs::html(kPairs), DocFormat::Html},
        {"markdown", run_pairs::markdown(kPairs), DocFormat::Markdown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = read(c.bytes, c.format);
        ASSERT_TRUE(doc) << doc.error().display();
        ASSERT_FALSE(doc->blocks.empty());
        const Paragraph& p = std::get<Paragraph>(doc->blocks[0]);
        ASSERT_EQ(p.runs.size(), 2 * kPairs);
        std::set<const RunStyle*> bold;
        std::set<const RunStyle*> plain;
        for (std::size_t i = 0; i < p.runs.size(); ++i) {
            const kavrin_core::document::Run& run = p.runs[i];
            ASSERT_EQ(run.style->bold, i % 2 == 0) << "run " << i;
            // Markdown's last space ends the paragraph.
            ASSERT_EQ(run.text.substr(0, 1), i % 2 == 0 ? "b" : "a") << "run " << i;
            (run.style->bold ? bold : plain).insert(&run.style.get());
        }
        EXPECT_EQ(bold.size(), 1u);
        EXPECT_EQ(plain.size(), 1u);
    }
}

// Paragraphs of two styles in turn, a heading then a body line: what the styles
// give each kind is one record between all its paragraphs, in every format.
TEST(SharedFormats, ParagraphsOfOneStyleHoldOneStyleRecordInEveryFormat) {
    constexpr std::size_t kPairs = 500;
    odt_fixture::Spec odt;
    odt.styles = R"(<style:style style:name="Heading_20_1" style:family="paragraph">)"
                 R"(<style:paragraph-properties fo:margin-top="0.5cm"/><style:text-properties fo:font-size="16pt"/></style:style>)"
                 R"(<style:style style:name="Body" style:family="paragraph"><style:paragraph-properties fo:margin-bottom="0.2cm"/></style:style>)";
    odt.body = run_pairs::repeated("", R"(<text:h text:outline-level="1" text:style-name="Heading_20_1">h</text:h>)"
                                       R"(<text:p text:style-name="Body">a</text:p>)", kPairs, "");
    struct Case {
        const char* name;
        Bytes bytes;
        DocFormat format;
        bool styled;  // the two kinds differ in what their styles give
    };
    const Case cases[] = {
        {"docx",
         kavrin_test::streamed_docx_body(
             "", R"(<w:p><w:pPr><w:pStyle w:val="Heading1"/></w:pPr><w:r><w:t>h</w:t></w:r></w:p><w:p><w:r><w:t>a</w:t></w:r></w:p>)",
             kPairs, ""),
         DocFormat::Docx, true},
        {"odt", odt_fixture::package_of(odt), DocFormat::Odt, true},
        {"rtf", kavrin_test::bytes_of(run_pairs::repeated(R"({\rtf1\ansi )", R"(\pard\sl-480 h\par\pard a\par )", kPairs, "}")),
         DocFormat::Rtf, true},
        {"html", kavrin_test::bytes_of(run_pairs::repeated("<html><body>", "<h1>h</h1><p>a</p>", kPairs, "</body></html>")),
         DocFormat::Html, false},
        {"markdown", kavrin_test::bytes_of(run_pairs::repeated("", "# h\n\na\n\n", kPairs, "")), DocFormat::Markdown, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = read(c.bytes, c.format);
        ASSERT_TRUE(doc) << doc.error().display();
        std::vector<const Paragraph*> paragraphs;
        for (const Block& b : doc->blocks) {
            if (const auto* p = std::get_if<Paragraph>(&b)) paragraphs.push_back(p);
        }
        ASSERT_EQ(paragraphs.size(), 2 * kPairs);
        std::set<const ResolvedFormat*> heading;
        std::set<const ResolvedFormat*> body;
        for (std::size_t i = 0; i < paragraphs.size(); ++i) {
            const Paragraph& p = *paragraphs[i];
            ASSERT_EQ(p.text(), i % 2 == 0 ? "h" : "a") << "paragraph " << i;
            (i % 2 == 0 ? heading : body).insert(&static_cast<const ResolvedFormat&>(p.format.resolved));
        }
        EXPECT_EQ(heading.size(), 1u);
        EXPECT_EQ(body.size(), 1u);
        if (c.styled && heading.size() == 1 && body.size() == 1) EXPECT_NE(**heading.begin(), **body.begin());
    }
}
