/*
 * Keeps the account's state on the UI thread while background jobs do the slow work. Each job is
 * spawned with copies of its inputs, and poll(), meant to be called again and again, moves
 * finished results into the session, profile and avatar fields. One poll looks at the restore, the
 * sign-in, the sync and the avatar in that order, then starts a sync if one is due. Signing out
 * drops every job handle first and deletes the stored session last, under the lock that the jobs
 * save under.
 */
#include "app/account/center.h"

#include <limits>

#include "core/account/pkce.h"
#include "core/provenance/provenance.h"

namespace kavrin_desktop::account {

namespace ka = kavrin_core::account;
using kavrin_core::fail;

bool should_sync(std::optional<uint64_t> expires_at, std::optional<Instant> last_sync, uint64_t now, Instant instant) {
    if (!last_sync) return true;
    if (expires_at) {
        // The sum saturates. If now + REFRESH_WINDOW_SECS wrapped round, the horizon would be a
        // small number and a token about to expire would look far from expiry.
        const uint64_t horizon = now > std::numeric_limits<uint64_t>::max() - ka::REFRESH_WINDOW_SECS
                                     ? std::numeric_limits<uint64_t>::max()
                                     : now + ka::REFRESH_WINDOW_SECS;
        // A token that expires after the horizon needs no sync, however old the last one is. An
        // expiry exactly on the horizon, or no expiry at all, goes on to the interval test: 299 s
        // since the last sync gives false, 300 s gives true.
        if (*expires_at > horizon) return false;
    }
    return instant - *last_sync >= SYNC_INTERVAL;
}

void AccountCenter::load(const jobs::JobRunner& runner) {
    // The job captures the store and not `this`, so it never touches the fields that the UI thread
    // is using.
    restore_job = runner.spawn<std::optional<Session>>(
        [store = secrets](const jobs::JobContext&) { return Session::load(*store); });
}

kavrin_core::Result<std::string> AccountCenter::sign_in(const jobs::JobRunner& runner, const AccountSettings& settings,
                                                        const i18n::I18n& i18n) {
    // The earlier attempt ends before anything here can fail, so an error from the next steps
    // leaves no login in progress.
    cancel_login();
    const ka::Pkce pkce = KV_TRY(ka::Pkce::generate());
    auto listener = KV_TRY(ka::LoopbackLogin::bind());
    // The listener has to be bound by now, because the address carries its port.
    std::string url =
        ka::login_url(settings.login_page, i18n::code(i18n.locale), listener.port(), pkce);
    SignInJob job{std::move(listener),
                  pkce.verifier,
                  pkce.state,
                  {std::string(i18n.t("account.callback_title")), std::string(i18n.t("account.callback_body"))},
                  {std::string(i18n.t("account.callback_failed_title")),
                   std::string(i18n.t("account.callback_failed_body"))},
                  settings,
                  secrets,
                  store_lock_};
    // run_sign_in takes the job by value and it is moved out of the shared pointer, so this
    // callable is good for one run.
    auto handle = runner.spawn_async<LoginOutcome>(
        [job = std::make_shared<SignInJob>(std::move(job))](jobs::JobContext ctx) mutable {
            return run_sign_in(std::move(*job), ctx);
        });
    login.emplace(LoginAttempt{url, std::move(handle)});
    return url;
}

void AccountCenter::cancel_login() {
    // The token is set before the handle goes: a sign-in that reaches save_unless_cancelled after
    // this stores nothing.
    if (login) login->job.cancel();
    login.reset();
}

void AccountCenter::sync(const jobs::JobRunner& runner, const AccountSettings& settings) {
    if (!session || sync_job) return;
    // Stamped at the start and not on success, so a sync that fails is not started again by the
    // very next poll but waits for SYNC_INTERVAL.
    last_sync = std::chrono::steady_clock::now();
    error.reset();
    sync_job = runner.spawn_async<std::pair<Session, Profile>>(
        [s = *session, settings, store = secrets, lock = store_lock_](jobs::JobContext ctx) {
            return run_sync(s, settings, store, lock, ctx);
        });
}

void AccountCenter::fetch_avatar(const jobs::JobRunner& runner, const AccountSettings& settings,
                                 const std::string& address) {
    avatar_job = runner.spawn_async<ka::Image>(
        [settings, address](jobs::JobContext) { return run_avatar(settings, address); });
}

std::optional<AccountEvent> AccountCenter::poll(const jobs::JobRunner& runner, const AccountSettings& settings) {
    std::optional<AccountEvent> event;
    if (restore_job) {
        restore_job->poll();
        if (restore_job->done) {
            // The result is moved out before the reset, which destroys the handle that holds it.
            auto result = std::move(*restore_job->result);
            restore_job.reset();
            // Two layers: `result` says whether the load worked, `*result` whether a session was
            // stored. If either is missing, the session stays as it was.
            if (result && *result) session = std::move(**result);
        }
    }
    if (login) {
        login->job.poll();
        if (login->job.done) {
            auto result = std::move(*login->job.result);
            login.reset();
            if (!result) {
                event = AccountEvent{AccountEvent::LoginFailed{std::move(result.error())}};
            } else if (auto* signed_in = std::get_if<LoginOutcome::SignedIn>(&result->kind)) {
                // Results of the earlier state would overwrite the new session or, refused,
                // sign it out: only the new session's results apply from here.
                restore_job.reset();
                if (sync_job) sync_job->cancel();
                sync_job.reset();
                session = std::move(signed_in->session);
                // With no last sync, should_sync answers true at the end of this same poll, so the
                // new session gets its profile at once.
                last_sync.reset();
                event = AccountEvent{AccountEvent::SignedIn{}};
            } else {
                event = AccountEvent{AccountEvent::Denied{}};
            }
        }
    }
    if (sync_job) {
        sync_job->poll();
        if (sync_job->done) {
            auto result = std::move(*sync_job->result);
            sync_job.reset();
            if (!result) {
                // Only a Message error ends the session. Any other kind is kept in `error` and the
                // session stays.
                if (result.error().is<jobs::JobError::Message>()) {
                    (void)sign_out();
                    event = AccountEvent{AccountEvent::SessionEnded{}};
                } else {
                    error = std::move(result.error());
                }
            } else {
                session = std::move(result->first);
                profile = std::move(result->second);
                const std::string& address = profile->details.user.avatar;
                // Once a texture is held, later syncs do not download the avatar again.
                if (!address.empty() && !avatar) fetch_avatar(runner, settings, address);
            }
        }
    }
    if (avatar_job) {
        avatar_job->poll();
        if (avatar_job->done) {
            auto result = std::move(*avatar_job->result);
            avatar_job.reset();
            if (result) pending_avatar = std::move(*result);
            else pending_avatar.reset();
        }
    }
    // Comes last so that a session restored or signed in during this call can start its sync in
    // this call.
    if (session && !sync_job &&
        should_sync(session->expires_at, last_sync, kavrin_core::provenance::unix_now(), std::chrono::steady_clock::now()))
        sync(runner, settings);
    return event;
}

kavrin_core::Result<void> AccountCenter::sign_out() {
    cancel_login();
    if (sync_job) sync_job->cancel();
    sync_job.reset();
    session.reset();
    profile.reset();
    error.reset();
    pending_avatar.reset();
    avatar.reset();
    restore_job.reset();
    avatar_job.reset();
    last_sync.reset();
    // The tokens are set before the lock is taken: a job that saves after this sees them.
    std::lock_guard guard(*store_lock_);
    // A job that already holds the lock finishes its save first, and this then deletes what it
    // wrote.
    return Session::forget(*secrets);
}

std::string AccountCenter::manage_url(const AccountSettings& settings, std::string_view locale) {
    return ka::locale_url(settings.manage_page, locale);
}

std::optional<ImTextureID> AccountCenter::avatar_texture() {
    // Until the renderer is ready the image stays pending, and a later call uploads it.
    if (pending_avatar && texture::renderer_ready()) {
        const ka::Image image = std::move(*pending_avatar);
        // Cleared before the outcome of the upload is known: a failed upload is not repeated every
        // frame, and the previous texture stays.
        pending_avatar.reset();
        auto uploaded = texture::Texture::upload(image.rgba, static_cast<int>(image.width), static_cast<int>(image.height));
        if (uploaded) avatar = std::move(uploaded);
    }
    if (avatar) return avatar->id();
    return std::nullopt;
}

}  // namespace kavrin_desktop::account
