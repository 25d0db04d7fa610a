// The account corner at the right end of the top bar: nothing while the stored session is
// restored, a sign-in button when signed out, a cancel button and a waiting note during a
// browser sign-in, and the avatar with its menu when signed in.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/context.h"

namespace kavrin_desktop::widgets::account_menu {

inline constexpr std::uint8_t kNone = 255;
inline constexpr std::uint8_t kProfile = 0;
inline constexpr std::uint8_t kManage = 1;
inline constexpr std::uint8_t kSignOut = 2;

// The size the corner takes in its current state.
float width(const context::AppCtx& ctx);
float height(const context::AppCtx& ctx);

// Draws the corner at the cursor and carries out what is clicked.
void account_menu(context::AppCtx& ctx);

// The menu's content; sets `chosen` to the item clicked.
void menu_body(std::string_view display_name, std::string_view email, const i18n::I18n& i18n, std::uint8_t& chosen);

}  // namespace kavrin_desktop::widgets::account_menu
