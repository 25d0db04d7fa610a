// The profile page: its text functions and the states it draws, headless.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include "../home/panel.h"
#include "../shell/headless.h"
#include "app/icons.h"
#include "app/screens/profile/screen.h"
#include "app/widgets/widgets.h"

namespace {

namespace ka = kavrin_core::account;
using kavrin_desktop::screens::profile::ProfileAction;
using kavrin_desktop::screens::profile::ProfileInput;
using kavrin_desktop::widgets::glyph_label;
using kavrin_test::Headless;
using kavrin_test::Panel;

TEST(Profile, DateUsageAndBadgeTables) {
    using kavrin_desktop::screens::profile::format_date;
    // A date is rebuilt only from three dash-separated parts, so two parts, four parts and an
    // empty string come back unchanged. A time after the day is cut off by length: the last row
    // has 0xC3 as its 10th byte and 0xA9 as its 11th, and cutting between them would leave broken
    // UTF-8.
    const std::pair<std::string, std::string> dates[] = {
        {"2025-03-14T09:30:00Z", "14.03.2025"},
        {"2025-03-14", "14.03.2025"},
        {"2025-03", "2025-03"},
        {"", ""},
        {"a-b-c-d", "a-b-c-d"},
        {"2025-03-1\xC3\xA9xx", "1\xC3\xA9xx.03.2025"},  // the 11th byte continues a character: not cut
    };
    for (const auto& [in, out] : dates) EXPECT_EQ(format_date(in), out) << in;

    using kavrin_desktop::screens::profile::usage_key;
    EXPECT_EQ(usage_key("slide"), "account.usage_slide");
    EXPECT_EQ(usage_key("business_plan"), "account.usage_business_plan");
    // The lookup is case-sensitive, and a kind without a catalog entry gives nullopt rather than a
    // made-up key.
    EXPECT_EQ(usage_key("Slide"), std::nullopt);
    EXPECT_EQ(usage_key("ai"), std::nullopt);

    Headless h;
    using kavrin_desktop::screens::profile::usage_text;
    // The first number is the limit and the second the amount used. A limit of -1 means unlimited,
    // while 0 is a real limit; use above the limit is shown as it is, not clamped.
    EXPECT_EQ(usage_text(h.ctx().i18n, ka::UsageInfo{-1, 7, 0}), "7 · unlimited");
    EXPECT_EQ(usage_text(h.ctx().i18n, ka::UsageInfo{10, 12, 0}), "12 of 10");
    EXPECT_EQ(usage_text(h.ctx().i18n, ka::UsageInfo{0, 3, 0}), "3 of 0");

    using kavrin_desktop::screens::profile::badge_fill;
    // The colour channels shrink together with alpha, by about 0.14: 255 becomes 36, 163 becomes
    // 23, 74 becomes 10 and 22 becomes 3.
    EXPECT_EQ(badge_fill(IM_COL32(22, 163, 74, 255)), IM_COL32(3, 23, 10, 36));
    EXPECT_EQ(badge_fill(IM_COL32(0, 0, 0, 0)), IM_COL32(0, 0, 0, 0));

    using kavrin_desktop::screens::profile::usage_fill;
    EXPECT_EQ(usage_fill(0.0f, 300.0f), 0.0f);
    // 0.001 of 300 is 0.3 pixels, too little to see, so any use above zero gets at least 8.
    // Exactly zero stays empty.
    EXPECT_EQ(usage_fill(0.001f, 300.0f), 8.0f);
    EXPECT_EQ(usage_fill(1.0f, 300.0f), 300.0f);
}

struct Page {
    Headless h;
    Panel panel{700, 800};
    ProfileInput input;
    std::optional<ProfileAction> last;
    float bottom = 0.0f;

    void body() {
        // Only a frame that returns an action overwrites the record, so the idle frames drawn
        // around a click do not erase it.
        if (auto action = kavrin_desktop::screens::profile::profile_view(h.ctx().i18n, input)) last = action;
        bottom = ImGui::GetCursorPosY();
    }
    // Finds the widget by its ID, then clicks where it was drawn. The result is nullopt both when
    // no such widget is on the page and when the click triggers nothing.
    std::optional<ProfileAction> click(const std::string& label) {
        last.reset();
        // The ID is hashed from the full label, including a hidden "##" suffix, with the window's
        // ID as seed. It matches only widgets drawn outside any pushed ID scope.
        auto at = panel.find(ImHashStr(label.c_str(), 0, panel.window_id()), [&] { body(); });
        if (!at) return std::nullopt;
        // The search draws the page too, so the record is emptied again to make sure the action
        // comes from the click.
        last.reset();
        panel.click(*at, [&] { body(); });
        return last;
    }
    std::string t(std::string_view key) { return h.ctx().t(key); }
};

// An ordinary account's role says nothing and is not shown; the rest read in the interface language.
TEST(Profile, TheRoleLine) {
    // "USER" is hidden like "user", so case does not matter there. A role without a translation,
    // such as "editor", is shown as received after the translated prefix.
    const struct {
        const char* language;
        const char* role;
        const char* shown;
    } cases[] = {
        {"en", "user", ""},        {"ru", "USER", ""},
        {"en", "", ""},            {"en", "admin", "Role: Administrator"},
        {"ru", "admin", "Роль: Администратор"}, {"uz", "editor", "Rol: editor"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.role);
        EXPECT_EQ(kavrin_desktop::screens::profile::role_text(kavrin_desktop::i18n::I18n(c.language), c.role), c.shown);
    }
}

TEST(Profile, SignedOutAndWaitingCards) {
    Page p;
    p.panel.frame([&] { p.body(); });
    EXPECT_EQ(p.click(glyph_label(kavrin_desktop::icons::kSignIn, p.t("account.sign_in")) + "##primary"),
              ProfileAction::SignIn);
    p.input.logging_in = true;
    EXPECT_EQ(p.click(p.t("account.cancel_login")), ProfileAction::CancelLogin);
}

TEST(Profile, SignedInStates) {
    Page p;
    ka::Session session;
    session.user_id = 7;
    session.name = "Aziza";
    session.email = "aziza@example.test";
    // The input holds plain pointers, so the session, error and profile must outlive the frames
    // that draw them.
    p.input.session = &session;
    const std::string sign_out = glyph_label(kavrin_desktop::icons::kSignOut, p.t("account.sign_out"));
    const std::string manage = glyph_label(kavrin_desktop::icons::kArrowSquareOut, p.t("account.manage_on_site"));
    const std::string retry = glyph_label(kavrin_desktop::icons::kArrowCounterClockwise, p.t("common.retry"));

    // Only the header and sign-out; the placeholders add height while the first sync runs.
    p.panel.frame([&] { p.body(); });
    const float bare = p.bottom;
    EXPECT_EQ(p.click(sign_out), ProfileAction::SignOut);
    p.input.syncing = true;
    p.panel.frame([&] { p.body(); });
    EXPECT_GT(p.bottom, bare + 100.0f);
    // Without a profile there is no subscription to manage, so the button is not found.
    EXPECT_EQ(p.click(manage), std::nullopt);

    // A failed sync offers a retry.
    const kavrin_desktop::jobs::JobError offline{kavrin_desktop::jobs::JobError::Offline{}};
    p.input.syncing = false;
    p.input.error = &offline;
    EXPECT_EQ(p.click(retry), ProfileAction::Retry);

    // The full page: subscription with its manage button, usage, and still the retry.
    ka::Profile profile;
    profile.plans.plan = ka::Tariff{"Pro", "", {"Translation", "AI"}, std::nullopt, std::nullopt};
    profile.plans.subscription = ka::Subscription{"active", "month", std::nullopt, "2025-03-14T09:30:00Z", true};
    // The second kind has no known name and no limit, so the page also has to cope with a usage
    // row outside the catalog.
    profile.usage.usage = {{"slide", {10, 10, 0}}, {"custom_kind", {-1, 7, 0}}};
    p.input.profile = &profile;
    EXPECT_EQ(p.click(manage), ProfileAction::ManageSubscription);
    // The error pointer is still set from the step above: having a profile to show must not hide
    // the failed sync.
    EXPECT_EQ(p.click(retry), ProfileAction::Retry);
    EXPECT_EQ(p.click(sign_out), ProfileAction::SignOut);
}

}  // namespace
