/*
 * Drives the update dialog and the update actions of the app context without a real window. The
 * dialog tests put a prompt straight into the shared update state, run frames until it is drawn,
 * press items by label and then look at the prompt, the ledger, the downloads and the toasts. The
 * action tests let real checks and a download run against a fake host; their results are taken in
 * only while frames are being run, so the waiting loops call frame() each round.
 */
#include <gtest/gtest.h>

#include <thread>

#include "app/icons.h"
#include "app/system.h"
#include "app/widgets/widgets.h"
#include "core/file_io.h"
#include "tests/app/shell/headless.h"
#include "tests/fakes/model_host.h"

namespace kavrin_desktop::updates {
namespace {

using kavrin_core::provenance::UpdateStatus;
using kavrin_test::Headless;

constexpr const char* kModal = "##updates";

// The model's digest is 64 times 'a', the value the ledger must hold after a dismissal. reached is
// set so that the same report can also be given to accept.
UpdateReport prompt(bool app, bool models, std::optional<uint64_t> remote_size = 2'000'000) {
    UpdateReport r;
    if (app) r.app = kavrin_core::release::AppRelease{"0.2.0", "https://example.invalid/k.tgz", 42'000'000};
    if (models)
        r.models = {UpdateCheck{"eng", "best", "English", 1'000'000, {remote_size, std::string(64, 'a'), {}},
                                UpdateStatus::UpdateAvailable}};
    r.reached = true;
    return r;
}

// The icon is part of the label, so a lookup by the plain word would not find the button.
std::string download_label() { return widgets::glyph_label(icons::kDownloadSimple, "Download"); }

struct Dialog : Headless {
    std::vector<std::string> opened;
    explicit Dialog(bool onboarded = true) : Headless(onboarded) {
        // Records addresses in place of opening them. The lambda holds `this`, so a Dialog must
        // stay where it was built.
        ctx().opener = [this](std::string_view a) -> kavrin_core::Result<void> {
            opened.emplace_back(a);
            return {};
        };
    }
    // Two frames give the modal time to open and be laid out before a test looks for its items.
    void show(UpdateReport r) {
        ctx().updates.prompt = std::move(r);
        frame();
        frame();
    }
    // A failed ASSERT here leaves only press(), not the calling test, which goes on with its own
    // checks.
    void press(const std::string& label) {
        auto at = find_item(kModal, label.c_str());
        ASSERT_TRUE(at) << label;
        click(*at);
    }
};

TEST(UpdatesDialog, ShowsWhatThePromptHolds) {
    Dialog d;
    d.show(prompt(true, false));
    EXPECT_TRUE(d.visible(kModal));
    EXPECT_TRUE(d.find_item(kModal, download_label().c_str()));
    EXPECT_FALSE(d.find_item(kModal, "Update all##primary"));

    // The dialog is still open from the first prompt: its buttons must follow the new one without
    // being reopened.
    d.show(prompt(false, true));
    EXPECT_TRUE(d.find_item(kModal, "Update all##primary"));
    EXPECT_FALSE(d.find_item(kModal, download_label().c_str()));
}

TEST(UpdatesDialog, DownloadKeepsItOpen) {
    Dialog d;
    d.show(prompt(true, true));
    auto at = d.find_item(kModal, download_label().c_str());
    ASSERT_TRUE(at);
    d.click(*at);
    for (int i = 0; i < 30; ++i) d.frame();  // past the double-click time
    d.click(*at);
    EXPECT_EQ(d.opened, (std::vector<std::string>{"https://example.invalid/k.tgz", "https://example.invalid/k.tgz"}));
    // Downloading is not an answer: the prompt stays until the user closes, postpones or dismisses
    // it.
    EXPECT_TRUE(d.ctx().updates.prompt);
    EXPECT_TRUE(d.visible(kModal));

    // Only web addresses reach the desktop.
    Dialog guarded;
    UpdateReport odd = prompt(true, false);
    odd.app->url = "file:///etc/passwd";
    guarded.show(odd);
    // The real opener replaces the recording one before the press, so the refusal of the file
    // address is tested in the code that would open it. It has to surface as a toast.
    guarded.ctx().opener = system::open_url;
    guarded.press(download_label());
    EXPECT_FALSE(guarded.ctx().toasts.items.empty());
}

TEST(UpdatesDialog, AnswersThatClose) {
    // Escape and a click beside the dialog put it off without recording anything.
    for (int how = 0; how < 2; ++how) {
        // Each round needs its own dialog, since either answer clears the prompt.
        Dialog d;
        d.show(prompt(true, true));
        if (how == 0) d.press_escape();
        else d.click(ImVec2(5, 5));
        d.frame();
        EXPECT_FALSE(d.ctx().updates.prompt) << how;
        EXPECT_FALSE(d.visible(kModal));
        // An untouched ledger, in memory and on disk, means the same versions may prompt again at
        // the next check.
        EXPECT_EQ(d.ctx().updates.ledger, UpdateLedger{});
        EXPECT_FALSE(std::filesystem::exists(d.ctx().paths.update_ledger()));
    }

    Dialog later;
    later.show(prompt(true, true));
    later.press("Later");
    EXPECT_FALSE(later.ctx().updates.prompt);

    // Update all queues one update per model and opens the models screen.
    kavrin_test::FakeModelHost host;
    Dialog all;
    // The update starts as soon as it is queued, so the source must point at the fake host before
    // the press.
    all.ctx().settings.models.sources = {{"fake", "best", host.url("/best/{code}.traineddata")}};
    all.show(prompt(true, true));
    all.press("Update all##primary");
    EXPECT_FALSE(all.ctx().updates.prompt);
    EXPECT_TRUE(all.ctx().downloads.is_pending("best:eng"));
    ASSERT_EQ(all.ctx().downloads.running().size(), 1u);
    EXPECT_EQ(all.ctx().downloads.running().begin()->second.request.kind, downloads::RequestKind::Update);
    // The change of screen is looked for after one more frame.
    all.frame();
    EXPECT_EQ(all.app->route(), route::Route::Models);

    // Dismissing writes the ledger, and the same versions then raise no prompt.
    Dialog skip;
    skip.show(prompt(true, true));
    skip.press("Skip these updates");
    EXPECT_FALSE(skip.ctx().updates.prompt);
    // Read back from disk, which proves that the dismissal was saved and will outlast the program.
    const auto saved = UpdateLedger::load(skip.ctx().paths.update_ledger());
    EXPECT_EQ(saved.dismissed_app, "0.2.0");
    EXPECT_EQ(saved.dismissed_models.at("best:eng"), std::string(64, 'a'));
    EXPECT_TRUE(std::holds_alternative<UpdateEvent::UpToDate>(skip.ctx().updates.accept(prompt(true, true), false).kind));
}

TEST(UpdatesDialog, WaitsForTheWelcome) {
    // With onboarding unfinished the welcome comes first, and the update dialog must not be drawn
    // even though a prompt is waiting.
    Dialog d(false);
    d.show(prompt(true, true));
    EXPECT_TRUE(d.visible("##welcome"));
    EXPECT_FALSE(d.drawn(kModal));
}

TEST(UpdateActions, FinishedUpdateMarksTheModelCurrent) {
    kavrin_test::FakeModelHost host;
    host.put("/best/eng.traineddata", {kavrin_test::FakeModelHost::debian_model("eng"), "\"v2\""});
    Dialog d;
    d.ctx().settings.models.sources = {{"fake", "best", host.url("/best/{code}.traineddata")}};
    d.ctx().updates.accept(prompt(false, true), true);
    // Dropping the prompt does not drop the marks: the model stays available until its update has
    // finished.
    d.ctx().updates.prompt.reset();
    ASSERT_NE(d.ctx().updates.available("eng", "best"), nullptr);
    d.ctx().update_models(d.ctx().updates.last_report.models);
    // The loop gives up after 2000 rounds of 5 ms, about 10 seconds. Leaving the queue does not
    // prove success; the cleared mark and the toast below do.
    for (int i = 0; i < 2000 && d.ctx().downloads.is_pending("best:eng"); ++i) {
        d.frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    d.frame();
    EXPECT_EQ(d.ctx().updates.available("eng", "best"), nullptr);
    ASSERT_EQ(d.ctx().toasts.items.size(), 1u);
    EXPECT_EQ(d.ctx().toasts.items[0].text, "The language model was updated.");
}

TEST(UpdateActions, DueRuleAndNotices) {
    kavrin_test::FakeModelHost host;
    // The test relies on 0.1.9 not being newer than the running program, so the check finds
    // nothing to offer.
    host.set_manifest({R"({"version":"0.1.9"})", 200, {}});
    Dialog d;
    d.ctx().settings.updates.manifest_url = host.url("/desktop/latest.json");
    d.ctx().settings.updates.check_interval_hours = 24;
    // Taken before the checks, which read the clock themselves. Time can only move on from here,
    // so the 24-hour case stays due and the saved stamp is compared with GE.
    const uint64_t now = kavrin_core::provenance::unix_now();

    d.ctx().updates.ledger.last_check = now - 23 * 3600;
    d.ctx().check_updates_if_due();
    EXPECT_FALSE(d.ctx().updates.running_check);
    // A check that is not due must not write the ledger either.
    EXPECT_FALSE(std::filesystem::exists(d.ctx().paths.update_ledger()));

    d.ctx().updates.ledger.last_check = now - 24 * 3600;
    d.ctx().check_updates_if_due();
    ASSERT_TRUE(d.ctx().updates.running_check);
    // The stamp is on disk while the check is still running. A missing file would give 0 and fail.
    EXPECT_GE(UpdateLedger::load(d.ctx().paths.update_ledger()).last_check.value_or(0), now);
    // Automatic and nothing new: no notice.
    for (int i = 0; i < 2000 && d.ctx().updates.running_check; ++i) {
        d.frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(d.ctx().updates.running_check);
    EXPECT_TRUE(d.ctx().toasts.items.empty());

    // Asked for by the user: "up to date".
    d.ctx().check_updates(true);
    for (int i = 0; i < 2000 && d.ctx().updates.running_check; ++i) {
        d.frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Exactly one toast also shows that the automatic check before it added none.
    ASSERT_EQ(d.ctx().toasts.items.size(), 1u);
    EXPECT_EQ(d.ctx().toasts.items[0].text, "Everything is up to date.");

    // A stamp one hour ahead counts as due; otherwise checks would stop until the clock caught up.
    d.ctx().updates.ledger.last_check = now + 3600;  // the clock was set back
    d.ctx().check_updates_if_due();
    EXPECT_TRUE(d.ctx().updates.running_check);
}

}  // namespace
}  // namespace kavrin_desktop::updates
