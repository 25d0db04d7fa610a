// A ruby kept as a source object's markup: its base text and the annotation
// set over it, as WordprocessingML (w:ruby) and OpenDocument (text:ruby) write them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kavrin_core::document::xml {

struct Ruby {
    std::string base;
    std::string annotation;
};

// The ruby the markup holds (itself, or inside a run of its own); none when it
// is no ruby or does not parse.
std::optional<Ruby> ruby_of(std::string_view markup);

}  // namespace kavrin_core::document::xml
