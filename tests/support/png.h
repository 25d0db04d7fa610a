// Real PNG files made in memory for tests and benchmarks: 8-bit RGB, one IDAT chunk.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace kavrin_test {

using Rgb = std::array<std::uint8_t, 3>;

// A w x h picture whose pixel at (x, y) is `colour(x, y)`.
std::string rgb_png(std::uint32_t w, std::uint32_t h, const std::function<Rgb(std::uint32_t x, std::uint32_t y)>& colour);

}  // namespace kavrin_test
