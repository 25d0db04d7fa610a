// An ODT's embedded spreadsheet drawn from its metafile replacement: each cell's
// word where LibreOffice sets it, as text, over the header's fill and the
// cells' rules.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <regex>

#include <random>

#include "core/document/io/io.h"
#include "core/document/package/package.h"
#include "core/document/svm.h"
#include "core/document/pdf_export/layout.h"
#include "core/document/pdf_export/pdf_export.h"
#include "tests/core/document/object_fixture.h"
#include "tests/core/document/odt/fixture.h"
#include "tests/core/document/office_read.h"
#include "tests/core/document/pdf_export/shared_layout.h"
#include "tests/core/pdf/pdf_support.h"
#include "tests/support/process.h"
#include "tests/support/soffice.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace kavrin_core::document;
using namespace kavrin_core::document::pdf_export;
using kavrin_core::fonts::FontCatalog;

struct Box {
    float x0, y0, x1, y1;
};

// Each word of page 1 as pdftotext -bbox reads it (the first of a repeated word).
std::map<std::string, Box> words_of(const fs::path& pdf) {
    std::string out;
    EXPECT_EQ(kavrin_test::run({"pdftotext", "-bbox", "-f", "1", "-l", "1", pdf.string(), "-"}, &out), 0);
    const std::regex word(R"re(<word xMin="([-.\d]+)" yMin="([-.\d]+)" xMax="([-.\d]+)" yMax="([-.\d]+)">([^<]*)</word>)re");
    std::map<std::string, Box> words;
    for (std::sregex_iterator it(out.begin(), out.end(), word), end; it != end; ++it)
        words.try_emplace((*it)[5].str(), Box{std::stof((*it)[1].str()), std::stof((*it)[2].str()),
                                              std::stof((*it)[3].str()), std::stof((*it)[4].str())});
    return words;
}

// Each cell's word of the object in our PDF and LibreOffice's, the object in the
// body or in a table's cell.
void check_placed(bool in_cell) {
    kavrin_test::TempDir dir;
    auto bytes = object_fixture::package(dir.path(), in_cell);
    ASSERT_TRUE(bytes) << bytes.error();
    auto doc = read(*bytes, DocFormat::Odt);
    ASSERT_TRUE(doc) << doc.error().display();

    const fs::path ours_pdf = dir / "ours.pdf";
    auto done = export_pdf(*doc, kavrin_test::pdf::engine(), FontCatalog::shared(), ours_pdf);
    ASSERT_TRUE(done) << done.error().display();
    auto theirs_pdf = kavrin_test::soffice_convert(dir.write("object.odt", std::string(bytes->begin(), bytes->end())),
                                                   "pdf", dir / "office", dir / "profile");
    ASSERT_TRUE(theirs_pdf) << theirs_pdf.error();
    const auto ours = words_of(ours_pdf);
    const auto theirs = words_of(*theirs_pdf);

    // Every cell's word is searchable text at LibreOffice's place, the columns
    // side by side in their order.
    for (const auto& row : object_fixture::kCells) {
        float right = 0.0f;
        for (const std::string& cell : row) {
            SCOPED_TRACE(cell);
            ASSERT_TRUE(ours.contains(cell));
            ASSERT_TRUE(theirs.contains(cell));
            const Box& o = ours.at(cell);
            const Box& t = theirs.at(cell);
            EXPECT_NEAR(o.x0, t.x0, 2.0f);
            EXPECT_NEAR(o.x1, t.x1, 2.0f);
            EXPECT_NEAR(o.y1, t.y1, 2.0f);
            EXPECT_NEAR(o.y1, ours.at(row.front()).y1, 0.5f);
            EXPECT_GT(o.x0, right);
            right = o.x1;
        }
    }
    // The paragraphs around it keep their lines.
    for (const char* word : {"Before", "After"}) {
        SCOPED_TRACE(word);
        ASSERT_TRUE(ours.contains(word));
        EXPECT_NEAR(ours.at(word).y1, theirs.at(word).y1, 2.0f);
    }
    if (in_cell) return;

    // Saved as ODT and read again, the object keeps its replacement and its drawing.
    auto saved = write(*doc, DocFormat::Odt);
    ASSERT_TRUE(saved) << saved.error().display();
    auto again = read(*saved, DocFormat::Odt);
    ASSERT_TRUE(again) << again.error().display();
    auto drawing_of = [](const Document& d) -> std::shared_ptr<const svm::Drawing> {
        for (const Block& block : d.blocks)
            if (const auto* p = std::get_if<Paragraph>(&block))
                for (const kavrin_core::document::Run& run : p->runs)
                    if (run.native && run.native->drawing) return run.native->drawing;
        return nullptr;
    };
    ASSERT_TRUE(drawing_of(*doc));
    ASSERT_TRUE(drawing_of(*again));
    EXPECT_EQ(*drawing_of(*again), *drawing_of(*doc));

    // The header row's fill lies under its words; a rule parts each column from the next.
    const Laid laid = shared_layout::lay_out(*doc);
    ASSERT_FALSE(laid.pages.empty());
    std::optional<item::Fill> header;
    std::vector<item::Rule> upright;
    for (const Item& it : laid.pages[0]) {
        if (const auto* f = std::get_if<item::Fill>(&it); f && f->color == Rgb{255, 221, 136}) header = *f;
        if (const auto* r = std::get_if<item::Rule>(&it); r && std::abs(r->x0 - r->x1) < 0.01f) upright.push_back(*r);
    }
    ASSERT_TRUE(header);
    for (const char* word : {"Fruit", "Qty", "Shop"}) {
        const Box& w = ours.at(word);
        EXPECT_LE(header->x0, w.x0);
        EXPECT_GE(header->x1, w.x1);
        EXPECT_LE(header->y0, w.y0 + 1.0f);
        EXPECT_GE(header->y1, w.y1 - 1.0f);
    }
    for (const auto& [left, right] : {std::pair{"Fruit", "Qty"}, std::pair{"Qty", "Shop"}}) {
        SCOPED_TRACE(left);
        const float gap0 = ours.at(left).x1, gap1 = ours.at(right).x0;
        EXPECT_TRUE(std::any_of(upright.begin(), upright.end(), [&](const item::Rule& r) {
            return r.x0 > gap0 - 6.0f && r.x0 < gap1 && std::min(r.y0, r.y1) <= ours.at(left).y0 &&
                   std::max(r.y0, r.y1) >= ours.at("Pear").y1 - 1.0f;
        }));
    }
}

TEST(EmbeddedObject, TheSpreadsheetsCellsStandWhereLibreOfficeSetsThem) {
    if (!office_read::available() || !kavrin_test::on_path("pdftotext")) GTEST_SKIP() << "LibreOffice is not installed";
    for (const bool in_cell : {false, true}) {
        SCOPED_TRACE(in_cell ? "in a table's cell" : "in the body");
        check_placed(in_cell);
    }
}

// The object's run keeps the cells' words as its text, with its drawing when
// `drawn`; the page shows the words either way.
void check_shown(const kavrin_core::Result<Document>& doc, bool drawn) {
    ASSERT_TRUE(doc) << doc.error().display();
    const kavrin_core::document::Run* object = nullptr;
    for (const Block& block : doc->blocks)
        if (const auto* p = std::get_if<Paragraph>(&block))
            for (const kavrin_core::document::Run& run : p->runs)
                if (run.native) object = &run;
    ASSERT_TRUE(object);
    EXPECT_EQ(object->native->text, "Fruit\tQty\tShop\nApple\t12\tBazaar\nPear\t7\tMarket");
    EXPECT_EQ(object->native->drawing != nullptr, drawn);
    std::string shown;
    const Laid laid = shared_layout::lay_out(*doc);
    ASSERT_FALSE(laid.pages.empty());
    for (const Item& it : laid.pages[0])
        if (const auto* t = std::get_if<item::Text>(&it)) shown += t->text + "|";
    EXPECT_NE(shown.find("Bazaar"), std::string::npos) << shown;
}

// LibreOffice's own replacement, damaged: every cut and thousands of flipped
// bytes end cleanly, and an object whose picture no longer reads shows its
// cells as lines of text again. The other way round, a sound picture stands in
// for content that does not read.
TEST(EmbeddedObject, ADamagedReplacementFallsBackToTheCellsText) {
    if (!office_read::available()) GTEST_SKIP() << "LibreOffice is not installed";
    kavrin_test::TempDir dir;
    auto bytes = object_fixture::package(dir.path());
    ASSERT_TRUE(bytes) << bytes.error();
    auto package = package::Package::open(*bytes);
    ASSERT_TRUE(package);
    auto picture = package->read("ObjectReplacements/Object 1");
    ASSERT_TRUE(picture && *picture);
    auto content = package->read("Object 1/content.xml");
    ASSERT_TRUE(content && *content);
    const Bytes& good = **picture;
    ASSERT_TRUE(svm::read(good));

    for (std::size_t n = 0; n < good.size(); ++n) (void)svm::read(std::span(good).first(n));
    std::mt19937 random(1984);
    for (int round = 0; round < 20000; ++round) {
        Bytes bad = good;
        for (int i = 0; i <= round % 4; ++i) bad[random() % bad.size()] = static_cast<std::uint8_t>(random());
        (void)svm::read(bad);
    }

    odt_fixture::Spec spec;
    spec.body =
        R"(<text:p>Before</text:p><text:p><draw:frame draw:name="Object1" svg:width="6cm" svg:height="1.5cm">)"
        R"(<draw:object xlink:href="./Object 1" xlink:type="simple" xlink:show="embed" xlink:actuate="onLoad"/>)"
        R"(<draw:image xlink:href="./ObjectReplacements/Object 1" xlink:type="simple"/></draw:frame></text:p>)";
    spec.parts["Object 1/content.xml"] = std::string(content->value().begin(), content->value().end());
    for (const std::size_t keep : {good.size(), good.size() / 2}) {
        SCOPED_TRACE(keep);
        spec.parts["ObjectReplacements/Object 1"] = std::string(good.begin(), good.begin() + static_cast<long>(keep));
        auto doc = odt_fixture::read_spec(spec);
        check_shown(doc, keep == good.size());
    }
    // An object whose own content is gone (or is no XML: an old binary object)
    // shows its picture, and its words are the picture's texts, row by row.
    spec.parts.erase("Object 1/content.xml");
    spec.parts["ObjectReplacements/Object 1"] = std::string(good.begin(), good.end());
    check_shown(odt_fixture::read_spec(spec), true);
}


}  // namespace

namespace {

// A document of one paragraph holding an ODT object drawn as `drawing` says.
Document object_document(std::shared_ptr<const svm::Drawing> drawing) {
    Document doc;
    Paragraph p;
    kavrin_core::document::Run run;
    run.text = "\uFFFC";
    Native native;
    native.format = DocFormat::Odt;
    native.drawing = std::move(drawing);
    run.native = std::move(native);
    p.runs.push_back(std::move(run));
    doc.blocks.push_back(std::move(p));
    return doc;
}

// A chart's replacement: a blue triangle beside a red square. Both are filled
// on the page in their colours, the triangle only inside its sides.
TEST(EmbeddedObject, PolygonsAreFilledInTheirColour) {
    if (!kavrin_test::on_path("mutool")) GTEST_SKIP() << "mutool is not installed";
    auto drawing = std::make_shared<svm::Drawing>();
    drawing->width = 200.0f;
    drawing->height = 100.0f;
    drawing->fills.push_back({0.0f, 0.0f, 20.0f, 20.0f, Rgb{0xFF, 0x00, 0x00}});
    drawing->areas.push_back({{{40.0f, 100.0f}, {200.0f, 100.0f}, {200.0f, 0.0f}}, Rgb{0x33, 0x66, 0xCC}});
    const Document doc = object_document(drawing);

    kavrin_test::TempDir dir;
    const fs::path pdf = dir / "chart.pdf";
    auto done = export_pdf(doc, kavrin_test::pdf::engine(), FontCatalog::shared(), pdf);
    ASSERT_TRUE(done) << done.error().display();
    const fs::path ppm = dir / "chart.ppm";
    ASSERT_EQ(kavrin_test::run({"mutool", "draw", "-r", "72", "-o", ppm.string(), pdf.string(), "1"}), 0);
    const auto image = kavrin_test::pdf::read_ppm(ppm);
    ASSERT_GT(image.width, 0);

    // Pixels of a colour, and the rows and columns they span.
    struct Spot {
        int count = 0, x0 = INT32_MAX, y0 = INT32_MAX, x1 = -1, y1 = -1;
    };
    auto spot = [&](int r, int g, int b) {
        Spot s;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                const unsigned char* px = &image.pixels[std::size_t(y * image.width + x) * 3];
                if (std::abs(px[0] - r) > 8 || std::abs(px[1] - g) > 8 || std::abs(px[2] - b) > 8) continue;
                ++s.count;
                s.x0 = std::min(s.x0, x), s.y0 = std::min(s.y0, y), s.x1 = std::max(s.x1, x), s.y1 = std::max(s.y1, y);
            }
        return s;
    };
    const Spot square = spot(0xFF, 0x00, 0x00);
    EXPECT_NEAR(square.count, 400, 60);
    const Spot triangle = spot(0x33, 0x66, 0xCC);
    // Half of its 160 x 100 box, not the box.
    EXPECT_NEAR(triangle.count, 8000, 600);
    EXPECT_NEAR(triangle.x1 - triangle.x0, 160, 3);
    EXPECT_NEAR(triangle.y1 - triangle.y0, 100, 3);
    EXPECT_NEAR(triangle.x0 - square.x0, 40, 3);
}

// A shape of two rings turning the same way, as the pictures write a square with a
// square hole: the inner ring is left open, as LibreOffice leaves it.
TEST(EmbeddedObject, ARingInsideARingIsAHole) {
    if (!kavrin_test::on_path("mutool")) GTEST_SKIP() << "mutool is not installed";
    auto drawing = std::make_shared<svm::Drawing>();
    drawing->width = 200.0f;
    drawing->height = 100.0f;
    svm::Area ring{{{20, 0}, {120, 0}, {120, 100}, {20, 100}, {45, 25}, {95, 25}, {95, 75}, {45, 75}},
                   Rgb{0x33, 0x66, 0xCC},
                   {4}};
    drawing->areas.push_back(std::move(ring));
    const Document doc = object_document(drawing);

    kavrin_test::TempDir dir;
    const fs::path pdf = dir / "ring.pdf";
    auto done = export_pdf(doc, kavrin_test::pdf::engine(), FontCatalog::shared(), pdf);
    ASSERT_TRUE(done) << done.error().display();
    const fs::path ppm = dir / "ring.ppm";
    ASSERT_EQ(kavrin_test::run({"mutool", "draw", "-r", "72", "-o", ppm.string(), pdf.string(), "1"}), 0);
    const auto image = kavrin_test::pdf::read_ppm(ppm);
    ASSERT_GT(image.width, 0);
    auto blue = [&](int x, int y) {
        const unsigned char* px = &image.pixels[std::size_t(y * image.width + x) * 3];
        return std::abs(px[0] - 0x33) <= 8 && std::abs(px[1] - 0x66) <= 8 && std::abs(px[2] - 0xCC) <= 8;
    };
    int count = 0, x0 = INT32_MAX, y0 = INT32_MAX, x1 = -1, y1 = -1;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (blue(x, y)) ++count, x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    // The square less its hole: 100 x 100 - 50 x 50.
    EXPECT_NEAR(count, 7500, 400);
    EXPECT_NEAR(x1 - x0, 100, 3);
    EXPECT_NEAR(y1 - y0, 100, 3);
    ASSERT_GE(x0, 0);
    EXPECT_FALSE(blue(x0 + 50, y0 + 50));
    EXPECT_TRUE(blue(x0 + 10, y0 + 50));
}

// A replacement picture holding a pie, a chord and a square with a square hole,
// each in a colour of its own: LibreOffice draws the picture, and the export draws
// what the reader makes of it, over the same areas.
TEST(EmbeddedObject, CurvesAndRingsCoverWhatLibreOfficeCovers) {
    if (!office_read::available() || !kavrin_test::on_path("mutool")) GTEST_SKIP() << "LibreOffice or mutool is missing";
    using Bytes = std::vector<std::uint8_t>;
    auto put = [](Bytes& out, std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    auto record = [&](Bytes& out, const Bytes& body) {
        put(out, 1, 2);
        put(out, body.size(), 4);
        out.insert(out.end(), body.begin(), body.end());
    };
    auto action = [&](std::uint16_t type, std::vector<std::int64_t> words, int width = 4) {
        Bytes body, out;
        for (std::int64_t w : words) put(body, static_cast<std::uint64_t>(w), width);
        put(out, type, 2);
        record(out, body);
        return out;
    };
    auto colour = [&](std::uint16_t type, std::uint32_t rgb, bool set) {
        Bytes body, out;
        put(body, rgb, 4);
        body.push_back(set);
        put(out, type, 2);
        record(out, body);
        return out;
    };
    auto ring = [&](Bytes& body, std::vector<std::int32_t> xy) {
        put(body, xy.size() / 2, 2);
        for (std::int32_t v : xy) put(body, static_cast<std::uint32_t>(v), 4);
    };
    Bytes rings, donut;
    put(rings, 2, 2);
    ring(rings, {5400, 200, 7800, 200, 7800, 2600, 5400, 2600});
    ring(rings, {6000, 800, 7200, 800, 7200, 2000, 6000, 2000});
    put(donut, 111, 2);
    record(donut, rings);
    const std::vector<Bytes> actions{
        colour(132, 0, false),
        colour(133, 0x3366CC, true),
        action(107, {200, 200, 2600, 2600, 2600, 1400, 1400, 200}),  // pie, east to north
        colour(133, 0x33AA33, true),
        action(108, {2800, 200, 5200, 2600, 4000, 200, 2800, 1400}),  // chord, north to west
        colour(133, 0xCC3333, true),
        donut,
    };
    Bytes header, mapping, file{'V', 'C', 'L', 'M', 'T', 'F'};
    put(mapping, 0, 2);
    for (std::int32_t v : {0, 0, 1, 1, 1, 1}) put(mapping, static_cast<std::uint32_t>(v), 4);
    mapping.push_back(1);
    put(header, 0, 4);
    record(header, mapping);
    put(header, 8000, 4);
    put(header, 2800, 4);
    put(header, actions.size(), 4);
    record(file, header);
    for (const Bytes& a : actions) file.insert(file.end(), a.begin(), a.end());

    kavrin_test::TempDir dir;
    const fs::path picture = dir.write("shapes.svm", std::string(file.begin(), file.end()));
    auto theirs = kavrin_test::soffice_convert(picture, "pdf", dir / "theirs", dir / "profile");
    ASSERT_TRUE(theirs) << theirs.error();

    const auto read = svm::read(file);
    ASSERT_TRUE(read);
    const Document doc = object_document(std::make_shared<svm::Drawing>(*read));
    const fs::path ours = dir / "ours.pdf";
    auto done = export_pdf(doc, kavrin_test::pdf::engine(), FontCatalog::shared(), ours);
    ASSERT_TRUE(done) << done.error().display();

    struct Spot {
        int count = 0, x0 = INT32_MAX, y0 = INT32_MAX, x1 = -1, y1 = -1;
    };
    auto spots = [&](const fs::path& pdf, const char* name) {
        const fs::path ppm = dir / name;
        EXPECT_EQ(kavrin_test::run({"mutool", "draw", "-r", "144", "-o", ppm.string(), pdf.string(), "1"}), 0);
        const auto image = kavrin_test::pdf::read_ppm(ppm);
        std::array<Spot, 3> out;
        const std::array<std::array<int, 3>, 3> inks{{{0x33, 0x66, 0xCC}, {0x33, 0xAA, 0x33}, {0xCC, 0x33, 0x33}}};
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                const unsigned char* px = &image.pixels[std::size_t(y * image.width + x) * 3];
                for (std::size_t k = 0; k < inks.size(); ++k) {
                    if (std::abs(px[0] - inks[k][0]) > 8 || std::abs(px[1] - inks[k][1]) > 8 || std::abs(px[2] - inks[k][2]) > 8)
                        continue;
                    Spot& s = out[k];
                    ++s.count;
                    s.x0 = std::min(s.x0, x), s.y0 = std::min(s.y0, y), s.x1 = std::max(s.x1, x), s.y1 = std::max(s.y1, y);
                }
            }
        return out;
    };
    const auto want = spots(*theirs, "theirs.ppm");
    const auto got = spots(ours, "ours.ppm");
    const char* names[] = {"pie", "chord", "square with a hole"};
    for (std::size_t k = 0; k < want.size(); ++k) {
        SCOPED_TRACE(names[k]);
        ASSERT_GT(want[k].count, 500);
        EXPECT_NEAR(got[k].count, want[k].count, 0.05 * want[k].count);
        EXPECT_NEAR(got[k].x1 - got[k].x0, want[k].x1 - want[k].x0, 3);
        EXPECT_NEAR(got[k].y1 - got[k].y0, want[k].y1 - want[k].y0, 3);
    }
    // Where the shapes stand against each other: the chord's box against the pie's.
    EXPECT_NEAR(got[1].x0 - got[0].x0, want[1].x0 - want[0].x0, 3);
    EXPECT_NEAR(got[2].y0 - got[0].y0, want[2].y0 - want[0].y0, 3);
}

}  // namespace
