#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <qpdf/QPDF.hh>

#include <fstream>
#include <limits>
#include <regex>
#include <sstream>

#include "core/ocr/engine.h"
#include "core/ocr/searchable_pdf.h"
#include "core/ocr/text_layer_font.h"
#include "tests/core/ocr/ocr_pages.h"
#include "tests/core/pdf/pdf_support.h"
#include "tests/support/files.h"
#include "tests/support/planted_link.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace kavrin_core::ocr {
namespace {

namespace fs = std::filesystem;
using kavrin_test::TempDir;

constexpr float S300 = 300.0f / 72.0f;

pdf::RgbaImage filled(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 4> rgba) {
    pdf::RgbaImage image{w, h, {}};
    for (std::size_t i = 0; i < static_cast<std::size_t>(w) * h; ++i) image.pixels.insert(image.pixels.end(), rgba.begin(), rgba.end());
    return image;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

OcrWord word(std::string text, float left, float top, float width, float height, std::uint32_t line = 1) {
    return OcrWord{std::move(text), left, top, width, height, 90, 1, 1, line};
}

TEST(PageContent, WorkedExampleAt300Dpi) {
    const float w = 2479 / S300, h = 3508 / S300;
    std::vector<OcrWord> words{word("Word", 120, 300, 200, 50)};
    EXPECT_EQ(lines_of(page_content(w, h, words, S300)),
              (std::vector<std::string>{"q 594.960 0 0 841.920 0 0 cm /Im0 Do Q", "BT", "3 Tr", "/F1 12.00 Tf",
                                        "200.00 Tz", "1 0 0 1 28.80 757.92 Tm", "<0057006F00720064> Tj", "ET"}));
}

TEST(PageContent, WordsOfALineGetASpaceAndSkippedWordsStillDecide) {
    const float h = 100;
    std::vector<OcrWord> words{
        word("ab", 0, 0, 10, 10),         // next has the same line: a space
        word("", 0, 0, 10, 10),           // left out, but makes "ab" spaced
        word("cd", 72, 72, 10, 10, 2),    // next is on the same line 2 and left out
        word("ef", 0, 0, 0, 10, 2),       // zero width: left out
        word("gh", 0, 0, 10, 0, 3),       // zero height: left out
        word("\U00010400", 0, 410, 10, 10, 4),  // two code units; below the page
    };
    const std::string content = page_content(612, h, words, 1.0f);
    EXPECT_EQ(lines_of(content),
              (std::vector<std::string>{
                  "q 612.000 0 0 100.000 0 0 cm /Im0 Do Q", "BT", "3 Tr",
                  "/F1 10.00 Tf", "100.00 Tz", "1 0 0 1 0.00 90.00 Tm", "<006100620020> Tj",
                  "/F1 10.00 Tf", "100.00 Tz", "1 0 0 1 72.00 18.00 Tm", "<006300640020> Tj",
                  "/F1 10.00 Tf", "100.00 Tz", "1 0 0 1 0.00 -320.00 Tm", "<D801DC00> Tj", "ET"}));
    EXPECT_EQ(lines_of(page_content(612, h, {}, 1.0f)).size(), 4u);
    for (char c : content) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
}

// A line with a baseline writes its words on it, turned with it, in one size reaching
// its tallest word, each from the foot of its own box; the last word of a line has no
// space. Once one baseline of the page falls by more than half a point, every line with
// a baseline turns and gives its text once, as the actual text of its run, even a level
// one (its matrix still turns a little). The page's turned glyphs share one horizontal
// scaling, the widest any word needs ("gh": 10 pt a letter at 12 pt), and a narrower word
// is drawn in by its character spacing ("cde": 20 pt from its first glyph's left to its
// last one's right). A line without a baseline fills the boxes.
TEST(PageContent, WordsOfALineStandOnItsBaselineInOneSize) {
    std::vector<OcrWord> words{word("ab", 0, 10, 20, 10), word("cde", 40, 6, 20, 14), word("ef", 0, 40, 10, 10, 2),
                               word("gh", 100, 60, 20, 10, 3), word("ij", 140, 64, 20, 6, 3)};
    const std::vector<OcrLine> lines{{1, 1, 1, 0, 20, 60, 18}, {1, 1, 7, 0, 60, 10, 60}, {1, 1, 3, 90, 72, 180, 72}};
    EXPECT_EQ(lines_of(page_content(612, 100, words, 1.0f, lines)),
              (std::vector<std::string>{"q 612.000 0 0 100.000 0 0 cm /Im0 Do Q", "BT", "3 Tr",
                                        "/Span <</ActualText <FEFF006100620020006300640065>>> BDC",
                                        "/F1 12.33 Tf", "166.67 Tz", "-0.330 Tc",
                                        "0.9994 0.0333 -0.0333 0.9994 0.16 80.01 Tm", "<006100620020> Tj",
                                        "/F1 12.33 Tf", "166.67 Tz", "-3.248 Tc",
                                        "0.9994 0.0333 -0.0333 0.9994 40.18 81.34 Tm", "<006300640065> Tj", "EMC",
                                        "0 Tc",
                                        "/F1 10.00 Tf", "100.00 Tz", "1 0 0 1 0.00 50.00 Tm", "<00650066> Tj",
                                        "/Span <</ActualText <FEFF0067006800200069006A>>> BDC",
                                        "/F1 12.00 Tf", "166.67 Tz", "0.000 Tc",
                                        "1.0000 -0.0002 0.0002 1.0000 100.00 28.00 Tm", "<006700680020> Tj",
                                        "/F1 12.00 Tf", "166.67 Tz", "0.000 Tc",
                                        "1.0000 -0.0002 0.0002 1.0000 140.00 27.99 Tm", "<0069006A> Tj", "EMC",
                                        "0 Tc", "ET"}));
}

// A page whose baselines all stay within half a point of level (a level scan's slope by
// a few hundredths of a degree) is written level, each word scaled to its own box on its
// baseline, with no actual text: turned glyphs drawn in by character spacing overlap, and
// poppler cut the words ("Sitting i / n Verney's").
TEST(PageContent, ANearlyLevelPageIsWrittenLevel) {
    std::vector<OcrWord> words{word("ab", 0, 10, 20, 10), word("cde", 40, 6, 30, 14)};
    const std::vector<OcrLine> lines{{1, 1, 1, 0, 20, 70, 19.7f}};
    const std::string content = page_content(612, 100, words, 1.0f, lines);
    EXPECT_EQ(content.find("Tc"), std::string::npos) << content;
    EXPECT_EQ(content.find("ActualText"), std::string::npos) << content;
    const std::regex run(R"(/F1 ([0-9.]+) Tf\n([0-9.]+) Tz\n1 0 0 1 ([0-9.]+) ([0-9.]+) Tm\n<([0-9A-F]+)> Tj)");
    std::vector<float> widths, feet;
    for (auto it = std::sregex_iterator(content.begin(), content.end(), run); it != std::sregex_iterator(); ++it) {
        const float size = std::stof((*it)[1]), tz = std::stof((*it)[2]);
        const std::size_t glyphs = (*it)[5].length() / 4 - (widths.empty() ? 1 : 0);  // "ab" has its space
        widths.push_back(static_cast<float>(glyphs) * size * 0.5f * tz / 100);
        feet.push_back(std::stof((*it)[4]));
    }
    ASSERT_EQ(widths.size(), 2u) << content;
    EXPECT_NEAR(widths[0], 20, 0.05);
    EXPECT_NEAR(widths[1], 30, 0.05);
    EXPECT_NEAR(feet[0], 80.0, 0.05);  // on the baseline under each word's left
    EXPECT_NEAR(feet[1], 80.2, 0.05);
}

// On a turned line a lone letter keeps the page's horizontal scaling (pdf.js compares
// runs of different scaling in different frames, and broke the line at "a") and is
// drawn to its box's width in a smaller size.
TEST(PageContent, ALoneLetterOnATurnedLineKeepsTheLinesScaling) {
    std::vector<OcrWord> words{word("ab", 0, 10, 20, 10), word("x", 26, 10, 4, 10), word("cd", 36, 10, 20, 10)};
    const std::vector<OcrLine> lines{{1, 1, 1, 0, 20, 60, 18}};
    const std::string content = page_content(612, 100, words, 1.0f, lines);
    const std::regex run(R"(/F1 ([0-9.]+) Tf\n([0-9.]+) Tz\n)");
    std::vector<std::pair<float, float>> runs;
    for (auto it = std::sregex_iterator(content.begin(), content.end(), run); it != std::sregex_iterator(); ++it)
        runs.emplace_back(std::stof((*it)[1]), std::stof((*it)[2]));
    ASSERT_EQ(runs.size(), 3u) << content;
    EXPECT_EQ(runs[1].second, runs[0].second) << content;
    EXPECT_EQ(runs[2].second, runs[0].second) << content;
    EXPECT_NEAR(runs[1].first * 0.5f * runs[1].second / 100, 4, 0.05) << content;
    EXPECT_GT(runs[0].first, runs[1].first);
}

// The raw text of object `id` up to its stream or endobj: our writer puts every
// dictionary there in key order, which qpdf's reading does not keep.
std::string object_head(const std::string& file, int id) {
    std::string start = "\n" + std::to_string(id) + " 0 obj\n";
    std::size_t at = file.find(start);
    if (at == std::string::npos) return {};
    at += start.size();
    std::size_t end = file.find('\n', at);
    return file.substr(at, end - at);
}

struct Read {
    std::shared_ptr<QPDF> pdf = std::make_shared<QPDF>();
    std::string bytes;
    explicit Read(const fs::path& path) {
        bytes = kavrin_test::read_file(path);
        pdf->processMemoryFile(path.c_str(), bytes.data(), bytes.size());
    }
    QPDFObjectHandle object(int id) { return pdf->getObjectByID(id, 0); }
    std::string decoded(int id) {
        auto data = object(id).getStreamData(qpdf_dl_generalized);
        return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    }
};

Result<void> write_pages(const fs::path& path, const std::vector<pdf::RgbaImage>& images) {
    auto pdf = SearchablePdf::create();
    if (!pdf) return fail(pdf.error());
    std::vector<OcrWord> words{word("Hi", 10, 10, 20, 10)};
    for (const pdf::RgbaImage& image : images) KV_CHECK(pdf->add_page(image, words, 2.0f));
    return std::move(*pdf).save(path);
}

TEST(SearchablePdf, TwoPageObjectLayout) {
    TempDir dir;
    pdf::RgbaImage grey = filled(40, 20, {90, 90, 90, 255});
    grey.pixels[3] = 0;  // transparent: white, still grey
    pdf::RgbaImage colour = filled(30, 60, {90, 90, 90, 255});
    colour.pixels[4 * 17 + 1] = 91;  // one pixel with unequal channels
    ASSERT_TRUE(write_pages(dir / "two.pdf", {grey, colour}));
    Read r(dir / "two.pdf");
    EXPECT_FALSE(r.pdf->anyWarnings());
    EXPECT_TRUE(r.bytes.starts_with("%PDF-1.7\n%\xBB\xAD\xC0\xDE\n"));
    EXPECT_TRUE(r.bytes.ends_with("\n%%EOF"));

    EXPECT_EQ(object_head(r.bytes, 1), "<< /Type /Pages /Kids [10 0 R 13 0 R] /Count 2 >>");
    EXPECT_EQ(object_head(r.bytes, 5),
              "<< /Type /FontDescriptor /FontName /OcrTextLayer /Flags 5 /FontBBox [0 0 500 1000] /ItalicAngle 0 "
              "/Ascent 1000 /Descent 0 /CapHeight 1000 /StemV 80 /FontFile2 2 0 R >>");
    EXPECT_EQ(object_head(r.bytes, 6),
              "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /OcrTextLayer /CIDSystemInfo << /Registry (Adobe) "
              "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 5 0 R /DW 500 /CIDToGIDMap 3 0 R >>");
    EXPECT_EQ(object_head(r.bytes, 7),
              "<< /Type /Font /Subtype /Type0 /BaseFont /OcrTextLayer /Encoding /Identity-H /DescendantFonts [6 0 R] "
              "/ToUnicode 4 0 R >>");
    EXPECT_EQ(object_head(r.bytes, 10),
              "<< /Type /Page /Parent 1 0 R /MediaBox [0 0 20.0 10.0] /Resources << /Font << /F1 7 0 R >> /XObject "
              "<< /Im0 8 0 R >> >> /Contents 9 0 R >>");
    EXPECT_EQ(object_head(r.bytes, 13),
              "<< /Type /Page /Parent 1 0 R /MediaBox [0 0 15.0 30.0] /Resources << /Font << /F1 7 0 R >> /XObject "
              "<< /Im0 11 0 R >> >> /Contents 12 0 R >>");
    EXPECT_EQ(object_head(r.bytes, 14), "<< /Type /Catalog /Pages 1 0 R >>");
    EXPECT_TRUE(std::regex_match(object_head(r.bytes, 15),
                                 std::regex(R"(<< /Root 14 0 R /Type /XRef /Size 16 /W \[1 4 2\] /Index \[0 16\] /Length 112 >>)")));
    EXPECT_TRUE(std::regex_match(object_head(r.bytes, 8),
                                 std::regex(R"(<< /Type /XObject /Subtype /Image /Width 40 /Height 20 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode /Length \d+ >>)")));
    EXPECT_EQ(r.object(11).getDict().getKey("/ColorSpace").getName(), "/DeviceRGB");
    EXPECT_EQ(r.object(10).getKey("/MediaBox").getArrayItem(2).getTypeCode(), ::ot_real);
    EXPECT_EQ(r.object(10).getKey("/MediaBox").getArrayItem(0).getTypeCode(), ::ot_integer);

    // Streams decode to what went in; the compression rule decided their filters.
    const std::vector<std::uint8_t> font = text_layer_truetype();
    EXPECT_EQ(r.decoded(2), std::string(font.begin(), font.end()));
    EXPECT_EQ(r.object(2).getDict().getKey("/Length1").getIntValue(), 332);
    std::string cid_map;
    for (int i = 0; i < 65536; ++i) cid_map += std::string("\x00\x01", 2);
    EXPECT_EQ(r.decoded(3), cid_map);
    EXPECT_EQ(r.object(3).getDict().getKey("/Filter").getName(), "/FlateDecode");
    EXPECT_LT(r.object(3).getDict().getKey("/Length").getIntValue(), 1000);
    EXPECT_EQ(r.decoded(4), identity_to_unicode());
    EXPECT_EQ(r.decoded(9), page_content(20, 10, std::vector<OcrWord>{word("Hi", 10, 10, 20, 10)}, 2.0f));
    for (int id : {2, 3, 4, 9, 12}) {
        SCOPED_TRACE(id);
        QPDFObjectHandle dict = r.object(id).getDict();
        const auto raw = r.object(id).getRawStreamData();
        const std::size_t plain = r.decoded(id).size();
        EXPECT_EQ(dict.hasKey("/Filter"), raw->getSize() + 19 < plain);
    }
    // The image streams hold JPEG files with one or three components.
    for (auto [id, components] : {std::pair{8, 1}, std::pair{11, 3}}) {
        auto raw = r.object(id).getRawStreamData();
        std::string jpeg(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize());
        ASSERT_TRUE(jpeg.starts_with("\xFF\xD8"));
        std::size_t sof = jpeg.find("\xFF\xC0");
        ASSERT_NE(sof, std::string::npos);
        EXPECT_EQ(static_cast<int>(jpeg[sof + 9]), components);
    }
    if (!kavrin_test::on_path("qpdf")) GTEST_SKIP() << "qpdf is not installed: the file was not checked by it";
    EXPECT_EQ(kavrin_test::run({"qpdf", "--check", (dir / "two.pdf").string()}), 0);
}

// One pixel whose channels differ in any pair keeps the page in colour.
TEST(SearchablePdf, APageIsGreyOnlyWhenEveryPixelIs) {
    struct Case {
        std::string name;
        std::array<std::uint8_t, 4> pixel;
        std::string space;
    };
    for (const Case& c : std::vector<Case>{{"grey", {40, 40, 40, 255}, "/DeviceGray"},
                                           {"yellow", {255, 255, 0, 255}, "/DeviceRGB"},
                                           {"magenta", {255, 0, 255, 255}, "/DeviceRGB"},
                                           {"cyan", {0, 255, 255, 255}, "/DeviceRGB"}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        pdf::RgbaImage page = filled(8, 8, {200, 200, 200, 255});
        std::copy(c.pixel.begin(), c.pixel.end(), page.pixels.begin() + 4 * 45);
        ASSERT_TRUE(write_pages(dir / "page.pdf", {page}));
        Read r(dir / "page.pdf");
        EXPECT_EQ(r.object(8).getDict().getKey("/ColorSpace").getName(), c.space);
    }
}

TEST(SearchablePdf, NoPagesStillMakesAValidFile) {
    TempDir dir;
    ASSERT_TRUE(write_pages(dir / "none.pdf", {}));
    Read r(dir / "none.pdf");
    EXPECT_EQ(object_head(r.bytes, 1), "<< /Type /Pages /Kids [] /Count 0 >>");
    EXPECT_EQ(object_head(r.bytes, 8), "<< /Type /Catalog /Pages 1 0 R >>");
    EXPECT_TRUE(object_head(r.bytes, 9).starts_with("<< /Root 8 0 R /Type /XRef /Size 10 "));
    EXPECT_EQ(r.pdf->getAllPages().size(), 0u);
    if (!kavrin_test::on_path("qpdf")) GTEST_SKIP() << "qpdf is not installed: the file was not checked by it";
    EXPECT_EQ(kavrin_test::run({"qpdf", "--check", (dir / "none.pdf").string()}), 0);
}

TEST(SearchablePdf, RefusesAScaleThatCannotSizeThePage) {
    TempDir dir;
    auto pdf = SearchablePdf::create();
    ASSERT_TRUE(pdf);
    for (float scale : {0.0f, -1.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        auto added = pdf->add_page(filled(4, 4, {0, 0, 0, 255}), {}, scale);
        ASSERT_FALSE(added);
        EXPECT_TRUE(added.error().display().starts_with("pdf error: invalid render scale ")) << added.error().display();
    }
    ASSERT_TRUE(std::move(*pdf).save(dir / "out.pdf"));
    EXPECT_EQ(object_head(kavrin_test::read_file(dir / "out.pdf"), 1), "<< /Type /Pages /Kids [] /Count 0 >>");
}

// An image file's page is as large as the resolution it declares says, when that is
// plausible; otherwise the OCR resolution sizes it, as it sizes rendered pages.
TEST(SearchablePdf, ImagePagesTakeTheResolutionTheFileDeclares) {
    TempDir dir;
    auto e = OcrEngine::create(OcrOptions{kavrin_test::ocr::DEBIAN_TESSDATA, {"eng"}, 300, 3});
    ASSERT_TRUE(e);
    const pdf::RgbaImage a4_at_200 = filled(1654, 2339, {255, 255, 255, 255});
    struct Case {
        std::string name;
        int format, dpi;
        float width, height;  // points
    };
    constexpr float A4_W = 595.3f, A4_H = 841.9f;
    for (const Case& c : std::vector<Case>{{"png", 3 /* IFF_PNG */, 200, A4_W, A4_H},
                                           {"jpg", 2 /* IFF_JFIF_JPEG */, 200, A4_W, A4_H},
                                           {"tif", 4 /* IFF_TIFF */, 200, A4_W, A4_H},
                                           {"undeclared.png", 3, 0, 1654 * 72 / 300.0f, 2339 * 72 / 300.0f},
                                           {"implausible.png", 3, 20, 1654 * 72 / 300.0f, 2339 * 72 / 300.0f}}) {
        SCOPED_TRACE(c.name);
        const fs::path image = dir / ("page." + c.name);
        ASSERT_TRUE(kavrin_test::ocr::write_image(image, a4_at_200, c.format, c.dpi));
        const OcrInput input{ImageFile{image}};
        const fs::path out = dir / (c.name + ".pdf");
        const std::vector<OcrPage> recognised(1);
        ASSERT_TRUE(e->searchable_pdf_from(kavrin_test::pdf::engine(), input, recognised, out, job::JobContext::silent()));
        auto doc = kavrin_test::pdf::engine().open(out, std::nullopt);
        ASSERT_TRUE(doc);
        auto size = kavrin_test::pdf::engine().page_size(*doc, 0);
        ASSERT_TRUE(size);
        EXPECT_NEAR(size->width, c.width, 1);
        EXPECT_NEAR(size->height, c.height, 1);
    }
}

// A document written as its pages come is the same file, byte for byte, as one held
// until it is saved; each page is on disk once it is added, and a document left
// unfinished, or finished short of its pages, leaves no file.
TEST(SearchablePdf, WrittenAsItGrowsTheSameFileAndNothingUnfinished) {
    TempDir dir;
    const std::vector<pdf::RgbaImage> images{filled(40, 20, {90, 90, 90, 255}), filled(30, 60, {200, 10, 10, 255}),
                                             filled(50, 50, {255, 255, 255, 255})};
    ASSERT_TRUE(write_pages(dir / "held.pdf", images));
    {
        auto pdf = SearchablePdf::create_at(dir / "streamed.pdf", images.size());
        ASSERT_TRUE(pdf) << pdf.error().display();
        std::vector<OcrWord> words{word("Hi", 10, 10, 20, 10)};
        std::uintmax_t written = fs::file_size(dir / "streamed.pdf");
        for (const pdf::RgbaImage& image : images) {
            ASSERT_TRUE(pdf->add_page(image, words, 2.0f));
            const std::uintmax_t now = fs::file_size(dir / "streamed.pdf");
            EXPECT_GT(now, written + 100) << "the page went to the file";
            written = now;
        }
        ASSERT_TRUE(std::move(*pdf).finish());
    }
    EXPECT_EQ(kavrin_test::read_file(dir / "streamed.pdf"), kavrin_test::read_file(dir / "held.pdf"));

    for (std::size_t added : {std::size_t{0}, std::size_t{1}}) {
        SCOPED_TRACE(added);
        const fs::path path = dir / "short.pdf";
        {
            auto pdf = SearchablePdf::create_at(path, 2);
            ASSERT_TRUE(pdf);
            for (std::size_t i = 0; i < added; ++i) ASSERT_TRUE(pdf->add_page(images[i], {}, 2.0f));
            if (added > 0) EXPECT_FALSE(std::move(*pdf).finish()) << "one page of two";
            EXPECT_TRUE(fs::exists(path));
        }
        EXPECT_FALSE(fs::exists(path));
    }
}

// Saves a one-page file through the drivers' part file into `dest`.
Result<void> save_one(const fs::path& dest) {
    auto pdf = SearchablePdf::create();
    if (!pdf) return fail(pdf.error());
    KV_CHECK(pdf->add_page(filled(64, 64, {255, 255, 255, 255}), {}, 1.0f));
    return save_through_part(std::move(*pdf), dest);
}

TEST(SearchablePdf, APlantedLinkAtThePartFileIsNotWrittenThrough) {
    for (const auto& planted : kavrin_test::kPlantedLinks) {
        SCOPED_TRACE(planted.name);
        TempDir dir;
        kavrin_test::PlantedLink link(dir.path(), dir / "work" / "out.pdf.part", planted.kind);
        auto saved = save_one(dir / "work" / "out.pdf");
        ASSERT_TRUE(saved) << saved.error().display();
        link.expect_untouched();
        kavrin_test::expect_real_file(dir / "work" / "out.pdf");
        EXPECT_TRUE(kavrin_test::read_file(dir / "work" / "out.pdf").starts_with("%PDF-"));
    }
}

TEST(SearchablePdf, FailedWritesAndMovesLeaveFilesAsBefore) {
    TempDir dir;
    {
        SCOPED_TRACE("folder missing");
        auto saved = save_one(dir / "missing" / "out.pdf");
        ASSERT_FALSE(saved);
        EXPECT_TRUE(saved.error().display().starts_with("io error at " + (dir / "missing" / "out.pdf.part").string()));
    }
    {
        SCOPED_TRACE("write fails part-way");
        kavrin_test::write_file(dir / "kept.pdf", "old");
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        auto previous = signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        small.rlim_cur = 1024;
        setrlimit(RLIMIT_FSIZE, &small);
        auto saved = save_one(dir / "kept.pdf");
        setrlimit(RLIMIT_FSIZE, &old);
        signal(SIGXFSZ, previous);
        ASSERT_FALSE(saved);
        EXPECT_TRUE(saved.error().display().starts_with("io error at " + (dir / "kept.pdf.part").string()));
        EXPECT_FALSE(fs::exists(dir / "kept.pdf.part"));
        EXPECT_EQ(kavrin_test::read_file(dir / "kept.pdf"), "old");
    }
    {
        SCOPED_TRACE("move fails");
        fs::create_directories(dir / "folder.pdf" / "inside");
        auto saved = save_one(dir / "folder.pdf");
        ASSERT_FALSE(saved);
        EXPECT_TRUE(saved.error().display().starts_with("io error at " + (dir / "folder.pdf").string() + ":"));
        EXPECT_TRUE(fs::is_directory(dir / "folder.pdf" / "inside"));
        Read complete(dir / "folder.pdf.part");
        EXPECT_EQ(complete.pdf->getAllPages().size(), 1u);
    }
    {
        SCOPED_TRACE("replaces an existing file");
        ASSERT_TRUE(save_one(dir / "kept.pdf"));
        EXPECT_FALSE(fs::exists(dir / "kept.pdf.part"));
        EXPECT_EQ(Read(dir / "kept.pdf").pdf->getAllPages().size(), 1u);
    }
}

}  // namespace
}  // namespace kavrin_core::ocr
