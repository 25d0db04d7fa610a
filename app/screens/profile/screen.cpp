/*
 * Draws the account page and turns what the user clicks into at most one action per frame.
 * ProfileScreen::show wraps the account state in a ProfileInput of plain pointers and lets
 * profile_view draw it; the action that comes back is carried out only after the page is finished.
 * Without a session the view is a single sign-in card. With one it stacks the header, an error if
 * there is one, and then either the subscription and usage cards or grey placeholders during a
 * first sync. The cards change no state themselves: each hands its click back as an optional
 * action, and a later one replaces an earlier one. Dates, usage texts, roles and fill sizes come
 * from small functions that draw nothing.
 */
#include "app/screens/profile/screen.h"

#include <algorithm>
#include <cctype>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include "app/icons.h"
#include "app/theme.h"
#include "app/widgets/avatar.h"
#include "app/widgets/layout.h"
#include "app/widgets/page.h"
#include "app/widgets/widgets.h"
#include "core/document/unicode.h"

namespace kavrin_desktop::screens::profile {

namespace {

namespace ka = kavrin_core::account;
using widgets::glyph_label;

ImVec4 rgb(int r, int g, int b) { return ImVec4(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f); }
ImVec4 card_fill() { return theme::is_dark() ? rgb(24, 27, 34) : rgb(255, 255, 255); }
ImVec4 card_border() { return theme::is_dark() ? rgb(42, 47, 57) : rgb(225, 229, 235); }
ImVec4 muted() { return theme::is_dark() ? rgb(31, 35, 44) : rgb(238, 241, 245); }
ImVec4 track() { return theme::is_dark() ? rgb(34, 38, 48) : rgb(238, 241, 245); }

// The bodies passed in capture locals by reference and their callers read `action` right
// afterwards, so `framed` has to run the body before it returns.
template <class Body>
void card(Body&& body) {
    widgets::framed(widgets::BoxStyle{18.0f, 10.0f, card_fill(), card_border(), 1.0f}, 0.0f,
                    std::forward<Body>(body));
}

void small_weak(std::string_view text) {
    theme::FontScope font(theme::font(theme::Family::Proportional, theme::kSmall));
    widgets::colored_text(theme::text_weak(), text);
}

void card_title(std::string_view glyph, std::string_view title) {
    {
        theme::FontScope font(theme::strong_font(17.0f));
        widgets::colored_text(theme::text_strong(), glyph_label(glyph, title));
    }
    widgets::gap(6.0f);
}

// Draws the pill by hand: the text's size plus 10 left and right and 3 above and below. The font
// scope covers the measuring as well as the drawing, or the two would not match.
void badge(std::string_view text, ImVec4 colour) {
    theme::FontScope font(theme::strong_font(theme::kSmall));
    // The end pointer is passed because a string_view need not end in a zero byte.
    const ImVec2 size = ImGui::CalcTextSize(text.data(), text.data() + text.size());
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 max(min.x + size.x + 20.0f, min.y + size.y + 6.0f);
    // The fill is the colour at 14 %: the alpha of the premultiplied tint over the colour.
    const ImU32 tint = badge_fill(ImGui::ColorConvertFloat4ToU32(colour));
    // ImGui blends with straight alpha, so only the alpha is taken from the tint and the colour
    // itself stays at full strength. An opaque colour gives 255 * 0.14 + 0.5, cut to 36, which is
    // about 0.14 again.
    ImVec4 fill = colour;
    fill.w = static_cast<float>((tint >> IM_COL32_A_SHIFT) & 0xFF) / 255.0f;
    ImGui::GetWindowDrawList()->AddRectFilled(min, max, ImGui::ColorConvertFloat4ToU32(fill), 10.0f);
    ImGui::SetCursorScreenPos(ImVec2(min.x + 10.0f, min.y + 3.0f));
    widgets::colored_text(colour, text);
    // The cursor returns to the corner and one dummy covers the whole pill, so that SameLine and
    // the next line reckon with its full size and not just the text's.
    ImGui::SetCursorScreenPos(min);
    ImGui::Dummy(ImVec2(max.x - min.x, max.y - min.y));
}

// The card seen without a session: icon, title and hint, then either the waiting line with a
// cancel button or the sign-in button, depending on `logging_in`.
std::optional<ProfileAction> signed_out(const i18n::I18n& i18n, bool logging_in) {
    std::optional<ProfileAction> action;
    widgets::gap(24.0f);
    card([&] {
        // Taken once, before the first item, so every line is centred on the same width. An item
        // of 120 in 400 moves 140 to the right; one wider than the card stays at the left edge.
        const float width = ImGui::GetContentRegionAvail().x;
        auto centred = [&](float item) {
            ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (width - item) / 2));
        };
        {
            // Drawn from the largest baked size, scaled up.
            ImFont* font = theme::font(theme::Family::Proportional, 26.0f);
            const float size = 62.4f;
            // Measured at the size it is drawn in, not at the current font's size.
            const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0.0f, icons::kUserCircle);
            centred(extent.x);
            ImGui::GetWindowDrawList()->AddText(font, size, ImGui::GetCursorScreenPos(),
                                                ImGui::ColorConvertFloat4ToU32(theme::accent()), icons::kUserCircle);
            // AddText only paints; this dummy reserves the room, without which the title would be
            // written over the icon.
            ImGui::Dummy(extent);
        }
        {
            theme::FontScope font(theme::strong_font(20.0f));
            const std::string title(i18n.t("account.signed_out_title"));
            centred(ImGui::CalcTextSize(title.c_str()).x);
            widgets::colored_text(theme::text_strong(), title);
        }
        const std::string hint(i18n.t("account.signed_out_hint"));
        centred(std::min(width, ImGui::CalcTextSize(hint.c_str()).x));
        widgets::colored_text(theme::text_weak(), hint);
        widgets::gap(12.0f);
        if (logging_in) {
            const std::string waiting(i18n.t("account.waiting_hint"));
            // Adds up what the next three calls draw on one line: a spinner as wide as the text is
            // high, the item spacing and the text. Changing that line means changing this sum.
            centred(ImGui::GetTextLineHeight() + ImGui::GetStyle().ItemSpacing.x + ImGui::CalcTextSize(waiting.c_str()).x);
            widgets::spinner(ImGui::GetTextLineHeight());
            ImGui::SameLine();
            ImGui::TextUnformatted(waiting.c_str());
            const std::string cancel(i18n.t("account.cancel_login"));
            // A button without a given size is its text plus the frame padding on both sides, so
            // this matches its real width.
            centred(ImGui::CalcTextSize(cancel.c_str()).x + ImGui::GetStyle().FramePadding.x * 2);
            if (ImGui::Button(cancel.c_str())) action = ProfileAction::CancelLogin;
        } else {
            const std::string label = glyph_label(icons::kSignIn, i18n.t("account.sign_in"));
            centred(120.0f);
            if (widgets::primary_button(label, true).clicked) action = ProfileAction::SignIn;
        }
    });
    return action;
}

// Compares without regard to ASCII case, so "Admin" equals "admin". The lengths are checked first,
// which keeps std::equal inside `b`. The casts are needed because tolower is undefined for
// negative values, which a plain char above 127 may have.
bool same_ascii(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

void header(const i18n::I18n& i18n, const ka::Session& session, std::optional<ImTextureID> avatar,
            const std::string& name, const std::string& email, const std::string& phone) {
    card([&] {
        widgets::avatar::avatar(76.0f, avatar, name, session.user_id);
        ImGui::SameLine(0.0f, 12.0f);
        // The group keeps the lines below each other to the right of the avatar; without it the
        // second line would jump back to the card's left edge.
        ImGui::BeginGroup();
        {
            theme::FontScope font(theme::strong_font(24.0f));
            widgets::colored_text(theme::text_strong(), name);
        }
        if (!email.empty()) widgets::colored_text(theme::text_weak(), glyph_label(icons::kEnvelope, email));
        if (!phone.empty()) widgets::colored_text(theme::text_weak(), glyph_label(icons::kPhone, phone));
        // role_text gives an empty text for ordinary users, and then no line is drawn, just as for
        // an empty address or number.
        if (const std::string role = role_text(i18n, session.role); !role.empty()) small_weak(role);
        ImGui::EndGroup();
    });
}

// A cancelled or offline sync gets a translated line of its own and any other error its own text.
// Retry is offered for all of them.
std::optional<ProfileAction> error_card(const i18n::I18n& i18n, const jobs::JobError& error) {
    std::optional<ProfileAction> action;
    card([&] {
        widgets::colored_text(theme::kErrorRed, i18n.t("account.load_failed"));
        if (error.is<jobs::JobError::Cancelled>()) small_weak(i18n.t("job.cancelled"));
        else if (error.is<jobs::JobError::Offline>()) small_weak(i18n.t("job.offline"));
        else small_weak(error.text());
        if (widgets::icon_button(icons::kArrowCounterClockwise, i18n.t("common.retry")).clicked)
            action = ProfileAction::Retry;
    });
    widgets::gap(12.0f);
    return action;
}

std::optional<ProfileAction> subscription(const i18n::I18n& i18n, const ka::Plans& plans) {
    std::optional<ProfileAction> action;
    card([&] {
        card_title(icons::kCrown, i18n.t("account.subscription"));
        // A missing plan and a plan without a title both fall back to the free plan's name.
        const std::string plan = plans.plan && !plans.plan->title.empty() ? plans.plan->title
                                                                          : std::string(i18n.t("account.free_plan"));
        {
            theme::FontScope font(theme::strong_font(18.0f));
            widgets::colored_text(theme::text_strong(), plan);
        }
        ImGui::SameLine();
        // Active takes both: not being on the free plan and having a subscription. A subscription
        // held together with the free plan reads as inactive, yet its expiry and renewal lines
        // below still appear.
        if (!plans.is_on_free_plan && plans.subscription) badge(i18n.t("account.active"), theme::kSuccessGreen);
        else badge(i18n.t("account.inactive"), theme::text_weak());
        if (plans.subscription) {
            if (plans.subscription->expires_at)
                ImGui::TextUnformatted(
                    i18n.tf("account.expires", {{"date", format_date(*plans.subscription->expires_at)}}).c_str());
            widgets::colored_text(theme::text_weak(), i18n.t(plans.subscription->auto_renew ? "account.auto_renew_on"
                                                                                            : "account.auto_renew_off"));
        }
        if (plans.plan && !plans.plan->features.empty()) {
            widgets::gap(6.0f);
            widgets::WrapRow row(ImGui::GetStyle().ItemSpacing.x);
            // Set before the loop so that the widths given to the wrapping row are measured in the
            // same small font the labels are drawn in.
            theme::FontScope font(theme::font(theme::Family::Proportional, theme::kSmall));
            for (const std::string& feature : plans.plan->features) {
                const std::string label = glyph_label(icons::kCheck, feature);
                row.next(ImGui::CalcTextSize(label.c_str()).x);
                ImGui::TextUnformatted(label.c_str());
            }
        }
        widgets::gap(12.0f);
        if (widgets::icon_button(icons::kArrowSquareOut, i18n.t("account.manage_on_site")).clicked)
            action = ProfileAction::ManageSubscription;
    });
    return action;
}

// Each entry is a row 34 high: a label column of 180, a bar that takes the free width, and the
// count after it. The positions are set by hand, since the label, the bar and the count differ in
// height and each is centred on the row.
void usage(const i18n::I18n& i18n, const ka::Usage& usage, ImVec4 accent) {
    card([&] {
        card_title(icons::kChartBar, i18n.t("account.usage"));
        for (const auto& [kind, info] : usage.usage) {
            // A kind without a translation is shown under its raw name instead of being dropped.
            const auto key = usage_key(kind);
            const std::string label = key ? std::string(i18n.t(*key)) : kind;
            const ImVec2 cell = ImGui::GetCursorScreenPos();
            const float text_height = ImGui::GetTextLineHeight();
            ImGui::SetCursorScreenPos(ImVec2(cell.x, cell.y + (34.0f - text_height) / 2));
            ImGui::TextUnformatted(label.c_str());
            // Going back to the cell and reserving a fixed 180 by 34 makes all bars start at the
            // same x, however long the label is.
            ImGui::SetCursorScreenPos(cell);
            ImGui::Dummy(ImVec2(180.0f, 34.0f));
            ImGui::SameLine();
            const std::string text = usage_text(i18n, info);
            float text_width = 0.0f;
            {
                // Measured in the font small_weak will use; with the current font the bar would
                // leave the wrong amount of room.
                theme::FontScope font(theme::font(theme::Family::Proportional, theme::kSmall));
                text_width = ImGui::CalcTextSize(text.c_str()).x;
            }
            // The 24 is 12 between bar and count and 12 after it: 400 available and a count 60
            // wide leave a bar of 316. The floor of 12 keeps something visible in a very narrow
            // card.
            const float bar = std::max(12.0f, ImGui::GetContentRegionAvail().x - text_width - 24.0f);
            const ImVec2 at = ImGui::GetCursorScreenPos();
            // 13 above, 8 of bar and 13 below make up the row's 34.
            const ImVec2 min(at.x, cell.y + 13.0f);
            ImDrawList* draw = ImGui::GetWindowDrawList();
            draw->AddRectFilled(min, ImVec2(min.x + bar, min.y + 8.0f), ImGui::ColorConvertFloat4ToU32(track()), 4.0f);
            // A negative limit means unlimited. The track then stays empty and fraction() is not
            // asked, as there is nothing to divide by.
            const float fraction = info.limit < 0 ? 0.0f : info.fraction();
            if (const float fill = usage_fill(fraction, bar); fill > 0.0f)
                draw->AddRectFilled(min, ImVec2(min.x + fill, min.y + 8.0f),
                                    ImGui::ColorConvertFloat4ToU32(fraction >= 1.0f ? theme::kErrorRed : accent), 4.0f);
            ImGui::SetCursorScreenPos(ImVec2(at.x + bar + 12.0f, cell.y + (34.0f - text_height) / 2));
            small_weak(text);
            // Moves to the next row by the fixed height, whatever the items above left behind. The
            // empty dummy is an item at that place, so the card grows to include it.
            ImGui::SetCursorScreenPos(ImVec2(cell.x, cell.y + 34.0f));
            ImGui::Dummy(ImVec2(0.0f, 0.0f));
        }
    });
}

// Stands in for a card while the first sync runs. Its bars take 50, 80 and 35 % of the width, so
// 200, 320 and 140 in a card 400 wide, and each needs a dummy because the draw list reserves no
// room.
void placeholder() {
    card([&] {
        const float width = ImGui::GetContentRegionAvail().x;
        ImDrawList* draw = ImGui::GetWindowDrawList();
        for (const auto& [share, height] : {std::pair{0.5f, 18.0f}, {0.8f, 14.0f}, {0.35f, 14.0f}}) {
            const ImVec2 min = ImGui::GetCursorScreenPos();
            draw->AddRectFilled(min, ImVec2(min.x + width * share, min.y + height),
                                ImGui::ColorConvertFloat4ToU32(muted()), 8.0f);
            ImGui::Dummy(ImVec2(width * share, height));
        }
    });
    widgets::gap(12.0f);
}

}  // namespace

// The pointers lead into `center` and are null where it holds nothing. They are good only until
// one of its optionals is reset or replaced, so build the input anew for each frame and do not
// keep it.
ProfileInput ProfileInput::of(const account::AccountCenter& center, std::optional<ImTextureID> avatar) {
    return ProfileInput{center.session ? &*center.session : nullptr,
                        center.profile ? &*center.profile : nullptr,
                        avatar,
                        center.error ? &*center.error : nullptr,
                        center.sync_job.has_value(),
                        center.login.has_value()};
}

// Turns a known kind into its translation key, "slide" into "account.usage_slide". Other kinds
// give none, so that no key without a text is looked up; a new kind needs an entry here as well as
// a translation.
std::optional<std::string> usage_key(std::string_view kind) {
    for (std::string_view known : {"slide", "referat", "dissertation", "business_plan"})
        if (kind == known) return "account.usage_" + std::string(kind);
    return std::nullopt;
}

std::string usage_text(const i18n::I18n& i18n, const ka::UsageInfo& info) {
    // The same negative limit that usage() draws as an empty track; here it picks the text that
    // names only the used count.
    if (info.limit < 0) return i18n.tf("account.usage_unlimited", {{"used", std::to_string(info.used)}});
    return i18n.tf("account.usage_of", {{"used", std::to_string(info.used)}, {"limit", std::to_string(info.limit)}});
}

// Turns "YYYY-MM-DDThh:mm" into "DD.MM.YYYY" by cutting to ten bytes, splitting at the dashes and
// joining the pieces in reverse. A text that does not give exactly three pieces comes back whole,
// as it arrived.
std::string format_date(std::string_view text) {
    std::string_view head = text;
    // Cut after the date only where the 11th byte starts a character.
    if (text.size() > 10 && (static_cast<unsigned char>(text[10]) & 0xC0) != 0x80) head = text.substr(0, 10);
    std::vector<std::string_view> pieces;
    std::size_t from = 0;
    // Each round adds the piece up to the next dash, and the last one takes the rest. Empty pieces
    // count too, and a text without a dash gives a single piece.
    for (;;) {
        const std::size_t dash = head.find('-', from);
        pieces.push_back(head.substr(from, dash == std::string_view::npos ? std::string_view::npos : dash - from));
        if (dash == std::string_view::npos) break;
        from = dash + 1;
    }
    // Returns `text` and not `head`, so an unfamiliar format is shown in full instead of cut at
    // ten bytes.
    if (pieces.size() != 3) return std::string(text);
    return std::string(pieces[2]) + "." + std::string(pieces[1]) + "." + std::string(pieces[0]);
}

// Scales all four channels to 14 %, alpha included, which is what makes the result premultiplied.
// The added 0.5 rounds to nearest: 255 gives 36 and 100 gives 14. No channel can exceed 36, so
// none spills into its neighbour's bits.
ImU32 badge_fill(ImU32 colour) {
    ImU32 out = 0;
    for (int shift : {IM_COL32_R_SHIFT, IM_COL32_G_SHIFT, IM_COL32_B_SHIFT, IM_COL32_A_SHIFT}) {
        const auto c = static_cast<double>((colour >> shift) & 0xFF);
        out |= static_cast<ImU32>(c * 0.14 + 0.5) << shift;
    }
    return out;
}

// Any use at all shows at least 8 pixels, twice the bar's corner radius of 4: on a bar of 300, 1 %
// would be 3 and becomes 8, while half is 150. The fraction has to stay at or below 1 for the fill
// to end inside the bar.
float usage_fill(float fraction, float bar_width) {
    if (fraction <= 0.0f) return 0.0f;
    return std::max(8.0f, fraction * bar_width);
}

// The session decides first, and everything after that line may rely on it. Profile and error can
// each be absent, and the page is still complete enough to sign out.
std::optional<ProfileAction> profile_view(const i18n::I18n& i18n, const ProfileInput& input) {
    if (!input.session) return signed_out(i18n, input.logging_in);
    const ka::Session& session = *input.session;
    std::string name;
    // The session's values are the starting point, and the profile replaces them only where it has
    // something, so an empty field there does not wipe out a known address or number.
    std::string email = session.email;
    std::string phone = session.phone;
    if (input.profile) {
        const ka::User& user = input.profile->details.user;
        // Trimming removes the joining space when either name is missing. With both missing the
        // result is empty and the session's display name steps in below.
        name = std::string(kavrin_core::document::unicode::trim_white_space(user.name + " " + user.surname));
        if (!user.email.empty()) email = user.email;
        if (!user.phone.empty()) phone = user.phone;
    }
    if (name.empty()) name = session.display_name();

    header(i18n, session, input.avatar, name, email, phone);
    widgets::gap(12.0f);
    std::optional<ProfileAction> action;
    if (input.error) action = error_card(i18n, *input.error);
    // A profile already loaded stays on screen during a new sync; the placeholders appear only
    // when there is none yet. With neither a profile nor a sync, just the header, any error and
    // the sign-out button remain.
    if (input.profile) {
        // Assigned only when something was clicked, so an unused card does not erase the retry
        // chosen above.
        if (auto chosen = subscription(i18n, input.profile->plans)) action = chosen;
        widgets::gap(12.0f);
        if (!input.profile->usage.usage.empty()) usage(i18n, input.profile->usage, theme::accent());
    } else if (input.syncing) {
        placeholder();
        placeholder();
    }
    widgets::gap(24.0f);
    ImGui::PushStyleColor(ImGuiCol_Text, theme::kErrorRed);
    const bool sign_out = ImGui::Button(glyph_label(icons::kSignOut, i18n.t("account.sign_out")).c_str());
    ImGui::PopStyleColor();
    // Signing out wins over anything else asked in the same frame.
    if (sign_out) action = ProfileAction::SignOut;
    return action;
}

void ProfileScreen::show(context::AppCtx& ctx) {
    const std::optional<ImTextureID> avatar = ctx.account.avatar_texture();
    const auto action = widgets::page([&] {
        widgets::gap(24.0f);
        // The input points into `ctx.account`, so nothing may change the account while the page is
        // being drawn. That is why the choice is only returned here and acted on below.
        auto chosen = profile_view(ctx.i18n, ProfileInput::of(ctx.account, avatar));
        widgets::gap(24.0f);
        return chosen;
    });
    if (!action) return;
    // There is no default branch, so a compiler that checks enum switches can point out an action
    // added later without a case.
    switch (*action) {
        case ProfileAction::SignIn:
            ctx.sign_in();
            break;
        case ProfileAction::CancelLogin:
            ctx.account.cancel_login();
            break;
        case ProfileAction::SignOut:
            ctx.sign_out();
            break;
        case ProfileAction::ManageSubscription:
            ctx.manage_subscription();
            break;
        case ProfileAction::Retry:
            ctx.account.sync(ctx.jobs, ctx.settings.account);
            break;
    }
}

// An empty role and "user" in any case give an empty text, which the header takes as no line at
// all. "Admin" is replaced by its translation, and any other role is put into the sentence as it
// is.
std::string role_text(const i18n::I18n& i18n, std::string_view role) {
    if (role.empty() || same_ascii(role, "user")) return {};
    const std::string name = same_ascii(role, "admin") ? std::string(i18n.t("account.role_admin")) : std::string(role);
    return i18n.tf("account.role", {{"role", name}});
}

}  // namespace kavrin_desktop::screens::profile
