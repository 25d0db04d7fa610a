// The built-in prompt templates, compiled into the program: they seed an empty prompts
// folder and restore one that is asked for by id and missing.
#pragma once

#include <array>
#include <string_view>

namespace kavrin_core::ai {

struct DefaultTemplate {
    std::string_view file_name;
    std::string_view text;  // a whole template file
};

// In seeding order; the first is the internal document-questions template.
extern const std::array<DefaultTemplate, 11> DEFAULT_TEMPLATES;

}  // namespace kavrin_core::ai
