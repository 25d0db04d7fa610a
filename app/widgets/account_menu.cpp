/*
 * Draws the account control in one of four states: nothing during a restore, the avatar with its
 * menu, the wait for a login, or the sign-in button. `account_menu` picks the state anew on each
 * call, and `width` tests the same conditions in the same order to give the matching size. The
 * measures are written out on both sides, so a change to the drawing needs the same change in
 * `width` and `height`.
 */
#include "app/widgets/account_menu.h"

#include <algorithm>

#include <imgui.h>

#include "app/icons.h"
#include "app/theme.h"
#include "app/widgets/avatar.h"
#include "app/widgets/widgets.h"

namespace kavrin_desktop::widgets::account_menu {

namespace {

constexpr float kAvatarSize = 30.0f;
constexpr float kSpinnerSize = 14.0f;
// Opening and beginning the popup must use this same name at the same level of ImGui's ID stack,
// or the menu does not appear.
constexpr const char* kPopup = "##account_menu";

bool item(const i18n::I18n& i18n, std::string_view glyph, std::string_view key) {
    return ImGui::MenuItem(glyph_label(glyph, i18n.t(key)).c_str());
}

std::string sign_in_label(const context::AppCtx& ctx) { return glyph_label(icons::kSignIn, ctx.i18n.t("account.sign_in")); }

// Needs a session, which is dereferenced unchecked; `account_menu` calls this only when there is
// one.
void signed_in(context::AppCtx& ctx) {
    const auto& session = *ctx.account.session;
    const auto texture = ctx.account.avatar_texture();
    const std::string name = session.display_name();
    const std::string email = session.email;
    const Response r = avatar::avatar(kAvatarSize, texture, name, session.user_id);
    if (r.hovered && !name.empty()) tooltip(name);

    // While the menu is open the toolkit takes a press on the avatar as a click outside the
    // menu and closes it, so the avatar toggles the menu.
    if (r.clicked) ImGui::OpenPopup(kPopup);

    // The choice is only noted while the popup is drawn and acted on after `EndPopup`, so
    // navigation or signing out does not run in the middle of the menu.
    std::uint8_t chosen = kNone;
    if (ImGui::BeginPopup(kPopup)) {
        menu_body(name, email, ctx.i18n, chosen);
        if (chosen != kNone) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    switch (chosen) {
        case kProfile: ctx.navigate(route::Route::Profile, {}); break;
        case kManage: ctx.manage_subscription(); break;
        case kSignOut: ctx.sign_out(); break;
        default: break;
    }
}

void signing_in(context::AppCtx& ctx) {
    if (tool_button(icons::kX, ctx.i18n.t("account.cancel_login"), false).clicked) {
        ctx.account.cancel_login();
        return;
    }
    ImGui::SameLine();
    // The top of the row, kept because the text is lowered to its middle and `SameLine` would
    // return to that lowered position. The 14-high spinner starts 10 below this line.
    const float line = ImGui::GetCursorPosY();
    ImGui::SetCursorPosY(line + (34.0f - ImGui::GetTextLineHeight()) / 2);
    ImGui::PushFont(theme::font(theme::Family::Proportional, theme::kSmall));
    colored_text(theme::text_weak(), ctx.i18n.t("account.waiting"));
    ImGui::PopFont();
    // Asks about the item drawn last, so it has to stay between the text and the spinner.
    if (ImGui::IsItemHovered()) tooltip(ctx.i18n.t("account.waiting_hint"));
    ImGui::SameLine();
    ImGui::SetCursorPosY(line + (34.0f - kSpinnerSize) / 2);
    spinner(kSpinnerSize);
}

void signed_out(context::AppCtx& ctx) {
    // Only the resting background is made transparent; the hover and pressed colours still show.
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    const bool clicked = ImGui::Button(sign_in_label(ctx).c_str());
    ImGui::PopStyleColor();
    if (ImGui::IsItemHovered()) tooltip(ctx.i18n.t("account.sign_in_hint"));
    if (clicked) ctx.sign_in();
}

}  // namespace

// Writes `chosen` only on a click and does not reset it, so the caller passes it in as `kNone`.
void menu_body(std::string_view display_name, std::string_view email, const i18n::I18n& i18n, std::uint8_t& chosen) {
    ImGui::Dummy(ImVec2(260.0f, 0.0f));
    colored_text(theme::text_strong(), display_name);
    if (!email.empty()) {
        ImGui::PushFont(theme::font(theme::Family::Proportional, theme::kSmall));
        colored_text(theme::text_weak(), email);
        ImGui::PopFont();
    }
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    if (item(i18n, icons::kUserCircle, "account.profile")) chosen = kProfile;
    if (item(i18n, icons::kCreditCard, "account.manage")) chosen = kManage;
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    if (item(i18n, icons::kSignOut, "account.sign_out")) chosen = kSignOut;
}

float width(const context::AppCtx& ctx) {
    const auto& center = ctx.account;
    if (center.restore_job) return 0.0f;
    if (center.session) return kAvatarSize;
    const ImGuiStyle& style = ImGui::GetStyle();
    if (center.login) {
        // Measured with the small font at its own size, because the font current at the call may
        // be another one.
        ImFont* small = theme::font(theme::Family::Proportional, theme::kSmall);
        const std::string_view waiting = ctx.i18n.t("account.waiting");
        const float text = small->CalcTextSizeA(small->FontSize, FLT_MAX, 0.0f, waiting.data(),
                                                waiting.data() + waiting.size()).x;
        // Cancel button, gap, text, gap, spinner: with a spacing of 8 and a 120-wide text, 34 + 8
        // + 120 + 8 + 14 = 184.
        return 34.0f + style.ItemSpacing.x + text + style.ItemSpacing.x + kSpinnerSize;
    }
    return ImGui::CalcTextSize(sign_in_label(ctx).c_str()).x + style.FramePadding.x * 2;
}

// The waiting row is as high as its cancel button, 34, and the sign-in button has ImGui's normal
// frame height.
float height(const context::AppCtx& ctx) {
    if (ctx.account.session) return kAvatarSize;
    if (ctx.account.login) return 34.0f;
    return ImGui::GetFrameHeight();
}

void account_menu(context::AppCtx& ctx) {
    // Keeps the IDs of the widgets below, the popup's included, apart from equal ones elsewhere in
    // the window.
    ImGui::PushID("##account");
    if (ctx.account.restore_job) {
        // Nothing until the stored session is known.
    } else if (ctx.account.session) {
        signed_in(ctx);
    } else if (ctx.account.login) {
        signing_in(ctx);
    } else {
        signed_out(ctx);
    }
    ImGui::PopID();
}

}  // namespace kavrin_desktop::widgets::account_menu
