/*
 * Does the account's network and storage work away from the UI thread. A sign-in waits for the
 * browser, exchanges the code, saves the session and only then tells the browser how it went; a
 * sync fetches the profile and saves the session if that changed it. Both save through
 * save_unless_cancelled, and errors travel back as the job's result.
 */
#include "app/account/jobs.h"

#include <chrono>

#include "core/http.h"
#include "core/provenance/provenance.h"

namespace kavrin_desktop::account {

namespace ka = kavrin_core::account;
using kavrin_core::CoreError;
using kavrin_core::fail;

Result<Session> exchange(const AccountSettings& settings, std::string_view code, std::string_view verifier,
                         uint16_t port) {
    const auto client = KV_TRY(ka::AccountClient::create(settings));
    std::string body = KV_TRY(ka::exchange_body(code, verifier, port));
    auto answer = KV_TRY(client.call<ka::ExchangeResponse>(ka::EXCHANGE_DESKTOP_CODE, std::move(body), std::nullopt));
    return Session::from_auth(std::move(answer.data));
}

Result<void> save_unless_cancelled(const Session& session, const kavrin_core::secrets::SecretStore& store,
                                   std::mutex& lock, const kavrin_core::job::CancelToken& cancel) {
    std::lock_guard guard(lock);
    // Checked inside the lock. If it were checked before, a sign-out could set the token and
    // delete the session between the check and the save, and the save would bring the session
    // back.
    KV_CHECK(cancel.check());
    return session.save(store);
}

Result<LoginOutcome> run_sign_in(SignInJob job, const kavrin_core::job::JobContext& ctx) {
    // Read now because wait() consumes the listener, while the exchange further down still needs
    // the port.
    const uint16_t port = job.listener.port();
    const auto timeout = *kavrin_core::http::timeout_secs(job.settings.login_timeout_secs);
    auto pending = std::move(job.listener).wait(job.state, job.failure, timeout, ctx.cancel);
    if (!pending) return fail(std::move(pending.error()));
    // A callback without a code is a refusal: the browser gets the failure page, and the job ends
    // with a value, Denied, not with an error.
    if (!pending->code) {
        std::move(*pending).finish(job.failure);
        return LoginOutcome{LoginOutcome::Denied{}};
    }
    // From here on the browser's request stays open until it is answered exactly once.
    auto session = exchange(job.settings, *pending->code, job.verifier, port);
    if (session) {
        // A failed or cancelled save turns the whole sign-in into a failure, so the success page
        // is shown only for a session that is stored.
        if (auto saved = save_unless_cancelled(*session, *job.secrets, *job.lock, ctx.cancel); !saved)
            session = fail(std::move(saved.error()));
    }
    if (!session) {
        std::move(*pending).finish(job.failure);
        return fail(std::move(session.error()));
    }
    std::move(*pending).finish(job.success);
    return LoginOutcome{LoginOutcome::SignedIn{std::move(*session)}};
}

Result<std::pair<Session, Profile>> run_sync(Session session, const AccountSettings& settings,
                                            const kavrin_core::secrets::SharedStore& secrets, const StoreLock& lock,
                                            const kavrin_core::job::JobContext& ctx) {
    // profile() gets a copy to work on, so comparing it with the original shows whether the
    // session changed. An unchanged one is not written; a changed one that cannot be saved fails
    // the sync.
    Session working = session;
    const auto client = KV_TRY(ka::AccountClient::create(settings));
    Profile profile = KV_TRY(client.profile(working, kavrin_core::provenance::unix_now()));
    if (working != session) KV_CHECK(save_unless_cancelled(working, *secrets, *lock, ctx.cancel));
    return std::pair{std::move(working), std::move(profile)};
}

Result<kavrin_core::account::Image> run_avatar(const AccountSettings& settings, const std::string& address) {
    const auto client = KV_TRY(ka::AccountClient::create(settings));
    const std::string bytes = KV_TRY(client.avatar(address));
    // Decoded here on the job thread, which leaves only the texture upload to the UI thread.
    return ka::decode_avatar(bytes);
}

}  // namespace kavrin_desktop::account
