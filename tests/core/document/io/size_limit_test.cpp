// A small package that inflates to millions of paragraphs or runs is refused as too large
// before it costs gigabytes; a large real document still opens.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>

#include "core/document/io/io.h"
#include "core/document/limits.h"
#include "tests/core/document/io/run_pairs.h"
#include "tests/core/document/odt/fixture.h"
#include "tests/support/bytes.h"
#include "tests/support/measure.h"
#include "tests/support/streamed_docx.h"
#include "tests/support/zip_raw.h"

using namespace kavrin_core::document;

namespace {

// The package `fresh` wrote, with its main part replaced by `main`.
Bytes with_main_part(const Bytes& fresh, const std::string& name, const std::string& main) {
    std::vector<zip_raw::Written> out;
    for (const zip_raw::Entry& e : zip_raw::entries(fresh)) {
        if (e.name == name) out.push_back(zip_raw::deflated(name, main));
        else out.push_back({e.name, e.method, e.compressed, e.crc, e.size, e.flags});
    }
    return zip_raw::build(out);
}

using run_pairs::repeated;

constexpr std::string_view kDocxHead =
    R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)";
constexpr std::string_view kDocxTail = "</w:body></w:document>";
constexpr std::string_view kOdtHead =
    R"(<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
    R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.3">)"
    R"(<office:body><office:text>)";
constexpr std::string_view kOdtTail = "</office:text></office:body></office:document-content>";

}  // namespace

TEST(SizeLimit, MillionsOfParagraphsOrRunsAreRefusedAsTooLargeWithoutTheMemory) {
    const Document small = Document::from_paragraphs({Paragraph::plain("a")});
    const Bytes docx = *write(small, DocFormat::Docx);
    const Bytes odt = *write(small, DocFormat::Odt);
    struct Case {
        const char* name;
        DocFormat format;
        Bytes bytes;
    };
    const Case cases[] = {
        {"5 million empty paragraphs", DocFormat::Docx,
         with_main_part(docx, "word/document.xml", repeated(kDocxHead, "<w:p></w:p>", 5'000'000, kDocxTail))},
        {"5 million runs in one paragraph", DocFormat::Docx,
         with_main_part(docx, "word/document.xml",
                        repeated(std::string(kDocxHead) + "<w:p>", "<w:r><w:t>a</w:t></w:r>", 5'000'000,
                                 std::string("</w:p>") + std::string(kDocxTail)))},
        {"odt paragraphs", DocFormat::Odt,
         with_main_part(odt, "content.xml", repeated(kOdtHead, "<text:p/>", max_paragraphs + 1, kOdtTail))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_LT(c.bytes.size(), 1u << 20) << "a small file";
        const long grown = kavrin_test::peak_memory_added([&] {
            auto opened = read(c.bytes, c.format);
            if (opened) return false;
            const auto* conversion = opened.error().get_if<kavrin_core::error::Conversion>();
            return conversion && conversion->too_large &&
                   opened.error().display().find("document too large: more than") != std::string::npos;
        });
        ASSERT_GT(grown, 0) << "refused as too large";
        // The inflated part (tens of MiB) is read; nothing is built from it.
        EXPECT_LT(grown, 400l << 20);
    }

    // The limits sit far above a real long document: 20,000 paragraphs of a few runs read.
    std::vector<Paragraph> many(20'000, Paragraph::plain("Uzun hujjatning bir xatboshisi."));
    auto big = write(Document::from_paragraphs(std::move(many)), DocFormat::Docx);
    ASSERT_TRUE(big);
    auto opened = read(*big, DocFormat::Docx);
    ASSERT_TRUE(opened) << opened.error().display();
    EXPECT_EQ(opened->blocks.size(), 20'000u);
}

namespace {

constexpr std::string_view kW = R"(xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")";
constexpr std::string_view kR = R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";

// A DOCX whose body points at a header and a footer, with footnotes, endnotes and comments
// beside it; `bloated` maps part names to their markup, the others stay small.
Bytes docx_with_stories(const std::vector<zip_raw::Written>& bloated) {
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    const std::string rels =
        R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rH" Type=")" + rel + R"(header" Target="header1.xml"/>)"
        R"(<Relationship Id="rF" Type=")" + rel + R"(footer" Target="footer1.xml"/>)"
        R"(<Relationship Id="rN" Type=")" + rel + R"(footnotes" Target="footnotes.xml"/>)"
        R"(<Relationship Id="rE" Type=")" + rel + R"(endnotes" Target="endnotes.xml"/>)"
        R"(<Relationship Id="rC" Type=")" + rel + R"(comments" Target="comments.xml"/>)"
        "</Relationships>";
    const std::string body = "<w:document " + std::string(kW) + " " + std::string(kR) +
                             R"(><w:body><w:p><w:r><w:t>a</w:t></w:r></w:p><w:sectPr>)"
                             R"(<w:headerReference w:type="default" r:id="rH"/>)"
                             R"(<w:footerReference w:type="default" r:id="rF"/></w:sectPr></w:body></w:document>)";
    std::map<std::string, std::string> small{
        {"word/header1.xml", "<w:hdr " + std::string(kW) + "><w:p/></w:hdr>"},
        {"word/footer1.xml", "<w:ftr " + std::string(kW) + "><w:p/></w:ftr>"},
        {"word/footnotes.xml", "<w:footnotes " + std::string(kW) + "/>"},
        {"word/endnotes.xml", "<w:endnotes " + std::string(kW) + "/>"},
        {"word/comments.xml", "<w:comments " + std::string(kW) + "/>"},
    };
    const Bytes fresh = *write(Document::from_paragraphs({Paragraph::plain("a")}), DocFormat::Docx);
    std::vector<zip_raw::Written> out;
    for (const zip_raw::Entry& e : zip_raw::entries(fresh)) {
        if (e.name == "word/document.xml") out.push_back(zip_raw::deflated(e.name, body));
        else if (e.name == "word/_rels/document.xml.rels") out.push_back(zip_raw::deflated(e.name, rels));
        else out.push_back({e.name, e.method, e.compressed, e.crc, e.size, e.flags});
    }
    for (const zip_raw::Written& w : bloated) {
        small.erase(w.name);
        out.push_back(w);
    }
    for (const auto& [name, text] : small) out.push_back(zip_raw::deflated(name, text));
    return zip_raw::build(out);
}

// An ODT package with these parts in place of its content and styles.
Bytes odt_with(const std::vector<zip_raw::Written>& parts) {
    const Bytes fresh = *write(Document::from_paragraphs({Paragraph::plain("a")}), DocFormat::Odt);
    std::vector<zip_raw::Written> out;
    for (const zip_raw::Entry& e : zip_raw::entries(fresh)) {
        bool replaced = false;
        for (const zip_raw::Written& w : parts) replaced = replaced || w.name == e.name;
        if (!replaced) out.push_back({e.name, e.method, e.compressed, e.crc, e.size, e.flags});
    }
    for (const zip_raw::Written& w : parts) out.push_back(w);
    return zip_raw::build(out);
}

zip_raw::Written empty_paragraphs(std::string name, std::string_view root, std::string_view inner_open,
                                  std::string_view inner_close, std::size_t n) {
    return zip_raw::streamed(std::move(name), "<" + std::string(root) + " " + std::string(kW) + ">" + std::string(inner_open),
                             "<w:p/>", n, std::string(inner_close) + "</" + std::string(root) + ">");
}

}  // namespace

// Every story counts, whatever prefix names it: millions of empty paragraphs in a header, a
// footer, the notes or the comments, spread over two bands, bound to another prefix in an
// ODT body or in its styles' page header, and one paragraph of 500 million characters.
// Each small file is refused as too large before it costs 400 MiB.
TEST(SizeLimit, EveryStoryAndEveryCharacterIsCountedBeforeATreeIsBuilt) {
    constexpr std::size_t kMany = max_paragraphs + 500'000;
    constexpr std::size_t kHalf = max_paragraphs / 2 + 1000;
    const std::string odt_ns =
        R"(xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
        R"(xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" )";
    struct Case {
        const char* name;
        DocFormat format;
        std::function<Bytes()> build;
    };
    const Case cases[] = {
        {"docx header", DocFormat::Docx,
         [&] { return docx_with_stories({empty_paragraphs("word/header1.xml", "w:hdr", "", "", kMany)}); }},
        {"docx footer", DocFormat::Docx,
         [&] { return docx_with_stories({empty_paragraphs("word/footer1.xml", "w:ftr", "", "", kMany)}); }},
        {"docx header and footer, each under the limit", DocFormat::Docx,
         [&] {
             return docx_with_stories({empty_paragraphs("word/header1.xml", "w:hdr", "", "", kHalf),
                                       empty_paragraphs("word/footer1.xml", "w:ftr", "", "", kHalf)});
         }},
        {"docx footnotes", DocFormat::Docx,
         [&] {
             return docx_with_stories({empty_paragraphs("word/footnotes.xml", "w:footnotes",
                                                        R"(<w:footnote w:id="1">)", "</w:footnote>", kMany)});
         }},
        {"docx endnotes", DocFormat::Docx,
         [&] {
             return docx_with_stories({empty_paragraphs("word/endnotes.xml", "w:endnotes", R"(<w:endnote w:id="1">)",
                                                        "</w:endnote>", kMany)});
         }},
        {"docx comments", DocFormat::Docx,
         [&] {
             return docx_with_stories({empty_paragraphs("word/comments.xml", "w:comments",
                                                        R"(<w:comment w:id="0" w:author="x">)", "</w:comment>", kMany)});
         }},
        {"odt body under the prefix t:", DocFormat::Odt,
         [&] {
             return odt_with({zip_raw::streamed(
                 "content.xml",
                 "<office:document-content " + odt_ns +
                     R"(xmlns:t="urn:oasis:names:tc:opendocument:xmlns:text:1.0"><office:body><office:text>)",
                 "<t:p/>", kMany, "</office:text></office:body></office:document-content>")});
         }},
        {"odt page header in the styles", DocFormat::Odt,
         [&] {
             return odt_with({zip_raw::streamed(
                 "styles.xml",
                 "<office:document-styles " + odt_ns +
                     R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"><office:master-styles>)"
                     R"(<style:master-page style:name="Standard"><style:header>)",
                 "<text:p/>", kMany, "</style:header></style:master-page></office:master-styles></office:document-styles>")});
         }},
        {"odt paragraph of 500 million characters", DocFormat::Odt,
         [&] {
             return odt_with({zip_raw::streamed(
                 "content.xml",
                 "<office:document-content " + odt_ns +
                     R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"><office:body><office:text><text:p>)",
                 std::string(1000, 'a'), 500'000, "</text:p></office:text></office:body></office:document-content>")});
         }},
        {"docx paragraph of 100 million characters in many runs", DocFormat::Docx,
         [&] {
             return docx_with_stories({zip_raw::streamed(
                 "word/header1.xml", "<w:hdr " + std::string(kW) + "><w:p>",
                 "<w:r><w:t>" + std::string(1000, 'a') + "</w:t></w:r>", 100'000, "</w:p></w:hdr>")});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = c.build();
        EXPECT_LT(bytes.size(), 1u << 20) << "a small file";
        const long grown = kavrin_test::peak_memory_added([&] {
            auto opened = read(bytes, c.format);
            if (opened) return false;
            const auto* conversion = opened.error().get_if<kavrin_core::error::Conversion>();
            return conversion && conversion->too_large;
        });
        ASSERT_GE(grown, 0) << "refused as too large";
        EXPECT_LT(grown, 400l << 20);
    }
}

// A document read without a count of its markup (RTF, HTML, Markdown) is judged on its
// model: paragraphs in every story add up, wherever they sit.
TEST(SizeLimit, AReadDocumentCountsTheParagraphsOfEveryStory) {
    const std::size_t half = max_paragraphs / 2 + 1;
    const std::vector<Paragraph> many(half, Paragraph::plain(""));
    struct Case {
        const char* name;
        std::function<void(Document&)> place;  // puts the second half somewhere other than the body
    };
    const Case cases[] = {
        {"notes", [&](Document& d) { d.notes.push_back(Note{many, std::nullopt}); }},
        {"header", [&](Document& d) { d.section.header_footer.header = many; }},
        {"footer", [&](Document& d) { d.section.header_footer.footer = many; }},
        {"first-page band", [&](Document& d) { d.section.first_page = HeaderFooter{{}, many}; }},
        {"table cells",
         [&](Document& d) {
             Table t = Table::grid(1, 1);
             t.rows[0].cells[0].paragraphs = many;
             d.blocks.push_back(std::move(t));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document d;
        d.blocks.assign(half, Paragraph::plain(""));
        EXPECT_TRUE(check_size(d)) << "half the limit alone is refused";
        c.place(d);
        auto refused = check_size(d);
        ASSERT_FALSE(refused) << "the paragraphs there were not counted";
        EXPECT_EQ(refused.error().display(), "conversion error: document too large: more than 2000000 paragraphs");
    }
}

// The character limit counts characters, in a part's markup as in a read document (its
// runs and its comments): Cyrillic text of a little over half the limit, two bytes a
// letter, passes; one character past the limit does not, in any script.
TEST(SizeLimit, TheCharacterLimitCountsCharactersNotBytes) {
    std::string cyrillic;
    cyrillic.reserve(max_chars + 4000);
    while (cyrillic.size() < max_chars + 2000) cyrillic += "Ж";  // max_chars / 2 + 1000 letters
    const std::string past(max_chars + 1, 'a');
    const auto markup = [](const std::string& text) { return "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>"; };
    EXPECT_TRUE(check_markup_size(markup(cyrillic), {"p"}, {"r"}));
    auto refused = check_markup_size(markup(past), {"p"}, {"r"});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display(), "conversion error: document too large: more than 64000000 characters");

    Document d;
    d.blocks.push_back(Paragraph::plain(cyrillic));
    EXPECT_TRUE(check_size(d)) << "Cyrillic text is counted by its bytes";
    d.blocks.clear();
    Comment note;
    note.text = cyrillic;
    d.comments.push_back(std::move(note));
    EXPECT_TRUE(check_size(d)) << "a comment's Cyrillic text is counted by its bytes";
    d.comments.clear();
    d.blocks.push_back(Paragraph::plain(past));
    refused = check_size(d);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display(), "conversion error: document too large: more than 64000000 characters");
}

// RTF and HTML of 5 million paragraphs (tens of MiB of text) are refused as too large by a
// count of their markup, before a tree is built: under 400 MiB. Paragraph marks the reader
// never makes paragraphs of (an ignorable RTF group, an HTML comment or script) are not
// counted, and a long real document still reads.
TEST(SizeLimit, RtfAndHtmlOfMillionsOfParagraphsAreCountedBeforeATreeIsBuilt) {
    struct Case {
        const char* name;
        DocFormat format;
        std::string text;
    };
    const Case refused[] = {
        {"rtf", DocFormat::Rtf, repeated("{\\rtf1\\ansi ", "a\\par ", 5'000'000, "}")},
        {"html", DocFormat::Html, repeated("<html><body>", "<p>a</p>\n", 5'000'000, "</body></html>")},
        {"html, upper case", DocFormat::Html, repeated("<HTML><BODY>", "<LI>a\n", 5'000'000, "</BODY></HTML>")},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        const long grown = kavrin_test::peak_memory_added([&] {
            auto opened = read(std::span(reinterpret_cast<const std::uint8_t*>(c.text.data()), c.text.size()), c.format);
            if (opened) return false;
            const auto* conversion = opened.error().get_if<kavrin_core::error::Conversion>();
            return conversion && conversion->too_large;
        });
        ASSERT_GE(grown, 0) << "refused as too large";
        EXPECT_LT(grown, 400l << 20);
    }

    const std::string marks = repeated("", "\\par ", max_paragraphs + 1, "");
    const std::string tags = repeated("", "<p>", max_paragraphs + 1, "");
    const Case read_fine[] = {
        {"rtf marks in an ignorable group", DocFormat::Rtf, "{\\rtf1 {\\*\\kavrinx " + marks + "}Matn\\par}"},
        {"html tags in a comment and a script", DocFormat::Html,
         "<html><body><!-- " + tags + " --><script>var s = '" + tags + "';</script><p>Matn</p></body></html>"},
        {"a long rtf", DocFormat::Rtf, repeated("{\\rtf1\\ansi ", "Uzun hujjatning bir xatboshisi.\\par ", 20'000, "}")},
        {"a long html", DocFormat::Html, repeated("<html><body>", "<p>Uzun hujjatning bir xatboshisi.</p>", 20'000, "</body></html>")},
    };
    for (const Case& c : read_fine) {
        SCOPED_TRACE(c.name);
        auto opened = read(std::span(reinterpret_cast<const std::uint8_t*>(c.text.data()), c.text.size()), c.format);
        ASSERT_TRUE(opened) << opened.error().display();
        EXPECT_NE(opened->plain_text().find(c.name[0] == 'a' ? "xatboshisi" : "Matn"), std::string::npos);
    }
}

// One paragraph under the limits, however huge, reads at the cost of its markup and text, not
// of a tree and a model run for each of millions of runs: 63 million characters in one run,
// 3.9 million one-letter runs of the same formatting (which read as one run), and runs of
// two formats in turn, each a run of the model, held once.
TEST(SizeLimit, AHugeParagraphUnderTheLimitsReadsAtASmallMultipleOfItsText) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer's redzones and quarantine make a bound on the read's memory meaningless";
#endif
    auto docx_of = [&](std::string_view head, std::string_view item, std::size_t n, std::string_view tail,
                       std::string_view root_head = kDocxHead, std::string_view root_tail = kDocxTail) {
        return kavrin_test::streamed_docx(std::string(root_head) + std::string(head), item, n,
                                          std::string(tail) + std::string(root_tail));
    };
    constexpr std::size_t kChars = 63'000'000;
    constexpr std::size_t kRuns = 3'900'000;
    constexpr std::string_view kPlainHead =
        R"(<document xmlns="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><body>)";
    constexpr std::string_view kPlainTail = "</body></document>";
    // A run of the model for each, and a hundred bytes more.
    constexpr auto kModelRuns = [](std::size_t runs) { return static_cast<long>(runs * (sizeof(kavrin_core::document::Run) + 100)); };
    struct Case {
        const char* name;
        Bytes bytes;
        std::size_t chars;
        std::size_t runs;
        long budget;
        bool saved = false;  // then written back as DOCX and read again
    };
    const Case cases[] = {
        // The part's markup and the text: each held once while the tree is built, then the
        // tree's text and the run's.
        {"63 million characters in one run", docx_of("<w:p><w:r><w:t>", "a", kChars, "</w:t></w:r></w:p>"), kChars, 1,
         static_cast<long>(kChars * 5 / 2)},
        // The inflated part (23 bytes a run) is the most of it.
        {"3.9 million like runs", docx_of("<w:p>", "<w:r><w:t>a</w:t></w:r>", kRuns, "</w:p>"), kRuns, 1, 200l << 20},
        // The tree of its runs, then a model run of about 200 bytes each.
        {"500,000 runs of two formats in turn",
         docx_of("<w:p>", "<w:r><w:t>a</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>a</w:t></w:r>", 250'000, "</w:p>"),
         500'000, 500'000, 400l << 20},
        // Saving parses the source's body again, the same way.
        {"2 million like runs, saved", docx_of("<w:p>", "<w:r><w:t>a</w:t></w:r>", 2'000'000, "</w:p>"), 2'000'000, 1,
         200l << 20, true},
        // Under the run limit, none of them held as a tree, and their two formats held once
        // each: what stays is a small model run each, within the 400 MiB a read may take.
        {"3.9 million runs of two formats in turn",
         docx_of("<w:p>", "<w:r><w:t>a</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>a</w:t></w:r>", kRuns / 2, "</w:p>"),
         kRuns, kRuns, 400l << 20},
        {"3.9 million runs in turn, as the program writes them",
         docx_of("<w:p>",
                 R"(<w:r><w:t xml:space="preserve">a</w:t></w:r>)"
                 R"(<w:r><w:rPr><w:b/></w:rPr><w:t xml:space="preserve">a</w:t></w:r>)",
                 kRuns / 2, "</w:p>"),
         kRuns, kRuns, 400l << 20},
        // Written as markup as they go, not as a tree of them; read back beside the first read.
        {"2 million runs in turn, saved",
         docx_of("<w:p>", "<w:r><w:t>a</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>a</w:t></w:r>", 1'000'000, "</w:p>"),
         2'000'000, 2'000'000, 2 * kModelRuns(2'000'000), true},
        // Eight formatting elements a run, in a body without prefixes: eleven elements of
        // fewer than eight bytes each, which the parser's limits on elements would refuse past
        // 4 million though the runs are under their limit. Three of the eight stay each run's
        // kept markup.
        {"a million runs of eight formatting elements each, in turn",
         docx_of("<p>",
                 "<r><rPr><b/><i/><caps/><strike/><smallCaps/><vanish/><cs/><rtl/></rPr><t>a</t></r>"
                 "<r><rPr><b/><i/><caps/><strike/><smallCaps/><vanish/><cs/><emboss/></rPr><t>a</t></r>",
                 500'000, "</p>", kPlainHead, kPlainTail),
         1'000'000, 1'000'000, kModelRuns(1'000'000) + (200l << 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_LT(c.bytes.size(), 1u << 20) << "a small file";
        const long grown = kavrin_test::peak_memory_added([&] {
            auto opened = read(c.bytes, DocFormat::Docx);
            if (opened && c.saved) {
                auto written = write(*opened, DocFormat::Docx);
                if (!written) return false;
                opened = read(*written, DocFormat::Docx);
            }
            if (!opened || opened->blocks.size() != 1) return false;
            const Paragraph& p = std::get<Paragraph>(opened->blocks[0]);
            // Looked at in place: a copy of the text would weigh as much as the read.
            std::size_t letters = 0;
            for (const kavrin_core::document::Run& run : p.runs) letters += std::ranges::count(run.text, 'a');
            return p.runs.size() == c.runs && letters == c.chars && p.char_len() == c.chars &&
                   p.runs.back().style->bold == (c.runs > 1);
        });
        ASSERT_GT(grown, 0) << "read whole, as one paragraph of its runs";
        EXPECT_LT(grown, c.budget);
    }
}

// The same runs of two formats in the other formats that mark a run's format: each
// format is held once, not a record of it a run.
TEST(SizeLimit, RunsOfTwoFormatsInTurnReadAtAModelRunEachInEveryFormat) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer's redzones and quarantine make a bound on the read's memory meaningless";
#endif
    constexpr std::size_t kPairs = 1'000'000;
    struct Case {
        const char* name;
        Bytes bytes;
        DocFormat format;
        long budget;
    };
    // A model run each; a formatting record of its own for each formatted run adds a hundred MiB or more.
    const long model = static_cast<long>(2 * kPairs * sizeof(kavrin_core::document::Run));
    const Case cases[] = {
        // The content part's tree of its spans and texts stays beside the model.
        {"ODT", run_pairs::odt(kPairs), DocFormat::Odt, model + (440l << 20)},
        // The paragraph's runs are moved into the finished paragraph one by one: two lists of them at the end.
        {"RTF", run_pairs::rtf(kPairs), DocFormat::Rtf, 2 * model + (40l << 20)},
        {"HTML", run_pairs::html(kPairs), DocFormat::Html, model + (60l << 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const long grown = kavrin_test::peak_memory_added([&] {
            auto opened = read(c.bytes, c.format);
            if (!opened || opened->blocks.empty()) return false;
            const Paragraph& p = std::get<Paragraph>(opened->blocks[0]);
            return p.runs.size() == 2 * kPairs && p.runs.front().style->bold && !p.runs.back().style->bold;
        });
        ASSERT_GT(grown, 0) << "read whole, as one paragraph of its runs";
        EXPECT_LT(grown, c.budget);
    }
}
