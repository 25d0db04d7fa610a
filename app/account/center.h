// The owner of the user's account in the window: the session, the profile, the avatar and
// the four jobs that touch them. UI thread only; it never waits on the network.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "app/account/jobs.h"
#include "app/i18n.h"
#include "app/jobs.h"
#include "app/texture.h"
#include "core/account/client.h"

namespace kavrin_desktop::account {

using Instant = std::chrono::steady_clock::time_point;

// One browser sign-in in progress.
struct LoginAttempt {
    std::string url;
    jobs::JobHandle<LoginOutcome> job;
};

// What a poll reports.
struct AccountEvent {
    struct SignedIn {};
    struct Denied {};
    struct LoginFailed {
        jobs::JobError error;
    };
    struct SessionEnded {};
    std::variant<SignedIn, Denied, LoginFailed, SessionEnded> kind;
};

// Seconds between automatic syncs once the token expires within the hour.
inline constexpr auto SYNC_INTERVAL = std::chrono::seconds(300);

// Whether an automatic sync is due.
bool should_sync(std::optional<uint64_t> expires_at, std::optional<Instant> last_sync, uint64_t now, Instant instant);

class AccountCenter {
public:
    explicit AccountCenter(kavrin_core::secrets::SharedStore secrets)
        : secrets(std::move(secrets)), store_lock_(std::make_shared<std::mutex>()) {}

    // Starts restoring the stored session.
    void load(const jobs::JobRunner& runner);
    // Starts a browser sign-in; the login address to open.
    kavrin_core::Result<std::string> sign_in(const jobs::JobRunner& runner, const AccountSettings& settings,
                                             const i18n::I18n& i18n);
    void cancel_login();
    void sync(const jobs::JobRunner& runner, const AccountSettings& settings);
    std::optional<AccountEvent> poll(const jobs::JobRunner& runner, const AccountSettings& settings);
    // Stops the account's jobs, clears everything and deletes the stored session.
    kavrin_core::Result<void> sign_out();
    static std::string manage_url(const AccountSettings& settings, std::string_view locale);
    void fetch_avatar(const jobs::JobRunner& runner, const AccountSettings& settings, const std::string& address);
    // Uploads a newly fetched avatar; the current avatar texture, if any.
    std::optional<ImTextureID> avatar_texture();

    kavrin_core::secrets::SharedStore secrets;
    std::optional<Session> session;
    std::optional<jobs::JobHandle<std::optional<Session>>> restore_job;
    std::optional<LoginAttempt> login;
    std::optional<Profile> profile;
    std::optional<jobs::JobHandle<std::pair<Session, Profile>>> sync_job;
    std::optional<jobs::JobError> error;
    std::optional<jobs::JobHandle<kavrin_core::account::Image>> avatar_job;
    std::optional<kavrin_core::account::Image> pending_avatar;
    std::optional<texture::Texture> avatar;
    std::optional<Instant> last_sync;

private:
    StoreLock store_lock_;
};

}  // namespace kavrin_desktop::account
