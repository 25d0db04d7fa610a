// The account's round picture: the user's image, or initials on a colour from the palette.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <imgui.h>

#include "app/widgets/widgets.h"

namespace kavrin_desktop::widgets::avatar {

// The first alphanumeric character of each of the first two words that have one, upper-cased;
// "?" when there is none.
std::string initials(std::string_view name);

// The palette index of a seed: |seed| mod 8.
std::size_t palette_index(std::int64_t seed);
ImVec4 palette_colour(std::int64_t seed);

// A clickable `size` square: the texture in a circle, else initials on the seed's colour;
// a ring in the accent colour while hovered.
Response avatar(float size, std::optional<ImTextureID> texture, std::string_view name, std::int64_t seed);

}  // namespace kavrin_desktop::widgets::avatar
