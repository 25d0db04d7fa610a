// The account page: a sign-in card while signed out, a waiting card during a browser
// sign-in, else the account header, subscription, monthly usage and sign-out. It keeps
// no state: every frame it reads the account center and carries out at most one action.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <imgui.h>

#include "app/account/center.h"
#include "app/context.h"
#include "app/i18n.h"
#include "app/screens.h"

namespace kavrin_desktop::screens::profile {

enum class ProfileAction : std::uint8_t { SignIn = 0, CancelLogin, SignOut, ManageSubscription, Retry };

// What the page reads of the account center.
struct ProfileInput {
    const kavrin_core::account::Session* session = nullptr;
    const kavrin_core::account::Profile* profile = nullptr;
    std::optional<ImTextureID> avatar;
    const jobs::JobError* error = nullptr;
    bool syncing = false;
    bool logging_in = false;

    static ProfileInput of(const account::AccountCenter& center, std::optional<ImTextureID> avatar);
};

// The catalog key of a known usage kind.
std::optional<std::string> usage_key(std::string_view kind);
// "{used} of {limit}", or "{used} · unlimited" for a negative limit.
std::string usage_text(const i18n::I18n& i18n, const kavrin_core::account::UsageInfo& info);
// "2025-03-14…" as "14.03.2025"; any other shape unchanged.
std::string format_date(std::string_view text);
// The line naming the account's role: none for an ordinary account ("user", any case) or
// none given; an administrator in the interface language; any other role as the site names it.
std::string role_text(const i18n::I18n& i18n, std::string_view role);
// A badge's fill: each component × 0.14 + 0.5, cut to a whole number.
ImU32 badge_fill(ImU32 colour);
// The fill's width on a usage bar: none at 0, else at least 8.
float usage_fill(float fraction, float bar_width);

// The page body and the action chosen in this frame.
std::optional<ProfileAction> profile_view(const i18n::I18n& i18n, const ProfileInput& input);

class ProfileScreen final : public Screen {
public:
    void show(context::AppCtx& ctx) override;
};

}  // namespace kavrin_desktop::screens::profile
