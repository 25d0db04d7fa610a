/*
 * Exercises AccountCenter against a fake account server: browser sign-in, denial, sign-out,
 * restore and sync, then the should_sync rule on fixed times. Tests start work through the center
 * or put a session or job straight into its fields, then call poll until an event or a state shows
 * up. Overlaps between jobs are staged with a delayed server answer or with promises that hold a
 * job back until the test lets it go.
 */
#include "app/account/center.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "core/secrets/memory_store.h"
#include "core/single_instance/socket.h"
#include "tests/fakes/account_server.h"
#include "tests/support/png.h"

namespace {

using namespace kavrin_desktop::account;
using namespace std::chrono_literals;
using kavrin_test::AccountServer;
namespace ka = kavrin_core::account;

// Members are destroyed in reverse order, so `center` goes first, while the runner, store and
// server it was used with still exist. The destructor's body runs before any of that and can still
// poll.
struct Fixture {
    AccountServer fake;
    std::shared_ptr<kavrin_core::secrets::MemoryStore> store = std::make_shared<kavrin_core::secrets::MemoryStore>();
    // The callback does nothing, as the tests find finished work by polling.
    kavrin_desktop::jobs::JobRunner runner{[] {}};
    kavrin_desktop::i18n::I18n i18n{"en"};
    AccountSettings settings;
    AccountCenter center{store};

    Fixture() {
        settings.api_base_url = fake.url("/");
        settings.login_page = fake.url("/{locale}/desktop-login");
        settings.manage_page = fake.url("/{locale}/profile/current-plans");
        // Longer than the 10 s the polling helpers wait by default, so a stuck sign-in fails the
        // test's own wait first.
        settings.login_timeout_secs = 30;
        settings.timeout_secs = 10;
    }

    // Jobs still running would outlive the test's process teardown.
    ~Fixture() {
        // The result is ignored: after 10 s teardown goes on even if a job is still there.
        poll_until([this] { return !center.sync_job && !center.avatar_job && !center.login && !center.restore_job; });
    }

    // Polls until an event arrives or `limit` passes.
    std::optional<AccountEvent> poll_event(std::chrono::milliseconds limit = 10s) {
        // Gives back the first event and leaves later ones for the next call. With a short limit
        // it serves the opposite check, that no event comes.
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (auto e = center.poll(runner, settings)) return e;
            std::this_thread::sleep_for(10ms);
        }
        return std::nullopt;
    }
    template <class Pred>
    bool poll_until(Pred pred, std::chrono::milliseconds limit = 10s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        // Events that arrive while waiting are dropped, so a test that needs one must call
        // poll_event first. The predicate is tested after each poll and sees the state that poll
        // left.
        while (std::chrono::steady_clock::now() < end) {
            (void)center.poll(runner, settings);
            if (pred()) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    // Asks the store itself, not the center, so tests can tell a session held in memory from one
    // written down.
    bool stored() const { return store->get("account").value().has_value(); }
};

// The URL must contain "?port="; the 6 is the length of that text. stoi stops at the first
// character that is not a digit, so further parameters do no harm.
uint16_t port_of(const std::string& url) {
    const size_t at = url.find("?port=") + 6;
    return static_cast<uint16_t>(std::stoi(url.substr(at)));
}

// Follows one sign-in from end to end: nothing may be stored while the login is open, and the code
// must be exchanged exactly once before the session appears.
TEST(AccountCenter, SignInThroughTheBrowserStoresTheSessionAfterTheExchange) {
    Fixture f;
    const auto url = f.center.sign_in(f.runner, f.settings, f.i18n);
    ASSERT_TRUE(url) << url.error().display();
    EXPECT_TRUE(url->starts_with(f.fake.url("/en/desktop-login?port=")));
    EXPECT_TRUE(f.center.login);
    EXPECT_FALSE(f.stored());

    const auto page = kavrin_test::browse(*url);
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("<h1>Signed in</h1><p>You can close this tab and return to Kavrin.</p>"), std::string::npos);
    const auto event = f.poll_event();
    ASSERT_TRUE(event);
    EXPECT_TRUE(std::holds_alternative<AccountEvent::SignedIn>(event->kind));
    ASSERT_TRUE(f.center.session);
    EXPECT_EQ(f.center.session->display_name(), "Ada Lovelace");
    EXPECT_EQ(f.center.session->user_id, 7);
    EXPECT_EQ(f.fake.accepted_exchanges(), 1);
    const auto calls = f.fake.calls(ka::EXCHANGE_DESKTOP_CODE);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].body.starts_with(R"({"code":")"));
    // The port sent with the code has to be the one in the sign-in URL, not just any port.
    EXPECT_NE(calls[0].body.find(R"(,"redirectPort":)" + std::to_string(port_of(*url)) + "}"), std::string::npos);
    // No session exists yet, so the exchange must go out without a token.
    EXPECT_EQ(calls[0].header("Authorization"), "");
    // Reading the session back from the store proves that all compared fields survive saving.
    EXPECT_EQ(ka::Session::load(*f.store).value(), f.center.session);

    // The same poll that brought the session starts the first sync; its avatar follows.
    f.fake.set_avatar(kavrin_test::rgb_png(2, 2, [](uint32_t, uint32_t) { return kavrin_test::Rgb{1, 2, 3}; }));
    ASSERT_TRUE(f.poll_until([&] { return f.center.pending_avatar.has_value(); }));
    ASSERT_TRUE(f.center.profile);
    EXPECT_EQ(f.center.profile->usage.usage.at("referat").remaining, 6);
    EXPECT_EQ(f.center.pending_avatar->width, 2u);
}

// A denial has to show on both sides: the browser gets the failure page and the app a Denied
// event, with no session in memory or in the store.
TEST(AccountCenter, DenialGivesTheFailurePageAndNoSession) {
    Fixture f;
    f.fake.set_deny(true);
    const auto url = f.center.sign_in(f.runner, f.settings, f.i18n).value();
    const auto page = kavrin_test::browse(url);
    EXPECT_NE(page.body.find("<h1>Sign-in was not completed</h1>"), std::string::npos);
    const auto event = f.poll_event();
    ASSERT_TRUE(event);
    EXPECT_TRUE(std::holds_alternative<AccountEvent::Denied>(event->kind));
    EXPECT_FALSE(f.center.session);
    EXPECT_FALSE(f.stored());
}

TEST(AccountCenter, SecondSignInFreesTheFirstPort) {
    Fixture f;
    const auto first = f.center.sign_in(f.runner, f.settings, f.i18n).value();
    const auto second = f.center.sign_in(f.runner, f.settings, f.i18n).value();
    EXPECT_NE(port_of(first), port_of(second));
    // Gives the first attempt time to let go of its port; a connection that still succeeded below
    // would mean something is listening there.
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(kavrin_core::single_instance::connect_loopback(port_of(first), 500ms));
    EXPECT_EQ(f.center.login->url, second);
    // The first attempt is never reported; the second still works.
    EXPECT_FALSE(f.poll_event(200ms));
    EXPECT_EQ(kavrin_test::browse(second).status, 200);
    const auto event = f.poll_event();
    ASSERT_TRUE(event);
    EXPECT_TRUE(std::holds_alternative<AccountEvent::SignedIn>(event->kind));
}

// Signs out while the server is still working on the exchange. The session that comes back
// afterwards must be dropped, without an event.
TEST(AccountCenter, SignOutDuringTheExchangeLeavesNoStoredSession) {
    Fixture f;
    f.fake.set_exchange_delay(400ms);
    const auto url = f.center.sign_in(f.runner, f.settings, f.i18n).value();
    // browse returns only once it has a page, so it gets its own thread, leaving this one free to
    // sign out in the meantime.
    auto browser = std::async(std::launch::async, [url] { return kavrin_test::browse(url); });
    const auto end = std::chrono::steady_clock::now() + 10s;
    // Waits until the server has seen the exchange, so that sign_out falls inside the 400 ms delay
    // and not before the request. The deadline keeps a missing request from hanging the test.
    while (f.fake.calls(ka::EXCHANGE_DESKTOP_CODE).empty() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(f.center.sign_out());
    const auto page = browser.get();
    EXPECT_NE(page.body.find("<h1>Sign-in was not completed</h1>"), std::string::npos);
    // The server did accept the code, so it is the sign-out that keeps the session away, not a
    // failed exchange.
    EXPECT_EQ(f.fake.accepted_exchanges(), 1);
    EXPECT_FALSE(f.stored());
    EXPECT_FALSE(f.center.session);
    EXPECT_FALSE(f.poll_event(200ms));
}

TEST(AccountCenter, RestoreThenSyncAndSessionEnd) {
    Fixture f;
    ka::Session s;
    s.token = AccountServer::token(1);
    s.refresh_token = "r-0";
    s.email = "ada@example.com";
    // Saved straight to the store, so that load finds it as it would a session from an earlier
    // run.
    ASSERT_TRUE(s.save(*f.store));
    f.center.load(f.runner);
    // The expiry is past: the first sync refreshes, and the service refuses it.
    f.fake.push(ka::REFRESH, {401, R"({"code":"unauthenticated"})", {}});
    const auto event = f.poll_event();
    ASSERT_TRUE(event);
    EXPECT_TRUE(std::holds_alternative<AccountEvent::SessionEnded>(event->kind));
    EXPECT_FALSE(f.center.session);
    EXPECT_FALSE(f.stored());
}

TEST(AccountCenter, FailedSyncIsHeldAndManageUrl) {
    Fixture f;
    ka::Session s;
    s.token = AccountServer::token(4102444800);
    s.expires_at = 4102444800;
    // Set in memory only, so the check on the store below would notice if the sync wrote the
    // session.
    f.center.session = s;
    f.fake.push(ka::GET_DETAILS, {500, R"({"code":"internal","message":"down"})", {}});
    ASSERT_TRUE(f.poll_until([&] { return f.center.error.has_value(); }));
    EXPECT_EQ(f.center.error->text(), "down");
    // Unlike a refused refresh, a server error leaves the user signed in and only fills `error`.
    EXPECT_TRUE(f.center.session);
    EXPECT_FALSE(f.stored());  // nothing refreshed, nothing written
    // The locale given takes the place of {locale} in the manage_page setting.
    EXPECT_EQ(AccountCenter::manage_url(f.settings, "kaa"), f.fake.url("/kaa/profile/current-plans"));
}

// A login whose outcome is handed in by the test.
LoginAttempt held_login(const kavrin_desktop::jobs::JobRunner& runner, std::shared_future<ka::Session> session) {
    // The job blocks in get() until the test fulfils the promise. A shared_future is used because
    // its get() is const and so can be called on a captured copy in a lambda that is not mutable.
    auto job = runner.spawn<LoginOutcome>([session](const kavrin_desktop::jobs::JobContext&) {
        return kavrin_core::Result<LoginOutcome>(LoginOutcome{LoginOutcome::SignedIn{session.get()}});
    });
    return LoginAttempt{"http://127.0.0.1/", std::move(job)};
}

TEST(AccountCenter, SignInDuringARestoreOrASyncKeepsTheNewSession) {
    Fixture f;
    ka::Session old_session;
    old_session.token = "old";
    old_session.email = "old@example.com";
    ka::Session fresh;
    fresh.token = AccountServer::token(4102444800);
    fresh.expires_at = 4102444800;
    fresh.email = "new@example.com";

    // A restore still reading the store when the sign-in ends.
    std::promise<void> restore_gate;
    std::shared_future<void> restore_open = restore_gate.get_future().share();
    f.center.restore_job = f.runner.spawn<std::optional<ka::Session>>(
        [restore_open, old_session](const kavrin_desktop::jobs::JobContext&) {
            restore_open.wait();
            return kavrin_core::Result<std::optional<ka::Session>>(old_session);
        });
    std::promise<ka::Session> login_gate;
    f.center.login = held_login(f.runner, login_gate.get_future().share());
    login_gate.set_value(fresh);
    const auto event = f.poll_event();
    ASSERT_TRUE(event);
    EXPECT_TRUE(std::holds_alternative<AccountEvent::SignedIn>(event->kind));
    restore_gate.set_value();
    // Lets the restore job finish first, so that the poll after it has a late result to deal with.
    std::this_thread::sleep_for(50ms);
    (void)f.center.poll(f.runner, f.settings);
    ASSERT_TRUE(f.center.session);
    EXPECT_EQ(f.center.session->email, "new@example.com");

    // A sync of the earlier session that ends after the sign-in is not applied.
    ASSERT_TRUE(f.poll_until([&] { return !f.center.sync_job; }));
    std::promise<void> sync_gate;
    std::shared_future<void> sync_open = sync_gate.get_future().share();
    f.center.sync_job = f.runner.spawn<std::pair<ka::Session, ka::Profile>>(
        [sync_open, old_session](const kavrin_desktop::jobs::JobContext&) {
            sync_open.wait();
            return kavrin_core::Result<std::pair<ka::Session, ka::Profile>>(std::pair{old_session, ka::Profile{}});
        });
    // Copied before the sign-in, because sync_job may no longer hold this job afterwards.
    auto stale = f.center.sync_job->cancel_token;
    std::promise<ka::Session> second_gate;
    f.center.login = held_login(f.runner, second_gate.get_future().share());
    second_gate.set_value(fresh);
    ASSERT_TRUE(f.poll_event());
    EXPECT_TRUE(stale.is_cancelled());
    // The job ignores its cancellation and still returns the old session, so the check below
    // covers the dropping of the result, not just the cancel request.
    sync_gate.set_value();
    std::this_thread::sleep_for(50ms);
    (void)f.center.poll(f.runner, f.settings);
    EXPECT_EQ(f.center.session->email, "new@example.com");
}

TEST(ShouldSync, Rule) {
    // The offset keeps t0 away from the clock's zero point; times before zero, as in the second
    // check, are still valid because the durations are signed.
    const auto t0 = std::chrono::steady_clock::time_point{} + 10000s;
    const uint64_t now = 1000;
    // With no earlier sync the answer is yes, however far off the expiry is.
    EXPECT_TRUE(should_sync(now + 99999, std::nullopt, now, t0));
    // 3601 s left is just outside the window, so even a very old sync does not count.
    EXPECT_FALSE(should_sync(now + 3601, t0 - 100000s, now, t0));
    // Both limits are inclusive: exactly 3600 s left and exactly 300 s since the last sync is
    // enough, while 299 s is not.
    EXPECT_TRUE(should_sync(now + 3600, t0 - 300s, now, t0));
    EXPECT_FALSE(should_sync(now + 3600, t0 - 299s, now, t0));
    // An unknown expiry is treated like one that is near or, as in the next check, already past.
    EXPECT_TRUE(should_sync(std::nullopt, t0 - 300s, now, t0));
    EXPECT_TRUE(should_sync(0, t0 - 300s, now, t0));
    // Wrapped around, now + 3600 would be 3598, far below the expiry, and the answer would turn to
    // false.
    EXPECT_TRUE(should_sync(UINT64_MAX, t0 - 300s, UINT64_MAX - 1, t0));  // the window saturates
}

}  // namespace
