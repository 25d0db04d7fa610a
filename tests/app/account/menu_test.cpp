// The account corner of the top bar, headless, and the avatar's initials and palette.
#include "app/widgets/account_menu.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <thread>

#include "../shell/headless.h"
#include "app/icons.h"
#include "app/widgets/avatar.h"
#include "core/account/client.h"
#include "tests/fakes/account_server.h"

namespace {

namespace avatar = kavrin_desktop::widgets::avatar;
using kavrin_desktop::widgets::glyph_label;
using kavrin_test::Headless;

// A name gives at most two initials, taken from words that hold a letter or digit, so "--- 42"
// skips the dashes and gives "4". Upper-casing may lengthen the text, as "ß" becomes "SS", and
// numerals outside ASCII count as well. "?" stands in when nothing usable is left.
TEST(Avatar, Initials) {
    struct Case { std::string_view name, want; };
    for (const Case& c : std::initializer_list<Case>{
             {"ada lovelace", "AL"},
             {"  élan   vital extra ", "ÉV"},
             {"--- 42", "4"},
             {"", "?"},
             {"!! ??", "?"},
             {"ß", "SS"},
             {"ada@example.com", "A"},
             {"Ⅻ ٣", "Ⅻ٣"},
         }) {
        EXPECT_EQ(avatar::initials(c.name), c.want) << c.name;
    }
}

// The index is the id's distance from zero modulo 8. INT64_MIN has no positive int64 counterpart,
// so its magnitude must be taken unsigned: 2^63 is a multiple of 8 and gives 0, and one less gives
// 7.
TEST(Avatar, PaletteByMagnitude) {
    EXPECT_EQ(avatar::palette_index(3), 3u);
    EXPECT_EQ(avatar::palette_index(-3), 3u);
    EXPECT_EQ(avatar::palette_index(8), 0u);
    EXPECT_EQ(avatar::palette_index(INT64_MIN), 0u);
    EXPECT_EQ(avatar::palette_index(INT64_MIN + 1), 7u);
    // Id -3 shares entry 3 with id 3. ImVec4 holds channels from 0 to 1, hence the scaling by 255
    // and the half-step tolerance.
    const ImVec4 c = avatar::palette_colour(-3);
    EXPECT_NEAR(c.x * 255, 234, 0.5);
    EXPECT_NEAR(c.y * 255, 88, 0.5);
}

// Drives the account corner by item ids rather than fixed positions: an id is rebuilt the way
// ImGui hashes it, the pointer is swept until that id is hovered, and the point found is clicked.
// URLs the app would open are collected in `opened`.
class Corner {
public:
    Corner() {
        auto& ctx = h.ctx();
        ctx.settings.account.login_page = "https://accounts.test/{locale}/desktop-login";
        ctx.settings.account.manage_page = "https://accounts.test/{locale}/profile/current-plans";
        // The lambda keeps `this`, so a Corner has to stay where it was built. Reporting success
        // lets the app carry on as if a browser had started.
        ctx.opener = [this](std::string_view url) -> kavrin_core::Result<void> {
            opened.emplace_back(url);
            return {};
        };
    }

    ImGuiID corner_id(std::string_view label) {
        ImGuiWindow* w = ImGui::FindWindowByName("##central");
        // ImGui ids are hashes seeded by the enclosing id, so the label is hashed on top of
        // "##account", itself seeded by the window. "##central" must have been drawn once before
        // this is called.
        return ImHashStr(label.data(), label.size(), w->GetID("##account"));
    }

    // Scans the right end of the top bar for the item `id`.
    std::optional<ImVec2> find(ImGuiID id, const char* window = "##central") {
        // Forget what was hovered before.
        h.move_to(ImVec2(-1000, -1000));
        h.frame();
        ImGuiWindow* w = ImGui::FindWindowByName(window);
        if (!w) return std::nullopt;
        const ImRect r = w->Rect();
        const bool central = std::string_view(window) == "##central";
        // In the main window only the right 320 by top 60 pixels are swept, which saves many
        // frames; any other window, such as the popup, is swept whole.
        const float x0 = central ? r.Max.x - 320 : r.Min.x + 2;
        const float y1 = central ? r.Min.y + 60 : r.Max.y;
        // Steps of 4 down and 6 across can't step over an item that is larger than that in both
        // directions.
        for (float y = r.Min.y + 2; y < y1; y += 4)
            for (float x = x0; x < r.Max.x; x += 6) {
                h.move_to(ImVec2(x, y));
                // ImGui moves HoveredId to HoveredIdPreviousFrame when a new frame begins, so both
                // are read. On a hit the pointer stays on the item.
                if (GImGui->HoveredIdPreviousFrame == id || GImGui->HoveredId == id) return ImVec2(x, y);
            }
        return std::nullopt;
    }

    std::string popup_name() {
        ImGuiWindow* w = ImGui::FindWindowByName("##central");
        const ImGuiID account = w->GetID("##account");
        const ImGuiID popup = ImHashStr("##account_menu", 0, account);
        // ImGui names a popup's window after the popup's id in eight hex digits, so the id is
        // rebuilt from "##account" to find that window.
        return fmt::format("##Popup_{:08x}", popup);
    }

    // Opens the menu and clicks the entry with `glyph` and the text of `key`.
    void choose(std::string_view glyph, std::string_view key) {
        // A failed ASSERT here leaves only this helper; the calling test runs on. The avatar is
        // looked up afresh each time, so a session must be present.
        const auto at = find(corner_id("##avatar"));
        ASSERT_TRUE(at);
        h.click(*at);
        h.frame();  // a new popup is measured hidden first
        const std::string name = popup_name();

        ASSERT_TRUE(h.visible(name.c_str()));
        const auto entry = h.find_item(name.c_str(), glyph_label(glyph, h.ctx().i18n.t(key)).c_str());
        ASSERT_TRUE(entry);
        h.click(*entry);
        h.frame();
        EXPECT_FALSE(h.visible(name.c_str()));
    }

    Headless h;
    std::vector<std::string> opened;
};

TEST(AccountMenu, ThreeStatesAndTheirActions) {
    Corner c;
    auto& ctx = c.h.ctx();
    // The sign-in button is looked for only once restore_job is gone. The loop gives up after 500
    // rounds, at least a second of sleep, and the assertion below tells the two endings apart.
    for (int i = 0; i < 500 && ctx.account.restore_job; ++i) {
        c.h.frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_FALSE(ctx.account.restore_job);

    // Signed out: the sign-in button starts a browser sign-in.
    const auto sign_in = c.find(c.corner_id(glyph_label(kavrin_desktop::icons::kSignIn, "Sign in")));
    ASSERT_TRUE(sign_in);
    c.h.click(*sign_in);
    ASSERT_EQ(c.opened.size(), 1u);
    // Only the start is compared because the port after it can differ from run to run.
    EXPECT_TRUE(c.opened[0].starts_with("https://accounts.test/en/desktop-login?port="));
    ASSERT_TRUE(ctx.account.login);

    // Signing in: the cancel button ends the attempt.
    ImGuiWindow* central = ImGui::FindWindowByName("##central");
    const std::string_view glyph = kavrin_desktop::icons::kX;
    const std::string_view tip = ctx.i18n.t("account.cancel_login");
    // The seeds nest from the inside out: "##account" seeds the glyph's hash, that one the tip's,
    // and that one "##tool". Another order gives another id, and find comes back empty.
    const ImGuiID tool = ImHashStr("##tool", 0,
                                   ImHashData(tip.data(), tip.size(),
                                              ImHashData(glyph.data(), glyph.size(), central->GetID("##account"))));
    const auto cancel = c.find(tool);
    ASSERT_TRUE(cancel);
    c.h.click(*cancel);
    EXPECT_FALSE(ctx.account.login);

    // Signed in: the avatar's menu.
    kavrin_core::account::Session s;
    s.name = "Ada";
    s.surname = "Lovelace";
    s.email = "ada@example.com";
    s.user_id = 7;
    // The largest value, so no clock reading gets past it while the test runs.
    s.expires_at = UINT64_MAX;
    ctx.account.session = s;
    ctx.account.last_sync = std::chrono::steady_clock::now();  // no sync against a real service
    // A second click on the avatar closes the open menu without a choice.
    const auto at = c.find(c.corner_id("##avatar"));
    ASSERT_TRUE(at);
    c.h.click(*at);
    c.h.frame();
    ASSERT_TRUE(c.h.visible(c.popup_name().c_str()));
    c.h.click(*at);
    c.h.frame();
    EXPECT_FALSE(c.h.visible(c.popup_name().c_str()));
    EXPECT_EQ(c.h.app->route(), kavrin_desktop::route::Route::Home);

    c.choose(kavrin_desktop::icons::kUserCircle, "account.profile");
    EXPECT_EQ(c.h.app->route(), kavrin_desktop::route::Route::Profile);
    c.choose(kavrin_desktop::icons::kCreditCard, "account.manage");
    // The first URL is the one from the sign-in step above, so this entry must have added exactly
    // one.
    ASSERT_EQ(c.opened.size(), 2u);
    EXPECT_EQ(c.opened[1], "https://accounts.test/en/profile/current-plans");
    // Signing out has to be the last choice, as it drops the session whose avatar `choose` looks
    // for.
    c.choose(kavrin_desktop::icons::kSignOut, "account.sign_out");
    EXPECT_FALSE(ctx.account.session);
    ASSERT_FALSE(ctx.toasts.items.empty());
    EXPECT_EQ(ctx.toasts.items.back().text, "Signed out");
    EXPECT_TRUE(c.find(c.corner_id(glyph_label(kavrin_desktop::icons::kSignIn, "Sign in"))));
}

TEST(AccountToasts, FailedSignInIsToldAndACancelledOneIsNot) {
    // Declared before the Corner so that it is destroyed after it and the app never outlives its
    // server.
    kavrin_test::AccountServer fake;
    Corner c;
    auto& ctx = c.h.ctx();
    ctx.settings.account.api_base_url = fake.url();
    ctx.settings.account.login_page = fake.url("/{locale}/desktop-login");
    // Draws frames until the condition holds, for at most 1000 rounds of 5 ms or more. It reports
    // nothing when it gives up, so each result is asserted afterwards.
    auto toasts_after = [&](auto&& until) {
        for (int i = 0; i < 1000 && !until(); ++i) {
            c.h.frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    toasts_after([&] { return !ctx.account.restore_job; });
    // Startup may have left toasts of its own, so the checks below count from here.
    const size_t before = ctx.toasts.items.size();

    fake.push(kavrin_core::account::EXCHANGE_DESKTOP_CODE, {503, R"({"code":"unavailable","message":"Service down"})", {}});
    ctx.sign_in();
    ASSERT_EQ(c.opened.size(), 1u);
    EXPECT_NE(kavrin_test::browse(c.opened[0]).body.find("Sign-in was not completed"), std::string::npos);
    toasts_after([&] { return ctx.toasts.items.size() > before; });
    ASSERT_EQ(ctx.toasts.items.size(), before + 1);
    // The text is put together from the sign-in prefix, the general error text and the message in
    // the server's reply.
    EXPECT_EQ(ctx.toasts.items.back().text, "Sign-in failed: Something went wrong: Service down");

    ctx.sign_in();
    ASSERT_TRUE(ctx.account.login);
    ctx.account.cancel_login();
    // Proving that no toast comes needs time to pass: 20 rounds give a late one at least 200 ms to
    // show up.
    for (int i = 0; i < 20; ++i) {
        c.h.frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));  // the cancelled wait ends meanwhile
    }
    EXPECT_EQ(ctx.toasts.items.size(), before + 1);
}

}  // namespace
