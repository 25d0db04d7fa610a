// The chrome of a step-by-step screen: numbered circles joined by lines with the
// step names at the top, and the back and next buttons at the bottom. The screen
// keeps its own current step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "app/i18n.h"

namespace kavrin_desktop::widgets::stepper {

enum class FooterAction : std::uint8_t { None = 0, Back = 1, Next = 2 };

// How step `index` is drawn while `current` is the current step.
struct StepLook {
    bool connector_accent;  // the line leading into the step (none before the first)
    bool filled;            // done or current: accent circle, white number
    bool name_strong;       // the current step's name
};
StepLook look(std::size_t index, std::size_t current);

// The indicator for `steps` (catalog keys), then 24 px of space.
void stepper(const i18n::I18n& i18n, std::span<const std::string_view> steps, std::size_t current);

// 24 px, a separator, 12 px, then the back button (when allowed) and the primary
// next button at the right end; what was pressed in this frame.
FooterAction footer(const i18n::I18n& i18n, bool back_allowed, std::string_view next_key, bool next_enabled);

}  // namespace kavrin_desktop::widgets::stepper
