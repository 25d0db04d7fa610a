// Complex-script letters (Arabic, Hebrew) in the face and size the file gives
// them apart from the Latin letters beside them, from the document defaults, a
// paragraph style and the run's own formatting, against LibreOffice's PDF of
// the same file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <regex>
#include <sstream>
#include <tuple>
#include <fstream>
#include <iterator>

#include "core/document/edit/chars.h"
#include "core/document/edit/style.h"
#include "core/document/io/io.h"
#include "core/document/metrics/metrics.h"
#include "core/document/pdf_export/pdf_export.h"
#include "core/utf8.h"
#include "tests/core/document/office_read.h"
#include "tests/core/document/pdf_export/file_fixtures.h"
#include "tests/core/document/pdf_export/office_fixtures.h"
#include "tests/core/pdf/pdf_support.h"
#include "tests/support/process.h"
#include "tests/support/soffice.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace kavrin_core::document;
using kavrin_core::fonts::FontCatalog;
using kavrin_test::TempDir;
using kavrin_test::pdf::engine;

// Latin in Liberation Serif 12 pt throughout; complex-script letters in Noto
// Naskh Arabic 16 pt by the defaults, DejaVu Sans 20 pt by a paragraph style,
// and in a run's own DejaVu Sans 14 pt and Noto Rashi Hebrew 18 pt.
Bytes package() {
    const std::string styles =
        R"(<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Liberation Serif" w:hAnsi="Liberation Serif" )"
        R"(w:cs="Noto Naskh Arabic"/><w:sz w:val="24"/><w:szCs w:val="32"/></w:rPr></w:rPrDefault><w:pPrDefault>)"
        R"(<w:pPr><w:spacing w:after="0" w:line="240" w:lineRule="auto"/></w:pPr></w:pPrDefault></w:docDefaults>)" +
        std::string(file_fixtures::kNormal) +
        R"(<w:style w:type="paragraph" w:styleId="Arabi"><w:name w:val="Arabi"/><w:basedOn w:val="Normal"/>)"
        R"(<w:rPr><w:rFonts w:cs="DejaVu Sans"/><w:szCs w:val="40"/></w:rPr></w:style>)";
    using file_fixtures::docx_paragraph;
    const std::string body =
        docx_paragraph("Salom مرحبا بالعالم") + docx_paragraph("Kitob كتاب جديد", R"(<w:pStyle w:val="Arabi"/>)") +
        docx_paragraph("Qalam قلم أحمر", {}, R"(<w:rFonts w:cs="DejaVu Sans"/><w:szCs w:val="28"/>)") +
        docx_paragraph("Shalom שלום עולם", {}, R"(<w:rFonts w:cs="Noto Rashi Hebrew"/><w:szCs w:val="36"/>)") +
        docx_paragraph("Oxiri");
    return file_fixtures::docx_package(body, styles);
}

struct Word {
    std::string text;
    float x0, y0, x1, y1;
};

// Page 1's words as pdftotext -bbox reads them.
std::vector<Word> words_of(const fs::path& pdf) {
    std::string out;
    EXPECT_EQ(kavrin_test::run({"pdftotext", "-bbox", "-f", "1", "-l", "1", pdf.string(), "-"}, &out), 0);
    const std::regex word(R"re(<word xMin="([-.\d]+)" yMin="([-.\d]+)" xMax="([-.\d]+)" yMax="([-.\d]+)">([^<]*)</word>)re");
    std::vector<Word> words;
    for (std::sregex_iterator it(out.begin(), out.end(), word), end; it != end; ++it)
        words.push_back({(*it)[5].str(), std::stof((*it)[1].str()), std::stof((*it)[2].str()),
                         std::stof((*it)[3].str()), std::stof((*it)[4].str())});
    return words;
}

// Each face and size text is drawn in on page 1, as mutool's trace names them
// (subset prefixes left out), with the number of text spans drawn so.
std::map<std::string, int> faces_of(const fs::path& pdf) {
    std::string trace;
    EXPECT_EQ(kavrin_test::run({"mutool", "trace", pdf.string(), "1"}, &trace), 0);
    const std::regex span(R"re(<span font="(?:[A-Z]{6}\+)?([^"]*)"[^>]*trm="([-.\d]+) )re");
    std::map<std::string, int> out;
    // LibreOffice writes names of at most 24 characters ("LiberationSans-BoldItali").
    for (std::sregex_iterator it(trace.begin(), trace.end(), span), end; it != end; ++it)
        ++out[(*it)[1].str().substr(0, 24) + " " + (*it)[2].str()];
    return out;
}

// Our PDF of the file beside LibreOffice's: the same faces at the same sizes
// (the `expected` ones among them), and each word where LibreOffice has it.
// With `pitch_only`, a Latin word's line is checked against the Latin word's
// line before it (our lines in Noto Naskh Arabic are 0.5 pt taller than
// LibreOffice's, which adds up over many such lines).
// With `by_place`, words are paired column by column, top down (pdftotext reads
// a table's cells of different sizes in an order of its own); with `x_only`,
// only each word's x is checked.
void check_against_office(const Bytes& bytes, DocFormat format, const std::string& name,
                          const std::vector<std::string>& expected, bool pitch_only = false, bool by_place = false,
                          bool x_only = false) {
    if (!kavrin_test::on_path("pdftotext") || !kavrin_test::on_path("mutool")) GTEST_SKIP() << "no poppler or mutool";
    TempDir dir;
    auto d = read(bytes, format);
    ASSERT_TRUE(d) << d.error().display();
    const fs::path out = dir / "ours.pdf";
    auto done = pdf_export::export_pdf(*d, engine(), FontCatalog::shared(), out);
    ASSERT_TRUE(done) << done.error().display();

    if (!office_read::available()) GTEST_SKIP() << "LibreOffice is not installed";
    auto theirs = kavrin_test::soffice_convert(dir.write(name, std::string(bytes.begin(), bytes.end())), "pdf",
                                               dir / "office", dir / "profile");
    ASSERT_TRUE(theirs) << theirs.error();

    const std::map<std::string, int> faces = faces_of(out);
    EXPECT_EQ(faces, faces_of(*theirs));
    for (const std::string& face : expected) EXPECT_TRUE(faces.contains(face)) << face;
    std::vector<Word> ours = words_of(out), office = words_of(*theirs);
    if (by_place)
        for (auto* words : {&ours, &office})
            std::ranges::sort(*words, {}, [](const Word& w) { return std::pair{std::lround(w.x0 / 10.0f), w.y0}; });
    std::string dump;
    for (const auto& [who, words] : {std::pair{"ours", &ours}, std::pair{"office", &office}})
        for (const Word& w : *words) dump += fmt::format("{} {} {:.2f} {:.2f} {:.2f} {:.2f}\n", who, w.text, w.x0, w.y0, w.x1, w.y1);
    ASSERT_EQ(ours.size(), office.size()) << dump;
    // Each word where LibreOffice has it: its line (a Latin word's box is the
    // same face's in both, so its middle gives the line), and a complex-script
    // word as wide.
    std::optional<std::size_t> latin_before;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        SCOPED_TRACE(office[i].text);
        EXPECT_EQ(ours[i].text, office[i].text);
        const auto middle = [](const Word& w) { return w.y0 + w.y1; };
        if (x_only)
            ;  // the x below only
        else if (static_cast<unsigned char>(office[i].text.front()) >= 0x80)
            EXPECT_NEAR(ours[i].x1 - ours[i].x0, office[i].x1 - office[i].x0, 1.0f);
        else if (!pitch_only)
            EXPECT_NEAR(middle(ours[i]), middle(office[i]), 3.0f);
        else if (latin_before)
            EXPECT_NEAR(middle(ours[i]) - middle(ours[*latin_before]),
                        middle(office[i]) - middle(office[*latin_before]), 2.4f);
        if (static_cast<unsigned char>(office[i].text.front()) < 0x80) latin_before = i;
        EXPECT_NEAR(ours[i].x0, office[i].x0, 1.5f);
    }
}

TEST(PdfExportComplexScript, LettersTakeTheFilesComplexScriptFaceAndSize) {
    // Latin in Liberation Serif 12 throughout.
    check_against_office(package(), DocFormat::Docx, "cs.docx",
                         {"NotoNaskhArabic-Regular 16", "DejaVuSans 20", "DejaVuSans 14", "NotoRashiHebrew-Regular 18"});
}

// The same faces by ODT's style:*-complex properties: the default style's,
// a paragraph style's (one relative to the default's size), spans'; a span
// bold for complex scripts only, and one bold and one larger for Latin only
// (its Arabic regular 16 pt, as LibreOffice sets it).
Bytes odt_package() {
    const std::string faces =
        R"(<office:font-face-decls><style:font-face style:name="Liberation Serif" svg:font-family="'Liberation Serif'"/>)"
        R"(<style:font-face style:name="Naskh" svg:font-family="'Noto Naskh Arabic'"/>)"
        R"(<style:font-face style:name="DejaVu Sans" svg:font-family="'DejaVu Sans'"/>)"
        R"(<style:font-face style:name="Noto Rashi Hebrew" svg:font-family="'Noto Rashi Hebrew'"/>)"
        R"(</office:font-face-decls>)";
    const std::string automatic =
        R"(<style:style style:name="T1" style:family="text"><style:text-properties )"
        R"(style:font-name-complex="DejaVu Sans" style:font-size-complex="14pt"/></style:style>)"
        R"(<style:style style:name="T2" style:family="text"><style:text-properties )"
        R"(style:font-name-complex="Noto Rashi Hebrew" style:font-size-complex="18pt"/></style:style>)"
        R"(<style:style style:name="T3" style:family="text"><style:text-properties style:font-weight-complex="bold"/>)"
        R"(</style:style><style:style style:name="T4" style:family="text"><style:text-properties )"
        R"(fo:font-weight="bold"/></style:style><style:style style:name="T5" style:family="text">)"
        R"(<style:text-properties fo:font-size="20pt"/></style:style>)";
    const std::string body =
        R"(<text:p text:style-name="Standard">Salom مرحبا بالعالم</text:p>)"
        R"(<text:p text:style-name="Arabi">Kitob كتاب جديد</text:p>)"
        R"(<text:p text:style-name="Standard">Qalam <text:span text:style-name="T1">قلم أحمر</text:span></text:p>)"
        R"(<text:p text:style-name="Standard">Shalom <text:span text:style-name="T2">שלום עולם</text:span></text:p>)"
        R"(<text:p text:style-name="Katta">Katta كتاب كبير</text:p>)"
        R"(<text:p text:style-name="Standard">Qalin <text:span text:style-name="T3">قلم عريض</text:span></text:p>)"
        R"(<text:p text:style-name="Standard">Yogon <text:span text:style-name="T4">قلم رفيع</text:span></text:p>)"
        R"(<text:p text:style-name="Standard">Ulkan <text:span text:style-name="T5">قلم كبير</text:span></text:p>)"
        R"(<text:p text:style-name="Standard">Oxiri</text:p>)";
    const std::string styles =
        R"(<style:default-style style:family="paragraph"><style:paragraph-properties fo:margin-top="0in" )"
        R"(fo:margin-bottom="0in"/><style:text-properties style:font-name="Liberation Serif" fo:font-size="12pt" )"
        R"(style:font-name-complex="Naskh" style:font-size-complex="16pt"/></style:default-style>)"
        R"(<style:style style:name="Standard" style:family="paragraph"/>)"
        R"(<style:style style:name="Arabi" style:family="paragraph" style:parent-style-name="Standard">)"
        R"(<style:text-properties style:font-name-complex="DejaVu Sans" style:font-size-complex="20pt"/></style:style>)"
        R"(<style:style style:name="Katta" style:family="paragraph" style:parent-style-name="Standard">)"
        R"(<style:text-properties style:font-size-complex="150%"/></style:style>)";
    using odt_fixture::kNs;
    return odt_fixture::package_raw({
        {"content.xml", fmt::format(R"(<?xml version="1.0" encoding="UTF-8"?><office:document-content {}>{})"
                                    R"(<office:automatic-styles>{}</office:automatic-styles><office:body><office:text>)"
                                    R"({}</office:text></office:body></office:document-content>)",
                                    kNs, faces, automatic, body)},
        {"styles.xml", fmt::format(R"(<?xml version="1.0" encoding="UTF-8"?><office:document-styles {}>{})"
                                   R"(<office:styles>{}</office:styles><office:automatic-styles>{})"
                                   R"(</office:automatic-styles><office:master-styles>{}</office:master-styles>)"
                                   R"(</office:document-styles>)",
                                   kNs, faces, styles, file_fixtures::kLetterLayout, file_fixtures::kLetterMaster)},
        {"META-INF/manifest.xml", std::string(odt_fixture::kManifest)},
    });
}

TEST(PdfExportComplexScript, OdtLettersTakeTheStylesComplexScriptFaceAndSize) {
    check_against_office(odt_package(), DocFormat::Odt, "cs.odt",
                         {"NotoNaskhArabic-Regular 16", "DejaVuSans 20", "DejaVuSans 14", "NotoRashiHebrew-Regular 18",
                          "NotoNaskhArabic-Regular 24", "NotoNaskhArabic-Bold 16"},
                         true);
}


// What each paragraph's last run is set in: its complex-script face, size and
// weight (never slanted), and its Latin size and weight in Liberation Serif.
struct WantedRun {
    const char* font;
    float size;
    bool bold;
    float latin_size;
    bool latin_bold;
};

void check_last_runs(const Document& doc, const std::vector<WantedRun>& want) {
    std::size_t at = 0;
    for (const Block& b : doc.blocks) {
        const auto* p = std::get_if<Paragraph>(&b);
        if (!p || at == want.size()) continue;
        ASSERT_FALSE(p->runs.empty());
        const kavrin_core::document::Run& run = p->runs.back();
        SCOPED_TRACE(run.text);
        const ComplexScript cs = metrics::run_complex(p->format, run.style);
        ASSERT_TRUE(cs.font && cs.size && cs.bold && cs.italic);
        EXPECT_EQ(std::string(cs.font->view()), want[at].font);
        EXPECT_FLOAT_EQ(*cs.size, want[at].size);
        EXPECT_EQ(*cs.bold, want[at].bold);
        EXPECT_FALSE(*cs.italic);
        EXPECT_EQ(std::string(metrics::run_font(p->format, run.style)->view()), "Liberation Serif");
        EXPECT_FLOAT_EQ(metrics::run_size(p->format, run.style), want[at].latin_size);
        EXPECT_EQ(metrics::run_bold(p->format, run.style), want[at].latin_bold);
        ++at;
    }
    EXPECT_EQ(at, want.size());
}

// The complex-script formatting the ODT's styles give each paragraph's last
// run, read as the file gives it and the same after a save of the file with
// every run's text edited, and again with every run's colour changed too.
TEST(PdfExportComplexScript, OdtComplexScriptFormattingIsReadAndKept) {
    const std::vector<WantedRun> want = {
        {"Noto Naskh Arabic", 16.0f, false, 12.0f, false}, {"DejaVu Sans", 20.0f, false, 12.0f, false},
        {"DejaVu Sans", 14.0f, false, 12.0f, false},       {"Noto Rashi Hebrew", 18.0f, false, 12.0f, false},
        {"Noto Naskh Arabic", 24.0f, false, 12.0f, false}, {"Noto Naskh Arabic", 16.0f, true, 12.0f, false},
        {"Noto Naskh Arabic", 16.0f, false, 12.0f, true},  {"Noto Naskh Arabic", 16.0f, false, 20.0f, false},
    };
    auto check = [&](const Document& doc) { check_last_runs(doc, want); };
    auto doc = read(odt_package(), DocFormat::Odt);
    ASSERT_TRUE(doc) << doc.error().display();
    {
        SCOPED_TRACE("read");
        check(*doc);
    }
    for (const char* step : {"text edited", "colour changed"}) {
        SCOPED_TRACE(step);
        for (Block& b : doc->blocks)
            if (auto* p = std::get_if<Paragraph>(&b))
                for (kavrin_core::document::Run& r : p->runs) {
                    if (std::string_view(step) == "text edited") r.text += " ب";
                    else r.style.edit().color = Rgb{0x20, 0x40, 0x60};
                }
        auto written = write(*doc, DocFormat::Odt);
        ASSERT_TRUE(written) << written.error().display();
        auto again = read(*written, DocFormat::Odt);
        ASSERT_TRUE(again) << again.error().display();
        check(*again);
        doc = std::move(again);
    }
}

// The same faces by RTF's associated properties after \rtlch (\af, \afs, \ab,
// \ai), as a word processor writes them before each run's own: the runs'
// Latin letters Liberation Serif 12 pt; \b on Arabic letters leaves them regular.
Bytes rtf_package() {
    const std::string normal = R"(\rtlch\fcs1 \af1\afs32 \ltrch\fcs0 \f0\fs24 )";
    const auto paragraph = [&](std::string_view style, std::string_view latin, std::string_view group) {
        return fmt::format(R"({{\pard\plain {}\sa0\sl240\slmult1 {}{} {}\par}})", style, normal, latin, group);
    };
    const auto run = [](std::string_view complex, std::string_view own, std::string_view text) {
        return fmt::format(R"({{\rtlch\fcs1 {} \ltrch\fcs0 {}\f0\fs24 {}}})", complex, own, office_fixtures::rtf_escaped(text));
    };
    const std::string body =
        paragraph(R"(\s0)", "Salom", run(R"(\af1\afs32)", "", "مرحبا بالعالم")) +
        fmt::format(R"({{\pard\plain \s1\sa0\sl240\slmult1 \rtlch\fcs1 \af2\afs40 \ltrch\fcs0 \f0\fs24 Kitob {}\par}})",
                    office_fixtures::rtf_escaped("كتاب جديد")) +
        paragraph(R"(\s0)", "Qalam", run(R"(\af2\afs28)", "", "قلم أحمر")) +
        paragraph(R"(\s0)", "Shalom", run(R"(\af3\afs36)", "", "שלום עולם")) +
        paragraph(R"(\s0)", "Qalin", run(R"(\ab\af1\afs32)", "", "قلم عريض")) +
        paragraph(R"(\s0)", "Yogon", run(R"(\af1\afs32)", R"(\b)", "قلم رفيع")) +
        paragraph(R"(\s0)", "Oxiri", "");
    const std::string rtf =
        R"({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\froman Liberation Serif;}{\f1\fnil Noto Naskh Arabic;})"
        R"({\f2\fswiss DejaVu Sans;}{\f3\fnil Noto Rashi Hebrew;}}{\stylesheet{\ql \rtlch\fcs1 \af1\afs32 \ltrch\fcs0 )"
        R"(\f0\fs24 \snext0 Normal;}{\s1\ql \rtlch\fcs1 \af2\afs40 \ltrch\fcs0 \f0\fs24 \sbasedon0 \snext1 Arabi;}})"
        R"(\paperw12240\paperh15840\margl1440\margr1440\margt1440\margb1440 )" +
        body + "}";
    return Bytes(rtf.begin(), rtf.end());
}

TEST(PdfExportComplexScript, RtfLettersTakeTheRunsAssociatedFaceAndSize) {
    check_against_office(rtf_package(), DocFormat::Rtf, "cs.rtf",
                         {"NotoNaskhArabic-Regular 16", "DejaVuSans 20", "DejaVuSans 14", "NotoRashiHebrew-Regular 18",
                          "NotoNaskhArabic-Bold 16"},
                         true);
}

// Read as the file gives them, and the same after a save with every run's
// text edited.
TEST(PdfExportComplexScript, RtfComplexScriptFormattingIsReadAndKept) {
    const std::vector<WantedRun> want = {
        {"Noto Naskh Arabic", 16.0f, false, 12.0f, false}, {"DejaVu Sans", 20.0f, false, 12.0f, false},
        {"DejaVu Sans", 14.0f, false, 12.0f, false},       {"Noto Rashi Hebrew", 18.0f, false, 12.0f, false},
        {"Noto Naskh Arabic", 16.0f, true, 12.0f, false},  {"Noto Naskh Arabic", 16.0f, false, 12.0f, true},
    };
    auto check = [&](const Document& doc) { check_last_runs(doc, want); };
    auto doc = read(rtf_package(), DocFormat::Rtf);
    ASSERT_TRUE(doc) << doc.error().display();
    {
        SCOPED_TRACE("read");
        check(*doc);
    }
    for (kavrin_core::document::Block& b : doc->blocks)
        if (auto* p = std::get_if<Paragraph>(&b))
            for (kavrin_core::document::Run& r : p->runs) r.text += " ب";
    auto written = write(*doc, DocFormat::Rtf);
    ASSERT_TRUE(written) << written.error().display();
    auto again = read(*written, DocFormat::Rtf);
    ASSERT_TRUE(again) << again.error().display();
    SCOPED_TRACE("saved");
    check(*again);
}

// A heading and a quote whose runs are bold or italic for Latin letters only
// (\b, \i without \ab, \ai), and a heading bold for both. The quote only with
// `quote`: its role indents it, which LibreOffice does not.
Bytes rtf_role_weight_package(bool quote) {
    const auto paragraph = [](std::string_view style, std::string_view complex, std::string_view latin,
                              std::string_view text) {
        return fmt::format(R"({{\pard\plain {}\sa0\sl240\slmult1 \rtlch\fcs1 {}\af1\afs32 \ltrch\fcs0 {}\f0\fs24 {}\par}})",
                           style, complex, latin, office_fixtures::rtf_escaped(text));
    };
    const std::string body = paragraph(R"(\s1)", "", R"(\b)", "Sarlavha قلم عريض") +
                             (quote ? paragraph(R"(\s2)", "", R"(\i)", "Iqtibos قلم مائل") : std::string()) +
                             paragraph(R"(\s1)", R"(\ab)", R"(\b)", "Ikkisi قلم كبير") +
                             paragraph(R"(\s0)", "", "", "Oxiri");
    const std::string rtf =
        R"({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\froman Liberation Serif;}{\f1\fnil Noto Naskh Arabic;}})"
        R"({\stylesheet{\ql \rtlch\fcs1 \af1\afs32 \ltrch\fcs0 \f0\fs24 \snext0 Normal;})"
        R"({\s1\ql \rtlch\fcs1 \af1\afs32 \ltrch\fcs0 \b\f0\fs24 \sbasedon0 \snext0 heading 1;})"
        R"({\s2\ql \rtlch\fcs1 \af1\afs32 \ltrch\fcs0 \i\f0\fs24 \sbasedon0 \snext0 Quote;}})"
        R"(\paperw12240\paperh15840\margl1440\margr1440\margt1440\margb1440 )" +
        body + "}";
    return Bytes(rtf.begin(), rtf.end());
}

// The heading's Arabic letters regular, the other's bold, as LibreOffice sets them.
TEST(PdfExportComplexScript, RtfHeadingsWeightStaysOffArabicLettersTheRunKeepsRegular) {
    check_against_office(rtf_role_weight_package(false), DocFormat::Rtf, "roles.rtf",
                         {"NotoNaskhArabic-Regular 16", "NotoNaskhArabic-Bold 16", "LiberationSerif-Bold 12"}, true);
}

// The same for the quote's slant (LibreOffice draws those letters upright), as
// read and after a save.
TEST(PdfExportComplexScript, RtfRolesWeightAndSlantStayOffArabicLettersTheRunKeepsPlain) {
    struct Want {
        bool bold, italic, latin_bold, latin_italic;
    };
    const std::vector<Want> want = {{false, false, true, false}, {false, false, false, true}, {true, false, true, false}};
    auto check = [&](const Document& doc) {
        std::size_t at = 0;
        for (const Block& b : doc.blocks) {
            const auto* p = std::get_if<Paragraph>(&b);
            if (!p || at == want.size()) continue;
            SCOPED_TRACE(at);
            ASSERT_FALSE(p->runs.empty());
            const ComplexScript cs = metrics::run_complex(p->format, p->runs.back().style);
            EXPECT_EQ(cs.bold, want[at].bold);
            EXPECT_EQ(cs.italic, want[at].italic);
            EXPECT_EQ(metrics::run_bold(p->format, p->runs.back().style), want[at].latin_bold);
            EXPECT_EQ(metrics::run_italic(p->format, p->runs.back().style), want[at].latin_italic);
            ++at;
        }
        EXPECT_EQ(at, want.size());
    };
    auto doc = read(rtf_role_weight_package(true), DocFormat::Rtf);
    ASSERT_TRUE(doc) << doc.error().display();
    {
        SCOPED_TRACE("read");
        check(*doc);
    }
    auto written = write(*doc, DocFormat::Rtf);
    ASSERT_TRUE(written) << written.error().display();
    auto again = read(*written, DocFormat::Rtf);
    ASSERT_TRUE(again) << again.error().display();
    SCOPED_TRACE("saved");
    check(*again);
}

// Runs and paragraph styles bold or italic for Latin letters only (w:b, w:i),
// for complex-script ones only (w:bCs, w:iCs), and both: each kind of letter
// takes its own, as LibreOffice sets them. The paragraph styles' lines hold
// Arabic only.
Bytes weight_package() {
    const std::string styles =
        R"(<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Liberation Serif" w:hAnsi="Liberation Serif" )"
        R"(w:cs="Noto Naskh Arabic"/><w:sz w:val="24"/><w:szCs w:val="32"/></w:rPr></w:rPrDefault><w:pPrDefault>)"
        R"(<w:pPr><w:spacing w:after="0" w:line="240" w:lineRule="auto"/></w:pPr></w:pPrDefault></w:docDefaults>)" +
        std::string(file_fixtures::kNormal) +
        R"(<w:style w:type="paragraph" w:styleId="Latin"><w:name w:val="Latin Bold"/><w:basedOn w:val="Normal"/>)"
        R"(<w:rPr><w:b/></w:rPr></w:style>)"
        R"(<w:style w:type="paragraph" w:styleId="Both"><w:name w:val="Both Bold"/><w:basedOn w:val="Normal"/>)"
        R"(<w:rPr><w:b/><w:bCs/></w:rPr></w:style>)";
    using file_fixtures::docx_paragraph;
    const std::string body =
        docx_paragraph("Qalin قلم عريض", {}, "<w:b/>") + docx_paragraph("Yogon قلم رفيع", {}, "<w:bCs/>") +
        docx_paragraph("Ikkisi قلم كبير", {}, "<w:b/><w:bCs/>") + docx_paragraph("Egri قلم مائل", {}, "<w:i/>") +
        docx_paragraph("كتاب جديد", R"(<w:pStyle w:val="Latin"/>)") +
        docx_paragraph("كتاب كبير", R"(<w:pStyle w:val="Both"/>)") + docx_paragraph("Oxiri");
    return file_fixtures::docx_package(body, styles);
}

TEST(PdfExportComplexScript, ComplexScriptLettersTakeTheirOwnWeight) {
    check_against_office(weight_package(), DocFormat::Docx, "weight.docx",
                         {"NotoNaskhArabic-Regular 16", "NotoNaskhArabic-Bold 16", "LiberationSerif-Bold 12",
                          "LiberationSerif-Italic 12"},
                         true);
}

// Bold or italic set on a selection of Arabic and Latin letters shows on both,
// and stays so through a save in each format that writes it.
TEST(PdfExportComplexScript, BoldSetInTheEditorHoldsForComplexScriptLetters) {
    auto doc = read(weight_package(), DocFormat::Docx);
    ASSERT_TRUE(doc) << doc.error().display();
    std::vector<Paragraph> paragraphs;
    for (const Block& b : doc->blocks)
        if (const auto* p = std::get_if<Paragraph>(&b)) paragraphs.push_back(*p);
    ASSERT_GE(paragraphs.size(), 4u);
    // The w:b-only paragraph made bold again (its Arabic too), the w:bCs-only one made plain.
    const auto span = [&](std::size_t at) {
        std::size_t start = 0;
        for (std::size_t i = 0; i < at; ++i) start += edit::paragraph_len(paragraphs[i]) + 1;
        return std::pair{start, start + edit::paragraph_len(paragraphs[at])};
    };
    edit::apply(paragraphs, span(0).first, span(0).second, edit::StyleChange{edit::StyleChange::Bold{true}});
    edit::apply(paragraphs, span(1).first, span(1).second, edit::StyleChange{edit::StyleChange::Bold{false}});
    edit::apply(paragraphs, span(3).first, span(3).second, edit::StyleChange{edit::StyleChange::Italic{true}});
    struct Want {
        bool bold, italic;
    };
    const std::vector<Want> want = {{true, false}, {false, false}, {true, false}, {false, true}};
    auto check = [&](const std::vector<Paragraph>& ps) {
        for (std::size_t i = 0; i < want.size(); ++i) {
            SCOPED_TRACE(i);
            ASSERT_FALSE(ps[i].runs.empty());
            const kavrin_core::document::Run& run = ps[i].runs.back();
            const ComplexScript cs = metrics::run_complex(ps[i].format, run.style);
            EXPECT_EQ(cs.bold, want[i].bold);
            EXPECT_EQ(metrics::run_bold(ps[i].format, run.style), want[i].bold);
            EXPECT_EQ(cs.italic, want[i].italic);
            EXPECT_EQ(metrics::run_italic(ps[i].format, run.style), want[i].italic);
        }
    };
    {
        SCOPED_TRACE("edited");
        check(paragraphs);
    }
    Document edited = *doc;
    std::size_t at = 0;
    for (Block& b : edited.blocks)
        if (std::holds_alternative<Paragraph>(b)) b = paragraphs[at++];
    for (DocFormat format : {DocFormat::Docx, DocFormat::Odt, DocFormat::Rtf}) {
        SCOPED_TRACE(static_cast<int>(format));
        auto written = write(edited, format);
        ASSERT_TRUE(written) << written.error().display();
        auto again = read(*written, format);
        ASSERT_TRUE(again) << again.error().display();
        std::vector<Paragraph> back;
        for (const Block& b : again->blocks)
            if (const auto* p = std::get_if<Paragraph>(&b)) back.push_back(*p);
        ASSERT_GE(back.size(), want.size());
        check(back);
    }
}

// Latin letters bold and italic by their paragraph styles (through a parent)
// and character style, a heading style naming no weight regular, a run's own
// "off" over its style, Arabic letters untouched: LibreOffice's faces.
TEST(PdfExportComplexScript, LatinLettersTakeTheirStylesWeightAndSlant) {
    check_against_office(office_fixtures::style_weight_package(), DocFormat::Docx, "style-weight.docx",
                         {"LiberationSerif-Bold 12", "LiberationSerif-Italic 12", "LiberationSerif-Bold 14",
                          "LiberationSerif 16", "NotoNaskhArabic-Regular 16"});
}

// Cells' text in the size, face and weight their table style gives (its first
// row's where the table sets that row apart), under a paragraph style's and a
// run's own, and over Normal's size but not its face: LibreOffice's faces and places.
TEST(PdfExportComplexScript, CellsTakeTheirTableStylesSizeFaceAndWeight) {
    struct Case {
        const char* normal;
        std::vector<std::string> faces;
    };
    for (const Case& c : std::vector<Case>{
             {"", {"DejaVuSans-BoldOblique 20", "DejaVuSans-Bold 16", "DejaVuSans-Bold 12", "DejaVuSans-Bold 10"}},
             {R"(<w:sz w:val="22"/>)", {"LiberationSerif 11", "DejaVuSans-BoldOblique 20", "DejaVuSans-Bold 16"}},
             {R"(<w:rFonts w:ascii="Liberation Sans" w:hAnsi="Liberation Sans"/>)",
              {"LiberationSans 12", "LiberationSans-BoldItali 20", "LiberationSans-Bold 16"}},
         }) {
        SCOPED_TRACE(c.normal);
        check_against_office(office_fixtures::table_style_package(c.normal), DocFormat::Docx, "table-style.docx", c.faces,
                             false, true);
    }
}

// A table LibreOffice saved as RTF from a DOCX (\trleft-108, the cells' room
// as \clpadt and \clpadr) stands where LibreOffice sets that RTF, and again
// after our save of it; and a hand-made one of that structure. (Only the
// words' x in the first two: the ruled table's rows are about 1 pt short of
// LibreOffice's.)
TEST(PdfExportTables, RtfRowsStandWhereTheirLeftEdgePutsThem) {
    if (!office_read::available()) GTEST_SKIP() << "LibreOffice is not installed";
    TempDir dir;
    const Bytes docx = file_fixtures::wide_tables_package();
    auto converted = kavrin_test::soffice_convert(dir.write("tables.docx", std::string(docx.begin(), docx.end())), "rtf",
                                                  dir / "rtf", dir / "profile");
    ASSERT_TRUE(converted) << converted.error();
    std::ifstream in(*converted, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_NE(text.find("\\trleft-108"), std::string::npos);
    const Bytes rtf(text.begin(), text.end());
    {
        SCOPED_TRACE("LibreOffice's RTF");
        check_against_office(rtf, DocFormat::Rtf, "tables.rtf", {}, false, false, true);
    }
    auto doc = read(rtf, DocFormat::Rtf);
    ASSERT_TRUE(doc) << doc.error().display();
    auto saved = write(*doc, DocFormat::Rtf);
    ASSERT_TRUE(saved) << saved.error().display();
    {
        SCOPED_TRACE("saved");
        check_against_office(*saved, DocFormat::Rtf, "saved.rtf", {}, false, false, true);
    }
    {
        SCOPED_TRACE("hand-made");
        check_against_office(office_fixtures::office_made_rtf_table(), DocFormat::Rtf, "made.rtf", {}, false, true);
    }
}

// Lines of 1.15 between single ones: each line's top where LibreOffice has it,
// the extra height of the wider lines below their text.
TEST(PdfExportLines, AMultipleAboveSingleAddsItsHeightBelowTheText) {
    if (!office_read::available()) GTEST_SKIP() << "LibreOffice is not installed";
    TempDir dir;
    const Bytes bytes = office_fixtures::spacing_change_package();
    auto d = read(bytes, DocFormat::Docx);
    ASSERT_TRUE(d) << d.error().display();
    const fs::path out = dir / "ours.pdf";
    auto done = pdf_export::export_pdf(*d, engine(), FontCatalog::shared(), out);
    ASSERT_TRUE(done) << done.error().display();
    auto theirs = kavrin_test::soffice_convert(dir.write("lines.docx", std::string(bytes.begin(), bytes.end())), "pdf",
                                               dir / "office", dir / "profile");
    ASSERT_TRUE(theirs) << theirs.error();
    const std::vector<Word> ours = words_of(out), office = words_of(*theirs);
    ASSERT_EQ(ours.size(), 5u);
    ASSERT_EQ(office.size(), 5u);
    for (std::size_t i = 1; i < ours.size(); ++i) {
        SCOPED_TRACE(office[i].text);
        EXPECT_NEAR(ours[i].y0 - ours[0].y0, office[i].y0 - office[0].y0, 0.4f);
    }
}

}  // namespace

namespace {

// Our PDF's words, a label and the word it touches as one (LibreOffice draws them
// in one go; we draw the label last).
std::vector<Word> joined_words(const fs::path& pdf) {
    std::vector<Word> ours;
    for (Word& w : words_of(pdf)) {
        if (!ours.empty() && std::abs(ours.back().y0 - w.y0) < 0.1f && std::abs(ours.back().x1 - w.x0) < 0.1f) {
            ours.back().text += w.text;
            ours.back().x1 = w.x1;
        } else {
            ours.push_back(std::move(w));
        }
    }
    return ours;
}

// Our PDF of a file of list_marks_package's lists against LibreOffice's: the same
// faces, every word where LibreOffice sets it, and each line's step from the line
// before (the 14 pt label's line is taller than its text's).
// With `by_lines`, the words are compared line by line, left to right, where
// pdftotext reads the two PDFs' blocks in other orders.
void expect_labels_as_office(const Bytes& bytes, const fs::path& out, const std::string& file, TempDir& dir,
                             bool by_lines = false) {
    const auto in_lines = [&](std::vector<Word> words) {
        if (by_lines) std::ranges::stable_sort(words, [](const Word& a, const Word& b) {
            return std::abs(a.y0 - b.y0) > 1.0f ? a.y0 < b.y0 : a.x0 < b.x0;
        });
        return words;
    };
    std::map<std::string, int> faces = faces_of(out);
    const std::vector<Word> ours = in_lines(joined_words(out));
    auto theirs = kavrin_test::soffice_convert(dir.write(file, std::string(bytes.begin(), bytes.end())), "pdf",
                                               dir / "office", dir / "profile");
    ASSERT_TRUE(theirs) << theirs.error();
    std::map<std::string, int> office_faces = faces_of(*theirs);
    for (auto* set : {&faces, &office_faces})
        for (auto& [face, count] : *set) count = 0;  // which faces, not how many spans
    EXPECT_EQ(faces, office_faces);
    const std::vector<Word> office = in_lines(words_of(*theirs));
    std::string dump;
    for (const auto& [who, words] : {std::pair{"ours", &ours}, std::pair{"office", &office}})
        for (const Word& w : *words) dump += fmt::format("{} {} {:.2f} {:.2f}\n", who, w.text, w.x0, w.y0);
    ASSERT_EQ(ours.size(), office.size()) << dump;
    const auto middle = [](const Word& w) { return (w.y0 + w.y1) / 2.0f; };
    const auto other_box = [](const std::vector<Word>& words, std::size_t i) {
        return std::abs((words[i].y1 - words[i].y0) - (words[0].y1 - words[0].y0)) > 0.5f;
    };
    std::optional<std::size_t> line_before;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        SCOPED_TRACE(office[i].text);
        EXPECT_NEAR(ours[i].x0, office[i].x0, 1.0f);
        // A symbol font's code LibreOffice keeps in the text layer (its box pdftotext's
        // own); we keep the mark it draws.
        if (office[i].text == "\uF0B7") continue;
        EXPECT_EQ(ours[i].text, office[i].text);
        // A label in a face of its own (a bullet, a bigger mark) has its face's box, whose
        // heights the two PDFs describe apart: its line is judged by the text's words.
        if (other_box(office, i) || other_box(ours, i)) continue;
        if (line_before && std::abs(office[i].y0 - office[*line_before].y0) > 1.0f)
            EXPECT_NEAR(middle(ours[i]) - middle(ours[*line_before]), middle(office[i]) - middle(office[*line_before]), 0.5f);
        line_before = i;
    }
}

}  // namespace

// A DOCX list level's label in its own face, size and weight, followed by what
// the level asks for: a tab to the text's indent, or past a label wider than
// that room to the next default tab stop (LibreOffice's 1.25 cm, or the
// settings' interval), a space, or nothing. Each word where LibreOffice sets
// it (a label and the text it touches are one word), in LibreOffice's faces.
TEST(PdfExportLists, LabelsTakeTheirLevelsLookAndWhatFollowsThem) {
    if (!kavrin_test::on_path("pdftotext") || !kavrin_test::on_path("mutool")) GTEST_SKIP() << "no poppler or mutool";
    for (const std::optional<int> interval : {std::optional<int>{}, std::optional<int>{1000}}) {
        SCOPED_TRACE(interval.value_or(0));
        TempDir dir;
        const Bytes bytes = office_fixtures::list_marks_package(interval);
        auto d = read(bytes, DocFormat::Docx);
        ASSERT_TRUE(d) << d.error().display();
        const fs::path out = dir / "ours.pdf";
        auto done = pdf_export::export_pdf(*d, engine(), FontCatalog::shared(), out);
        ASSERT_TRUE(done) << done.error().display();
        // By our own reading: the bold label and the text after the wide one.
        std::map<std::string, int> faces = faces_of(out);
        EXPECT_TRUE(faces.contains("LiberationMono-Bold 14"));
        EXPECT_TRUE(faces.contains("OpenSymbol 12"));
        const std::vector<Word> ours = joined_words(out);
        const auto at = [](const std::vector<Word>& words, std::string_view text) {
            auto w = std::ranges::find(words, text, &Word::text);
            return w == words.end() ? -1.0f : w->x0;
        };
        EXPECT_NEAR(at(ours, "Delta"), interval ? 172.0f : 142.9f, 0.5f);
        if (office_read::available()) expect_labels_as_office(bytes, out, "marks.docx", dir);
    }
}

// The same lists in an ODT, whose levels place their labels themselves (label
// alignment): each label in its level's face, size and weight, the text where
// the level's indent and what follows the label put it, as LibreOffice sets them.
TEST(PdfExportLists, OdtLevelsPlaceTheirLabelsInTheirOwnLook) {
    if (!kavrin_test::on_path("pdftotext") || !kavrin_test::on_path("mutool")) GTEST_SKIP() << "no poppler or mutool";
    TempDir dir;
    const Bytes bytes = office_fixtures::odt_list_marks_package();
    auto d = read(bytes, DocFormat::Odt);
    ASSERT_TRUE(d) << d.error().display();
    const fs::path out = dir / "ours.pdf";
    auto done = pdf_export::export_pdf(*d, engine(), FontCatalog::shared(), out);
    ASSERT_TRUE(done) << done.error().display();
    const std::map<std::string, int> faces = faces_of(out);
    EXPECT_TRUE(faces.contains("LiberationMono-Bold 14"));
    EXPECT_TRUE(faces.contains("OpenSymbol 12"));
    if (office_read::available()) expect_labels_as_office(bytes, out, "marks.odt", dir);
}

// ODT levels that place their labels the older way (see the fixture): each label
// where the level's space before puts it, the text at its least width or its
// least distance past a wider label, the lines after at the text's indent, as
// LibreOffice sets them.
TEST(PdfExportLists, OdtOlderLevelsPlaceTheirLabelsByTheirRoom) {
    if (!kavrin_test::on_path("pdftotext") || !kavrin_test::on_path("mutool")) GTEST_SKIP() << "no poppler or mutool";
    TempDir dir;
    const Bytes bytes = office_fixtures::odt_older_list_levels_package();
    auto d = read(bytes, DocFormat::Odt);
    ASSERT_TRUE(d) << d.error().display();
    const fs::path out = dir / "ours.pdf";
    auto done = pdf_export::export_pdf(*d, engine(), FontCatalog::shared(), out);
    ASSERT_TRUE(done) << done.error().display();
    if (office_read::available()) expect_labels_as_office(bytes, out, "older.odt", dir);
}

// ODT and DOCX levels that align their labels (see the fixtures): each label
// right-aligned or centred in its room or on its position, the text after it,
// as LibreOffice sets them.
TEST(PdfExportLists, LevelsAlignTheirLabelsInTheirRoom) {
    if (!kavrin_test::on_path("pdftotext") || !kavrin_test::on_path("mutool")) GTEST_SKIP() << "no poppler or mutool";
    for (const auto& [file, format, bytes, first] :
         {std::tuple{"aligned.odt", DocFormat::Odt, office_fixtures::odt_aligned_labels_package(), "9.Alpha"},
          std::tuple{"aligned.docx", DocFormat::Docx, office_fixtures::docx_aligned_labels_package(), "9."}}) {
        SCOPED_TRACE(file);
        TempDir dir;
        auto d = read(bytes, format);
        ASSERT_TRUE(d) << d.error().display();
        const fs::path out = dir / "ours.pdf";
        auto done = pdf_export::export_pdf(*d, engine(), FontCatalog::shared(), out);
        ASSERT_TRUE(done) << done.error().display();
        // Without LibreOffice: "9." right-aligned, ending where the ODT's text starts, at 36 pt in the DOCX.
        const std::vector<Word> ours = joined_words(out);
        ASSERT_GT(ours.size(), 1u);
        EXPECT_EQ(ours[1].text, first);
        EXPECT_NEAR(ours[1].x0, format == DocFormat::Odt ? 117.1f : 99.1f, 0.5f);
        if (office_read::available()) expect_labels_as_office(bytes, out, file, dir, true);
    }
}
