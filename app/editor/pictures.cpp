// Document pictures as textures: decoded once per picture through the shared
// decoder (whose caps refuse absurd headers before allocating), scaled down to
// the sink's largest side, uploaded as "doc-image-{i}". A failure is kept as an
// empty texture so it is not decoded again every frame.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/editor/rich.h"
#include "core/picture/decode.h"

namespace kavrin_desktop::editor::rich {

namespace picture = kavrin_core::picture;

namespace {

// Box-free nearest sampling: enough for an on-screen preview of a huge photo.
picture::Rgba fit_side(picture::Rgba rgba, std::uint32_t side) {
    if (side == 0 || (rgba.width <= side && rgba.height <= side)) return rgba;
    const double scale = static_cast<double>(side) / std::max(rgba.width, rgba.height);
    const auto w = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::floor(rgba.width * scale)));
    const auto h = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::floor(rgba.height * scale)));
    picture::Rgba out;
    out.width = w;
    out.height = h;
    out.grey = rgba.grey;
    out.pixels.resize(std::size_t{w} * h * 4);
    for (std::uint32_t y = 0; y < h; ++y) {
        const std::uint32_t sy = std::min<std::uint32_t>(rgba.height - 1, static_cast<std::uint32_t>(y / scale));
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::uint32_t sx = std::min<std::uint32_t>(rgba.width - 1, static_cast<std::uint32_t>(x / scale));
            std::copy_n(rgba.pixels.begin() + (std::size_t{sy} * rgba.width + sx) * 4, 4,
                        out.pixels.begin() + (std::size_t{y} * w + x) * 4);
        }
    }
    return out;
}

}  // namespace

std::optional<ImTextureID> RichEditor::picture_texture(text::Context& ui, std::size_t index) {
    if (index >= document.images.size()) return std::nullopt;
    const doc::Image& image = document.images[index];
    auto it = textures.find(index);
    if (it == textures.end() || it->second.first != image.data.size()) {
        text::Texture texture;
        if (auto rgba = picture::decode_rgba(image.data)) {
            const int side = std::max(ui.textures().max_side(), 1);
            picture::Rgba fitted = fit_side(std::move(*rgba), static_cast<std::uint32_t>(side));
            if (auto uploaded = ui.textures().upload(fmt::format("doc-image-{}", index),
                                                     static_cast<int>(fitted.width), static_cast<int>(fitted.height),
                                                     fitted.pixels))
                texture = std::move(*uploaded);
        }
        it = textures.insert_or_assign(index, std::pair{image.data.size(), std::move(texture)}).first;
    }
    if (!it->second.second) return std::nullopt;
    return it->second.second.id();
}

}  // namespace kavrin_desktop::editor::rich
