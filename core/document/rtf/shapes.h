// What a drawing shape group ({\shp ...}) holds that the model can show: a text
// box's words and a picture set in the shape.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/document/document.h"

namespace kavrin_core::document::rtf {

struct ShapeContent {
    std::string text;              // the \shptxt paragraphs, joined by spaces; empty without one
    std::optional<Image> picture;  // the PNG or JPEG of its "pib" property
};

// Reads the shape's group source (object_markup of it); `codepage` is the file's
// \ansicpg, for the text's bytes.
ShapeContent read_shape(std::string_view markup, std::optional<std::int32_t> codepage);

}  // namespace kavrin_core::document::rtf
