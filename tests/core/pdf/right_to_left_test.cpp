// Right-to-left script read from a PDF: LibreOffice draws it in visual order (its spaces
// apart from its letters), and the text taken from the page is in logical order, words
// and spaces whole, as poppler gives it.
#include <gtest/gtest.h>

#include <sstream>

#include "core/utf8.h"
#include "tests/core/pdf/pdf_support.h"
#include "tests/support/process.h"
#include "tests/support/soffice.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using kavrin_test::pdf::engine;

const std::vector<std::string> PARAGRAPHS = {
    "\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645 \u0627\u0644\u062C\u0645\u064A\u0644 "
    "\u0643\u064A\u0641 \u062D\u0627\u0644\u0643 \u0627\u0644\u064A\u0648\u0645",
    "\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD \u05D9\u05E4\u05D4 \u05DE\u05D4 \u05E9\u05DC\u05D5\u05DE\u05DA "
    "\u05D4\u05D9\u05D5\u05DD",
    "Plain English line stays as it was",
};

TEST(RightToLeftText, IsTakenFromThePageInLogicalOrderAsPopplerGivesIt) {
    for (const char* tool : {"soffice", "pdftotext"})
        if (!kavrin_test::on_path(tool)) GTEST_SKIP() << tool << " is not installed";
    kavrin_test::TempDir dir;
    std::string html = "<html><body>";
    for (const std::string& p : PARAGRAPHS) {
        const bool rtl = p.front() != 'P';
        html += std::string(rtl ? "<p dir=\"rtl\">" : "<p>") + p + "</p>";
    }
    html += "</body></html>";
    const fs::path file = dir.write("lines.html", html);
    auto pdf = kavrin_test::soffice_convert_from(file, "HTML (StarWriter)", "pdf", dir / "out", dir / "profile");
    ASSERT_TRUE(pdf) << pdf.error();

    std::string poppler;
    ASSERT_EQ(kavrin_test::run({"pdftotext", "-enc", "UTF-8", "-nopgbrk", pdf->string(), "-"}, &poppler), 0);
    ASSERT_EQ(kavrin_test::pdf::text_lines(poppler), PARAGRAPHS) << poppler;

    auto doc = engine().open(*pdf, std::nullopt);
    ASSERT_TRUE(doc);
    auto ours = engine().page_text(*doc, 0);
    ASSERT_TRUE(ours) << ours.error().display();
    EXPECT_EQ(kavrin_test::pdf::text_lines(*ours), PARAGRAPHS) << *ours;

    // Search runs over the same text: a word and two words across a space are found.
    for (const char* query : {"\u0628\u0627\u0644\u0639\u0627\u0644\u0645", "\u05E2\u05D5\u05DC\u05DD \u05D9\u05E4\u05D4",
                              "English line"}) {
        auto hits = engine().search(*doc, query);
        ASSERT_TRUE(hits);
        EXPECT_EQ(hits->size(), 1u) << query;
    }
}

}  // namespace
