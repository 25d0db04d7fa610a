/*
 * Draws the start page from top to bottom: greeting, drop zone with the translation card, action
 * tiles and recent files. Clicks are gathered while a card or list is drawn and acted on once it
 * is closed, mostly by navigating or opening a document through ctx. Tables indexed by enum value
 * supply labels and icons, so their order and the enums' must agree. Two things outlast a frame
 * here: the card's natural height, which evens out the two hero cards, and a short-lived cache of
 * what the disk says about recent files.
 */
#include "app/screens/home.h"

#include <algorithm>
#include <array>
#include <map>
#include <system_error>
#include <vector>

#include "app/icons.h"
#include "app/theme.h"
#include "app/widgets/file_picker.h"
#include "app/widgets/home_cards.h"
#include "app/widgets/home_tiles.h"
#include "app/widgets/layout.h"
#include "app/widgets/page.h"
#include "app/widgets/widgets.h"

namespace kavrin_desktop::screens::home {

namespace {

namespace fs = std::filesystem;
namespace cards = widgets::home_cards;
using files::FileKind;
using route::Route;

// Splits 0xRRGGBB into channels from 0 to 1, fully opaque: 0x2563EB gives 37, 99 and 235, or about
// 0.145, 0.388 and 0.922.
ImVec4 hex(std::uint32_t rgb) {
    return ImVec4(static_cast<float>((rgb >> 16) & 0xFF) / 255.0f, static_cast<float>((rgb >> 8) & 0xFF) / 255.0f,
                  static_cast<float>(rgb & 0xFF) / 255.0f, 1.0f);
}

// Has to stand above kQuickActions, which copies it: objects at namespace scope in one file are
// initialised in the order they are defined.
const ImVec4 kBlue = hex(0x2563EB);
const ImVec4 kWhite{1, 1, 1, 1};
constexpr float kHeroGap = 12.0f;
constexpr float kCardMargins = 56.0f;  // the card's top and bottom inner margins together

// Inside a card whose contents began at `top`: extends the contents so the card
// with its margins is at least `height` tall.
void reach(ImVec2 top, float height) {
    // A height of 300 asks for contents reaching 244 below `top`; a height under 56 asks for
    // nothing.
    const float bottom = top.y + std::max(height - kCardMargins, 0.0f);
    if (ImGui::GetItemRectMax().y < bottom) {
        // Moving the cursor alone does not reliably extend the contents, so an empty item is
        // placed at the wanted bottom.
        ImGui::SetCursorScreenPos(ImVec2(top.x, bottom));
        ImGui::Dummy(ImVec2(0.0f, 0.0f));
    }
}

// The position in this table is the QuickAction value. Entry 0 belongs to the large translation
// card and entries 1 to 8 to the tiles, so a new action needs its place here and in the loop of
// quick_actions.
const std::array<QuickActionInfo, 9> kQuickActions{{
    {"home.text_translate", "home.text_translate_hint", icons::kTextAa, kBlue},
    {"home.action_viewer", "home.action_viewer_hint", icons::kBookOpen, kBlue},
    {"home.action_translate", "home.action_translate_hint", icons::kFile, hex(0x7C3AED)},
    {"home.action_ocr", "home.action_ocr_hint", icons::kScan, hex(0x0891B2)},
    {"home.action_convert", "home.action_convert_hint", icons::kArrowsClockwise, hex(0xEA580C)},
    {"home.action_merge", "home.action_merge_hint", icons::kArrowsMerge, hex(0x059669)},
    {"home.action_compress", "home.action_compress_hint", icons::kFileZip, hex(0xCA8A04)},
    {"home.action_ask", "home.action_ask_hint", icons::kChatCircleText, hex(0xDB2777)},
    {"home.action_write", "home.action_write_hint", icons::kPenNib, hex(0x4F46E5)},
}};

// The position is the RecentAction value; the recent list uses the same index for labels, buttons
// and the action that comes back from a row.
const std::array<RecentActionInfo, 4> kRecentActions{{
    {"home.open", icons::kArrowSquareOut},
    {"home.translate_file", icons::kTextAa},
    {"job.show_in_folder", icons::kFolderOpen},
    {"home.forget", icons::kX},
}};

void text(std::string_view s) { ImGui::TextUnformatted(s.data(), s.data() + s.size()); }

void strong_text(std::string_view s, float size, std::optional<ImVec4> colour = std::nullopt) {
    theme::FontScope font(theme::strong_font(size));
    if (colour) {
        widgets::colored_text(*colour, s);
    } else {
        text(s);
    }
}

// The width of the page column the body is drawn in.
float primary_width(std::string_view label) {
    // Measured with the font's own function, since that font is not the current one while the drop
    // zone is laid out.
    ImFont* f = theme::strong_font(15.0f);
    const float w = f->CalcTextSizeA(f->FontSize, FLT_MAX, 0.0f, label.data(), label.data() + label.size()).x;
    // A 150 px label with 8 px padding gives 166; a short one gets 120.
    return std::max(120.0f, w + ImGui::GetStyle().FramePadding.x * 2);
}

}  // namespace

// Indexes without a range check, so the value must be one of the nine in the table.
const QuickActionInfo& info(QuickAction action) { return kQuickActions[static_cast<std::size_t>(action)]; }

void carry_out(QuickAction action, context::AppCtx& ctx) {
    using context::Intent;
    using context::ToolKind;
    switch (action) {
        // Both actions lead to the same page; they differ only in how they are presented.
        case QuickAction::TextTranslate:
        case QuickAction::Translate: ctx.navigate(Route::TextTranslate, {}); break;
        case QuickAction::Viewer:
            // A cancelled picker returns nothing and the start page stays.
            if (auto chosen = widgets::file_picker::pick_document(ctx.i18n)) ctx.open_document(*chosen);
            break;
        case QuickAction::Ocr: ctx.navigate(Route::Ocr, {}); break;
        case QuickAction::Convert: ctx.navigate(Route::Convert, {}); break;
        // Merge and Compress share the tools page, so the intent carries which of the two tools
        // was meant.
        case QuickAction::Merge: ctx.navigate_with(Route::Tools, {}, Intent{Intent::Tool{ToolKind::Merge}}); break;
        case QuickAction::Compress:
            ctx.navigate_with(Route::Tools, {}, Intent{Intent::Tool{ToolKind::Compress}});
            break;
        case QuickAction::Ask: ctx.navigate(Route::Ask, {}); break;
        case QuickAction::Write: ctx.navigate(Route::Ai, {}); break;
    }
}

const RecentActionInfo& info(RecentAction action) { return kRecentActions[static_cast<std::size_t>(action)]; }

// Decides which row buttons can be used. Forget needs no file on disk, so an entry whose file is
// gone can still be removed.
bool enabled(RecentAction action, bool exists, std::optional<FileKind> kind) {
    switch (action) {
        case RecentAction::Open:
        case RecentAction::ShowInFolder: return exists;
        // Rests on the numeric order of FileKind: values 0 to 3 pass. Inserting or moving a kind
        // changes which files can be translated.
        case RecentAction::TranslateFile: return exists && kind && static_cast<std::uint8_t>(*kind) < 4;
        case RecentAction::Forget: return true;
    }
    return false;
}

// Files of unknown kind, OCR models and dictionaries share the blank grey look.
KindLook look(std::optional<FileKind> kind) {
    const KindLook plain{icons::kFileBlank, hex(0x64748B)};
    if (!kind) return plain;
    switch (*kind) {
        case FileKind::Pdf: return {icons::kFilePdf, hex(0xDC2626)};
        case FileKind::Image: return {icons::kFileImage, hex(0x059669)};
        case FileKind::Office: return {icons::kFileDoc, hex(0x2563EB)};
        case FileKind::Text: return {icons::kFileTxt, hex(0x64748B)};
        case FileKind::OcrModel:
        case FileKind::Dictionary: return plain;
    }
    return plain;
}

// Joins size and age with a middle dot.
std::string file_meta(const i18n::I18n& i18n, std::uint64_t bytes, SysTime modified, SysTime now) {
    std::string out = files::human_size(i18n, bytes);
    // A file dated in the future shows its size only; its negative age would turn into an enormous
    // number in the unsigned cast below.
    if (modified > now) return out;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - modified).count();
    out += " \xC2\xB7 ";
    out += cards::Age::of_seconds(static_cast<std::uint64_t>(seconds)).text(i18n);
    return out;
}

namespace {

// What the disk says of one file.
struct FileFacts {
    // The defaults describe a missing file, so returning {} is enough to report one.
    bool exists = false;
    std::uint64_t bytes = 0;
    SysTime modified{};
};

FileFacts stat_file(const fs::path& path) {
    std::error_code ec;
    const auto status = fs::status(path, ec);
    if (ec || !fs::exists(status)) return {};
    // Anything but a regular file, such as a folder, counts as 0 bytes, since file_size is meant
    // for files.
    const std::uint64_t bytes = fs::is_regular_file(status) ? fs::file_size(path, ec) : 0;
    const auto written = fs::last_write_time(path, ec);
    if (ec) return {};
    // The file clock may count from another epoch than the system clock, so the time is converted
    // before it is compared with `now`.
    return {true, bytes, std::chrono::time_point_cast<SysTime::duration>(std::chrono::file_clock::to_sys(written))};
}

// Shared by the cached path of the recent list and by recent_file, so both word a file alike.
RecentFile describe(const i18n::I18n& i18n, const FileFacts& facts, SysTime now) {
    if (!facts.exists) return {false, std::string(i18n.t("home.missing"))};
    return {true, file_meta(i18n, facts.bytes, facts.modified, now)};
}

// The recent rows are drawn every frame; the disk is asked about each file at most
// every two seconds, so a slow or network drive cannot stall drawing frame after frame.
const FileFacts& cached_facts(const fs::path& path, context::AppCtx::Clock::time_point now) {
    struct Entry {
        FileFacts facts;
        context::AppCtx::Clock::time_point checked;
    };
    static std::map<fs::path, Entry> cache;  // UI thread only
    // try_emplace leaves an existing entry as it is, and one lookup serves both the test and the
    // update.
    auto [it, inserted] = cache.try_emplace(path);
    // A new entry has a default `checked`, which says nothing about its age, so `inserted` forces
    // the first query.
    if (inserted || now - it->second.checked > std::chrono::seconds(2)) {
        it->second = {stat_file(path), now};
    }
    if (cache.size() > 64) {  // the recent list holds at most 12; forget paths that left it
        // The entry just asked for was checked at most two seconds ago, so this cannot remove it
        // and the lookup below finds it.
        std::erase_if(cache, [&](const auto& e) { return now - e.second.checked > std::chrono::seconds(10); });
    }
    return cache.at(path).facts;
}

}  // namespace

// Asks the disk on each call, without the cache.
RecentFile recent_file(const i18n::I18n& i18n, const fs::path& path, SysTime now) {
    return describe(i18n, stat_file(path), now);
}

void HomeScreen::show(context::AppCtx& ctx) {
    widgets::page([&] {
        header(ctx);
        widgets::gap(12.0f);
        hero(ctx, false);
        widgets::gap(24.0f);
        quick_actions(ctx);
        widgets::gap(12.0f);
        recent(ctx);
    });
}

void HomeScreen::header(context::AppCtx& ctx) {
    strong_text(ctx.i18n.t("home.welcome"), 26.0f);
    widgets::colored_text(theme::text_weak(), ctx.i18n.t("home.subtitle"));
}

// Puts the two cards side by side from 640 px on and stacks them below that. The returned
// rectangles are in screen coordinates, the drop zone's built from its start and size.
HeroRects HomeScreen::hero(context::AppCtx& ctx, bool files_hovered) {
    HeroRects rects{};
    const float width = ImGui::GetContentRegionAvail().x;
    const ImVec2 start = ImGui::GetCursorScreenPos();
    if (width >= 640.0f) {
        // Splits what the gap leaves 60 to 40: a width of 1000 gives 592.8 and 395.2.
        const float left = 0.6f * (width - kHeroGap);
        const float right = (width - kHeroGap) - left;
        // The two are exactly as tall: when the card's contents need more room than
        // the drop zone's (wrapping, a language's longer texts), the drop zone takes
        // the card's height from the last frame.
        ImGuiStorage* storage = ImGui::GetStateStorage();
        // Nothing is stored in the first frame, so the drop zone then takes its own height and
        // adjusts in the next one.
        const ImGuiID card_key = ImGui::GetID("##text_translate_natural");
        // The group makes the whole drop zone one item, so SameLine puts the card beside it and
        // not beside its last line.
        ImGui::BeginGroup();
        const ImVec2 drop_size = drop_zone(ctx, left, files_hovered, storage->GetFloat(card_key, 0.0f));
        ImGui::EndGroup();
        rects.drop_min = start;
        rects.drop_max = ImVec2(start.x + drop_size.x, start.y + drop_size.y);
        ImGui::SameLine(0.0f, kHeroGap);
        ImGui::BeginGroup();
        rects.card_min = ImGui::GetCursorScreenPos();
        // The card gets the drop zone's height of this frame and returns the height it would need
        // by itself. If that is larger, the drop zone grows to it in the next frame.
        storage->SetFloat(card_key, text_translate(ctx, right, drop_size.y));
        rects.card_max = ImGui::GetItemRectMax();
        ImGui::EndGroup();
    } else {
        const ImVec2 drop_size = drop_zone(ctx, width, files_hovered);
        rects.drop_min = start;
        rects.drop_max = ImVec2(start.x + drop_size.x, start.y + drop_size.y);
        widgets::gap(kHeroGap);
        rects.card_min = ImGui::GetCursorScreenPos();
        // Stacked cards need not match, so no height is given and the natural one is dropped.
        text_translate(ctx, width, std::nullopt);
        rects.card_max = ImGui::GetItemRectMax();
    }
    return rects;
}

// Returns the size it was drawn at. `min_height` covers the whole card with its margins; 0 keeps
// the natural height.
ImVec2 HomeScreen::drop_zone(context::AppCtx& ctx, float width, bool files_hovered, float min_height) {
    const ImVec4 a = theme::is_dark() ? hex(0x609CFA) : kBlue;
    cards::SurfaceStyle style{theme::fade(a, files_hovered ? 0.16f : 0.05f), theme::fade(a, 0.09f),
                              cards::Stroke{1.5f, theme::fade(a, 0.4f)}, cards::Stroke{1.5f, a}, 24, 24, 28, 28};
    bool button = false;
    const widgets::Response card = cards::surface("##drop_zone", style, width, [&] {
        const ImVec2 top = ImGui::GetCursorScreenPos();
        const float left = top.x;
        // 48 is the two 24 px side margins of the style above, just as kCardMargins is its two
        // 28s; changing one means changing the other.
        const float inner = width - 48.0f;
        const widgets::WidthLimit limit(left + inner);
        widgets::gap(6.0f);
        widgets::centre_next(left, inner, 56.0f);
        cards::badge(icons::kFileArrowUp, a, theme::fade(a, 0.14f), 56.0f);
        widgets::gap(6.0f);
        widgets::centred_text(ctx.i18n.t("home.drop_title"), theme::strong_font(19.0f), theme::text_normal(), left,
                              inner);
        widgets::centred_text(ctx.i18n.t("home.drop_formats"), theme::font(theme::Family::Proportional, theme::kBody),
                              theme::text_weak(), left, inner);
        widgets::gap(6.0f);
        const std::string label = widgets::glyph_label(icons::kFolderOpen, ctx.i18n.t("home.open_file"));
        // The width has to be known before the button exists, hence the separate measurement in
        // primary_width.
        widgets::centre_next(left, inner, primary_width(label));
        button = widgets::primary_button(label, true).clicked;
        // Has to come last, because it measures from the bottom of the last item.
        reach(top, min_height);
    });
    // Read straight after the surface, while the card is still the last item.
    const ImVec2 size = ImGui::GetItemRectSize();
    // The button lies on a card that is itself clickable; one test for both opens a single picker
    // even if both report the click.
    if (button || card.clicked) {
        if (auto chosen = widgets::file_picker::pick_document(ctx.i18n)) ctx.open_document(*chosen);
    }
    return size;
}

// Returns the height its contents need with margins, whatever `height` stretches it to.
float HomeScreen::text_translate(context::AppCtx& ctx, float width, std::optional<float> height) {
    const ImVec4 soft(1, 1, 1, 217.0f / 255.0f);
    const cards::SurfaceStyle style{kBlue, cards::whiter(kBlue, 0.1f), {}, {}, 24, 24, 28, 28};
    const QuickActionInfo& action = info(QuickAction::TextTranslate);
    float natural = 0.0f;
    const widgets::Response card = cards::surface("##text_translate", style, width, [&] {
        const ImVec2 top = ImGui::GetCursorScreenPos();
        const widgets::WidthLimit limit(top.x + width - 48.0f);
        cards::badge(action.glyph, kWhite, ImVec4(1, 1, 1, 46.0f / 255.0f), 44.0f);
        widgets::gap(6.0f);
        strong_text(ctx.i18n.t(action.label_key), 19.0f, kWhite);
        widgets::colored_text(soft, ctx.i18n.t(action.hint_key));
        widgets::gap(6.0f);
        std::string start(ctx.i18n.t("home.start"));
        start.append("  ").append(icons::kArrowRight);
        strong_text(start, 15.0f, kWhite);
        {
            theme::FontScope small(theme::font(theme::Family::Proportional, theme::kSmall));
            widgets::colored_text(soft, widgets::glyph_label(icons::kGlobeSimple, ctx.i18n.t("common.needs_internet")));
        }
        // Taken before reach stretches the card. Measured afterwards, the stretched height would
        // be stored and the two cards could never shrink again.
        natural = ImGui::GetItemRectMax().y - top.y + kCardMargins;
        // As tall as the drop zone beside it.
        if (height) reach(top, *height);
    });
    if (card.clicked) ctx.navigate(Route::TextTranslate, {});
    return natural;
}

void HomeScreen::quick_actions(context::AppCtx& ctx) {
    strong_text(ctx.i18n.t("home.quick_actions"), 16.0f);
    const bool dark = theme::is_dark();
    std::vector<cards::Tile> tiles;
    // Starts at 1 because the translation card above already offers action 0.
    for (std::uint8_t v = 1; v <= 8; ++v) {
        const QuickActionInfo& a = info(static_cast<QuickAction>(v));
        tiles.push_back({a.glyph, ctx.i18n.t(a.label_key), ctx.i18n.t(a.hint_key), cards::tint(a.colour, dark)});
    }
    // Undoes that offset: tile 3 is action 4.
    if (auto clicked = cards::tile_grid(tiles)) carry_out(static_cast<QuickAction>(*clicked + 1), ctx);
}

// Draws the heading and, if the list has entries, a clear button at the right end of its line.
// True only in the frame of the click; the caller does the clearing.
bool HomeScreen::recent_header(context::AppCtx& ctx) {
    // Taken before the heading is drawn, while the cursor is still at the start of the line.
    const float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
    strong_text(ctx.i18n.t("home.recent"), 16.0f);
    if (ctx.ui.recent.empty()) return false;
    // The heading's line is measured here because later items replace it as the last item. A 16 px
    // label beside a 20 px heading moves down 2 px.
    const float line_top = ImGui::GetItemRectMin().y;
    const float line_height = ImGui::GetItemRectSize().y;
    theme::FontScope small(theme::font(theme::Family::Proportional, theme::kSmall));
    const std::string label(ctx.i18n.t("home.clear_recent"));
    const ImVec2 size = ImGui::CalcTextSize(label.c_str());
    ImGui::SameLine();
    ImGui::SetCursorPosX(right - size.x);
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, line_top + (line_height - size.y) / 2));
    // Without padding the button is exactly as wide as its text, which the right alignment above
    // relies on.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, 0));
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_Text, theme::text_weak());
    const bool clicked = ImGui::Button((label + "##clear_recent").c_str());
    if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    // The count has to match the four colours pushed above.
    ImGui::PopStyleColor(4);
    ImGui::PopStyleVar();
    return clicked;
}

void HomeScreen::recent(context::AppCtx& ctx) {
    std::array<std::string_view, 4> labels{};
    for (std::size_t i = 0; i < labels.size(); ++i) labels[i] = ctx.i18n.t(kRecentActions[i].label_key);
    // Wall-clock time, for the ages shown; the age of cache entries is measured with ctx.now()
    // instead.
    const SysTime now = std::chrono::system_clock::now();
    const bool dark = theme::is_dark();

    // Clearing before the list is drawn makes this same frame show the empty state, and the
    // frame's padding below already follows it.
    if (recent_header(ctx)) {
        ctx.ui.recent.clear();
        ctx.persist_ui();
    }
    const widgets::BoxStyle frame{ctx.ui.recent.empty() ? 18.0f : 6.0f, 10.0f, theme::window_fill(), theme::outline(),
                                  1.0f};
    if (ctx.ui.recent.empty()) {
        widgets::framed(frame, 0.0f, [&] {
            const float left = ImGui::GetCursorScreenPos().x;
            const float inner = ImGui::GetContentRegionAvail().x;
            ImFont* glyph = theme::font(theme::Family::Proportional, 26.0f);
            widgets::centred_text(icons::kClockCounterClockwise, glyph, theme::text_weak(), left, inner);
            widgets::centred_text(ctx.i18n.t("home.recent_empty"),
                                  theme::font(theme::Family::Proportional, theme::kBody), theme::text_weak(), left,
                                  inner);
        });
        return;
    }

    // Holds its own copy of the path and is acted on after the loop, so an action that changes the
    // recent list cannot disturb the walk over it or the path in use.
    std::optional<std::pair<RecentAction, fs::path>> chosen;
    widgets::framed(frame, 0.0f, [&] {
        // Removes the vertical gaps so the rows lie directly against each other.
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0.0f));
        for (std::size_t i = 0; i < ctx.ui.recent.size(); ++i) {
            const fs::path& path = ctx.ui.recent[i];
            const std::optional<FileKind> kind = files::kind_of(path);
            const auto [exists, meta] = describe(ctx.i18n, cached_facts(path, ctx.now()), now);
            std::array<cards::RowButton, 4> buttons{};
            for (std::size_t b = 0; b < buttons.size(); ++b) {
                const auto action = static_cast<RecentAction>(b);
                buttons[b] = {info(action).glyph, labels[b], enabled(action, exists, kind)};
            }
            const KindLook k = look(kind);
            const std::string name = files::file_name(path);
            const std::string folder = path.has_parent_path() ? path.parent_path().string() : std::string();
            // Gives each row its own id scope, so equal buttons in different rows do not collide.
            ImGui::PushID(static_cast<int>(i));
            const cards::RowResponse r =
                cards::list_row({k.glyph, name, folder, meta, cards::tint(k.colour, dark), exists}, buttons);
            ImGui::PopID();
            // A row button takes precedence over the click on the row beneath it, which means
            // open.
            if (r.action) {
                chosen.emplace(static_cast<RecentAction>(*r.action), path);
            } else if (r.clicked) {
                chosen.emplace(RecentAction::Open, path);
            }
        }
        ImGui::PopStyleVar();
    });
    if (!chosen) return;
    const auto& [action, path] = *chosen;
    switch (action) {
        case RecentAction::Open: ctx.open_document(path); break;
        case RecentAction::TranslateFile: ctx.navigate(Route::TextTranslate, {path}); break;
        case RecentAction::ShowInFolder: ctx.reveal_path(path); break;
        case RecentAction::Forget: ctx.forget(path); break;
    }
}

}  // namespace kavrin_desktop::screens::home
