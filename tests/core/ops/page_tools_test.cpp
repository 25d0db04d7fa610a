/*
 * Runs merge, split, delete, reorder, rotate, watermark and compress on small PDFs made in a
 * temporary folder, then reads the results back from disk and compares page texts, outlines, form
 * fields, names and labels. The helper functions build the inputs; inspect, the qpdf library or
 * the qpdf command reads the outputs. Refusals are compared by error kind or displayed text, often
 * together with a check that no output or .part file was left. Further tests hold the checks on
 * written files to damaged copies of good ones. Page indexes given to the tools count from 0,
 * while messages, part names and outlines read back count from 1.
 */
#include <gtest/gtest.h>

#include <fcntl.h>

#include <functional>
#include <set>
#include <sstream>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDFPageLabelDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "core/ops/compress.h"
#include "core/ops/document.h"
#include "core/ops/page_range.h"
#include "core/ops/page_tools.h"
#include "core/ops/page_tree.h"
#include "core/ops/watermark.h"
#include "tests/core/ops/pdf_fixture.h"
#include "tests/support/as_nobody.h"
#include "tests/support/planted_link.h"
#include "tests/support/process.h"
#include "tests/support/soffice.h"
#include "tests/support/temp_dir.h"

namespace kavrin_core::ops {
namespace {

namespace fs = std::filesystem;
using kavrin_test::Fixture;
using kavrin_test::inspect;
using kavrin_test::labels;
using kavrin_test::ReadOutline;

fs::path make(const kavrin_test::TempDir& dir, const std::string& name, const Fixture& fixture) {
    fs::path path = dir / name;
    kavrin_test::write_fixture(path, fixture);
    return path;
}

// The progress reports of the latest recording() context. The tests share this vector, so
// recording() empties it before making a new sink; a second call within one test drops the reports
// of the first operation.
std::vector<job::Progress> recorded;
job::JobContext recording() {
    recorded.clear();
    return job::JobContext::make([](job::Progress p) { recorded.push_back(std::move(p)); });
}

TEST(PageTools, MergeKeepsInputOrderAndBothOutlines) {
    kavrin_test::TempDir dir;
    Fixture a{.pages = 3, .label = "A", .outline = {{"A one", 1, 0}, {"A three", 2, 2}}};
    // This input has a nested page tree with attributes inherited from above, unlike the first
    // one, so the flat result below shows that merge rebuilt the tree and did not just hang one
    // under the other.
    Fixture b{.pages = 2, .label = "B", .branch = 1, .inherit = true, .outline = {{"B two", 1, 1}}};
    std::vector<fs::path> inputs{make(dir, "a.pdf", a), make(dir, "b.pdf", b)};
    fs::path out = dir / "merged.pdf";
    ASSERT_TRUE(merge(inputs, out, recording()));

    auto got = inspect(out);
    EXPECT_TRUE(got.valid) << got.check_output;
    EXPECT_TRUE(got.flat);
    EXPECT_EQ(got.texts, (std::vector<std::string>{"A1", "A2", "A3", "B1", "B2"}));
    // Fixture outlines count pages from 0 and the outline read back counts from 1. The second
    // input's pages follow the first one's three, so "B two" at index 1 lands on page 3 + 1 + 1 =
    // 5.
    EXPECT_EQ(got.outline, (std::vector<ReadOutline>{{1, "A one", 1}, {2, "A three", 3}, {1, "B two", 5}}));
    // There is one report for each input, carrying the input's path and the number reached so far:
    // 1 of 2, then 2 of 2.
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[0], (job::Progress{inputs[0].string(), 1, 2, false}));
    EXPECT_EQ(recorded[1], (job::Progress{inputs[1].string(), 2, 2, false}));
}

// The two inputs are one file, so every object number of the second copy is already taken by the
// first. Copied without new numbers, the second pair of pages would clash with the first instead
// of standing beside it.
TEST(PageTools, MergeOfTheSameFileTwiceRenumbersTheSecondCopy) {
    kavrin_test::TempDir dir;
    fs::path a = make(dir, "a.pdf", {.pages = 2, .label = "A"});
    std::vector<fs::path> inputs{a, a};
    ASSERT_TRUE(merge(inputs, dir / "out.pdf", job::JobContext::silent()));
    auto got = inspect(dir / "out.pdf");
    EXPECT_TRUE(got.valid) << got.check_output;
    EXPECT_EQ(got.texts, (std::vector<std::string>{"A1", "A2", "A1", "A2"}));
}

// One page with one check box named "agree", ticked or not, with both looks.
fs::path check_box_form(const kavrin_test::TempDir& dir, const std::string& name, bool ticked) {
    QPDF pdf;
    pdf.emptyPDF();
    // Makes a form XObject, the kind of stream an appearance entry must refer to. The stream is
    // created in pdf and belongs to that document, so the lambda captures it.
    auto look = [&](const std::string& drawing) {
        QPDFObjectHandle stream = pdf.newStream(drawing);
        stream.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
        stream.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
        stream.getDict().replaceKey("/BBox", QPDFObjectHandle::parse("[0 0 20 20]"));
        return stream;
    };
    // /V holds the field's value and /AS picks the look that is drawn from /N. Both get the same
    // name, so the stored value and the visible box agree; the merge test reads each of them
    // separately.
    const std::string state = ticked ? "/Yes" : "/Off";
    // The field and its widget annotation share one dictionary. That is why the same object is
    // listed in the page's /Annots and in the form's /Fields further down, and why it has to be
    // indirect.
    QPDFObjectHandle field = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Annot /Subtype /Widget /FT /Btn /T (agree) /Rect [50 50 70 70] /F 4 /V " + state + " /AS " + state +
        " >>"));
    QPDFObjectHandle normal = QPDFObjectHandle::newDictionary();
    // The keys under /N are the state names that /AS may hold. "/Yes" fills the box with blue and
    // "/Off" draws nothing, so a wrong /AS would show the wrong picture even with the right /V.
    normal.replaceKey("/Yes", look("0 0 1 rg 0 0 20 20 re f"));
    normal.replaceKey("/Off", look(""));
    QPDFObjectHandle appearance = QPDFObjectHandle::newDictionary();
    appearance.replaceKey("/N", normal);
    field.replaceKey("/AP", appearance);
    // The page is made indirect before the links are set, because page and field point at each
    // other: /Annots leads to the field and /P leads back. Direct objects cannot form such a ring.
    QPDFObjectHandle page = pdf.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 200 200] /Resources << >> >>"));
    page.replaceKey("/Annots", QPDFObjectHandle::newArray({field}));
    field.replaceKey("/P", page);
    pdf.addPage(page, false);
    QPDFObjectHandle form = QPDFObjectHandle::newDictionary();
    form.replaceKey("/Fields", QPDFObjectHandle::newArray({field}));
    pdf.getRoot().replaceKey("/AcroForm", pdf.makeIndirectObject(form));
    const fs::path path = dir / name;
    QPDFWriter writer(pdf, path.c_str());
    writer.write();
    return path;
}

TEST(PageTools, MergeKeepsTheFormFieldsOfEveryInput) {
    kavrin_test::TempDir dir;
    const fs::path blank = check_box_form(dir, "blank.pdf", false);
    const fs::path ticked = check_box_form(dir, "ticked.pdf", true);
    // The ticked file goes in twice, so all three inputs have a field with the full name "agree"
    // and the last two are identical. Fields with one full name count as a single field in a PDF
    // form, which is what the count of distinct names at the end rules out.
    const std::vector<fs::path> inputs{blank, ticked, ticked};
    const fs::path out = dir / "merged.pdf";
    ASSERT_TRUE(merge(inputs, out, job::JobContext::silent()));
    EXPECT_TRUE(inspect(out).valid) << inspect(out).check_output;

    std::string json;
    // The fields are read by the qpdf command and not by the code under test, so a mistake shared
    // by writing and reading in one program cannot hide here.
    ASSERT_EQ(kavrin_test::run({"qpdf", "--json=2", "--json-key=acroform", out.string()}, &json), 0);
    const nlohmann::json fields = nlohmann::json::parse(json)["acroform"]["fields"];
    ASSERT_EQ(fields.size(), 3u) << json;
    std::set<std::string> names;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        SCOPED_TRACE(i);
        // Inputs are blank, ticked, ticked, with one page each. Field 0 must therefore be on page
        // 1 and off, and fields 1 and 2 on pages 2 and 3 and on.
        const std::string want = i == 0 ? "/Off" : "/Yes";
        EXPECT_EQ(fields[i]["pageposfrom1"].get<std::size_t>(), i + 1);
        EXPECT_EQ(fields[i]["value"].get<std::string>(), want);
        EXPECT_EQ(fields[i]["annotation"]["appearancestate"].get<std::string>(), want);
        names.insert(fields[i]["fullname"].get<std::string>());
    }
    // Each box is a field of its own: ticking one does not tick the others.
    EXPECT_EQ(names.size(), 3u);
}

// One page with one text field whose look is drawn in the form's font /F1: here
// Helvetica or Courier, the same name for a different font in each file.
fs::path text_field_form(const kavrin_test::TempDir& dir, const std::string& name, const std::string& base_font) {
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle font = pdf.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /" + base_font + " >>"));
    QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
    fonts.replaceKey("/F1", font);
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/Font", fonts);
    QPDFObjectHandle look = pdf.newStream("/Tx BMC BT /F1 10 Tf 2 5 Td (" + base_font + ") Tj ET EMC");
    look.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    look.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    look.getDict().replaceKey("/BBox", QPDFObjectHandle::parse("[0 0 100 20]"));
    // The look carries its own /Font entry, the same dictionary that serves as the form's /DR
    // below. Both test files call their font /F1, so a merge that renames one of them in the
    // drawing has to rename it in these resources too, or the drawing selects a font that its look
    // does not hold.
    look.getDict().replaceKey("/Resources", resources);
    QPDFObjectHandle field = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [50 50 150 70] /F 4 /DA (/F1 10 Tf 0 g) /V (" +
        base_font + ") >>"));
    QPDFObjectHandle appearance = QPDFObjectHandle::newDictionary();
    appearance.replaceKey("/N", look);
    field.replaceKey("/AP", appearance);
    QPDFObjectHandle page = pdf.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 200 200] /Resources << >> >>"));
    page.replaceKey("/Annots", QPDFObjectHandle::newArray({field}));
    field.replaceKey("/P", page);
    pdf.addPage(page, false);
    QPDFObjectHandle form = QPDFObjectHandle::newDictionary();
    form.replaceKey("/Fields", QPDFObjectHandle::newArray({field}));
    // /DR and /DA are what a viewer uses when it redraws the field after an edit. Two forms whose
    // /DR entries both define /F1 differently are the clash that the merge of these files has to
    // settle.
    form.replaceKey("/DR", resources);
    form.replaceKey("/DA", QPDFObjectHandle::newString("/F1 10 Tf 0 g"));
    pdf.getRoot().replaceKey("/AcroForm", pdf.makeIndirectObject(form));
    const fs::path path = dir / name;
    QPDFWriter writer(pdf, path.c_str());
    writer.write();
    return path;
}

// The font names a content stream selects with Tf ("/Name size Tf").
std::vector<std::string> fonts_selected(QPDFObjectHandle stream) {
    std::vector<std::string> names;
    const std::shared_ptr<Buffer> data = stream.getStreamData(qpdf_dl_all);
    // The stream is decoded first, whatever filters the writer applied, and the string is built
    // with an explicit size because the buffer is plain bytes without an ending zero.
    std::istringstream words(std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()));
    std::string before_size, size, word;
    // Two words are remembered behind the current one. For "/F1 10 Tf", reading "10" moves "/F1"
    // into before_size, so it is at hand when "Tf" arrives. Words are split at white space only,
    // which fits the streams written by text_field_form.
    while (words >> word) {
        if (word == "Tf") names.push_back(before_size);
        before_size = std::exchange(size, word);
    }
    return names;
}

TEST(PageTools, MergedFieldsDrawWithAFontTheirLookHolds) {
    kavrin_test::TempDir dir;
    const std::vector<fs::path> inputs{text_field_form(dir, "a.pdf", "Helvetica"),
                                       text_field_form(dir, "b.pdf", "Courier")};
    const fs::path out = dir / "merged.pdf";
    ASSERT_TRUE(merge(inputs, out, job::JobContext::silent()));
    QPDF pdf;
    pdf.processFile(out.c_str());
    std::vector<std::string> drawn_in;
    for (QPDFObjectHandle page : pdf.getAllPages()) {
        for (QPDFObjectHandle annot : page.getKey("/Annots").getArrayAsVector()) {
            QPDFObjectHandle look = annot.getKey("/AP").getKey("/N");
            ASSERT_TRUE(look.isStream());
            QPDFObjectHandle fonts = look.getDict().getKey("/Resources").getKey("/Font");
            // Each selected name is resolved through the look's own resources, as a viewer does
            // it, and followed to /BaseFont. The name itself may change in a merge, so the test
            // compares the real fonts and leaves the names free.
            for (const std::string& used : fonts_selected(look)) {
                SCOPED_TRACE(used);
                ASSERT_TRUE(fonts.hasKey(used)) << fonts.unparseResolved();
                drawn_in.push_back(fonts.getKey(used).getKey("/BaseFont").getName());
            }
        }
    }
    // Each field still draws in its own file's font.
    EXPECT_EQ(drawn_in, (std::vector<std::string>{"/Helvetica", "/Courier"}));
}

TEST(PageTools, EachSplitPartKeepsOnlyTheFormFieldsOfItsPages) {
    kavrin_test::TempDir dir;
    const std::vector<fs::path> inputs{check_box_form(dir, "blank.pdf", false), check_box_form(dir, "ticked.pdf", true)};
    const fs::path both = dir / "both.pdf";
    // Merging first gives one document whose single form has a field on each of two pages. A split
    // that carried the form over whole would leave two fields in each part, one of them on a page
    // the part does not have.
    ASSERT_TRUE(merge(inputs, both, job::JobContext::silent()));
    const std::vector<PageRange> ranges{{0, 0}, {1, 1}};
    auto parts = split(both, ranges, dir / "parts", job::JobContext::silent());
    ASSERT_TRUE(parts) << parts.error().display();
    for (std::size_t i = 0; i < parts->size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(inspect((*parts)[i]).valid) << inspect((*parts)[i]).check_output;
        std::string json;
        ASSERT_EQ(kavrin_test::run({"qpdf", "--json=2", "--json-key=acroform", (*parts)[i].string()}, &json), 0);
        const nlohmann::json fields = nlohmann::json::parse(json)["acroform"]["fields"];
        ASSERT_EQ(fields.size(), 1u) << json;
        // Each part has one page, so its field is on page 1 of the part, also for the second
        // range, which was page 2 of the merged file.
        EXPECT_EQ(fields[0]["pageposfrom1"].get<int>(), 1);
        EXPECT_EQ(fields[0]["value"].get<std::string>(), i == 0 ? "/Off" : "/Yes");
    }
}

TEST(PageTools, CancelledMergeWritesNothing) {
    kavrin_test::TempDir dir;
    fs::path a = make(dir, "a.pdf", {.pages = 1});
    std::vector<fs::path> inputs{a, a, a};
    // The context is made with an idle sink and gets its real one on the next line, since that
    // sink captures ctx by reference and needs it to exist. The first progress report cancels the
    // merge while inputs are still waiting, so it has to stop on its way and not at the start.
    job::JobContext ctx = job::JobContext::make([&](job::Progress) {});
    ctx.sink = std::make_shared<const std::function<void(job::Progress)>>([&](job::Progress) { ctx.cancel.cancel(); });
    auto got = merge(inputs, dir / "out.pdf", ctx);
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().is<error::Cancelled>());
    EXPECT_FALSE(fs::exists(dir / "out.pdf"));
    EXPECT_FALSE(fs::exists(dir / "out.pdf.part"));
    // The context is still cancelled from the merge above, yet the message is about the empty
    // list: the check for inputs comes before the one for cancellation.
    EXPECT_EQ(merge({}, dir / "out.pdf", ctx).error().display(), "pdf error: no input files to merge");
}

TEST(PageTools, SplitWritesOneFilePerRangeWithItsOutline) {
    kavrin_test::TempDir dir;
    Fixture f{.pages = 10, .label = "R", .branch = 3,
              .outline = {{"Intro", 1, 0}, {"Inside", 2, 1}, {"Five", 1, 4}, {"Nine", 1, 8}}};
    fs::path input = make(dir, "report.pdf", f);
    auto ranges = PageRange::parse_list("1-3, 5", 10);
    ASSERT_TRUE(ranges);
    // Neither "parts" nor "deep" exists yet, so split has to create the whole chain of folders.
    auto got = split(input, *ranges, dir / "parts" / "deep", recording());
    ASSERT_TRUE(got) << got.error().display();
    ASSERT_EQ(got->size(), 2u);
    // A part is named after the input's stem and its range counted from 1. The range {0,2} gives
    // "report-1-3.pdf", and a range of one page gives a single number, "report-5.pdf".
    EXPECT_EQ((*got)[0], dir / "parts" / "deep" / "report-1-3.pdf");
    EXPECT_EQ((*got)[1], dir / "parts" / "deep" / "report-5.pdf");

    auto first = inspect((*got)[0]);
    EXPECT_TRUE(first.valid) << first.check_output;
    EXPECT_TRUE(first.flat);
    EXPECT_EQ(first.texts, labels("R", 1, 3));
    // Only items whose page is in the part remain, and their pages are counted from the part's
    // start. "Intro" and "Inside" keep their levels, "Five" moves from page 5 to page 1 of its own
    // part, and "Nine" on page 9 appears in neither.
    EXPECT_EQ(first.outline, (std::vector<ReadOutline>{{1, "Intro", 1}, {2, "Inside", 2}}));
    auto second = inspect((*got)[1]);
    EXPECT_EQ(second.texts, std::vector<std::string>{"R5"});
    EXPECT_EQ(second.outline, (std::vector<ReadOutline>{{1, "Five", 1}}));
    EXPECT_EQ(recorded.back(), (job::Progress{(*got)[1].string(), 2, 2, false}));
}

// Four pages; an outline A (page 1) { A1 (page 2), A2 (page 3, through a chain of
// names) }, B (page 1 again, so outline order is not page order); named
// destinations, page labels i, ii, 5, 6 and a language.
std::string catalog_pdf() {
    // An object's number is its place in this list, counted from 1: catalog 1, page tree 2, pages
    // 3 to 6, outline root 7, font 8, items A, A1, A2 and B 9 to 12, page contents 13 to 16. The
    // references are written into the texts by hand, so inserting an entry shifts every later
    // number and breaks them.
    std::vector<std::string> bodies{
        "<< /Type /Catalog /Pages 2 0 R /Outlines 7 0 R /Lang (uz-Latn) "
        "/Names << /Dests << /Names [(c1) (d) (c2) (c1) (d) [5 0 R /Fit] (p1) [3 0 R /Fit] (p3) [5 0 R /XYZ 0 0 0]] >> >> "
        "/PageLabels << /Nums [0 << /S /r >> 2 << /S /D /St 5 >>] >> >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /Count 4 /MediaBox [0 0 200 200] >>"};
    for (int k = 1; k <= 4; ++k)
        bodies.push_back(fmt::format("<< /Type /Page /Parent 2 0 R /Contents {} 0 R /Resources << /Font << /F1 8 0 R >> >> >>",
                                     12 + k));
    bodies.push_back("<< /Type /Outlines /First 9 0 R /Last 12 0 R /Count 4 >>");
    bodies.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    bodies.push_back("<< /Title (A) /Parent 7 0 R /Next 12 0 R /First 10 0 R /Last 11 0 R /Count 2 /Dest (p1) >>");
    bodies.push_back("<< /Title (A1) /Parent 9 0 R /Next 11 0 R /Dest [4 0 R /Fit] >>");
    // The name is resolved in steps: c2 leads to c1, c1 to d, and d to object 5, which is page 3.
    // Code that follows only one name would find no page for this item.
    bodies.push_back("<< /Title (A2) /Parent 9 0 R /Prev 10 0 R /Dest (c2) >>");
    bodies.push_back("<< /Title (B) /Parent 7 0 R /Prev 9 0 R /A << /S /GoTo /D [3 0 R /Fit] >> >>");
    for (int k = 1; k <= 4; ++k) {
        // /Length has to match the stream's bytes exactly, so it is taken from the finished text
        // and not written by hand.
        const std::string text = fmt::format("BT /F1 20 Tf 20 100 Td (C{}) Tj ET", k);
        bodies.push_back(fmt::format("<< /Length {} >>\nstream\n{}\nendstream", text.size(), text));
    }
    return kavrin_test::handwritten_pdf(bodies);
}

// Every item's /Parent, /Prev, /Next, /First, /Last and /Count agree with the tree
// that /First and /Next describe (every item open, so /Count counts all below).
int check_outline_links(QPDFObjectHandle node) {
    int below = 0;
    QPDFObjectHandle previous = QPDFObjectHandle::newNull();
    // The walk follows /Next until it is no dictionary, which covers a missing /First as well: a
    // node without kids gives 0. The expectations do not stop the walk, so one run reports every
    // wrong link.
    for (QPDFObjectHandle kid = node.getKey("/First"); kid.isDictionary(); kid = kid.getKey("/Next")) {
        SCOPED_TRACE(kid.getKey("/Title").getUTF8Value());
        EXPECT_EQ(kid.getKey("/Parent").getObjGen(), node.getObjGen());
        // A missing /Prev and the lack of an earlier kid both become the empty object number. The
        // first kid thus passes only without a /Prev, and a later one only if it names the kid
        // just visited.
        EXPECT_EQ(kid.getKey("/Prev").isNull() ? QPDFObjGen() : kid.getKey("/Prev").getObjGen(),
                  previous.isNull() ? QPDFObjGen() : previous.getObjGen());
        // Each kid counts itself and all below it. In the catalog_pdf outline, A gives 1 + 2 = 3
        // and B gives 1, so the root's /Count must be 4.
        below += 1 + check_outline_links(kid);
        previous = kid;
    }
    // Leaves are left out because they have nothing to count. For other nodes, previous is now the
    // last kid reached through /Next, which /Last has to name.
    if (below > 0) {
        EXPECT_EQ(node.getKey("/Last").getObjGen(), previous.getObjGen());
        EXPECT_EQ(node.getKey("/Count").getIntValue(), below);
    }
    return below;
}

TEST(PageTools, SplitPartsKeepTheirOutlineNamesLabelsAndLanguage) {
    kavrin_test::TempDir dir;
    const fs::path input = dir.write("book.pdf", catalog_pdf());
    const std::vector<PageRange> ranges{{0, 1}, {2, 3}, {0, 3}};
    auto parts = split(input, ranges, dir / "parts", job::JobContext::silent());
    ASSERT_TRUE(parts) << parts.error().display();
    struct Want {
        std::vector<std::string> texts;
        std::vector<ReadOutline> outline;
        std::vector<std::string> names;
        std::string first_label;  // the label dictionary of the part's first page
    };
    // What a part keeps depends on where things lead. In pages 3-4 the item A is gone with page 1,
    // so its kid A2 rises to level 1; c2, c1 and d stay because their chain ends on page 3, and p1
    // goes. The labels start at 5 there, since the source begins its second label range at page
    // index 2 with /St 5.
    const Want wants[] = {
        {{"C1", "C2"}, {{1, "A", 1}, {2, "A1", 2}, {1, "B", 1}}, {"p1"}, "<< /S /r /St 1 >>"},
        {{"C3", "C4"}, {{1, "A2", 1}}, {"c1", "c2", "d", "p3"}, "<< /S /D /St 5 >>"},
        {{"C1", "C2", "C3", "C4"}, {{1, "A", 1}, {2, "A1", 2}, {2, "A2", 3}, {1, "B", 1}}, {"c1", "c2", "d", "p1", "p3"},
         "<< /S /r /St 1 >>"},
    };
    for (std::size_t i = 0; i < parts->size(); ++i) {
        SCOPED_TRACE((*parts)[i].filename().string());
        const auto seen = inspect((*parts)[i]);
        EXPECT_TRUE(seen.valid) << seen.check_output;
        EXPECT_EQ(seen.texts, wants[i].texts);
        EXPECT_EQ(seen.outline, wants[i].outline);

        QPDF pdf;
        pdf.processFile((*parts)[i].c_str());
        QPDFObjectHandle catalog = pdf.getRoot();
        check_outline_links(catalog.getKey("/Outlines"));
        EXPECT_EQ(catalog.getKey("/Lang").getUTF8Value(), "uz-Latn");
        std::vector<std::string> names;
        for (const auto& [name, dest] : QPDFNameTreeObjectHelper(catalog.getKey("/Names").getKey("/Dests"), pdf))
            names.push_back(name);
        EXPECT_EQ(names, wants[i].names);
        // Another page's destination would have brought that page along.
        std::size_t page_objects = 0;
        // All objects in the file are counted, not just those in the page tree, because a page
        // pulled in through a leftover reference would be missing from the tree and from the
        // texts.
        for (QPDFObjectHandle object : pdf.getAllObjects())
            if (object.isDictionary() && object.getKey("/Type").isNameAndEquals("/Page")) ++page_objects;
        EXPECT_EQ(page_objects, wants[i].texts.size());
        QPDFPageLabelDocumentHelper labels(pdf);
        EXPECT_EQ(labels.getLabelForPage(0).unparse(), wants[i].first_label);
    }
}

// The outline is read from the file's bytes where its items are stored plainly; it
// must read exactly as qpdf reads it, and the same when every item sits in an
// object stream (where qpdf reads them all).
TEST(PageTools, AnOutlineReadFromTheBytesEqualsTheOneQpdfReads) {
    kavrin_test::TempDir dir;
    const fs::path plain = dir.write("plain.pdf", kavrin_test::tricky_outline_pdf());
    const fs::path packed = dir / "packed.pdf";
    // Exit 3: written, with a warning about the key given twice.
    ASSERT_EQ(kavrin_test::run({"qpdf", "--object-streams=generate", plain.string(), packed.string()}), 3);
    // The title object stored under another item's number: qpdf rebuilds its table
    // of places halfway through the walk, and the outline ends at that item.
    std::string misplaced_bytes = kavrin_test::tricky_outline_pdf();
    // The replacement is padded with a space to the same 8 characters, so every other object stays
    // at the offset the table gives for it. Only the object's own number is wrong.
    misplaced_bytes.replace(misplaced_bytes.rfind("15 0 obj"), 8, "9 0 obj ");
    const fs::path misplaced = dir.write("misplaced.pdf", misplaced_bytes);
    for (const auto& [file, items] : {std::pair{plain, 8u}, std::pair{packed, 8u}, std::pair{misplaced, 3u}}) {
        SCOPED_TRACE(file.filename().string());
        auto document = load(file);
        ASSERT_TRUE(document);
        const std::vector<ObjectId> list = page_list(*document);
        const std::set<ObjectId> pages(list.begin(), list.end());
        // Both readings use the same document and the same set of pages, so they can differ only
        // in how the items are read. The library's reading is the reference, and its size is
        // checked against the expected count first.
        const auto scanned = collect_outline(*document, pages, OutlineRead::Scan);
        const auto read = collect_outline(*document, pages, OutlineRead::Library);
        ASSERT_EQ(read.size(), items);
        ASSERT_EQ(scanned.size(), read.size());
        for (std::size_t i = 0; i < read.size(); ++i) {
            SCOPED_TRACE(read[i].title);
            EXPECT_EQ(scanned[i].title, read[i].title);
            EXPECT_EQ(scanned[i].level, read[i].level);
            EXPECT_EQ(scanned[i].page, read[i].page);
        }
        // Fixed titles are compared as well, since two readings could be wrong in the same way.
        // Indexes 1 and 2 exist in all three files: even the misplaced one gives 3 items.
        EXPECT_EQ(read[1].title, "Kidp");
        EXPECT_EQ(read[2].title, "Йол");
    }
}

// Long outlines are written after the document as an update section of their own;
// every reader must see the same outline as a short one qpdf writes.
TEST(PageTools, MergeOfLongOutlinesKeepsEveryItemInPlace) {
    kavrin_test::TempDir dir;
    std::vector<kavrin_test::OutlineItem> items;
    std::vector<ReadOutline> want;
    // Builds 150 items for each of two inputs together with the merged outline they should give.
    // The level follows i % 4 as 1, 2, 3, 2, so the tree keeps going down and coming back up.
    for (int input = 0; input < 2; ++input)
        for (int i = 0; i < 150; ++i) {
            // Levels 1, 2, 3, 2, 1, ...: kids, grandchildren and a return to the top.
            const int level = 1 + (i % 4 == 3 ? 1 : i % 4);
            // Some titles plain ASCII with the characters a literal string escapes.
            std::string title = i % 10 == 0 ? fmt::format("Part ({}) \\ {})", i, input)
                                             : fmt::format("Qism {} «{}»", i, input == 0 ? "birinchi" : "второй");
            items.push_back({std::move(title), level, i % 3});
            // The page in the merged file is the input's offset of 3 pages, plus the index, plus
            // 1: for input 1 and i = 4 that is 3 + 1 + 1 = 5. The title is read from items.back()
            // because title itself was moved from on the line above.
            want.push_back({level, items.back().title, input * 3 + i % 3 + 1});
        }
    const std::vector<kavrin_test::OutlineItem> first(items.begin(), items.begin() + 150), second(items.begin() + 150, items.end());
    const std::vector<fs::path> plain{make(dir, "a.pdf", {.pages = 3, .label = "A", .outline = first}),
                                      make(dir, "b.pdf", {.pages = 3, .label = "B", .branch = 2, .outline = second})};
    // The same inputs with their objects, outline items among them, in compressed object streams.
    std::vector<fs::path> packed;
    // Here exit code 0 is expected, not 3 as for the tricky outline: these fixtures give qpdf
    // nothing to warn about.
    for (const fs::path& input : plain) {
        packed.push_back(dir / ("packed-" + input.filename().string()));
        ASSERT_EQ(kavrin_test::run({"qpdf", "--object-streams=generate", input.string(), packed.back().string()}), 0);
    }
    for (const auto& inputs : {plain, packed}) {
        SCOPED_TRACE(inputs.front().filename().string());
        const fs::path out = dir / "merged.pdf";
        ASSERT_TRUE(merge(inputs, out, job::JobContext::silent()));
        const auto seen = inspect(out);
        EXPECT_TRUE(seen.valid) << seen.check_output;
        EXPECT_EQ(seen.texts, (std::vector<std::string>{"A1", "A2", "A3", "B1", "B2", "B3"}));
        EXPECT_EQ(seen.outline, want);
        QPDF pdf;
        pdf.processFile(out.c_str());
        // The walk checks the links in both directions and returns the number of items, which has
        // to be the full 2 * 150.
        EXPECT_EQ(check_outline_links(pdf.getRoot().getKey("/Outlines")), 300);
        // The outline did take the update-section path this test is about.
        const std::string bytes = kavrin_test::read_file(out);
        std::size_t sections = 0;
        // Each section of a PDF ends with a startxref of its own. One written in a single go has
        // one, and one with an update appended has two, so the count tells which way the merge
        // took. The search goes on from at + 1 to get past the match just found.
        for (std::size_t at = bytes.find("startxref"); at != std::string::npos; at = bytes.find("startxref", at + 1))
            ++sections;
        EXPECT_EQ(sections, 2u);
        // And the packed items were read from their streams, as qpdf reads them.
        Document document = load(inputs.front()).value();
        const std::vector<ObjectId> list = page_list(document);
        const std::set<ObjectId> pages(list.begin(), list.end());
        const auto scanned = collect_outline(document, pages, OutlineRead::Scan);
        const auto read = collect_outline(document, pages, OutlineRead::Library);
        ASSERT_EQ(scanned.size(), read.size());
        for (std::size_t i = 0; i < read.size(); ++i)
            EXPECT_TRUE(scanned[i].title == read[i].title && scanned[i].level == read[i].level &&
                        scanned[i].page == read[i].page) << i;
    }
}

// A document information dictionary written inside the trailer cannot be carried by
// reference into an update section's trailer: such a merge takes qpdf's own writer and
// keeps both the information and every outline item.
TEST(PageTools, ALongOutlineMergedIntoADocumentWithItsInformationInTheTrailerKeepsBoth) {
    kavrin_test::TempDir dir;
    std::vector<kavrin_test::OutlineItem> items;
    for (int i = 0; i < 300; ++i) items.push_back({fmt::format("Bob {}", i), 1, i % 2});
    const fs::path plain = make(dir, "plain.pdf", {.pages = 2, .label = "A", .outline = items});
    const fs::path first = dir / "direct-info.pdf";
    {
        // The inner block ends the writer and the document that reads plain.pdf before the new
        // file is read back below.
        QPDF pdf;
        pdf.processFile(plain.c_str());
        QPDFObjectHandle info = QPDFObjectHandle::newDictionary();
        info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString("Yillik hisobot"));
        // The dictionary is put into the trailer without being made indirect, which is what makes
        // it a direct /Info. An indirect one could be carried over by its reference and would not
        // reach the case under test.
        pdf.getTrailer().replaceKey("/Info", info);
        QPDFWriter writer(pdf, first.c_str());
        // Without object streams the trailer is written as readable text, so the search for "/Info
        // <<" below can find it.
        writer.setObjectStreamMode(qpdf_o_disable);
        writer.write();
    }
    // Guards the premise: had the writer stored /Info as a reference, the merge would pass without
    // touching the case this test is for.
    ASSERT_NE(kavrin_test::read_file(first).find("/Info <<"), std::string::npos) << "the fixture's /Info is not direct";
    const fs::path out = dir / "merged.pdf";
    const std::vector<fs::path> inputs{first, make(dir, "b.pdf", {.pages = 1, .label = "B"})};
    ASSERT_TRUE(merge(inputs, out, job::JobContext::silent()));
    const auto seen = inspect(out);
    EXPECT_TRUE(seen.valid) << seen.check_output;
    EXPECT_EQ(seen.texts, (std::vector<std::string>{"A1", "A2", "B1"}));
    EXPECT_EQ(seen.outline.size(), 300u);
    QPDF pdf;
    pdf.processFile(out.c_str());
    // The 300 items are all at level 1, so they hang directly under the root and the count is the
    // length of one chain of /Next links.
    EXPECT_EQ(check_outline_links(pdf.getRoot().getKey("/Outlines")), 300);
    QPDFObjectHandle info = pdf.getTrailer().getKey("/Info");
    ASSERT_TRUE(info.isDictionary()) << "the document information was lost";
    EXPECT_EQ(info.getKey("/Title").getUTF8Value(), "Yillik hisobot");
}

TEST(PageTools, SplitChecksEveryRangeBeforeWriting) {
    kavrin_test::TempDir dir;
    fs::path input = make(dir, "report.pdf", {.pages = 5});
    // The first range is good and the second runs to index 5 of a file with 5 pages, reported as
    // page 6. If split wrote each part as soon as it had checked it, the folder with the first
    // part would already exist.
    std::vector<PageRange> ranges{{0, 1}, {3, 5}};
    auto got = split(input, ranges, dir / "parts", job::JobContext::silent());
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().display(), "pdf error: page 6 is outside 1-5");
    EXPECT_FALSE(fs::exists(dir / "parts"));
    // Both ends are within the file but in the wrong order. The message counts from 1, so {3,1}
    // appears as 4-2.
    std::vector<PageRange> backwards{{3, 1}};
    EXPECT_EQ(split(input, backwards, dir / "parts", job::JobContext::silent()).error().display(),
              "pdf error: invalid page range 4-2");
}

TEST(PageTools, DeleteKeepsTheOtherPagesAndLiftsOrphanedOutlineItems) {
    kavrin_test::TempDir dir;
    Fixture f{.pages = 5, .label = "D", .outline = {{"A", 1, 0}, {"B", 2, 1}, {"C", 3, 2}}};
    fs::path input = make(dir, "in.pdf", f);
    // Index 1 is given twice and must remove one page only; if it were applied one after another,
    // the second 1 would take D3 as well.
    std::vector<std::size_t> gone{1, 1, 3};
    ASSERT_TRUE(delete_pages(input, gone, dir / "out.pdf"));
    auto got = inspect(dir / "out.pdf");
    EXPECT_TRUE(got.valid) << got.check_output;
    EXPECT_EQ(got.texts, (std::vector<std::string>{"D1", "D3", "D5"}));
    // B goes with its page, and C, which was at level 3 below it, moves up to level 2 and becomes
    // a kid of A. C's page was the third and is now the second, as D2 is gone.
    EXPECT_EQ(got.outline, (std::vector<ReadOutline>{{1, "A", 1}, {2, "C", 2}}));

    std::vector<std::size_t> all{0, 1, 2, 3, 4};
    EXPECT_EQ(delete_pages(input, all, dir / "x.pdf").error().display(),
              "pdf error: cannot delete every page of a document");
    std::vector<std::size_t> beyond{7};
    EXPECT_EQ(delete_pages(input, beyond, dir / "x.pdf").error().display(), "pdf error: page 8 is outside 1-5");
    EXPECT_FALSE(fs::exists(dir / "x.pdf"));
}

TEST(PageTools, ReorderFlattensInheritedAttributesOfNestedTrees) {
    kavrin_test::TempDir dir;
    Fixture f{.pages = 3, .label = "O", .branch = 2, .inherit = true, .root_rotate = 90, .outline = {{"Last", 1, 2}}};
    fs::path input = make(dir, "in.pdf", f);
    // The list gives, for each new place, the old index of the page to put there. This order is
    // not its own inverse: read the other way round, as the new place of each old page, it would
    // give O2, O3, O1.
    std::vector<std::size_t> order{2, 0, 1};
    ASSERT_TRUE(reorder(input, order, dir / "out.pdf"));
    auto got = inspect(dir / "out.pdf");
    EXPECT_TRUE(got.valid) << got.check_output;
    EXPECT_TRUE(got.flat);
    EXPECT_EQ(got.texts, (std::vector<std::string>{"O3", "O1", "O2"}));
    // The angle was set on the root of the old tree alone. The rebuilt tree is flat, so the 90
    // degrees have to be found on every page or the turn would be lost.
    EXPECT_EQ(got.rotate, (std::vector<long long>{90, 90, 90}));
    EXPECT_EQ(got.outline, (std::vector<ReadOutline>{{1, "Last", 1}}));

    // One list has the right length but repeats a page, the other leaves a page out. Either check
    // alone, for length or for repeats, would let one of them through.
    for (std::vector<std::size_t> bad : {std::vector<std::size_t>{0, 0, 1}, std::vector<std::size_t>{0, 1}})
        EXPECT_EQ(reorder(input, bad, dir / "x.pdf").error().display(),
                  "pdf error: page order must be a permutation of 3 pages");
}

TEST(PageTools, NoToolWritesADocumentWithoutPages) {
    kavrin_test::TempDir dir;
    fs::path three = make(dir, "three.pdf", {.pages = 3});
    fs::path none = dir / "none.pdf";
    ASSERT_EQ(kavrin_test::run({"qpdf", "--empty", none.string()}), 0);
    // The empty document loads and counts as 0 pages without an error, so the refusals below come
    // from the tools and not from reading the file.
    ASSERT_EQ(page_count(none).value(), 0u);
    ASSERT_EQ(page_count(three).value(), 3u);
    const fs::path out = dir / "out.pdf";
    const std::vector<std::size_t> no_pages;
    const std::vector<PageRange> no_ranges;
    const std::vector<fs::path> only_none{none};
    struct Case {
        const char* name;
        std::function<Result<void>()> run;
    };
    // Some tools return a value on success, while the table wants one type for all. This keeps the
    // error and drops the value.
    const auto dropped = [](auto result) -> Result<void> {
        if (!result) return fail(result.error());
        return {};
    };
    for (const Case& c : std::initializer_list<Case>{
             {"split without ranges", [&] { return dropped(split(three, no_ranges, dir / "parts", job::JobContext::silent())); }},
             {"rotate without pages", [&] { return rotate(three, no_pages, 90, out); }},
             {"rotate of an empty document", [&] { return rotate(none, no_pages, 90, out); }},
             {"reorder of an empty document", [&] { return reorder(none, no_pages, out); }},
             {"delete from an empty document", [&] { return delete_pages(none, no_pages, out); }},
             {"merge of an empty document", [&] { return merge(only_none, out, job::JobContext::silent()); }},
             {"watermark of an empty document",
              [&] { return watermark(none, {"DRAFT", 48, 0.3f, 45}, out, job::JobContext::silent()); }},
             {"compress of an empty document", [&] { return dropped(compress(none, out, job::JobContext::silent())); }},
             // The page-tree layer refuses on its own, whatever the tool above checked.
             {"restructure to no pages", [&]() -> Result<void> {
                  Document document = KV_TRY(load(three));
                  return restructure(document, {}, out);
              }}}) {
        SCOPED_TRACE(c.name);
        auto got = c.run();
        EXPECT_FALSE(got);
        if (!got) {
            EXPECT_TRUE(got.error().is<error::Pdf>()) << got.error().display();
        }
        EXPECT_FALSE(fs::exists(out));
        EXPECT_FALSE(fs::exists(dir / "parts"));
        // Anything a failed case left behind is removed, so that one broken tool does not make the
        // cases after it fail too.
        fs::remove_all(out);
        fs::remove_all(dir / "parts");
    }
}

// A listed page that is no dictionary: every tool refuses the file as damaged rather
// than writing it out with that page unchanged.
TEST(PageTools, EveryToolRefusesAListedPageThatIsNoDictionary) {
    kavrin_test::TempDir dir;
    const std::string content = "BT /F1 20 Tf 20 100 Td (P) Tj ET";
    // Object 3 is listed in /Kids and counted in /Count, but it is null. The tree looks like one
    // page until the page itself is opened.
    const fs::path null_page = dir.write(
        "null.pdf", kavrin_test::handwritten_pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                                  "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "null"}));
    // The page object is itself the content stream.
    const fs::path stream_page = dir.write(
        "stream.pdf",
        kavrin_test::handwritten_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                      fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Length {} >>\n"
                                                  "stream\n{}\nendstream",
                                                  content.size(), content)}));
    const fs::path good = dir.write("good.pdf", kavrin_test::one_page_pdf("G1"));
    const fs::path out = dir / "out.pdf";
    const std::vector<std::size_t> first{0};
    const std::vector<PageRange> first_range{{0, 0}};
    const auto dropped = [](auto result) -> Result<void> {
        if (!result) return fail(result.error());
        return {};
    };
    for (const fs::path& input : {null_page, stream_page}) {
        // The good file comes first, so the merge has already taken in a sound page when it meets
        // the damaged one and still has to refuse.
        const std::vector<fs::path> both{good, input};
        struct Case {
            const char* name;
            std::function<Result<void>()> run;
        };
        for (const Case& c : std::initializer_list<Case>{
                 {"rotate", [&] { return rotate(input, first, 90, out); }},
                 {"watermark", [&] { return watermark(input, {"DRAFT", 48, 0.3f, 45}, out, job::JobContext::silent()); }},
                 {"compress", [&] { return dropped(compress(input, out, job::JobContext::silent())); }},
                 {"delete", [&] { return delete_pages(input, first, out); }},
                 {"reorder", [&] { return reorder(input, first, out); }},
                 {"merge", [&] { return merge(both, out, job::JobContext::silent()); }},
                 {"split", [&] { return dropped(split(input, first_range, dir / "parts", job::JobContext::silent())); }},
                 {"count", [&] { return dropped(page_count(input)); }}}) {
            SCOPED_TRACE(fmt::format("{} of {}", c.name, input.filename().string()));
            auto got = c.run();
            EXPECT_FALSE(got);
            fs::remove_all(out);
            fs::remove_all(dir / "parts");
            // An unexpected success has been recorded above and has no error to read, so the loop
            // goes on with the next tool.
            if (got) continue;
            const auto* pdf = got.error().get_if<error::Pdf>();
            ASSERT_NE(pdf, nullptr) << got.error().display();
            // The kind of fault is compared because a refusal alone proves little here: deleting
            // the only page of a document is refused even when that page is sound.
            EXPECT_EQ(pdf->fault, error::PdfFault::Damaged) << got.error().display();
        }
    }
}

TEST(PageTools, RotationArithmetic) {
    struct Case { std::int64_t current; std::int32_t by; std::int64_t want; };
    // The result is brought into 0 to 359, also from a negative sum: 90 - 450 = -360 gives 0. The
    // extreme values need reducing before the addition, which would overflow otherwise: INT64_MAX
    // leaves 7 when divided by 360, and 7 + 90 = 97; INT64_MIN corresponds to 352, and 352 - 90 =
    // 262. The 45 shows that the stored angle need not be a quarter turn.
    for (const Case& c : std::initializer_list<Case>{
             {270, 90, 0}, {0, -90, 270}, {0, 360, 0}, {90, -450, 0}, {180, 180, 0}, {-90, 0, 270}, {45, 90, 135},
             {INT64_MAX, 90, 97}, {INT64_MIN, -90, 262}}) {
        SCOPED_TRACE(testing::Message() << c.current << " + " << c.by);
        EXPECT_EQ(turned(c.current, c.by), c.want);
    }
}

TEST(PageTools, RotateTurnsFromTheInheritedAngle) {
    kavrin_test::TempDir dir;
    fs::path input = make(dir, "in.pdf", {.pages = 3, .branch = 2, .inherit = true, .root_rotate = 270});
    // A page listed twice is turned twice, unlike in delete_pages, where repeats count once.
    // Starting from the inherited 270, page 1 gets 270 + 90 = 360, so 0; page 2 stays at 270; page
    // 3 gets 270 + 180 = 450, so 90.
    std::vector<std::size_t> pages{0, 2, 2};
    ASSERT_TRUE(rotate(input, pages, 90, dir / "out.pdf"));
    auto got = inspect(dir / "out.pdf");
    EXPECT_TRUE(got.valid) << got.check_output;
    EXPECT_EQ(got.rotate, (std::vector<long long>{0, 270, 90}));

    // The input does not exist, yet the message is about the angle: the angle is checked before
    // the file is opened.
    EXPECT_EQ(rotate(dir / "missing.pdf", pages, 45, dir / "x.pdf").error().display(),
              "pdf error: rotation must be a multiple of 90 degrees, got 45");
    std::vector<std::size_t> beyond{0, 3};
    EXPECT_EQ(rotate(input, beyond, 90, dir / "x.pdf").error().display(), "pdf error: page 4 is outside 1-3");
}

TEST(PageTools, RefusesEncryptedAndUnreadableInputs) {
    if (!kavrin_test::on_path("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    kavrin_test::TempDir dir;
    fs::path plain = make(dir, "plain.pdf", {.pages = 2});
    fs::path locked = dir / "locked.pdf", open_locked = dir / "open-locked.pdf";
    ASSERT_EQ(kavrin_test::run({"qpdf", "--encrypt", "user", "owner", "256", "--", plain.string(), locked.string()}), 0);
    // With an empty user password the file can be opened without asking for one, but it is still
    // encrypted and must be refused like the first. The 128-bit mode needs the extra flag because
    // qpdf otherwise declines to write weak encryption.
    ASSERT_EQ(kavrin_test::run({"qpdf", "--allow-weak-crypto", "--encrypt", "", "owner", "128", "--", plain.string(),
                                open_locked.string()}),
              0);
    for (const fs::path& input : {locked, open_locked}) {
        // An empty page list is refused by rotate too, so the password message shows that loading
        // the file comes first.
        std::vector<std::size_t> none;
        EXPECT_EQ(rotate(input, none, 90, dir / "x.pdf").error().display(),
                  "pdf error: " + input.string() + " is password protected");
    }
    // Contents that are no PDF give a message beginning with the file's path, while a file that is
    // not there at all is an Io error.
    fs::path junk = dir.write("junk.pdf", "this is not a pdf at all");
    auto got = load(junk);
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().display().starts_with("pdf error: " + junk.string() + ": ")) << got.error().display();
    auto missing = load(dir / "missing.pdf");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().is<error::Io>());
}

TEST(PageTools, KidsLoopEndsInAnErrorNotAHang) {
    kavrin_test::TempDir dir;
    fs::path input = make(dir, "in.pdf", {.pages = 2, .branch = 1});
    // Point the first branch's inner node back at the root.
    {
        QPDF pdf;
        pdf.processFile(input.c_str());
        // The fixture's branches of one page put an inner node between the root and each page, so
        // kid 0 is a node with /Kids of its own that can be pointed back up.
        QPDFObjectHandle root = pdf.getRoot().getKey("/Pages");
        QPDFObjectHandle mid = root.getKey("/Kids").getArrayItem(0);
        QPDFObjectHandle loop = QPDFObjectHandle::newArray();
        loop.appendItem(root);
        mid.replaceKey("/Kids", loop);
        const fs::path loop_file = dir / "loop.pdf";  // the writer keeps the name's pointer
        QPDFWriter writer(pdf, loop_file.c_str());
        writer.write();
    }
    std::vector<std::size_t> first{0};
    auto got = rotate(dir / "loop.pdf", first, 90, dir / "out.pdf");
    // Both outcomes are accepted: a valid file, if qpdf breaks the ring while reading, or a Pdf
    // error. What matters is that rotate returns at all.
    if (got) EXPECT_TRUE(inspect(dir / "out.pdf").valid);
    else EXPECT_TRUE(got.error().is<error::Pdf>()) << got.error().display();
}

// The written file is judged by what it holds: qpdf opens it and finds the pages
// meant. A warning qpdf repairs, here one the input carries itself, fails nothing.
TEST(PageTools, EveryToolTakesAFileQpdfReadsWithWarnings) {
    kavrin_test::TempDir dir;
    const fs::path stray = dir.write("stray.pdf", kavrin_test::one_page_pdf("S1", "/Stray# 1"));
    const fs::path good = make(dir, "good.pdf", {.pages = 2, .label = "G"});
    // Confirms the premise, since qpdf's exit code 3 means warnings without errors. With a fixture
    // it read silently, the cases below would show nothing.
    ASSERT_EQ(kavrin_test::run({"qpdf", "--check", stray.string()}), 3) << "qpdf reads it with warnings";
    const fs::path out = dir / "out.pdf";
    const std::vector<std::size_t> first{0};
    struct Case {
        const char* name;
        std::function<Result<void>()> run;
        std::vector<std::string> texts;
    };
    const auto as_void = [](auto result) -> Result<void> {
        if (!result) return fail(result.error());
        return {};
    };
    const std::vector<fs::path> stray_first{stray, good}, stray_last{good, stray};
    const std::vector<PageRange> whole{{0, 0}};
    // The damaged file is merged both as first and as last input, so its warnings are met in
    // either position. An empty delete list is allowed, as pages remain; it simply writes the
    // document again.
    for (const Case& c : std::initializer_list<Case>{
             {"merge, stray first", [&] { return merge(stray_first, out, job::JobContext::silent()); }, {"S1", "G1", "G2"}},
             {"merge, stray last", [&] { return merge(stray_last, out, job::JobContext::silent()); }, {"G1", "G2", "S1"}},
             {"rotate", [&] { return rotate(stray, first, 90, out); }, {"S1"}},
             {"reorder", [&] { return reorder(stray, first, out); }, {"S1"}},
             {"delete nothing", [&] { return delete_pages(stray, {}, out); }, {"S1"}},
             {"watermark", [&] { return watermark(stray, {"DRAFT", 48, 0.25f, 45}, out, job::JobContext::silent()); },
              {"S1"}},
             {"compress", [&] { return as_void(compress(stray, out, job::JobContext::silent())); }, {"S1"}},
             {"split", [&]() -> Result<void> {
                  auto parts = KV_TRY(split(stray, whole, dir / "parts", job::JobContext::silent()));
                  // split picks the names of its parts itself, so the single part is moved to out,
                  // where the checks shared by all cases look.
                  fs::rename(parts.at(0), out);
                  return {};
              }, {"S1"}}}) {
        SCOPED_TRACE(c.name);
        auto got = c.run();
        ASSERT_TRUE(got) << got.error().display();
        // Each page starts with its own text; the watermark's letters follow.
        const std::vector<std::string> texts = inspect(out).texts;
        ASSERT_EQ(texts.size(), c.texts.size());
        for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_TRUE(texts[i].starts_with(c.texts[i])) << texts[i];
        // The output is removed after every case, so a tool that wrote nothing cannot pass on the
        // file of the one before.
        fs::remove(out);
    }
}

TEST(PageTools, AWrittenFileCutShortOrMissingPagesIsRefused) {
    kavrin_test::TempDir dir;
    const fs::path good = make(dir, "good.pdf", {.pages = 3});
    // The whole file has to pass first, or the refusals below could have another cause than the
    // cut. The last argument is the name that messages show in place of the path actually read, as
    // "shown.pdf" does further on.
    ASSERT_TRUE(check_written(good, 3, good));
    const std::string bytes = kavrin_test::read_file(good);
    const std::size_t trailer = bytes.rfind("trailer"), startxref = bytes.rfind("startxref");
    // Cut in the objects, in the cross-reference table, right after the trailer
    // (qpdf still pieces that one together) and before the last line.
    for (std::size_t cut : {bytes.size() / 2, trailer - 10, startxref, bytes.rfind("%%EOF") + 2}) {
        SCOPED_TRACE(cut);
        const fs::path cut_file = dir.write("cut.pdf", bytes.substr(0, cut));
        auto got = check_written(cut_file, 3, "shown.pdf");
        ASSERT_FALSE(got);
        EXPECT_TRUE(got.error().display().starts_with("pdf error: shown.pdf: the written file is damaged"))
            << got.error().display();
    }
    // The file is intact and only the expected count is wrong, so this is the page count check on
    // its own.
    EXPECT_EQ(check_written(good, 4, "shown.pdf").error().display(),
              "pdf error: shown.pdf: the written file is damaged and was not kept (3 pages instead of 4)");
    EXPECT_TRUE(check_written(dir.write("empty.pdf", ""), 3, "shown.pdf").error().is<error::Pdf>());
}

// A merge's long outline follows the document as an update section; the read-back
// holds that section to the bytes written and to a table that finds each item.
TEST(PageTools, AWrittenUpdateSectionMustReadBackWholeAndFindEveryItem) {
    kavrin_test::TempDir dir;
    std::vector<kavrin_test::OutlineItem> items;
    for (int i = 0; i < 300; ++i) items.push_back({fmt::format("Item {}", i), 1, i % 2});
    const std::vector<fs::path> inputs{make(dir, "a.pdf", {.pages = 2, .outline = items}), make(dir, "b.pdf", {.pages = 1})};
    const fs::path merged = dir / "merged.pdf";
    ASSERT_TRUE(merge(inputs, merged, job::JobContext::silent()));
    const std::string bytes = kavrin_test::read_file(merged);
    // The first end marker closes the document as it was before the outline was added. Its 6
    // characters are skipped, so base is the offset of the update's first byte.
    const std::size_t base = bytes.find("%%EOF\n") + 6;
    ASSERT_LT(base, bytes.size());
    const std::string update = bytes.substr(base);
    // The untouched update has to pass, so that each refusal below is due to its one change.
    ASSERT_TRUE(check_written_update(merged, 3, base, update, "shown.pdf"));

    // Changes made to the file and to the bytes it is held to alike, so only the
    // section's structure can tell.
    const auto replaced = [&](std::string text, const std::string& from, const std::string& to) {
        const std::size_t at = text.rfind(from);
        return at == std::string::npos ? std::string() : text.replace(at, from.size(), to);
    };
    // A table entry takes 20 bytes: a 10-digit offset, then " 00000 n " and a line end. The search
    // finds the part after the digits, and going back 10 gives the first digit, so entry + 9 is
    // the last one.
    const std::size_t entry = update.rfind(" 00000 n \n") - 10;  // the last item's offset
    std::string moved = update;
    // Swaps the digit for one that surely differs, so the entry points to a wrong place while the
    // table keeps its size.
    moved[entry + 9] = moved[entry + 9] == '0' ? '1' : '0';
    // Outline items have /Prev links too, but the trailer stands behind them, so the last match is
    // the trailer's. It also comes after the table, so a shorter number there moves neither the
    // items nor the table.
    const std::string prev = update.substr(update.rfind("/Prev"), 12);
    struct Case {
        const char* name;
        std::string file;    // the update as written to the file
        std::string given;   // the update as the writer held it
        std::size_t pages;
        const char* why;
    };
    // Only the first case gives a file that differs from what the writer held. In the others both
    // are alike, so the comparison of bytes passes and another check has to refuse; the last one
    // has an intact update and a wrong page count.
    const std::vector<Case> cases{
        {"a byte changed on the way", replaced(update, "/Fit]", "/Fix]"), update, 3, "differs from what was written"},
        {"an item not at its offset", moved, moved, 3, "is not where its table entry says"},
        {"a trailer leading elsewhere", replaced(update, prev, "/Prev 9"), replaced(update, prev, "/Prev 9"), 3,
         "does not lead back"},
        {"no table at startxref", replaced(update, "\nxref\n", "\nxreg\n"), replaced(update, "\nxref\n", "\nxreg\n"), 3,
         "no table"},
        {"a page short", update, update, 4, "3 pages instead of 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.file.empty());
        const fs::path file = dir.write("written.pdf", bytes.substr(0, base) + c.file);
        auto got = check_written_update(file, c.pages, base, c.given, "shown.pdf");
        ASSERT_FALSE(got);
        EXPECT_TRUE(got.error().display().starts_with("pdf error: shown.pdf: the written file is damaged"))
            << got.error().display();
        // The reason is compared as well, since all refusals begin alike and any check that fired
        // would otherwise satisfy every case.
        EXPECT_NE(got.error().display().find(c.why), std::string::npos) << got.error().display();
    }
}

TEST(PageTools, AWrittenCopyMustHoldEveryByteItWasGiven) {
    kavrin_test::TempDir dir;
    const fs::path good = make(dir, "good.pdf", {.pages = 2});
    const std::string bytes = kavrin_test::read_file(good);
    EXPECT_TRUE(check_copy(good, bytes, "shown.pdf"));
    std::string flipped = bytes;
    // One bit is changed in the middle, so the length stays right and only a comparison of the
    // bytes can tell.
    flipped[flipped.size() / 2] ^= 0x20;
    // The other copies are one byte short, one byte long and empty. The longer one matters because
    // comparing just the expected bytes would not notice it.
    for (const std::string& written : {flipped, bytes.substr(0, bytes.size() - 1), bytes + "\n", std::string()}) {
        SCOPED_TRACE(written.size());
        auto got = check_copy(dir.write("copy.pdf", written), bytes, "shown.pdf");
        ASSERT_FALSE(got);
        EXPECT_TRUE(got.error().display().starts_with("pdf error: shown.pdf: the written file is damaged"))
            << got.error().display();
    }
}

// A copy of an open file is held to that file's bytes, read piece by piece: a change
// past the first piece counts as much as one in it.
TEST(PageTools, AWrittenCopyOfAFileMustHoldEveryByteOfIt) {
    kavrin_test::TempDir dir;
    // The padding adds 3 MiB, so the file is too long for a first piece of moderate size and there
    // is room for a change far behind the start.
    const std::string bytes = kavrin_test::read_file(make(dir, "good.pdf", {.pages = 2})) + std::string(3 << 20, '%');
    const fs::path source_path = dir.write("source.pdf", bytes);
    // One descriptor serves every check below and the save at the end, so neither may depend on
    // where the call before it left the file position.
    const file_io::Fd source(::open(source_path.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(source.valid());
    EXPECT_TRUE(check_copy_of(dir.write("copy.pdf", bytes), source.get(), bytes.size(), "shown.pdf"));
    // Both changes keep the length. One is near the start, at byte 100, and the other lies 5 bytes
    // past 2 MiB, still within the padded file.
    std::string early = bytes, late = bytes;
    early[100] ^= 0x20;
    late[(2 << 20) + 5] ^= 0x20;
    for (const std::string& written : {early, late, bytes.substr(0, bytes.size() - 1), bytes + "\n", std::string()}) {
        SCOPED_TRACE(written.size());
        auto got = check_copy_of(dir.write("copy.pdf", written), source.get(), bytes.size(), "shown.pdf");
        ASSERT_FALSE(got);
        EXPECT_TRUE(got.error().display().starts_with("pdf error: shown.pdf: the written file is damaged"))
            << got.error().display();
    }
    // Through the saving path: the target holds the copy and no part is left.
    const fs::path target = dir.write("target.pdf", "the user's old file");
    ASSERT_TRUE(save_copy(source.get(), bytes.size(), target));
    EXPECT_EQ(kavrin_test::read_file(target), bytes);
    EXPECT_FALSE(fs::exists(dir / "target.pdf.part"));
}

TEST(PageTools, SaveReplacesTheTargetOnlyWhenComplete) {
    kavrin_test::TempDir dir;
    fs::path input = make(dir, "in.pdf", {.pages = 2});
    fs::path target = dir.write("target.pdf", "the user's old file");
    auto document = load(input);
    ASSERT_TRUE(document);
    // Unlike split, which creates the folders for its parts, save reports an Io error when the
    // target's folder is missing.
    fs::path no_folder = dir / "missing" / "target.pdf";
    EXPECT_TRUE(save(*document, no_folder).error().is<error::Io>());
    ASSERT_TRUE(save(*document, target));
    EXPECT_TRUE(inspect(target).valid);
    EXPECT_FALSE(fs::exists(dir / "target.pdf.part"));
    // The whole file is written before the rename fails: the part goes, the folder stays.
    fs::create_directory(dir / "taken.pdf");
    EXPECT_FALSE(save(*document, dir / "taken.pdf"));
    EXPECT_TRUE(fs::is_directory(dir / "taken.pdf"));
    EXPECT_FALSE(fs::exists(dir / "taken.pdf.part"));
}

// A link left where a tool's output is written first is removed, not written through, for a
// document written by the PDF library and for bytes copied as they are.
TEST(PageTools, APlantedLinkAtThePartFileIsNotWrittenThrough) {
    for (const auto& planted : kavrin_test::kPlantedLinks) {
        SCOPED_TRACE(planted.name);
        kavrin_test::TempDir dir;
        fs::path input = make(dir, "in.pdf", {.pages = 2});
        auto document = load(input);
        ASSERT_TRUE(document);
        const fs::path target = dir / "work" / "out.pdf";
        // The link is planted under the target's name with ".part" added, the file that save
        // writes before the rename. Opened as it stands, it would send the output to wherever the
        // link leads.
        kavrin_test::PlantedLink link(dir.path(), dir / "work" / "out.pdf.part", planted.kind);
        auto saved = save(*document, target);
        ASSERT_TRUE(saved) << saved.error().display();
        link.expect_untouched();
        // The target is checked as well as the link's far end: had the link been renamed into
        // place, the document would read fine but the output would be a link.
        kavrin_test::expect_real_file(target);
        EXPECT_TRUE(inspect(target).valid);

        const fs::path copy = dir / "work" / "copy.pdf";
        // The second link has a place of its own, so the copied bytes are tested apart from what
        // the first save did.
        kavrin_test::PlantedLink copy_link(dir / "copy", dir / "work" / "copy.pdf.part", planted.kind);
        const std::string bytes = kavrin_test::read_file(input);
        auto copied = save_bytes(bytes, copy, std::nullopt);
        ASSERT_TRUE(copied) << copied.error().display();
        copy_link.expect_untouched();
        kavrin_test::expect_real_file(copy);
        EXPECT_EQ(kavrin_test::read_file(copy), bytes);
    }
}

// Renaming a finished output into place needs only the folder's permission: an output the
// user made read-only is still refused, and a link is written through.
TEST(PageTools, AReadOnlyOutputIsRefusedAndALinkWrittenThrough) {
    kavrin_test::TempDir dir;
    fs::path input = make(dir, "in.pdf", {.pages = 2});
    for (const char* name : {"rotated.pdf", "small.pdf"}) {
        dir.write(name, "protected");
        // All write bits are taken away while the folder stays as it was, so a rename onto these
        // names could succeed and only an explicit check of the file can refuse it.
        fs::permissions(dir / name, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }
    // Root may write to read-only files, so the tools run as an unprivileged user. The outcome
    // comes back as a number, 0 only if both tools failed with an Io error.
    const int status = kavrin_test::as_nobody(dir.path(), [&] {
        std::vector<std::size_t> first{0};
        auto rotated = rotate(input, first, 90, dir / "rotated.pdf");
        auto packed = compress(input, dir / "small.pdf", job::JobContext::silent());
        return !rotated && rotated.error().is<error::Io>() && !packed && packed.error().is<error::Io>() ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(kavrin_test::read_file(dir / "rotated.pdf"), "protected");
    EXPECT_EQ(kavrin_test::read_file(dir / "small.pdf"), "protected");
    EXPECT_FALSE(fs::exists(dir / "rotated.pdf.part"));

    fs::create_directory(dir / "real");
    dir.write("real/out.pdf", "old");
    // The link's target is relative, so it is resolved from the folder that holds the link and not
    // from the current one.
    fs::create_symlink("real/out.pdf", dir / "out.pdf");
    std::vector<std::size_t> first{0};
    ASSERT_TRUE(rotate(input, first, 90, dir / "out.pdf"));
    // A rename onto the link's own name would put a plain file in its place and leave the old
    // contents in "real". The link must still be there and the new document behind it.
    EXPECT_TRUE(fs::is_symlink(dir / "out.pdf"));
    EXPECT_TRUE(inspect(dir / "real" / "out.pdf").valid);
}

TEST(PageTools, LibreOfficeBookmarksSurviveDelete) {
    if (!kavrin_test::on_path("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
    kavrin_test::TempDir dir;
    fs::path html = dir.write("book.html",
                              "<html><body><h1>First</h1><p>one</p>"
                              "<h1 style=\"page-break-before: always\">Second</h1><p>two</p>"
                              "<h1 style=\"page-break-before: always\">Third</h1><p>three</p></body></html>");
    // Read as a Writer text (not a web page) so the headings become PDF bookmarks.
    std::vector<std::string> command = kavrin_test::soffice_command(dir / "profile");
    for (std::string a : {"--infilter=HTML (StarWriter)", "--convert-to", "pdf:writer_pdf_Export", "--outdir"})
        command.push_back(a);
    command.push_back((dir / "out").string());
    command.push_back(html.string());
    ASSERT_EQ(kavrin_test::run(command), 0);
    std::optional<fs::path> pdf = dir / "out" / "book.pdf";
    auto before = inspect(*pdf);
    // These are conditions for the rest: the page breaks must have given one page for each
    // heading, and each heading a bookmark. If the export changes, the test stops here and does
    // not blame delete_pages.
    ASSERT_EQ(before.texts.size(), 3u);
    ASSERT_EQ(before.outline.size(), 3u) << "LibreOffice wrote no bookmarks";
    std::vector<std::size_t> gone{1};
    ASSERT_TRUE(delete_pages(*pdf, gone, dir / "cut.pdf"));
    auto after = inspect(dir / "cut.pdf");
    EXPECT_TRUE(after.valid) << after.check_output;
    // "Second" goes with its page, and "Third" moves from page 3 to page 2.
    EXPECT_EQ(after.outline, (std::vector<ReadOutline>{{1, "First", 1}, {1, "Third", 2}}));

    // Each page on its own keeps its own bookmark and nothing of the others.
    const std::vector<PageRange> each{{0, 0}, {1, 1}, {2, 2}};
    auto parts = split(*pdf, each, dir / "parts", job::JobContext::silent());
    ASSERT_TRUE(parts) << parts.error().display();
    const char* titles[] = {"First", "Second", "Third"};
    for (std::size_t i = 0; i < parts->size(); ++i) {
        auto part = inspect((*parts)[i]);
        EXPECT_TRUE(part.valid) << part.check_output;
        EXPECT_EQ(part.texts.size(), 1u);
        // Each part has a single page, so its one bookmark points to page 1 whichever page it came
        // from.
        EXPECT_EQ(part.outline, (std::vector<ReadOutline>{{1, titles[i], 1}}));
    }
}

}  // namespace
}  // namespace kavrin_core::ops
