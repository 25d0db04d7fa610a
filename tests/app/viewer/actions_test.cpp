/*
 * Checks the viewer's action bar, from the texts on its buttons to the work a pick sets off. The
 * first two tests are pure calls: button texts, and which labels fit a given width. The other two
 * drive a DocumentActions against a context rooted in a temporary folder: a navigating pick leaves
 * a pending route that the test takes back out, and the Word edit starts a background job that has
 * to be polled until the bar is no longer busy.
 */
#include "app/viewer/actions.h"

#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/paths.h"
#include "core/secrets/memory_store.h"
#include "tests/core/pdf/pdf_support.h"
#include "tests/support/temp_dir.h"

namespace kavrin_desktop::viewer::actions {
namespace {

namespace fs = std::filesystem;
using context::Intent;
using context::Route;

context::AppCtx make_ctx(const kavrin_test::TempDir& dir) {
    auto paths = kavrin_core::paths::AppPaths::rooted(dir / "data", dir / "config", dir / "cache");
    // The resources are looked up beside the running test binary, which /proc/self/exe points to,
    // because the temporary root holds none.
    paths.resources = kavrin_core::paths::resources_beside(fs::read_symlink("/proc/self/exe"));
    (void)paths.ensure();
    context::AppCtx ctx(paths, kavrin_core::config::Settings::defaults(), jobs::JobRunner([] {}),
                        kavrin_core::secrets::MemoryStore::shared());
    // Fixed to English so that texts do not depend on the machine's language.
    ctx.i18n.locale = i18n::Locale::En;
    return ctx;
}

TEST(ActionBar, ButtonTextsEndWithTheCaretOnlyForMenus) {
    i18n::I18n i18n("en");
    // Icon and label are two spaces apart, and a menu's caret follows the label after one space.
    // Without labels the caret sits directly behind the icon, as Export shows.
    EXPECT_EQ(action_text(Action::Translate, i18n, true), "\uE4A2  Translate");
    EXPECT_EQ(action_text(Action::Translate, i18n, false), "\uE4A2");
    EXPECT_EQ(action_text(Action::Edit, i18n, true), "\uE3B4  Edit \uE136");
    EXPECT_EQ(action_text(Action::Export, i18n, false), "\uEAF0\uE136");
}

TEST(ActionBar, LabelsAreGrantedByPriorityWithinTheWidth) {
    // Icons 10 wide each (60 in all); a label adds the amount given.
    std::vector<ActionWidth> widths;
    // Indexed by the enum's value, not by place in kBarOrder. With 110, the icons take 60 and
    // Translate's 50 just fits. With 109 it does not; SideBySide takes 30, and the 19 left are too
    // few for the next smallest, Ocr at 20. With 59 not even the icons fit, so no label is
    // granted.
    const float extra[] = {30, 20, 25, 35, 40, 50};  // SideBySide, Ocr, Edit, Export, Ask, Translate
    for (Action a : kBarOrder) widths.push_back({10, 10 + extra[static_cast<int>(a)], a});
    using V = std::vector<Action>;
    struct Case { float available; V want; };
    for (const Case& c : std::initializer_list<Case>{
             {1000, {Action::Translate, Action::SideBySide, Action::Edit, Action::Export, Action::Ocr, Action::Ask}},
             {110, {Action::Translate}},
             {109, {Action::SideBySide}},  // Translate does not fit, a narrower later one still does
             {111, {Action::Translate}},
             {59, {}}}) {
        SCOPED_TRACE(c.available);
        EXPECT_EQ(labeled_actions(c.available, widths), c.want);
    }
}

TEST(ActionBar, PicksNavigateWithTheDocument) {
    kavrin_test::TempDir dir;
    auto ctx = make_ctx(dir);
    DocumentActions bar;
    const fs::path doc = "/docs/report.pdf";
    struct Case { Pick pick; Route route; std::optional<Intent> intent; };
    for (const Case& c : std::initializer_list<Case>{
             {Pick{Pick::Navigate{Route::Ocr, std::nullopt}}, Route::Ocr, std::nullopt},
             {Pick{Pick::Navigate{Route::Convert, Intent{Intent::ConvertTo{kavrin_core::convert::Format::Png}}}},
              Route::Convert, Intent{Intent::ConvertTo{kavrin_core::convert::Format::Png}}},
             {Pick{Pick::Navigate{Route::Tools, Intent{Intent::Tool{context::ToolKind::Rotate}}}}, Route::Tools,
              Intent{Intent::Tool{context::ToolKind::Rotate}}}}) {
        // A navigating pick returns false and leaves its target in the context; take_pending also
        // empties it, so each case starts clean.
        EXPECT_FALSE(bar.perform(ctx, doc, c.pick));
        auto pending = ctx.take_pending();
        ASSERT_TRUE(pending);
        EXPECT_EQ(pending->route, c.route);
        EXPECT_EQ(pending->files, std::vector<fs::path>{doc});
        EXPECT_EQ(pending->intent, c.intent);
    }
    // The side-by-side pick is reported by the return value instead, with no route left pending.
    EXPECT_TRUE(bar.perform(ctx, doc, Pick{Pick::SideBySide{}}));
    EXPECT_FALSE(ctx.take_pending());
}

TEST(ActionBar, EditInWordWritesBesideTheSourceAndOpensIt) {
    kavrin_test::TempDir dir;
    auto ctx = make_ctx(dir);
    std::vector<fs::path> opened;
    ctx.file_opener = [&](const fs::path& p) -> kavrin_core::Result<void> {
        opened.push_back(p);
        return {};
    };
    fs::path pdf = dir / "docs" / "report.pdf";
    fs::create_directories(pdf.parent_path());
    kavrin_test::pdf::PagePlan plan;
    plan.texts = {{72, 700, 14, "A short report for the Word copy."}};
    ASSERT_TRUE(kavrin_test::pdf::make_pdf(pdf, {plan}));
    // Compared at the end to prove that the source PDF is left byte for byte as it was.
    std::string before = kavrin_test::read_file(pdf);

    DocumentActions bar;
    // The second run finds report.docx already there and must pick a new name, not overwrite it.
    for (int run = 0; run < 2; ++run) {
        bar.edit_in_word(ctx, pdf);
        EXPECT_TRUE(bar.busy());
        // Waits at most 1200 × 50 ms, one minute, for each conversion.
        for (int i = 0; i < 1200 && bar.busy(); ++i) {
            bar.poll(ctx);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_FALSE(bar.busy());
    }
    // On failure the last toast is printed, as it may tell why a copy was not opened.
    ASSERT_EQ(opened.size(), 2u) << (ctx.toasts.items.empty() ? "" : ctx.toasts.items.back().text);
    EXPECT_EQ(opened[0], pdf.parent_path() / "report.docx");
    EXPECT_EQ(opened[1], pdf.parent_path() / "report (2).docx");
    EXPECT_TRUE(fs::is_regular_file(opened[1]));
    EXPECT_EQ(kavrin_test::read_file(pdf), before);
}

}  // namespace
}  // namespace kavrin_desktop::viewer::actions
