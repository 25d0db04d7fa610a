// Drawing pieces the document screens share: one page or thumbnail (shadow,
// paper, texture or spinner), the viewer's status bar, the recent list and the
// empty-state card. Immediate mode; nothing is kept between frames.
#pragma once

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include <imgui.h>

#include "app/viewer/layout.h"

namespace kavrin_desktop::i18n {
class I18n;
}

namespace kavrin_desktop::viewer::chrome {

struct EmptyPick {
    struct Open { bool operator==(const Open&) const = default; };
    struct Recent {
        std::filesystem::path path;
        bool operator==(const Recent&) const = default;
    };
    std::variant<Open, Recent> kind;
    bool operator==(const EmptyPick&) const = default;
};

struct EmptyTexts {
    std::string_view icon, title, hint, open, recent;
};

struct StatusInfo {
    const std::filesystem::path* path = nullptr;
    std::size_t page = 0;
    std::size_t pages = 0;
    float zoom = 1;
    bool view_only = false;
};

// A soft black shadow of `alpha` at its strongest, `offset` points down, fading over `blur` points.
void soft_shadow(ImDrawList* draw, ImVec2 min, ImVec2 max, float offset, float blur, int alpha);
// The drop shadow alone: 3 points down with a 14-point blur, 1 and 4 for a thumbnail.
void page_shadow(ImDrawList* draw, ImVec2 min, ImVec2 max, bool thumbnail);
// Shadow, white paper, then the page texture turned by `rotation` (or a spinner
// while it has not arrived). Paints only: no layout space, no input.
void paint_page(ImDrawList* draw, std::optional<ImTextureID> texture, ImVec2 min, ImVec2 max,
                layout::Rotation rotation, bool thumbnail);
void status_bar(const i18n::I18n& i18n, const StatusInfo& status);
// The status bar's right-aligned group, read left to right: page text, a middle dot, the zoom.
std::string status_right(const i18n::I18n& i18n, const StatusInfo& status);
// `width` of the rows; 0 takes the available width.
std::optional<std::filesystem::path> recent_list(std::string_view title, std::span<const std::filesystem::path> files,
                                                 float width = 0);
std::optional<EmptyPick> empty_card(const i18n::I18n& i18n, const EmptyTexts& texts,
                                    std::span<const std::filesystem::path> recent,
                                    const std::function<void()>& status);

// The card's top space: 12 % of the available height, at least 24 points.
inline float empty_top_space(float available_height) { return std::max(available_height * 0.12f, 24.0f); }

}  // namespace kavrin_desktop::viewer::chrome
