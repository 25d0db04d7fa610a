// Runs of equal formatting read apart hold one formatting record between them, in
// every format: a document of a million formatted runs costs a record per distinct
// format, not one per run.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/document/io/io.h"
#include "tests/core/document/odt/fixture.h"
#include "tests/support/bytes.h"
#include "tests/support/streamed_docx.h"

using namespace kavrin_core::document;

namespace {

std::string repeated(std::string_view head, std::string_view item, std::size_t n, std::string_view tail) {
    std::string out(head);
    for (std::size_t i = 0; i < n; ++i) out += item;
    out += tail;
    return out;
}

}  // namespace

TEST(SharedFormats, RunsOfTwoFormatsReadApartHoldTwoRecordsInEveryFormat) {
    constexpr std::size_t kPairs = 2000;
    odt_fixture::Spec odt;
    odt.automatic = R"(<style:style style:name="B" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>)";
    odt.body = repeated("<text:p>", R"(<text:span text:style-name="B">b</text:span>a)", kPairs, "</text:p>");
    struct Case {
        const char* name;
        Bytes bytes;
        DocFormat format;
    };
    const Case cases[] = {
        {"docx", kavrin_test::streamed_docx_body("<w:p>", "<w:r><w:rPr><w:b/></w:rPr><w:t>b</w:t></w:r><w:r><w:t>a</w:t></w:r>",
                                                 kPairs, "</w:p>"),
         DocFormat::Docx},
        {"odt", odt_fixture::package_of(odt), DocFormat::Odt},
        {"rtf", kavrin_test::bytes_of(repeated(R"({\rtf1\ansi )", R"({\b b}a)", kPairs, "\\par}")), DocFormat::Rtf},
        {"html", kavrin_test::bytes_of(repeated("<html><body><p>", "<b>b</b>a", kPairs, "</p></body></html>")),
         DocFormat::Html},
        {"markdown", kavrin_test::bytes_of(repeated("", "**b**a ", kPairs, "\n")), DocFormat::Markdown},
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
