// Pictures written as PNG files, alpha channel kept.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kavrin_core::picture {

// 8-bit RGBA rows from the top as PNG; absent when the encoder fails.
std::optional<std::string> encode_png(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba);

}  // namespace kavrin_core::picture
