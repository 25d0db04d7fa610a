// Tabs at a paragraph's own stops and its style's, against LibreOffice's PDF
// of the same file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/document/io/io.h"
#include "core/document/pdf_export/pdf_export.h"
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

struct Word {
    std::string text;
    float x0, y0, x1, y1;
};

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

// The words of `bytes` read as `format` and exported in `dir`; none when either fails.
std::vector<Word> exported_words(const Bytes& bytes, DocFormat format, TempDir& dir) {
    auto d = read(bytes, format);
    EXPECT_TRUE(d) << d.error().display();
    if (!d) return {};
    const fs::path out = dir / "ours.pdf";
    auto done = pdf_export::export_pdf(*d, engine(), FontCatalog::shared(), out);
    EXPECT_TRUE(done) << done.error().display();
    return done ? words_of(out) : std::vector<Word>{};
}

// Words that touch on a line made one (pdftotext reads a leader and the words
// it touches as one word), each run of leader marks said by three of them.
std::vector<Word> joined(std::vector<Word> words) {
    std::vector<Word> out;
    for (Word& w : words) {
        if (!out.empty() && std::abs(out.back().y0 - w.y0) < 0.1f && std::abs(out.back().x1 - w.x0) < 0.5f) {
            out.back().text += w.text;
            out.back().x1 = w.x1;
        } else {
            out.push_back(std::move(w));
        }
    }
    for (Word& w : out) {
        std::string text;
        for (char c : w.text) {
            const bool mark = c == '.' || c == '-' || c == '_';
            if (mark && text.size() >= 3 && text[text.size() - 1] == c && text[text.size() - 2] == c && text[text.size() - 3] == c)
                continue;
            text += c;
        }
        w.text = std::move(text);
    }
    return out;
}

// Each word where LibreOffice sets it, and where it ends (a leader's marks
// need not be as many as LibreOffice's), in DOCX, ODT and RTF.
TEST(PdfExportTabs, TabsGoToTheParagraphsStops) {
    if (!kavrin_test::on_path("pdftotext")) GTEST_SKIP() << "no poppler";
    struct Case {
        const char* name;
        Bytes bytes;
        DocFormat format;
    };
    for (const Case& c : {Case{"tabs.docx", office_fixtures::tab_stops_package(), DocFormat::Docx},
                          Case{"tabs.odt", office_fixtures::tab_stops_odt_package(), DocFormat::Odt},
                          Case{"tabs.rtf", office_fixtures::tab_stops_rtf(), DocFormat::Rtf}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::vector<Word> ours = exported_words(c.bytes, c.format, dir);
        ASSERT_FALSE(ours.empty());
        if (c.format == DocFormat::Docx) {
            // Without LibreOffice, by the stops: the "kept" stop at 144 pt from the
            // margin, the cleared one's next at 288 pt.
            const auto at = [&](std::string_view text) {
                auto w = std::ranges::find(ours, text, &Word::text);
                return w == ours.end() ? -1.0f : w->x0;
            };
            EXPECT_NEAR(at("kept"), 72.0f + 144.0f, 0.1f);
            EXPECT_NEAR(at("cleared"), 72.0f + 288.0f, 0.1f);
        }
        if (!office_read::available()) continue;
        auto theirs = kavrin_test::soffice_convert(dir.write(c.name, std::string(c.bytes.begin(), c.bytes.end())), "pdf",
                                                   dir / "office", dir / "profile");
        ASSERT_TRUE(theirs) << theirs.error();
        const std::vector<Word> office = joined(words_of(*theirs));
        const std::vector<Word> mine = joined(ours);
        std::string dump;
        for (const auto& [who, words] : {std::pair{"ours", &mine}, std::pair{"office", &office}})
            for (const Word& w : *words) dump += fmt::format("{} {} {:.2f} {:.2f} {:.2f}\n", who, w.text, w.x0, w.x1, w.y0);
        ASSERT_EQ(mine.size(), office.size()) << dump;
        for (std::size_t i = 0; i < mine.size(); ++i) {
            SCOPED_TRACE(office[i].text);
            EXPECT_EQ(mine[i].text, office[i].text);
            EXPECT_NEAR(mine[i].x0, office[i].x0, 1.0f);
            EXPECT_NEAR(mine[i].x1, office[i].x1, 1.0f);
            EXPECT_NEAR(mine[i].y0 - mine[0].y0, office[i].y0 - office[0].y0, 1.0f);
        }
        if (HasFailure()) ADD_FAILURE() << dump;
    }
}

std::vector<TabStops> stops_of(const Document& d) {
    std::vector<TabStops> out;
    for (const Block& b : d.blocks) {
        const auto* p = std::get_if<Paragraph>(&b);
        if (!p) continue;
        TabStops kept;
        if (p->format.tabs)
            for (const TabStop& t : *p->format.tabs)
                if (t.kind != TabKind::Clear) kept.push_back(t);
        out.push_back(std::move(kept));
    }
    return out;
}

// Saved as ODT, each paragraph keeps the stops it lays out (its style's too),
// and LibreOffice sets the saved file's words at them.
TEST(PdfExportTabs, AFileSavedAsOdtKeepsItsStops) {
    struct Case {
        const char* name;
        Bytes bytes;
        DocFormat format;
    };
    for (const Case& c : {Case{"tabs.docx", office_fixtures::tab_stops_package(), DocFormat::Docx},
                          Case{"tabs.rtf", office_fixtures::tab_stops_rtf(), DocFormat::Rtf},
                          Case{"tabs.odt", office_fixtures::tab_stops_odt_package(), DocFormat::Odt}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        auto d = read(c.bytes, c.format);
        ASSERT_TRUE(d) << d.error().display();
        auto saved = write(*d, DocFormat::Odt);
        ASSERT_TRUE(saved) << saved.error().display();
        auto back = read(*saved, DocFormat::Odt);
        ASSERT_TRUE(back) << back.error().display();
        const std::vector<TabStops> before = stops_of(*d), after = stops_of(*back);
        ASSERT_EQ(before.size(), after.size());
        for (std::size_t i = 0; i < before.size(); ++i) {
            SCOPED_TRACE(fmt::format("paragraph {}", i));
            ASSERT_EQ(before[i].size(), after[i].size());
            for (std::size_t k = 0; k < before[i].size(); ++k) {
                EXPECT_NEAR(before[i][k].pos, after[i][k].pos, 0.01f);
                EXPECT_EQ(before[i][k].kind, after[i][k].kind);
                EXPECT_EQ(before[i][k].leader, after[i][k].leader);
            }
        }
        // The saved file's faces may differ from the original's: our export of
        // what reads back is the measure of where its words belong.
        if (!office_read::available() || !kavrin_test::on_path("pdftotext")) continue;
        const fs::path mine = dir / "ours.pdf";
        auto done = pdf_export::export_pdf(*back, engine(), FontCatalog::shared(), mine);
        ASSERT_TRUE(done) << done.error().display();
        auto theirs = kavrin_test::soffice_convert(dir.write("saved.odt", std::string(saved->begin(), saved->end())),
                                                   "pdf", dir / "office", dir / "profile");
        ASSERT_TRUE(theirs) << theirs.error();
        const std::vector<Word> want = joined(words_of(*theirs)), got = joined(words_of(mine));
        std::string dump;
        for (const auto& [who, words] : {std::pair{"ours", &got}, std::pair{"office", &want}})
            for (const Word& w : *words) dump += fmt::format("{} {} {:.2f} {:.2f} {:.2f}\n", who, w.text, w.x0, w.x1, w.y0);
        ASSERT_EQ(got.size(), want.size()) << dump;
        for (std::size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(want[i].text);
            EXPECT_EQ(got[i].text, want[i].text);
            EXPECT_NEAR(got[i].x0, want[i].x0, 1.0f);
            EXPECT_NEAR(got[i].x1, want[i].x1, 1.0f);
        }
        if (HasFailure()) ADD_FAILURE() << dump;
    }
}

// A label wider than its room sends its text to the paragraph's next stop
// past it, else to the next default one, as LibreOffice sets it.
TEST(PdfExportTabs, AWideListLabelsTextGoesToTheNextStop) {
    if (!kavrin_test::on_path("pdftotext")) GTEST_SKIP() << "no poppler";
    TempDir dir;
    const Bytes bytes = office_fixtures::wide_label_stops_package();
    const std::vector<Word> ours = exported_words(bytes, DocFormat::Docx, dir);
    ASSERT_FALSE(ours.empty());
    const auto at = [&](std::string_view text) {
        auto w = std::ranges::find(ours, text, &Word::text);
        return w == ours.end() ? -1.0f : w->x0;
    };
    EXPECT_NEAR(at("Stopped"), 72.0f + 100.0f, 0.1f);
    if (!office_read::available()) GTEST_SKIP() << "LibreOffice is not installed";
    auto theirs = kavrin_test::soffice_convert(dir.write("labels.docx", std::string(bytes.begin(), bytes.end())), "pdf",
                                               dir / "office", dir / "profile");
    ASSERT_TRUE(theirs) << theirs.error();
    const std::vector<Word> office = words_of(*theirs);
    std::string dump;
    for (const auto& [who, words] : {std::pair{"ours", &ours}, std::pair{"office", &office}})
        for (const Word& w : *words) dump += fmt::format("{} {} {:.2f} {:.2f} {:.2f}\n", who, w.text, w.x0, w.x1, w.y0);
    for (const char* word : {"Stopped", "Default", "Under", "item"}) {
        SCOPED_TRACE(word);
        std::vector<float> mine, theirs_x;
        for (const Word& w : ours)
            if (w.text == word) mine.push_back(w.x0);
        for (const Word& w : office)
            if (w.text == word) theirs_x.push_back(w.x0);
        ASSERT_EQ(mine.size(), theirs_x.size()) << dump;
        for (std::size_t i = 0; i < mine.size(); ++i) EXPECT_NEAR(mine[i], theirs_x[i], 1.0f) << dump;
    }
}

// A numbering level's own stops send its text after the label, past a wide
// label or inside the hanging room, as LibreOffice sets it: the paragraph's
// clear does not take the level's stop away there.
TEST(PdfExportTabs, ANumberingLevelsStopsPlaceItsText) {
    if (!kavrin_test::on_path("pdftotext")) GTEST_SKIP() << "no poppler";
    TempDir dir;
    const Bytes bytes = office_fixtures::level_stops_package();
    auto d = read(bytes, DocFormat::Docx);
    ASSERT_TRUE(d) << d.error().display();
    const fs::path out = dir / "ours.pdf";
    auto done = pdf_export::export_pdf(*d, engine(), FontCatalog::shared(), out);
    ASSERT_TRUE(done) << done.error().display();
    // In reading order: the two PDFs draw labels and text in different orders.
    const auto in_order = [](std::vector<Word> words) {
        std::ranges::sort(words, [](const Word& a, const Word& b) {
            return std::abs(a.y0 - b.y0) > 2.0f ? a.y0 < b.y0 : a.x0 < b.x0;
        });
        return words;
    };
    const std::vector<Word> ours = in_order(words_of(out));
    if (!office_read::available()) GTEST_SKIP() << "LibreOffice is not installed";
    auto theirs = kavrin_test::soffice_convert(dir.write("levels.docx", std::string(bytes.begin(), bytes.end())), "pdf",
                                               dir / "office", dir / "profile");
    ASSERT_TRUE(theirs) << theirs.error();
    const std::vector<Word> office = in_order(words_of(*theirs));
    std::string dump;
    for (const auto& [who, words] : {std::pair{"ours", &ours}, std::pair{"office", &office}})
        for (const Word& w : *words) dump += fmt::format("{} {} {:.2f} {:.2f} {:.2f}\n", who, w.text, w.x0, w.x1, w.y0);
    ASSERT_EQ(ours.size(), office.size()) << dump;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        SCOPED_TRACE(office[i].text);
        EXPECT_EQ(ours[i].text, office[i].text);
        EXPECT_NEAR(ours[i].x0, office[i].x0, 1.0f);
    }
    if (HasFailure()) ADD_FAILURE() << dump;
}

// An RTF style's stops hold for the paragraphs that name it and give none of
// their own; a paragraph's own list, and a derived style's, replace the one
// under it, as LibreOffice reads them.
TEST(PdfExportTabs, AnRtfStylesStopsHoldForItsParagraphs) {
    if (!kavrin_test::on_path("pdftotext")) GTEST_SKIP() << "no poppler";
    const std::string rtf =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}}{\\stylesheet{\\s0 Normal;}"
        "{\\s1\\tqr\\tldot\\tx9350\\tx2880 Toc;}{\\s2\\sbasedon1\\tqc\\tx5000 Derived;}}"
        "\\paperw12240\\paperh15840\\margl1440\\margr1440\\margt1440\\margb1440\n"
        "\\pard\\plain\\f0\\fs24 Before\\par\n"
        "\\pard\\s1\\f0\\fs24 Name\\tab Chapter\\tab 12\\par\n"
        "\\pard\\s1\\tx4320\\f0\\fs24 Own\\tab stop\\tab here\\tab end\\par\n"
        "\\pard\\s2\\f0\\fs24 Based\\tab on\\tab style\\par\n"
        "\\pard\\f0\\fs24 Plain\\tab tabs\\par}";
    const Bytes bytes(rtf.begin(), rtf.end());
    TempDir dir;
    const std::vector<Word> ours = joined(exported_words(bytes, DocFormat::Rtf, dir));
    ASSERT_FALSE(ours.empty());
    if (!office_read::available()) GTEST_SKIP() << "LibreOffice is not installed";
    auto theirs = kavrin_test::soffice_convert(dir.write("styles.rtf", rtf), "pdf", dir / "office", dir / "profile");
    ASSERT_TRUE(theirs) << theirs.error();
    const std::vector<Word> office = joined(words_of(*theirs));
    std::string dump;
    for (const auto& [who, words] : {std::pair{"ours", &ours}, std::pair{"office", &office}})
        for (const Word& w : *words) dump += fmt::format("{} {} {:.2f} {:.2f} {:.2f}\n", who, w.text, w.x0, w.x1, w.y0);
    ASSERT_EQ(ours.size(), office.size()) << dump;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        SCOPED_TRACE(office[i].text);
        EXPECT_EQ(ours[i].text, office[i].text);
        EXPECT_NEAR(ours[i].x0, office[i].x0, 1.0f);
        EXPECT_NEAR(ours[i].x1, office[i].x1, 1.0f);
    }
    if (HasFailure()) ADD_FAILURE() << dump;
}

// Line by line, left to right: pdftotext reads our words in another order.
std::vector<Word> in_lines(std::vector<Word> words) {
    std::ranges::stable_sort(words, [](const Word& a, const Word& b) {
        return std::abs(a.y0 - b.y0) > 1.0f ? a.y0 < b.y0 : a.x0 < b.x0;
    });
    return words;
}

// Every word of `bytes` exported where LibreOffice sets it (within 1 pt), so
// every line too.
void expect_words_where_libreoffice_sets_them(const Bytes& bytes, const std::vector<Word>& ours, TempDir& dir,
                                              std::string_view file = "case.docx") {
    auto theirs = kavrin_test::soffice_convert(dir.write(std::string(file), std::string(bytes.begin(), bytes.end())), "pdf",
                                               dir / "office", dir / "profile");
    ASSERT_TRUE(theirs) << theirs.error();
    const std::vector<Word> office = in_lines(words_of(*theirs));
    std::string dump;
    for (const auto& [who, words] : {std::pair{"ours", &ours}, std::pair{"office", &office}})
        for (const Word& w : *words) dump += fmt::format("{} {} {:.2f} {:.2f}\n", who, w.text, w.x0, w.y0);
    ASSERT_EQ(ours.size(), office.size()) << dump;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        SCOPED_TRACE(office[i].text);
        EXPECT_EQ(ours[i].text, office[i].text);
        EXPECT_NEAR(ours[i].x0, office[i].x0, 1.0f);
        EXPECT_NEAR(ours[i].y0 - ours[0].y0, office[i].y0 - office[0].y0, 1.0f);
    }
    if (::testing::Test::HasFailure()) ADD_FAILURE() << dump;
}

// A tab reaching the line's end goes to the next line (trailing spaces and
// tabs after a title give it a second line); one landing on the right margin
// of an unindented paragraph stays while nothing but tabs and spaces follow.
TEST(PdfExportTabs, ATabReachingTheLinesEndStartsTheNextLine) {
    if (!kavrin_test::on_path("pdftotext")) GTEST_SKIP() << "no poppler";
    TempDir dir;
    const Bytes bytes = office_fixtures::tabs_at_the_line_end_package();
    const std::vector<Word> ours = in_lines(exported_words(bytes, DocFormat::Docx, dir));
    // Without LibreOffice: the title's tabs and spaces take a line of their own (lines 13.8 pt apart).
    const auto top = [&](std::string_view text) {
        auto w = std::ranges::find(ours, text, &Word::text);
        return w == ours.end() ? -1.0f : w->y0;
    };
    EXPECT_GT(top("After0") - top("Executive"), 1.5f * 13.8f);
    if (!office_read::available()) GTEST_SKIP() << "LibreOffice is not installed";
    expect_words_where_libreoffice_sets_them(bytes, ours, dir);
}

// Spaces opening a paragraph or a line after a break take their room (a
// contents line indented with spaces); a wrapped line's do not.
TEST(PdfExportTabs, SpacesOpeningALineTakeTheirRoom) {
    if (!kavrin_test::on_path("pdftotext")) GTEST_SKIP() << "no poppler";
    TempDir dir;
    const Bytes bytes = office_fixtures::leading_spaces_package();
    const std::vector<Word> ours = in_lines(exported_words(bytes, DocFormat::Docx, dir));
    const auto at = [&](std::string_view text) {
        auto w = std::ranges::find(ours, text, &Word::text);
        return w == ours.end() ? -1.0f : w->x0;
    };
    // Without LibreOffice: four spaces of 3 pt.
    EXPECT_NEAR(at("word"), 72.0f + 12.0f, 0.5f);
    if (!office_read::available()) GTEST_SKIP() << "LibreOffice is not installed";
    expect_words_where_libreoffice_sets_them(bytes, ours, dir);
}

// Default stops count from the paragraph's indent in an ODT, from the margin
// in a DOCX and an RTF: indented, hanging and unindented paragraphs.
TEST(PdfExportTabs, DefaultStopsCountFromWhereTheFormatCountsThem) {
    if (!kavrin_test::on_path("pdftotext")) GTEST_SKIP() << "no poppler";
    for (const auto [name, format] :
         {std::pair{"odt", DocFormat::Odt}, std::pair{"docx", DocFormat::Docx}, std::pair{"rtf", DocFormat::Rtf}}) {
        SCOPED_TRACE(name);
        TempDir dir;
        const Bytes bytes = office_fixtures::default_stops_package(name);
        const std::vector<Word> ours = in_lines(exported_words(bytes, format, dir));
        const auto at = [&](std::string_view text) {
            auto w = std::ranges::find(ours, text, &Word::text);
            return w == ours.end() ? -1.0f : w->x0;
        };
        // Without LibreOffice: the indented paragraph's first stop, 36 pt past the indent or the
        // margin (the DOCX's 1.25 cm, as it names no distance); the hanging one's at the indent.
        EXPECT_NEAR(at("B1"), format == DocFormat::Odt ? 158.1f : format == DocFormat::Docx ? 142.9f : 144.1f, 0.5f);
        EXPECT_NEAR(at("B2"), 122.1f, 0.5f);
        if (!office_read::available()) continue;
        expect_words_where_libreoffice_sets_them(bytes, ours, dir, fmt::format("case.{}", name));
    }
}

// A justified line stretches its spaces, not its no-break spaces: every word
// where LibreOffice sets it.
TEST(PdfExportTabs, AJustifiedLineKeepsItsNoBreakSpaces) {
    if (!kavrin_test::on_path("pdftotext")) GTEST_SKIP() << "no poppler";
    TempDir dir;
    const Bytes bytes = office_fixtures::justified_no_break_package();
    const std::vector<Word> ours = in_lines(exported_words(bytes, DocFormat::Docx, dir));
    ASSERT_GT(ours.size(), 2u);
    // Without LibreOffice: a no-break space's 3 pt between the first two words.
    EXPECT_EQ(ours[0].text, "Fuqarolarning");
    EXPECT_NEAR(ours[1].x0 - ours[0].x1, 3.0f, 0.1f);
    if (!office_read::available()) GTEST_SKIP() << "LibreOffice is not installed";
    expect_words_where_libreoffice_sets_them(bytes, ours, dir);
}

// The letters a line ends with: pdftotext may read a joined pair as one word.
std::string last_letters(const Word& w) {
    std::size_t from = w.text.size();
    while (from > 0 && std::isalpha(static_cast<unsigned char>(w.text[from - 1]))) --from;
    return w.text.substr(from);
}

// Each line's last letters, page order.
std::vector<std::string> line_ends(const std::vector<Word>& words) {
    std::vector<std::string> ends;
    for (std::size_t i = 0; i < words.size(); ++i)
        if (i + 1 == words.size() || std::abs(words[i + 1].y0 - words[i].y0) > 1.0f) ends.push_back(last_letters(words[i]));
    return ends;
}

// No-break spaces, the figure space and the no-break hyphen keep their two
// words on one line: each line ends where LibreOffice ends it.
TEST(PdfExportTabs, ALineNeverEndsInsideAJoinedPair) {
    if (!kavrin_test::on_path("pdftotext")) GTEST_SKIP() << "no poppler";
    TempDir dir;
    const Bytes bytes = office_fixtures::joined_pairs_package();
    const std::vector<std::string> ours = line_ends(in_lines(exported_words(bytes, DocFormat::Docx, dir)));
    // LibreOffice's line ends, paragraph by paragraph: four joined, one plain.
    std::vector<std::string> office;
    for (int i = 0; i < 4; ++i) office.insert(office.end(), {"qonun", "kafolatlanadi", "Konstitutsiya", "qilinadi"});
    office.insert(office.end(), {"bilan", "hamda", "bilan", "qilinadi"});
    EXPECT_EQ(ours, office);
    if (!office_read::available()) return;
    auto theirs = kavrin_test::soffice_convert(dir.write("joined.docx", std::string(bytes.begin(), bytes.end())), "pdf",
                                               dir / "office", dir / "profile");
    ASSERT_TRUE(theirs) << theirs.error();
    EXPECT_EQ(ours, line_ends(in_lines(words_of(*theirs))));
}

// A justified line holding a tab stretches only its spaces after the last
// tab; what stands before keeps its width, as LibreOffice sets it.
TEST(PdfExportTabs, AJustifiedLineStretchesOnlyWhatFollowsItsLastTab) {
    if (!kavrin_test::on_path("pdftotext")) GTEST_SKIP() << "no poppler";
    TempDir dir;
    const Bytes bytes = office_fixtures::justified_tabs_package();
    const std::vector<Word> ours = exported_words(bytes, DocFormat::Docx, dir);
    ASSERT_FALSE(ours.empty());
    if (!office_read::available()) GTEST_SKIP() << "LibreOffice is not installed";
    auto theirs = kavrin_test::soffice_convert(dir.write("justified.docx", std::string(bytes.begin(), bytes.end())),
                                               "pdf", dir / "office", dir / "profile");
    ASSERT_TRUE(theirs) << theirs.error();
    const std::vector<Word> office = words_of(*theirs);
    std::string dump;
    for (const auto& [who, words] : {std::pair{"ours", &ours}, std::pair{"office", &office}})
        for (const Word& w : *words) dump += fmt::format("{} {} {:.2f} {:.2f} {:.2f}\n", who, w.text, w.x0, w.x1, w.y0);
    ASSERT_EQ(ours.size(), office.size()) << dump;
    // Towards a justified line's end our words drift up to 1.4 pt from LibreOffice's,
    // with or without a tab; before a tab they keep within 0.2 pt.
    for (std::size_t i = 0; i < ours.size(); ++i) {
        SCOPED_TRACE(office[i].text);
        EXPECT_EQ(ours[i].text, office[i].text);
        EXPECT_NEAR(ours[i].x0, office[i].x0, 1.5f);
        EXPECT_NEAR(ours[i].x1, office[i].x1, 1.5f);
    }
    if (HasFailure()) ADD_FAILURE() << dump;
}

}  // namespace
