/*
 * Paints pages with their shadows, and lays out the status bar, the recent list and the
 * empty-state card. The painting functions work on given screen rectangles through a draw list,
 * while the other three also take layout space and move the cursor. The card contains the recent
 * list and passes a file chosen there on as its own pick. Choices come back as optional values in
 * the frame of the click, and acting on them is left to the caller.
 */
#include "app/viewer/chrome.h"

#include <cmath>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "app/files.h"
#include "app/i18n.h"
#include "app/icons.h"
#include "app/theme.h"
#include "app/widgets/layout.h"
#include "app/widgets/widgets.h"

namespace kavrin_desktop::viewer::chrome {

namespace {

// More layers give a smoother fade at the cost of one more filled rectangle per shadow.
constexpr int kShadowLayers = 6;

void small_weak(std::string_view text) {
    theme::FontScope font(theme::font(theme::Family::Proportional, theme::kSmall));
    widgets::colored_text(theme::text_weak(), text);
}

const char* icon_of(const std::filesystem::path& path) {
    auto kind = files::kind_of(path);
    if (kind == files::FileKind::Pdf) return icons::kFilePdf;
    if (kind == files::FileKind::Image) return icons::kFileImage;
    return icons::kFile;
}

}  // namespace

// The page index is 0-based and shown 1-based, and the zoom factor becomes a whole percentage:
// page 0 with zoom 1.25 reads as page 1 and 125%.
std::string status_right(const i18n::I18n& i18n, const StatusInfo& status) {
    return fmt::format("{}  \u00B7  {:.0f}%",
                       i18n.tf("viewer.status_page",
                               {{"current", std::to_string(status.page + 1)}, {"total", std::to_string(status.pages)}}),
                       static_cast<double>(status.zoom) * 100.0);
}

void page_shadow(ImDrawList* draw, ImVec2 min, ImVec2 max, bool thumbnail) {
    // The dark theme gets a much stronger shadow, 110 against 38, since black shows less on a dark
    // background.
    soft_shadow(draw, min, max, thumbnail ? 1.0f : 3.0f, thumbnail ? 4.0f : 14.0f, theme::is_dark() ? 110 : 38);
}

void soft_shadow(ImDrawList* draw, ImVec2 min, ImVec2 max, float offset, float blur, int alpha) {
    // The blur is layers that spread from inside the edge to outside it, so the
    // shadow fades over `blur` points and reaches full strength inside.
    for (int i = 0; i < kShadowLayers; ++i) {
        // Splits alpha into whole shares and gives the remainder to the first layers. For 38 that
        // is 7, 7, 6, 6, 6, 6, which adds up to 38 again.
        const int per_layer = alpha / kShadowLayers + (i < alpha % kShadowLayers ? 1 : 0);
        // Spreads the layers evenly around the edge. With a blur of 14 the first is 5.83 points
        // inside the rectangle and the last 5.83 outside it.
        float grow = blur * (static_cast<float>(i) + 0.5f) / kShadowLayers - blur / 2;
        ImVec2 a(min.x - grow, min.y + offset - grow);
        ImVec2 b(max.x + grow, max.y + offset + grow);
        // The corner radius grows with the layer, and the clamp keeps it from going negative for
        // the layers that lie inside the edge.
        draw->AddRectFilled(a, b, IM_COL32(0, 0, 0, per_layer), std::max(2.0f + grow, 0.0f));
    }
}

void paint_page(ImDrawList* draw, std::optional<ImTextureID> texture, ImVec2 min, ImVec2 max,
                layout::Rotation rotation, bool thumbnail) {
    page_shadow(draw, min, max, thumbnail);
    draw->AddRectFilled(min, max, IM_COL32(255, 255, 255, 255));
    const ImVec2 centre((min.x + max.x) / 2, (min.y + max.y) / 2);
    if (!texture) {
        widgets::paint_spinner(draw, centre, 24.0f);
        return;
    }
    // The texture is the upright page: its corners, turned clockwise by the
    // rotation about the centre, land on the page rectangle's corners.
    const float w = max.x - min.x, h = max.y - min.y;
    // The rectangle is that of the turned page, so a quarter turn needs its sides swapped back to
    // get the upright size. A page shown 800 by 600 at R90 has an upright texture of 600 by 800.
    const bool swap = layout::swaps_sides(rotation);
    const float iw = swap ? h : w, ih = swap ? w : h;
    // cos and sin of the quarter turns, clockwise in y-down space.
    static constexpr float kCos[] = {1, 0, -1, 0};
    // Both tables are indexed by the value of Rotation, so they rely on R0 to R270 being 0 to 3.
    static constexpr float kSin[] = {0, 1, 0, -1};
    const float c = kCos[static_cast<unsigned>(rotation)], s = kSin[static_cast<unsigned>(rotation)];
    // Turns an offset from the centre. In the example of 800 by 600 at R90, the upright top-left
    // corner (-300, -400) becomes (400, -300), the top-right corner on screen.
    auto turn = [&](float x, float y) { return ImVec2(centre.x + x * c - y * s, centre.y + x * s + y * c); };
    draw->AddImageQuad(*texture, turn(-iw / 2, -ih / 2), turn(iw / 2, -ih / 2), turn(iw / 2, ih / 2),
                       turn(-iw / 2, ih / 2), ImVec2(0, 0), ImVec2(1, 0), ImVec2(1, 1), ImVec2(0, 1));
}

void status_bar(const i18n::I18n& i18n, const StatusInfo& status) {
    const float height = ImGui::GetFrameHeight();
    const float width = ImGui::GetContentRegionAvail().x;
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float small = theme::kSmall;
    const float text_y = start.y + (height - small) / 2;
    ImGui::SetCursorScreenPos(ImVec2(start.x, text_y));
    // A null path leaves the name empty, and the icon is drawn alone.
    std::string name = status.path ? files::file_name(*status.path) : std::string();
    small_weak(widgets::glyph_label(icons::kFilePdf, name));
    if (status.view_only) {
        ImGui::SameLine();
        small_weak(widgets::glyph_label(icons::kEye, i18n.t("viewer.view_only")));
    }
    std::string right = status_right(i18n, status);
    {
        theme::FontScope font(theme::font(theme::Family::Proportional, small));
        // Measured inside the font scope, because the width in the surrounding font would put the
        // text off the right edge.
        float right_width = ImGui::CalcTextSize(right.data(), right.data() + right.size()).x;
        ImGui::SameLine();
        // When the text is wider than the bar, it starts at the left edge instead of at a negative
        // offset.
        ImGui::SetCursorScreenPos(ImVec2(start.x + std::max(width - right_width, 0.0f), text_y));
        widgets::colored_text(theme::text_weak(), right);
    }
    // The texts were placed by hand, so the cursor returns to the start and one item claims the
    // whole bar. What follows then begins below it, however the texts fell.
    ImGui::SetCursorScreenPos(start);
    ImGui::Dummy(ImVec2(width, height));
}

std::optional<std::filesystem::path> recent_list(std::string_view title, std::span<const std::filesystem::path> files,
                                                 float width) {
    // Without files nothing is drawn, neither the separator nor the title.
    if (files.empty()) return std::nullopt;
    std::optional<std::filesystem::path> picked;
    ImGui::Dummy(ImVec2(0, 12));
    {
        const ImVec2 at = ImGui::GetCursorScreenPos();
        const float line = width > 0 ? width : ImGui::GetContentRegionAvail().x;
        ImGui::GetWindowDrawList()->AddLine(at, ImVec2(at.x + line, at.y), ImGui::GetColorU32(ImGuiCol_Separator));
        ImGui::Dummy(ImVec2(line, 1));
    }
    {
        theme::FontScope font(theme::strong_font(theme::kBody));
        widgets::colored_text(theme::text_strong(), title);
    }
    if (width <= 0) width = ImGui::GetContentRegionAvail().x;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::filesystem::path& file = files[i];
        // Every row's button has the same "##recent" label; the index tells them apart, even when
        // a path is listed twice.
        ImGui::PushID(static_cast<int>(i));
        const ImVec2 min = ImGui::GetCursorScreenPos();
        const ImVec2 size(width, 34);
        // The button reserves the row and takes the input; the background, label and arrow are
        // then painted over it through the draw list and take no space. Hover and held state must
        // be read before another item is submitted.
        bool clicked = ImGui::InvisibleButton("##recent", size);
        bool hovered = ImGui::IsItemHovered();
        bool held = ImGui::IsItemActive();
        ImDrawList* draw = ImGui::GetWindowDrawList();
        const ImVec2 max(min.x + size.x, min.y + size.y);
        if (hovered || held)
            draw->AddRectFilled(min, max, ImGui::GetColorU32(held ? ImGuiCol_ButtonActive : ImGuiCol_ButtonHovered),
                                ImGui::GetStyle().FrameRounding);
        std::string label = widgets::glyph_label(icon_of(file), files::file_name(file));
        const float pad = ImGui::GetStyle().FramePadding.x;
        const float text_y = min.y + (size.y - ImGui::GetTextLineHeight()) / 2;
        draw->AddText(ImVec2(min.x + pad, text_y), ImGui::GetColorU32(theme::text_normal()), label.c_str(),
                      label.c_str() + label.size());
        const char* arrow = icons::kArrowRight;
        float arrow_width = ImGui::CalcTextSize(arrow).x;
        draw->AddText(ImVec2(max.x - pad - arrow_width, text_y), ImGui::GetColorU32(theme::text_weak()), arrow);
        if (hovered) widgets::tooltip(files::parent_dir(file).string());
        // Copies the path, so the result does not depend on the caller's span. The loop goes on so
        // that the remaining rows are still drawn.
        if (clicked) picked = file;
        ImGui::PopID();
    }
    return picked;
}

std::optional<EmptyPick> empty_card(const i18n::I18n& i18n, const EmptyTexts& texts,
                                    std::span<const std::filesystem::path> recent,
                                    const std::function<void()>& status) {
    std::optional<EmptyPick> pick;
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    ImGui::Dummy(ImVec2(0, empty_top_space(avail.y)));
    const float card_width = std::min(avail.x, 460.0f);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (avail.x - card_width) / 2);

    // The frame is drawn behind the content once the content's height is known.
    ImDrawList* draw = ImGui::GetWindowDrawList();
    // Content goes to channel 1 and the frame later to channel 0, and the merge puts channel 0
    // underneath. The split must be matched by the merge on the same draw list before returning.
    draw->ChannelsSplit(2);
    draw->ChannelsSetCurrent(1);
    const ImVec2 card_min = ImGui::GetCursorScreenPos();
    constexpr float kMargin = 18.0f;
    ImGui::SetCursorScreenPos(ImVec2(card_min.x + kMargin, card_min.y + kMargin));
    // The group makes the whole content one item, whose rectangle gives the card's height after
    // EndGroup.
    ImGui::BeginGroup();
    // Items that take the available width (the opening's progress bar) end at the inner margin.
    std::optional<widgets::WidthLimit> limit(std::in_place, card_min.x + card_width - kMargin);
    ImGui::PushItemWidth(card_width - 2 * kMargin);
    // The wrap position is in window coordinates, unlike the width limit above, which is a screen
    // position.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + card_width - 2 * kMargin);
    const float inner = card_width - 2 * kMargin;
    // Centres one line within the inner width, 424 points for a full 460-point card. Text wider
    // than that starts at the left margin.
    auto centred = [&](ImFont* font, ImVec4 colour, std::string_view text) {
        theme::FontScope scope(font);
        float w = ImGui::CalcTextSize(text.data(), text.data() + text.size()).x;
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max((inner - w) / 2, 0.0f));
        widgets::colored_text(colour, text);
    };
    centred(theme::font(theme::Family::Proportional, 52.0f), theme::accent(), texts.icon);
    centred(theme::strong_font(19.0f), theme::text_strong(), texts.title);
    centred(theme::font(theme::Family::Proportional, theme::kBody), theme::text_weak(), texts.hint);
    ImGui::Dummy(ImVec2(0, 12));
    // An empty function is allowed and draws nothing. The caller's content runs inside the group,
    // so it adds to the card's height and is bound by its width limits.
    if (status) status();
    {
        std::string label = widgets::glyph_label(icons::kFolderOpen, texts.open);
        theme::FontScope font(theme::strong_font(15.0f));
        // Works out the button's width beforehand, with a minimum of 120 points, because centring
        // needs it before the button is drawn.
        float w = std::max(120.0f, ImGui::CalcTextSize(label.c_str()).x + ImGui::GetStyle().FramePadding.x * 2);
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max((inner - w) / 2, 0.0f));
        if (widgets::primary_button(label, true).clicked) pick = EmptyPick{EmptyPick::Open{}};
    }
    centred(theme::font(theme::Family::Proportional, theme::kSmall), theme::text_weak(), i18n.t("files.or_drop"));
    if (auto file = recent_list(texts.recent, recent, inner)) pick = EmptyPick{EmptyPick::Recent{std::move(*file)}};
    ImGui::PopTextWrapPos();
    ImGui::PopItemWidth();
    // The limit and the pushed wrap and item widths end here, so they do not affect what is drawn
    // after the card.
    limit.reset();
    ImGui::EndGroup();
    const ImVec2 card_max(card_min.x + card_width, ImGui::GetItemRectMax().y + kMargin);
    draw->ChannelsSetCurrent(0);
    draw->AddRectFilled(card_min, card_max, ImGui::GetColorU32(theme::window_fill()), 10.0f);
    draw->AddRect(card_min, card_max, ImGui::GetColorU32(theme::outline()), 10.0f);
    draw->ChannelsMerge();
    // Continues the layout below the frame, whose bottom margin lies outside the group.
    ImGui::SetCursorScreenPos(ImVec2(card_min.x, card_max.y));
    ImGui::Dummy(ImVec2(card_width, 0));
    return pick;
}

}  // namespace kavrin_desktop::viewer::chrome
