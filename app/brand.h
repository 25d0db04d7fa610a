// The program's globe: the window icon and the rail's logo mark.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include <imgui.h>

namespace kavrin_desktop::brand {

struct Pixels {
    std::vector<std::uint8_t> rgba;
    int width = 0;
    int height = 0;
};

// A PNG decoded to RGBA; empty (no pixels, 0 x 0) when it does not decode.
Pixels decode_png(std::string_view bytes);
// The 512 x 512 window icon.
Pixels app_icon();
// The 64 x 64 logo mark.
Pixels logo();

// The texture the window shell made of logo(); none in a window without a renderer.
void set_mark_texture(ImTextureID texture);
// Draws the logo mark at exactly 30 x 30.
void mark();

}  // namespace kavrin_desktop::brand
