/*
 * Exercises reading, writing and saving documents through real files in a temporary folder, one
 * fresh folder for each fixture test. Most tests build or read a Document, pass it through save or
 * write, then read the result back and compare text, blocks or raw bytes. A save goes to a part
 * file beside the target and is then renamed over it, so many checks look both at the target and
 * at what is left in its folder. Failures are checked by the path or message of the returned
 * error, since that tells which step stopped.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "core/document/io/io.h"
#include "core/document/metrics/metrics.h"
#include "core/document/text/text_format.h"
#include "tests/support/as_nobody.h"
#include "tests/support/bytes.h"
#include "tests/support/planted_link.h"
#include "tests/support/temp_dir.h"

using namespace kavrin_core::document;
namespace fs = std::filesystem;

namespace {

class DocumentIo : public ::testing::Test {
protected:
    kavrin_test::TempDir tmp_;
    // Must stay below tmp_: members are initialised in the order they are declared, and this one
    // asks tmp_ for its path.
    fs::path dir_ = tmp_.path();
};

using kavrin_test::bytes_of;

}  // namespace

TEST_F(DocumentIo, ReadsAndSavesPlainTextInItsOwnEncoding) {
    // windows-1251 with CR LF line ends.
    fs::path file = dir_ / "notes.txt";
    // These bytes are not valid UTF-8: 0xCF opens a two-byte sequence, but 0xF0 cannot continue
    // it. The reader therefore has to settle on another encoding, and it has to notice the CR LF
    // pairs too.
    std::ofstream(file, std::ios::binary) << "\xCF\xF0\xE8\xE2\xE5\xF2\r\n\xEC\xE8\xF0\r\n";
    auto doc = read_path(file, DocFormat::Text);
    ASSERT_TRUE(doc) << doc.error().display();
    EXPECT_EQ(doc->format, DocFormat::Text);
    ASSERT_TRUE(doc->text);
    EXPECT_EQ(doc->text->encoding, text::Encoding::windows1251());
    EXPECT_EQ(doc->text->newline, text::Newline::CrLf);

    // No encoding is passed to save. It comes from doc->text, filled in by the reader, so losing
    // that field on the way would change the bytes compared below.
    ASSERT_TRUE(save(*doc, file, DocFormat::Text));
    EXPECT_EQ(kavrin_test::read_file(file), "\xCF\xF0\xE8\xE2\xE5\xF2\r\n\xEC\xE8\xF0\r\n");
    EXPECT_FALSE(fs::exists(dir_ / "notes.txt.part"));

    // A character the code page lacks becomes "?" without an error.
    Document more = *doc;
    more.blocks.push_back(Paragraph::plain("\xE2\x9C\x93"));
    ASSERT_TRUE(save(more, dir_ / "more.txt", DocFormat::Text));
    // The original text has no question mark, so one found here can only be the replacement for
    // the added character.
    EXPECT_NE(kavrin_test::read_file(dir_ / "more.txt").find('?'), std::string::npos);
}

TEST_F(DocumentIo, SavesThroughAPartFileNamedAfterTheFormat) {
    // The part name takes the target's stem and the extension of the format being written, not the
    // target's own: notes.txt saved as Markdown goes through notes.md.part, and README, having no
    // extension, gains .txt before .part.
    EXPECT_EQ(part_path("/x/report.docx", DocFormat::Docx), fs::path("/x/report.docx.part"));
    EXPECT_EQ(part_path("/x/notes.txt", DocFormat::Markdown), fs::path("/x/notes.md.part"));
    EXPECT_EQ(part_path("/x/README", DocFormat::Text), fs::path("/x/README.txt.part"));

    Document doc = Document::from_paragraphs({Paragraph::plain("one"), Paragraph::plain("two")});
    fs::path target = dir_ / "out.docx";
    std::ofstream(target) << "old content";
    // Name and format disagree on purpose. The part file for this save is out.txt.part, not
    // out.docx.part, which is why that name is checked afterwards.
    ASSERT_TRUE(save(doc, target, DocFormat::Text));
    EXPECT_EQ(kavrin_test::read_file(target), "one\ntwo");  // the target keeps its name, with text inside
    EXPECT_FALSE(fs::exists(dir_ / "out.txt.part"));

    // The temporary file cannot be made: the error names it, the target is untouched.
    auto missing = save(doc, dir_ / "no-such-folder" / "a.txt", DocFormat::Text);
    ASSERT_FALSE(missing);
    ASSERT_TRUE(missing.error().is<kavrin_core::error::Io>());
    // The path is the part file's rather than the target's, which tells the caller that the save
    // stopped before the rename.
    EXPECT_EQ(missing.error().get_if<kavrin_core::error::Io>()->path, dir_ / "no-such-folder" / "a.txt.part");

    // The rename fails: the error names the target.
    fs::create_directories(dir_ / "taken.txt" / "inside");
    // The target is a directory with something in it, and a rename cannot put a file in its place.
    // By then the part file has been written, so the save has to remove it on the way out.
    auto blocked = save(doc, dir_ / "taken.txt", DocFormat::Text);
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().get_if<kavrin_core::error::Io>()->path, dir_ / "taken.txt");
    EXPECT_FALSE(fs::exists(dir_ / "taken.txt.part"));  // no half-done file left beside it

    // A file saved over keeps the permissions the user gave it.
    fs::path own = dir_ / "private.txt";
    std::ofstream(own) << "x";
    fs::permissions(own, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(save(doc, own, DocFormat::Text));
    // The rename puts a newly made file where the old one was, so the mode has to be carried over
    // or it would fall back to the default for new files. Masking with perms::all limits the
    // comparison to the read, write and execute bits.
    EXPECT_EQ(fs::status(own).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

// Renaming over a file needs only the folder's permission: a file the user made read-only
// must be refused in every format, the file and the folder left as they were.
TEST_F(DocumentIo, AReadOnlyTargetIsRefusedInEveryFormat) {
    const Document doc = Document::from_paragraphs({Paragraph::plain("new text")});
    const std::vector<std::pair<DocFormat, std::string>> targets{{DocFormat::Docx, "a.docx"}, {DocFormat::Odt, "a.odt"},
                                                                 {DocFormat::Rtf, "a.rtf"},   {DocFormat::Html, "a.html"},
                                                                 {DocFormat::Markdown, "a.md"}, {DocFormat::Text, "a.txt"}};
    for (const auto& [format, name] : targets) {
        fs::path file = tmp_.write(name, "protected");
        fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }
    // The outcome comes back only as a status number, so the callback counts refusals and returns
    // 0 or 1 instead of using test macros. The permission bits would not stop root, hence the call
    // through as_nobody.
    const int status = kavrin_test::as_nobody(dir_, [&] {
        int refused = 0;
        for (const auto& [format, name] : targets) {
            auto saved = save(doc, dir_ / name, format);
            const auto* io = saved ? nullptr : saved.error().get_if<kavrin_core::error::Io>();
            // A refusal counts only if the error names the target itself with permission_denied.
            // An error that names the part file, or has another cause, leaves the count short and
            // the status at 1.
            if (io && io->path == dir_ / name && io->source.code == std::errc::permission_denied) ++refused;
        }
        return refused == static_cast<int>(targets.size()) ? 0 : 1;
    });
    EXPECT_EQ(status, 0) << "every save refused with the Io error naming the target";
    for (const auto& [format, name] : targets) EXPECT_EQ(kavrin_test::read_file(dir_ / name), "protected") << name;
    // Six targets were written, so six entries must remain. Adding a format to the list means
    // changing this number too.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 6) << "no part file left";
}

TEST_F(DocumentIo, ALinkedTargetIsWrittenThroughAndStaysALink) {
    const Document doc = Document::from_paragraphs({Paragraph::plain("through the link")});
    tmp_.write("real/report.docx", "old");
    // The link's text is relative, so it resolves from the folder that holds the link and leads to
    // dir_/real/report.docx.
    fs::create_symlink("real/report.docx", dir_ / "report.docx");
    ASSERT_TRUE(save(doc, dir_ / "report.docx", DocFormat::Docx));
    // Renaming over the link's own path would replace the link with a regular file and leave the
    // old document behind it unchanged. The save has to follow the link first and replace what it
    // leads to.
    EXPECT_TRUE(fs::is_symlink(dir_ / "report.docx"));
    auto back = read_path(dir_ / "real" / "report.docx", DocFormat::Docx);
    ASSERT_TRUE(back) << back.error().display();
    EXPECT_EQ(back->plain_text(), "through the link");
    // The part file could have been made beside the link or beside the real document, so both
    // places are checked.
    EXPECT_FALSE(fs::exists(dir_ / "report.docx.part"));
    EXPECT_FALSE(fs::exists(dir_ / "real" / "report.docx.part"));
}

// Someone who can write into the folder leaves a link where the save's temporary file goes:
// the save replaces the document itself, and the file the link names keeps its bytes and mode.
TEST_F(DocumentIo, APlantedLinkAtThePartFileIsNotWrittenThrough) {
    const Document doc = Document::from_paragraphs({Paragraph::plain("typed")});
    for (const auto& planted : kavrin_test::kPlantedLinks) {
        SCOPED_TRACE(planted.name);
        kavrin_test::TempDir tmp;
        const fs::path target = tmp / "work" / "doc.docx";
        // The link sits at exactly the name part_path gives for doc.docx saved as DOCX. If that
        // naming changes, this path has to follow, or the save never meets the link and the test
        // passes without proving anything.
        kavrin_test::PlantedLink link(tmp.path(), tmp / "work" / "doc.docx.part", planted.kind);
        auto saved = save(doc, target, DocFormat::Docx);
        // Refusing would not be enough: the save has to get past the link and still produce the
        // document.
        ASSERT_TRUE(saved) << saved.error().display();
        link.expect_untouched();
        kavrin_test::expect_real_file(target);
        auto back = read_path(target, DocFormat::Docx);
        ASSERT_TRUE(back) << back.error().display();
        EXPECT_EQ(back->plain_text(), "typed");
    }
}

// An edited page written back keeps what its head said: the title, the meta elements and the
// style sheets (a charset declaration aside: the page is written as UTF-8 and says so).
TEST_F(DocumentIo, AnHtmlPageWrittenBackKeepsItsHead) {
    // Compared later as one unbroken string, upper-case STYLE tag and line ends included, so the
    // writer has to keep the head's source text rather than rebuild it from parsed values.
    const std::string head = "<title>Yillik hisobot</title>\n<meta name=\"author\" content=\"Aziza\">\n"
                             "<STYLE type=\"text/css\">p { color: #224466; }</STYLE>\n";
    const fs::path page = dir_ / "page.html";
    // The charset element stands outside the head string because it is the one piece that must go.
    // The page is plain ASCII, so the declared encoding does not alter its text.
    kavrin_test::write_file(page, "<!DOCTYPE html><html><head><meta charset=\"windows-1251\">\n" + head +
                                      "</head><body><h1>Sarlavha</h1><p>Matn</p></body></html>");
    auto doc = read_path(page, DocFormat::Html);
    ASSERT_TRUE(doc) << doc.error().display();
    doc->blocks.push_back(Paragraph::plain("Qo'shildi"));
    ASSERT_TRUE(save(*doc, page, DocFormat::Html));
    const std::string once = kavrin_test::read_file(page);
    EXPECT_NE(once.find(head), std::string::npos) << once;
    EXPECT_EQ(once.find("windows-1251"), std::string::npos) << once;
    // A document without a head of its own is titled by its first heading, which here would be
    // Sarlavha. Finding that title would mean the generated head was added beside the kept one.
    EXPECT_EQ(once.find("<title>Sarlavha</title>"), std::string::npos) << "one title, the page's own";

    // Saved again unchanged: the same page, nothing added to its head.
    auto again = read_path(page, DocFormat::Html);
    ASSERT_TRUE(again);
    ASSERT_TRUE(save(*again, page, DocFormat::Html));
    // Equality of the whole page catches anything a save might add each time, such as a second
    // charset declaration.
    EXPECT_EQ(kavrin_test::read_file(page), once);

    // A fresh document gets the writer's own head, titled by its first heading.
    Document fresh = Document::from_paragraphs({Paragraph::plain("Matn")});
    Paragraph title = Paragraph::plain("Yangi");
    title.format.role = Role::heading(1);
    // The heading goes in front of the existing paragraph, and its role, set just above, is what
    // makes the writer use it as the title.
    fresh.blocks.insert(fresh.blocks.begin(), title);
    auto written = write(fresh, DocFormat::Html);
    ASSERT_TRUE(written);
    const std::string fresh_page(written->begin(), written->end());
    EXPECT_NE(fresh_page.find("<title>Yangi</title>"), std::string::npos) << fresh_page;
}

// Whatever the program writes it reads back: a long text saved as DOCX makes millions of
// elements, more than the first limit against hostile packages.
TEST_F(DocumentIo, AMillionAndAHalfLinesSavedAsDocxOpenAgain) {
    constexpr std::size_t kLines = 1'500'000;
    std::string text;
    // The longer of the two lines takes 6 bytes with its newline, so 8 per line is room enough and
    // the string never grows while it is filled.
    text.reserve(kLines * 8);
    for (std::size_t i = 0; i < kLines; ++i) text += i % 2 ? "qator\n" : "satr\n";
    const fs::path file = dir_ / "long.txt";
    kavrin_test::write_file(file, text);
    auto doc = read_path(file, DocFormat::Text);
    ASSERT_TRUE(doc) << doc.error().display();
    ASSERT_TRUE(save(*doc, dir_ / "long.docx", DocFormat::Docx));
    auto back = read_path(dir_ / "long.docx", DocFormat::Docx);
    ASSERT_TRUE(back) << back.error().display();
    EXPECT_EQ(back->blocks.size(), doc->blocks.size());
    // The text ends with a newline, and what follows it counts as one more, empty paragraph:
    // 1,500,000 lines give 1,500,001 blocks.
    EXPECT_EQ(back->blocks.size(), kLines + 1);
}

TEST_F(DocumentIo, RefusesWhatItCannotDo) {
    // The bytes are good RTF; it is the format that is refused, because a bundle is a folder and
    // cannot arrive as a single run of bytes.
    auto rtfd = read(bytes_of("{\\rtf1 x}"), DocFormat::Rtfd);
    ASSERT_FALSE(rtfd);
    EXPECT_EQ(rtfd.error().display(), "conversion error: rtfd is a directory bundle; use read_path");

    Document doc = Document::from_paragraphs({Paragraph::plain("x")});
    auto saved = save(doc, dir_ / "bundle.rtfd", DocFormat::Rtfd);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().display(), "conversion error: saving rtfd is not supported");
    // An empty folder shows that the refusal came before a part file or a target was created.
    EXPECT_TRUE(fs::is_empty(dir_));

    auto absent = read_path(dir_ / "absent.txt", DocFormat::Text);
    ASSERT_FALSE(absent);
    EXPECT_EQ(absent.error().get_if<kavrin_core::error::Io>()->path, dir_ / "absent.txt");

    for (DocFormat f : {DocFormat::Docx, DocFormat::Odt}) {
        SCOPED_TRACE(static_cast<int>(f));
        // A single byte cannot be a ZIP archive, which both of these formats are, so the reader
        // fails at the package before it looks for a document inside.
        auto r = read(bytes_of("x"), f);
        ASSERT_FALSE(r);
        if (f == DocFormat::Docx || f == DocFormat::Odt) {
            EXPECT_TRUE(r.error().display().starts_with("conversion error: broken package: ")) << r.error().display();
        } else {
            EXPECT_TRUE(r.error().display().ends_with("is not supported yet")) << r.error().display();
        }
        auto w = write(doc, f);
        if (f == DocFormat::Docx || f == DocFormat::Odt) {
            ASSERT_TRUE(w) << w.error().display();
            EXPECT_TRUE(read(*w, f));
            continue;
        }
        ASSERT_FALSE(w);
        EXPECT_TRUE(w.error().display().ends_with("is not supported yet")) << w.error().display();
    }
}

// The paragraphs' texts and the spacing they are laid out with: an RTF save
// gives the program's own spacing as the paragraphs' own, since RTF has none.
static std::vector<std::tuple<std::string, float, float, float>> laid_out(const Document& d) {
    // Spacing is taken through the metrics functions rather than from the raw format fields, so a
    // paragraph that leaves it unset and one that states the same value come out equal. Blocks
    // other than paragraphs are passed over.
    std::vector<std::tuple<std::string, float, float, float>> out;
    for (const Block& b : d.blocks)
        if (const auto* p = std::get_if<Paragraph>(&b))
            out.emplace_back(p->text(), metrics::space_before(p->format), metrics::space_after(p->format),
                             metrics::line_rule(p->format).multiple);
    return out;
}

TEST_F(DocumentIo, ReadsAndWritesTheMarkupFormats) {
    Document doc = Document::from_paragraphs({Paragraph::plain("Salom dunyo"), Paragraph::plain("Привет")});
    for (DocFormat f : {DocFormat::Html, DocFormat::Markdown, DocFormat::Rtf}) {
        SCOPED_TRACE(static_cast<int>(f));
        // HTML and Markdown must give back equal blocks. RTF is held only to the same text and
        // effective spacing, because its reader returns as explicit values what the original left
        // unset.
        auto same = [&](const Document& back) {
            if (f == DocFormat::Rtf) EXPECT_EQ(laid_out(back), laid_out(doc));
            else EXPECT_EQ(back.blocks, doc.blocks);
        };
        auto bytes = write(doc, f);
        ASSERT_TRUE(bytes) << bytes.error().display();
        auto back = read(*bytes, f);
        ASSERT_TRUE(back) << back.error().display();
        same(*back);
        EXPECT_EQ(back->format, f);
        // The file has no extension and is overwritten on each turn of the loop, so only the
        // format argument can tell read_path how to read it.
        ASSERT_TRUE(save(doc, dir_ / "page", f));
        auto from_disk = read_path(dir_ / "page", f);
        ASSERT_TRUE(from_disk);
        same(*from_disk);
    }
    // An RTFD bundle is read from its folder.
    fs::create_directories(dir_ / "b.rtfd");
    {
        std::ofstream(dir_ / "b.rtfd" / "TXT.rtf") << "{\\rtf1 bundled}";
    }
    auto bundle = read_path(dir_ / "b.rtfd", DocFormat::Rtfd);
    ASSERT_TRUE(bundle) << bundle.error().display();
    EXPECT_EQ(bundle->plain_text(), "bundled");
    // The content is RTF, but the document remembers the bundle format it was opened as.
    EXPECT_EQ(bundle->format, DocFormat::Rtfd);

    // A UTF-16 Markdown file is read and written back in UTF-16.
    std::string utf16 = "\xFF\xFE";
    // Builds little-endian UTF-16 after the byte order mark: each ASCII character is followed by a
    // zero byte. The braces make a two-character string, so the zero is kept, whereas appending a
    // C string would stop at it.
    for (char c : std::string_view("*hi*\n")) utf16 += std::string{c, '\0'};
    auto md = read(bytes_of(utf16), DocFormat::Markdown);
    ASSERT_TRUE(md);
    ASSERT_EQ(md->blocks.size(), 1u);
    EXPECT_TRUE(std::get<Paragraph>(md->blocks[0]).runs.at(0).style->italic);
    auto again = write(*md, DocFormat::Markdown);
    ASSERT_TRUE(again);
    // Equal bytes mean that the byte order mark, the byte order, the asterisks and the final
    // newline all came through the model.
    EXPECT_EQ(std::string(again->begin(), again->end()), utf16);
}

// Each page goes through three saves, every one starting from what the previous save wrote, so a
// head that picks up a little more each time shows as a change in size.
TEST(HtmlHead, AnUnclosedTitleOrStyleSavesWithoutGrowing) {
    struct Case {
        const char* name;
        std::string page;
        std::string text;  // what the body reads as, every time
    };
    // The two cases expect different things. An unclosed title must not swallow the body, so both
    // paragraphs are read, while an unclosed style takes everything after it as style text and
    // leaves the body empty.
    for (const Case& c : std::initializer_list<Case>{
             {"title", "<html><head><title>Hisobot<body><p>Birinchi</p><p>Ikkinchi</p></body></html>", "Birinchi\nIkkinchi"},
             {"style", "<html><head><style>p { color: red }</head><body><p>Matn</p></body></html>", ""},
         }) {
        SCOPED_TRACE(c.name);
        auto doc = read(bytes_of(c.page), DocFormat::Html);
        ASSERT_TRUE(doc) << doc.error().display();
        EXPECT_EQ(doc->plain_text(), c.text);
        std::size_t size = 0;
        for (int i = 0; i < 3; ++i) {
            auto saved = write(*doc, DocFormat::Html);
            ASSERT_TRUE(saved);
            // The first save may tidy the page, so its size only sets the mark; the second and
            // third have to match it.
            if (i > 0) EXPECT_EQ(saved->size(), size) << std::string(saved->begin(), saved->end());
            size = saved->size();
            doc = read(*saved, DocFormat::Html);
            ASSERT_TRUE(doc);
            EXPECT_EQ(doc->plain_text(), c.text) << std::string(saved->begin(), saved->end());
        }
    }
}
