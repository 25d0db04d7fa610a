// The window's look: the toolkit's dark or light style turned into the program's
// own (blue accent, cool greys, larger radii, fixed text sizes), and the
// interface fonts: built-in Noto Sans faces with the icon font merged in.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include <imgui.h>

#include "core/fonts/face.h"

namespace kavrin_desktop::theme {

enum class Family { Proportional, Strong, Monospace };

// Text styles.
inline constexpr float kHeading = 22.0f;  // Strong
inline constexpr float kBody = 15.0f;
inline constexpr float kButton = 14.5f;
inline constexpr float kSmall = 12.5f;
inline constexpr float kMonospace = 13.5f;

// Sizes baked into the atlas for the proportional and strong families; a size
// asked for that is not here gets the nearest one.
inline constexpr float kBakedSizes[] = {12.5f, 14.5f, 15.0f, 16.0f, 17.0f, 18.0f, 20.0f, 22.0f, 24.0f, 26.0f};

// Rebuilds the look from the toolkit's standard dark or light style; the current
// look is dark from then on when `dark` is set.
void apply(bool dark);
// Whether the look last applied is the dark one.
bool is_dark();

// rgb(96,156,250) in the dark look, rgb(37,99,235) in the light one.
ImVec4 accent();
// `colour` with every channel's weight, alpha included, at `fraction` (toolkit colours are not
// premultiplied, so only alpha changes).
ImVec4 fade(ImVec4 colour, float fraction);
ImVec4 rgb(int r, int g, int b, int a = 255);

inline const ImVec4 kErrorRed{220 / 255.0f, 38 / 255.0f, 38 / 255.0f, 1.0f};
inline const ImVec4 kSuccessGreen{22 / 255.0f, 163 / 255.0f, 74 / 255.0f, 1.0f};

// Text colours of the current look.
ImVec4 text_normal();
ImVec4 text_weak();
ImVec4 text_strong();
// Dialog and card background, outline of non-interactive frames, hovered weak fill.
ImVec4 window_fill();
ImVec4 outline();
ImVec4 hovered_fill();

// Bakes the two Noto Sans faces at every size of kBakedSizes with the icon font
// merged, and Noto Sans Mono for monospace text, into `atlas`; Body becomes the
// default font. Does nothing for an atlas it already filled. For the atlas
// start_fonts returned, it waits for that bake instead.
void install_fonts(ImFontAtlas* atlas);
// Starts baking the fonts into a new atlas on a thread of its own, so the bake
// runs while the window is being made; the atlas is read back from `cache_dir`
// when a start before baked the same fonts, and stored there otherwise. The
// atlas lives as long as the program; hand it to the toolkit context and then
// to install_fonts, which waits for the bake.
ImFontAtlas* start_fonts(std::filesystem::path cache_dir);
// Characters met in drawn text beyond the baked ranges, and installed faces
// that draw those the built-in faces lack.
struct ExtraGlyphs {
    struct Face {
        kavrin_core::fonts::FontData data;
        std::uint32_t index = 0;
        bool bold = false;
    };
    std::vector<ImWchar> ranges;  // first/last pairs, 0-ended
    std::vector<Face> faces;      // merged after the built-in faces, in this order
};
struct GrownFonts;
// A new atlas of the interface fonts with `extra` merged in, built and turned
// into RGBA for upload. Safe on any thread.
std::shared_ptr<GrownFonts> bake_grown(ExtraGlyphs extra);
// Makes a grown atlas the toolkit's and font()'s, between frames on the UI
// thread; the renderer's font texture has to be made again after it.
void adopt(std::shared_ptr<GrownFonts> grown);
// The page's background, shown in the window before the first frame is drawn.
ImVec4 page_background(bool dark);
// The font of `family` at the baked size nearest to `size`.
ImFont* font(Family family, float size);
ImFont* strong_font(float size);

// The left rail's frame.
struct Frame {
    ImVec4 fill;
    ImVec4 stroke;
};
Frame rail_frame();

// Pushes `f` for the lifetime of the guard.
class FontScope {
public:
    explicit FontScope(ImFont* f) { ImGui::PushFont(f); }
    ~FontScope() { ImGui::PopFont(); }
    FontScope(const FontScope&) = delete;
    FontScope& operator=(const FontScope&) = delete;
};

}  // namespace kavrin_desktop::theme
