/*
 * Turns the embedded PNGs into RGBA pixels for the window shell and draws the logo from the
 * texture given to set_mark_texture. Without a texture, mark() takes up the same space, so the
 * layout around it does not move.
 */
#include "app/brand.h"

#include <cstdlib>

#include <stb_image.h>

#include "core/embedded.h"

KAVRIN_DECLARE_EMBEDDED(brand_icon_512);
KAVRIN_DECLARE_EMBEDDED(brand_logo_64);

namespace kavrin_desktop::brand {

namespace {
ImTextureID g_mark = nullptr;
}

Pixels decode_png(std::string_view bytes) {
    Pixels out;
    int w = 0, h = 0, channels = 0;
    // The final 4 makes stb return four channels whatever the PNG holds, so 64 x 64 gives 16384
    // bytes.
    stbi_uc* data = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                          static_cast<int>(bytes.size()), &w, &h, &channels, 4);
    if (!data) return out;
    out.rgba.assign(data, data + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    out.width = w;
    out.height = h;
    stbi_image_free(data);
    return out;
}

Pixels app_icon() { return decode_png(KAVRIN_EMBEDDED(brand_icon_512)); }
Pixels logo() { return decode_png(KAVRIN_EMBEDDED(brand_logo_64)); }

void set_mark_texture(ImTextureID texture) { g_mark = texture; }

void mark() {
    if (g_mark) {
        ImGui::Image(g_mark, ImVec2(30.0f, 30.0f));
    } else {
        ImGui::Dummy(ImVec2(30.0f, 30.0f));
    }
}

}  // namespace kavrin_desktop::brand
