// Runs of equal formatting read apart hold one formatting record between them, in
// every format: a document of a million formatted runs costs a record per distinct
// format, not one per run.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/document/io/io.h"
#include "tests/core/document/io/run_pairs.h"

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
