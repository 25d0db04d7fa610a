// An embedded object's group kept as RTF text for writing back.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kavrin_core::document::rtf {

// The group's source, made plain ASCII with the same meaning: \binN data becomes
// hex digits and bytes from 0x80 up become \'hh escapes. Raw bytes would not
// survive the model's UTF-8 text, and once altered \binN no longer covers its
// data, so braces inside it would unbalance every group after the object.
std::string object_markup(std::span<const std::uint8_t> group);

}  // namespace kavrin_core::document::rtf
