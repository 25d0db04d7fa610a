// Font definitions: font data by name and each family's ordered font names. A
// context's definitions are replaced as a whole and take effect from the next frame.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/fonts/face.h"

namespace kavrin_desktop::text {

struct FontBytes {
    kavrin_core::fonts::FontData data;  // shared, never copied
    std::uint32_t index = 0;            // face inside a collection
    float scale = 1.0f;
    float y_offset = 0.0f;  // share of the size the glyphs move down

    bool operator==(const FontBytes&) const = default;
};

struct FontDefinitions {
    std::map<std::string, FontBytes, std::less<>> font_data;
    std::map<std::string, std::vector<std::string>, std::less<>> families;

    bool defines(std::string_view family) const { return families.find(family) != families.end(); }
    bool operator==(const FontDefinitions&) const = default;
};

// The interface's own families: proportional (Noto Sans with arrows and icons
// merged), strong (its bold face), monospace (Noto Sans Mono) and icons.
FontDefinitions interface_definitions();

}  // namespace kavrin_desktop::text
