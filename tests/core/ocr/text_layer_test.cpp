// The text layer of a written searchable PDF as other readers see it: poppler's text
// and boxes, MuPDF's structured text, and our own engine's search.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>

#include "core/ocr/engine.h"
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
using kavrin_test::pdf::engine;

// Pixels in one point at 300 dpi. The fixture's engines must use the same resolution, because the
// recognised boxes are in pixels and are divided by this: 300 pixels become 72 points.
constexpr float SCALE = 300.0f / 72.0f;
// Allowed difference on each edge, in points; about four pixels of the scan.
constexpr float POINT_SLACK = 1;

// The common form into which the expected words and each reader's output are brought, so that one
// comparison serves them all.
struct Box {
    std::string text;
    float x0, y0, x1, y1;  // points, top-left origin
};

// The layer's font has no descender (its glyph sits on the baseline), which readers
// take as a descender they were not told: poppler then assumes 0.35 em below the
// baseline, MuPDF 0.2 em. Their boxes reach that far below the baseline.
constexpr float POPPLER_DESCENT = 0.35f;
constexpr float MUPDF_DESCENT = 0.2f;

// The recognised words of each page as boxes in points, as a reader assuming
// `descent` em below the baseline gives them: the words of a line stand on its
// baseline (level on these upright pages) and reach up to its tallest word.
std::vector<std::vector<Box>> expected_boxes(const std::vector<OcrPage>& pages, float descent) {
    // Each page gets an entry even when it has no words, which keeps page numbers aligned with the
    // readers' output.
    std::vector<std::vector<Box>> out;
    for (const OcrPage& page : pages) {
        out.emplace_back();
        for (const OcrWord& w : page.words) {
            // A line number alone is not enough to find the line: block, paragraph and line
            // together identify it, here and in the search for the tallest word below.
            const OcrLine* line = nullptr;
            for (const OcrLine& l : page.lines)
                if (l.block == w.block && l.par == w.par && l.line == w.line) line = &l;
            // A word without a line is reported and then skipped, so the null pointer is never
            // followed; the word count compared later will differ too.
            EXPECT_TRUE(line) << w.text << " has no baseline";
            if (!line) continue;
            EXPECT_NEAR(line->y1, line->y2, 2) << "an upright page has level lines";
            const float baseline = (line->y1 + line->y2) / 2 / SCALE;
            float top = w.top;
            for (const OcrWord& o : page.words)
                if (o.block == w.block && o.par == w.par && o.line == w.line) top = std::min(top, o.top);
            // Height from the baseline to the top of the line's tallest word, which is the em size
            // the reader sees. With the baseline at 100 and the top at 90 the size is 10, so the
            // box ends at 103.5 for poppler and at 102 for MuPDF.
            const float size = baseline - top / SCALE;
            // The box still lies over the word's own ink.
            EXPECT_GE(baseline, (w.top + w.height / 2) / SCALE) << w.text;
            // Left and right come from the word itself, top and bottom from its line, so all words
            // of a line share the same vertical extent.
            out.back().push_back({w.text, w.left / SCALE, top / SCALE, (w.left + w.width) / SCALE, baseline + descent * size});
        }
    }
    return out;
}

// Compares by position, so the reader must give the words in the order recognised. The two size
// checks are fatal because the loops index both sides; they leave only this function, and the
// calling test goes on.
void expect_same_boxes(const std::vector<std::vector<Box>>& got, const std::vector<std::vector<Box>>& want,
                       std::string_view reader) {
    SCOPED_TRACE(reader);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t p = 0; p < want.size(); ++p) {
        ASSERT_EQ(got[p].size(), want[p].size()) << "page " << p;
        for (std::size_t i = 0; i < want[p].size(); ++i) {
            const Box &g = got[p][i], &w = want[p][i];
            EXPECT_EQ(g.text, w.text);
            EXPECT_NEAR(g.x0, w.x0, POINT_SLACK) << w.text;
            EXPECT_NEAR(g.y0, w.y0, POINT_SLACK) << w.text;
            EXPECT_NEAR(g.x1, w.x1, POINT_SLACK) << w.text;
            EXPECT_NEAR(g.y1, w.y1, POINT_SLACK) << w.text;
        }
    }
}

// Turns hexadecimal character references into UTF-8 and then the five named entities into their
// characters. The ampersand comes last: "&amp;lt;" stands for the text "&lt;", and replacing it
// earlier would turn that into "<".
std::string unescape_xml(std::string s) {
    for (std::size_t at; (at = s.find("&#x")) != std::string::npos;) {
        const std::size_t end = s.find(';', at);
        const char32_t c = static_cast<char32_t>(std::stoul(s.substr(at + 3, end - at - 3), nullptr, 16));
        std::string utf8;
        utf8::append(utf8, c);
        s.replace(at, end - at + 1, utf8);
    }
    for (auto [from, to] : {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}})
        for (std::size_t at; (at = s.find(from)) != std::string::npos;) s.replace(at, std::string_view(from).size(), to);
    return s;
}

// pdftotext -bbox: <page ...> then <word xMin=".." yMin=".." xMax=".." yMax="..">text</word>.
std::vector<std::vector<Box>> poppler_boxes(const std::string& html) {
    std::vector<std::vector<Box>> pages;
    // One expression matches page starts and words alike, so walking the matches in file order
    // puts each word on the page opened last.
    std::regex item(R"re(<page |<word xMin="([\d.-]+)" yMin="([\d.-]+)" xMax="([\d.-]+)" yMax="([\d.-]+)">([^<]*)</word>)re");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), item); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        // The page alternative has no groups, so an unmatched first group means a new page.
        if (!m[1].matched) {
            pages.emplace_back();
            continue;
        }
        pages.back().push_back({unescape_xml(m[5]), std::stof(m[1]), std::stof(m[2]), std::stof(m[3]), std::stof(m[4])});
    }
    return pages;
}

// mutool draw -F stext: lines of <char quad="ul.x ul.y ur.x ur.y ll.x ll.y lr.x lr.y" ... c="x"/>;
// words are the runs of characters between spaces within a line.
std::vector<std::vector<Box>> mupdf_boxes(const std::string& xml) {
    std::vector<std::vector<Box>> pages;
    std::regex item(R"re(<page |<line |<char quad="([^"]+)"[^>]* c="([^"]*)"/>)re");
    // The word being built and whether it has any characters yet; finish stores it on the last
    // page and is harmless when no word is open.
    Box current{};
    bool open = false;
    auto finish = [&] {
        if (open && !pages.empty()) pages.back().push_back(current);
        open = false;
    };
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), item); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        const std::string tag = m.str(0);
        if (tag == "<page ") {
            // The open word must be stored before the new page is added, or it would land on the
            // wrong page.
            finish();
            pages.emplace_back();
        } else if (tag == "<line ") {
            finish();
        } else {
            std::string c = unescape_xml(m[2]);
            // The text layer writes a space after each word of a line but the last, so a space
            // ends a word and is not itself part of a box.
            if (c == " ") {
                finish();
                continue;
            }
            std::istringstream q(m[1]);
            float v[8];
            for (float& f : v) q >> f;
            // The corners come as upper left, upper right, lower left, lower right, in x, y pairs.
            // The outer value of each pair of corners gives an upright box even for a slightly
            // turned character.
            const float x0 = std::min(v[0], v[4]), x1 = std::max(v[2], v[6]), y0 = std::min(v[1], v[3]),
                        y1 = std::max(v[5], v[7]);
            // The first character sets the box; starting from zeros would pull the left and top
            // edges to the page corner.
            if (!open) current = {"", x0, y0, x1, y1};
            current.text += c;
            current.x0 = std::min(current.x0, x0), current.x1 = std::max(current.x1, x1);
            current.y0 = std::min(current.y0, y0), current.y1 = std::max(current.y1, y1);
            open = true;
        }
    }
    // No tag follows the last word of the document to close it.
    finish();
    return pages;
}

// Recognition is slow, so the suite does it once and the tests share the folder, the recognised
// pages and the written file. Tests must leave pages_, scan.pdf and searchable.pdf unchanged, and
// write to other names in the folder, or the results would depend on test order.
class TextLayer : public ::testing::Test {
protected:
    // English and Russian pages, recognised once, written once.
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        const auto& all = kavrin_test::ocr::language_pages();
        ASSERT_TRUE(kavrin_test::ocr::make_pdf(*dir_ / "scan.pdf", {all[0], all[3]}));
        auto input = OcrInput::open(engine(), *dir_ / "scan.pdf");
        ASSERT_TRUE(input);
        // The page index pairs with the language of the page put there above. Results are appended
        // in page order, which the writer and the comparisons both rely on.
        for (auto [index, code] : {std::pair<std::size_t, const char*>{0, "eng"}, {1, "rus"}}) {
            auto e = OcrEngine::create(OcrOptions{kavrin_test::ocr::DEBIAN_TESSDATA, {code}, 300, 3});
            ASSERT_TRUE(e);
            auto page = e->recognize_page(engine(), *input, index);
            ASSERT_TRUE(page) << page.error().display();
            pages_.push_back(std::move(*page));
        }
        // This engine is set to English yet writes the Russian page as well: the words come from
        // pages_, and nothing is recognised again. Its 300 must agree with SCALE.
        auto e = OcrEngine::create(OcrOptions{kavrin_test::ocr::DEBIAN_TESSDATA, {"eng"}, 300, 3});
        ASSERT_TRUE(e);
        auto written = e->searchable_pdf_from(engine(), *input, pages_, out(), job::JobContext::silent());
        ASSERT_TRUE(written) << written.error().display();
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
        pages_.clear();
    }
    static fs::path out() { return *dir_ / "searchable.pdf"; }
    // Gives the tool's output and reports a non-zero exit without stopping, since a fatal gtest
    // check cannot be used in a function that returns a value.
    static std::string run(const std::vector<std::string>& argv) {
        std::string output;
        EXPECT_EQ(kavrin_test::run(argv, &output), 0) << argv[0];
        return output;
    }

    static TempDir* dir_;
    static std::vector<OcrPage> pages_;
};
TempDir* TextLayer::dir_ = nullptr;
std::vector<OcrPage> TextLayer::pages_;

TEST_F(TextLayer, PopplerReadsTheWordsInOrderOverTheirBoxes) {
    if (!kavrin_test::on_path("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
    std::string text = run({"pdftotext", "-layout", "-enc", "UTF-8", out().string(), "-"});
    for (std::size_t p = 0; p < pages_.size(); ++p) {
        // pdftotext ends each page with a form feed; the text up to it is split at white space,
        // and the page is then cut off so the next round starts at the following one.
        std::istringstream got_words(text.substr(0, text.find('\f')));
        text.erase(0, text.find('\f') + 1);
        std::vector<std::string> got;
        for (std::string w; got_words >> w;) got.push_back(w);
        std::vector<std::string> want;
        for (const OcrWord& w : pages_[p].words) want.push_back(w.text);
        EXPECT_EQ(got, want) << "page " << p;
    }
    expect_same_boxes(poppler_boxes(run({"pdftotext", "-bbox", out().string(), "-"})), expected_boxes(pages_, POPPLER_DESCENT),
                      "pdftotext -bbox");
}

TEST_F(TextLayer, MupdfSeesTheSameWordsAndBoxes) {
    if (!kavrin_test::on_path("mutool")) GTEST_SKIP() << "mupdf-tools missing";
    expect_same_boxes(mupdf_boxes(run({"mutool", "draw", "-q", "-F", "stext", "-o", "-", out().string()})),
                      expected_boxes(pages_, MUPDF_DESCENT), "mutool stext");
}

TEST_F(TextLayer, OurSearchFindsEachWordOnItsBox) {
    auto doc = engine().open(out(), std::nullopt);
    ASSERT_TRUE(doc) << doc.error().display();
    const auto want = expected_boxes(pages_, MUPDF_DESCENT);  // our engine reads with MuPDF
    for (std::size_t p = 0; p < want.size(); ++p) {
        for (const Box& w : want[p]) {
            // The search covers the whole document and a common word has many hits, so it is
            // enough that one rectangle on the right page agrees on all four edges.
            auto hits = engine().search(*doc, w.text);
            ASSERT_TRUE(hits);
            bool on_box = false;
            for (const pdf::SearchHit& hit : *hits)
                for (const pdf::Rect& r : hit.rects)
                    on_box = on_box || (hit.page == p && std::abs(r.x - w.x0) <= POINT_SLACK &&
                                        std::abs(r.y - w.y0) <= POINT_SLACK &&
                                        std::abs(r.x + r.width - w.x1) <= POINT_SLACK &&
                                        std::abs(r.y + r.height - w.y1) <= POINT_SLACK);
            EXPECT_TRUE(on_box) << w.text << " on page " << p;
        }
    }
}

TEST_F(TextLayer, OneEmbeddedCompositeFontAndAFileQpdfAccepts) {
    for (const char* tool : {"pdffonts", "qpdf"})
        if (!kavrin_test::on_path(tool)) GTEST_SKIP() << tool << " is not installed";
    std::string fonts = run({"pdffonts", out().string()});
    // The last three columns are embedded, subset and has a Unicode map: yes, no, yes.
    EXPECT_TRUE(std::regex_search(fonts, std::regex(R"(OcrTextLayer\s+CID TrueType\s+Identity-H\s+yes\s+no\s+yes)")))
        << fonts;
    EXPECT_EQ(kavrin_test::run({"qpdf", "--check", out().string()}), 0);
}

TEST_F(TextLayer, DriversWriteAsManyPagesAsBothSidesHave) {
    auto input = OcrInput::open(engine(), *dir_ / "scan.pdf");
    ASSERT_TRUE(input);
    auto e = OcrEngine::create(OcrOptions{kavrin_test::ocr::DEBIAN_TESSDATA, {"eng"}, 72, 3});
    ASSERT_TRUE(e);
    struct Case {
        std::size_t given, written;
    };
    // The scan has two pages and the smaller side wins: three given pages write two, one writes
    // one, and none gives a PDF with no pages. The given pages are blank, as only the count
    // matters. All cases write to the same path, so each later one also has to replace an existing
    // file.
    for (Case c : {Case{3, 2}, Case{1, 1}, Case{0, 0}}) {
        SCOPED_TRACE(c.given);
        std::vector<OcrPage> given(c.given);
        std::vector<job::Progress> progress;
        auto ctx = job::JobContext::make([&](job::Progress p) { progress.push_back(std::move(p)); });
        fs::path dest = *dir_ / "from.pdf";
        ASSERT_TRUE(e->searchable_pdf_from(engine(), *input, given, dest, ctx));
        auto doc = engine().open(dest, std::nullopt);
        ASSERT_TRUE(doc);
        EXPECT_EQ(doc->pages, c.written);
        ASSERT_FALSE(progress.empty());
        const std::string n = std::to_string(c.written);
        // There is one report more than there are pages, and the last shows the finished count:
        // two pages make three reports ending in "2/2", and no pages still make one, "0/0".
        EXPECT_EQ(progress.back(), (job::Progress{n + "/" + n, c.written, c.written, false}));
        EXPECT_EQ(progress.size(), c.written + 1);
    }
    // One pass over an image file: one page, recognised; cancelled before it: nothing written.
    auto rendered = e->page_image(engine(), *input, 0);
    ASSERT_TRUE(rendered);
    ASSERT_TRUE(kavrin_test::ocr::write_image(*dir_ / "page.png", *rendered, 3 /* IFF_PNG */));
    auto ctx = job::JobContext::silent();
    ASSERT_TRUE(e->searchable_pdf(engine(), *dir_ / "page.png", *dir_ / "one.pdf", ctx));
    auto one = engine().open(*dir_ / "one.pdf", std::nullopt);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->pages, 1u);
    auto text = engine().page_text(*one, 0);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("quick"), std::string::npos) << *text;
    // The same context served the successful pass above, so it can be cancelled only after that.
    ctx.cancel.cancel();
    auto cancelled = e->searchable_pdf(engine(), *dir_ / "page.png", *dir_ / "never.pdf", ctx);
    ASSERT_FALSE(cancelled);
    EXPECT_TRUE(cancelled.error().is<error::Cancelled>());
    EXPECT_FALSE(fs::exists(*dir_ / "never.pdf"));
    EXPECT_FALSE(fs::exists(*dir_ / "never.pdf.part"));
}

using kavrin_test::edit_distance;

// Splits at any white space, so line breaks and spacing do not count as differences and only the
// words and their order do.
std::vector<std::string> words_in(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// A page of closely set lines scanned 1.5° askew (rising to the right): its text layer
// follows the tilted lines, and extractors that read lines along their direction (our
// engine, poppler's raw order) read it line by line in the order recognised, not with
// the halves of neighbouring lines interleaved.
TEST(TiltedScan, TheTextLayerReadsBackInRecognisedLineOrder) {
    if (!kavrin_test::on_path("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
    TempDir dir;
    const std::vector<std::string> sentences = {
        "Every morning the river carried small boats past the old mill and the",
        "market square, where traders opened their stalls before the sun rose over",
        "the hills. Children walked to school along the narrow streets, greeting",
        "the bakers and the tailors who had worked there for many long years.",
        "In the afternoon the town grew quiet, and only the sound of the water",
        "against the stones could be heard from the bridge near the station.",
        "Visitors often stopped to read the letters carved into the wall of the",
        "library, which told the story of the flood that changed the valley.",
        "Later the lamps were lit one by one, and the evening trains brought",
        "workers home from the factories beyond the fields and the forest.",
        "On holidays the whole town gathered in the park to hear the band play",
        "songs that everyone knew, while the smell of bread filled the air.",
    };
    kavrin_test::pdf::PagePlan plan;
    plan.height = 320;
    // PDF heights grow upwards, so the lines run down from 280 in steps of 14 points. Over 400
    // points a slope of 1.5° rises about 10.5 points, most of one step, which brings the right end
    // of a line near the height of its neighbour's left end.
    float baseline = plan.height - 40;
    for (const std::string& line : sentences) {
        plan.texts.push_back({40, baseline, 11, line});
        baseline -= 14;
    }
    ASSERT_TRUE(kavrin_test::pdf::make_pdf(dir / "page.pdf", {plan}));
    auto e = OcrEngine::create(OcrOptions{kavrin_test::ocr::DEBIAN_TESSDATA, {"eng"}, 300, 3});
    ASSERT_TRUE(e);
    auto flat = e->page_image(engine(), OcrInput{pdf::PdfDocument{dir / "page.pdf", std::nullopt, 1}}, 0);
    ASSERT_TRUE(flat);
    ASSERT_TRUE(kavrin_test::ocr::write_image(dir / "tilted.png", kavrin_test::ocr::rotated(*flat, -1.5f), 3));
    const OcrInput scan{ImageFile{dir / "tilted.png"}};
    auto page = e->recognize_page(engine(), scan, 0);
    ASSERT_TRUE(page) << page.error().display();
    // The reference is what was recognised and not the sentences above, so misread letters do not
    // count against the text layer.
    std::vector<std::string> recognised;
    for (const OcrWord& w : page->words) recognised.push_back(w.text);
    // The sentences hold 150 words; requiring most of them keeps the error rate below meaningful
    // and its divisor above zero.
    ASSERT_GT(recognised.size(), 120u) << page->text;

    ASSERT_TRUE(e->searchable_pdf_from(engine(), scan, std::vector<OcrPage>{*page}, dir / "out.pdf",
                                       job::JobContext::silent()));
    auto doc = engine().open(dir / "out.pdf", std::nullopt);
    ASSERT_TRUE(doc);
    auto ours = engine().page_text(*doc, 0);
    ASSERT_TRUE(ours);
    std::string raw;
    ASSERT_EQ(kavrin_test::run({"pdftotext", "-raw", "-enc", "UTF-8", (dir / "out.pdf").string(), "-"}, &raw), 0);
    for (const std::string& text : {*ours, raw}) {
        const std::vector<std::string> extracted = words_in(text);
        // Edits counted in whole words, as a share of the recognised ones. With 150 words the
        // limit of 0.03 lets four edits pass and not five, while interleaved lines would displace
        // far more.
        const double error = static_cast<double>(edit_distance(extracted, recognised)) / static_cast<double>(recognised.size());
        EXPECT_LT(error, 0.03) << text;
    }
}

}  // namespace
}  // namespace kavrin_core::ocr
