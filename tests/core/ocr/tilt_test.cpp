// Scans that lie a few degrees askew: read as well as level ones, and their text
// layer laid along the tilted lines of ink.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <regex>
#include <sstream>

#include "core/ocr/engine.h"
#include "core/ocr/tilt.h"
#include "core/utf8.h"
#include "tests/core/ocr/ocr_pages.h"
#include "tests/core/pdf/pdf_support.h"
#include "tests/support/edit_distance.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace kavrin_core::ocr {
namespace {

namespace fs = std::filesystem;
using kavrin_test::TempDir;
using kavrin_test::ocr::LanguagePage;
using kavrin_test::pdf::engine;

constexpr float SCALE = 300.0f / 72.0f;

// Lines long enough that a few degrees carry each one's end across the next one's height.
constexpr float PAGE_WIDTH = 900;

const LanguagePage& english() {
    static const LanguagePage page{
        "eng",
        {"Every morning the river carried small boats past the old mill and the market square, where",
         "traders opened their stalls before the sun rose over the hills. Children walked to school",
         "along narrow streets, greeting the bakers and the tailors who had worked there for many long",
         "and quiet years. In the afternoon the town grew calm, and only the sound of water against the",
         "stones was heard from the bridge near the station, where visitors stopped to read the letters",
         "carved into the old wall of the library, which told the story of the flood that changed all."}};
    return page;
}

const LanguagePage& russian() {
    static const LanguagePage page{
        "rus",
        {"Каждое утро река несла маленькие лодки мимо старой мельницы и рыночной площади, где",
         "торговцы открывали свои лавки ещё до восхода солнца над холмами. Дети шли в школу по",
         "узким улицам и здоровались с пекарями и портными, которые работали там много долгих",
         "лет. Днём город становился тихим, и только шум воды у камней был слышен с моста возле",
         "вокзала, где приезжие читали буквы, вырезанные на старой стене городской библиотеки.",
         "Вечером зажигали фонари, и поезда привозили рабочих домой с заводов за полями и лесом."}};
    return page;
}

std::u32string letters_of(std::string_view text) {
    std::u32string out;
    for (std::size_t at = 0; at < text.size();) out += utf8::next(text, at);
    return out;
}

// Characters changed, left out or added, over the length of `want`.
double character_error(std::string_view got, std::string_view want) {
    const std::u32string a = letters_of(got), b = letters_of(want);
    return static_cast<double>(kavrin_test::edit_distance(a, b)) / static_cast<double>(b.size());
}

std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
    return out;
}

// A point of the page turned the way `kavrin_test::ocr::rotated` turns its image
// (clockwise on screen for positive degrees), about the centre, in points.
struct Turn {
    float degrees, cx, cy;
    std::pair<float, float> forward(float x, float y) const {
        const float a = degrees * std::numbers::pi_v<float> / 180, c = std::cos(a), s = std::sin(a);
        return {cx + c * (x - cx) - s * (y - cy), cy + s * (x - cx) + c * (y - cy)};
    }
    std::pair<float, float> backward(float x, float y) const { return Turn{-degrees, cx, cy}.forward(x, y); }
};

std::string unescape(std::string s) {
    for (std::size_t at; (at = s.find("&#x")) != std::string::npos;) {
        const std::size_t end = s.find(';', at);
        s.replace(at, end - at + 1, utf8::encode(static_cast<char32_t>(std::stoul(s.substr(at + 3, end - at - 3), nullptr, 16))));
    }
    for (auto [from, to] : {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}})
        for (std::size_t at; (at = s.find(from)) != std::string::npos;) s.replace(at, std::string_view(from).size(), to);
    return s;
}

struct LayerWord {
    std::string text;
    float cx = 0, cy = 0;  // centre of its characters' quads, points, top-left origin
    float length = 0;      // from the first character's left edge to the last one's right, along the line
};

// mutool's structured text: the words of every line with where their characters stand.
std::vector<LayerWord> layer_words(const std::string& xml) {
    std::vector<LayerWord> out;
    std::regex item(R"re(<line |<char quad="([^"]+)"[^>]* c="([^"]*)"/>)re");
    LayerWord word;
    float first_x = 0, first_y = 0, last_x = 0, last_y = 0;
    int chars = 0;
    const auto finish = [&] {
        if (chars > 0) {
            word.cx /= static_cast<float>(chars), word.cy /= static_cast<float>(chars);
            word.length = std::hypot(last_x - first_x, last_y - first_y);
            out.push_back(word);
        }
        word = LayerWord{}, chars = 0;
    };
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), item); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        if (m.str(0) == "<line ") {
            finish();
            continue;
        }
        if (m.str(2) == " ") {
            finish();
            continue;
        }
        std::istringstream q(m.str(1));
        float v[8];  // upper left, upper right, lower left, lower right
        for (float& f : v) q >> f;
        if (chars == 0) first_x = (v[0] + v[4]) / 2, first_y = (v[1] + v[5]) / 2;
        last_x = (v[2] + v[6]) / 2, last_y = (v[3] + v[7]) / 2;
        word.cx += (v[0] + v[2] + v[4] + v[6]) / 4, word.cy += (v[1] + v[3] + v[5] + v[7]) / 4;
        word.text += unescape(m.str(2));
        ++chars;
    }
    finish();
    return out;
}

struct Tilted {
    const LanguagePage* page;
    float degrees;
};

class TiltedScans : public ::testing::TestWithParam<Tilted> {};

// The page is recognised as well as upright, and each word of the searchable PDF's
// text layer lies on the ink of the word it names, along the tilted line.
TEST_P(TiltedScans, ReadWellAndTheTextLayerLiesOnTheInk) {
    if (!kavrin_test::on_path("mutool")) GTEST_SKIP() << "mupdf-tools missing";
    const LanguagePage& lang = *GetParam().page;
    const float degrees = GetParam().degrees;
    TempDir dir;
    ASSERT_TRUE(kavrin_test::ocr::make_pdf(dir / "page.pdf", {lang}, 0, PAGE_WIDTH));
    auto e = OcrEngine::create(OcrOptions{kavrin_test::ocr::DEBIAN_TESSDATA, {lang.code}, 300, 3});
    ASSERT_TRUE(e);
    auto upright = e->page_image(engine(), OcrInput{pdf::PdfDocument{dir / "page.pdf", std::nullopt, 1}}, 0);
    ASSERT_TRUE(upright);
    const fs::path scan = dir / "tilted.png";
    ASSERT_TRUE(kavrin_test::ocr::write_image(scan, kavrin_test::ocr::rotated(*upright, degrees), 3 /* IFF_PNG */));

    auto page = e->recognize_page(engine(), OcrInput{ImageFile{scan}}, 0);
    ASSERT_TRUE(page) << page.error().display();
    std::vector<std::string> read;
    for (const OcrWord& w : page->words) read.push_back(w.text);
    EXPECT_LT(character_error(joined(read), joined(kavrin_test::ocr::words_of(lang))), 0.03) << page->text;

    const fs::path out = dir / "searchable.pdf";
    ASSERT_TRUE(e->searchable_pdf(engine(), scan, out, job::JobContext::silent()));
    std::string xml;
    ASSERT_EQ(kavrin_test::run({"mutool", "draw", "-q", "-F", "stext", "-o", "-", out.string()}, &xml), 0);
    const std::vector<LayerWord> layer = layer_words(xml);
    const Turn turn{degrees, static_cast<float>(upright->width) / SCALE / 2, static_cast<float>(upright->height) / SCALE / 2};
    std::size_t on_ink = 0;
    std::string off;
    const auto drawn = kavrin_test::ocr::drawn_words(lang);
    for (const kavrin_test::ocr::DrawnWord& d : drawn) {
        const auto named = std::find_if(layer.begin(), layer.end(), [&](const LayerWord& w) {
            if (w.text != d.text) return false;
            // Back on the upright page, the word's middle is inside its ink, and its
            // characters span the ink's width.
            const auto [x, y] = turn.backward(w.cx, w.cy);
            const float ink = d.right - d.left;
            return x > d.left && x < d.right && y > d.line_top && y < d.line_bottom &&
                   std::abs(w.length - ink) < std::max(0.15f * ink, 3.0f);
        });
        if (named != layer.end())
            ++on_ink;
        else
            off += " " + d.text;
    }
    EXPECT_GE(on_ink * 100, drawn.size() * 95) << "no layer word on the ink of:" << off;
}

INSTANTIATE_TEST_SUITE_P(TwoAndThreeDegreesBothWays, TiltedScans,
                         ::testing::Values(Tilted{&english(), 2}, Tilted{&english(), -3}, Tilted{&russian(), -2},
                                           Tilted{&russian(), 3}),
                         [](const ::testing::TestParamInfo<Tilted>& info) {
                             return info.param.page->code + (info.param.degrees < 0 ? "_minus" : "_plus") +
                                    std::to_string(static_cast<int>(std::abs(info.param.degrees)));
                         });

std::vector<std::string> text_lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string one; words >> one;) w.push_back(one);
        if (!w.empty()) out.push_back(joined(w));
    }
    return out;
}

// The searchable PDF of a tilted scan, read by other programs' text extraction: poppler's
// default (reading order), its raw content order and MuPDF's give each line of the page
// whole, in order, and nearly as drawn. Poppler keeps glyphs in one line only while their
// baseline stays within half a size of the line's first word, so a 900-point line turned
// by a degree or more came out split into pieces and cut mid-word.
TEST(TiltedSearchablePdf, OtherReadersTakeEachLineWhole) {
    for (const char* tool : {"pdftotext", "mutool"})
        if (!kavrin_test::on_path(tool)) GTEST_SKIP() << tool << " is not installed";
    const LanguagePage& lang = english();
    TempDir dir;
    ASSERT_TRUE(kavrin_test::ocr::make_pdf(dir / "page.pdf", {lang}, 0, PAGE_WIDTH));
    auto e = OcrEngine::create(OcrOptions{kavrin_test::ocr::DEBIAN_TESSDATA, {lang.code}, 300, 3});
    ASSERT_TRUE(e);
    auto upright = e->page_image(engine(), OcrInput{pdf::PdfDocument{dir / "page.pdf", std::nullopt, 1}}, 0);
    ASSERT_TRUE(upright);
    struct Reader {
        const char* name;
        std::vector<std::string> argv;  // the PDF's path follows
    };
    const std::vector<Reader> readers = {
        {"pdftotext", {"pdftotext", "-enc", "UTF-8", "-nopgbrk"}},
        {"pdftotext -raw", {"pdftotext", "-raw", "-enc", "UTF-8", "-nopgbrk"}},
        {"mutool txt", {"mutool", "draw", "-q", "-F", "txt", "-o", "-"}},
    };
    for (float degrees : {1.0f, -1.0f, 5.0f, -5.0f}) {
        SCOPED_TRACE(degrees);
        const fs::path scan = dir / "tilted.png", out = dir / "searchable.pdf";
        ASSERT_TRUE(kavrin_test::ocr::write_image(scan, kavrin_test::ocr::rotated(*upright, degrees), 3 /* IFF_PNG */));
        ASSERT_TRUE(e->searchable_pdf(engine(), scan, out, job::JobContext::silent()));
        for (const Reader& reader : readers) {
            SCOPED_TRACE(reader.name);
            std::vector<std::string> argv = reader.argv;
            argv.push_back(out.string());
            if (reader.argv[0] == std::string("pdftotext")) argv.push_back("-");
            std::string text;
            ASSERT_EQ(kavrin_test::run(argv, &text), 0);
            const std::vector<std::string> got = text_lines(text);
            EXPECT_EQ(got.size(), lang.lines.size()) << text;
            for (std::size_t i = 0; i < std::min(got.size(), lang.lines.size()); ++i)
                EXPECT_LT(character_error(got[i], lang.lines[i]), 0.03) << "line " << i << ": " << got[i];
        }
    }
}

const LanguagePage& uzbek() {
    static const LanguagePage page{
        "uzb",
        {"Bir bor ekan, bir yo\u02BBq ekan, qadim zamonda bir chol va kampir bor ekan. Ular tog\u02BB",
         "etagidagi kichik qishloqda yashar, har kuni ertalab bog\u02BBga chiqib daraxtlarni sug\u02BBorar",
         "va qo\u02BBshnilari bilan salomlashar ekan. Kunlardan bir kuni chol bozorga borib, u yerdan",
         "katta bir qovun va o\u02BBn ikkita non olib keldi. Kampir xursand bo\u02BBlib, dasturxon yozdi,",
         "bolalar esa hovlida o\u02BBynab yurishdi. Kechqurun hamma birga o\u02BBtirib, eski ertaklarni",
         "tinglashdi va yulduzlarga qarab, ertangi kun haqida o\u02BBylashdi, so\u02BBng uxlagani ketishdi."}};
    return page;
}

// English lines with one-letter words, which a reader is most tempted to cut a line at.
const LanguagePage& english_short_words() {
    static const LanguagePage page{
        "eng",
        {"It was said that a new person had appeared on the sea front: a lady with a little dog.",
         "Dmitri Gurov, who had by then been a fortnight at Yalta, and so was fairly at home there,",
         "had begun to take an interest in new arrivals. Sitting in Verney's pavilion, he saw a",
         "young woman, blonde and not very tall, walking along the sea front; a white dog ran",
         "behind her. I saw her, and then I saw her again, a few times a day in the public gardens",
         "and in the square; she was walking alone, always wearing the same beret, with a dog."}};
    return page;
}

// The recognised words of a page, one line of text per recognised line.
std::vector<std::string> recognised_lines(const OcrPage& page) {
    std::vector<std::string> out;
    const OcrWord* last = nullptr;
    for (const OcrWord& w : page.words) {
        if (!last || w.block != last->block || w.par != last->par || w.line != last->line)
            out.push_back(w.text);
        else
            out.back() += " " + w.text;
        last = &w;
    }
    return out;
}

struct Reader {
    const char* name;
    std::vector<std::string> argv;  // the PDF's path follows
};

// pdf.js's text extraction under Node.js, where a developer has unpacked pdfjs-dist into
// the deps cache (it is code, so the project does not fetch it).
bool have_pdfjs() {
    return kavrin_test::on_path("node") && fs::exists(fs::path(KAVRIN_PDFJS_DIST) / "legacy" / "build" / "pdf.mjs");
}

const Reader& pdfjs_reader() {
    static const Reader reader{"pdf.js", {"node", KAVRIN_PDFJS_TEXT, KAVRIN_PDFJS_DIST}};
    return reader;
}

const std::vector<Reader>& readers() {
    static const std::vector<Reader> all = [] {
        std::vector<Reader> r = {
            {"pdftotext", {"pdftotext", "-enc", "UTF-8", "-nopgbrk"}},
            {"pdftotext -raw", {"pdftotext", "-raw", "-enc", "UTF-8", "-nopgbrk"}},
            {"mutool txt", {"mutool", "draw", "-q", "-F", "txt", "-o", "-"}},
        };
        if (have_pdfjs()) r.push_back(pdfjs_reader());
        return r;
    }();
    return all;
}

std::string read_with(const Reader& reader, const fs::path& pdf) {
    std::vector<std::string> argv = reader.argv;
    argv.push_back(pdf.string());
    if (reader.argv[0] == std::string("pdftotext")) argv.push_back("-");
    std::string text;
    if (kavrin_test::run(argv, &text) != 0) return "(" + std::string(reader.name) + " failed)";
    return text;
}

struct Slant {
    const LanguagePage* page;
    std::vector<float> degrees;
};

class LevelAndSlightlyTiltedScans : public ::testing::TestWithParam<Slant> {};

// A level scan's baselines still slope a few hundredths of a degree, and a scan may lie
// a twentieth of a degree to five degrees askew either way: at every such tilt the
// searchable PDF reads in poppler (both orders) and MuPDF as recognised, each line whole
// and in order. Written as turned text with overlapping glyphs, a nearly level line came
// out with its words cut ("Sitting i / n Verney's", "B / i / r bor ekan").
TEST_P(LevelAndSlightlyTiltedScans, EveryReaderTakesEachLineWhole) {
    for (const char* tool : {"pdftotext", "mutool"})
        if (!kavrin_test::on_path(tool)) GTEST_SKIP() << tool << " is not installed";
    const LanguagePage& lang = *GetParam().page;
    TempDir dir;
    ASSERT_TRUE(kavrin_test::ocr::make_pdf(dir / "page.pdf", {lang}, 0, PAGE_WIDTH));
    auto e = OcrEngine::create(OcrOptions{kavrin_test::ocr::DEBIAN_TESSDATA, {lang.code}, 300, 3});
    ASSERT_TRUE(e);
    auto upright = e->page_image(engine(), OcrInput{pdf::PdfDocument{dir / "page.pdf", std::nullopt, 1}}, 0);
    ASSERT_TRUE(upright);
    for (float degrees : GetParam().degrees) {
        SCOPED_TRACE(degrees);
        const fs::path scan = dir / "scan.png", out = dir / "searchable.pdf";
        ASSERT_TRUE(kavrin_test::ocr::write_image(
            scan, degrees == 0 ? *upright : kavrin_test::ocr::rotated(*upright, degrees), 3 /* IFF_PNG */));
        const OcrInput input{ImageFile{scan}};
        auto page = e->recognize_page(engine(), input, 0);
        ASSERT_TRUE(page) << page.error().display();
        const std::vector<std::string> want = recognised_lines(*page);
        ASSERT_EQ(want.size(), lang.lines.size()) << page->text;
        ASSERT_TRUE(e->searchable_pdf_from(engine(), input, std::vector<OcrPage>{*page}, out, job::JobContext::silent()));
        for (const Reader& reader : readers()) {
            SCOPED_TRACE(reader.name);
            const std::string text = read_with(reader, out);
            const std::vector<std::string> got = text_lines(text);
            EXPECT_EQ(got.size(), want.size()) << text;
            EXPECT_LT(character_error(joined(got), joined(want)), 0.005) << text;
            for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i)
                EXPECT_LT(character_error(got[i], want[i]), 0.03) << "line " << i << ": " << got[i];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    ZeroToFiveDegreesBothWays, LevelAndSlightlyTiltedScans,
    ::testing::Values(Slant{&english_short_words(), {0, 0.05f, -0.05f, 0.1f, 0.3f, -0.3f, 1, -1, 5, -5}},
                      Slant{&russian(), {0, 0.05f, -0.1f, 0.3f, 1, -5}}, Slant{&uzbek(), {0, -0.05f, 0.1f, -0.3f, -1, 5}}),
    [](const ::testing::TestParamInfo<Slant>& info) {
        return info.param.page->code + std::to_string(info.index);
    });

// Faint print on white paper and black print on dim paper: the tilt is found on the page's
// own ink and the straightened page reads as well as a clean one.
struct Levels {
    float degrees;
    int ink, paper;
};

class FaintAndDimScans : public ::testing::TestWithParam<Levels> {};

TEST_P(FaintAndDimScans, AreStraightenedAndRead) {
    const Levels levels = GetParam();
    TempDir dir;
    ASSERT_TRUE(kavrin_test::ocr::make_pdf(dir / "page.pdf", {english()}, 0, PAGE_WIDTH));
    auto e = OcrEngine::create(OcrOptions{kavrin_test::ocr::DEBIAN_TESSDATA, {"eng"}, 300, 3});
    ASSERT_TRUE(e);
    auto upright = e->page_image(engine(), OcrInput{pdf::PdfDocument{dir / "page.pdf", std::nullopt, 1}}, 0);
    ASSERT_TRUE(upright);
    // The whole turned page, corners included, in the scan's grey levels.
    pdf::RgbaImage scan_image = kavrin_test::ocr::rotated(*upright, levels.degrees);
    for (std::size_t i = 0; i < scan_image.pixels.size(); ++i) {
        if (i % 4 == 3) continue;
        const float dark = (255.0f - scan_image.pixels[i]) / 255.0f;
        scan_image.pixels[i] = static_cast<std::uint8_t>(std::lround(levels.paper + (levels.ink - levels.paper) * dark));
    }
    const fs::path scan = dir / "scan.png";
    ASSERT_TRUE(kavrin_test::ocr::write_image(scan, scan_image, 3 /* IFF_PNG */));
    auto page = e->recognize_page(engine(), OcrInput{ImageFile{scan}}, 0);
    ASSERT_TRUE(page) << page.error().display();
    std::vector<std::string> read;
    for (const OcrWord& w : page->words) read.push_back(w.text);
    EXPECT_LT(character_error(joined(read), joined(kavrin_test::ocr::words_of(english()))), 0.03) << page->text;
}

INSTANTIATE_TEST_SUITE_P(InkAt150PaperAt110, FaintAndDimScans,
                         ::testing::Values(Levels{2, 150, 255}, Levels{-3, 150, 255}, Levels{-2, 0, 110},
                                           Levels{3, 0, 110}),
                         [](const ::testing::TestParamInfo<Levels>& info) {
                             return "ink" + std::to_string(info.param.ink) + "_paper" + std::to_string(info.param.paper) +
                                    (info.param.degrees < 0 ? "_minus" : "_plus") +
                                    std::to_string(static_cast<int>(std::abs(info.param.degrees)));
                         });

// The tilt is measured on the image and undone exactly: a point of the straightened
// image goes back where it was, and a level page is left alone.
TEST(Tilt, FoundOnATurnedPageAndUndoneOnItsBoxes) {
    TempDir dir;
    ASSERT_TRUE(kavrin_test::ocr::make_pdf(dir / "page.pdf", {english()}, 0, PAGE_WIDTH));
    auto upright = engine().render(*engine().open(dir / "page.pdf", std::nullopt), 0, SCALE);
    ASSERT_TRUE(upright);
    const auto grey = [](const pdf::RgbaImage& image) {
        PixPtr pix(pixCreate(static_cast<l_int32>(image.width), static_cast<l_int32>(image.height), 8));
        for (std::size_t i = 0; i < static_cast<std::size_t>(image.width) * image.height; ++i)
            pixSetPixel(pix.get(), static_cast<l_int32>(i % image.width), static_cast<l_int32>(i / image.width),
                        image.pixels[4 * i + 1]);
        return pix;
    };
    EXPECT_EQ(find_tilt(grey(*upright).get()).degrees, 0);
    for (float degrees : {2.0f, -3.0f}) {
        SCOPED_TRACE(degrees);
        const Tilt tilt = find_tilt(grey(kavrin_test::ocr::rotated(*upright, degrees)).get());
        EXPECT_NEAR(tilt.degrees, -degrees, 0.1);
        // A word and a baseline where the straightened page has them come back to where
        // the turned page has them.
        const Turn turn{degrees, tilt.cx, tilt.cy};
        OcrPage page;
        page.words = {OcrWord{"w", 1000, 500, 200, 60}};
        page.lines = {OcrLine{1, 1, 1, 300, 900, 2100, 900}};
        turn_back(page, Tilt{-degrees, tilt.cx, tilt.cy});
        const auto [cx, cy] = turn.forward(1100, 530);
        EXPECT_NEAR(page.words[0].left + 100, cx, 0.01);
        EXPECT_NEAR(page.words[0].top + 30, cy, 0.01);
        EXPECT_EQ(page.words[0].width, 200);
        const auto [x2, y2] = turn.forward(2100, 900);
        EXPECT_NEAR(page.lines[0].x2, x2, 0.01);
        EXPECT_NEAR(page.lines[0].y2, y2, 0.01);
    }
}

}  // namespace
}  // namespace kavrin_core::ocr
