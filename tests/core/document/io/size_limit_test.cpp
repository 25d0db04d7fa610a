// A small package that inflates to millions of paragraphs or runs is refused as too large
// before it costs gigabytes; a large real document still opens.
#include <gtest/gtest.h>

#include <string>

#include "core/document/io/io.h"
#include "core/document/limits.h"
#include "tests/support/measure.h"
#include "tests/support/zip_raw.h"

using namespace kavrin_core::document;

namespace {

// The package `fresh` wrote, with its main part replaced by `main`.
Bytes with_main_part(const Bytes& fresh, const std::string& name, const std::string& main) {
    std::vector<zip_raw::Written> out;
    for (const zip_raw::Entry& e : zip_raw::entries(fresh)) {
        if (e.name == name) out.push_back(zip_raw::deflated(name, main));
        else out.push_back({e.name, e.method, e.compressed, e.crc, e.size, e.flags});
    }
    return zip_raw::build(out);
}

std::string repeated(std::string_view head, std::string_view item, std::size_t n, std::string_view tail) {
    std::string out(head);
    out.reserve(head.size() + item.size() * n + tail.size());
    for (std::size_t i = 0; i < n; ++i) out += item;
    out += tail;
    return out;
}

constexpr std::string_view kDocxHead =
    R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)";
constexpr std::string_view kDocxTail = "</w:body></w:document>";
constexpr std::string_view kOdtHead =
    R"(<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
    R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.3">)"
    R"(<office:body><office:text>)";
constexpr std::string_view kOdtTail = "</office:text></office:body></office:document-content>";

}  // namespace

TEST(SizeLimit, MillionsOfParagraphsOrRunsAreRefusedAsTooLargeWithoutTheMemory) {
    const Document small = Document::from_paragraphs({Paragraph::plain("a")});
    const Bytes docx = *write(small, DocFormat::Docx);
    const Bytes odt = *write(small, DocFormat::Odt);
    struct Case {
        const char* name;
        DocFormat format;
        Bytes bytes;
    };
    const Case cases[] = {
        {"5 million empty paragraphs", DocFormat::Docx,
         with_main_part(docx, "word/document.xml", repeated(kDocxHead, "<w:p></w:p>", 5'000'000, kDocxTail))},
        {"5 million runs in one paragraph", DocFormat::Docx,
         with_main_part(docx, "word/document.xml",
                        repeated(std::string(kDocxHead) + "<w:p>", "<w:r><w:t>a</w:t></w:r>", 5'000'000,
                                 std::string("</w:p>") + std::string(kDocxTail)))},
        {"odt paragraphs", DocFormat::Odt,
         with_main_part(odt, "content.xml", repeated(kOdtHead, "<text:p/>", max_paragraphs + 1, kOdtTail))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_LT(c.bytes.size(), 1u << 20) << "a small file";
        const long grown = kavrin_test::peak_memory_added([&] {
            auto opened = read(c.bytes, c.format);
            if (opened) return false;
            const auto* conversion = opened.error().get_if<kavrin_core::error::Conversion>();
            return conversion && conversion->too_large &&
                   opened.error().display().find("document too large: more than") != std::string::npos;
        });
        ASSERT_GT(grown, 0) << "refused as too large";
        // The inflated part (tens of MiB) is read; nothing is built from it.
        EXPECT_LT(grown, 400l << 20);
    }

    // The limits sit far above a real long document: 20,000 paragraphs of a few runs read.
    std::vector<Paragraph> many(20'000, Paragraph::plain("Uzun hujjatning bir xatboshisi."));
    auto big = write(Document::from_paragraphs(std::move(many)), DocFormat::Docx);
    ASSERT_TRUE(big);
    auto opened = read(*big, DocFormat::Docx);
    ASSERT_TRUE(opened) << opened.error().display();
    EXPECT_EQ(opened->blocks.size(), 20'000u);
}
