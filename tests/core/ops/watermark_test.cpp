/*
 * Checks the watermark from its text arithmetic up to the drawn page. The first tests call the
 * width, content and encoding helpers directly, and one confirms that bad options are refused. The
 * others write a PDF into a temporary directory of their own, run watermark() on it and read the
 * output back through qpdf's objects, in places also through poppler and MuPDF programs. Where
 * such a program is looked up first and not found, the test is skipped.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include <fmt/format.h>
#include <qpdf/QPDF.hh>

#include "core/ops/watermark.h"
#include "tests/core/ops/pdf_fixture.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace kavrin_core::ops {
namespace {

namespace fs = std::filesystem;

// The text starts half its width left of the page centre and half the cap height below it: 306 -
// 68.016 = 237.984 and 396 - 17.232 = 378.768. Widths are in thousandths of the font size.
TEST(Watermark, CentresTheTextBoxOnThePage) {
    // COPY at 48 pt: half width (722 + 778 + 667 + 667) / 1000 * 24 = 68.016, half cap height 17.232.
    WatermarkOptions options{.text = "COPY", .font_size = 48, .opacity = 0.5f, .angle = 0};
    EXPECT_EQ(helvetica_width("COPY"), 2834u);
    EXPECT_EQ(watermark_content("COPY", options, 306, 396),
              "Q\nq\n/KvWmState gs\n0.5 g\nBT\n/KvWmFont 48 Tf\n1 0 0 1 237.984 378.768 Tm\n(COPY) Tj\nET\nQ\n");
    options.angle = 90;
    // 306 + 17.232 = 323.232 and 396 - 68.016 = 327.984. Just the position is compared here, not
    // the four rotation entries before it.
    std::string turned = watermark_content("COPY", options, 306, 396);
    // Rotated a quarter turn the box's centre still lands on the page centre: e = cx + h, f = cy - w.
    EXPECT_NE(turned.find(" 323.232 327.984 Tm"), std::string::npos) << turned;
}

TEST(Watermark, WidthTableFollowsWinAnsiNames) {
    struct Case { std::string_view text; unsigned want; };
    // These are single bytes as encode_latin1() returns them, not UTF-8. WinAnsi has the straight
    // quote (191) and the grave accent (333) at codes where StandardEncoding has curly quotes.
    // \xA0 is expected at 556, unlike the plain space at 278.
    for (const Case& c : std::initializer_list<Case>{
             {" ", 278}, {"'", 191}, {"`", 333}, {"@", 1015}, {"W", 944}, {"i", 222}, {"|", 260}, {"~", 584},
             {"^", 469}, {"\xD1", 556}, {"\xA0", 556}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(helvetica_width(c.text), c.want);
    }
}

TEST(Watermark, EncodesLatin1Only) {
    // The literal is split because a hex escape takes in every hex digit that follows, and the a
    // of "and" is one.
    auto good = encode_latin1("\xC3\x91" "and\xC3\xBA (x)");  // Ñandú
    ASSERT_TRUE(good);
    EXPECT_EQ(*good, "\xD1" "and\xFA (x)");
    struct Case { std::string_view text; std::string_view shown; };
    // Being below U+0100 is not enough: tab, newline, 0x7F and U+0085 are refused as well. A byte
    // that is not UTF-8, such as \xFF, is shown as U+FFFD, and the message names the refused
    // character alone.
    for (const Case& c : std::initializer_list<Case>{
             {"O\xCA\xBBzbek", "\xCA\xBB"}, {"a\tb", "\t"}, {"a\nb", "\n"}, {"\x7F", "\x7F"},
             {"\xC2\x85", "\xC2\x85"}, {"\xFF", "\xEF\xBF\xBD"}, {"\xE2\x82\xAC", "\xE2\x82\xAC"}}) {
        SCOPED_TRACE(c.text);
        auto got = encode_latin1(c.text);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().display(), fmt::format("pdf error: character '{}' is not supported by the standard "
                                                     "watermark font (Latin-1 only)",
                                                     c.shown));
    }
}

TEST(Watermark, RefusesBadOptionsBeforeReadingTheInput) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case { WatermarkOptions options; std::string_view want; };
    // The paths do not exist, so a check made after opening the input would give a file error
    // instead of these texts. NaN needs a case of its own because `size <= 0` is false for it.
    // Finite opacities outside 0 to 1 are not refused but clamped, as tests below show.
    for (const Case& c : std::initializer_list<Case>{
             {{"", 48, 0.5f, 0}, "pdf error: watermark text is empty"},
             {{"A", 0, 0.5f, 0}, "pdf error: watermark font size must be positive"},
             {{"A", -3, 0.5f, 0}, "pdf error: watermark font size must be positive"},
             {{"A", nan, 0.5f, 0}, "pdf error: watermark font size must be positive"},
             {{"A", 48, nan, 0}, "pdf error: watermark opacity must be a number"},
             {{"A", 48, 0.5f, inf}, "pdf error: watermark angle must be a number"},
         }) {
        SCOPED_TRACE(c.want);
        auto got = watermark("/nonexistent/in.pdf", c.options, "/nonexistent/out.pdf", job::JobContext::silent());
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().display(), c.want);
    }
}

TEST(Watermark, StampsEveryPageVisiblyAndSharesEqualStreams) {
    kavrin_test::TempDir dir;
    fs::path input = dir / "in.pdf";
    // The two sizes alternate, so pages 1 and 3 are alike and so are pages 2 and 4.
    kavrin_test::write_fixture(input, {.pages = 4, .label = "W", .sizes = {{612, 792}, {595, 842}}});
    std::vector<job::Progress> events;
    auto ctx = job::JobContext::make([&](job::Progress p) { events.push_back(std::move(p)); });
    WatermarkOptions options{.text = "DRAFT", .font_size = 60, .opacity = 1.5f, .angle = 30};
    fs::path output = dir / "out.pdf";
    ASSERT_TRUE(watermark(input, options, output, ctx));

    auto got = kavrin_test::inspect(output);
    EXPECT_TRUE(got.valid) << got.check_output;
    ASSERT_EQ(got.texts.size(), 4u);
    for (int k = 0; k < 4; ++k) {
        EXPECT_NE(got.texts[k].find("DRAFT"), std::string::npos) << got.texts[k];
        EXPECT_NE(got.texts[k].find(fmt::format("W{}", k + 1)), std::string::npos) << got.texts[k];
    }
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[3], (job::Progress{"page 4", 4, 4, false}));

    QPDF pdf;
    pdf.processFile(output.c_str());
    std::set<QPDFObjGen> stamps;
    for (QPDFObjectHandle page : pdf.getAllPages()) {
        QPDFObjectHandle contents = page.getKey("/Contents");
        ASSERT_TRUE(contents.isArray());
        // The stamp is the last item of /Contents. Collecting object ids counts distinct streams,
        // so pages that share one add a single entry.
        stamps.insert(contents.getArrayItem(contents.getArrayNItems() - 1).getObjGen());
        QPDFObjectHandle state = page.getKey("/Resources").getKey("/ExtGState").getKey("/KvWmState");
        EXPECT_EQ(state.getKey("/ca").getNumericValue(), 1.0);
        // The page's own font is still a reference, not a copy made for each page.
        EXPECT_TRUE(page.getKey("/Resources").getKey("/Font").getKey("/F1").isIndirect());
    }
    EXPECT_EQ(stamps.size(), 2u);  // one per page size

    // The stamp is drawn, not just present as text.
    if (!kavrin_test::on_path("pdftoppm")) GTEST_SKIP() << "pdftoppm is not installed: the drawing was not checked";
    ASSERT_EQ(kavrin_test::run({"pdftoppm", "-r", "20", "-gray", "-f", "1", "-l", "1", input.string(),
                                (dir / "before").string()}), 0);
    ASSERT_EQ(kavrin_test::run({"pdftoppm", "-r", "20", "-gray", "-f", "1", "-l", "1", output.string(),
                                (dir / "after").string()}), 0);
    // pdftoppm pads the page number to the width of the last one, so a fixture of ten or more
    // pages would give before-01.pgm.
    EXPECT_NE(kavrin_test::read_file(dir / "before-1.pgm"), kavrin_test::read_file(dir / "after-1.pgm"));
}

// Pages whose content ends inside an array, an inline image without its EI or a
// dictionary, beside a sound one: the stamp after each is read by MuPDF (the
// program's engine) and poppler alike.
TEST(Watermark, IsDrawnAfterContentThatEndsBroken) {
    if (!kavrin_test::on_path("mutool") || !kavrin_test::on_path("pdftotext"))
        GTEST_SKIP() << "mutool or pdftotext is not installed";
    const std::string text = "BT /F1 24 Tf 72 720 Td (Potato) Tj ET\n";
    const std::vector<std::string> endings{
        "[ /oops",
        "",
        // Deflated data cut off, and no EI after it.
        "BI /CS /G /W 1 /H 1 /BPC 8 /F /Fl /DP << /Predictor 15 /Columns 1 >> ID x\x9c\x63\xf8\x0f",
        "<< /oops",
    };
    // Object 2, the page tree, stays empty until the loop has collected its kids.
    std::vector<std::string> bodies{"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    for (std::size_t i = 0; i < endings.size(); ++i) {
        const std::string content = text + endings[i];
        // Pages are objects 4, 6, 8 and 10, each followed by its content. These numbers already
        // allow for the font, inserted as object 3 after the loop; until then each body sits one
        // place too early.
        const std::size_t page = 4 + 2 * i;
        kids += fmt::format("{} 0 R ", page);
        bodies.push_back(fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents {} 0 R "
                                     "/Resources << /Font << /F1 3 0 R >> >> >>",
                                     page + 1));
        // The extra byte in /Length is the newline before endstream.
        bodies.push_back(fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size() + 1, content));
    }
    bodies[1] = fmt::format("<< /Type /Pages /Count {} /Kids [{}] >>", endings.size(), kids);
    bodies.insert(bodies.begin() + 2, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    kavrin_test::TempDir dir;
    const fs::path input = dir.write("broken.pdf", kavrin_test::handwritten_pdf(bodies));
    const fs::path output = dir / "out.pdf";
    ASSERT_TRUE(watermark(input, WatermarkOptions{.text = "DRAFT", .font_size = 60, .opacity = 1, .angle = 0}, output,
                          job::JobContext::silent()));
    for (std::size_t k = 1; k <= endings.size(); ++k) {
        SCOPED_TRACE(fmt::format("page {}", k));
        const std::string page = std::to_string(k);
        std::string mupdf, poppler;
        // mutool says 1 for a page with errors in it, drawn or not: its text tells.
        fs::remove(dir / "mu.txt");
        // The text file of the previous page was removed first, so a draw that writes nothing
        // cannot pass on old text.
        kavrin_test::run({"mutool", "draw", "-q", "-F", "txt", "-o", (dir / "mu.txt").string(), output.string(), page});
        mupdf = kavrin_test::read_file(dir / "mu.txt");
        ASSERT_EQ(kavrin_test::run({"pdftotext", "-q", "-f", page, "-l", page, output.string(), "-"}, &poppler), 0);
        EXPECT_NE(mupdf.find("DRAFT"), std::string::npos) << mupdf;
        EXPECT_NE(mupdf.find("Potato"), std::string::npos) << mupdf;
        EXPECT_NE(poppler.find("DRAFT"), std::string::npos) << poppler;
    }
    // The sound page is stamped as before: its state saved, its content, the stamp.
    QPDF pdf;
    pdf.processFile(output.c_str());
    // Index 1 is the page built with the empty ending.
    QPDFObjectHandle sound = pdf.getAllPages()[1];
    EXPECT_EQ(sound.getKey("/Contents").getArrayNItems(), 3);
}

TEST(Watermark, CopiesSharedResourcesAndClampsOpacity) {
    kavrin_test::TempDir dir;
    fs::path input = dir / "in.pdf";
    kavrin_test::write_fixture(input, {.pages = 3, .branch = 2, .inherit = true});
    WatermarkOptions options{.text = "X", .font_size = 20, .opacity = -0.2f, .angle = 0};
    ASSERT_TRUE(watermark(input, options, dir / "out.pdf", job::JobContext::silent()));
    QPDF pdf;
    pdf.processFile((dir / "out.pdf").c_str());
    // The fixture keeps /Resources on the tree root for all pages. A font added there in place
    // would show up here, so each page must get a direct dictionary of its own that still holds
    // /F1.
    QPDFObjectHandle shared = pdf.getRoot().getKey("/Pages").getKey("/Resources");
    EXPECT_FALSE(shared.getKey("/Font").hasKey("/KvWmFont"));
    for (QPDFObjectHandle page : pdf.getAllPages()) {
        QPDFObjectHandle resources = page.getKey("/Resources");
        EXPECT_FALSE(resources.isIndirect());
        EXPECT_TRUE(resources.getKey("/Font").hasKey("/F1"));
        // /CA is the stroking opacity, where the test above reads /ca for filling; -0.2 is clamped
        // to 0.
        EXPECT_EQ(resources.getKey("/ExtGState").getKey("/KvWmState").getKey("/CA").getNumericValue(), 0.0);
    }
}

}  // namespace
}  // namespace kavrin_core::ops
