// When the toolkit's own text field (the find bar, a settings field) next
// shows or hides its cursor, so the loop draws that frame and no other.
#pragma once

#include <chrono>
#include <optional>

namespace kavrin_desktop::caret_blink {

// None when no such field has the keyboard.
std::optional<std::chrono::milliseconds> field_blink();

}  // namespace kavrin_desktop::caret_blink
