/*
 * Exercises the update centre at three levels: the interval rule as plain arithmetic, the handling
 * of hand-built reports, and whole checks run as jobs against a local fake host. A report passes
 * through accept, which sets the prompt, marks the models that have updates and returns an event.
 * Dismissing moves the prompted versions into the ledger, where later automatic checks consult
 * them. In the job tests start_check stamps the ledger and poll delivers the outcome, so every
 * check must be polled to its end before the next one starts.
 */
#include <gtest/gtest.h>

#include <tuple>

#include <thread>

#include "app/updates/center.h"
#include "core/provenance/digest.h"
#include "tests/fakes/model_host.h"
#include "tests/support/temp_dir.h"

namespace kavrin_desktop::updates {
namespace {

using namespace std::chrono_literals;
using kavrin_core::provenance::UpdateStatus;
using kavrin_test::FakeModelHost;
using kavrin_test::TempDir;
using Head = FakeModelHost::HeadAnswer;

// The boundary is inclusive: 23 hours is 82800 s, short of 86400, and exactly 24 hours is due. A
// last check in the future counts as due, because an unsigned now - last would wrap. The final row
// guards the multiplication: UINT64_MAX / 3600 + 1 hours times 3600 wraps to 3584 seconds, which
// would look long past with last = 0, yet the answer must be false.
TEST(CheckDue, Interval) {
    constexpr uint64_t now = 1'800'000'000;
    struct Case {
        std::optional<uint64_t> last;
        uint64_t hours;
        bool due;
    } cases[] = {
        {std::nullopt, 24, true},       {now - 23 * 3600, 24, false}, {now - 24 * 3600, 24, true},
        {now + 60, 24, true},           {now, 0, true},               {now - 1, UINT64_MAX, false},
        {0, UINT64_MAX / 3600 + 1, false},
    };
    for (const Case& c : cases) EXPECT_EQ(check_due(c.last, now, c.hours), c.due) << c.hours;
}

// The digest is the only remote fact filled in, and it is what dismissing later records under the
// key "best:" plus the code.
UpdateCheck model(std::string code, UpdateStatus status, std::string sha) {
    return UpdateCheck{std::move(code), "best", "Name", 10, {std::nullopt, std::move(sha), std::nullopt}, status};
}

// Only the type of `kind` matters, its value is ignored. An empty optional gives false, so a
// silent check never matches an event.
bool is(const std::optional<UpdateEvent>& e, auto kind) {
    return e && std::holds_alternative<decltype(kind)>(e->kind);
}

TEST(UpdateCenter, AcceptKeepsPromptsAndMarksModels) {
    UpdateCenter center{UpdateLedger{}};
    const std::string a(64, 'a');
    // Two models go in but only the one with UpdateAvailable reaches the prompt; the Unknown one
    // is neither offered nor marked.
    UpdateReport found{std::nullopt, {model("eng", UpdateStatus::UpdateAvailable, a), model("rus", UpdateStatus::Unknown, "")}, true};
    EXPECT_TRUE(is(center.accept(found, false), UpdateEvent::PromptReady{}));
    ASSERT_TRUE(center.prompt);
    EXPECT_EQ(center.prompt->models.size(), 1u);

    // Nothing new keeps the unanswered prompt.
    EXPECT_TRUE(is(center.accept(UpdateReport{std::nullopt, {}, true}, true), UpdateEvent::UpToDate{}));
    // The reports differ only in the last flag, reached: with nothing found, it alone separates up
    // to date from unreachable.
    EXPECT_TRUE(is(center.accept(UpdateReport{std::nullopt, {}, false}, true), UpdateEvent::Unreachable{}));
    EXPECT_TRUE(center.prompt);

    // Dismissed versions stay quiet for automatic checks, yet the models stay marked.
    center.dismiss_prompt();
    EXPECT_FALSE(center.prompt);
    EXPECT_EQ(center.ledger.dismissed_models.at("best:eng"), a);
    // The second argument says whether the user asked. The same report is silent here and prompts
    // again below when it is true, since a manual check overrides dismissal.
    EXPECT_TRUE(is(center.accept(found, false), UpdateEvent::UpToDate{}));
    EXPECT_FALSE(center.prompt);
    ASSERT_NE(center.available("eng", "best"), nullptr);
    EXPECT_EQ(center.available("rus", "best"), nullptr);
    EXPECT_TRUE(is(center.accept(found, true), UpdateEvent::PromptReady{}));

    downloads::ModelDownloads queue;
    EXPECT_EQ(center.pending_updates(queue).size(), 1u);
    // A model already queued drops out of the pending list, so it cannot be requested twice.
    queue.request(downloads::ModelRequest{"eng", "English", "best", downloads::RequestKind::Update});
    EXPECT_TRUE(center.pending_updates(queue).empty());
    // A key that matches no model must leave the other marks alone.
    center.mark_current("best:none");
    EXPECT_NE(center.available("eng", "best"), nullptr);
    center.mark_current("best:eng");
    EXPECT_EQ(center.available("eng", "best"), nullptr);
    // A fresh queue shows that the list is empty because the mark is gone, not because of the
    // request queued above.
    EXPECT_TRUE(center.pending_updates(downloads::ModelDownloads{}).empty());
}

// A data folder with one installed model, and settings aimed at the fake host.
struct Peers {
    // dir and host must stay declared before kit: members are built in declaration order, and
    // kit's initialiser calls paths() and settings(), which read both.
    TempDir dir;
    FakeModelHost host;
    kit::Kit kit;
    std::string sha;

    Peers() : kit{paths(), settings(), {}} {
        const std::string bytes = FakeModelHost::debian_model("osd");
        dir.write("data/tessdata/best/eng.traineddata", bytes);
        // The digest is taken from the installed file itself, so remote(sha) means "unchanged" and
        // any other digest means "update available".
        sha = kavrin_core::provenance::sha256_file(dir / "data/tessdata/best/eng.traineddata").value();
    }
    kavrin_core::paths::AppPaths paths() const {
        return kavrin_core::paths::AppPaths::rooted(dir / "data", dir / "config", dir / "cache");
    }
    kavrin_core::config::Settings settings() const {
        auto s = kavrin_core::config::Settings::defaults();
        s.models.sources = {{"best", "best", host.url("/best/{code}.traineddata")}};
        s.updates.manifest_url = host.url("/desktop/latest.json");
        s.updates.download_page = "https://example.invalid/download";
        return s;
    }
    // The digest is sent in quotes, as an entity tag is. A status such as 503 makes the model
    // source count as not reached.
    void remote(const std::string& digest, int status = 200) {
        host.put_head("/best/eng.traineddata", Head{status, {{"x-linked-etag", "\"" + digest + "\""}}});
    }
};

// Polls before looking at running_check, because a poll can both deliver the event and end the
// check. An empty result means the check ended silently or the limit ran out.
std::optional<UpdateEvent> wait_event(UpdateCenter& center, std::chrono::milliseconds limit = 15s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        auto event = center.poll();
        if (event || !center.running_check) return event;
        std::this_thread::sleep_for(5ms);
    }
    return std::nullopt;
}

TEST(UpdateCenter, CheckJobs) {
    Peers p;
    jobs::JobRunner runner([] {});
    UpdateCenter center{UpdateLedger{}};

    // A release and a changed model; the second request while the first runs changes nothing.
    p.remote(std::string(64, 'f'));
    // The 300ms delay keeps the first check running while the second is requested.
    p.host.set_manifest({R"({"version":"0.2.0"})", 200, 300ms});
    center.start_check(p.kit, runner, CheckOrigin::Automatic, 100);
    center.start_check(p.kit, runner, CheckOrigin::Manual, 200);
    // The time is stamped at the start, and the ignored request leaves both 100 and the automatic
    // origin in place.
    EXPECT_EQ(center.ledger.last_check, 100u);
    EXPECT_EQ(center.running_check->second, CheckOrigin::Automatic);
    EXPECT_TRUE(is(wait_event(center), UpdateEvent::PromptReady{}));
    EXPECT_FALSE(center.running_check);
    ASSERT_TRUE(center.prompt);
    EXPECT_EQ(center.prompt->app->version, "0.2.0");
    // The manifest names no address, so the download page from the settings is used.
    EXPECT_EQ(center.prompt->app->url, "https://example.invalid/download");
    ASSERT_EQ(center.prompt->models.size(), 1u);
    EXPECT_EQ(center.prompt->models[0].key(), "best:eng");
    center.dismiss_prompt();

    // Only dismissed versions: an automatic check is silent.
    center.start_check(p.kit, runner, CheckOrigin::Automatic, 300);
    EXPECT_EQ(wait_event(center), std::nullopt);
    EXPECT_FALSE(center.prompt);
    EXPECT_NE(center.available("eng", "best"), nullptr);

    // Manifest gone but the model source answered, nothing new: up to date.
    p.remote(p.sha);
    p.host.set_manifest({"", 404, {}});
    center.start_check(p.kit, runner, CheckOrigin::Manual, 400);
    EXPECT_TRUE(is(wait_event(center), UpdateEvent::UpToDate{}));
    EXPECT_TRUE(center.last_report.reached);

    // Nothing answers: unreachable when asked for, silent otherwise, the start still stamped.
    p.remote(p.sha, 503);
    const std::string manifest_url = p.kit.settings.updates.manifest_url;
    // Port 1 on the loopback normally has no listener, so the connection fails at once; the model
    // source already answers 503.
    p.kit.settings.updates.manifest_url = "http://127.0.0.1:1/desktop/latest.json";
    center.start_check(p.kit, runner, CheckOrigin::Manual, 500);
    EXPECT_TRUE(is(wait_event(center), UpdateEvent::Unreachable{}));
    center.start_check(p.kit, runner, CheckOrigin::Automatic, 600);
    EXPECT_EQ(wait_event(center), std::nullopt);
    EXPECT_EQ(center.ledger.last_check, 600u);
    EXPECT_FALSE(center.last_report.reached);
    p.kit.settings.updates.manifest_url = manifest_url;

    // The manifest's server answers, but not with a manifest, and nothing else was reached: a
    // manual check says what came (an error page, however large, by its status; an answer past
    // the cap as too large), not that the internet is gone; an automatic one stays silent.
    for (const auto& [name, manifest, want] :
         std::initializer_list<std::tuple<const char*, kavrin_test::FakeModelHost::Manifest, jobs::JobError>>{
             {"a 502 page of 1 MB", {std::string(1100000, 'x'), 502, {}}, jobs::JobError::Service{502, ""}},
             {"15 MB of answer", {std::string(15u << 20, ' '), 200, {}},
              jobs::JobError::TooLarge{p.host.url("/desktop/latest.json") + ": answer longer than 1048576 bytes"}}}) {
        SCOPED_TRACE(name);
        // The error page of 1100000 bytes is itself over the cap of 1048576, so the status has to
        // decide before the size does, or the first case would come out as TooLarge.
        p.host.set_manifest(manifest);
        center.start_check(p.kit, runner, CheckOrigin::Manual, 650);
        const auto event = wait_event(center);
        ASSERT_TRUE(event);
        const auto* failed = std::get_if<UpdateEvent::Failed>(&event->kind);
        ASSERT_TRUE(failed) << "not taken for being offline";
        // Only the kind of error is compared; the texts in the table are not checked.
        EXPECT_EQ(failed->error.kind().index(), want.kind().index()) << failed->error.text();
        center.start_check(p.kit, runner, CheckOrigin::Automatic, 660);
        EXPECT_EQ(wait_event(center), std::nullopt);
    }

    // A manifest that is not one offers nothing.
    p.host.set_manifest({"\xEF\xBB\xBF{\"version\":\"9.0.0\"}", 200, {}});
    // The byte order mark before the brace keeps the body from being read as a manifest. Unlike
    // the two cases above, this ends as unreachable and not as a failure.
    center.start_check(p.kit, runner, CheckOrigin::Manual, 700);
    EXPECT_TRUE(is(wait_event(center), UpdateEvent::Unreachable{}));
    EXPECT_FALSE(center.last_report.app);
}

}  // namespace
}  // namespace kavrin_desktop::updates
