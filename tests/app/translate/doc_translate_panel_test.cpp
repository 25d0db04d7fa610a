// The document translation panel in a test host, over packages LibreOffice makes
// in the test run, against the loopback translation service.
#include "app/widgets/doc_translate_panel.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "../home/drawn_engine_text.h"
#include "../home/drawn_text.h"
#include "../home/panel.h"
#include "../shell/headless.h"
#include "core/utf8.h"
#include "tests/fakes/translate_server.h"
#include "tests/support/process.h"
#include "tests/support/soffice.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace dtp = kavrin_desktop::widgets::doc_translate_panel;
namespace dt = kavrin_core::doc_translate;
using dt::locate::Section;
using kavrin_core::translate::Script;
using kavrin_core::translate::ScriptLanguage;
using kavrin_core::translate::Transliteration;
using kavrin_test::Headless;
using kavrin_test::TempDir;
using kavrin_test::TranslateServer;
using std::chrono::milliseconds;

TEST(DocTranslatePanelText, SectionLabelsAndPreview) {
    Headless h;
    const auto& i18n = h.ctx().i18n;
    struct Case {
        Section section;
        std::string_view label;
    };
    // Indexes count from zero and labels from one, so header(0) reads "Header 1" and slide(4)
    // "Slide 5". A sheet's name goes in as it is, even with quotation marks of its own.
    const Case cases[] = {
        {Section::body(), "Main text"},          {Section::header(0), "Header 1"},
        {Section::footer(2), "Footer 3"},        {Section::footnotes(), "Footnotes"},
        {Section::slide(4), "Slide 5"},          {Section::sheet("Narxlar «2024»"), "Sheet «Narxlar «2024»»"},
        {Section::shared_strings(), "Unused cells"},
    };
    for (const Case& c : cases) EXPECT_EQ(dtp::section_label(i18n, c.section), c.label);

    // Each line break becomes one space, so 40 lines of two letters run well past the limit. The
    // cut keeps 90 characters and adds "…", hence 91 below. Cyrillic letters take two bytes each
    // in UTF-8, so a limit counted in bytes would give another number.
    std::string long_text;
    for (int i = 0; i < 40; ++i) long_text += "аб\n";
    const std::string shown = dtp::preview(long_text);
    EXPECT_TRUE(shown.starts_with("аб аб аб"));
    EXPECT_TRUE(shown.ends_with("…"));
    EXPECT_EQ(kavrin_core::utf8::count(shown), 91u);
    EXPECT_EQ(dtp::preview("  short\ttext \n"), "short text");
}

TEST(DocTranslatePanelText, OutputNamesAndSupportedFiles) {
    TempDir dir;
    const fs::path report = dir / "Report.docx";
    EXPECT_EQ(dtp::output_for(report, "eng_Latn"), dir / "Report.eng_Latn.docx");
    // The free name is found by looking at the folder: once the first choice exists, " (2)" is put
    // before the extension.
    dir.write("Report.eng_Latn.docx", "taken");
    EXPECT_EQ(dtp::output_for(report, "eng_Latn"), dir / "Report.eng_Latn (2).docx");
    // The extension keeps its letter case. File names that differ in case count as different here,
    // so the file written above does not bring in a number.
    EXPECT_EQ(dtp::output_for(dir / "REPORT.DOCX", "eng_Latn"), dir / "REPORT.eng_Latn.DOCX");
    // The mode holds the script to convert from and the output code names the one converted to:
    // Latin gives uz_cyrillic, and the target language passed beside it is left unused.
    const dtp::Mode uz_from_latin = Transliteration{ScriptLanguage::Uzbek, Script::Latin};
    EXPECT_EQ(dtp::output_for(report, dtp::output_code(uz_from_latin, "eng_Latn")), dir / "Report.uz_cyrillic.docx");
    EXPECT_EQ(dtp::output_code(dtp::Translate{}, "rus_Cyrl"), "rus_Cyrl");

    // Bare names that this test never creates: the extension decides, in any letter case.
    EXPECT_TRUE(dtp::supports("Report.DOCX"));
    EXPECT_TRUE(dtp::supports("a.ods"));
    EXPECT_FALSE(dtp::supports("Report.doc"));
    EXPECT_FALSE(dtp::supports("Report"));
}

fs::path fixture(std::string_view name) {
    return fs::path(KAVRIN_TEST_SOURCE_DIR) / "tests/core/doc_translate/fixtures" / name;
}

// Packages made once for the whole suite.
class DocTranslatePanelHost : public ::testing::Test {
protected:
    // Without soffice made_ stays null, and SetUp turns that into a skip. Conversion errors are
    // gathered in failure_ rather than asserted here, and SetUp then fails each test with their
    // text.
    static void SetUpTestSuite() {
        if (!kavrin_test::on_path("soffice")) return;
        made_ = new TempDir();
        const fs::path profile = made_->path() / "profile";
        // Three lines become three paragraphs. Later tests count on three segments in a single
        // group, with "Привет мир" among them.
        std::ofstream(made_->path() / "Hisobot.txt") << "Привет мир\nВторой абзац\nThird paragraph\n";
        // The results are looked up later by base name and new extension: report.docx, report.odt,
        // sheet.xlsx and Hisobot.docx. For the plain text input the part after the colon names
        // LibreOffice's export filter.
        const std::pair<fs::path, std::string_view> jobs[] = {
            {fixture("report.fodt"), "docx"}, {fixture("report.fodt"), "odt"}, {fixture("sheet.fods"), "xlsx"},
            {made_->path() / "Hisobot.txt", "docx:MS Word 2007 XML"}};
        for (const auto& [input, target] : jobs) {
            auto out = kavrin_test::soffice_convert(input, target, made_->path(), profile);
            if (!out) failure_ += out.error();
        }
    }
    static void TearDownTestSuite() {
        delete made_;
        made_ = nullptr;
    }

    void SetUp() override {
        if (!made_) GTEST_SKIP() << "LibreOffice is not installed";
        ASSERT_TRUE(failure_.empty()) << failure_;
        // Both settings must be in place before a test creates its panel: the panel's target
        // starts from default_target, and its requests have to go to the loopback server.
        h_.ctx().settings.translate.base_url = server_.base_url();
        h_.ctx().settings.translate.default_target = "eng_Latn";
    }

    // A copy of a made package in this test's own folder.
    fs::path copy(std::string_view name, std::string_view as) {
        const fs::path to = dir_ / std::string(as);
        // copy_file throws if the name is taken, so a test cannot overwrite a package it has
        // already placed.
        fs::copy_file(made_->path() / name, to);
        return to;
    }

    void frame(dtp::DocTranslatePanel& panel, bool unsaved = false) {
        panel_.frame([&] { (void)panel.ui(h_.ctx(), unsaved); });
    }
    // Frames until neither job runs.
    void settle(dtp::DocTranslatePanel& panel) {
        // The panel takes up finished jobs while it is drawn, so frames have to go on during the
        // wait. After 3000 rounds of 2 ms, about 6 s plus drawing time, this returns even if a job
        // still runs; the caller's own checks have to notice that.
        for (int i = 0; i < 3000 && (panel.extraction_job || panel.translate_job); ++i) {
            frame(panel);
            std::this_thread::sleep_for(milliseconds(2));
        }
        // One more frame draws the state that the finished job left behind.
        frame(panel);
    }
    dtp::DocTranslatePanel open(const fs::path& path) {
        auto panel = dtp::DocTranslatePanel::create(path, h_.ctx());
        settle(panel);
        return panel;
    }
    // Files in this test's folder.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir_.path())) out.push_back(e.path().filename().string());
        // Directory order is unspecified, and callers compare the whole list.
        std::sort(out.begin(), out.end());
        return out;
    }

    static inline TempDir* made_ = nullptr;
    static inline std::string failure_;
    // Members are destroyed in reverse order: the server goes first and the folder last, after
    // whatever might still use files in it.
    TempDir dir_;
    Headless h_;
    // The width of 420 matters: the test of the language pickers measures against it, and the long
    // paragraph is cut because of it.
    kavrin_test::Panel panel_{420, 700};
    TranslateServer server_;
};

TEST_F(DocTranslatePanelHost, EverySegmentIsSelectedOnArrival) {
    for (const auto& [name, as] : {std::pair{"report.docx", "Report.docx"}, {"report.odt", "Report.odt"},
                                   {"sheet.xlsx", "Sheet.xlsx"}}) {
        SCOPED_TRACE(as);
        auto panel = open(copy(name, as));
        ASSERT_TRUE(panel.extraction);
        EXPECT_FALSE(panel.extraction->segments.empty());
        EXPECT_EQ(panel.selected.size(), panel.extraction->segments.size());
        EXPECT_EQ(panel.source, "auto");
        EXPECT_EQ(panel.target, "eng_Latn");
    }
}

TEST_F(DocTranslatePanelHost, ANarrowPanelKeepsBothLanguagePickersInside) {
    auto panel = open(copy("Hisobot.docx", "Hisobot.docx"));
    ASSERT_TRUE(panel.extraction);
    // The list of languages may have arrived already, and then i < 3 still gives the window three
    // frames to settle.
    for (int i = 0; i < 3000 && (panel.languages.loading() || i < 3); ++i) {
        frame(panel);
        std::this_thread::sleep_for(milliseconds(1));
    }
    // ImGui works out ContentSize from the frame before, so the loaded pickers need one more frame
    // to be counted in it.
    frame(panel);
    const ImGuiWindow* window = ImGui::FindWindowByName("##panel");
    ASSERT_TRUE(window);
    // Widest item drawn against the room the panel has.
    EXPECT_LE(window->ContentSize.x, window->WorkRect.GetWidth() + 0.5f) << "a picker runs past the panel's edge";
}

// A paragraph longer than the list is wide ends in "…" at a character, its whole text in a tooltip.
// Paragraphs are drawn through the text engine: a long one cut with "…", "##" and an emoji
// drawn whole (the toolkit's glyphs showed the emoji as "\uFFFD").
TEST_F(DocTranslatePanelHost, ALongParagraphEndsInDotsInsideTheList) {
    kavrin_desktop::text::FakePageStore* pages = kavrin_test::use_system_faces();
    auto panel = open(copy("Hisobot.docx", "Hisobot.docx"));
    ASSERT_TRUE(panel.extraction);
    ASSERT_GE(panel.extraction->segments.size(), 3u);
    // The list draws from the extraction, so overwriting its texts in place puts these words on
    // screen without a document that holds them.
    panel.extraction->segments[0].text = "Это длинный абзац отчёта, который не помещается в список панели целиком";
    // The toolkit's id separator in a paragraph is text like any other.
    panel.extraction->segments[1].text = "Use ## for level 2";
    panel.extraction->segments[2].text = "Tabrik \U0001F389 bayram";
    frame(panel);
    frame(panel);
    ImGuiWindow* tree = kavrin_test::drawn_window("##doc-tree");
    ASSERT_TRUE(tree);
    const kavrin_test::EngineText text = kavrin_test::engine_text(*tree->DrawList, "Tabrik \U0001F389 bayram");
    EXPECT_GT(text.glyphs, 20);
    EXPECT_EQ(text.cut, 0) << "no letter runs into the list's edge";
    EXPECT_EQ(text.ellipses, 1) << "only the long paragraph is cut";
    EXPECT_EQ(text.missing, 0);
    // Spaces leave nothing in chars, so the words stand joined. A plain ImGui label would have
    // hidden everything from "##" on.
    EXPECT_NE(text.chars.find(U"Use##forlevel2"), std::u32string::npos);
    EXPECT_NE(text.chars.find(U"Tabrik\U0001F389bayram"), std::u32string::npos);
    EXPECT_GE(pages->colour_pages, 1u) << "the emoji is drawn from the colour face";
    EXPECT_EQ(kavrin_test::drawn_chars(*tree->DrawList).missing, 0) << "no \"\uFFFD\" from the toolkit's font";
    // A paragraph's tooltip shows its emoji as the list does.
    bool tipped = false;
    // Row positions are not known here, so the pointer moves down the list in steps of 6. Tooltips
    // of the other paragraphs lack the wanted text and the sweep goes on past them.
    for (float y = tree->InnerRect.Min.y; y < tree->InnerRect.Max.y && !tipped; y += 6.0f) {
        ImGui::GetIO().MousePos = ImVec2(tree->InnerRect.Min.x + 120.0f, y);
        // Two frames for each position, as ImGui keeps a new tooltip hidden in its first frame
        // while it measures the size.
        frame(panel);
        frame(panel);
        const ImGuiWindow* tip = kavrin_test::drawn_window("##Tooltip");
        tipped = tip && kavrin_test::drawn_chars(*tip->DrawList).missing == 0 &&
                 kavrin_test::engine_text(*tip->DrawList, "Tabrik \U0001F389 bayram").chars.find(U"Tabrik\U0001F389bayram") !=
                     std::u32string::npos;
    }
    EXPECT_TRUE(tipped);

    // A click on a paragraph's text ticks its box as a click on the box does.
    const std::size_t before = panel.selected.size();
    const ImVec2 text_at(tree->InnerRect.Min.x + 120.0f, tree->InnerRect.Min.y);
    bool toggled = false;
    for (float y = text_at.y; y < tree->InnerRect.Max.y && !toggled; y += 6.0f) {
        panel_.click(ImVec2(text_at.x, y), [&] { (void)panel.ui(h_.ctx(), false); });
        // With 3 ticked at the start, success is 2 left, as 2 + 1 == 3. A click that leaves 3 or 0
        // lets the sweep go on.
        toggled = panel.selected.size() + 1 == before;  // one paragraph, not the whole group
    }
    EXPECT_TRUE(toggled);
}

TEST_F(DocTranslatePanelHost, SearchGroupCheckboxAndAllNone) {
    auto panel = open(copy("Hisobot.docx", "Hisobot.docx"));
    ASSERT_TRUE(panel.extraction);
    ASSERT_EQ(panel.extraction->groups.size(), 1u);
    const size_t total = panel.extraction->segments.size();
    ASSERT_EQ(total, 3u);

    // The spaces around the word have to be ignored as well, since no paragraph contains them in
    // this form.
    panel.search = "  ПРИВЕТ ";
    frame(panel);
    ASSERT_EQ(panel.shown(0).size(), 1u) << "Cyrillic is matched without regard to case";
    EXPECT_EQ(panel.extraction->segments[panel.shown(0)[0]].text, "Привет мир");
    // set_group works through the search: of three ticked segments one is shown, so 3 - 1 leaves
    // 2, and ticking the group again brings back 3.
    panel.set_group(0, false);
    EXPECT_EQ(panel.selected.size(), 2u) << "only the shown segment is unticked";
    panel.set_group(0, true);
    EXPECT_EQ(panel.selected.size(), 3u);

    panel.search = "no such words";
    frame(panel);
    EXPECT_TRUE(panel.shown(0).empty());
    // Nothing is shown at this point, so what changes below can only be segments that the search
    // hides.
    panel.select_none();
    EXPECT_TRUE(panel.selected.empty());
    EXPECT_FALSE(panel.can_run());
    panel.select_all();
    EXPECT_EQ(panel.selected.size(), total) << "All reaches hidden segments too";
}

TEST_F(DocTranslatePanelHost, RunsNameTheirOutputsAndNeverReplaceOne) {
    const fs::path source = copy("report.docx", "Report.docx");
    auto panel = open(source);
    ASSERT_TRUE(panel.extraction);
    panel.start(h_.ctx());
    settle(panel);
    ASSERT_TRUE(panel.result);
    EXPECT_EQ(panel.result->first, dir_ / "Report.eng_Latn.docx");
    EXPECT_GT(panel.result->second.translated, 0u);
    // The selection outlasts a run, so the same panel can start again; the first output is still
    // there and forces the next name.
    panel.start(h_.ctx());
    settle(panel);
    ASSERT_TRUE(panel.result);
    EXPECT_EQ(panel.result->first, dir_ / "Report.eng_Latn (2).docx");

    // Two runs started back to back are given the same name; the second to finish takes the next.
    server_.set_delay(milliseconds(50));
    panel.start(h_.ctx());
    // Moving the job out empties the panel's slot, so the next start() can launch a second run
    // beside it. The panel no longer polls this job, and the test has to do it.
    auto first = std::move(panel.translate_job);
    panel.start(h_.ctx());
    settle(panel);
    for (int i = 0; i < 3000 && !first->done; ++i) {
        first->poll();
        std::this_thread::sleep_for(milliseconds(2));
    }
    // done may turn true after the loop's last poll; this one collects the result before it is
    // read.
    first->poll();
    ASSERT_TRUE(first->result && first->result->has_value());
    ASSERT_TRUE(panel.result);
    // Which run gets (3) and which (4) depends on the one that finishes first, so only the
    // difference and the full set of names are checked.
    EXPECT_NE((*first->result)->first, panel.result->first);
    EXPECT_EQ(names(), (std::vector<std::string>{"Report.docx", "Report.eng_Latn (2).docx", "Report.eng_Latn (3).docx",
                                                 "Report.eng_Latn (4).docx", "Report.eng_Latn.docx"}));
}

TEST_F(DocTranslatePanelHost, TransliterationSendsTheServiceCodes) {
    auto panel = open(copy("report.docx", "Report.docx"));
    panel.mode = Transliteration{ScriptLanguage::Uzbek, Script::Latin};
    panel.start(h_.ctx());
    settle(panel);
    ASSERT_TRUE(panel.result);
    EXPECT_EQ(panel.result->first, dir_ / "Report.uz_cyrillic.docx");
    // With no requests recorded the loop below would pass without checking anything.
    ASSERT_FALSE(server_.bodies().empty());
    for (const std::string& body : server_.bodies()) {
        EXPECT_NE(body.find("\"uz_latin\""), std::string::npos) << body;
        EXPECT_NE(body.find("\"uz_cyrillic\""), std::string::npos) << body;
    }
}

TEST_F(DocTranslatePanelHost, ACancelOrAChangedFileWritesNothing) {
    const fs::path source = copy("report.docx", "Report.docx");
    auto panel = open(source);
    // The delay keeps the service from answering before cancel(), which comes right after start().
    server_.set_delay(milliseconds(300));
    panel.start(h_.ctx());
    panel.translate_job->cancel();
    // A cancelled job still has to end and be taken up by the panel before the folder is looked
    // at.
    settle(panel);
    EXPECT_FALSE(panel.result);
    EXPECT_EQ(names(), (std::vector<std::string>{"Report.docx"}));

    server_.set_delay(milliseconds(0));
    // The bytes are added after extraction, so the file on disk no longer matches what the panel
    // has read.
    std::ofstream(source, std::ios::app) << "changed";
    // Both counts are taken here because the cancelled run may have left a toast or sent requests
    // of its own.
    const size_t toasts = h_.ctx().toasts.size();
    const size_t sent = server_.request_count();
    panel.start(h_.ctx());
    settle(panel);
    EXPECT_FALSE(panel.result);
    EXPECT_EQ(h_.ctx().toasts.size(), toasts + 1) << "one toast";
    EXPECT_EQ(names(), (std::vector<std::string>{"Report.docx"}));
    EXPECT_EQ(server_.request_count(), sent) << "nothing is sent for a changed file";
}

}  // namespace
