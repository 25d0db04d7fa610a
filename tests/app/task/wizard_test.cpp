// The task wizard's frame over a stand-in flow and over the tools flow:
// filtering, the once-per-set preparation, the late start, follow and refusals.
#include "app/screens/task/screen.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <fmt/format.h>

#include "../home/panel.h"
#include "../shell/headless.h"
#include "app/icons.h"
#include "app/screens/tools/flow.h"
#include "app/widgets/layout.h"
#include "app/widgets/page.h"
#include "app/widgets/widgets.h"
#include "tests/core/ops/pdf_fixture.h"
#include "tests/core/pdf/pdf_support.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace task = kavrin_desktop::screens::task;
using kavrin_desktop::files::FileKind;
using kavrin_test::Headless;
using kavrin_test::Panel;

// Accepts PDFs (or images once switched); its job waits for `release`.
struct FakeFlow {
    kavrin_desktop::route::Route route() const { return kavrin_desktop::route::Route::Tools; }
    std::span<const FileKind> kinds() const {
        // Static, because the returned span only points at the array and must stay valid after the
        // call.
        static constexpr FileKind kPdf[] = {FileKind::Pdf};
        static constexpr FileKind kImage[] = {FileKind::Image};
        if (images) return kImage;
        return kPdf;
    }
    bool multiple() const { return several; }
    std::string_view start_label() const { return "wizard.start"; }
    // Keeps every set it is given, so the tests can count how often a list was prepared.
    void prepare(const task::Paths& files, kavrin_desktop::context::AppCtx&) { prepared.push_back(files); }
    bool options(kavrin_desktop::context::AppCtx&, const task::Paths&) {
        // One entry for each time the options are drawn, so back() tells whether the latest
        // drawing was inside a disabled region.
        disabled_log.push_back(kavrin_desktop::widgets::region_disabled());
        return true;
    }
    task::PathsJob start(const task::Paths& files, kavrin_desktop::context::AppCtx& ctx) {
        ++starts;
        // The worker gets copies of everything and never touches the flow, so it can outlive the
        // screen or a dropped job. The copied fail also means that a later change to the flow
        // affects only the next job.
        return ctx.jobs.spawn<task::Paths>([files, release = release, ended = ended,
                                            fail = fail](const kavrin_core::job::JobContext&) {
            while (!release->load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            // Set just before the work returns, so a test that sees it true cannot yet count on
            // the result having been delivered.
            ended->store(true);
            if (fail) return kavrin_core::Result<task::Paths>(std::unexpected(kavrin_core::CoreError::config("bad")));
            return kavrin_core::Result<task::Paths>(files);
        });
    }
    void apply_intent(kavrin_desktop::context::Intent) {}

    bool images = false;
    bool several = true;
    bool fail = false;
    std::vector<task::Paths> prepared;
    std::vector<bool> disabled_log;
    int starts = 0;
    std::shared_ptr<std::atomic<bool>> release = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> ended = std::make_shared<std::atomic<bool>>(false);
};

struct Host {
    Headless h;
    Panel panel{900, 700};
    void frame(auto& screen) {
        panel.frame([&] { screen.show(h.ctx()); });
    }
    // The file handed, one frame, then the job started.
    void start(task::TaskScreen<FakeFlow>& screen, const fs::path& file) {
        screen.open_files({file}, h.ctx());
        frame(screen);
        screen.start_job(h.ctx());
    }
};

// Frames until the job has been seen finished by the result step.
void until_done(Host& host, task::TaskScreen<FakeFlow>& screen) {
    // Frames have to be drawn here, because done changes only when a frame polls the job; sleeping
    // alone would never end the wait. The limit of 500 rounds keeps a stuck job from hanging the
    // run.
    for (int i = 0; i < 500 && !(screen.job && screen.job->done); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        host.frame(screen);
    }
    // A fatal failure returns from this helper only, and the calling test carries on.
    ASSERT_TRUE(screen.job && screen.job->done);
}

TEST(TaskWizard, HandedFilesAreFilteredCutAndPreparedOnce) {
    Host host;
    task::TaskScreen<FakeFlow> screen;
    // With a single-file flow the list is first filtered and then cut: notes.docx is dropped, and
    // of the two PDFs only a.pdf stays.
    screen.flow.several = false;
    screen.open_files({"notes.docx", "a.pdf", "b.pdf"}, host.h.ctx());
    EXPECT_EQ(screen.files, (task::Paths{"a.pdf"}));
    EXPECT_TRUE(screen.prepared);
    // The preparation has happened inside open_files, before any frame was drawn.
    ASSERT_EQ(screen.flow.prepared.size(), 1u);

    screen.flow.several = true;
    screen.open_files({"x.pdf", "y.pdf", "z.pdf"}, host.h.ctx());
    EXPECT_EQ(screen.files.size(), 3u);
    host.frame(screen);
    host.frame(screen);
    // The second set brings the count to 2, and the two frames drawn over the same set add
    // nothing.
    EXPECT_EQ(screen.flow.prepared.size(), 2u);

    // Nothing accepted: nothing changes and nothing is said.
    screen.open_files({"notes.docx"}, host.h.ctx());
    EXPECT_EQ(screen.files.size(), 3u);
    EXPECT_TRUE(host.h.ctx().toasts.empty());

    // A kind change re-filters in the same frame, which makes a new set.
    screen.flow.images = true;
    host.frame(screen);
    EXPECT_TRUE(screen.files.empty());
    EXPECT_FALSE(screen.prepared);
}

TEST(TaskWizard, StartIsEnabledTheFrameAfterTheJobEndsAndFollowStops) {
    Host host;
    task::TaskScreen<FakeFlow> screen;
    // The flow's release is still false, so the job keeps running until the test lets it go.
    host.start(screen, "a.pdf");
    EXPECT_TRUE(screen.follow);
    host.frame(screen);
    EXPECT_TRUE(screen.flow.disabled_log.back());
    EXPECT_TRUE(screen.follow);

    // Refused while running.
    screen.open_files({"b.pdf"}, host.h.ctx());
    EXPECT_EQ(screen.files, (task::Paths{"a.pdf"}));
    ASSERT_EQ(host.h.ctx().toasts.items.size(), 1u);
    EXPECT_EQ(host.h.ctx().toasts.items.front().text, "Please wait until the current task finishes.");

    screen.flow.release->store(true);
    until_done(host, screen);
    // The frame that saw the end drew the options disabled; the next one does not.
    EXPECT_TRUE(screen.flow.disabled_log.back());
    // Follow outlasts the job by one frame: it is still set in the frame that saw the end and is
    // cleared in the next.
    EXPECT_TRUE(screen.follow);
    host.frame(screen);
    EXPECT_FALSE(screen.flow.disabled_log.back());
    EXPECT_FALSE(screen.follow);
    EXPECT_EQ(screen.flow.starts, 1);
}

// A failed job offers retry, which runs the flow's job again and scrolls once;
// start over empties the list and leaves the flow as it was.
TEST(TaskWizard, RetryStartsAgainAndStartOverEmptiesTheList) {
    Host host;
    task::TaskScreen<FakeFlow> screen;
    // Both flags are set before the start, because the job copies fail when it is spawned. With
    // release already true it ends at once.
    screen.flow.fail = true;
    screen.flow.release->store(true);
    host.start(screen, "a.pdf");
    until_done(host, screen);
    // The frame that saw the end still drew the page as busy, so one more is drawn before the
    // retry button is looked up.
    host.frame(screen);
    const auto body = [&] { screen.show(host.h.ctx()); };
    const auto button = [&](const std::string& label) {
        // ImGui makes an item's ID by hashing its label with the ID of its window as the seed, so
        // the button can be found only through the page's window. Without that window there is
        // nothing to find.
        const ImGuiWindow* page = Headless::page_window();
        return page ? host.panel.find(ImHashStr(label.c_str(), 0, page->ID), body) : std::nullopt;
    };
    // The icon is part of the label and so of the hash. The text built here has to match the drawn
    // label exactly.
    const auto retry = button(kavrin_desktop::widgets::glyph_label(kavrin_desktop::icons::kArrowCounterClockwise,
                                                                   host.h.ctx().t("common.retry")));
    ASSERT_TRUE(retry);
    // Changed before the click, so the job that retry spawns copies false and succeeds.
    screen.flow.fail = false;
    host.panel.click(*retry, body);
    EXPECT_EQ(screen.flow.starts, 2);
    EXPECT_FALSE(screen.follow);
    until_done(host, screen);
    ASSERT_TRUE(screen.job->result->has_value());

    // ImGui does not show what follows "##", but it does count it in the ID, so the suffix is
    // needed to find the button.
    const auto start_over = button(host.h.ctx().t("wizard.start_over") + "##primary");
    ASSERT_TRUE(start_over);
    host.panel.click(*start_over, body);
    EXPECT_FALSE(screen.job);
    EXPECT_TRUE(screen.files.empty());
    EXPECT_FALSE(screen.prepared);
    EXPECT_EQ(screen.flow.starts, 2);
    // Still the one preparation from the first hand-over: neither the retry nor the start over
    // prepared a set again.
    EXPECT_EQ(screen.flow.prepared.size(), 1u);
}

// Files handed back to the route after its job ended unseen (another route was
// shown meanwhile) replace the list: the job is no longer running.
TEST(TaskWizard, AJobThatEndedWhileAwayDoesNotRefuseHandedFiles) {
    Host host;
    task::TaskScreen<FakeFlow> screen;
    host.start(screen, "a.pdf");
    screen.flow.release->store(true);
    // No frame polls the job here; wait until its work has returned and its end was sent.
    for (int i = 0; i < 2500 && !screen.flow.ended->load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(screen.flow.ended->load());
    // The ended flag is raised inside the work, shortly before it returns. The pause leaves time
    // for the result to be sent.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // No frame has polled the job, so the screen still holds it as unfinished. This is the state
    // in which open_files has to find out by itself that the job is over.
    ASSERT_FALSE(screen.job->done);

    screen.open_files({"b.pdf"}, host.h.ctx());
    EXPECT_EQ(screen.files, (task::Paths{"b.pdf"}));
    // The old job goes along with its list, so its result is not shown for b.pdf, and no refusal
    // is reported.
    EXPECT_FALSE(screen.job);
    EXPECT_TRUE(host.h.ctx().toasts.empty());
}

TEST(TaskWizard, AChangedListDropsARunningJobWithoutCancellingIt) {
    Host host;
    task::TaskScreen<FakeFlow> screen;
    host.start(screen, "a.pdf");
    host.frame(screen);
    // Taken before the next frame, because the job is gone from the screen afterwards and could
    // not be asked.
    auto token = screen.job->cancel_token;
    // The flow no longer accepts a.pdf, so the next frame changes the list, and the job belonging
    // to the old list is dropped.
    screen.flow.images = true;
    host.frame(screen);
    EXPECT_FALSE(screen.job);
    EXPECT_FALSE(token.is_cancelled());
    // The dropped job is still looping in its worker. Without this release it would never end.
    screen.flow.release->store(true);
}

TEST(TaskWizard, ToolModesRefilterTheChosenFilesInTheSameFrame) {
    Host host;
    task::TaskScreen<kavrin_desktop::screens::tools::ToolsFlow> screen;
    using kavrin_desktop::context::ToolKind;
    // The flow's starting mode takes several PDFs, so all three stay.
    screen.open_files({"a.pdf", "b.pdf", "c.pdf"}, host.h.ctx());
    EXPECT_EQ(screen.files.size(), 3u);
    host.frame(screen);
    screen.flow.pick(ToolKind::Split);
    host.frame(screen);
    // Split works on a single file, so the list is cut to its first entry.
    EXPECT_EQ(screen.files, (task::Paths{"a.pdf"}));
    screen.flow.pick(ToolKind::Images);
    host.frame(screen);
    // Images accepts no PDF, so the remaining file goes too.
    EXPECT_TRUE(screen.files.empty());

    // A Tool intent comes before the files it carries.
    screen.apply_intent({kavrin_desktop::context::Intent::Tool{ToolKind::Merge}});
    screen.open_files({"a.pdf", "b.pdf"}, host.h.ctx());
    EXPECT_EQ(screen.files.size(), 2u);
}

// Chosen files join the recent list only once a job has worked on them: a file the
// flow refuses, or whose job fails, never opened.
TEST(TaskWizard, OnlyFilesAJobWorkedOnBecomeRecent) {
    Host host;
    task::TaskScreen<FakeFlow> screen;
    screen.flow.fail = true;
    screen.flow.release->store(true);
    host.start(screen, "refused.pdf");
    EXPECT_TRUE(host.h.ctx().ui.recent.empty()) << "chosen is not opened";
    until_done(host, screen);
    host.frame(screen);
    EXPECT_TRUE(host.h.ctx().ui.recent.empty()) << "a failed job opened nothing";

    // The next job copies this value, so the same screen now goes through a successful run.
    screen.flow.fail = false;
    screen.open_files({"good.pdf"}, host.h.ctx());
    screen.start_job(host.h.ctx());
    until_done(host, screen);
    host.frame(screen);
    // Only the second file is listed; the success did not bring in refused.pdf from the failed
    // run.
    EXPECT_EQ(host.h.ctx().ui.recent, (std::vector<fs::path>{"good.pdf"}));
}

// The result of one tool does not stay on screen under the next one chosen.
TEST(TaskWizard, AnotherToolStartsWithoutTheLastOnesResult) {
    Host host;
    kavrin_test::TempDir dir;
    const fs::path pdf = dir / "a.pdf";
    // The real tools flow runs here, so unlike the tests with made-up names this one needs a PDF
    // on disk.
    ASSERT_TRUE(kavrin_test::pdf::make_pdf(pdf, {kavrin_test::pdf::PagePlan{}, kavrin_test::pdf::PagePlan{}}));
    task::TaskScreen<kavrin_desktop::screens::tools::ToolsFlow> screen;
    using kavrin_desktop::context::ToolKind;
    screen.flow.pick(ToolKind::Rotate);
    screen.open_files({pdf}, host.h.ctx());
    host.frame(screen);
    screen.start_job(host.h.ctx());
    for (int i = 0; i < 2500 && !(screen.job && screen.job->done); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        host.frame(screen);
    }
    ASSERT_TRUE(screen.job && screen.job->done);
    ASSERT_TRUE(screen.job->result->has_value());
    // Another frame in the same mode, to show that drawing alone does not remove the result.
    host.frame(screen);
    EXPECT_TRUE(screen.job) << "the result stays while the tool does";

    // Rotate and Compress both accept the chosen file, so the list does not change. The job is
    // dropped because of the new mode alone.
    screen.flow.pick(ToolKind::Compress);
    host.frame(screen);
    EXPECT_FALSE(screen.job);
    EXPECT_EQ(screen.files, (task::Paths{pdf})) << "the file stays chosen";
}

// On a wide window everything the page draws, the file box and the mode row
// included, stays inside the centred column.
TEST(TaskWizard, StepsStayInsideThePageColumn) {
    Headless h;
    Panel wide(1240, 820);
    task::TaskScreen<kavrin_desktop::screens::tools::ToolsFlow> screen;
    // Both rounds use the same screen: first the empty page with its drop box, then the same page
    // with files in the list.
    for (const bool with_files : {false, true}) {
        SCOPED_TRACE(with_files ? "files chosen" : "drop box");
        if (with_files) screen.open_files({"a.pdf", "b.pdf"}, h.ctx());
        wide.frame([&] { screen.show(h.ctx()); });
        const ImGuiWindow* page = Headless::page_window();
        ASSERT_NE(page, nullptr);
        // Where the window's content begins. CursorMaxPos is the furthest point any item reached,
        // so the difference is the width actually used.
        const float left = page->DC.CursorStartPos.x;
        const auto column = kavrin_desktop::widgets::page_column(page->ContentRegionRect.GetWidth());
        // Offset plus width is the column's right edge measured from the same start; one pixel is
        // allowed for rounding.
        EXPECT_LE(page->DC.CursorMaxPos.x - left, column.offset + column.width + 1.0f);
    }
}

// The selected choice is filled inside its frame, not over the row's spacing;
// another one under the pointer is only framed.
TEST(TaskWizard, OnlyTheSelectedChoiceIsFilledAndInsideItsFrame) {
    Headless h;
    Panel panel(400, 100);
    struct Case {
        bool selected, hovered;
    };
    for (const Case c : {Case{true, false}, Case{true, true}, Case{false, true}}) {
        SCOPED_TRACE(fmt::format("selected {} hovered {}", c.selected, c.hovered));
        ImVec2 min, max;
        const auto body = [&] {
            kavrin_desktop::widgets::WrapRow row(ImGui::GetStyle().ItemSpacing.x);
            // An item above the button gives the row spacing on that side, where a fill larger
            // than the frame would show.
            ImGui::Dummy(ImVec2(0, 20));
            min = ImGui::GetCursorScreenPos();
            const ImVec2 size = ImGui::CalcTextSize("Split");
            const ImVec2 padding = ImGui::GetStyle().FramePadding;
            // The frame worked out from the text size plus padding on both sides, independently of
            // the button's own drawing.
            max = ImVec2(min.x + size.x + 2 * padding.x, min.y + size.y + 2 * padding.y);
            task::choice_button(row, "Split", c.selected);
        };
        // The pointer starts far outside, so the first frame is drawn without hover. That frame
        // also sets min and max, which the pointer position below depends on.
        ImGui::GetIO().MousePos = ImVec2(-100, -100);
        panel.frame(body);
        if (c.hovered) {
            // The middle of the frame measured above. Two frames follow, so the one checked is
            // drawn after ImGui has taken in the new position.
            ImGui::GetIO().MousePos = ImVec2((min.x + max.x) / 2, (min.y + max.y) / 2);
            panel.frame(body);
            panel.frame(body);
        }
        int filled = 0;
        // Drawn shapes end up as coloured vertices. Those in one of the two header colours belong
        // to a fill; text and outline are skipped.
        for (const ImDrawVert& v : ImGui::FindWindowByName("##panel")->DrawList->VtxBuffer) {
            if (v.col != ImGui::GetColorU32(ImGuiCol_Header) && v.col != ImGui::GetColorU32(ImGuiCol_HeaderHovered))
                continue;
            ++filled;
            EXPECT_GE(v.pos.x, min.x - 0.5f);
            EXPECT_LE(v.pos.x, max.x + 0.5f);
            EXPECT_GE(v.pos.y, min.y - 0.5f);
            EXPECT_LE(v.pos.y, max.y + 0.5f);
        }
        // Checked both ways: a selected choice must have a fill, and a hovered but unselected one
        // must have none.
        EXPECT_EQ(filled > 0, c.selected);
    }
}

TEST(TaskWizard, TheToolsRouteSplitsAFileHandedWithASplitIntent) {
    using kavrin_desktop::context::Intent;
    using kavrin_desktop::context::ToolKind;
    using kavrin_desktop::route::Route;
    Headless h(true, false);
    h.ctx().paths = h.ctx().paths.with_resources(kavrin_test::pdf::engine_dir().parent_path());
    kavrin_test::Fixture f;
    f.pages = 4;
    const fs::path report = h.dir / "report.pdf";
    kavrin_test::write_fixture(report, f);
    const fs::path other = h.dir / "other.pdf";
    kavrin_test::write_fixture(other, f);

    // Two files are handed over, but the intent sets Split, which takes one, so only the first
    // remains in the list.
    h.ctx().navigate_with(Route::Tools, {report, other}, Intent{Intent::Tool{ToolKind::Split}});
    // The new route is checked only after a frame has run.
    h.frame();
    ASSERT_EQ(h.app->route(), Route::Tools);
    // The app returns the screen by its base type. The pointer form of the cast gives null for
    // another type, which the next line reports as a failure.
    auto* screen = dynamic_cast<task::TaskScreen<kavrin_desktop::screens::tools::ToolsFlow>*>(&h.app->screen(Route::Tools));
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->files, (task::Paths{report}));
    EXPECT_EQ(screen->flow.mode, ToolKind::Split);

    screen->start_job(h.ctx());
    // The frames poll the job, as in until_done; the limit of 1000 rounds ends the wait if the job
    // never finishes.
    for (int i = 0; i < 1000 && !screen->job->done; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        h.frame();
    }
    ASSERT_TRUE(screen->job->done);
    ASSERT_TRUE(screen->job->result->has_value()) << h.ctx().error_text(screen->job->result->error());
    // Splitting into single pages is the default, so the four pages give four parts.
    EXPECT_EQ(screen->job->result->value().size(), 4u);
    EXPECT_TRUE(fs::exists(h.dir / "report_split/report-4.pdf"));

    // Another bad page list fails with the core's text and leaves no folder.
    screen->flow.tool_options.split_each = false;
    // Page 9 does not exist in a 4-page file. The options are set directly and not through pick,
    // so the mode and the chosen file stay.
    screen->flow.tool_options.pages = "9";
    // A finished job does not stand in the way: the same list can be started again without handing
    // the file over.
    screen->start_job(h.ctx());
    for (int i = 0; i < 1000 && !screen->job->done; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        h.frame();
    }
    ASSERT_TRUE(screen->job->result && !screen->job->result->has_value());
    // The first run left report_split behind, so a folder made by the failed run would carry the
    // number 2.
    EXPECT_FALSE(fs::exists(h.dir / "report_split (2)"));
}

}  // namespace
