// The conversion flow: the target rules, the lookup over real files, the
// hand-off to the OCR screen, and cancelling between files.
#include "app/screens/convert/flow.h"

#include <gtest/gtest.h>

#include <ctime>

#include <thread>

#include <fmt/format.h>

#include "../home/panel.h"
#include "../shell/headless.h"
#include "support.h"
#include "tests/core/ops/pdf_fixture.h"
#include "tests/core/pdf/pdf_support.h"
#include "tests/support/png.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace convert = kavrin_desktop::screens::convert;
namespace task = kavrin_desktop::screens::task;
using kavrin_core::convert::Format;
using kavrin_desktop::kit::Kit;
using kavrin_test::Headless;
using kavrin_test::TempDir;

using kavrin_test::task_support::kit_in;
using kavrin_test::task_support::make_pdf;

std::string png() {
    return kavrin_test::rgb_png(16, 16, [](auto, auto) { return kavrin_test::Rgb{255, 255, 255}; });
}

TEST(ConvertRules, CommonTargetsAndTheHandOffRule) {
    using V = std::vector<Format>;
    // The result keeps the order of the first list: Txt comes before Png although the second list
    // has them the other way round. No lists at all give no targets.
    const V lists[] = {{Format::Txt, Format::Docx, Format::Png}, {Format::Pdf, Format::Png, Format::Txt}};
    EXPECT_EQ(convert::common_targets(lists), (V{Format::Txt, Format::Png}));
    EXPECT_EQ(convert::common_targets(std::span<const V>{}), V{});

    struct Case {
        task::Paths files;
        std::optional<Format> target;
        bool opens;
    };
    // The hand-off needs exactly one file, a PDF or an image, together with a text or Word target.
    // The extension is matched without regard to case, as photo.PNG shows. Two images, a Word
    // file, an Odt target or no target stay on the convert screen.
    const Case cases[] = {
        {{"scan.pdf"}, Format::Txt, true},   {{"photo.PNG"}, Format::Docx, true},
        {{"scan.pdf"}, Format::Odt, false},  {{"scan.pdf"}, std::nullopt, false},
        {{"a.png", "b.png"}, Format::Txt, false}, {{"letter.docx"}, Format::Txt, false},
    };
    for (const Case& c : cases) EXPECT_EQ(convert::opens_in_workspace(c.files, c.target), c.opens);
}

TEST(ConvertRules, NoCommonTargetNamesTheTypeWhenThereIsOnlyOne) {
    struct Case {
        task::Paths files;
        std::string_view key;
    };
    // "a.XLSX" and "b.xlsx" count as one type because case is ignored, so the message can name it.
    // An odp beside a pdf makes two types and gets the general message. None of these files exist,
    // so the names alone decide.
    const Case cases[] = {
        {{"slides.pptx"}, "convert.type_unsupported"},
        {{"table.ods"}, "convert.type_unsupported"},
        {{"a.XLSX", "b.xlsx"}, "convert.type_unsupported"},
        {{"a.odp", "b.pdf"}, "convert.no_targets"},
    };
    for (const Case& c : cases) EXPECT_EQ(convert::no_targets_key(c.files), c.key) << c.files.front();
}

TEST(ConvertLookup, SharedTargetsAndFilesWithoutAFormat) {
    TempDir dir;
    const Kit kit = kit_in(dir);
    const fs::path pdf = make_pdf(dir, "scan.pdf", 1);
    // The lookup succeeds although the content is no valid Word package, so the targets of this
    // file do not depend on opening it.
    const fs::path docx = dir.write("letter.docx", "not really a package");
    auto both = convert::lookup(kit, {pdf, docx});
    ASSERT_TRUE(both) << both.error().display();
    EXPECT_EQ(both->common, std::vector<Format>{Format::Txt});

    const fs::path a = dir.write("a.png", png());
    const fs::path b = dir.write("b.png", png());
    auto images = convert::lookup(kit, {a, b});
    ASSERT_TRUE(images);
    // needs_ocr marks targets that are offered but require recognition, as text from images does.
    EXPECT_NE(std::find(images->needs_ocr.begin(), images->needs_ocr.end(), Format::Txt), images->needs_ocr.end());

    // A file of an unsupported format makes the whole lookup fail instead of giving an empty list.
    EXPECT_FALSE(convert::lookup(kit, {dir.write("notes.md", "# x")}));
    EXPECT_FALSE(convert::lookup(kit, {dir.write("old.bmp", "BM")}));
}

TEST(ConvertAll, CancelBetweenFilesKeepsWhatWasWrittenAndListsNothing) {
    TempDir dir;
    const Kit kit = kit_in(dir);
    task::Paths files;
    fs::create_directories(dir / "in");
    for (int i = 1; i <= 5; ++i) files.push_back(make_pdf(dir, fmt::format("in/d{}.pdf", i), 2));
    fs::create_directories(dir / "out");
    // This first context only supplies a cancel token, which the progress callback of the second
    // one has to capture before that context exists.
    auto ctx = kavrin_core::job::JobContext::make([](kavrin_core::job::Progress) {});
    // Cancel as soon as the third file is being worked on.
    auto cancel = ctx.cancel;
    // The callback counts finished outputs at each progress report. With d1.txt and d2.txt written
    // the count is 2, and the cancel is raised while later files are still due.
    ctx = kavrin_core::job::JobContext::make([cancel, out = dir / "out"](kavrin_core::job::Progress) {
        std::size_t written = 0;
        for (const auto& e : fs::directory_iterator(out)) written += e.is_regular_file();
        if (written >= 2) cancel.cancel();
    });
    // The second context was made with a token of its own. Without this assignment the cancel
    // raised in the callback would not reach convert_all.
    ctx.cancel = cancel;
    const kavrin_desktop::kit::OcrChoice none{{}, "fast", 150};
    auto result = convert::convert_all(kit, files, dir / "out", Format::Txt, none, ctx);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().is<kavrin_core::error::Cancelled>());
    EXPECT_TRUE(fs::exists(dir / "out/d1.txt"));
    EXPECT_TRUE(fs::exists(dir / "out/d2.txt"));
    // Only the last file is required to be absent. How far the third and fourth get depends on
    // when a progress report sees the second output.
    EXPECT_FALSE(fs::exists(dir / "out/d5.txt"));
}

// Runs the convert screen in a bare panel with a headless application's context, so tests can
// reach the flow directly. Nothing advances by itself: a test has to call frame() for the screen
// to take in what its jobs have finished.
struct Host {
    Headless h{true, false};
    kavrin_test::Panel panel{900, 1400};
    task::TaskScreen<convert::ConvertFlow> screen;
    Host() {
        // The resources are pointed at the parent of the test engine's folder, so the screen's own
        // jobs can find the PDF engine.
        h.ctx().paths = h.ctx().paths.with_resources(kavrin_test::pdf::engine_dir().parent_path());
    }
    void frame() {
        panel.frame([&] { screen.show(h.ctx()); });
    }
    void until_looked_up() {
        // The job may not exist before the first frame, hence the null check. After 1000 rounds
        // the loop gives up quietly, and the caller's assertions show the missing result.
        for (int i = 0; i < 1000 && !(screen.flow.targets_job && screen.flow.targets_job->done); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            frame();
        }
        // The flow picks its target and decides on the hand-off while drawing, so it gets two more
        // frames after the job is done.
        frame();
        frame();
    }
};

TEST(ConvertFlow, OnePngToWordOpensTheOcrScreenTwoNeedALanguage) {
    TempDir dir;
    Host host;
    const fs::path a = dir.write("a.png", png());
    // The wish for Word comes before the files, so it is already known when their targets are
    // looked up.
    host.screen.apply_intent({kavrin_desktop::context::Intent::ConvertTo{Format::Docx}});
    host.screen.open_files({a}, host.h.ctx());
    host.until_looked_up();
    EXPECT_EQ(host.screen.flow.target, Format::Docx);
    EXPECT_TRUE(host.screen.flow.hands_off);
    EXPECT_EQ(host.screen.flow.start_label(), "convert.open_editor");
    host.screen.start_job(host.h.ctx());
    // A hand-off starts no job here. It leaves a navigation request in the context, carrying the
    // file to the OCR screen.
    EXPECT_FALSE(host.screen.job);
    auto request = host.h.ctx().take_pending();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->route, kavrin_desktop::route::Route::Ocr);
    EXPECT_EQ(request->files, task::Paths{a});

    const fs::path b = dir.write("b.png", png());
    // Set before the files are opened, so the new lookup settles on text.
    host.screen.flow.preferred_target = Format::Txt;
    host.screen.open_files({a, b}, host.h.ctx());
    host.until_looked_up();
    EXPECT_EQ(host.screen.flow.target, Format::Txt);
    EXPECT_FALSE(host.screen.flow.hands_off);
    // Two images are converted on this screen, which needs at least one OCR language. The empty
    // list must therefore hold back the start until eng is filled in.
    host.screen.flow.language_step.choice = kavrin_desktop::kit::OcrChoice{{}, "fast", 300};
    bool ready = true;
    // options draws its controls as well as reporting whether the start is allowed, so it has to
    // run inside a panel frame.
    host.panel.frame([&] { ready = host.screen.flow.options(host.h.ctx(), host.screen.files); });
    EXPECT_FALSE(ready);
    host.screen.flow.language_step.choice->languages = {"eng"};
    host.panel.frame([&] { ready = host.screen.flow.options(host.h.ctx(), host.screen.files); });
    EXPECT_TRUE(ready);

    // Starting confirms the languages: they reach the settings file.
    host.screen.start_job(host.h.ctx());
    ASSERT_TRUE(host.screen.job);
    auto saved = kavrin_core::config::Settings::load(host.h.ctx().paths);
    ASSERT_TRUE(saved) << saved.error().display();
    EXPECT_EQ(saved->ocr.languages, std::vector<std::string>{"eng"});
    EXPECT_EQ(saved->ocr.dpi, 300u);
    // The conversion itself is not under test. It is cancelled and given up to about 30 seconds to
    // end before the host and the folder are destroyed.
    host.screen.job->cancel_token.cancel();
    for (int i = 0; i < 3000 && !host.screen.job->done; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        host.frame();
    }
}

// The CPU time the whole process has used.
std::chrono::nanoseconds process_cpu() {
    // This clock adds up all threads, so work on a background thread counts even while the calling
    // thread sleeps.
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// A page whose text would take hours holds the format list; choosing other files stops
// its lookup, so no core stays busy with it.
TEST(ConvertFlow, TheLookupOfFilesNoLongerChosenStops) {
    TempDir dir;
    Host host;
    const fs::path nested = dir.write("nested.pdf", kavrin_test::pdf::nested_forms_pdf());
    host.screen.open_files({nested}, host.h.ctx());
    // Gives the lookup at least 100 ms of frames, after which it must still be running; otherwise
    // the test would have nothing to cancel.
    for (int i = 0; i < 50; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        host.frame();
    }
    EXPECT_FALSE(host.screen.flow.targets_job->done);
    // Replacing the files is the only cancel here: the test does not touch the token of the first
    // lookup.
    host.screen.open_files({make_pdf(dir, "report.pdf", 1)}, host.h.ctx());
    host.until_looked_up();
    ASSERT_TRUE(host.screen.flow.target);
    // The first lookup ends soon after its cancel: the process goes idle (half a second
    // with under a fifth of it on the CPU), where before a core stayed busy for hours.
    bool idle = false;
    for (int i = 0; i < 20 && !idle; ++i) {
        const auto before = process_cpu();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // A lookup that kept one core busy would add about 500 ms per window, far above the 100 ms
        // allowed. Up to 20 windows leave it time to notice the cancel.
        idle = process_cpu() - before < std::chrono::milliseconds(100);
    }
    EXPECT_TRUE(idle);
}

// Whether the process goes idle (half a second with under a fifth of it on the CPU)
// within ten seconds.
bool goes_idle() {
    // Returns at the first quiet window. The measure covers the whole process, so other busy
    // threads would also keep it from being idle.
    for (int i = 0; i < 20; ++i) {
        const auto before = process_cpu();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        if (process_cpu() - before < std::chrono::milliseconds(100)) return true;
    }
    return false;
}

// Leaving the Convert screen while a page whose text would take hours holds its format
// list stops the lookup; coming back looks the files up again.
TEST(ConvertFlow, LeavingTheScreenStopsItsLookupAndComingBackStartsItAgain) {
    using kavrin_desktop::route::Route;
    TempDir dir;
    Headless h{true, false};
    h.ctx().paths = h.ctx().paths.with_resources(kavrin_test::pdf::engine_dir().parent_path());
    auto owned = std::make_unique<task::TaskScreen<convert::ConvertFlow>>();
    // The application takes ownership on the next line. Moving the unique_ptr does not move the
    // screen, so this reference stays valid while the application keeps it.
    auto& screen = *owned;
    h.app->adopt_screen(Route::Convert, std::move(owned));
    h.ctx().navigate(Route::Convert, {dir.write("nested.pdf", kavrin_test::pdf::nested_forms_pdf())});
    for (int i = 0; i < 20; ++i) h.frame();
    ASSERT_TRUE(screen.flow.targets_job);
    EXPECT_FALSE(screen.flow.targets_job->done);

    h.ctx().navigate(Route::Home, {});
    // The request to navigate is carried out by the frames that follow, not by the call itself.
    h.frame();
    h.frame();
    EXPECT_TRUE(goes_idle());

    // The empty file list leaves the screen with the files it already had, so a fresh lookup must
    // appear whose token is not cancelled.
    h.ctx().navigate(Route::Convert, {});
    h.frame();
    h.frame();
    ASSERT_TRUE(screen.flow.targets_job);
    EXPECT_FALSE(screen.flow.targets_job->cancel_token.is_cancelled());
    // The second lookup would run just as long, so the test leaves the screen again and checks
    // that it stops too.
    h.ctx().navigate(Route::Home, {});
    h.frame();
    h.frame();
    EXPECT_TRUE(goes_idle());
}

TEST(ConvertFlow, AChosenTargetStaysWhileOfferedAndNoTargetsDisableStart) {
    TempDir dir;
    Host host;
    const fs::path pdf = make_pdf(dir, "report.pdf", 1);
    host.screen.open_files({pdf}, host.h.ctx());
    host.until_looked_up();
    ASSERT_TRUE(host.screen.flow.target);
    // This refers into the result of the current job, so it must not be used after the next
    // open_files, which replaces that job.
    const auto& common = host.screen.flow.targets_job->result->value().common;
    EXPECT_EQ(*host.screen.flow.target, common.front());
    // The first common format is the default. A different one that is also offered must survive
    // the next frame instead of being reset.
    host.screen.flow.target = Format::Png;
    host.frame();
    EXPECT_EQ(host.screen.flow.target, Format::Png);
    EXPECT_EQ(host.screen.flow.output_folder, dir.path());

    // The lookup fails for this type, so the earlier Png must be cleared as well as the start
    // refused.
    host.screen.open_files({dir.write("notes.md", "# Title")}, host.h.ctx());
    host.until_looked_up();
    bool ready = true;
    host.panel.frame([&] { ready = host.screen.flow.options(host.h.ctx(), host.screen.files); });
    EXPECT_FALSE(ready);
    EXPECT_FALSE(host.screen.flow.target);
}

TEST(ConvertFlow, AWorkCopySavesBesideTheFileTheUserChose) {
    TempDir dir;
    Host host;
    fs::create_directories(dir / "cache/preview/0123456789abcdef");
    const fs::path copy = make_pdf(dir, "cache/preview/0123456789abcdef/atlas.pdf", 1);
    // Registers the djvu as the file behind the copy. The output folder then follows the original,
    // even though books is not created here, and results do not end up in the cache.
    host.h.ctx().stand_in(copy, dir / "books" / "atlas.djvu");
    host.screen.open_files({copy}, host.h.ctx());
    host.until_looked_up();
    EXPECT_EQ(host.screen.flow.output_folder, dir / "books");
    EXPECT_TRUE(host.h.ctx().ui.recent.empty()) << "recent once a job has worked on it";
}

TEST(ConvertFlow, WordToPdfThroughLibreOffice) {
    TempDir dir;
    Host host;
    const Kit kit = kit_in(dir);
    if (!kit.soffice()) GTEST_SKIP() << "LibreOffice is not installed";
    fs::create_directories(dir / "word");
    const kavrin_desktop::kit::OcrChoice none{{}, "fast", 150};
    // The Word file is produced from a two-page PDF, which gives LibreOffice a real document to
    // read.
    auto docx = kit.convert(make_pdf(dir, "letter.pdf", 2), dir / "word", Format::Docx, none,
                            kavrin_core::job::JobContext::silent());
    ASSERT_TRUE(docx) << docx.error().display();

    host.screen.open_files({*docx}, host.h.ctx());
    host.until_looked_up();
    host.screen.flow.target = Format::Pdf;
    // One frame lets the flow work out the hand-off again for the newly set target.
    host.frame();
    EXPECT_FALSE(host.screen.flow.hands_off);
    host.screen.start_job(host.h.ctx());
    // Allows 6000 rounds of 20 ms, about two minutes, since an external program does the work.
    for (int i = 0; i < 6000 && !host.screen.job->done; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        host.frame();
    }
    ASSERT_TRUE(host.screen.job->done);
    ASSERT_TRUE(host.screen.job->result->has_value()) << host.h.ctx().error_text(host.screen.job->result->error());
    const task::Paths& out = host.screen.job->result->value();
    // The result goes beside letter.docx and takes its name with the new extension.
    ASSERT_EQ(out, task::Paths{dir / "word/letter.pdf"});
    const auto seen = kavrin_test::inspect(out.front());
    EXPECT_TRUE(seen.valid) << seen.check_output;
    std::string all;
    for (const auto& t : seen.texts) all += t + "\n";
    // Finding the text of both pages shows that neither was lost on the way from PDF to Word and
    // back.
    EXPECT_NE(all.find("P1"), std::string::npos) << all;
    EXPECT_NE(all.find("P2"), std::string::npos) << all;
}

}  // namespace
