// The bodies of the account center's background jobs: the browser sign-in, the profile sync
// and the avatar download. Each runs on its own job thread with copies of what it needs.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <variant>

#include "core/account/client.h"
#include "core/account/loopback.h"
#include "core/account/records.h"
#include "core/account/session.h"
#include "core/config/sections.h"
#include "core/job.h"
#include "core/secrets/secret_store.h"

namespace kavrin_desktop::account {

using kavrin_core::Result;
using kavrin_core::account::Profile;
using kavrin_core::account::Session;
using kavrin_core::config::AccountSettings;

// Serialises every write of the stored session with the sign-out's delete: a job saves only
// while its cancel token is clear, under this lock, and sign-out sets the tokens first.
using StoreLock = std::shared_ptr<std::mutex>;

// The value of a sign-in that ended without error.
struct LoginOutcome {
    struct SignedIn {
        Session session;
    };
    struct Denied {};
    std::variant<SignedIn, Denied> kind;
};

// What the sign-in job is handed; the challenge stays out of it.
struct SignInJob {
    kavrin_core::account::LoopbackLogin listener;
    std::string verifier;
    std::string state;
    kavrin_core::account::CallbackPage success;
    kavrin_core::account::CallbackPage failure;
    AccountSettings settings;
    kavrin_core::secrets::SharedStore secrets;
    StoreLock lock;
};

// Waits for the browser, exchanges the code, stores the session and answers the browser.
Result<LoginOutcome> run_sign_in(SignInJob job, const kavrin_core::job::JobContext& ctx);

// The code exchange: the new session, unsaved.
Result<Session> exchange(const AccountSettings& settings, std::string_view code, std::string_view verifier,
                         uint16_t port);

// Stores `session` unless `cancel` is set (then Cancelled), under `lock`.
Result<void> save_unless_cancelled(const Session& session, const kavrin_core::secrets::SecretStore& store,
                                   std::mutex& lock, const kavrin_core::job::CancelToken& cancel);

// The profile sync: the session after it (refreshed ones already stored) and the profile.
Result<std::pair<Session, Profile>> run_sync(Session session, const AccountSettings& settings,
                                            const kavrin_core::secrets::SharedStore& secrets, const StoreLock& lock,
                                            const kavrin_core::job::JobContext& ctx);

// The avatar download, decoded to RGBA.
Result<kavrin_core::account::Image> run_avatar(const AccountSettings& settings, const std::string& address);

}  // namespace kavrin_desktop::account
