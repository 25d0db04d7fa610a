// The editor screen headless: which body, origin and save target each kind of
// file gets, the converted copies of word-processor files, the read-only
// limit, routing of other files, failed opens, the unsaved-changes guard and
// the screen's keys.
#include "tests/app/screens/editor/support.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <cstdlib>

#include "app/editor/shortcuts.h"
#include "app/route.h"
#include "core/document/limits.h"
#include "app/text/story_edit.h"
#include "core/document/edit/chars.h"
#include "core/document/package/package.h"
#include "tests/support/measure.h"
#include "tests/support/process.h"
#include "core/convert/soffice.h"
#include "tests/support/soffice.h"
#include "tests/support/zip_raw.h"

namespace {

using namespace kavrin_test::editor_screen;
using kavrin_desktop::editor::plain::Delimiter;
using kavrin_desktop::editor::plain::PlainEditor;
using kavrin_desktop::editor::rich::RichEditor;
namespace shortcuts = kavrin_desktop::editor::shortcuts;

// A DOCX of the parts a reader needs, with `document` as its main part.
std::string bare_docx(zip_raw::Written document) {
    // The content-type override and the relationship both point at word/document.xml, so the part
    // a caller passes must be built under exactly that name.
    const std::string types =
        R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.)"
        R"(wordprocessingml.document.main+xml"/></Types>)";
    const std::string rels =
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/)"
        R"(officeDocument" Target="word/document.xml"/></Relationships>)";
    // The main part arrives as an entry that is already packed, which lets the same helper wrap
    // ordinary deflated XML or the huge entry from zip_raw::bomb. It is moved into the archive
    // list.
    const auto bytes = zip_raw::build({zip_raw::deflated("[Content_Types].xml", types),
                                       zip_raw::deflated("_rels/.rels", rels), std::move(document)});
    return std::string(bytes.begin(), bytes.end());
}

// Rig is a public base, so test bodies use screen, ctx(), open() and script directly, and a free
// helper such as type_into can take the fixture as a Rig&. GoogleTest builds a new fixture for
// each test, so toasts, recent files and the open document do not carry over from one test to
// another.
class EditorScreenTest : public ::testing::Test, public Rig {};

// Drops the path from the save target so that a format, or the lack of one, can be compared in a
// single expectation. The path half has to be checked separately.
std::optional<ed::SaveFormat> target_format(const ed::EditorScreen& s) {
    if (!s.save_target) return std::nullopt;
    return s.save_target->second;
}

// All the files go through one screen in turn, so each row also checks that nothing of the
// previous body, origin or target survives. Toasts are not cleared between rows: one raised by an
// early row would fail the later ones too.
TEST_F(EditorScreenTest, EachKindOpensInItsBodyWithItsOriginAndSaveTarget) {
    const doc::Document d = paragraphs({"Hisobot matni", "ikkinchi qator"});
    struct Case {
        std::string name;
        std::string content;  // empty: our writer's document in `format`
        doc::DocFormat format;
        bool rich;
        std::optional<ed::SaveFormat> target;
        bool monospace;
        std::optional<Delimiter> delimiter;
    };
    // The first five rows are written by our own writer and read back into the rich body. In the
    // others the content is given literally and `format` is not used. data.CSV and notes.TXT have
    // upper-case extensions to show that case does not matter, and README has none at all.
    const std::vector<Case> cases{
        {"report.docx", "", doc::DocFormat::Docx, true, ed::SaveFormat::Document{doc::DocFormat::Docx}, false, {}},
        {"notes.odt", "", doc::DocFormat::Odt, true, ed::SaveFormat::Document{doc::DocFormat::Odt}, false, {}},
        {"letter.rtf", "", doc::DocFormat::Rtf, true, ed::SaveFormat::Document{doc::DocFormat::Rtf}, false, {}},
        {"page.html", "", doc::DocFormat::Html, true, ed::SaveFormat::Document{doc::DocFormat::Html}, false, {}},
        {"guide.md", "", doc::DocFormat::Markdown, true, ed::SaveFormat::Document{doc::DocFormat::Markdown}, false,
         {}},
        {"data.CSV", "a,b\n1,2\n", doc::DocFormat::Text, false, ed::SaveFormat::Plain{}, true, Delimiter::Comma},
        {"table.tsv", "a\tb\n", doc::DocFormat::Text, false, ed::SaveFormat::Plain{}, true, Delimiter::Tab},
        {"notes.TXT", "matn\n", doc::DocFormat::Text, false, ed::SaveFormat::Plain{}, false, {}},
        {"README", "Read me first.\n", doc::DocFormat::Text, false, ed::SaveFormat::Plain{}, false, {}},
        {"main.cpp", "int main() {}\n", doc::DocFormat::Text, false, ed::SaveFormat::Plain{}, true, {}},
        {"subs.srt", "1\n00:00:01,000 --> 00:00:02,000\nSalom\n", doc::DocFormat::Text, false,
         ed::SaveFormat::Plain{}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir() / "in" / c.name;
        fs::create_directories(path.parent_path());
        if (c.content.empty()) {
            ASSERT_FALSE(write_document(d, path, c.format).empty());
        } else {
            // Written byte for byte, because the plain body's text is later compared with the same
            // string, final newline included.
            kavrin_test::write_file(path, c.content);
        }
        ASSERT_TRUE(open(path));
        EXPECT_EQ(screen.path, path);
        EXPECT_EQ(target_format(screen), c.target);
        if (c.target) {
            // A native or plain file saves back over itself, so the target's path must be the one
            // that was opened.
            EXPECT_EQ(screen.save_target->first, path);
        }
        EXPECT_EQ(ctx().ui.recent.front(), path);
        if (c.rich) {
            ASSERT_NE(screen.body.rich(), nullptr);
            // The native origin carries the format, so a DOCX and an ODT in the same rich body
            // still compare as different.
            EXPECT_EQ(screen.origin, ed::Origin(ed::Origin::Native{c.format}));
            EXPECT_NE(screen.body.rich()->document.plain_text().find("Hisobot matni"), std::string::npos);
        } else {
            const PlainEditor* plain = screen.body.plain();
            ASSERT_NE(plain, nullptr);
            EXPECT_EQ(screen.origin, ed::Origin(ed::Origin::Plain{}));
            EXPECT_EQ(plain->text, c.content);
            EXPECT_EQ(plain->monospace, c.monospace);
            EXPECT_EQ(plain->delimiter, c.delimiter);
            // A delimiter is recognised on opening, but the body still starts as text and not as a
            // table.
            EXPECT_FALSE(plain->table_preview);
        }
        EXPECT_TRUE(toasts().empty());
        // Loading fills the body, and that must not count as an edit, or the unsaved-changes
        // question would come up for a file nobody touched.
        EXPECT_FALSE(screen.has_unsaved_changes());
    }
}

TEST_F(EditorScreenTest, TextAboveTwentyMebibytesOpensReadOnlyWithoutSaveTarget) {
    // The two sides of the limit: a file of exactly kReadOnlyAbove bytes is still editable, and
    // one byte more makes it read only.
    for (std::size_t size : {ed::kReadOnlyAbove, ed::kReadOnlyAbove + 1}) {
        SCOPED_TRACE(size);
        const fs::path path = dir() / ("big" + std::to_string(size) + ".log");
        std::string content;
        content.reserve(size);
        while (content.size() < size) content += std::string(79, 'a') + "\n";
        // The loop adds 80 bytes at a time and can overshoot by up to 79, so the text is cut back
        // to the exact size. A one-byte difference between the cases would be lost otherwise.
        content.resize(size);
        kavrin_test::write_file(path, content);
        ASSERT_TRUE(open(path));
        const PlainEditor* plain = screen.body.plain();
        ASSERT_NE(plain, nullptr);
        const bool over = size > ed::kReadOnlyAbove;
        EXPECT_EQ(plain->read_only(), over);
        // Read only and having a save target exclude each other here: a body that cannot be edited
        // must not offer to write to its file.
        EXPECT_EQ(screen.save_target.has_value(), !over);
    }
}

// Opening a large legacy text holds the file's bytes once beside the decoded text: no
// second copy of the whole file on the way. Measured in a child of its own.
TEST_F(EditorScreenTest, OpeningALargeTextHoldsItsBytesOnce) {
    const fs::path path = dir() / "big.txt";
    std::string content;
    // These bytes are not valid UTF-8, since 0xCF would need a continuation byte after it and 0xF0
    // is not one. Loading therefore has to decode a legacy encoding, the path on which the text
    // grows and extra copies would be costly.
    const std::string line = "\xCF\xF0\xE8\xE2\xE5\xF2 \xEC\xE8\xF0, \xE3\xEE\xF0\xEE\xE4 \xCD\xF3\xEA\xF3\xF1\n";
    while (content.size() < (40u << 20)) content += line;
    kavrin_test::write_file(path, content);
    // The kind is detected before the measurement starts, so only the memory that load itself
    // needs is counted.
    const auto kind = ed::DocumentKind::detect(path);
    ASSERT_TRUE(kind);
    const long grown = kavrin_test::peak_memory_added([&] {
        return ed::load(path, *kind, std::nullopt, dir() / "imported", kavrin_core::job::JobContext::silent())
            .has_value();
    });
    // The growth is divided by the file size below, and a zero or negative figure would pass the
    // upper bound without having measured anything.
    ASSERT_GT(grown, 0);
    // The bytes, and the text at about twice their size (each Cyrillic letter takes two bytes).
    const double per_byte = static_cast<double>(grown) / static_cast<double>(content.size());
    // A line is 24 bytes, 19 of them letters that take two bytes once decoded, so it becomes 43
    // bytes of text, about 1.8 per source byte. With the source held once that makes about 2.8. A
    // second copy of the file would bring it to about 3.8, over the bound.
    EXPECT_LT(per_byte, 3.3);
}

TEST_F(EditorScreenTest, OtherFilesAreRoutedAndTheEditorKeepsItsDocument) {
    // A document is opened first so that the checks at the end can show that neither the routed
    // file nor the unsupported one displaced it.
    const fs::path kept = write_document(paragraphs({"qoladi"}), dir() / "kept.docx", doc::DocFormat::Docx);
    ASSERT_TRUE(open(kept));
    const fs::path pdf = dir() / "scan.pdf";
    kavrin_test::write_file(pdf, "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj<<>>endobj\ntrailer<<>>\n%%EOF\n");
    const fs::path odd = dir() / "blob.xyz";
    // The length is given because the literal begins with a zero byte: built from a plain C string
    // it would be empty.
    kavrin_test::write_file(odd, std::string("\x00\x01\x02\x03", 4));

    screen.open(pdf, ctx());
    // Taking the pending request also clears it, so the check after the second open sees only what
    // that open did.
    auto pending = ctx().take_pending();
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->route, kavrin_desktop::route::Route::Viewer);
    EXPECT_EQ(pending->files, std::vector<fs::path>{pdf});

    screen.open(odd, ctx());
    EXPECT_FALSE(ctx().take_pending());
    // The comparison is with the whole toast list, so it also shows that routing the PDF raised
    // none.
    EXPECT_EQ(toasts(), std::vector<std::string>{ctx().t("drop.unsupported")});

    EXPECT_EQ(screen.path, kept);
    EXPECT_NE(screen.body.rich(), nullptr);
    EXPECT_EQ(ctx().ui.recent.front(), kept) << "a routed file is not the editor's to remember";
}

TEST_F(EditorScreenTest, APasswordProtectedPackageIsRefusedInPlainWordsAndNotRemembered) {
    const fs::path kept = write_document(paragraphs({"qoladi"}), dir() / "kept.docx", doc::DocFormat::Docx);
    ASSERT_TRUE(open(kept));
    // An ODT whose manifest encrypts its content: the content is ciphertext, not XML.
    doc::package::Package locked;
    // Turns literal text into the byte vector a package part is stored as.
    auto put = [&](std::string_view name, std::string_view text) { locked.put(name, doc::Bytes(text.begin(), text.end())); };
    put("mimetype", "application/vnd.oasis.opendocument.text");
    // The encryption-data element inside the entry for content.xml is what marks the part as
    // encrypted. Without it, the unreadable content would look like a damaged file and not a
    // protected one.
    put("META-INF/manifest.xml",
        R"(<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0">)"
        R"(<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml">)"
        R"(<manifest:encryption-data manifest:checksum-type="SHA1/1K" manifest:checksum="AAAA"/>)"
        R"(</manifest:file-entry></manifest:manifest>)");
    put("content.xml", std::string("\x8f}M\xf0)\x01", 6));
    // OpenDocument wants the mimetype part uncompressed, so that the type can be read straight
    // from the first bytes of the archive.
    std::string_view stored[] = {"mimetype"};
    auto bytes = doc::package::Package::finish(std::move(locked), stored);
    ASSERT_TRUE(bytes);
    const fs::path path = dir() / "maxfiy.odt";
    kavrin_test::write_file(path, std::string(bytes->begin(), bytes->end()));

    // Cleared so that the single toast counted below can only come from the refused open.
    ctx().toasts.items.clear();
    // Nothing is waited for after this call: the refusal comes within it, before any load job
    // exists. That is why the document already open can stay, unlike a load that fails later and
    // leaves an empty body.
    screen.open(path, ctx());
    ASSERT_EQ(ctx().toasts.items.size(), 1u);
    EXPECT_EQ(ctx().toasts.items[0].level, kavrin_desktop::widgets::toast::kError);
    EXPECT_EQ(toasts().front(), ctx().t("drop.password_protected"));
    EXPECT_EQ(ctx().ui.recent.front(), kept);
    EXPECT_EQ(screen.path, kept) << "the open document stays";
    EXPECT_NE(screen.body.rich(), nullptr);
    EXPECT_FALSE(screen.open_job);
}

TEST_F(EditorScreenTest, AFileThatCannotBeReadLeavesTheEmptyStateWithItsPath) {
    // Packages the reader refuses: a part inflating past its cap, and one nested past its depth limit.
    std::string deep = R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)";
    // Each turn opens two elements, so the last one sits some 200,000 levels below the body.
    for (int i = 0; i < 100000; ++i) deep += "<w:sdt><w:sdtContent>";
    const fs::path bomb = dir() / "bomb.docx";
    // 600u << 20 is 629,145,600 bytes once inflated, while the file on disk stays small, so the
    // cap has to act on the inflated size.
    kavrin_test::write_file(bomb, bare_docx(zip_raw::bomb("word/document.xml", 600u << 20)));
    const fs::path nested = dir() / "nested.docx";
    kavrin_test::write_file(nested, bare_docx(zip_raw::deflated("word/document.xml", deep)));

    for (const fs::path& path : {bomb, nested}) {
        SCOPED_TRACE(path.filename().string());
        ctx().toasts.items.clear();
        // The helper's true result does not mean that the document loaded: here it holds although
        // the body ends up empty. The outcome has to be read from the body and the toast.
        ASSERT_TRUE(open(path));
        EXPECT_TRUE(screen.body.empty());
        // The path is kept so the empty page can name the file, but there is no save target or
        // origin, so no save can overwrite a file that was never read.
        EXPECT_EQ(screen.path, path);
        EXPECT_FALSE(screen.save_target);
        EXPECT_FALSE(screen.origin);
        ASSERT_EQ(ctx().toasts.items.size(), 1u);
        EXPECT_EQ(ctx().toasts.items[0].level, kavrin_desktop::widgets::toast::kError);
        frame();  // the empty state draws with the failed path
        EXPECT_FALSE(screen.has_unsaved_changes());
        // The whole list is searched and not just its front, so an entry further down would be
        // caught as well.
        EXPECT_TRUE(std::find(ctx().ui.recent.begin(), ctx().ui.recent.end(), path) == ctx().ui.recent.end())
            << "a document that did not open is not a recent one";
    }
}

TEST_F(EditorScreenTest, ADocumentTooLargeToHoldIsRefusedWithASentenceInTheUiLanguage) {
    std::string body = R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)";
    // The bound is inclusive, which gives max_paragraphs + 1 paragraphs, the smallest document
    // over the limit.
    for (std::size_t i = 0; i <= kavrin_core::document::max_paragraphs; ++i) body += "<w:p></w:p>";
    body += "</w:body></w:document>";
    const fs::path path = dir() / "empty paragraphs.docx";
    kavrin_test::write_file(path, bare_docx(zip_raw::deflated("word/document.xml", body)));

    ctx().toasts.items.clear();
    ASSERT_TRUE(open(path));
    EXPECT_TRUE(screen.body.empty());
    ASSERT_EQ(ctx().toasts.items.size(), 1u);
    // The toast is compared with the translated message, so an untranslated error text from the
    // reader would fail here.
    EXPECT_EQ(ctx().toasts.items[0].text, ctx().t("job.document_too_large"));
    // The list may be empty at this point, and front() on an empty vector is undefined, so
    // emptiness is tested first.
    EXPECT_TRUE(ctx().ui.recent.empty() || ctx().ui.recent.front() != path);
}

TEST_F(EditorScreenTest, ADocumentTooLongToEditWithoutDelayOpensReadOnlyAndSaysSo) {
    // Empty paragraphs in the body and in a table's cells, one more than the editor types into.
    const std::size_t cells = 1000;
    std::string body = R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)";
    body += "<w:tbl><w:tr>";
    for (std::size_t i = 0; i < cells; ++i) body += "<w:tc><w:p/></w:tc>";
    body += "</w:tr></w:tbl>";
    // Counting goes on from the number of cells and includes the limit itself, so body and table
    // together hold one paragraph too many. With a limit of 5,000, for example, 1,000 cells and
    // 4,001 body paragraphs make 5,001. The body alone would stay under the limit, so the case
    // fails if cells are not counted.
    for (std::size_t i = cells; i <= ed::kRichEditableParagraphs; ++i) body += "<w:p/>";
    body += "</w:body></w:document>";
    const fs::path path = dir() / "uzun.docx";
    kavrin_test::write_file(path, bare_docx(zip_raw::deflated("word/document.xml", body)));

    ctx().toasts.items.clear();
    ASSERT_TRUE(open(path));
    // Unlike a document over the reader's own limits, this one is loaded and shown. It also goes
    // to the front of the recent list; only editing and saving are withheld.
    ASSERT_NE(screen.body.rich(), nullptr);
    EXPECT_TRUE(screen.body.rich()->read_only());
    EXPECT_FALSE(screen.save_target) << "nothing to write back";
    ASSERT_EQ(ctx().toasts.items.size(), 1u);
    EXPECT_EQ(ctx().toasts.items[0].text,
              ctx().i18n.tf("editor.too_long_to_edit",
                            {{"count", std::to_string(ed::kRichEditableParagraphs + 1)},
                             {"limit", std::to_string(ed::kRichEditableParagraphs)}}));
    EXPECT_EQ(ctx().ui.recent.front(), path);
}

// One paragraph longer than a keystroke can lay out without delay, in characters or in runs,
// opens read only and says so; one at the limit stays editable.
TEST_F(EditorScreenTest, AParagraphTooLongToEditWithoutDelayOpensReadOnly) {
    struct Case {
        const char* name;
        std::size_t chars, runs;
        bool read_only;
    };
    // Each limit is tried at its value and one above it, with the other measure far below its own
    // limit, so a refusal can only come from the one under test.
    for (const Case& c : std::initializer_list<Case>{
             {"characters at the limit", ed::kRichEditableParagraphChars, 1, false},
             {"one character more", ed::kRichEditableParagraphChars + 1, 1, true},
             {"runs at the limit", 0, ed::kRichEditableParagraphRuns, false},
             {"one run more", 0, ed::kRichEditableParagraphRuns + 1, true}}) {
        SCOPED_TRACE(c.name);
        std::string body = R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body><w:p>)";
        // With a character count the paragraph is a single run, and otherwise it is built from
        // one-letter runs. Every second one of those is bold, so neighbours differ in formatting
        // and cannot be joined into one run, which would bring the count under the limit.
        if (c.chars > 0) body += "<w:r><w:t>" + std::string(c.chars, 'a') + "</w:t></w:r>";
        else for (std::size_t i = 0; i < c.runs; ++i) body += i % 2 ? "<w:r><w:rPr><w:b/></w:rPr><w:t>a</w:t></w:r>" : "<w:r><w:t>a</w:t></w:r>";
        body += "</w:p></w:body></w:document>";
        // All four cases reuse one path, so each open must read the file again and reset the
        // read-only state left by the case before.
        const fs::path path = dir() / "uzun xatboshi.docx";
        kavrin_test::write_file(path, bare_docx(zip_raw::deflated("word/document.xml", body)));
        ctx().toasts.items.clear();
        ASSERT_TRUE(open(path));
        ASSERT_NE(screen.body.rich(), nullptr);
        EXPECT_EQ(screen.body.rich()->read_only(), c.read_only);
        EXPECT_EQ(screen.save_target.has_value(), !c.read_only);
        if (c.read_only) {
            ASSERT_EQ(ctx().toasts.items.size(), 1u);
            EXPECT_EQ(ctx().toasts.items[0].text, ctx().t("editor.paragraph_too_long_to_edit"));
        } else {
            EXPECT_TRUE(ctx().toasts.items.empty());
        }
    }
}

TEST_F(EditorScreenTest, OpeningAnotherDocumentResetsWhatBelongedToThePreviousOne) {
    const fs::path first = write_document(paragraphs({"birinchi"}), dir() / "a.docx", doc::DocFormat::Docx);
    const fs::path second = dir() / "b.txt";
    kavrin_test::write_file(second, "ikkinchi\n");
    ASSERT_TRUE(open(first));
    // From here on the screen is given state by hand. The search, the prompt and the dialog refer
    // to the first document and must go; the ribbon tab is the user's choice of tools and stays.
    screen.find.open = true;
    screen.find.query = "bir";
    screen.ribbon.tab = 2;
    // What is to happen after a save is held apart from the document, so opening another one must
    // leave it in place.
    screen.after_save = fs::path("later.txt");
    screen.prompt = ed::Prompt::Lossy{ed::SaveFormat::Document{doc::DocFormat::Text}, dir() / "x.txt"};
    screen.dialog = kavrin_desktop::editor::dialogs::Dialog{kavrin_desktop::editor::dialogs::WordCount{}};

    ASSERT_TRUE(open(second));
    EXPECT_FALSE(screen.find.open);
    EXPECT_TRUE(screen.find.query.empty());
    EXPECT_FALSE(screen.prompt);
    EXPECT_FALSE(screen.dialog);
    EXPECT_EQ(screen.ribbon.tab, 2);
    EXPECT_EQ(screen.after_save, ed::AfterSave(fs::path("later.txt")));
    EXPECT_EQ(screen.body.plain()->text, "ikkinchi\n");
}

// Typed into the plain body's edit widget through the frame's input, as a user does.
void type_into(Rig& rig, const PlainEditor& body, std::string_view typed) {
    // The selection is set in characters, not bytes: in UTF-8 text with Cyrillic letters the byte
    // length would lie past the end.
    const std::size_t end = kavrin_core::document::edit::count_chars(body.text.str());
    // Start and end are equal, which makes a caret after the last character and not a selection
    // that typing would replace.
    text::select(text::Context::current(), body.id, end, end);
    // One frame lets the widget take up the caret before any text is queued, and the frame after
    // that delivers the text. With an empty `typed` the call only puts the caret in the body,
    // which the undo tests use so that the next key reaches the widget.
    rig.frame();
    text::Context::current().input().text(typed);
    rig.frame();
}

TEST_F(EditorScreenTest, UndoNeverReachesAnotherDocument) {
    const fs::path a = dir() / "a.txt", b = dir() / "b.txt";
    kavrin_test::write_file(a, "alfa");
    kavrin_test::write_file(b, "beta");
    ASSERT_TRUE(open(a));
    type_into(*this, *screen.body.plain(), " yangi");
    ASSERT_EQ(screen.body.plain()->text, "alfa yangi");
    // Saved first, so that a.txt has nothing pending when b.txt is opened and the undo step left
    // behind is the only trace of it.
    key(GLFW_KEY_S, shortcuts::kCmd);
    ASSERT_TRUE(saved());

    ASSERT_TRUE(open(b));
    PlainEditor& second = *screen.body.plain();
    type_into(*this, second, "");
    // If the widget's history had survived the switch, this would bring back the text of a.txt,
    // and the save that follows would write it into b.txt.
    key(GLFW_KEY_Z, shortcuts::kCmd);
    EXPECT_EQ(second.text, "beta");
    EXPECT_FALSE(screen.has_unsaved_changes());
    key(GLFW_KEY_S, shortcuts::kCmd);
    ASSERT_TRUE(saved());
    EXPECT_EQ(kavrin_test::read_file(b), "beta");

    // Decoded again in another encoding: the edits before are no step to go back to.
    type_into(*this, second, "!");
    ASSERT_EQ(second.text, "beta!");
    // The body has an unsaved edit, so the request only raises a prompt. Decoding again has to
    // wait for the answer.
    screen.request_reopen(kavrin_core::document::text::Encoding::windows1251(), ctx());
    // The prompt is moved out and the field emptied before the answer is handled, so that the
    // screen is no longer asking while it acts on the choice.
    screen.answer(*std::exchange(screen.prompt, std::nullopt), ed::kChoiceDiscard, ctx());
    type_into(*this, second, "");
    key(GLFW_KEY_Z, shortcuts::kCmd);
    // The text is plain ASCII, which windows-1251 reads the same way, so only the typed mark can
    // differ: it is gone after the discard, and undo must not restore it.
    EXPECT_EQ(second.text, "beta");
    EXPECT_FALSE(screen.has_unsaved_changes());

    // The rich body: a new document comes with a history of its own.
    ASSERT_TRUE(open(write_document(paragraphs({"birinchi"}), dir() / "a.docx", doc::DocFormat::Docx)));
    // Leaves a step in the first rich document's history. If the history were carried over, the
    // undo below would have something to act on.
    type(*screen.body.rich(), "x");
    ASSERT_TRUE(open(write_document(paragraphs({"ikkinchi"}), dir() / "b.docx", doc::DocFormat::Docx)));
    RichEditor& rich = *screen.body.rich();
    // Focus is requested here and a frame is run before the key, so that the rich body is the one
    // that receives the undo.
    rich.focus_start();
    frame();
    key(GLFW_KEY_Z, shortcuts::kCmd);
    EXPECT_EQ(rich.document.plain_text(), "ikkinchi");
    EXPECT_FALSE(screen.has_unsaved_changes());
}

// Replace all is one step of the plain body's undo: the typing before it stays.
TEST_F(EditorScreenTest, ReplaceAllIsOneUndoStep) {
    const fs::path path = dir() / "r.txt";
    kavrin_test::write_file(path, "a b a");
    ASSERT_TRUE(open(path));
    PlainEditor& body = *screen.body.plain();
    type_into(*this, body, " a");
    ASSERT_EQ(body.text, "a b a a");
    // Replacing works on the hits of the last search, so the search has to run on the current text
    // first. The empty options leave it as a plain search.
    body.search("a", {});
    // "a b a a" has three matches, and all three must come back with one undo, although each is a
    // change at its own place.
    ASSERT_EQ(body.replace_all("o"), 3u);
    ASSERT_EQ(body.text, "o b o o");
    type_into(*this, body, "");
    // The first undo takes back the replacement as a whole and the second takes back the typed "
    // a", which shows that replacing did not wipe the history before it.
    key(GLFW_KEY_Z, shortcuts::kCmd);
    EXPECT_EQ(body.text, "a b a a");
    key(GLFW_KEY_Z, shortcuts::kCmd);
    EXPECT_EQ(body.text, "a b a");
    // Two redos run the same steps forwards: the typing returns first and then the replacement,
    // ending at "o b o o".
    key(GLFW_KEY_Z, shortcuts::kCmdShift);
    key(GLFW_KEY_Z, shortcuts::kCmdShift);
    EXPECT_EQ(body.text, "o b o o");
}

TEST_F(EditorScreenTest, WhileOneDocumentLoadsOpeningAnotherShowsOnlyTheSecond) {
    std::vector<fs::path> files;
    for (int i = 0; i < 3; ++i) {
        files.push_back(dir() / ("n" + std::to_string(i) + ".txt"));
        kavrin_test::write_file(files.back(), "matn " + std::to_string(i));
    }
    // No frame runs between these calls, so each open arrives before the screen has taken in the
    // result of the one before.
    screen.open(files[0], ctx());
    screen.open(files[1], ctx());
    screen.open(files[2], ctx());
    ASSERT_TRUE(until([&] { return !screen.open_job; }));
    // A few more frames give a late result from one of the replaced loads the chance to arrive. It
    // must be dropped and not shown over the third file.
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(screen.body.plain()->text, "matn 2");
    EXPECT_EQ(screen.path, files[2]);
}

TEST_F(EditorScreenTest, OpenFilesTakesTheFirstPathAndAsksFirstOverUnsavedEdits) {
    std::vector<fs::path> files;
    for (const char* name : {"one.txt", "two.txt", "three.txt"}) {
        files.push_back(dir() / name);
        kavrin_test::write_file(files.back(), name);
    }
    // An empty list is a valid call and leaves the screen as it was, with no path and nothing to
    // index into.
    screen.open_files({}, ctx());
    EXPECT_FALSE(screen.path);
    screen.open_files(files, ctx());
    ASSERT_TRUE(until([&] { return !screen.open_job; }));
    EXPECT_EQ(screen.path, files[0]);

    PlainEditor& body = *screen.body.plain();
    body.set_text("edited");
    ASSERT_TRUE(screen.has_unsaved_changes());
    screen.find.open = true;
    screen.open_files({files[1], files[2]}, ctx());
    // The prompt remembers only the first of the new paths. The second is dropped, since the
    // screen holds one document at a time.
    EXPECT_EQ(screen.prompt, ed::Prompt(ed::Prompt::Unsaved{files[1]}));
    EXPECT_EQ(screen.path, files[0]) << "nothing is reset before the answer";
    EXPECT_TRUE(screen.find.open);
    EXPECT_EQ(body.text, "edited");
    // The question is put by the screen's own prompt, so no file dialog may have been opened for
    // it.
    EXPECT_TRUE(script.asked.empty());
}

TEST_F(EditorScreenTest, WordProcessorFilesAreConvertedToANewCopyOnEveryOpen) {
    if (!kavrin_test::on_path("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
    const fs::path docx = write_document(paragraphs({"Eski format hisobot"}), dir() / "src" / "report.docx",
                                         doc::DocFormat::Docx);
    // LibreOffice itself makes the old-format file from our DOCX. It gets a profile inside the
    // test's directory, so the user's own profile is not touched.
    auto made = kavrin_test::soffice_convert(docx, "doc:MS Word 97", dir() / "doc", dir() / "profile");
    ASSERT_TRUE(made) << made.error();
    const fs::path imported = ctx().paths.cache / "imported";
    // The same file is opened twice. The second copy takes the name "report (2).docx", so a copy
    // made earlier is never overwritten.
    for (const char* copy : {"report.docx", "report (2).docx"}) {
        SCOPED_TRACE(copy);
        ASSERT_TRUE(open(*made));
        // The last toast is printed as the reason on failure; the check for an empty list is
        // needed because back() on one is undefined.
        ASSERT_NE(screen.body.rich(), nullptr) << (toasts().empty() ? "" : toasts().back());
        EXPECT_TRUE(fs::exists(imported / copy));
        EXPECT_EQ(screen.origin, ed::Origin(ed::Origin::Imported{kavrin_core::document::kind::WordProcessorFormat::Doc}));
        EXPECT_FALSE(screen.save_target) << "an imported document is saved under a new name";
        EXPECT_EQ(screen.path, *made);
        EXPECT_FALSE(screen.body.rich()->document.source) << "the converted package is not written back into";
        EXPECT_NE(screen.body.rich()->plain_text().find("Eski format hisobot"), std::string::npos);
    }
    // Cancelled while LibreOffice converts: the info toast, the empty state, no third copy.
    ctx().toasts.items.clear();
    screen.open(*made, ctx());
    frame();
    // The job must still be running after one frame, or there would be nothing to cancel and the
    // rest would prove nothing.
    ASSERT_TRUE(screen.open_job);
    // Cancelling only asks the job to stop. The screen clears open_job in a later frame, so the
    // results are read after the wait.
    screen.open_job->cancel();
    ASSERT_TRUE(until([&] { return !screen.open_job; }));
    EXPECT_EQ(toasts(), std::vector<std::string>{ctx().t("job.cancelled")});
    EXPECT_EQ(ctx().toasts.items[0].level, kavrin_desktop::widgets::toast::kInfo);
    EXPECT_TRUE(screen.body.empty());
    EXPECT_EQ(screen.path, *made);
    // Counts the regular files in the cache directory: the two from the loop must be there, and
    // the cancelled conversion must not have left a partial one beside them.
    std::size_t copies = 0;
    for (const auto& e : fs::directory_iterator(imported)) copies += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(copies, 2u);
}

// Re-runs one test of this program in a child whose mount namespace hides LibreOffice.
TEST_F(EditorScreenTest, WithoutLibreOfficeAWordFileShowsTheMissingToolPage) {
    const fs::path doc_file = dir() / "old.doc";
    // The file is 512 bytes, 8 of signature and 504 zeros. No converter ever sees it, so it need
    // not be a real document.
    kavrin_test::write_file(doc_file, std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0'));
    // The test plays two parts. Without the variable it is the parent, which starts the child and
    // returns before the checks below; with it set, it is the child, where LibreOffice is hidden
    // and those checks run.
    if (std::getenv("KAVRIN_NO_SOFFICE") == nullptr) {
        if (!kavrin_test::on_path("unshare")) GTEST_SKIP() << "unshare is not installed";
        const fs::path empty = dir() / "empty";
        fs::create_directories(empty);
        // Starting from a command that always succeeds lets every mount be appended with "&&",
        // even when none of the paths exist.
        std::string hide = "true";
        for (const char* p : {"/usr/bin/soffice", "/usr/bin/libreoffice"})
            if (fs::exists(p)) hide += std::string(" && mount --bind /dev/null ") + p;
        // A bind mount needs an existing target, so the directory is covered only where it is
        // present. The quotes keep the temporary path a single shell word.
        if (fs::exists("/usr/lib/libreoffice")) hide += " && mount --bind '" + empty.string() + "' /usr/lib/libreoffice";
        const Rerun child = rerun_self(private_mounts(hide), "EditorScreenTest.WithoutLibreOffice*", "KAVRIN_NO_SOFFICE");
        // A child that could not start is a limit of the machine and skips the test. One that
        // started and failed is a real failure, reported with its output.
        if (!child.ran) GTEST_SKIP() << "no private mount namespace here: " << child.out;
        EXPECT_TRUE(child.passed) << child.out;
        return;
    }
    // Confirms that hiding worked. If the program were still found, the checks below would be
    // testing an ordinary conversion.
    ASSERT_FALSE(kavrin_core::convert::find_soffice(std::nullopt));
    screen.open(doc_file, ctx());
    // The missing program is noticed before any job is started, so the page is there at once, with
    // no frames to wait for.
    EXPECT_FALSE(screen.open_job);
    ASSERT_TRUE(screen.body.missing_tool());
    EXPECT_EQ(screen.body.missing_tool()->tool, ed::kToolLibreOffice);
    EXPECT_EQ(screen.path, doc_file);
    EXPECT_TRUE(ctx().ui.recent.empty()) << "a file that did not open is not a recent one";
    EXPECT_FALSE(screen.has_unsaved_changes());
    frame();
    // The job's own refusal when it is reached without the program.
    auto loaded = ed::load(doc_file, kavrin_core::document::kind::DocumentKind::WordProcessor{
                                         kavrin_core::document::kind::WordProcessorFormat::Doc},
                           std::nullopt, dir() / "imported", kavrin_core::job::JobContext::silent());
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().display(), "external tool LibreOffice is not available: ");
}

TEST_F(EditorScreenTest, KeysRunInTheirOrderOnlyWithADocument) {
    // Builds an input frame by hand so that several chords can land in the same one. handle_keys
    // takes it by reference and consumes what it uses, so the tests can look afterwards at what is
    // left.
    auto feed = [](std::initializer_list<std::pair<int, text::Modifiers>> presses) {
        text::InputFrame in;
        for (auto [k, m] : presses) in.key(k, true, false, m);
        in.begin_frame();
        return in;
    };
    // Without a document the keys stay for others and nothing asks for a file.
    text::InputFrame none = feed({{GLFW_KEY_S, shortcuts::kCmd}, {GLFW_KEY_F, shortcuts::kCmd}});
    screen.handle_keys(none, ctx());
    // The chord is still reported, which shows that the screen did not consume it and another part
    // of the window could use it.
    EXPECT_TRUE(none.pressed(shortcuts::kCmd, text::Key::F));
    EXPECT_TRUE(script.asked.empty());

    const fs::path path = dir() / "n.txt";
    kavrin_test::write_file(path, "a a");
    ASSERT_TRUE(open(path));
    PlainEditor& body = *screen.body.plain();

    text::InputFrame zoom = feed({{GLFW_KEY_EQUAL, shortcuts::kCmd}, {GLFW_KEY_KP_ADD, shortcuts::kCmd}});
    screen.handle_keys(zoom, ctx());
    // Both chords mean zoom in, and together in one frame they must give 1.1 and not 1.21.
    EXPECT_FLOAT_EQ(body.zoom(), 1.1f) << "one step for both keys";
    for (int i = 0; i < 2; ++i) {
        text::InputFrame more = feed({{GLFW_KEY_EQUAL, shortcuts::kCmd}});
        screen.handle_keys(more, ctx());
    }
    // Each step multiplies by 1.1, and three of them make 1.1 × 1.1 × 1.1 = 1.331. Adding 0.1 a
    // time would give 1.3.
    EXPECT_NEAR(body.zoom(), 1.331f, 1e-4);
    body.set_zoom(0.5f);
    text::InputFrame out = feed({{GLFW_KEY_MINUS, shortcuts::kCmd}});
    screen.handle_keys(out, ctx());
    // 0.5 is the lowest zoom, so another step down leaves it unchanged.
    EXPECT_FLOAT_EQ(body.zoom(), 0.5f);

    text::InputFrame replace = feed({{GLFW_KEY_F, shortcuts::kCmdAlt}});
    screen.handle_keys(replace, ctx());
    EXPECT_TRUE(screen.find.open);
    EXPECT_TRUE(screen.find.show_replace);
    // The press is used up, so the same key cannot also count as plain Find later in the frame.
    EXPECT_FALSE(replace.pressed(shortcuts::kCmd, text::Key::F));

    // Escape with a dialog open leaves the find bar.
    screen.dialog = kavrin_desktop::editor::dialogs::Dialog{kavrin_desktop::editor::dialogs::WordCount{}};
    text::InputFrame held = feed({{GLFW_KEY_ESCAPE, text::kNone}});
    screen.handle_keys(held, ctx());
    EXPECT_TRUE(screen.find.open);
    // The dialog has to be gone before the next Escape, which is meant for the find bar.
    screen.dialog.reset();

    screen.find.query = "a";
    body.search("a", {});
    text::InputFrame escape = feed({{GLFW_KEY_ESCAPE, text::kNone}});
    screen.handle_keys(escape, ctx());
    EXPECT_FALSE(screen.find.open);
    // Closing the bar removes the highlighted hits from the body, while the query is kept.
    EXPECT_TRUE(body.hits.empty());
    EXPECT_TRUE(escape.pressed(text::kNone, text::Key::Escape)) << "read, not consumed";
    EXPECT_EQ(screen.find.query, "a") << "kept for the next opening";

    // Ctrl+Shift+S is Save as alone: one save dialog, no write to the target.
    body.set_text("b b");
    text::InputFrame save_as = feed({{GLFW_KEY_S, shortcuts::kCmdShift}});
    screen.handle_keys(save_as, ctx());
    // The shifted chord also contains Ctrl+S, so a loose match would run both commands. One
    // dialog, no save job and an unchanged file show that only Save as ran.
    ASSERT_EQ(script.asked.size(), 1u);
    EXPECT_EQ(script.asked[0].kind, kavrin_test::ScriptedChooser::Asked::Kind::Save);
    EXPECT_FALSE(screen.save_job);
    EXPECT_EQ(kavrin_test::read_file(path), "a a");
    // Ctrl+S writes back without asking.
    text::InputFrame save = feed({{GLFW_KEY_S, shortcuts::kCmd}});
    screen.handle_keys(save, ctx());
    ASSERT_TRUE(saved());
    EXPECT_EQ(kavrin_test::read_file(path), "b b");
    // Still the one dialog from Save as: a plain save goes to the known target without a question.
    EXPECT_EQ(script.asked.size(), 1u);
    EXPECT_FALSE(screen.has_unsaved_changes());
}

TEST_F(EditorScreenTest, TheEmptyStateDrawsAndItsOpenButtonAsksForAFile) {
    // Every third name, r0, r3 and r6, is a PDF and the rest are DOCX. With the extra file below,
    // the page has to draw a long list of mixed kinds, none of which exist on disk.
    for (int i = 0; i < 9; ++i) ctx().ui.remember(dir() / ("r" + std::to_string(i) + (i % 3 == 0 ? ".pdf" : ".docx")));
    ctx().ui.remember(dir() / "model.traineddata");
    frame();
    frame();
    EXPECT_FALSE(screen.has_unsaved_changes());
    // The card's open button asks for a file; a cancelled dialog does nothing.
    script.answer({});
    // A request without a path means that the user has to pick a file, so the chooser is asked.
    // The scripted answer is empty, as after a cancelled dialog.
    screen.request(std::nullopt, ctx());
    ASSERT_EQ(script.asked.size(), 1u);
    EXPECT_EQ(script.asked[0].kind, kavrin_test::ScriptedChooser::Asked::Kind::Open);
    EXPECT_FALSE(ctx().take_pending());
}

}  // namespace

namespace {

// The empty page's recent list holds documents of every kind, and says so.
TEST_F(EditorScreenTest, TheEmptyPageListsRecentDocuments) {
    using kavrin_desktop::i18n::Locale;
    const fs::path letter = dir() / "letter.docx";
    // The content is no real DOCX, which does not matter because the page lists the path without
    // opening the file.
    kavrin_test::write_file(letter, "not read");
    ctx().ui.recent = {letter};
    struct Case {
        Locale locale;
        const char* heading;
    };
    for (const Case c : {Case{Locale::En, "Recent documents"}, Case{Locale::Ru, "Недавние документы"},
                         Case{Locale::Uz, "So‘nggi hujjatlar"}, Case{Locale::Kaa, "Sońǵı hújjetler"}}) {
        // The language is switched on the live context, so the heading has to be looked up anew in
        // each frame and not kept from the first.
        ctx().i18n.locale = c.locale;
        std::string shown;
        panel.frame([&] {
            // ImGui copies the text it draws into its log buffer from here on, which lets the test
            // read what the page shows without looking at pixels.
            ImGui::LogToBuffer();
            screen.show(ctx());
            // The text must be copied before LogFinish, which empties the buffer.
            shown = GImGui->LogBuffer.c_str();
            ImGui::LogFinish();
        });
        EXPECT_NE(shown.find(c.heading), std::string::npos) << shown;
        // The only file listed is a DOCX, so "PDF" could come only from the page's own wording,
        // which would then leave out the other kinds.
        EXPECT_EQ(shown.find("PDF"), std::string::npos) << shown;
    }
}

}  // namespace
