// The viewer screen headless on files made in the run: opening each kind and
// what another document carries over, bad files and a missing tool, the zoom
// steps, the page field, keys, search with its highlights over the words,
// copying page text, thumbnails and the textures a long document asks for.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>

#include <fmt/format.h>

#include "app/icons.h"
#include "app/viewer/chrome.h"
#include "app/widgets/widgets.h"
#include "tests/app/home/drawn_text.h"
#include "tests/app/viewer/screen_support.h"

namespace {

namespace fs = std::filesystem;
namespace sv = kavrin_desktop::screens::viewer;
namespace vlayout = kavrin_desktop::viewer::layout;
namespace vrender = kavrin_desktop::viewer::renderer;
using kavrin_test::TempDir;
using kavrin_test::viewer::ViewerHost;
using kavrin_desktop::route::Route;
using sv::SearchHit;
using kavrin_test::viewer::kRotatedPage;

std::string percent(float zoom) { return fmt::format("{:.0f}%", static_cast<double>(zoom) * 100.0); }

// A screen showing the ten pages, settled.
class ViewerOnTenPages : public testing::Test {
protected:
    void SetUp() override {
        pdf = kavrin_test::viewer::ten_pages(dir);
        ASSERT_FALSE(pdf.empty());
        ASSERT_TRUE(v.open(pdf));
        v.settle();
    }
    TempDir dir;
    fs::path pdf;
    ViewerHost v;
};

TEST(ViewerScreen, OpensEachKindAndCarriesTheViewChoicesOver) {
    TempDir dir;
    const fs::path pdf = kavrin_test::viewer::ten_pages(dir);
    ASSERT_FALSE(pdf.empty());
    const fs::path png = kavrin_test::viewer::red_png(dir);
    ViewerHost v;

    // Only the first of several files is opened; it leads the recent list on disk.
    v.screen.open_files({pdf, png, dir / "other.pdf"}, v.ctx());
    ASSERT_TRUE(v.until([&] { return v.screen.document.has_value(); }));
    EXPECT_EQ(v.screen.path, pdf);
    EXPECT_EQ(v.screen.pdf_path, pdf);
    EXPECT_EQ(v.screen.page_count(), 10u);
    EXPECT_FALSE(v.screen.view_only);
    EXPECT_EQ(v.ctx().ui.recent.front(), pdf);
    std::ifstream state(v.ctx().paths.config / "ui_state.toml");
    EXPECT_NE(std::string(std::istreambuf_iterator<char>(state), {}).find("report.pdf"), std::string::npos);
    v.settle();
    EXPECT_GT(v.screen.nav_width, 12.0f);
    EXPECT_TRUE(v.drawn("viewer.search")) << "a PDF source has the search toggle";

    // The view choices of the old document.
    v.click("viewer.thumbnails");
    EXPECT_FALSE(v.screen.show_thumbnails);
    v.screen.side_by_side = true;
    v.settle();
    EXPECT_NE(ViewerHost::window("/##viewer-side_"), nullptr) << "a PDF source shows the side-by-side panel";
    v.click("viewer.zoom_in");
    v.click("viewer.rotate");
    v.screen.search.open = true;
    v.screen.search.query = "kavrin";
    v.screen.jump_to(6);
    v.settle();
    const float nav = v.screen.nav_width;

    // Checked as `open` leaves them, before a frame measures or fits anything again.
    v.screen.open_files({png}, v.ctx());
    EXPECT_FALSE(v.screen.show_thumbnails);
    EXPECT_TRUE(v.screen.side_by_side);
    EXPECT_EQ(v.screen.nav_width, nav);
    EXPECT_EQ(v.screen.zoom, 1.0f);
    EXPECT_TRUE(v.screen.fit_width);
    EXPECT_EQ(v.screen.rotation, vlayout::Rotation::R0);
    EXPECT_FALSE(v.screen.search.open);
    EXPECT_TRUE(v.screen.search.query.empty());
    EXPECT_EQ(v.screen.current_page, 0u);
    EXPECT_FALSE(v.screen.document);
    EXPECT_FALSE(v.screen.pdf_path);
    ASSERT_TRUE(v.until([&] { return v.screen.document.has_value(); }));
    EXPECT_EQ(v.screen.page_count(), 1u);
    EXPECT_EQ(v.screen.pdf_path, png);
    // An image is no PDF source: no search toggle and no side-by-side panel, though it stays wanted.
    const std::size_t mark = v.probe.log().size();
    v.settle();
    EXPECT_FALSE(v.drawn_since(mark, "viewer.search"));
    EXPECT_EQ(ViewerHost::window("/##viewer-side_"), nullptr);
    EXPECT_TRUE(v.screen.side_by_side);

    // Other kinds leave the viewer: a text file to the editor, an unknown one to a notice.
    const fs::path docx = dir.write("letter.txt", "Salom\n");
    v.screen.open_files({docx}, v.ctx());
    ASSERT_TRUE(v.ctx().pending);
    EXPECT_EQ(v.ctx().pending->route, Route::Editor);
    EXPECT_EQ(v.ctx().pending->files, std::vector<fs::path>{docx});
    v.ctx().pending.reset();
    v.screen.open_files({dir.write("data.xyz", std::string("\x00\x01\x02\x03", 4))}, v.ctx());
    EXPECT_FALSE(v.ctx().pending);
    ASSERT_EQ(v.ctx().toasts.items.size(), 1u);
    EXPECT_EQ(v.ctx().toasts.items.front().text, v.ctx().t("drop.unsupported"));
    EXPECT_EQ(v.screen.path, png) << "the open document stays";
    // An empty .pdf has no type to find: it is called empty, not of a type not supported.
    v.ctx().toasts.items.clear();
    v.screen.open_files({dir.write("nothing.pdf", "")}, v.ctx());
    EXPECT_FALSE(v.ctx().pending);
    ASSERT_EQ(v.ctx().toasts.items.size(), 1u);
    EXPECT_EQ(v.ctx().toasts.items.front().text, v.ctx().t("drop.empty"));
}

TEST(ViewerScreen, DjvuGetsItsActionsOnceTheCompanionPdfExists) {
    TempDir dir;
    const fs::path djvu = kavrin_test::viewer::grey_djvu(dir);
    if (djvu.empty()) GTEST_SKIP() << "DjVuLibre is not installed";
    ViewerHost v;
    v.screen.open_files({djvu}, v.ctx());
    EXPECT_TRUE(v.screen.companion_job.has_value());
    ASSERT_TRUE(v.until([&] { return v.screen.document && !v.screen.companion_job; }));
    ASSERT_TRUE(v.screen.pdf_path);
    EXPECT_EQ(v.screen.pdf_path->extension(), ".pdf");
    EXPECT_TRUE(fs::exists(*v.screen.pdf_path));
    // The copy is handed on as the DjVu: its name, its folder.
    EXPECT_EQ(v.screen.pdf_path->stem(), djvu.stem());
    EXPECT_EQ(v.ctx().shown(*v.screen.pdf_path), djvu);
    EXPECT_TRUE(v.screen.view_only);
    EXPECT_EQ(v.screen.page_count(), 1u);
    const std::size_t mark = v.probe.log().size();
    v.settle();
    EXPECT_FALSE(v.drawn_since(mark, "viewer.search")) << "a DjVu source has no search";
    EXPECT_FALSE(v.drawn_since(mark, "doc_translate.title")) << "a DjVu file is no office package";

    // Ctrl+F opens the search state without a bar; Escape closes it again.
    v.key(GLFW_KEY_F, kavrin_desktop::text::kCtrl);
    EXPECT_TRUE(v.screen.search.open);
    EXPECT_FALSE(v.drawn_since(mark, "viewer-search-field"));
    v.key(GLFW_KEY_ESCAPE);
    EXPECT_FALSE(v.screen.search.open);
}

TEST(ViewerScreen, SpreadsheetPreviewIsViewOnlyWithTheTranslateDocumentButton) {
    TempDir dir;
    const fs::path ods = kavrin_test::viewer::sheet_ods(dir);
    if (ods.empty()) GTEST_SKIP() << "LibreOffice is not installed";
    ViewerHost v;
    // The preview is LibreOffice's conversion: it gets as long as the tools do here.
    ASSERT_TRUE(v.open(ods, kavrin_test::kToolLimit));
    EXPECT_TRUE(v.screen.view_only);
    ASSERT_TRUE(v.screen.pdf_path);
    EXPECT_NE(*v.screen.pdf_path, ods);
    EXPECT_EQ(v.screen.pdf_path->extension(), ".pdf");
    v.settle();
    EXPECT_TRUE(v.drawn("viewer.search")) << "the preview is a PDF source";
    ASSERT_TRUE(v.drawn("doc_translate.title"));
    v.click("doc_translate.title");
    ASSERT_TRUE(v.screen.doc_translate.has_value());
    EXPECT_EQ(v.screen.doc_translate->path, ods);
    v.settle();
    v.click("doc_translate.title");
    EXPECT_FALSE(v.screen.doc_translate.has_value()) << "a second click drops the panel";

    // In the narrowest window, in the languages whose words are longest, the badge is cut at a
    // character with "…" (or shows its glyph alone), never mid-letter at the card's edge, and the
    // translate button stays whole before the actions.
    for (const char* language : {"uz", "kaa"}) {
        SCOPED_TRACE(language);
        v.ctx().i18n = kavrin_desktop::i18n::I18n(language);
        v.host.panel = kavrin_test::Panel(860, 780);
        v.settle(4);
        const ImGuiWindow* card = ViewerHost::window("/##viewer-card_");
        ASSERT_NE(card, nullptr);
        const kavrin_test::DrawnText text = kavrin_test::drawn_text(*card->DrawList);
        EXPECT_EQ(text.cut, 0) << "a letter runs into the card's edge";
        EXPECT_LE(text.ellipses, 1);
        const auto translate = v.probe.rect(sv::probe_id("doc_translate.title"));
        const auto first = v.probe.rect(sv::probe_id("viewer.side_by_side"));
        ASSERT_TRUE(translate && first);
        EXPECT_LE(translate->Max.x, first->Min.x) << "the translate button runs under the actions";
    }
}

TEST(ViewerScreen, BadFilesLeaveTheirErrorInTheOpenJob) {
    TempDir dir;
    ViewerHost v;
    for (const auto& [name, bytes] : std::initializer_list<std::pair<const char*, std::string>>{
             {"broken.pdf", "%PDF-1.4\nthis is not a document"},
             {"broken.png", std::string("\x89PNG\r\n\x1A\n", 8) + "garbage"}}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(v.open(dir.write(name, bytes)));
        ASSERT_TRUE(v.screen.open_job);
        ASSERT_TRUE(v.screen.open_job->result);
        EXPECT_FALSE(v.screen.open_job->result->has_value());
        v.settle();
        EXPECT_TRUE(v.screen.open_job) << "the error stays for the empty card";
        EXPECT_TRUE(v.ctx().toasts.items.empty()) << "no toast";
        EXPECT_TRUE(v.ctx().ui.recent.empty()) << "a file that did not open is not a recent file";
    }
    const fs::path png = kavrin_test::viewer::red_png(dir);
    ASSERT_TRUE(v.open(png));
    EXPECT_FALSE(v.screen.open_job);
    EXPECT_EQ(v.ctx().ui.recent, std::vector<fs::path>{png});
}

// What the engine says of a file it refuses reaches the user as a sentence of the
// interface's language, never in the engine's English.
TEST(ViewerScreen, ARefusedPdfIsToldInTheInterfacesLanguage) {
    TempDir dir;
    ViewerHost v;
    const fs::path broken = dir.write("broken.pdf", "%PDF-1.4\nthis is not a document");
    for (const char* language : {"en", "ru", "uz"}) {
        SCOPED_TRACE(language);
        v.ctx().i18n = kavrin_desktop::i18n::I18n(language);
        EXPECT_FALSE(v.open(broken));
        ASSERT_TRUE(v.screen.open_job && v.screen.open_job->result && !v.screen.open_job->result->has_value());
        const std::string shown = v.ctx().error_text(v.screen.open_job->result->error());
        EXPECT_NE(shown.find(v.ctx().t("viewer.pdf_damaged")), std::string::npos) << shown;
        EXPECT_EQ(shown.find("format error"), std::string::npos) << shown;
    }
    EXPECT_NE(kavrin_desktop::i18n::I18n("ru").t("viewer.pdf_damaged"),
              kavrin_desktop::i18n::I18n("en").t("viewer.pdf_damaged"));
}

// DjVuLibre and LibreOffice cannot be hidden from the lookup on a machine that
// has them, so the screen is put in the state a missing tool leaves.
TEST(ViewerScreen, CheckAgainOnTheMissingToolPageOpensTheFile) {
    TempDir dir;
    const fs::path djvu = kavrin_test::viewer::grey_djvu(dir);
    if (djvu.empty()) GTEST_SKIP() << "DjVuLibre is not installed";
    ViewerHost v;
    v.screen.path = djvu;
    v.screen.missing_tool = kavrin_desktop::viewer::open::kNeedsDjvuLibre;
    v.settle();
    ImGuiWindow* page = ViewerHost::window("/##tool_missing");
    ASSERT_NE(page, nullptr) << "the missing-tool page is drawn";
    const std::string again = kavrin_desktop::widgets::glyph_label(kavrin_desktop::icons::kArrowCounterClockwise,
                                                                   v.ctx().t("tool.check_again")) +
                              "##check_again";
    const auto at = v.host.find(v.screen, page->GetID(again.c_str()));
    ASSERT_TRUE(at);
    v.host.click(v.screen, *at);
    EXPECT_EQ(v.screen.missing_tool, kavrin_desktop::viewer::open::kNothingMissing);
    ASSERT_TRUE(v.until([&] { return v.screen.document.has_value(); }));
    EXPECT_EQ(v.ctx().ui.recent.front(), djvu);
}

TEST(ViewerScreen, ZoomStepsAndTheZoomValue) {
    TempDir dir;
    ViewerHost v;
    ASSERT_TRUE(v.open(kavrin_test::viewer::red_png(dir)));
    v.settle();
    struct Case {
        const char* button;
        std::vector<std::string> shown;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"viewer.zoom_in", {"120%", "144%", "173%", "207%", "249%", "299%", "358%", "430%", "500%", "500%"}},
             {"viewer.zoom_out", {"83%", "69%", "58%", "48%", "40%", "33%", "28%", "25%", "25%"}}}) {
        SCOPED_TRACE(c.button);
        v.click("viewer.zoom_reset");
        EXPECT_FALSE(v.screen.fit_width);
        EXPECT_EQ(percent(v.screen.zoom), "100%");
        for (const std::string& want : c.shown) {
            v.click(c.button);
            EXPECT_EQ(percent(v.screen.zoom), want);
        }
    }
    // The keys do what the buttons do; fit width comes back from its toggle.
    v.click("viewer.zoom_reset");
    v.key(GLFW_KEY_EQUAL, kavrin_desktop::text::kCtrl);
    EXPECT_EQ(percent(v.screen.zoom), "120%");
    v.key(GLFW_KEY_MINUS, kavrin_desktop::text::kCtrl);
    v.key(GLFW_KEY_MINUS, kavrin_desktop::text::kCtrl);
    EXPECT_EQ(percent(v.screen.zoom), "83%");
    v.click("viewer.fit_width");
    EXPECT_TRUE(v.screen.fit_width);
    v.settle();
    EXPECT_NE(percent(v.screen.zoom), "83%") << "fit width sets the zoom from the view's width";
}

TEST_F(ViewerOnTenPages, PageFieldTakesPageNumbersOnly) {
    struct Case {
        const char* typed;
        std::size_t want;  // 0-based; kStay keeps page 5
    };
    constexpr std::size_t kStay = 4;
    for (const Case& c : std::initializer_list<Case>{{"0", 0}, {"999", 9}, {"+3", 2}, {" 7 ", 6},
                                                    {"-3", kStay}, {"3a", kStay}, {"+", kStay}, {"", kStay},
                                                    {"99999999999999999999999", kStay}}) {
        SCOPED_TRACE(c.typed);
        v.screen.jump_to(4);
        v.settle();
        ASSERT_EQ(v.screen.current_page, 4u);
        v.enter_text("viewer.page_field", c.typed);
        v.settle();
        EXPECT_EQ(v.screen.current_page, c.want);
        EXPECT_EQ(v.screen.page_text, std::to_string(c.want + 1)) << "the field shows the current page again";
    }
}

TEST_F(ViewerOnTenPages, ArrowsTurnPagesUnlessAFieldHasTheKeyboard) {
    v.key(GLFW_KEY_RIGHT);
    v.settle();
    EXPECT_EQ(v.screen.current_page, 1u);
    v.key(GLFW_KEY_LEFT);
    v.key(GLFW_KEY_LEFT);
    v.settle();
    EXPECT_EQ(v.screen.current_page, 0u);
    v.click("viewer.next");
    v.settle();
    EXPECT_EQ(v.screen.current_page, 1u);

    // While the page field or the search field is being typed in, arrows stay with it.
    v.click("viewer.page_field");
    v.key(GLFW_KEY_RIGHT);
    EXPECT_EQ(v.screen.current_page, 1u);
    v.key(GLFW_KEY_F, kavrin_desktop::text::kCtrl);
    v.settle();
    EXPECT_TRUE(v.screen.search.open);
    EXPECT_TRUE(ImGui::GetIO().WantTextInput) << "the search field took the focus";
    v.key(GLFW_KEY_RIGHT);
    EXPECT_EQ(v.screen.current_page, 1u);
    v.key(GLFW_KEY_ESCAPE);
    EXPECT_FALSE(v.screen.search.open);
}

// With the search bar open the row still holds every action, whole, at its right
// end: the navigation gives way (its zoom and turn groups step aside, then the
// field narrows) instead of pushing them or the search out of the card.
TEST_F(ViewerOnTenPages, TheSearchBarLeavesTheActionsWholeAtTheRightEnd) {
    v.click("viewer.search");
    v.settle(4);
    ImGui::GetIO().DisplaySize = ImVec2(1900, 820);
    // 860 is the central area of the narrowest window (960), 1140 of the default one;
    // the interface's languages differ in how wide their labels are.
    struct Case {
        float width;
        const char* language;
    };
    for (const Case& c : std::initializer_list<Case>{
             {860, "en"}, {860, "ru"}, {860, "uz"}, {860, "kaa"}, {1140, "en"}, {1700, "en"}}) {
        const float width = c.width;
        SCOPED_TRACE(fmt::format("{} {}", width, c.language));
        v.ctx().i18n = kavrin_desktop::i18n::I18n(c.language);
        v.host.panel = kavrin_test::Panel(width, 780);
        v.settle(4);
        const std::size_t mark = v.probe.log().size();
        v.frame();
        const ImGuiWindow* card = ViewerHost::window("/##viewer-card_");
        ASSERT_NE(card, nullptr);
        const auto first = v.probe.rect(sv::probe_id("viewer.side_by_side"));
        const auto close = v.probe.rect(sv::probe_id("viewer.search_close"));
        const auto field = v.probe.rect(sv::probe_id("viewer-search-field"));
        const auto toggle = v.probe.rect(sv::probe_id("viewer.search"));
        ASSERT_TRUE(first && close && field && toggle);
        EXPECT_LE(close->Max.x, first->Min.x) << "the navigation ends left of the actions";
        EXPECT_LE(toggle->Max.x, first->Min.x) << "the search toggle stays in view";
        EXPECT_GE(field->GetWidth(), 140.0f) << "the search field shows a query of some words";
        EXPECT_LE(field->Max.x, first->Min.x);
        const bool zoom = v.drawn_since(mark, "viewer.zoom_in"), turn = v.drawn_since(mark, "viewer.rotate");
        if (width > 1500) EXPECT_TRUE(zoom && turn) << "a wide row has room for everything";
        if (turn) EXPECT_TRUE(zoom) << "the turn group gives way first";
        for (const char* action : {"viewer.side_by_side", "viewer.action_ocr", "viewer.action_edit",
                                   "viewer.action_export", "viewer.action_ask", "viewer.action_translate"}) {
            const auto rect = v.probe.rect(sv::probe_id(action));
            ASSERT_TRUE(rect) << action;
            EXPECT_LE(rect->Max.x, card->InnerClipRect.Max.x + 0.5f) << action;
        }
        // From the default window size on, the field has its full width.
        if (width >= 1140) EXPECT_FLOAT_EQ(field->GetWidth(), 180.0f);
    }
    // Closed, the search gives the narrow row back to the groups that stepped aside, as
    // far as its toggle stays reachable.
    v.ctx().i18n = kavrin_desktop::i18n::I18n("en");
    v.host.panel = kavrin_test::Panel(860, 780);
    v.settle(4);
    v.click("viewer.search_close");
    const std::size_t mark = v.probe.log().size();
    v.settle(2);
    EXPECT_TRUE(v.drawn_since(mark, "viewer.zoom_in") && v.drawn_since(mark, "viewer.page_field"));
    const auto toggle = v.probe.rect(sv::probe_id("viewer.search"));
    const auto first = v.probe.rect(sv::probe_id("viewer.side_by_side"));
    ASSERT_TRUE(toggle && first);
    EXPECT_LE(toggle->Max.x, first->Min.x) << "the closed search stays reachable";
}

TEST_F(ViewerOnTenPages, SearchStepsThroughPagesWithHitsAndWraps) {
    v.click("viewer.search");
    v.settle();
    ASSERT_TRUE(v.drawn("viewer-search-field"));
    v.type("kavrin");
    v.toolkit_key(GLFW_KEY_ENTER);
    ASSERT_TRUE(v.until([&] { return !v.screen.search.job; }));
    v.settle();
    ASSERT_EQ(v.screen.search.hits.size(), std::size(kavrin_test::viewer::kWordPages));
    EXPECT_EQ(v.screen.search.current, 0u);
    EXPECT_EQ(v.screen.current_page, 1u) << "the view went to the first page with a hit";
    EXPECT_EQ(v.screen.search.hits[1].rects.size(), 2u) << "both matches of the turned page";
    // The status shows at once: Enter leaves the focus in the field.
    EXPECT_TRUE(v.typing());
    EXPECT_EQ(v.screen.search_label(v.ctx().i18n), "1 of 4");
    EXPECT_TRUE(v.drawn("viewer-search-status"));

    // Enter steps through the pages with hits and wraps round.
    for (std::size_t step : {1u, 2u, 3u, 0u}) {
        v.toolkit_key(GLFW_KEY_ENTER);
        v.settle();
        EXPECT_EQ(v.screen.search.current, step);
        EXPECT_EQ(v.screen.current_page, static_cast<std::size_t>(kavrin_test::viewer::kWordPages[step] - 1));
    }
    v.click("viewer.search_prev");
    EXPECT_EQ(v.screen.search.current, 3u);
    v.click("viewer.search_next");
    EXPECT_EQ(v.screen.search.current, 0u);

    // A changed query forgets the hits; Enter then searches again. Clicks go past
    // the end of the text, so Backspace takes its last letter.
    const auto field = v.probe.rect(sv::probe_id("viewer-search-field"));
    ASSERT_TRUE(field);
    const auto click_at_end = [&] {
        v.probe.click(sv::probe_id("viewer-search-field"), [&] { v.frame(); },
                      ImVec2(field->GetWidth() - 4, field->GetHeight() / 2));
    };
    click_at_end();
    v.toolkit_key(GLFW_KEY_BACKSPACE);
    EXPECT_TRUE(v.screen.search.hits.empty());
    v.type("n");
    v.toolkit_key(GLFW_KEY_ENTER);
    ASSERT_TRUE(v.until([&] { return !v.screen.search.job; }));
    EXPECT_EQ(v.screen.search.hits.size(), 4u);

    // A word that is not there says so right after Enter, the field still focused;
    // typing again takes the answer away until the next search.
    click_at_end();
    for (int i = 0; i < 6; ++i) v.toolkit_key(GLFW_KEY_BACKSPACE);
    v.type("absent");
    v.toolkit_key(GLFW_KEY_ENTER);
    ASSERT_TRUE(v.until([&] { return !v.screen.search.job; }));
    v.settle();
    EXPECT_TRUE(v.screen.search.hits.empty());
    EXPECT_TRUE(v.typing());
    EXPECT_EQ(v.screen.search_label(v.ctx().i18n), "No matches");
    EXPECT_TRUE(v.drawn("viewer-search-status"));
    v.type("x");
    EXPECT_EQ(v.screen.search_label(v.ctx().i18n), std::nullopt);
    for (int i = 0; i < 7; ++i) v.toolkit_key(GLFW_KEY_BACKSPACE);
    v.type("   ");

    // Closing keeps the query and drops the hits.
    v.click("viewer.search_close");
    EXPECT_FALSE(v.screen.search.open);
    EXPECT_EQ(v.screen.search.query, "   ");
}

TEST_F(ViewerOnTenPages, EveryHitIsScrolledIntoView) {
    // Three times the size: the words sit far below the top of their pages.
    v.screen.fit_width = false;
    v.screen.zoom = 3.0f;
    v.settle();
    v.click("viewer.search");
    v.settle();
    v.type("kavrin");
    v.toolkit_key(GLFW_KEY_ENTER);
    ASSERT_TRUE(v.until([&] { return !v.screen.search.job; }));
    const auto& sizes = v.screen.document->page_sizes;
    const auto layout = kavrin_desktop::viewer::layout::PageLayout::make(sizes, 3.0f, v.screen.rotation,
                                                                         kavrin_desktop::viewer::layout::kGap);
    for (std::size_t step = 0; step < v.screen.search.hits.size(); ++step) {
        SCOPED_TRACE(step);
        if (step > 0) v.toolkit_key(GLFW_KEY_ENTER);
        v.settle();
        const auto& hit = v.screen.search.hits[v.screen.search.current];
        ASSERT_EQ(v.screen.search.current, step);
        const ImGuiWindow* pages = ViewerHost::window("/##viewer-pages_");
        ASSERT_NE(pages, nullptr);
        // The page's first match is on screen.
        const auto r = sv::highlight_rect(hit.rects.front(), sizes[hit.page], 3.0f, v.screen.rotation);
        const float top = layout.tops[hit.page] + r.min.y, bottom = layout.tops[hit.page] + r.max.y;
        EXPECT_GE(top, pages->Scroll.y);
        EXPECT_LE(bottom, pages->Scroll.y + pages->Size.y - pages->ScrollbarSizes.y);
    }
}

// One word box of `pdftotext -bbox`: displayed page points, y downwards.
struct WordBox {
    float x0, y0, x1, y1;
};

std::map<int, std::vector<WordBox>> word_boxes(const fs::path& pdf, const std::string& word) {
    auto out = kavrin_test::pdf::run({"pdftotext", "-bbox", pdf.string(), "-"}).out;
    std::map<int, std::vector<WordBox>> boxes;
    const std::regex page_re("<page ");
    const std::regex word_re("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
    int page = -1;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("<page ") != std::string::npos) ++page;
        std::smatch m;
        if (std::regex_search(line, m, word_re) && m[5] == word)
            boxes[page].push_back({std::stof(m[1]), std::stof(m[2]), std::stof(m[3]), std::stof(m[4])});
    }
    return boxes;
}

// Where a point of the displayed page lands once the view turns it `quarter` times
// clockwise about the page's centre (as the page texture is drawn).
ImVec2 turned(ImVec2 p, float w, float h, int quarter) {
    const float cx = w / 2, cy = h / 2;
    const float tw = quarter % 2 ? h : w, th = quarter % 2 ? w : h;
    const float angle = static_cast<float>(quarter) * 3.14159265f / 2;
    const float dx = p.x - cx, dy = p.y - cy;
    return ImVec2(tw / 2 + dx * std::cos(angle) - dy * std::sin(angle), th / 2 + dx * std::sin(angle) + dy * std::cos(angle));
}

TEST_F(ViewerOnTenPages, EveryHighlightLiesOverItsWordInEveryViewRotation) {
    if (!kavrin_test::pdf::have_tool("pdftotext")) GTEST_SKIP() << "needs pdftotext";
    const auto sizes = v.screen.document->page_sizes;
    EXPECT_GT(sizes[kRotatedPage - 1].first, sizes[0].first) << "page 3 is shown turned";
    v.screen.search.query = "kavrin";
    v.screen.start_search(v.ctx());
    ASSERT_TRUE(v.until([&] { return !v.screen.search.job; }));
    const auto boxes = word_boxes(pdf, "kavrin");
    ASSERT_EQ(v.screen.search.hits.size(), boxes.size());

    const float zoom = 1.5f;
    for (int quarter = 0; quarter < 4; ++quarter) {
        for (const SearchHit& hit : v.screen.search.hits) {
            SCOPED_TRACE(fmt::format("quarter {} page {}", quarter, hit.page + 1));
            const auto [w, h] = sizes[hit.page];
            const auto& words = boxes.at(static_cast<int>(hit.page));
            ASSERT_EQ(hit.rects.size(), words.size());
            for (std::size_t k = 0; k < words.size(); ++k) {
                const auto r = sv::highlight_rect(hit.rects[k], sizes[hit.page], zoom,
                                                  static_cast<vlayout::Rotation>(quarter));
                const ImVec2 a = turned(ImVec2(words[k].x0, words[k].y0), w, h, quarter);
                const ImVec2 b = turned(ImVec2(words[k].x1, words[k].y1), w, h, quarter);
                const ImVec2 lo(std::min(a.x, b.x) * zoom, std::min(a.y, b.y) * zoom);
                const ImVec2 hi(std::max(a.x, b.x) * zoom, std::max(a.y, b.y) * zoom);
                // Within a few points of the word: fonts' boxes differ a little between the two readers.
                const float slack = 4.0f * zoom;
                EXPECT_NEAR(r.min.x, lo.x, slack);
                EXPECT_NEAR(r.min.y, lo.y, slack);
                EXPECT_NEAR(r.max.x, hi.x, slack);
                EXPECT_NEAR(r.max.y, hi.y, slack);
            }
        }
    }
}

TEST_F(ViewerOnTenPages, CopiesPageTextAsReadOrSaysThereIsNone) {
    v.screen.jump_to(1);
    v.settle();
    ImGui::SetClipboardText("before");
    v.click("viewer.copy_text");
    ASSERT_TRUE(v.until([&] { return !v.screen.copy_job; }));
    const auto expected = kavrin_test::pdf::engine().page_text(*v.screen.pdf_document(), 1);
    ASSERT_TRUE(expected);
    EXPECT_EQ(ImGui::GetClipboardText(), *expected);
    EXPECT_NE(expected->find("kavrin"), std::string::npos);
    ASSERT_EQ(v.ctx().toasts.items.size(), 1u);
    EXPECT_EQ(v.ctx().toasts.items.back().text, v.ctx().t("viewer.text_copied"));

    ASSERT_TRUE(v.open(kavrin_test::viewer::red_png(dir)));
    v.settle();
    ImGui::SetClipboardText("kept");
    v.click("viewer.copy_text");
    ASSERT_TRUE(v.until([&] { return !v.screen.copy_job; }));
    EXPECT_STREQ(ImGui::GetClipboardText(), "kept");
    EXPECT_EQ(v.ctx().toasts.items.back().text, v.ctx().t("viewer.no_text"));
}

TEST_F(ViewerOnTenPages, ThumbnailsJumpButDoNotFollowAndRotationRendersAgain) {
    ASSERT_TRUE(v.until([&] { return v.screen.textures->get(vrender::Surface::Page, 0) != nullptr; }));

    ASSERT_TRUE(v.probe.click(sv::thumb_probe_id(2), [&] { v.frame(); }));
    v.settle();
    EXPECT_EQ(v.screen.current_page, 2u);
    ImGuiWindow* thumbs = ViewerHost::window("/##viewer-thumbs_");
    ASSERT_NE(thumbs, nullptr);
    v.screen.jump_to(9);
    v.settle();
    EXPECT_EQ(v.screen.current_page, 9u);
    EXPECT_EQ(thumbs->Scroll.y, 0.0f) << "the column does not follow the current page";

    for (int turn = 1; turn <= 4; ++turn) {
        v.click("viewer.rotate");
        EXPECT_EQ(v.screen.textures->get(vrender::Surface::Page, 9), nullptr) << "every texture goes";
        EXPECT_EQ(v.screen.textures->get(vrender::Surface::Thumbnail, 0), nullptr);
        ASSERT_TRUE(v.until([&] { return v.screen.textures->get(vrender::Surface::Page, 9) != nullptr; }));
    }
    EXPECT_EQ(v.screen.rotation, vlayout::Rotation::R0);
}

TEST(ViewerScreen, ALongDocumentAsksOnlyForPagesNearTheView) {
    TempDir dir;
    const fs::path one = dir / "one.pdf";
    ASSERT_TRUE(kavrin_test::pdf::make_pdf(one, std::vector<kavrin_test::pdf::PagePlan>(1)));
    const fs::path hundred = dir / "hundred.pdf";
    ASSERT_TRUE(kavrin_test::pdf::repeat_page(one, 100, hundred));
    ViewerHost v;
    ASSERT_TRUE(v.open(hundred));
    ASSERT_EQ(v.screen.page_count(), 100u);

    // A render thread that only records what it is asked for.
    auto asked = std::make_shared<std::vector<vrender::RenderKey>>();
    auto mutex = std::make_shared<std::mutex>();
    v.screen.textures.emplace(
        kavrin_desktop::text::Context::current().texture_sink(),
        vrender::PageRenderer(
            [asked, mutex](const vrender::Request& r) -> std::optional<kavrin_core::pdf::RgbaImage> {
                std::lock_guard lock(*mutex);
                asked->push_back(r.key);
                return std::nullopt;
            },
            std::make_shared<const std::function<void()>>([] {})));
    v.screen.jump_to(50);
    v.settle(5);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    v.settle(2);
    std::set<std::size_t> pages, thumbs;
    {
        std::lock_guard lock(*mutex);
        for (const auto& key : *asked) (key.surface == vrender::Surface::Page ? pages : thumbs).insert(key.page);
    }
    ASSERT_FALSE(pages.empty());
    EXPECT_GE(*pages.begin(), 49u);
    EXPECT_LE(*pages.rbegin(), 51u);
    ASSERT_FALSE(thumbs.empty());
    EXPECT_EQ(*thumbs.begin(), 0u) << "the column stayed at its top";
    EXPECT_LT(*thumbs.rbegin(), 10u);

    // Another long document opens at its top, though both scroll areas keep their ids
    // and were scrolled far down in the first one.
    ImGuiWindow* view = ViewerHost::window("/##viewer-pages_");
    ImGuiWindow* column = ViewerHost::window("/##viewer-thumbs_");
    ASSERT_NE(view, nullptr);
    ASSERT_NE(column, nullptr);
    ImGui::SetScrollY(column, 2000.0f);
    v.settle(2);
    EXPECT_GT(view->Scroll.y, 0.0f);
    EXPECT_GT(column->Scroll.y, 0.0f);
    const fs::path again = dir / "again.pdf";
    fs::copy_file(hundred, again);
    ASSERT_TRUE(v.open(again));
    v.settle();
    EXPECT_EQ(ViewerHost::window("/##viewer-pages_")->Scroll.y, 0.0f);
    EXPECT_EQ(ViewerHost::window("/##viewer-thumbs_")->Scroll.y, 0.0f);
    EXPECT_EQ(v.screen.current_page, 0u);
}

// A page whose shading would take too long to sample: the view draws the rest and says
// some content was left out, in words that do not claim it was an image.
std::string costly_shading_page() {
    std::string domain, size;
    for (int i = 0; i < 32; ++i) {
        domain += "0 1 ";
        size += "1 ";
    }
    using kavrin_test::pdf::stream_object;
    return kavrin_test::pdf::hand_pdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
         "/Resources << /Shading << /Sh0 5 0 R >> >> >>",
         stream_object("", "0 0 1 rg 0 0 200 20 re f q 0 20 200 180 re W n /Sh0 sh Q"),
         "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 200 0] /Function 6 0 R >>",
         stream_object(fmt::format("/FunctionType 0 /Domain [{}] /Range [0 1 0 1 0 1] /Size [{}] /BitsPerSample 8",
                                   domain, size),
                       std::string("\xFF\x00\x00", 3))});
}

TEST(ViewerScreen, ContentLeftOutIsToldAsContentNotAsImages) {
    using kavrin_desktop::i18n::Locale;
    TempDir dir;
    const fs::path pdf = dir.write("shaded.pdf", costly_shading_page());
    struct Case {
        Locale locale;
        std::string_view image_word;
    };
    for (const Case& c : {Case{Locale::Uz, "rasm"}, Case{Locale::Kaa, "súwret"}, Case{Locale::Ru, "изображ"},
                          Case{Locale::En, "image"}}) {
        SCOPED_TRACE(static_cast<int>(c.locale));
        ViewerHost v;
        v.ctx().i18n.locale = c.locale;
        ASSERT_TRUE(v.open(pdf));
        ASSERT_TRUE(v.until([&] { return !v.ctx().toasts.items.empty(); }, std::chrono::seconds(60)));
        ASSERT_EQ(v.ctx().toasts.items.size(), 1u);
        const std::string& told = v.ctx().toasts.items.front().text;
        EXPECT_FALSE(told.empty());
        EXPECT_EQ(told.find(c.image_word), std::string::npos) << told;
        EXPECT_TRUE(v.until([&] { return v.screen.textures && v.screen.textures->get(vrender::Surface::Page, 0); }))
            << "the page is drawn without it";
    }
}

}  // namespace
