/*
 * Runs the converter over small PDFs, images and DOCX files made on the spot, and checks which
 * route each format pair takes, what is written and what is refused. LibreOffice is either absent
 * or replaced by a shell script that fails, leaving a trace in the progress reports or a marker
 * file, so the tests can tell whether it was started. Page images and page text are held against
 * mutool and pdftotext. Many tests also check that a refused conversion leaves no output behind.
 */
#include "core/convert/converter.h"

#include <gtest/gtest.h>

#include <cmath>

#include <fmt/format.h>

#include "core/convert/page_text.h"
#include "core/document/docx/docx.h"
#include "core/pdf_read/pdf_read.h"
#include "core/picture/decode.h"
#include "tests/core/pdf/pdf_support.h"
#include "tests/core/process/child_support.h"
#include "tests/support/compound_file.h"
#include "tests/support/files.h"
#include "tests/support/png.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace kavrin_core::convert;
using kavrin_core::job::JobContext;
using kavrin_core::job::Progress;
using kavrin_test::pdf::PagePlan;
namespace fs = std::filesystem;

// Leaves out both LibreOffice and an OCR engine, so what succeeds with it is done by the built-in
// routes.
Converter without_office() { return Converter{std::nullopt, kavrin_test::pdf::engine()}; }

// Joins the extensions with single spaces, keeping their order, so a list of targets can be
// compared as one string.
std::string names(const std::vector<Format>& formats) {
    std::string out;
    for (Format f : formats) out += std::string(out.empty() ? "" : " ") + std::string(extension(f));
    return out;
}

// Two lines of real text, which gives the page a text layer; a page with just a drawing stands for
// a scan in these tests.
PagePlan text_page(std::string text) {
    PagePlan page;
    page.texts.push_back({72, 700, 14, std::move(text)});
    page.texts.push_back({72, 660, 14, "second line"});
    return page;
}

// The view borrows the string's bytes. A temporary may be passed within one call, since it lives
// until the end of that full expression, but the view must not be stored.
std::span<const std::uint8_t> as_bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(Converter, TargetsWithAndWithoutLibreOffice) {
    const Converter bare = without_office();
    const Converter office{fs::path("/usr/bin/soffice"), kavrin_test::pdf::engine()};
    struct Case {
        Format source;
        const char* without;
        const char* with;
    };
    // LibreOffice adds targets for the document formats and changes nothing for PDF and images.
    // The images list txt and docx even though no OCR engine is given; the missing engine shows up
    // when convert is called. A source is not listed among its own targets.
    const Case cases[] = {
        {Format::Pdf, "txt docx png jpg", "txt docx png jpg"},
        {Format::Docx, "txt", "pdf txt doc odt rtf"},
        {Format::Txt, "", "pdf docx doc odt rtf"},
        {Format::Doc, "", "pdf txt docx odt rtf"},
        {Format::Odt, "", "pdf txt docx doc rtf"},
        {Format::Rtf, "", "pdf txt docx doc odt"},
        {Format::Png, "pdf txt docx", "pdf txt docx"},
        {Format::Jpg, "pdf txt docx", "pdf txt docx"},
        {Format::Tiff, "pdf txt docx", "pdf txt docx"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(names(bare.targets(c.source)), c.without) << extension(c.source);
        EXPECT_EQ(names(office.targets(c.source)), c.with) << extension(c.source);
    }
}

TEST(Converter, RoutingTable) {
    // One letter per target in format order: - refused, L LibreOffice, T page text,
    // D PDF to DOCX, I page images, X DOCX text, P images to PDF, O image OCR.
    const char* rows[] = {"-TD---II-", "L-LLLL---", "LX-LLL---", "LLL-LL---", "LLLL-L---",
                          "LLLLL----", "POO------", "POO------", "POO------"};
    // The position in this string is the numeric value of the route, so its order must match the
    // enumerators. The rows depend on the order of the formats in the same way: in the first row,
    // pdf to pdf is '-', pdf to txt is 'T', pdf to docx is 'D', and the two 'I' stand for png and
    // jpg.
    const char letters[] = "-LTDIXPO";
    for (Format source : kAllFormats) {
        std::string got;
        for (Format target : kAllFormats) got.push_back(letters[static_cast<int>(route(source, target))]);
        EXPECT_EQ(got, rows[static_cast<int>(source)]) << extension(source);
    }
}

TEST(Converter, RefusalsAndMissingEnginesWriteNothing) {
    kavrin_test::TempDir dir;
    const Converter bare = without_office();
    // The docx and pdf files hold just "x", so the expected messages show that the format pair is
    // judged before the content is read.
    const fs::path docx = dir.write("a.docx", "x"), txt = dir.write("a.txt", "x"), pdf = dir.write("a.pdf", "x");
    const fs::path png = dir.write("a.png", kavrin_test::rgb_png(4, 4, [](auto, auto) { return kavrin_test::Rgb{}; }));
    struct Case {
        fs::path input;
        Format target;
        std::string text;
    };
    // Two kinds of failure: a pair with no route is a conversion error, while a pair that has a
    // route but lacks its engine names the tool to install. The .jpe file is never created, and is
    // turned down for its extension.
    const Case cases[] = {
        {docx, Format::Docx, "conversion error: cannot convert docx to docx"},
        {txt, Format::Txt, "conversion error: cannot convert txt to txt"},
        {pdf, Format::Tiff, "conversion error: cannot convert pdf to tiff"},
        {png, Format::Jpg, "conversion error: cannot convert png to jpg"},
        {dir / "a.jpe", Format::Pdf, "conversion error: unsupported input file " + (dir / "a.jpe").string()},
        {txt, Format::Pdf,
         "external tool LibreOffice is not available: install LibreOffice or set its path in settings"},
        {png, Format::Txt, "external tool OCR is not available: download OCR language data in settings"},
    };
    for (const Case& c : cases) {
        auto done = bare.convert(c.input, c.target, dir / "out", JobContext::silent());
        ASSERT_FALSE(done) << c.text;
        EXPECT_EQ(done.error().display(), c.text);
        EXPECT_FALSE(fs::exists(dir / "out")) << c.text;
    }
}

TEST(Converter, NeedsOcrOnlyForScansAndImagesToText) {
    kavrin_test::TempDir dir;
    const Converter bare = without_office();
    const fs::path text_pdf = dir / "text.pdf", scan_pdf = dir / "scan.pdf";
    ASSERT_TRUE(kavrin_test::pdf::make_pdf(text_pdf, {text_page("Hello there"), text_page("More words")}));
    // No text, just a drawing. One such page after a page with text is enough to make the whole
    // PDF need OCR.
    PagePlan picture;
    picture.with_drawing = true;
    ASSERT_TRUE(kavrin_test::pdf::make_pdf(scan_pdf, {text_page("Hello there"), picture}));
    EXPECT_EQ(bare.needs_ocr(text_pdf, Format::Txt), false);
    EXPECT_EQ(bare.needs_ocr(scan_pdf, Format::Docx), true);
    EXPECT_EQ(bare.needs_ocr(dir / "missing.pdf", Format::Png), false);  // not opened
    EXPECT_FALSE(bare.needs_ocr(dir / "missing.pdf", Format::Txt));
    // Decided by the name, as this file does not exist, and the case of the extension does not
    // matter. An image needs OCR when its target is text or docx, not when it is just placed in a
    // PDF.
    EXPECT_EQ(bare.needs_ocr(dir / "photo.JPG", Format::Docx), true);
    EXPECT_EQ(bare.needs_ocr(dir / "photo.jpg", Format::Pdf), false);
    EXPECT_EQ(bare.needs_ocr(dir / "a.docx", Format::Txt), false);
    EXPECT_EQ(bare.needs_ocr(dir / "a.xyz", Format::Txt), false);
}

// Averages the difference over red, green and blue. Our pixels take four bytes and the reference
// three, hence i * 4 and i * 3, and alpha is left out. If one channel is off by 3 in every pixel,
// the result is 1.0. Both images must have the same size, which the caller asserts first.
double mean_difference(const kavrin_core::picture::Rgba& ours, const kavrin_test::pdf::RgbImage& theirs) {
    double sum = 0;
    const std::size_t n = std::size_t{ours.width} * ours.height;
    for (std::size_t i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c) sum += std::abs(ours.pixels[i * 4 + c] - theirs.pixels[i * 3 + c]);
    return sum / static_cast<double>(n * 3);
}

TEST(Converter, PageImagesMatchAReferenceRendererAt150Dpi) {
    kavrin_test::TempDir dir;
    const fs::path input = dir / "my scan.pdf";
    PagePlan drawn = text_page("Page two");
    drawn.with_drawing = true;
    ASSERT_TRUE(kavrin_test::pdf::make_pdf(input, {text_page("Page one"), drawn, text_page("Page three")}));
    std::vector<Progress> seen;
    auto ctx = JobContext::make([&](Progress p) { seen.push_back(p); });
    // For page images the output path is a folder. Neither pages nor png exists yet, so the
    // conversion has to create both.
    auto done = without_office().convert(input, Format::Png, dir / "pages/png", ctx);
    ASSERT_TRUE(done) << done.error().display();
    EXPECT_EQ(*done, dir / "pages/png");
    ASSERT_EQ(seen.size(), 3u);
    for (int n = 1; n <= 3; ++n) {
        const fs::path file = dir / "pages/png" / ("my scan-" + std::to_string(n) + ".png");
        // One report comes per page, with the finished file, the pages done so far and the total.
        // The files count from 1 and the vector from 0, hence n - 1.
        EXPECT_EQ(seen[n - 1], (Progress{file.string(), static_cast<std::uint64_t>(n), 3, false}));
        auto ours = kavrin_core::picture::decode_rgba(as_bytes(kavrin_test::read_file(file)));
        ASSERT_TRUE(ours) << file;
        const fs::path ppm = dir / "ref.ppm";
        // mutool draws the same page at the same 150 dpi. The reference file is overwritten in
        // every round, so the exit status is checked, or an old page could be compared.
        ASSERT_EQ(kavrin_test::pdf::run({"mutool", "draw", "-r", "150", "-o", ppm.string(), input.string(),
                                         std::to_string(n)})
                      .status,
                  0);
        const auto theirs = kavrin_test::pdf::read_ppm(ppm);
        // Equal sizes are needed before mean_difference, which walks both pixel arrays by the
        // width and height of ours.
        ASSERT_EQ(static_cast<int>(ours->width), theirs.width);
        ASSERT_EQ(static_cast<int>(ours->height), theirs.height);
        // Two renderers smooth edges differently, so the pixels need not be equal, but their mean
        // difference stays below one step of 255.
        EXPECT_LT(mean_difference(*ours, theirs), 1.0) << n;
    }

    auto jpg = without_office().convert(input, Format::Jpg, dir / "pages/jpg", JobContext::silent());
    ASSERT_TRUE(jpg);
    const std::string jpeg = kavrin_test::read_file(dir / "pages/jpg/my scan-2.jpg");
    ASSERT_GT(jpeg.size(), 3u);
    // A JPEG file starts with the bytes FF D8 FF, which shows that the format itself changed and
    // not just the extension.
    EXPECT_EQ(jpeg.substr(0, 3), "\xFF\xD8\xFF");
    auto decoded = kavrin_core::picture::decode_rgba(as_bytes(jpeg));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 1275u);  // 612 pt at 150 dpi
    // The middle of the blue box (100, 75 pt from the bottom left) keeps each channel.
    const std::size_t at = (std::size_t{1494} * decoded->width + 208) * 4;
    // Guards the three reads below. The point is 100 pt from the left, 100 * 150 / 72 = 208
    // pixels, and 75 pt from the bottom, 156 pixels; image rows count from the top, so 1650 - 156
    // gives row 1494.
    ASSERT_LT(at + 2, decoded->pixels.size());
    // JPEG shifts values a little, so ranges are checked and not exact numbers. If red and blue
    // were swapped, the first and the third check would both fail.
    EXPECT_LT(decoded->pixels[at], 40);
    EXPECT_LT(decoded->pixels[at + 1], 40);
    EXPECT_GT(decoded->pixels[at + 2], 215);
}

TEST(Converter, CancelBetweenPagesKeepsTheFinishedOnes) {
    kavrin_test::TempDir dir;
    const fs::path input = dir / "three.pdf";
    ASSERT_TRUE(kavrin_test::pdf::make_pdf(input, {text_page("a"), text_page("b"), text_page("c")}));
    // Declared first and assigned after, because the callback needs to reach the context it
    // belongs to. It captures by reference and runs during convert, when ctx already holds the new
    // context, so it cancels the very job that is running.
    JobContext ctx;
    ctx = JobContext::make([&ctx](Progress p) {
        // The first report arrives when page 1 is finished, so the cancel falls between pages 1
        // and 2.
        if (p.done == 1) ctx.cancel.cancel();
    });
    auto cancelled = without_office().convert(input, Format::Png, dir / "out", ctx);
    ASSERT_FALSE(cancelled);
    EXPECT_TRUE(cancelled.error().is<kavrin_core::error::Cancelled>());
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir / "out")) left.push_back(entry.path().filename().string());
    // Comparing the whole listing also shows that no half-written second page or temporary file
    // stays in the folder.
    EXPECT_EQ(left, std::vector<std::string>{"three-1.png"});
}

TEST(Converter, EngineErrorsPassThroughAndAPdfWithoutPagesIsRefused) {
    kavrin_test::TempDir dir;
    const Converter bare = without_office();
    const fs::path broken = dir.write("broken.pdf", "not a pdf");
    auto failed = bare.convert(broken, Format::Txt, dir / "out.txt", JobContext::silent());
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().is<kavrin_core::error::Pdf>()) << failed.error().display();
    EXPECT_FALSE(fs::exists(dir / "out.txt"));

    const fs::path plain = dir / "plain.pdf", locked = dir / "locked.pdf";
    ASSERT_TRUE(kavrin_test::pdf::make_pdf(plain, {text_page("secret")}));
    // Encrypted with the user password "user", and convert has no password to give, so the PDF
    // cannot be opened for text, DOCX or images.
    ASSERT_EQ(kavrin_test::pdf::run({"qpdf", "--encrypt", "user", "owner", "256", "--", plain.string(),
                                     locked.string()})
                  .status,
              0);
    for (Format target : {Format::Txt, Format::Docx, Format::Png}) {
        auto refused = bare.convert(locked, target, dir / "locked-out", JobContext::silent());
        ASSERT_FALSE(refused);
        EXPECT_TRUE(refused.error().is<kavrin_core::error::Pdf>()) << refused.error().display();
        EXPECT_FALSE(fs::exists(dir / "locked-out"));
    }

    // No pages is no output: an empty folder or text file would pass for a conversion.
    const fs::path empty = dir / "empty.pdf";
    ASSERT_TRUE(kavrin_test::pdf::make_pdf(empty, {}));
    for (Format target : {Format::Png, Format::Txt}) {
        // Neither a nor b exists. Checking for a afterwards shows that not even the parent folder
        // was made before the refusal.
        auto refused = bare.convert(empty, target, dir / "a/b", JobContext::silent());
        ASSERT_FALSE(refused);
        EXPECT_TRUE(kavrin_core::pdf_read::is_no_pages(refused.error())) << refused.error().display();
        EXPECT_FALSE(fs::exists(dir / "a"));
    }
}

// pdftotext's text of each page, blanks folded, for comparison.
std::string folded(std::string_view text) {
    std::string out;
    for (char c : text) {
        const bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t';
        // Drops blanks at the start, after another blank and after a form feed, so a run of spaces
        // and line ends counts as one space.
        if (blank && (out.empty() || out.back() == ' ' || out.back() == '\f')) continue;
        // A form feed also takes away the blank before it. Together with the trimming at the end,
        // "a \n\fb \f" becomes "a\fb".
        if (c == '\f' && !out.empty() && out.back() == ' ') out.pop_back();
        out.push_back(blank ? ' ' : c);
    }
    while (!out.empty() && (out.back() == ' ' || out.back() == '\f')) out.pop_back();
    // Trailing form feeds are gone by now. That matters because pdftotext ends pages with one,
    // while our text has them between pages.
    return out;
}

TEST(Converter, PageTextMatchesPdftotextWithFormFeeds) {
    kavrin_test::TempDir dir;
    const fs::path input = dir / "words.pdf";
    // Three pages, the second with the bytes CA BB, the UTF-8 form of the letter U+02BB, so that
    // more than plain ASCII is compared.
    ASSERT_TRUE(kavrin_test::pdf::make_pdf(input, {text_page("Salom dunyo"), text_page("O\xCA\xBBzbekiston"),
                                                   text_page("Privet")}));
    std::vector<Progress> seen;
    auto ctx = JobContext::make([&](Progress p) { seen.push_back(p); });
    ASSERT_TRUE(without_office().convert(input, Format::Txt, dir / "words.txt", ctx));
    const std::string ours = kavrin_test::read_file(dir / "words.txt");
    // Form feeds separate the pages, so three pages have two.
    EXPECT_EQ(std::count(ours.begin(), ours.end(), '\f'), 2);
    const auto theirs = kavrin_test::pdf::run({"pdftotext", "-enc", "UTF-8", input.string(), "-"});
    ASSERT_EQ(theirs.status, 0);
    EXPECT_EQ(folded(ours), folded(theirs.out));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2], (Progress{"page 3", 3, 3, false}));
}

// The paragraphs of a DOCX as our reader sees them.
std::vector<std::string> docx_paragraphs(const fs::path& path) {
    const std::string bytes = kavrin_test::read_file(path);
    auto doc = kavrin_core::document::docx::read(as_bytes(bytes));
    // The failure is recorded without stopping, since a fatal assertion needs a void function; the
    // empty list returned then makes the caller's own checks fail.
    EXPECT_TRUE(doc) << (doc ? "" : doc.error().display());
    std::vector<std::string> out;
    if (!doc) return out;
    // Blocks other than paragraphs are passed over. A paragraph's text may be split over several
    // runs, so they are joined before anything is compared.
    for (const auto& block : doc->blocks)
        if (const auto* p = std::get_if<kavrin_core::document::Paragraph>(&block)) {
            std::string text;
            for (const auto& run : p->runs) text += run.text;
            out.push_back(text);
        }
    return out;
}

TEST(Converter, PdfToDocxFallsBackToTextWhenLibreOfficeFails) {
    kavrin_test::TempDir dir;
    const fs::path input = dir / "doc.pdf";
    ASSERT_TRUE(kavrin_test::pdf::make_pdf(input, {text_page("Alpha"), text_page("Beta")}));
    // Stands in for LibreOffice: it starts, prints to stderr and exits with 1. That failure must
    // not end the conversion, as the text route can still produce the DOCX.
    const fs::path failing = kavrin_test::write_script(dir, "soffice", "echo broken >&2\nexit 1\n");
    std::vector<Progress> seen;
    auto ctx = JobContext::make([&](Progress p) { seen.push_back(p); });
    for (const Converter& converter : {without_office(), Converter{failing, kavrin_test::pdf::engine()}}) {
        const fs::path out = dir / "doc.docx";
        auto done = converter.convert(input, Format::Docx, out, ctx);
        ASSERT_TRUE(done) << done.error().display();
        const auto paragraphs = docx_paragraphs(out);
        ASSERT_FALSE(paragraphs.empty());
        EXPECT_NE(std::find(paragraphs.begin(), paragraphs.end(), "Alpha"), paragraphs.end());
        EXPECT_NE(std::find(paragraphs.begin(), paragraphs.end(), "Beta"), paragraphs.end());
        // Removed so that the second converter cannot pass on the file left by the first.
        fs::remove(out);
    }
    // The second converter tried LibreOffice first.
    EXPECT_NE(std::find(seen.begin(), seen.end(), Progress{"LibreOffice", 0, 1, false}), seen.end());
}

TEST(Converter, PdfToDocxWithAScannedPageNeverStartsLibreOffice) {
    kavrin_test::TempDir dir;
    const fs::path input = dir / "mixed.pdf";
    PagePlan picture;
    picture.with_drawing = true;
    ASSERT_TRUE(kavrin_test::pdf::make_pdf(input, {text_page("Alpha"), picture}));
    const fs::path marker = dir / "started";
    // The script creates the marker as soon as it runs. An absent marker therefore proves that it
    // was not started at all, which its failing exit status alone could not show.
    const fs::path office = kavrin_test::write_script(dir, "soffice", "touch '" + marker.string() + "'\nexit 1\n");
    auto done = Converter{office, kavrin_test::pdf::engine()}.convert(input, Format::Docx, dir / "m.docx",
                                                                     JobContext::silent());
    // The conversion still succeeds without an OCR engine: the drawn page simply has no text to
    // add.
    ASSERT_TRUE(done) << done.error().display();
    EXPECT_FALSE(fs::exists(marker));
}

TEST(Converter, ADamagedPdfIsConvertedFromThePageToolsCopy) {
    if (!kavrin_test::pdf::have_tool("qpdf")) GTEST_SKIP() << "qpdf not installed";
    kavrin_test::TempDir dir;
    const fs::path copies = dir / "cache" / "preview";
    // No LibreOffice and no OCR engine; the last argument is the folder for the repaired copies.
    // It lies inside the TempDir, so the test can look at what is left there.
    const Converter converter{std::nullopt, kavrin_test::pdf::engine(), nullptr, copies};
    const std::string fixtures[] = {kavrin_test::pdf::object_stream_listing_itself(),
                                    kavrin_test::pdf::catalog_beside_corrupt_object_stream()};
    for (std::size_t n = 0; n < std::size(fixtures); ++n) {
        SCOPED_TRACE(n);
        // Both rounds use the same name, so the second fixture replaces the first, and a result
        // kept from the first round under that name would be wrong.
        const fs::path input = dir.write("damaged.pdf", fixtures[n]);
        auto txt = converter.convert(input, Format::Txt, dir / "damaged.txt", JobContext::silent());
        ASSERT_TRUE(txt) << txt.error().display();
        EXPECT_NE(kavrin_test::read_file(*txt).find("Potato"), std::string::npos);
        auto docx = converter.convert(input, Format::Docx, dir / "damaged.docx", JobContext::silent());
        ASSERT_TRUE(docx) << docx.error().display();
        const auto paragraphs = docx_paragraphs(*docx);
        EXPECT_NE(std::find(paragraphs.begin(), paragraphs.end(), "Potato"), paragraphs.end());

        // A folder per round, so that a page image from the first fixture cannot satisfy the
        // checks for the second.
        const fs::path folder = dir / fmt::format("png{}", n);
        auto png = converter.convert(input, Format::Png, folder, JobContext::silent());
        ASSERT_TRUE(png) << png.error().display();
        auto page = kavrin_core::picture::decode_rgba(as_bytes(kavrin_test::read_file(folder / "damaged-1.png")));
        ASSERT_TRUE(page);
        // The word is drawn: some pixels are dark.
        std::size_t dark = 0;
        // Pixels are four bytes apart and the red value stands for brightness: below 100 counts as
        // dark. A blank white page would give 0.
        for (std::size_t i = 0; i + 3 < page->pixels.size(); i += 4) dark += page->pixels[i] < 100 ? 1 : 0;
        EXPECT_GT(dark, 100u);
        // The document has one page, so a second image would mean the copy gained one.
        EXPECT_FALSE(fs::exists(folder / "damaged-2.png"));
        // The copies went with the conversions.
        EXPECT_TRUE(fs::is_empty(copies));
    }
}

TEST(Converter, DocxToTextAndImageToPdf) {
    kavrin_test::TempDir dir;
    const Converter bare = without_office();
    const std::vector<std::string> pages{"one\ntwo", "three"};
    // The input is written by the project's own writer, so this is a trip there and back: the two
    // pages return with a form feed on a line of its own between them.
    ASSERT_TRUE(write_pages(pages, Format::Docx, dir / "in.docx"));
    ASSERT_TRUE(bare.convert(dir / "in.docx", Format::Txt, dir / "in.txt", JobContext::silent()));
    EXPECT_EQ(kavrin_test::read_file(dir / "in.txt"), "one\ntwo\n\f\nthree");

    // Begins with the two letters of a zip file but holds no package, so the DOCX reader has to
    // fail, and the message has to name the file.
    const fs::path broken = dir.write("broken.docx", "PK but not really");
    auto failed = bare.convert(broken, Format::Txt, dir / "b.txt", JobContext::silent());
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().display().starts_with("conversion error: " + broken.string() + ": broken package"))
        << failed.error().display();

    const fs::path png = dir.write("pic.png", kavrin_test::rgb_png(20, 10, [](auto, auto) {
        return kavrin_test::Rgb{9, 9, 9};
    }));
    auto made = bare.convert(png, Format::Pdf, dir / "pic.pdf", JobContext::silent());
    ASSERT_TRUE(made) << made.error().display();
    auto doc = kavrin_test::pdf::engine().open(dir / "pic.pdf", std::nullopt);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->pages, 1);
}

}  // namespace

// Covers three targets with one locked file. The script would print LibreOffice's vague loading
// error, so the wanted message can come from the converter's own check alone, made before any
// program is started.
TEST(Converter, APasswordLockedOfficeFileIsSaidSoWithoutStartingLibreOffice) {
    kavrin_test::TempDir dir;
    const fs::path marker = dir / "started";
    const fs::path office =
        kavrin_test::write_script(dir, "soffice", "touch '" + marker.string() + "'\necho 'Error: source file could not be loaded' >&2\nexit 1\n");
    const fs::path input = dir / "locked.docx";
    // A DOCX with a password is not a zip but a compound file, with the streams EncryptionInfo and
    // EncryptedPackage. These names are what mark it as locked, whatever its extension says.
    kavrin_test::write_file(input, kavrin_test::compound_file({"Root Entry", "EncryptionInfo", "EncryptedPackage"}));
    // Pdf and odt go through LibreOffice and txt through the built-in DOCX reader, yet the three
    // must give the same message.
    for (Format target : {Format::Pdf, Format::Txt, Format::Odt}) {
        SCOPED_TRACE(extension(target));
        const fs::path out = dir / ("out." + std::string(extension(target)));
        auto done = Converter{office, kavrin_test::pdf::engine()}.convert(input, target, out, JobContext::silent());
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error().display(), "conversion error: the document is protected with a password and cannot be read");
        EXPECT_FALSE(fs::exists(out));
    }
    // Checked after the loop, so that one marker covers the three targets.
    EXPECT_FALSE(fs::exists(marker));
}
