// Saving from the editor screen: every offered format read back by an outside
// tool, the lossy and unmappable prompts, the unsaved-changes prompt and its
// follow-up, failures that keep the old file and the unsaved state, edits made
// while a save runs, and a second save refused while one runs.
#include "tests/app/screens/editor/support.h"

#include <gtest/gtest.h>

#include <GLFW/glfw3.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <tuple>

#include <fmt/format.h>

#include "app/editor/shortcuts.h"
#include "core/document/text/decode.h"
#include "core/document/text/encode.h"
#include "tests/core/document/docx/fixture.h"
#include "tests/core/pdf/pdf_support.h"
#include "tests/support/process.h"
#include "tests/support/soffice.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace kavrin_test::editor_screen;
using kavrin_desktop::editor::plain::PlainEditor;
using kavrin_desktop::editor::rich::RichEditor;
using Asked = kavrin_test::ScriptedChooser::Asked;
namespace shortcuts = kavrin_desktop::editor::shortcuts;
namespace text_codec = kavrin_core::document::text;

// Fixture for the save tests. A test edits the body, starts a save, then looks at three places on
// the screen: save_job for a save that started, prompt for a question put to the user, and the
// toasts for how it ended. The chooser is scripted, so its answer has to be set before the call
// that opens a dialog. saved() has to come before a check on what the save left behind, as the
// job's end is taken in during a frame.
class EditorSaveTest : public ::testing::Test, public Rig {
protected:
    // The returned value is dropped on purpose; the call is made for its effect before each test
    // body runs.
    void SetUp() override { (void)kavrin_test::pdf::engine(); }

    // A DOCX on disk with a bold run, opened.
    RichEditor& open_report(const std::string& name = "report.docx") {
        // The trailing space belongs to the plain run, so the paragraph reads "Yillik hisobot
        // qalin" across the two runs. With the caret at the start, a typed "Yangi " gives "Yangi
        // Yillik hisobot", the phrase the read-back checks look for.
        doc::Paragraph first = doc::Paragraph::plain("Yillik hisobot ");
        doc::Run bold = doc::Run::text_run("qalin");
        bold.style.edit().bold = true;
        first.runs.push_back(bold);
        doc::Document d;
        d.blocks = {first, doc::Paragraph::plain("Ikkinchi xatboshi")};
        const fs::path path = write_document(d, dir() / name, doc::DocFormat::Docx);
        // EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and so
        // cannot be used in a function that returns a reference.
        EXPECT_TRUE(open(path));
        return *screen.body.rich();
    }
    // The text LibreOffice reads from a file.
    std::string office_text(const fs::path& file) {
        // The output folder carries the source's own name, extension included, so conversions of
        // out.odt and out.rtf in one test do not land on each other. The second path, "profile",
        // is the same for every conversion in the test.
        const fs::path out = dir() / "office" / file.filename();
        auto made = kavrin_test::soffice_convert(file, "txt:Text (encoded):UTF8", out, dir() / "profile");
        // A failure comes back as text instead of stopping the test: a search for the document's
        // words then misses, and the assertion that prints the text shows the converter's error.
        if (!made) return "(LibreOffice failed: " + made.error() + ")";
        return kavrin_test::read_file(*made);
    }
    // The reader is named with -f instead of being left to pandoc's guess from the extension,
    // which matters for a name such as out.HTM. A failed run gives a marker text in place of the
    // document's words.
    static std::string pandoc_text(const fs::path& file, const char* from) {
        std::string out;
        if (kavrin_test::run({"pandoc", "-f", from, "-t", "plain", file.string()}, &out) != 0) return "(pandoc failed)";
        return out;
    }
    // Two checks in order: qpdf --check must accept the file's structure, then pdftotext writes
    // the words to standard output ("-"). A PDF whose words can be read but whose structure qpdf
    // rejects therefore counts as a failure here.
    static std::string pdf_text(const fs::path& file) {
        if (kavrin_test::run({"qpdf", "--check", file.string()}) != 0) return "(qpdf --check failed)";
        std::string out;
        if (kavrin_test::run({"pdftotext", file.string(), "-"}, &out) != 0) return "(pdftotext failed)";
        return out;
    }
    // Answers a lossy prompt for the same save with Save anyway.
    void confirm_lossy() {
        // Does nothing when there is no prompt or a prompt of another kind, so callers can use it
        // after any save. The prompt is moved out of the screen before it is answered, leaving the
        // slot empty for whatever the answer itself may raise.
        if (screen.prompt && screen.prompt->is<ed::Prompt::Lossy>()) {
            const ed::Prompt asked = *std::exchange(screen.prompt, std::nullopt);
            screen.answer(asked, ed::kChoiceConfirm, ctx());
        }
    }
    // Empties `shared` and the folder beside it, and writes there a private file
    // (0600) a link at a document's name may point to.
    fs::path fresh_secret(const fs::path& shared) {
        // Cleared first because the callers loop over many cases under the same names; a moved
        // file or a link left by the last round would upset the next. remove_all takes a missing
        // path as nothing to do. `shared` itself is not made again here: the caller creates it
        // before writing into it.
        fs::remove_all(shared);
        fs::remove_all(dir() / "other");
        const fs::path secret = dir() / "other" / "private.txt";
        fs::create_directories(secret.parent_path());
        kavrin_test::write_file(secret, "private");
        // The owner-only mode is part of the check: tests read it back after a save, since a write
        // through the link could keep the words yet change the permissions.
        fs::permissions(secret, fs::perms(0600));
        return secret;
    }
    // Opens the file, types "Yangi " where the caret starts and saves it into its own
    // format, answering a lossy prompt with Save anyway.
    ::testing::AssertionResult typed_and_saved(const fs::path& file) {
        // Each way to fail returns its own message, so ASSERT_TRUE at the call tells which step
        // went wrong. The order is fixed: the lossy prompt must be answered before save_job is
        // looked at, because a save waiting on that question has not started a job. When no job
        // exists, the last toast is the best explanation there is.
        if (!open(file)) return ::testing::AssertionFailure() << "cannot open " << file;
        type(*screen.body.rich(), "Yangi ");
        screen.save(ctx());
        confirm_lossy();
        if (!screen.save_job) return ::testing::AssertionFailure() << (toasts().empty() ? "no save" : toasts().back());
        if (!saved()) return ::testing::AssertionFailure() << "the save did not end";
        return ::testing::AssertionSuccess();
    }
};

TEST_F(EditorSaveTest, SaveAsOffersTheRichFormatsAndEachFileReadsBackOutside) {
    // Checked before anything is built: each of the four tools reads at least one of the saved
    // files below. With soffice known to be there, the offered list can also be expected to hold
    // "doc".
    for (const char* tool : {"soffice", "pandoc", "qpdf", "pdftotext"})
        if (!kavrin_test::on_path(tool)) GTEST_SKIP() << tool << " is not installed";
    RichEditor& body = open_report();
    type(body, "Yangi ");
    ASSERT_TRUE(screen.has_unsaved_changes());

    // An empty answer stands for a cancelled dialog. The dialog is still recorded in script.asked,
    // which is how the test can inspect what was offered.
    script.answer({});
    screen.save_as(ctx());
    ASSERT_EQ(script.asked.size(), 1u);
    // A reference into the recorded list, so it is read only here, before the loop below opens
    // more dialogs.
    const kavrin_desktop::widgets::file_picker::Dialog& dialog = script.asked[0].dialog;
    std::vector<std::string> labels;
    for (const auto& f : dialog.filters) {
        // One extension for each filter is required first, because both the label list and the
        // translation key are built from it: "docx" must be shown under the text of
        // "editor.format_docx".
        ASSERT_EQ(f.extensions.size(), 1u);
        labels.push_back(f.extensions[0]);
        EXPECT_EQ(f.name, ctx().t("editor.format_" + f.extensions[0]));
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"docx", "odt", "rtf", "html", "txt", "md", "pdf", "doc"}));
    EXPECT_EQ(dialog.file_name, "report.docx");
    EXPECT_EQ(dialog.start, dir());
    EXPECT_FALSE(screen.save_job) << "a cancelled dialog saves nothing";

    struct Case {
        std::string name;
        std::function<std::string(const fs::path&)> read;
    };
    // The order matters at one point: out.docx comes last, because the checks after the loop
    // expect the screen to point at it. The other names cover an upper-case short extension (HTM)
    // and an unknown one (xyz), which still has to be written under exactly the name given.
    const std::vector<Case> cases{
        {"out.odt", [&](const fs::path& p) { return office_text(p); }},
        {"out.rtf", [&](const fs::path& p) { return office_text(p); }},
        {"out.doc", [&](const fs::path& p) { return office_text(p); }},
        {"out.HTM", [](const fs::path& p) { return pandoc_text(p, "html"); }},
        {"out.md", [](const fs::path& p) { return pandoc_text(p, "markdown"); }},
        {"out.txt", [](const fs::path& p) { return kavrin_test::read_file(p); }},
        {"out.pdf", [](const fs::path& p) { return pdf_text(p); }},
        {"out.xyz", [&](const fs::path& p) { return office_text(p); }},  // the default format, DOCX, by that name
        {"out.docx", [&](const fs::path& p) { return office_text(p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path target = dir() / "saved" / c.name;
        fs::create_directories(target.parent_path());
        script.answer({target});
        screen.save_as(ctx());
        // Formats that would lose something stop at a prompt and those that would not have already
        // started their job; after this call both kinds must have one.
        confirm_lossy();
        ASSERT_TRUE(screen.save_job) << (toasts().empty() ? "" : toasts().back());
        ASSERT_TRUE(saved());
        ASSERT_TRUE(fs::exists(target)) << toasts().back();
        EXPECT_EQ(toasts().back(), "Saved " + c.name);
        // The phrase spans the typed word and the old text, so it proves in one search that the
        // edit was saved and that it joined the paragraph it was typed into. The second phrase
        // shows that the rest of the document came along.
        const std::string read = c.read(target);
        EXPECT_NE(read.find("Yangi Yillik hisobot"), std::string::npos) << read;
        EXPECT_NE(read.find("Ikkinchi xatboshi"), std::string::npos) << read;
        // operator+= on a path appends to the whole name without a separator, so the name looked
        // for is "out.odt.part" next to "out.odt".
        EXPECT_TRUE(fs::is_empty(target.parent_path()) || !fs::exists(fs::path(target) += ".part"));
    }
    // The last save decides where Save writes; a PDF export changed none of it.
    EXPECT_EQ(screen.path, dir() / "saved" / "out.docx");
    // save_target pairs the path with the format, and both matter to the next Save. The PDF case
    // ran earlier in the loop, so the values seen here are those of the DOCX save that came after
    // it.
    EXPECT_EQ(screen.save_target->second, ed::SaveFormat(ed::SaveFormat::Document{doc::DocFormat::Docx}));
    EXPECT_EQ(screen.origin, ed::Origin(ed::Origin::Native{doc::DocFormat::Docx}));
    EXPECT_FALSE(screen.has_unsaved_changes());
    // No temporary DOCX of the Word 97-2003 save is left in the saved folder.
    std::vector<std::string> names;
    // Directory order is unspecified, so the names are sorted before comparing. The sort is by
    // byte value, which puts "out.HTM" ahead of "out.doc": 'H' comes before 'd'. Comparing the
    // complete list also catches an extra file of any name.
    for (const auto& e : fs::directory_iterator(dir() / "saved")) names.push_back(e.path().filename().string());
    std::ranges::sort(names);
    EXPECT_EQ(names, (std::vector<std::string>{"out.HTM", "out.doc", "out.docx", "out.md", "out.odt", "out.pdf",
                                               "out.rtf", "out.txt", "out.xyz"}));
}

TEST_F(EditorSaveTest, SaveFormatsByExtensionAndTheirBytes) {
    struct Case {
        std::string_view extension;
        std::optional<ed::SaveFormat> format;
    };
    using F = ed::SaveFormat;
    // Matching ignores case ("ODT", "Html") but must take in the whole extension: "rtfd" does not
    // pass as "rtf", and "docx " with a trailing space is not trimmed. An empty extension gives no
    // format; choosing a default is left to the caller.
    for (const Case& c : std::initializer_list<Case>{
             {"docx", F::Document{doc::DocFormat::Docx}},
             {"ODT", F::Document{doc::DocFormat::Odt}},
             {"rtf", F::Document{doc::DocFormat::Rtf}},
             {"htm", F::Document{doc::DocFormat::Html}},
             {"Html", F::Document{doc::DocFormat::Html}},
             {"markdown", F::Document{doc::DocFormat::Markdown}},
             {"md", F::Document{doc::DocFormat::Markdown}},
             {"txt", F::Document{doc::DocFormat::Text}},
             {"PDF", F::Pdf{}},
             {"doc", F::Doc{}},
             {"rtfd", std::nullopt},
             {"", std::nullopt},
             {"docx ", std::nullopt},
         }) {
        SCOPED_TRACE(std::string(c.extension));
        EXPECT_EQ(ed::SaveFormat::from_extension(c.extension), c.format);
    }
    std::vector<int> bytes;
    std::vector<std::string> labels;
    // Position in the offered list and byte() are separate things: txt stands before md in the
    // list, yet their bytes are 6 and 5. Reordering the menu should change the order of these two
    // expectations together and leave each format's own byte as it is.
    for (const F& f : ed::rich_targets(false)) {
        bytes.push_back(f.byte());
        labels.emplace_back(f.label());
    }
    EXPECT_EQ(bytes, (std::vector<int>{0, 1, 2, 4, 6, 5, 7}));
    EXPECT_EQ(labels, (std::vector<std::string>{"docx", "odt", "rtf", "html", "txt", "md", "pdf"}));
    // With true the list ends in Doc; with false, as above, Doc is missing and the list ends in
    // pdf.
    EXPECT_EQ(ed::rich_targets(true).back(), F(F::Doc{}));
    // Plain and Document with Text share the label "txt" but not the byte (9 against 6), so the
    // label alone cannot tell which editor's text format is meant.
    EXPECT_EQ(F(F::Plain{}).byte(), 9);
    EXPECT_EQ(F(F::Plain{}).label(), "txt");
}

// Opened, typed into and saved in place: an RTF file's text box and a page's notes
// written as paragraphs keep their words, as LibreOffice reads the saves.
TEST_F(EditorSaveTest, TextBoxesAndBlockNotesSurviveATypedSave) {
    if (!kavrin_test::on_path("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
    struct Case {
        const char* name;
        std::string content;
        const char* kept;
    };
    // Each case puts words outside the main flow of text: in a shape's \shptxt group, and in a
    // footnotes block tied to its reference by the fn1 and fnref1 ids. The kept phrase stops
    // before the first word with an apostrophe, so an escaped apostrophe in the converted XML
    // cannot hide it.
    const std::vector<Case> cases{
        {"box.rtf",
         R"({\rtf1\ansi\deff0{\fonttbl{\f0 Liberation Serif;}}\pard Oldin {\shp{\*\shpinst\shpleft0\shptop0\shpright2400\shpbottom900)"
         R"({\sp{\sn shapeType}{\sv 202}}{\shptxt \pard Quti ichidagi so'zlar\par}}} keyin.\par})",
         "Quti ichidagi"},
        {"notes.html",
         R"(<html><body><p>Oldin matn<sup><a href="#fn1" id="fnref1">1</a></sup> keyin.</p>)"
         R"(<div class="footnotes"><hr><p id="fn1">Izohning o'z matni. <a href="#fnref1">&#8617;</a></p></div></body></html>)",
         "Izohning"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir() / c.name;
        kavrin_test::write_file(file, c.content);
        ASSERT_TRUE(typed_and_saved(file));
        // The flat ODT LibreOffice makes of the save holds a text box's words too, where its plain text does not.
        const fs::path out = dir() / "flat" / c.name;
        // HTML is given its import filter by name, so LibreOffice loads the page as a Writer
        // document, which can be exported as fodt. Left to itself it opens HTML as a Writer/Web
        // document. RTF needs no such help.
        auto flat = file.extension() == ".html"
                        ? kavrin_test::soffice_convert_from(file, "HTML (StarWriter)", "fodt", out, dir() / "profile")
                        : kavrin_test::soffice_convert(file, "fodt", out, dir() / "profile");
        ASSERT_TRUE(flat) << flat.error();
        const std::string read = kavrin_test::read_file(*flat);
        // Both words are needed: "Yangi" shows that the edit reached the file, so the kept phrase
        // is not merely found in a file the save never touched. On failure the saved source is
        // printed, not the far longer converted one.
        EXPECT_NE(read.find("Yangi"), std::string::npos) << kavrin_test::read_file(file);
        EXPECT_NE(read.find(c.kept), std::string::npos) << kavrin_test::read_file(file);
    }
}

// A page's form, a DOCX content control around paragraphs and an RTF header's table,
// opened in the editor, typed into and saved into their own formats, are still there.
TEST_F(EditorSaveTest, FormsControlsAndHeaderTablesSurviveATypedSave) {
    if (!kavrin_test::on_path("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
    {
        // The form is checked twice. First the saved page must hold the tags, attributes and
        // script exactly as they were written, which a search of the raw bytes can tell; then
        // LibreOffice must still see form controls in it, which shows that the markup also stands
        // where it works.
        const fs::path file = dir() / "form.html";
        kavrin_test::write_file(file, R"(<html><body><p>Ariza</p><form action="/yubor"><p>Ism: <input name="ism" value="Ali"></p>)"
                                      R"(<p><textarea name="izoh">Izoh</textarea></p></form><script>var a = 1;</script></body></html>)");
        ASSERT_TRUE(typed_and_saved(file));
        const std::string page = kavrin_test::read_file(file);
        EXPECT_NE(page.find("Yangi"), std::string::npos) << page;
        for (std::string_view kept : {R"(<form action="/yubor">)", R"(<input name="ism" value="Ali">)",
                                      R"(<textarea name="izoh">Izoh</textarea>)", "<script>var a = 1;</script>", "</form>"})
            EXPECT_NE(page.find(kept), std::string::npos) << kept << "\n" << page;
        auto flat = kavrin_test::soffice_convert_from(file, "HTML (StarWriter)", "fodt", dir() / "flat-form", dir() / "profile");
        ASSERT_TRUE(flat) << flat.error();
        const std::string read = kavrin_test::read_file(*flat);
        EXPECT_NE(read.find("<form:textarea"), std::string::npos);
        // The space after "<form:text" is deliberate: without it the search would be met by
        // "<form:textarea" and would prove nothing about the single-line input.
        EXPECT_NE(read.find("<form:text "), std::string::npos);
    }
    {
        // The control wraps a whole paragraph and carries a tag and an id, so its properties can
        // be recognised after the save. An ordinary paragraph stands before it to take the typed
        // text, leaving the control itself untouched by the edit.
        const std::string control = R"(<w:p><w:r><w:t>Oldin</w:t></w:r></w:p><w:sdt><w:sdtPr><w:tag w:val="applicant"/><w:id w:val="7"/></w:sdtPr>)"
                                    R"(<w:sdtContent><w:p><w:r><w:rPr><w:b/></w:rPr><w:t>Ali Valiyev</w:t></w:r></w:p></w:sdtContent></w:sdt>)";
        const fs::path file = dir() / "control.docx";
        const doc::Bytes package = docx_fixture::package_of(docx_fixture::Spec{control, {}, {}, true});
        kavrin_test::write_file(file, std::string(package.begin(), package.end()));
        ASSERT_TRUE(typed_and_saved(file));
        const std::string bytes = kavrin_test::read_file(file);
        const doc::Bytes saved_bytes(bytes.begin(), bytes.end());
        // Read through the package instead of LibreOffice, because the question is whether the
        // exact XML survived. The body is tested in two steps: that the read worked, and that it
        // gave a part at all.
        auto opened = doc::package::Package::open(saved_bytes);
        ASSERT_TRUE(opened);
        auto body = opened->read("word/document.xml");
        ASSERT_TRUE(body && *body);
        const std::string xml((*body)->begin(), (*body)->end());
        EXPECT_NE(xml.find("Yangi"), std::string::npos) << xml;
        // The search string runs from the opening of the control to its first paragraph, so the
        // tag, the id and their order must be unchanged. The two comparisons after it place the
        // name behind that opening and ahead of the control's end, that is, still inside it and
        // not moved out beside it.
        const auto open_at = xml.find(R"(<w:sdt><w:sdtPr><w:tag w:val="applicant"/><w:id w:val="7"/></w:sdtPr><w:sdtContent><w:p>)");
        ASSERT_NE(open_at, std::string::npos) << xml;
        EXPECT_GT(xml.find("Ali Valiyev"), open_at) << xml;
        EXPECT_LT(xml.find("Ali Valiyev"), xml.find("</w:sdtContent></w:sdt>")) << xml;
    }
    {
        const fs::path file = dir() / "header.rtf";
        // The header holds one row of two cells, Chap and Ong, while the body is a single
        // paragraph. The typed word therefore goes into the body, and the header has to come
        // through a save that never edited it.
        kavrin_test::write_file(file, R"({\rtf1\ansi\deff0{\fonttbl{\f0 Liberation Serif;}}\sectd{\header \trowd\cellx3000\cellx6000)"
                                      R"(\pard\intbl Chap\cell Ong\cell\row\pard\par}\pard Matn\par})");
        ASSERT_TRUE(typed_and_saved(file));
        auto flat = kavrin_test::soffice_convert(file, "fodt", dir() / "flat-header", dir() / "profile");
        ASSERT_TRUE(flat) << flat.error();
        const std::string read = kavrin_test::read_file(*flat);
        // The checks for the table and its second cell look only at the slice between the header
        // tags, so a table that had slipped into the body would not satisfy them. The typed word
        // is searched for in the whole file.
        const auto from = read.find("<style:header>"), to = read.find("</style:header>");
        ASSERT_NE(from, std::string::npos) << read.substr(0, 2000);
        const std::string header = read.substr(from, to - from);
        EXPECT_NE(header.find("<table:table-cell"), std::string::npos) << kavrin_test::read_file(file);
        EXPECT_NE(header.find("Ong"), std::string::npos);
        EXPECT_NE(read.find("Yangi"), std::string::npos);
    }
}

// The prompt names what goes: a text box saved as Markdown; the same file saved
// as DOCX again asks nothing.
TEST_F(EditorSaveTest, ATextBoxSavedAsMarkdownIsNamed) {
    // The text box is a wps:txbx inside an anchored drawing, with its own namespace declared on
    // the element. It holds one short paragraph, and nothing else in the document is more than
    // plain text, so the box should be the single loss reported.
    const std::string box =
        R"(<w:p><w:r><w:t>Oldin </w:t></w:r><w:r><w:drawing><wp:anchor><wp:extent cx="100" cy="100"/><a:graphic><a:graphicData>)"
        R"(<wps:wsp xmlns:wps="http://schemas.microsoft.com/office/word/2010/wordprocessingShape"><wps:txbx><w:txbxContent>)"
        R"(<w:p><w:r><w:t>quti</w:t></w:r></w:p></w:txbxContent></wps:txbx></wps:wsp></a:graphicData></a:graphic></wp:anchor>)"
        R"(</w:drawing></w:r></w:p>)";
    const fs::path file = dir() / "box.docx";
    const doc::Bytes package = docx_fixture::package_of(docx_fixture::Spec{box, {}, {}, true});
    kavrin_test::write_file(file, std::string(package.begin(), package.end()));
    ASSERT_TRUE(open(file));
    const fs::path target = dir() / "box.md";
    // Called directly with a path and a format, without the dialog, so the target and the format
    // in the prompt are known exactly.
    screen.save_to(target, ed::SaveFormat::Document{doc::DocFormat::Markdown}, ctx(), false);
    ASSERT_TRUE(screen.prompt);
    // Comparing whole prompts pins the format, the target and the complete list of losses: a
    // second, needless loss named beside TextBoxes would fail just as a missing one would.
    EXPECT_EQ(*screen.prompt, ed::Prompt(ed::Prompt::Lossy{ed::SaveFormat::Document{doc::DocFormat::Markdown}, target,
                                                          {doc::Loss::TextBoxes}}));
    // Drawing the prompt must not answer it.
    frame();
    EXPECT_TRUE(screen.prompt);
    // The first prompt is dropped by hand, so one found after the next save can only come from
    // that save. DOCX can hold the text box, hence no question and a job at once.
    screen.prompt.reset();
    screen.save_to(dir() / "again.docx", ed::SaveFormat::Document{doc::DocFormat::Docx}, ctx(), false);
    EXPECT_FALSE(screen.prompt);
    ASSERT_TRUE(screen.save_job);
    EXPECT_TRUE(saved());
}

TEST_F(EditorSaveTest, ATableSavedAsTextAsksFirst) {
    // One row of two cells. The words in them differ, so the check after the save can tell that
    // both cells' text was written and not only the first.
    doc::Table table = doc::Table::grid(1, 2);
    table.rows[0].cells[0].paragraphs = {doc::Paragraph::plain("chap")};
    table.rows[0].cells[1].paragraphs = {doc::Paragraph::plain("o'ng")};
    doc::Document d;
    d.blocks = {doc::Paragraph::plain("Jadval:"), table};
    ASSERT_TRUE(open(write_document(d, dir() / "t.docx", doc::DocFormat::Docx)));
    const fs::path target = dir() / "t.txt";

    screen.save_to(target, ed::SaveFormat::Document{doc::DocFormat::Text}, ctx(), false);
    ASSERT_TRUE(screen.prompt);
    EXPECT_EQ(*screen.prompt,
              ed::Prompt(ed::Prompt::Lossy{ed::SaveFormat::Document{doc::DocFormat::Text}, target, {doc::Loss::Tables}}));
    EXPECT_FALSE(screen.save_job);
    // The prompt is drawn and stays pending while unanswered.
    frame();
    EXPECT_TRUE(screen.prompt);

    // Save as: the dialog again.
    ed::Prompt asked = *std::exchange(screen.prompt, std::nullopt);
    // The chooser is cancelled, so this answer opens exactly one dialog and starts no save.
    // `asked` is a copy that the screen no longer holds, which lets the same question be answered
    // again below in another way.
    script.answer({});
    screen.answer(asked, ed::kChoiceSaveAs, ctx());
    EXPECT_EQ(script.asked.size(), 1u);
    EXPECT_FALSE(screen.save_job);

    // Save anyway writes it.
    screen.answer(asked, ed::kChoiceConfirm, ctx());
    // No second prompt comes between the answer and the save: having confirmed the loss once is
    // enough. The table's structure goes, but the words of both cells must be in the text file.
    ASSERT_TRUE(saved());
    const std::string written = kavrin_test::read_file(target);
    EXPECT_NE(written.find("chap"), std::string::npos);
    EXPECT_NE(written.find("o'ng"), std::string::npos);
}

TEST_F(EditorSaveTest, ACharacterTheEncodingLacksAsksToSaveAsUtf8) {
    const fs::path path = dir() / "ru.txt";
    const std::string cyrillic = "Привет, мир\r\n";
    // The encoder is given "\n" and turns it into CR LF itself, so the trailing "\r\n" of the
    // sample is cut off (size minus 2) and replaced by a single "\n". The bytes on disk then match
    // the sample, in Windows-1251.
    const auto bytes = text_codec::encode(cyrillic.substr(0, cyrillic.size() - 2) + "\n",
                                          {text_codec::Encoding::windows1251(), text_codec::Newline::CrLf, false});
    kavrin_test::write_file(path, std::string(bytes.begin(), bytes.end()));
    ASSERT_TRUE(open(path));
    PlainEditor& body = *screen.body.plain();
    ASSERT_EQ(body.format.encoding, text_codec::Encoding::windows1251());
    // One emoji, four bytes in UTF-8. The prompt below must say 1, so characters are counted and
    // not bytes.
    body.set_text(body.text.str() + "\xF0\x9F\x98\x80");

    screen.save(ctx());
    // In the plain editor the question is there as soon as save() returns, with no wait for a job.
    // The file is compared right after it, to show that nothing was written before the user had
    // answered.
    ASSERT_TRUE(screen.prompt);
    EXPECT_EQ(*screen.prompt, ed::Prompt(ed::Prompt::Unmappable{1, path}));
    EXPECT_EQ(kavrin_test::read_file(path), std::string(bytes.begin(), bytes.end()));

    const ed::Prompt asked = *std::exchange(screen.prompt, std::nullopt);
    screen.answer(asked, ed::kChoiceConfirm, ctx());
    ASSERT_TRUE(saved());
    // Agreeing to UTF-8 changes the encoding only: the line end is still CR LF on disk. The body's
    // format has to follow the file, or the next save would go back to Windows-1251 and ask again.
    EXPECT_EQ(kavrin_test::read_file(path), "Привет, мир\r\n\xF0\x9F\x98\x80");
    EXPECT_EQ(body.format.encoding, text_codec::Encoding::utf8());
    EXPECT_EQ(body.format.newline, text_codec::Newline::CrLf);
    EXPECT_FALSE(screen.has_unsaved_changes());
}

// A rich document keeps the legacy encoding of the Markdown it came from; saved as
// Markdown or text, a character that encoding lacks is asked about, never written as "?".
TEST_F(EditorSaveTest, ARichSaveInALegacyEncodingAsksBeforeLosingACharacter) {
    const fs::path path = dir() / "izoh.md";
    const auto bytes = text_codec::encode("Salom\n\nПривет\n", {text_codec::Encoding::windows1251()});
    const std::string original(bytes.begin(), bytes.end());
    kavrin_test::write_file(path, original);
    ASSERT_TRUE(open(path));
    RichEditor& body = *screen.body.rich();
    // The encoding lives in the document's optional text settings, so their presence is asserted
    // before they are read. The test rests on Windows-1251 having been recognised on opening; with
    // UTF-8 no character would be missing.
    ASSERT_TRUE(body.document.text);
    ASSERT_EQ(body.document.text->encoding, text_codec::Encoding::windows1251());
    type(body, "\xD2\x93");  // U+0493, Uzbek Cyrillic, not in Windows-1251

    // Cancelled: nothing is written anywhere and the edits stay unsaved.
    const fs::path as_text = dir() / "izoh.txt";
    screen.save_to(as_text, ed::SaveFormat::Document{doc::DocFormat::Text}, ctx(), false);
    // Unlike the plain editor, the rich save has to run before the prompt appears, so the wait
    // comes first here. The prompt also carries the format, which the confirming answer needs in
    // order to repeat the same save.
    ASSERT_TRUE(saved());
    ASSERT_TRUE(screen.prompt);
    EXPECT_EQ(*screen.prompt,
              ed::Prompt(ed::Prompt::Unmappable{1, as_text, ed::SaveFormat::Document{doc::DocFormat::Text}}));
    // The argument is taken out of screen.prompt before answer() runs, so a prompt seen later
    // cannot be this one left over.
    screen.answer(*std::exchange(screen.prompt, std::nullopt), ed::kChoiceCancel, ctx());
    EXPECT_FALSE(fs::exists(as_text));

    screen.save(ctx());
    ASSERT_TRUE(saved());
    ASSERT_TRUE(screen.prompt);
    EXPECT_EQ(*screen.prompt,
              ed::Prompt(ed::Prompt::Unmappable{1, path, ed::SaveFormat::Document{doc::DocFormat::Markdown}}));
    // The job ran and ended, yet the old bytes are still there: a character that cannot be written
    // stops the save before the file is replaced.
    EXPECT_EQ(kavrin_test::read_file(path), original);
    EXPECT_TRUE(screen.has_unsaved_changes());

    // Save as UTF-8 writes every character.
    screen.answer(*std::exchange(screen.prompt, std::nullopt), ed::kChoiceConfirm, ctx());
    ASSERT_TRUE(saved());
    EXPECT_FALSE(screen.prompt);
    const std::string written = kavrin_test::read_file(path);
    EXPECT_NE(written.find("\xD2\x93"), std::string::npos) << written;
    EXPECT_NE(written.find("Привет"), std::string::npos) << written;
    EXPECT_FALSE(screen.has_unsaved_changes());
}

TEST_F(EditorSaveTest, APdfExportChangesNeitherPathNorTargetNorTheUnsavedState) {
    if (!kavrin_test::on_path("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    RichEditor& body = open_report();
    const fs::path original = *screen.path;
    // A single letter is enough to make the document unsaved, and joined to the first word
    // ("xYillik") it also shows that the export was made from the screen's contents and not from
    // the file on disk.
    type(body, "x");
    const fs::path pdf = dir() / "report.pdf";
    script.answer({pdf});
    screen.save_as(ctx());
    ASSERT_TRUE(saved());
    EXPECT_EQ(toasts().back(), "Saved report.pdf");
    EXPECT_NE(pdf_text(pdf).find("xYillik hisobot"), std::string::npos);
    // An export is a copy and not a new home for the document. If path or save_target moved to the
    // PDF, the next Save would write there; if the unsaved state were cleared, closing would lose
    // the edit without a question.
    EXPECT_EQ(screen.path, original);
    EXPECT_EQ(screen.save_target->first, original);
    ASSERT_TRUE(screen.opened);
    EXPECT_EQ(screen.opened->first, original) << "the next save is still compared with the file opened";
    EXPECT_TRUE(screen.has_unsaved_changes());
}

// Boxes in an exported PDF are explained once, naming the scripts in the UI language.
TEST_F(EditorSaveTest, APdfWithCharactersNoFontHasSaysWhichOnce) {
    doc::Document d;
    // Three private-use characters, two of them alike. The toast list below is compared as a
    // whole, so the notice must come once, after the message about the save, and name the group
    // once, however many characters fall into it.
    d.blocks = {doc::Paragraph::plain("Belgi \uF0FC va \uF0FC, yana \uF0A7")};
    const fs::path path = write_document(d, dir() / "ticks.docx", doc::DocFormat::Docx);
    ASSERT_TRUE(open(path));
    const fs::path pdf = dir() / "ticks.pdf";
    script.answer({pdf});
    screen.save_as(ctx());
    ASSERT_TRUE(saved());
    EXPECT_EQ(toasts(), (std::vector<std::string>{
                            "Saved ticks.pdf", "No font for some characters (private-use characters): the PDF shows them "
                                               "as boxes, but they can still be searched and copied."}));

    using kavrin_desktop::i18n::Locale;
    struct Case {
        Locale locale;
        std::string want;
    };
    // script_names takes script codes and keeps their order in the result. Each of the four
    // languages is checked, with "Zyyy" shown as the word for symbols and not as a script's name.
    for (const Case& c : {Case{Locale::En, "Han, Hangul, symbols"}, Case{Locale::Ru, "китайская, хангыль, символы"},
                          Case{Locale::Uz, "xitoy, hangul, belgilar"}, Case{Locale::Kaa, "xitoy, hangul, belgiler"}}) {
        ctx().i18n.locale = c.locale;
        EXPECT_EQ(ed::script_names({"Hani", "Hang", "Zyyy"}, ctx().i18n), c.want);
    }
    // The language was changed on the context the screen shares, so it is put back once the loop
    // is done.
    ctx().i18n.locale = Locale::En;
}

TEST_F(EditorSaveTest, EditsMadeWhileASaveRunsStayUnsaved) {
    for (bool rich : {true, false}) {
        SCOPED_TRACE(rich ? "rich" : "plain");
        if (rich) {
            open_report();
        } else {
            kavrin_test::write_file(dir() / "p.txt", "matn");
            ASSERT_TRUE(open(dir() / "p.txt"));
        }
        if (RichEditor* r = screen.body.rich()) {
            type(*r, "a");
        } else {
            screen.body.plain()->set_text("matn a");
        }
        // The save takes its copy of the body here. What follows depends on the screen remembering
        // which state that copy was, and not simply marking the body as saved when the job ends.
        screen.save(ctx());
        ASSERT_TRUE(screen.save_job);
        // An edit after the copy was taken, before the frame that finds the save finished.
        if (RichEditor* r = screen.body.rich()) {
            // Even if the job has already finished on its own thread, the screen learns of it only
            // in a later frame, so this edit comes between the two in every run.
            type(*r, "b");
        } else {
            screen.body.plain()->set_text("matn ab");
        }
        ASSERT_TRUE(saved());
        EXPECT_TRUE(screen.has_unsaved_changes());
        if (!rich) {
            // The file holds the first edit alone: "matn a", not "matn ab". The later text did not
            // leak into a save already under way.
            EXPECT_EQ(kavrin_test::read_file(dir() / "p.txt"), "matn a");
        }
        // Saving again takes the rest.
        screen.save(ctx());
        ASSERT_TRUE(saved());
        EXPECT_FALSE(screen.has_unsaved_changes());
    }
}

TEST_F(EditorSaveTest, ASecondSaveWhileOneRunsStartsNothing) {
    const fs::path path = dir() / "busy.txt";
    kavrin_test::write_file(path, "bir");
    ASSERT_TRUE(open(path));
    screen.body.plain()->set_text("ikki");
    screen.save(ctx());
    ASSERT_TRUE(screen.save_job);

    // Keys and answers before the frame that finds the first save finished.
    screen.body.plain()->set_text("uch");
    // Set by hand to stand for a document waiting to be opened after a save. If the refused save
    // left it in place, the end of the first save would open next.txt over the newer edit.
    screen.after_save = dir() / "next.txt";
    text::InputFrame keys;
    // The shortcut goes through handle_keys, so the refusal is tested on the path a user takes and
    // not only on direct calls.
    keys.key(GLFW_KEY_S, true, false, shortcuts::kCmd);
    keys.begin_frame();
    screen.handle_keys(keys, ctx());
    EXPECT_EQ(screen.after_save, ed::AfterSave{}) << "no follow-up waits on a save that did not start";
    screen.save_as(ctx());
    screen.save_to(dir() / "other.txt", ed::SaveFormat::Plain{}, ctx(), false);
    // Save as is refused before its dialog opens, so the user is not asked for a name that would
    // then go unused. The three toasts below match the three attempts: the key, save_as and
    // save_to.
    EXPECT_TRUE(script.asked.empty());
    EXPECT_EQ(toasts(), std::vector<std::string>(3, ctx().t("job.busy")));

    ASSERT_TRUE(saved());
    // The first save finishes as if nothing had been tried: its own text "ikki" is on disk, while
    // "uch" stays in the editor and counts as unsaved.
    EXPECT_EQ(kavrin_test::read_file(path), "ikki");
    EXPECT_FALSE(fs::exists(dir() / "other.txt"));
    EXPECT_TRUE(screen.has_unsaved_changes());
    EXPECT_EQ(toasts().back(), "Saved busy.txt");
    EXPECT_EQ(screen.body.plain()->text, "uch");
}

TEST_F(EditorSaveTest, AFailedSaveKeepsTheUnsavedStateAndDropsTheFollowUp) {
    // Folders that bear the names of documents: a file cannot be put in place of a folder, so
    // saving to these names has to fail in the last step, whatever was written before it.
    fs::create_directories(dir() / "folder.docx");
    fs::create_directories(dir() / "folder.txt");
    for (bool rich : {true, false}) {
        SCOPED_TRACE(rich ? "rich" : "plain");
        if (rich) {
            open_report();
            type(*screen.body.rich(), "a");
        } else {
            kavrin_test::write_file(dir() / "p.txt", "eski");
            ASSERT_TRUE(open(dir() / "p.txt"));
            screen.body.plain()->set_text("yangi");
        }
        const fs::path original = *screen.path;
        const std::string ext = rich ? ".docx" : ".txt";
        // Two kinds of failure for each editor: the name is taken by a folder, and the parent
        // folder does not exist. The target's extension fits the editor, so the format is not what
        // makes the save fail.
        for (const fs::path& target : {dir() / ("folder" + ext), dir() / "missing" / ("x" + ext)}) {
            SCOPED_TRACE(target.string());
            // Cleared in each round so that exactly one toast can be asked for. The follow-up is
            // also set again each time, because the failure before it has just dropped it.
            ctx().toasts.items.clear();
            screen.after_save = dir() / "next.txt";
            screen.save_to(target, rich ? ed::SaveFormat(ed::SaveFormat::Document{doc::DocFormat::Docx})
                                        : ed::SaveFormat(ed::SaveFormat::Plain{}),
                           ctx(), false);
            ASSERT_TRUE(saved());
            ASSERT_EQ(ctx().toasts.items.size(), 1u);
            EXPECT_EQ(ctx().toasts.items[0].level, kavrin_desktop::widgets::toast::kError);
            // The message must name the target and not the file that is open, since only the
            // target tells the user what could not be written.
            EXPECT_NE(toasts()[0].find(target.string()), std::string::npos) << toasts()[0];
            EXPECT_TRUE(screen.has_unsaved_changes());
            EXPECT_EQ(screen.path, original);
            EXPECT_EQ(screen.after_save, ed::AfterSave{});
        }
        // The failed saves leave the disk as it was: the folder is still a folder, and the missing
        // parent was not created along the way.
        EXPECT_TRUE(fs::is_directory(dir() / ("folder" + ext)));
        EXPECT_FALSE(fs::exists(dir() / "missing"));
    }
    EXPECT_EQ(kavrin_test::read_file(dir() / "p.txt"), "eski");
}

TEST_F(EditorSaveTest, ASaveKeepsTheFilesMode) {
    kavrin_test::write_file(dir() / "mode.txt", "bir");
    // 0640 is neither wide open nor private, so a mode that merely came from a new file's defaults
    // is likely to differ. A save that puts a new file in place of the old one has to carry the
    // mode over.
    fs::permissions(dir() / "mode.txt", fs::perms(0640));
    ASSERT_TRUE(open(dir() / "mode.txt"));
    screen.body.plain()->set_text("ikki");
    screen.save(ctx());
    ASSERT_TRUE(saved());
    EXPECT_EQ(kavrin_test::read_file(dir() / "mode.txt"), "ikki");
    EXPECT_EQ(fs::status(dir() / "mode.txt").permissions() & fs::perms::all, fs::perms(0640));
}

// Re-runs itself under a file size limit: the write is cut short part-way.
TEST_F(EditorSaveTest, AWriteCutShortKeepsTheOldBytes) {
    // One test, two roles. Without the variable it is the parent, which starts this same test
    // under prlimit and reports the child's result and output. With it, it is the child and does
    // the real work. A limit of 100000 bytes set on the whole test program would hit the other
    // tests too.
    if (std::getenv("KAVRIN_FSIZE_CHILD") == nullptr) {
        if (!kavrin_test::on_path("prlimit")) GTEST_SKIP() << "prlimit is not installed";
        const Rerun child =
            rerun_self({"prlimit", "--fsize=100000"}, "EditorSaveTest.AWriteCutShortKeepsTheOldBytes", "KAVRIN_FSIZE_CHILD");
        EXPECT_TRUE(child.passed) << child.out;
        return;
    }
    ::signal(SIGXFSZ, SIG_IGN);
    // SIGXFSZ is ignored above because its default action ends the process; ignored, a write past
    // the limit fails with an error that the save can report. 400000 bytes is four times the
    // limit, and plain text is written uncompressed, so one repeated letter will do here.
    const std::string big(400000, 'x');
    // Incompressible text, so the package and the PDF themselves pass the limit.
    std::string noise;
    // A fixed start value gives the same text in every run. The 32-bit product wraps, which is
    // defined for unsigned numbers, and the letter is taken from the upper half because the low
    // bits of such a generator repeat quickly. 26 letters carry about 4.7 bits each, so 300000 of
    // them cannot shrink much below 176000 bytes, still over the limit. A space after each ninth
    // letter leaves words that a line can break between.
    std::uint32_t x = 12345;
    for (int i = 0; i < 300000; ++i) {
        x = x * 1103515245u + 12345u;
        noise += static_cast<char>('a' + (x >> 16) % 26);
        if (i % 9 == 8) noise += ' ';
    }
    // Shared by the three failed writes. It counts the toasts from zero, so each caller clears
    // them just before its save. The bytes are compared inside EXPECT_TRUE, not with EXPECT_EQ, so
    // a mismatch does not print a whole document package. The folder is then listed to show that
    // the half-written ".part" file was removed.
    auto kept_old_bytes = [&](const fs::path& target, const std::string& old) {
        ASSERT_EQ(ctx().toasts.items.size(), 1u);
        EXPECT_EQ(ctx().toasts.items[0].level, kavrin_desktop::widgets::toast::kError) << toasts()[0];
        EXPECT_TRUE(kavrin_test::read_file(target) == old) << "the old bytes stay";
        EXPECT_TRUE(screen.has_unsaved_changes());
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(target.parent_path())) left.push_back(e.path().filename().string());
        for (const std::string& name : left) EXPECT_EQ(name.find(".part"), std::string::npos) << name;
    };
    for (bool rich : {true, false}) {
        SCOPED_TRACE(rich ? "rich" : "plain");
        const fs::path path = rich ? fs::path() : dir() / "cut.txt";
        if (rich) {
            open_report();
        } else {
            kavrin_test::write_file(path, "eski matn");
            ASSERT_TRUE(open(path));
        }
        // The path is taken from the screen so that one line serves both editors, and the old
        // bytes are read before the edit, as the state the failed save must leave.
        const fs::path target = *screen.path;
        const std::string old = kavrin_test::read_file(target);
        if (rich) {
            type(*screen.body.rich(), noise);
        } else {
            screen.body.plain()->set_text(big);
        }
        ctx().toasts.items.clear();
        screen.save(ctx());
        ASSERT_TRUE(saved());
        kept_old_bytes(target, old);
    }
    // A PDF export over an earlier one.
    SCOPED_TRACE("pdf");
    // The earlier export need not be a valid PDF: it is only compared byte for byte. It is written
    // before the document is opened, and save_to goes straight to it without a dialog.
    const fs::path pdf = dir() / "cut.pdf";
    const std::string earlier = "%PDF-1.4\n% the export before\n";
    kavrin_test::write_file(pdf, earlier);
    open_report("cut.docx");
    type(*screen.body.rich(), noise);
    ctx().toasts.items.clear();
    screen.save_to(pdf, ed::SaveFormat::Pdf{}, ctx(), false);
    ASSERT_TRUE(saved());
    kept_old_bytes(pdf, earlier);
}

// Re-runs itself with the documents' folder mounted read-only.
TEST_F(EditorSaveTest, AReadOnlyFolderKeepsTheOldFiles) {
    // The folder's path travels to the child in the environment, because the child must use the
    // folder that was mounted, not one of its own. Its absence marks the parent, which writes the
    // files while the folder can still be written to.
    const char* shared = std::getenv("KAVRIN_RO_FOLDER");
    if (shared == nullptr) {
        if (!kavrin_test::on_path("unshare")) GTEST_SKIP() << "unshare is not installed";
        const fs::path folder = dir() / "ro";
        write_document(paragraphs({"Eski hisobot"}), folder / "r.docx", doc::DocFormat::Docx);
        kavrin_test::write_file(folder / "p.txt", "eski");
        // Quoted because the path becomes part of a shell command.
        const std::string quoted = "'" + folder.string() + "'";
        // The variable is set through a scoped object, so it does not stay behind for later tests
        // in this process, which would take themselves for the child.
        kavrin_test::ScopedEnv env;
        env.set("KAVRIN_RO_FOLDER", folder.string());
        // The folder is first bound onto itself, which makes it a mount of its own; only then can
        // it be remounted read-only without touching the rest of the file system. Private mounts
        // keep this out of sight of other processes, and they vanish with the child.
        const Rerun child = rerun_self(
            private_mounts("mount --bind " + quoted + " " + quoted + " && mount -o remount,ro,bind " + quoted),
            "EditorSaveTest.AReadOnlyFolderKeepsTheOldFiles", "KAVRIN_RO_CHILD");
        // `ran` and `passed` are kept apart: a system that forbids such mounts means the test
        // cannot be done here and is skipped, while a child that ran and failed is a real failure.
        if (!child.ran) GTEST_SKIP() << "no private mount namespace here: " << child.out;
        EXPECT_TRUE(child.passed) << child.out;
        return;
    }
    const fs::path folder = shared;
    // The names pick the editor: r.docx opens in the rich one and p.txt in the plain one, so the
    // branch below asks the screen which body it has.
    for (const char* name : {"r.docx", "p.txt"}) {
        SCOPED_TRACE(name);
        const std::string old = kavrin_test::read_file(folder / name);
        ASSERT_TRUE(open(folder / name));
        if (RichEditor* rich = screen.body.rich()) {
            type(*rich, "yangi ");
        } else {
            screen.body.plain()->set_text("yangi");
        }
        ctx().toasts.items.clear();
        screen.save(ctx());
        ASSERT_TRUE(saved());
        ASSERT_EQ(ctx().toasts.items.size(), 1u);
        EXPECT_EQ(ctx().toasts.items[0].level, kavrin_desktop::widgets::toast::kError);
        EXPECT_NE(toasts()[0].find((folder / name).string()), std::string::npos) << toasts()[0];
        EXPECT_TRUE(kavrin_test::read_file(folder / name) == old) << "the old bytes stay";
        EXPECT_TRUE(screen.has_unsaved_changes());
    }
}

TEST_F(EditorSaveTest, TheUnsavedPromptsAnswers) {
    const fs::path next = dir() / "next.txt";
    kavrin_test::write_file(next, "keyingi");
    // Each call writes report.docx afresh, opens it and types into it, so each part of the test
    // starts from the same unsaved document whatever the last part left behind. Asking for `next`
    // must then raise the prompt instead of opening the file.
    auto dirty_report = [&] {
        RichEditor& body = open_report();
        type(body, "tahrir ");
        screen.request(next, ctx());
        ASSERT_EQ(screen.prompt, ed::Prompt(ed::Prompt::Unsaved{next}));
    };
    // Takes the prompt out as the screen would when a button is pressed, so a later check of
    // screen.prompt sees only what the answer brought about.
    auto take = [&] { return *std::exchange(screen.prompt, std::nullopt); };

    // Cancel: nothing changes.
    dirty_report();
    // Set by hand, to show that Cancel clears a follow-up that is already waiting and does not
    // merely avoid setting one.
    screen.after_save = next;
    screen.answer(take(), ed::kChoiceCancel, ctx());
    EXPECT_EQ(screen.after_save, ed::AfterSave{});
    EXPECT_TRUE(screen.has_unsaved_changes());
    EXPECT_EQ(screen.path, dir() / "report.docx");

    // Escape on the shown prompt is Cancel.
    screen.request(next, ctx());
    // The prompt has to be drawn once before the key is sent, and must still be there after that
    // frame; otherwise its closing could not be put down to Escape.
    frame();
    ASSERT_TRUE(screen.prompt);
    key(GLFW_KEY_ESCAPE);
    EXPECT_FALSE(screen.prompt);
    EXPECT_TRUE(screen.has_unsaved_changes());

    // Don't save: the next document opens and the edits are gone.
    screen.request(next, ctx());
    // No save runs here, so the wait is for the open job alone. The body is a plain one
    // afterwards, and the report on disk is read to see that the dropped edit was not written on
    // the way out.
    screen.answer(take(), ed::kChoiceDiscard, ctx());
    ASSERT_TRUE(until([&] { return !screen.open_job; }));
    EXPECT_EQ(screen.path, next);
    EXPECT_EQ(screen.body.plain()->text, "keyingi");
    EXPECT_EQ(office_text(dir() / "report.docx").find("tahrir"), std::string::npos);

    // Save with a target: written back, then the next document opens.
    dirty_report();
    screen.answer(take(), ed::kChoiceSave, ctx());
    // While the save runs, the next path waits in after_save. The two waits that follow go in that
    // order: the save must end well before the open job is started, or the edits would be replaced
    // before they were on disk.
    EXPECT_EQ(screen.after_save, ed::AfterSave(next));
    ASSERT_TRUE(saved());
    ASSERT_TRUE(until([&] { return !screen.open_job; }));
    EXPECT_EQ(screen.path, next);
    EXPECT_NE(office_text(dir() / "report.docx").find("tahrir"), std::string::npos);

    // Save without a target: the dialog; cancelling it drops the follow-up, so a
    // later save does not switch documents.
    dirty_report();
    // Without a target, Save has to ask for a name as Save as does. The cancelled dialog must
    // clear the follow-up, though the Save button had already been chosen.
    screen.save_target.reset();
    script.answer({});
    screen.answer(take(), ed::kChoiceSave, ctx());
    EXPECT_EQ(screen.after_save, ed::AfterSave{});
    EXPECT_EQ(screen.path, dir() / "report.docx");
    // Answered with a name, the save runs and the next document follows it.
    screen.request(next, ctx());
    // The edits are still unsaved after the cancelled dialog, so asking for `next` raises the
    // prompt again without a new report being made. This time the dialog gives a name and the
    // whole chain runs: save to copy.docx, then open next.txt.
    script.answer({dir() / "copy.docx"});
    screen.answer(take(), ed::kChoiceSave, ctx());
    ASSERT_TRUE(saved());
    ASSERT_TRUE(until([&] { return !screen.open_job; }));
    EXPECT_EQ(screen.path, next);
    EXPECT_TRUE(fs::exists(dir() / "copy.docx"));

    // No next path: the open dialog picks it after Don't save.
    dirty_report();
    // This replaces the prompt that dirty_report raised for `next` with one that has no path.
    screen.request(std::nullopt, ctx());
    // The chooser's record grows through the whole test, so the dialogs are counted from here.
    const std::size_t dialogs = script.asked.size();
    script.answer({next});
    screen.answer(take(), ed::kChoiceDiscard, ctx());
    ASSERT_EQ(script.asked.size(), dialogs + 1);
    EXPECT_EQ(script.asked.back().kind, Asked::Kind::Open);
    // The chosen file is not opened by the screen directly but handed to the context as pending
    // work, so the test looks there instead of waiting for an open job.
    auto pending = ctx().take_pending();
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->files, std::vector<fs::path>{next});

    // Don't save, then the open dialog cancelled: no other document came, so the
    // edits on screen are still unsaved and closing still asks.
    dirty_report();
    screen.request(std::nullopt, ctx());
    // Don't save only permits the edits to be dropped; they go when another document takes their
    // place. With the dialog cancelled, none does, so the body must stay marked as unsaved.
    script.answer({});
    screen.answer(take(), ed::kChoiceDiscard, ctx());
    EXPECT_TRUE(screen.has_unsaved_changes());
    EXPECT_FALSE(ctx().take_pending());
}

TEST_F(EditorSaveTest, ReopenWithAnotherEncodingAsksFirstOverEdits) {
    const fs::path path = dir() / "koi.txt";
    const auto bytes = text_codec::encode("Привет\n", {text_codec::Encoding::koi8r(), text_codec::Newline::Lf, false});
    kavrin_test::write_file(path, std::string(bytes.begin(), bytes.end()));
    ASSERT_TRUE(open(path));
    PlainEditor& body = *screen.body.plain();
    // The expected text is worked out with the decoder itself: KOI8-R bytes read as Windows-1251
    // give wrong but well-defined letters. The test is about which bytes are decoded and when, so
    // the garbled text need not be spelled out.
    const std::string as_1251 = text_codec::decode_with(bytes, text_codec::Encoding::windows1251()).text;

    body.set_text("tahrir");
    screen.request_reopen(text_codec::Encoding::windows1251(), ctx());
    // Asking changes nothing yet: the edit is still in the body while the prompt waits, and Cancel
    // leaves it there.
    ASSERT_EQ(screen.prompt, ed::Prompt(ed::Prompt::Reopen{text_codec::Encoding::windows1251()}));
    EXPECT_EQ(body.text, "tahrir");
    screen.answer(*std::exchange(screen.prompt, std::nullopt), ed::kChoiceCancel, ctx());
    EXPECT_EQ(body.text, "tahrir");

    screen.request_reopen(text_codec::Encoding::windows1251(), ctx());
    screen.answer(*std::exchange(screen.prompt, std::nullopt), ed::kChoiceDiscard, ctx());
    // The new text comes from the file's bytes, not from re-encoding what was on screen, so the
    // edit is gone and the body counts as unchanged again.
    EXPECT_EQ(body.text, as_1251);
    EXPECT_FALSE(screen.has_unsaved_changes());

    // A clean body is decoded again at once.
    screen.request_reopen(text_codec::Encoding::koi8r(), ctx());
    EXPECT_FALSE(screen.prompt);
    // Going back gives the first text exactly, which shows that reading it in the wrong encoding
    // had not altered the bytes it is decoded from.
    EXPECT_EQ(body.text, "Привет\n");
}

}  // namespace

// The file a document came from is rewritten by another program, or moved away and a link to
// another of the user's files put at its name, while it is open: Save writes nothing and asks
// (in both editors); the other file keeps its bytes and mode. Overwrite then puts the
// document at the name itself, never through the link; Save as asks for a name; Cancel
// leaves everything. A document nobody touched saves as before.
TEST_F(EditorSaveTest, AFileChangedOrReplacedWhileOpenIsAskedAboutNotWrittenOver) {
    enum class Change { None, Rewritten, Linked };
    for (bool rich : {true, false}) {
        for (Change change : {Change::None, Change::Rewritten, Change::Linked}) {
            for (std::uint8_t answer : {ed::kChoiceCancel, ed::kChoiceSaveAs, ed::kChoiceConfirm}) {
                // With no change there is no prompt to answer, so that case runs once instead of
                // three times. For each editor this leaves one round for the untouched file and
                // three answers for each of the two changes: seven rounds.
                if (change == Change::None && answer != ed::kChoiceConfirm) continue;
                SCOPED_TRACE(fmt::format("{} change {} answer {}", rich ? "rich" : "plain", static_cast<int>(change),
                                         answer));
                const fs::path shared = dir() / "shared";
                const fs::path secret = fresh_secret(shared);
                const fs::path file = shared / (rich ? "doc.docx" : "doc.txt");
                fs::create_directories(shared);
                if (rich) {
                    write_document(paragraphs({"Hujjat"}), file, doc::DocFormat::Docx);
                } else {
                    kavrin_test::write_file(file, "hujjat");
                }
                ASSERT_TRUE(open(file));
                if (rich) {
                    type(*screen.body.rich(), "Yangi ");
                } else {
                    screen.body.plain()->set_text("yangi matn");
                }
                if (change == Change::Rewritten) {
                    kavrin_test::write_file(file, "the other program's text");
                } else if (change == Change::Linked) {
                    // Renaming keeps the opened file whole under another name, so only the name
                    // has changed hands. The link is relative to the folder it stands in: from
                    // "shared", "../other/private.txt" is the file fresh_secret wrote.
                    fs::rename(file, shared / "moved");
                    fs::create_symlink("../other/private.txt", file);
                }
                ctx().toasts.items.clear();
                screen.save(ctx());
                // The change is found while the save runs, so the wait comes before the prompt is
                // looked for. That save ends without writing and without a toast: the question
                // takes the place of an error message.
                ASSERT_TRUE(saved());
                EXPECT_EQ(kavrin_test::read_file(secret), "private");
                // Compared through the mask, so only the permission bits count. This is checked
                // both here and after the answer, as either step could have followed the link.
                EXPECT_EQ(fs::status(secret).permissions() & fs::perms::mask, fs::perms(0600));
                if (change == Change::None) {
                    EXPECT_FALSE(screen.prompt.has_value());
                    EXPECT_FALSE(screen.has_unsaved_changes());
                    continue;
                }
                ASSERT_TRUE(screen.prompt && screen.prompt->is<ed::Prompt::Changed>()) << "the user is asked";
                EXPECT_TRUE(toasts().empty()) << toasts().front();
                EXPECT_TRUE(screen.has_unsaved_changes());
                if (change == Change::Rewritten) {
                    EXPECT_EQ(kavrin_test::read_file(file), "the other program's text");
                }
                // symlink_status looks at the name itself, where status would follow the link and
                // report on the private file. The link must still be there, and no link may have
                // appeared in the rewritten case.
                EXPECT_EQ(fs::is_symlink(fs::symlink_status(file)), change == Change::Linked);

                script.answer({});  // Save as: the dialog is cancelled
                const ed::Prompt asked = *std::exchange(screen.prompt, std::nullopt);
                screen.answer(asked, answer, ctx());
                ASSERT_TRUE(saved());
                EXPECT_EQ(kavrin_test::read_file(secret), "private");
                if (answer == ed::kChoiceConfirm) {
                    // After Overwrite the name must be a regular file: the link itself was
                    // replaced, and the private file it pointed to was left alone.
                    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
                    EXPECT_FALSE(screen.has_unsaved_changes());
                    if (!rich) {
                        EXPECT_EQ(kavrin_test::read_file(file), "yangi matn");
                    } else {
                        // The package is read back as a document, since the typed word cannot be
                        // searched for in its compressed bytes.
                        auto back = doc::read_path(file, doc::DocFormat::Docx);
                        ASSERT_TRUE(back) << back.error().display();
                        EXPECT_NE(back->plain_text().find("Yangi"), std::string::npos);
                    }
                } else {
                    // Save as opens one dialog, cancelled by the empty answer set above, and
                    // Cancel opens none. In both cases the edits and whatever now stands at the
                    // name are left as they were.
                    EXPECT_EQ(script.asked.size(), answer == ed::kChoiceSaveAs ? 1u : 0u);
                    EXPECT_TRUE(screen.has_unsaved_changes());
                    EXPECT_EQ(fs::is_symlink(fs::symlink_status(file)), change == Change::Linked);
                }
                // The dialogs are counted for each round, so the record is emptied before the
                // next.
                script.asked.clear();
            }
        }
    }
}

// The PDF and Word 97 exports over the opened file keep to the save's guard as the other
// formats do: after Overwrite, a link put at the name is replaced, never written through;
// a file another program rewrites after the check (the guard taken before it) is refused
// and keeps its text.
TEST_F(EditorSaveTest, PdfAndDocExportsOverTheOpenedFileKeepToTheGuard) {
    namespace af = kavrin_core::atomic_file;
    // Here save_document is called directly instead of through the screen. The second case needs
    // the other program to write after the guard is taken and before the export puts its file in
    // place, a moment that could not be hit reliably from outside a running job.
    enum class Change { Linked, RewrittenAfterTheCheck };
    for (const bool word97 : {false, true}) {
        if (word97 && !kavrin_test::on_path("soffice")) continue;  // .doc is offered only with LibreOffice
        for (const Change change : {Change::Linked, Change::RewrittenAfterTheCheck}) {
            SCOPED_TRACE(fmt::format("{} change {}", word97 ? "doc" : "pdf", static_cast<int>(change)));
            const fs::path shared = dir() / "shared";
            const fs::path secret = fresh_secret(shared);
            fs::create_directories(shared);
            const fs::path file = shared / (word97 ? "doc.doc" : "doc.pdf");
            kavrin_test::write_file(file, "as opened");
            // The stamp is taken while the file still has its first contents, and paired with its
            // path as the screen keeps it in `opened`. All later drift is measured against it.
            const std::optional<std::pair<fs::path, af::FileStamp>> opened = std::pair{file, *af::stamp(file)};

            af::Drift drift{};
            // The two cases differ in when the guard is made. For the link it is made after the
            // swap, with true for the user's consent, so it accepts what now stands at the name.
            // For the rewrite it is made while the file still matches its stamp, with false, and
            // the file is changed only afterwards, so the guard must notice the difference at the
            // write.
            std::optional<af::Guard> guard;
            if (change == Change::Linked) {
                fs::rename(file, shared / "moved");
                fs::create_symlink("../other/private.txt", file);
                guard = ed::save_guard(opened, file, true, drift);  // the user chose Overwrite
            } else {
                guard = ed::save_guard(opened, file, false, drift);
                kavrin_test::write_file(file, "the other program's text");
            }
            ASSERT_TRUE(guard.has_value());
            const ed::SaveFormat format = word97 ? ed::SaveFormat(ed::SaveFormat::Doc{}) : ed::SaveFormat(ed::SaveFormat::Pdf{});
            auto done = ed::save_document(paragraphs({"Hujjat"}), file, format, ctx().kit(),
                                          kavrin_core::job::JobContext::silent(), nullptr, &*guard);

            EXPECT_TRUE(kavrin_test::read_file(secret) == "private") << "written through the link";
            EXPECT_EQ(fs::status(secret).permissions() & fs::perms::mask, fs::perms(0600));
            if (change == Change::Linked) {
                ASSERT_TRUE(done) << done.error().display();
                EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file))) << "the link is left at the name";
                // The first four bytes tell that a file of the wanted format was really written
                // there, and not the private text or the words the file held at first.
                const std::string head = kavrin_test::read_file(file).substr(0, 4);
                EXPECT_EQ(head, word97 ? std::string("\xD0\xCF\x11\xE0") : std::string("%PDF"));
            } else {
                // The refusal must come back as an error and not as a quiet success, and the other
                // program's words must still be there.
                EXPECT_FALSE(done) << "written over the other program's file";
                EXPECT_TRUE(kavrin_test::read_file(file) == "the other program's text") << "written over";
            }
        }
    }
}

// The changed-file prompt's words are the UI language's.
TEST_F(EditorSaveTest, TheChangedFilePromptSpeaksTheUiLanguage) {
    // Each language gets a translator of its own, so the language of a shared context is neither
    // used nor changed. The file name is passed in as a value, which also tests that the title has
    // its place for it.
    for (const auto& [language, title, button] : std::initializer_list<std::tuple<const char*, const char*, const char*>>{
             {"en", "doc.docx was replaced since you opened it", "Overwrite"},
             {"ru", "Файл doc.docx заменён после того, как вы его открыли", "Перезаписать"}}) {
        SCOPED_TRACE(language);
        const kavrin_desktop::i18n::I18n i18n(language);
        EXPECT_EQ(i18n.tf("editor.replaced_title", {{"name", "doc.docx"}}), title);
        EXPECT_EQ(i18n.t("editor.overwrite"), button);
        // The hint is compared with its own key: a lookup that gives the key back counts as a
        // missing translation, without fixing the wording here.
        EXPECT_NE(i18n.t("editor.changed_hint"), "editor.changed_hint");
    }
}

namespace {

// Gives the text of the top-level paragraphs in order and leaves out other blocks. The number of
// entries counts too: a split paragraph shows up as one more.
std::vector<std::string> paragraph_texts(const doc::Document& d) {
    std::vector<std::string> out;
    for (const doc::Block& b : d.blocks)
        if (const auto* p = std::get_if<doc::Paragraph>(&b)) out.push_back(p->text());
    return out;
}

}  // namespace

// Twenty thousand paragraphs keep the job busy while keys and frames go on, so text shared between
// the editor and the job would show up as a mixture of old and new. Both package formats are
// tried.
TEST_F(EditorSaveTest, ALongDocumentSavedWhileTypingGoesOnHoldsWhatStoodAtTheSave) {
    for (doc::DocFormat format : {doc::DocFormat::Docx, doc::DocFormat::Odt}) {
        const bool docx = format == doc::DocFormat::Docx;
        SCOPED_TRACE(docx ? "DOCX" : "ODT");
        doc::Document d;
        // Lines in Latin and Cyrillic letters alternate, and each carries its number, so a lost,
        // doubled or misplaced paragraph makes the lists differ. fmt::runtime is needed because
        // the format string is chosen while running.
        for (std::size_t i = 0; i < 20'000; ++i)
            d.blocks.emplace_back(doc::Paragraph::plain(
                fmt::format(fmt::runtime(i % 2 == 0 ? "Satr {}: bir qator matn." : "Сатр {}: бир қатор матн."), i)));
        const fs::path path = write_document(d, dir() / (docx ? "long.docx" : "long.odt"), format);
        ASSERT_TRUE(open(path));
        RichEditor& r = *screen.body.rich();
        type(r, "Boshi ");
        // Copied before the save starts; this list is what the file must hold, whatever the
        // document becomes in the meantime.
        const std::vector<std::string> at_save = paragraph_texts(r.document);
        ASSERT_EQ(at_save.size(), 20'000u);
        screen.save(ctx());
        ASSERT_TRUE(screen.save_job);
        // Keys while the job runs, a frame between them: letters and a new line.
        for (std::string_view typed : {"keyin", "\n", "yana"}) {
            // The new line matters most: it splits a paragraph and so shifts all the blocks after
            // it, which disturbs a reader of the live list more than letters added to one
            // paragraph.
            type(r, typed);
            frame();
        }
        ASSERT_TRUE(saved());
        auto back = doc::read_path(path, format);
        ASSERT_TRUE(back) << back.error().display();
        // Compared with the copy from before the save, not with the document as it is now: "keyin"
        // and "yana" must be missing, and the count must still be 20,000.
        EXPECT_EQ(paragraph_texts(*back), at_save);
        EXPECT_TRUE(screen.has_unsaved_changes());
        // The next save takes what was typed since.
        screen.save(ctx());
        ASSERT_TRUE(saved());
        back = doc::read_path(path, format);
        ASSERT_TRUE(back) << back.error().display();
        EXPECT_EQ(paragraph_texts(*back), paragraph_texts(r.document));
        // One more than at the first save: the new line split the first paragraph into one ending
        // in "keyin" and one starting with "yana".
        EXPECT_EQ(paragraph_texts(*back).size(), 20'001u);
        EXPECT_FALSE(screen.has_unsaved_changes());
    }
}
